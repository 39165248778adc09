/*
 * session.h - the session layer: the 6-byte session header, the connect exchange on both sides, data
 * framing, and "sqlmux" multiplexing of several associations over one transport connection.
 *
 * The layer sits between the presentation services and the transport switch. It frames the connect
 * exchange and, when both sides agree, every later message with a header; it settles the session version;
 * it reads the replies of old servers that send no header; and it lets associations share a connection,
 * each message carrying the multiplex id of its association (0 for the association that opened the
 * connection, 1 to 63 for the others).
 *
 * Session header (big-endian): total length (payload + 6, 16 bits), kind (8), multiplex byte (8: the
 * session version for kinds 1, 2, 3; the multiplex id for 6, 10, 11, 12; bit 0x80 asks for or grants
 * data headers and multiplexing), word (16: the listener's send-buffer size in its connect answer).
 * In the ASCII form of a request the 6 header bytes travel as "sq" and their six-bit text (10 bytes).
 *
 * Every call runs in the caller's thread. The lock and condition wrappers do nothing in this build, so
 * nothing here ever waits for another association: a message that arrives for another association of
 * the same connection is kept in that association's queue and handed over by its own next receive; a
 * multiplexed connect request that arrives while the connection is read is queued for the "sqlmux"
 * listener of the process (or refused when there is none) and taken by that listener's next indication.
 *
 * Every entry point takes the caller's status block first and works on the session part of the
 * association in its `ascid`; without one it fails with -25546. Results are 0 or -1 with `asfcode` set.
 */
#ifndef ASF_PFSLSQI_SESSION_H
#define ASF_PFSLSQI_SESSION_H

#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/tl/transport.h"
#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SL_HDRLEN       6
#define SL_ASCIIHDRLEN  10     /* "sq" and eight six-bit characters */
#define SL_MAXCONNECT   2056   /* longest connect request or reply, header included */
#define SL_MAXMUX       64     /* multiplex ids 0 to 63 */
#define SL_MUXBIT       0x80   /* multiplex byte: data headers and multiplexing asked for or granted */
#define SL_VERSION_MIN  60     /* below it a peer uses no session header */
#define SL_LISTEN_TIMEOUT_MS 60000
#define SL_REFUSAL_LEN  22     /* a refusal of a multiplexed request: header and 16 zero bytes */

/* Header kinds. */
enum {
    SL_KIND_CONNECT = 1,      /* requester to listener: connect request of a new connection */
    SL_KIND_ACCEPT = 2,       /* listener: connect accepted */
    SL_KIND_REJECT = 3,       /* listener: connect rejected */
    SL_KIND_DATA = 6,         /* data of the association with the multiplex id */
    SL_KIND_OLDACCEPT = 8,    /* local: accepted, recognised from an old-form reply */
    SL_KIND_OLDREJECT = 9,    /* local: rejected, recognised from an old-form reply */
    SL_KIND_MUXCONNECT = 10,  /* requester: a new association on an existing connection */
    SL_KIND_MUXACCEPT = 11,   /* listener: multiplexed association accepted */
    SL_KIND_MUXREFUSE = 12    /* listener: refused; also sent when a kind-10 request cannot be taken */
};

/* Session flags. */
enum {
    SL_F_DATAHDR = 0x1,    /* headers on data messages */
    SL_F_MUX = 0x2,        /* multiplexed */
    SL_F_REQUESTER = 0x4   /* requester side */
};

/* Session states. */
enum {
    SL_ST_LISTENING = 1,
    SL_ST_REQNEW = 10,       /* connect request not yet sent */
    SL_ST_REQSENDING = 11,
    SL_ST_REQREADING = 12,   /* reading the connect reply */
    SL_ST_REJECTED = 13,
    SL_ST_ACCEPTING = 15,
    SL_ST_INDREADING = 16,   /* reading the connect request */
    SL_ST_INDREAD = 17,      /* request read, response due */
    SL_ST_RSPSENDING = 18,
    SL_ST_DATA = 20,
    SL_ST_FINALSEND = 40,
    SL_ST_RELEASED = 50,
    SL_ST_SAVED = 60,
    SL_ST_RESTORING = 61,
    SL_ST_FAILED = 100
};

/* Form bits of slSQIreq: the request form in bits 8 to 11, the request class in the low byte (the layout
 * expected from an old server: 1 most requests, 2 a list request, 4 no database). */
