/*
 * Transport switch: the bottom of the association layer.
 *
 * The layers above ask the transport to connect, listen, accept, send and receive whole buffers, send an
 * interrupt byte, save a connection for a hand-over and release it. The switch knows no network: it picks
 * a protocol driver by the protocol name at the end of the server address ("host|service|protocol"),
 * keeps that driver's operation vector in the association's transport part, and forwards every later call
 * through it. This header holds the switch table, the operation vector and the calling contract of its
 * slots, the transport part `tlCS` with the driver's connection record `netctx`, the transport entry
 * points and the support routines every driver shares.
 *
 * Every operation returns 0 on success and -1 on failure with `asfcode` and `oserr` of the caller's status
 * block set (through `driver_error`), unless its comment says otherwise.
 *
 * Records of the association layer that appear here by pointer only: `struct svcexec` (status block),
 * `struct rscbufctl` (buffer control), `struct alCS` (association control block), `struct opbuf`
 * (operation buffer of a hand-over) and `struct SqlhOptions` (parsed server options).
 */
#ifndef ASF_TL_TRANSPORT_H
#define ASF_TL_TRANSPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct svcexec;
struct rscbufctl;
struct alCS;
struct opbuf;
struct SqlhOptions;

/* Protocol ids of the switch table rows. */
enum {
    TL_PROTO_TCP = 0,
    TL_PROTO_SPX = 5,
    TL_PROTO_PIPE = 9,
    TL_PROTO_SHM = 10,
    TL_PROTO_STRPIPE = 12,
    TL_PROTO_KZR = 17
};

/* Transport flags of a `tlCS`. */
enum {
    TL_REQUESTER = 0x2,
    TL_FAILED = 0x4,
    TL_RELEASED_SAVED = 0x8,
    TL_LISTENER = 0x11
};

/* Transport states of a `tlCS`. */
enum {
    TL_ST_IDLE = 1,
    TL_ST_LISTENING = 2,
    TL_ST_CONNECTING = 3,
    TL_ST_ACCEPTING = 4,
    TL_ST_CONNECTED = 6,
    TL_ST_RELEASING = 7,
    TL_ST_SAVED = 8,
    TL_ST_RESTORING = 9
};

/* Driver flags of a `netctx`. */
enum {
    NC_REQUESTER = 0x1,
    NC_ACCEPTED = 0x2,
    NC_KEEPALIVE = 0x4,
    NC_LINGER = 0x8,
    NC_NODELAY = 0x10,
    NC_RELEASING = 0x20,
    NC_LISTENER = 0x40,
    NC_NONBLOCKING = 0x80,
    NC_SIGEXPEDITED = 0x100
};

/* Receive flags of a `netctx`: the first receive of the connection is still to come; urgent data may
 * come to a requester (it sent an interrupt that no urgent byte has answered yet). */
enum { NC_RCV_FIRST = 0x2, NC_RCV_URGENT = 0x4 };

/* Release kinds of the driver's disc operation. */
enum {
    TL_DISC_HANDEDOVER = 0x100,
    TL_DISC_LISTENER = 512,
    TL_DISC_ABORTIVE = 0x8000
};

/* Attribute codes answered by the switch itself. */
enum {
    TL_ATTR_HANDLE = 1,
    TL_ATTR_NONE = 257
};

/* Kinds of `sysv_select_poll`. */
enum {
    TL_POLL_IN = 1,
    TL_POLL_OUT = 2,
    TL_POLL_INOUTPRI = 3,
    TL_POLL_INPRI = 4,
    TL_POLL_OUTPRI = 5
};

/* Address record: the text form of one end of a connection ("host|service|protocol") and its kind:
 * 1 a text address to dial, 2 a numeric host written as dotted digits, 8 a host found by name. */
enum { TL_ADDRTEXTLEN = 400 };
typedef struct tladdrrec {
    int32_t kind;
    char    text[TL_ADDRTEXTLEN];
} tladdrrec;

/* Connection information handed back by an accept: the peer's address record and its terminal name
 * (or null). Both are allocated in memory class 1 (meAlloc) and belong to the caller. */
typedef struct tlconinfo {
    tladdrrec *addr;
    char      *tty;
} tlconinfo;

/* Connect and listen arguments: the server's address (kind 1 is a text address) and its options. */
typedef struct tlconarg {
    int32_t                   addrkind;
    const char               *addrtext;
    const struct SqlhOptions *options;
} tlconarg;

/* Attribute record: the attribute code and where its value goes (or comes from). */
typedef struct tlattr {
    int32_t code;
    void   *value;
} tlattr;

