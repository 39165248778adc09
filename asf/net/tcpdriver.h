/*
 * TCP driver of the transport switch, on BSD sockets.
 *
 * Carries connections for the protocol names "tlitcp" (id 0) and "tlikzr" (id 17), and holds the routines
 * that the SPX vector shares (connect, listen, accept, send, receive, expedited data, release, save and
 * restore). Each operation keeps the contract, codes and time-outs of the transport interface it stands
 * in for: a non-blocking connect within the caller's time budget, a listening endpoint with a queue of
 * 500 calls, whole-buffer sends over partial writes, the interrupt byte as urgent (out-of-band) data,
 * and an orderly release that waits for the peer's close.
 */
#ifndef ASF_NET_TCPDRIVER_H
#define ASF_NET_TCPDRIVER_H

#include <stdint.h>

#include "asf/tl/transport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Provider information of an endpoint, in the interface's order. */
typedef struct tlinfo {
    int32_t addr;
    int32_t options;
    int32_t tsdu;
    int32_t etsdu;
    int32_t connect;
    int32_t discon;
    int32_t servtype;   /* 2: connection with orderly release */
} tlinfo;

/* Pending-call table of a listener (kept for the saved record; sockets queue calls in the kernel). */
typedef struct tlcalltab {
    int32_t pending;
    void  **slots;
    int32_t count;
    int32_t nextfill;
    int32_t nextaccept;
} tlcalltab;

/* The endpoint record of this driver: 56 bytes, written unchanged into a hand-over save area. */
typedef struct tlinetscb {
    int32_t       fd;
    uint32_t      optmask;     /* option mask given to setopts (listener) */
    tlinfo        info;
    int32_t       unused1;
    tlcalltab    *calls;       /* listener only */
    unsigned char spxprefix;   /* every message carries the prefix byte 'N' (SPX only) */
    unsigned char unused2[7];
} tlinetscb;

enum {
    TLI_SCBLEN = 56,
    TLI_DEFBUFSIZE = 4096,
    TLI_LISTENQUEUE = 500,
    TLI_MINCALLSLOTS = 30,
    TLI_CONNWAIT_MS = 75000,     /* wait for a connect when the caller gives no time budget */
    TLI_RELEASEWAIT_MS = 100000, /* wait for the peer's orderly release */
    TLI_LINGER_S = 60,
    TLI_OPT_NODELAY = 1,
    TLI_OPT_KEEPALIVE = 2,
    TLI_OPT_LINGER = 4
};

extern const opvec tlitcp_opvec;
extern const opvec kzrtli_opvec;

int32_t inittli(struct svcexec *st, void *initbody, int32_t protoid, const char *protoname);
int32_t termtli(void *first, void *second);
int32_t conntli(netctx *nc, tlconarg *args, struct svcexec *st);
int32_t lisntli(netctx *nc, tlconarg *args, int32_t mode, struct svcexec *st);
int32_t accptli(netctx *listener, struct alCS *newassoc, tlconinfo **info, struct svcexec *st);
int32_t sendtli(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
/* While more is nonzero, the calling thread's sends on TCP connections tell the kernel that more of the
 * same reply follows (MSG_MORE): a reply handed over in pieces then leaves when its last piece is sent,
 * as one, without a socket option set and cleared around it. */
void tcpMoreFollows(int more);
int32_t recvtli(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t soobtli(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t roobtli(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t disctli(netctx *nc, int32_t kind, struct svcexec *st);
int32_t savetli(netctx *nc, struct opbuf *area, struct svcexec *st);

/* The socket of a connection whose send is nothing but send(2) calls and whose receive one recv(2) of
 * the buffer's storage: a TCP (not SPX) requester of this driver, blocking, not told of urgent data by
 * signal, past its first receive and expecting no urgent byte, with no outcome handed over waiting
 * (handedoutcome.h); also in *wfd. Else -1. A caller's time-out still asks for the driver's own calls. */
int32_t tcpPlainEnds(const netctx *nc, int32_t *wfd);
int32_t resttli(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t attrtli(netctx *nc, tlattr *attr, struct svcexec *st);
int32_t waittli(netctx *nc, int32_t timeout, struct svcexec *st);
int32_t wait_release(int32_t fd);

int32_t tcpcons2tladdr(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
int32_t tcptladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);
int32_t tladdr2sockaddr_in(const tladdr *addr, void *sin);
int32_t sockaddr_in2tladdr(const void *sin, tladdr *addr);
int32_t tlitcp_load_addr(const tladdr *addr, tlnetbuf *addrbuf, tlnetbuf *second);
int32_t tlitcpport_bind(const tlnetbuf *requested, const tlnetbuf *returned, const tladdr *addr);
int32_t isipaddr(const char *text);
uint32_t net_setoptions(uint32_t keepalive);
int32_t tlitcp_setopts(netctx *nc, int32_t fd, uint32_t mask);
int32_t tlitcp_getopts(netctx *nc, int32_t fd, uint32_t which);
int32_t tlitcp_siginit(struct alCS *assoc, netctx *nc);
void tlitcp_sighand(int sig);

/* Hands this process's next accept on a TCP listener a connection already taken from the listening
 * socket (a blocking socket; the accept owns it from then on), instead of waiting for one: a server that
 * takes connections itself until their connect request has come accepts each through the layer so. */
void tlitcp_hand_connection(int fd);
int32_t tcptladdr2netf(const tladdr *addr, char *out, netctx *nc);

#ifdef __cplusplus
}
#endif

#endif