#define SL_FORM_TEXT    256
#define SL_FORM_BINARY  512
#define SL_FORM_MASK    0xF00
#define SL_CLASS_MASK   0xFF

/* Release kinds of slSQIdiscon: 10 is the abort (with or without 0x8000). */
#define SL_DISC_ABORT     10
#define SL_DISC_ABORTIVE  0x8000

/* Attribute code answered here: the addresses of the reference count and of the session flags. */
#define SL_ATTR_MUXINFO   9

/* Failures are errnum:: numbers (errnums.h) in asfcode. */

/* Header parse state (and the header to write). */
typedef struct slpci {
    uint32_t      parsed;     /* header bytes taken so far, 0 to 6 */
    unsigned char raw[6];
    uint32_t      length;     /* payload + 6; while a message is read, what is left of it + 6 */
    uint8_t       kind;
    uint8_t       mux;
    uint32_t      word;
} slpci;

typedef struct slsendblk {
    void     (*done)(void *);  /* completion routine (kept, never called) */
    rscbufctl *buf;            /* the request, or a data buffer whose send must be repeated */
    uint32_t   sent;           /* bytes of the request sent */
} slsendblk;

typedef struct slrecvblk {
    void       (*done)(void *);
    rscbufctl  **out;          /* where the reply buffer goes */
    uint32_t     received;
    tsnOS_cond_t cond;         /* "sl_mux_recv"; survives the clearing of the block */
} slrecvblk;

/* One direction of a connection: its lock, header parse state, current buffer and owner. */
typedef struct slcontext {
    tsnOS_mutex_t lock;
    slpci         pci;
    rscbufctl    *cur;        /* receive context: the transport's receive buffer, unread data at p */
    struct alCS  *owner;      /* the association holding the send or receive right */
} slcontext;

/* A message piece kept for an association of the connection that is not reading now. */
typedef struct slchunk {
    struct slchunk *next;
    int32_t         size;
    char           *data;
} slchunk;

/* Limits of what a connection keeps for associations that are not reading. */
#define SL_QUEUE_MAXBYTES  (1 << 20)

/* The shared connection record: one per transport connection. */
typedef struct slcommon {
    uint32_t      version;        /* session version in use: 0 without headers, else the smaller one */
    uint32_t      peerversion;
    int32_t       refcount;       /* associations using the connection */
    tsnOS_mutex_t ctl;            /* "slcommon_ctl" */
    struct alCS  *assoc[SL_MAXMUX];
    int32_t       waitstate[SL_MAXMUX];   /* 0 not waiting, 1 waiting for the receive right, 2 killed */
    tladdrrec     addr;           /* the server's (requester) or the peer's (listener) address */
    slcontext     send, recv, xsend, xrecv;
    /* The message being read, when it belongs to an association other than the reader. */
    int32_t       inid;           /* its multiplex id; -1 none */
    int32_t       inskip;         /* 1: its payload is skipped (a refused multiplexed request) */
    struct slmuxreq *inreq;       /* a multiplexed request being collected for the listener */
    slchunk      *queue[SL_MAXMUX];      /* pieces kept for each id, oldest first */
    slchunk      *delivered[SL_MAXMUX];  /* the piece last handed to each id (freed at its next call) */
    int32_t       queuedbytes;
} slcommon;

/* A multiplexed connect request waiting for the "sqlmux" listener. */
typedef struct slmuxreq {
    slpci            pci;        /* its header (kind 10, the new id) */
    char            *payload;    /* the connect request */
    int32_t          size;       /* bytes of it received so far */
    struct alCS     *from;       /* the association that received it */
    slcommon        *common;     /* the connection it came on */
    struct slmuxreq *next;
} slmuxreq;

/* The record of a "sqlmux" listener, chained from the association layer's global control. */
typedef struct slglobal {
    tsnOS_mutex_t    lock;       /* "slglobal_lock" */
    tsnOS_cond_t     cond;       /* "muxcon_available" */
    slmuxreq        *head, *tail;
    struct alCS     *listener;
    struct slglobal *next;
} slglobal;