/* Transport address of one end. TCP: IPv4 address (network order, 0 = any) and port (low 16 bits);
 * SPX: service name and the 12-byte IPX address (network 4, node 6, socket 2). */
typedef struct tladdr {
    uint32_t      inaddr;
    uint32_t      port;
    char          service[49];
    unsigned char ipx[12];
} tladdr;

/* Address buffer of the interface: maximum length, used length, storage. */
typedef struct tlnetbuf {
    uint32_t maxlen;
    uint32_t len;
    void    *buf;
} tlnetbuf;

typedef struct netctx netctx;

/* The driver operations, one per slot of the operation vector. */
typedef int32_t tl_init_fn(struct svcexec *st, void *initbody, int32_t protoid, const char *protoname);
typedef int32_t tl_term_fn(void *first, void *second);
typedef int32_t tl_conn_fn(netctx *nc, tlconarg *args, struct svcexec *st);
typedef int32_t tl_lisn_fn(netctx *nc, tlconarg *args, int32_t mode, struct svcexec *st);
typedef int32_t tl_accp_fn(netctx *listener, struct alCS *newassoc, tlconinfo **info, struct svcexec *st);
typedef int32_t tl_send_fn(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
typedef int32_t tl_recv_fn(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
typedef int32_t tl_soob_fn(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
typedef int32_t tl_roob_fn(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
typedef int32_t tl_disc_fn(netctx *nc, int32_t kind, struct svcexec *st);
typedef int32_t tl_save_fn(netctx *nc, struct opbuf *area, struct svcexec *st);
typedef int32_t tl_rest_fn(netctx *nc, struct opbuf *area, struct svcexec *st);
typedef int32_t tl_attr_fn(netctx *nc, tlattr *attr, struct svcexec *st);
typedef int32_t tl_wait_fn(netctx *nc, int32_t timeout, struct svcexec *st);
typedef int32_t tl_cons2tladdr_fn(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
typedef int32_t tl_tladdr2cons_fn(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);
typedef int32_t tl_load_addr_fn(const tladdr *addr, tlnetbuf *addrbuf, tlnetbuf *second);
typedef int32_t tl_tladdr2xaddr_fn(const tladdr *addr, void *xaddr);
typedef int32_t tl_xaddr2tladdr_fn(const void *xaddr, tladdr *addr);
typedef int32_t tl_setopts_fn(netctx *nc, int32_t fd, uint32_t mask);
typedef int32_t tl_siginit_fn(struct alCS *assoc, netctx *nc);
typedef int32_t tl_port_bind_fn(const tlnetbuf *requested, const tlnetbuf *returned, const tladdr *addr);

/* Operation vector: 22 routine pointers in slot order. Slots 16 to 19 and 21 exist only in the TLI
 * vectors; slot 20 in the TLI and pipe vectors. An absent slot is null. */
typedef struct opvec {
    tl_init_fn         *init;
    tl_term_fn         *term;
    tl_conn_fn         *conn;
    tl_lisn_fn         *lisn;
    tl_accp_fn         *accp;
    tl_send_fn         *send;
    tl_recv_fn         *recv;
    tl_soob_fn         *soob;
    tl_roob_fn         *roob;
    tl_disc_fn         *disc;
    tl_save_fn         *save;
    tl_rest_fn         *rest;
    tl_attr_fn         *attr;
    tl_wait_fn         *wait;
    tl_cons2tladdr_fn  *cons2tladdr;
    tl_tladdr2cons_fn  *tladdr2cons;
    tl_load_addr_fn    *load_addr;
    tl_tladdr2xaddr_fn *tladdr2xaddr;
    tl_xaddr2tladdr_fn *xaddr2tladdr;
    tl_setopts_fn      *setopts;
    tl_siginit_fn      *siginit;
    tl_port_bind_fn    *port_bind;
} opvec;

/* The driver's connection record, held inside the transport part. */
struct netctx {
    /* The words a round trip reads come first: with the send and receive operations they lie in the
     * first 80 bytes rather than spread over 224. */
    uint32_t      flags;        /* NC_* */
    uint8_t       rcvflags;     /* NC_RCV_FIRST, NC_RCV_URGENT */
    void         *scb;          /* the driver's endpoint record `netscb`; null while no connection */
    int32_t       protoid;
    opvec         ops;          /* copy of the driver's vector (load_operation_vector) */
    const char   *protoname;
    const char   *device;
    uint32_t      bufsize;      /* storage size of the send and receive buffers */
    tladdr        remote;
    tladdr        local;
    char         *progpath;     /* pipe driver: the engine program */
    char        **argv;         /* pipe driver: its argument vector */
    int32_t       savedfl;      /* file-status flags kept by do_non_blocking */
    unsigned char oobbyte;      /* expedited-receive storage when the association has no caller context */
};

/* Transport part of an association (made by tlCSalloc, shared by tlCSlink). */
typedef struct tlCS {
    uint32_t flags;     /* TL_REQUESTER ... */
    int32_t  state;     /* TL_ST_* */
    int32_t  protoidx;  /* row of tlnetswtab in use */
    netctx   nc;
} tlCS;

/* One row of the protocol switch table; the table ends with a row whose name is null. */
typedef struct tlnetsw {
    const char         *name;
    int32_t             protoid;
    const char         *device;
    tl_init_fn         *init;
    tl_term_fn         *term;
    tl_conn_fn         *conn;
    tl_lisn_fn         *lisn;
    tl_rest_fn         *rest;
    tl_cons2tladdr_fn  *cons2tladdr;
    tl_tladdr2cons_fn  *tladdr2cons;
} tlnetsw;

extern const tlnetsw tlnetswtab[];

/* Saved transport record of a hand-over: 7 words in host order. */
enum { TL_SAVEDLEN = 28 };

/* Transport entry points; each takes the caller's status block first and finds the association through
 * its `ascid` (-25546 when it is missing or has no transport part). */
int32_t tlConnect(struct svcexec *st, tlconarg *args);
int32_t tlListen(struct svcexec *st, tlconarg *args, int32_t mode);
int32_t tlAccept(struct svcexec *st, struct alCS *newassoc, tlconinfo **info);
int32_t tlSend(struct svcexec *st, struct rscbufctl *buf);
int32_t tlRecv(struct svcexec *st, struct rscbufctl **buf);
/* tlSend and tlRecv on the transport part of an association the caller has already found (the one the
 * status block names), so that a round trip looks it up once. */
int32_t tlSendVia(struct svcexec *st, struct alCS *assoc, struct rscbufctl *buf);
int32_t tlRecvVia(struct svcexec *st, struct alCS *assoc, struct rscbufctl **buf);
int32_t tlSndexpt(struct svcexec *st, struct rscbufctl *buf);
int32_t tlRcvexpt(struct svcexec *st, struct rscbufctl **buf);
int32_t tlWait(struct svcexec *st, int32_t timeout);
int32_t tlAttrib(struct svcexec *st, tlattr *attr);
int32_t tlSave(struct svcexec *st, struct opbuf *area);
int32_t tlRestore(struct svcexec *st, struct opbuf *area);
int32_t tlDiscon(struct svcexec *st, int32_t kind);
int32_t tlInit(struct svcexec *st, void *initbody);
int32_t tlTerm(void *first, void *second);
int32_t get_protocol_tab(const tlnetsw **out);
/* The row index of the protocol named after the last '|' of an address text, or -1. */
int32_t tlcons2inx(const char *addrtext);

/* Support routines for the drivers. */
struct svcexec *driver_error(struct svcexec *st, int32_t code, int32_t oserr);
int32_t load_operation_vector(netctx *nc);
int32_t net_buffer_setup(netctx *nc, struct alCS *assoc, struct svcexec *st);
int32_t net_deallocate(netctx *nc, struct alCS *assoc);
int32_t shm_deallocate(netctx *nc, struct alCS *assoc);
int32_t sysv_select_poll(int32_t fd, int32_t seconds, int32_t milliseconds, int32_t kind);
int32_t do_non_blocking(netctx *nc, int32_t fd, struct svcexec *st);
int32_t do_blocking(netctx *nc, int32_t fd, struct svcexec *st);
int32_t net_common_data(void);
int32_t asf_force_error(struct alCS *assoc);
int32_t change_netscb_owner(struct alCS *assoc);
int32_t is_kzr(void);
int32_t isstrdigit(const char *text);
int32_t asf_fopen(const char *path, const char *mode);
int32_t asf_fclose(int32_t fd);
int32_t asf_rewind(int32_t fd);
int32_t asf_fread(void *buf, int32_t size, int32_t count, int32_t fd);
int32_t getCurUser(char *out);
int32_t scan_for_at(const char *text, int32_t *err);
int32_t islocalhost(const char *addrtext, struct svcexec *st);
const char *net_msg_textp(int32_t number);
const char *net_msg(const char *text);
const char *net_msg_console(const char *text);
const char *net_msg5(int32_t number);
void net_abort(const char *file, int32_t line, const char *text);

#ifdef __cplusplus
}
#endif

#endif
