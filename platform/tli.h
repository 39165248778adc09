/*
 * A transport layer interface for the IPX family on this machine: connection endpoints ("/dev/mspx")
 * and datagram endpoints ("/dev/mipx") carried over local sockets.
 *
 * Linux has no IPX stack, so the "network" here is one folder of local sockets: $TSN_IPX_NET, else
 * /tmp/tsn-ipx-<uid>, made 0700 and refused when it is a link or another user's. Every endpoint of the
 * machine has network number 00000001 and node 000000000001; its 2-byte socket number names its socket
 * file ("s-XXXX" for connections, "d-XXXX" for datagrams). An address is the 12 bytes of IPX (network 4,
 * node 6, socket 2, big-endian); a bind to socket 0 takes a free number.
 *
 * The folder also plays the network's Service Advertising agent: a general service response sent to the
 * SAP socket 0x0452 records its entries (hops 16 withdraws them), and a general service query sent there
 * is answered at once with the recorded entries of the type asked, as datagrams from the SAP socket.
 * Entries of a process that has ended are dropped.
 *
 * A connection keeps the boundaries of what is sent: each tsn_t_snd arrives as one tsn_t_rcv. An endpoint's
 * socket file is removed when the process that bound it unbinds or closes it.
 *
 * Every call returns -1 with tsn_t_errno set on failure (TSYSERR with errno for a system failure).
 */
#ifndef TSN_PLATFORM_TLI_H
#define TSN_PLATFORM_TLI_H

#ifdef __cplusplus
extern "C" {
#endif

enum { TSN_IPXADDRLEN = 12, TSN_SAPSOCKET = 0x0452 };

/* Error codes of tsn_t_errno. */
enum {
    TSN_TBADADDR = 1,
    TSN_TBADF = 4,
    TSN_TNOADDR = 5,
    TSN_TOUTSTATE = 6,
    TSN_TSYSERR = 8,
    TSN_TLOOK = 9,
    TSN_TBUFOVFLW = 11,
    TSN_TNODATA = 13,
    TSN_TADDRBUSY = 23
};

/* Events of tsn_t_look. */
enum { TSN_T_LISTEN = 0x4, TSN_T_DATA = 0x1, TSN_T_DISCONNECT = 0x10 };

extern __thread int tsn_t_errno;

struct tsn_netbuf {
    unsigned int maxlen;
    unsigned int len;
    char        *buf;
};

struct tsn_t_bind {
    struct tsn_netbuf addr;
    unsigned int      qlen;
};

struct tsn_t_call {
    struct tsn_netbuf addr;
    struct tsn_netbuf opt;
    struct tsn_netbuf udata;
    int               sequence;
};

struct tsn_t_unitdata {
    struct tsn_netbuf addr;
    struct tsn_netbuf opt;
    struct tsn_netbuf udata;
};

/* Opens an endpoint of the device "/dev/mspx" or "/dev/mipx" (close-on-exec); info is not filled. The
 * network folder is the one $TSN_IPX_NET names at the time of the open. */
int tsn_t_open(const char *device, int oflag, void *info);

/* Binds to req's address (absent or socket 0: a free socket); ret, when given, receives the address
 * bound. A connection endpoint with qlen > 0 takes calls. */
/* The call shares its name with its structure, as in the interface it stands for; C++ compilers that
 * warn about the function hiding the structure are told that it is meant. */
#if defined(__cplusplus) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
int tsn_t_bind(int fd, const struct tsn_t_bind *req, struct tsn_t_bind *ret);
#if defined(__cplusplus) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
int tsn_t_unbind(int fd);

/* Connects to sndcall's address; rcvcall, when given, receives it back. A non-blocking endpoint whose
 * listener has no room for the call fails with TNODATA: the connect may be tried again. */
int tsn_t_connect(int fd, const struct tsn_t_call *sndcall, struct tsn_t_call *rcvcall);

/* Waits for a call: its caller's address and the sequence that tsn_t_accept takes. */
int tsn_t_listen(int fd, struct tsn_t_call *call);

/* Puts the call of the given sequence on resfd, an endpoint opened for it. */
int tsn_t_accept(int fd, int resfd, const struct tsn_t_call *call);

/* One message each; a message longer than nbytes is left waiting and the receive fails with TBUFOVFLW. */
int tsn_t_snd(int fd, const char *buf, unsigned int nbytes, int flags);
int tsn_t_rcv(int fd, char *buf, unsigned int nbytes, int *flags);

/* Sends one datagram to ud's address; a datagram to node FF FF FF FF FF FF reaches this machine. Safe in
 * a signal handler, except for a query to the SAP socket. */
int tsn_t_sndudata(int fd, const struct tsn_t_unitdata *ud);

/* Receives one datagram and its sender's address; a datagram longer than udata's room is cut
 * (*flags gets 1). */
int tsn_t_rcvudata(int fd, struct tsn_t_unitdata *ud, int *flags);

/* The event waiting on the endpoint, or 0. */
int tsn_t_look(int fd);

/* Makes an endpoint inherited across an exec this process's own: its socket file, when it has one, is
 * removed by this process's close from now on. */
int tsn_t_sync(int fd);

int tsn_t_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