/* The session part of an association (the second half of its SQL part). */
typedef struct slsqi {
    /* The words every round trip reads come first, with the send block, on one line. */
    int32_t     state;
    uint8_t     flags;         /* SL_F_* */
    int32_t     muxid;
    slcommon   *common;
    slsendblk   send;
    uint32_t    reqform;       /* SL_FORM_TEXT or SL_FORM_BINARY */
    slrecvblk   recv;
    rscbufctl   delivered;     /* the part of a receive buffer handed to the caller */
    int32_t     reqclass;      /* 1, 2 or 4 */
    slsendblk   xsend;
    slrecvblk   xrecv;
    int32_t     listentimeout; /* milliseconds (listener side) */
    uint32_t    listenversion; /* the listener's own session version */
} slsqi;

/* Saved session record of a hand-over: state, version in use, peer's version (host order). */
#define SL_SAVEDLEN 12

/* ---------------------------------------------------------------------------------------------------
 * Entry points
 * ------------------------------------------------------------------------------------------------- */

/* Process set-up and clean-up: nothing to do; 0. */
int32_t slSQIinit(svcexec *st, asfInitReq *body);
int32_t slSQIterm(svcexec *st);

/* Requester connect exchange. formbits: SL_FORM_TEXT or SL_FORM_BINARY with the request class; args:
 * the server's address record and the entry's options (multiplex option m); version: the session
 * version (below 60: no header); request: the presentation layer's request (p, size); *reply gets a
 * buffer holding the answer's payload (free it with slBufFree), also on a rejection (asfcode 7);
 * muxonto: an association whose connection this one may share, or null. A refused multiplexed
 * association opens a connection of its own without an error reaching the caller. */
int32_t slSQIreq(svcexec *st, uint32_t formbits, tlconarg *args, int32_t version, rscbufctl *request,
                 rscbufctl **reply, struct alCS *muxonto);

/* Sends one data message (the buffer's p and size; with data headers 6 bytes of room in front of p).
 * After status 6 the same buffer is sent again as it stands, without a second header. */
int32_t slSQIsend(svcexec *st, rscbufctl *buf);

/* Receives the next piece of this association's data: *out describes it (it stays valid until the
 * association's next receive). A message longer than one transport read comes in several pieces. */
int32_t slSQIrecv(svcexec *st, rscbufctl **out);

/* slSQIsend and slSQIrecv on a session part the caller has already found: sl is self's session part and
 * self the association the status block names. The status block is not cleared first (slSQIsend and
 * slSQIrecv clear it). */
int32_t slSendOn(svcexec *st, slsqi *sl, struct alCS *self, rscbufctl *buf);
/* What a send leaves once the transport has sent buf whole: the session ready for the next message and
 * the association's send buffer (when buf is back in its slot) describing its storage again. */
void slSendDone(slsqi *sl, struct alCS *self, rscbufctl *buf);
/* A receive of a session without data headers: the current receive buffer's data, as the transport read
 * it, handed out whole in *out. */
void slDeliverRead(slsqi *sl, struct alCS *self, rscbufctl **out);
int32_t slRecvOn(svcexec *st, slsqi *sl, struct alCS *self, rscbufctl **out);

/* Sends the interrupt byte 'B' as expedited data (requester only; nothing for a multiplexed
 * association other than the connection's first). */
int32_t slSQIresync(svcexec *st);

/* Ends the session: kind 10 (with or without 0x8000) aborts; otherwise an orderly release, sending
 * the final message first when one is given. The connection is released with its last association. */
int32_t slSQIdiscon(svcexec *st, int32_t kind, rscbufctl *final);

/* Code 9: value (two pointers) receives the address of the reference count and of the session flags;
 * codes 2 and 258: nothing; any other code goes to the transport. */
int32_t slSQIattrib(svcexec *st, tlattr *attr);

/* Hand-over: writes (reads) the 12-byte session record and the transport's. */
int32_t slSQIsave(svcexec *st, struct opbuf *area);
int32_t slSQIrestore(svcexec *st, struct opbuf *area);

/* Makes a listener. kind: the listen kind (0 a service, 3 a dynamic listener; bit 0x10 ignored);
 * version: the listener's session version. An address whose protocol is "sqlmux" opens no transport:
 * it takes the multiplexed requests that arrive on the process's other connections. */
int32_t slSQIlisten(svcexec *st, tlconarg *args, int32_t kind, int32_t version);

/* Accepts one association on the listener of the status block into newassoc (whose SQL part exists)
 * and reads its connect request: *request gets a buffer holding it, NUL-terminated (free it with
 * slBufFree); *info the connection information (the peer's address). For a "sqlmux" listener the
 * request must already be queued (a receive on one of the process's connections queued it); otherwise
 * -27003. */
int32_t slSQIind(svcexec *st, struct alCS *newassoc, rscbufctl **request, tlconinfo **info);

/* A function the process wants called each time a listener of this process has taken a new transport
 * connection, before its connect request is read (null: none). A server that accepts in several
 * processes uses it to start the next acceptor while this one waits for the request. */
typedef void sl_accepted_fn(void);
void slSetAcceptedHook(sl_accepted_fn *hook);

/* How much of a connect request the n bytes a new connection has sent hold, by the rules the listening
 * side reads it with: the request's whole length in bytes once they hold it all (its header or text form
 * included), 0 while more bytes are needed, -1 when they cannot be a connect request the listener takes.
 * A server that gathers requests before it accepts them through the layer decides with it when one is
 * whole. */
int32_t slConnectRequestLength(const char *bytes, int32_t n);

/* Sends the connect response of an accepted association. sessclass: 1 or 2, the old-form prefix for a
 * client without session headers; reject: non-zero refuses. */
int32_t slSQIrsp(svcexec *st, int32_t sessclass, int32_t reject, rscbufctl *response);

/* Unused hook of the layer; 0. */
int32_t slSQIrecvpci(void);

/* Size of the session part, for the SQL part of an association. */
int32_t slSQIpartSize(void);

/* ---------------------------------------------------------------------------------------------------
 * Internals shared by the layer's files
 * ------------------------------------------------------------------------------------------------- */

/* Mode 1 writes pci's length, kind, multiplex byte and word in front of buf's data (6 bytes of room
 * needed); mode 2 parses from buf's data into pci, across calls when the header comes in pieces. 0 when
 * done (mode 2: 6 bytes parsed), -1 when there is no room (mode 1), more is needed (mode 2), or for
 * another mode. */
int32_t slSQIpci(int32_t mode, rscbufctl *buf, slpci *pci);

/* Old-form reply recognition for request class reqclass over the reply's first bytes data[0..n).
 * Returns -1 when undecided (more bytes needed), else fills pci (kind 8 or 9, length = the payload
 * + 6) and returns the number of leading bytes to drop before the payload; for class 4 acceptance every
 * byte is dropped. */
int32_t resp50pci(int32_t reqclass, const unsigned char *data, int32_t n, slpci *pci);

/* A buffer of the layer: one allocation holding the record and its storage, size bytes at p (and a NUL
 * behind them) with the room of a session header in front, so that it can also go to slSQIsend; size 0.
 * Null when memory is short. */
rscbufctl *slBufAlloc(int32_t size);
void slBufFree(rscbufctl *buf);

/* The session part of the status block's association, or null with -25546 recorded. */
slsqi *slPartOf(svcexec *st);
slsqi *slPartOfAssoc(struct alCS *assoc);

/* Shared connection records. */
slcommon *init_common(void);
void free_common_ctl(slcommon *common);
int32_t new_mux_id(slcommon *common);
int32_t get_send_ownership(svcexec *st, slcommon *common, struct alCS *assoc);
int32_t relinquish_send_ownership(svcexec *st, slcommon *common);
int32_t wait_for_recv_ownership(svcexec *st, slcommon *common, struct alCS *assoc);
int32_t delegate_recv_ownership(svcexec *st, slcommon *common, struct alCS *from, struct alCS *to);
int32_t wake_up_assoc(slcommon *common, struct alCS *assoc);
int32_t wake_up_any_assoc(svcexec *st, slcommon *common, struct alCS *from);
void kill_muxed_assocs(slcommon *common, struct alCS *assoc);

/* "sqlmux" listeners. */
slglobal *init_slglobal(svcexec *st, struct alCS *listener);
int32_t free_slglobal(struct alCS *listener);
int32_t sqlmux_listener_exists(void);
int32_t enque_mux_msg(svcexec *st, slmuxreq *node);
int32_t wait_for_mux_msg(struct alCS *listener, slmuxreq **node);
int32_t process_mux_msg(svcexec *st, slmuxreq *node, struct alCS *newassoc);
void free_mux_msg(slmuxreq *node);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_PFSLSQI_SESSION_H */
