/*
 * alcs.h - the association layer's internal records and the routines around them.
 *
 * An association is one alCS, allocated with its connection-manager control (apictl) behind its head;
 * the address of the alCS is the association id that callers keep in svcexec.ascid. The block carries
 * the SQL part (presentation and session records), the transport part (tlCS), the four buffer slots
 * through which the layers hand message buffers to one another, and the service queue entries that
 * guard the association's state machine. The process-wide global control (asfglbctl) holds the queues
 * of live associations and the trace settings.
 *
 * Every routine that takes an association id checks its magic first (null and all-ones are rejected).
 */
#ifndef ASF_AL_ALCS_H
#define ASF_AL_ALCS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "asf.h"
#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ALCS_MAGIC   0x41534652u   /* first magic: checked by everything that takes an id */
#define ALCS_MAGIC2  0x52415346u   /* second magic: checked by the SQL-part and transport-part routines */

/* Roles of an association. */
#define ASF_ROLE_REQUESTER 1
#define ASF_ROLE_ACCEPTED  2
#define ASF_ROLE_LISTENER  3

/* Association states (apictl.state). */
enum asf_state {
    ASF_ST_NEW = 0,          /* made by a listen, connect or indication */
    ASF_ST_ESTABLISHED = 1,
    ASF_ST_PENDING = 2,      /* connect or indication in progress, response pending */
    ASF_ST_UNUSED3 = 3,      /* entered by no service; only an abort leaves it */
    ASF_ST_ABORTING = 4,
    ASF_ST_RELEASING = 5,
    ASF_ST_RELEASED = 6,
    ASF_ST_ABORTED = 7,      /* torn down */
    ASF_ST_FAILED = 8        /* only an abort leaves it */
};

#define ASF_SQLPART_PRESENT 16     /* alCS.sqlstate while the SQL part exists */
#define ASF_HEADER_ROOM     6      /* the session header in front of a buffer's data */

/* Buffer slot flags of bufReg and bufGet. */
#define ASF_BUF_SEND     0x1
#define ASF_BUF_RECV     0x2
#define ASF_BUF_EXPEDITE 0x4
#define ASF_BUF_PEEK     0x10      /* bufGet: leave the buffer in its slot */

/* Indexes of alCS.slot. */
enum { ASF_SLOT_RECV = 0, ASF_SLOT_SEND = 1, ASF_SLOT_XRECV = 2, ASF_SLOT_XSEND = 3 };

/* Trace categories and directions (asfDebug). */
#define ASF_DBG_ERROR 0x01
#define ASF_DBG_CONN  0x02
#define ASF_DBG_OPER  0x04
#define ASF_DBG_S     0x10
#define ASF_DBG_OPT_LINE 0x02      /* source file and line before each record */
#define ASF_DBG_OPT_TIME 0x04      /* time stamp before each record */
#define ASF_DIR_IN   0
#define ASF_DIR_OUT  1
#define ASF_DIR_NONE 2
#define ASF_REC_COMMENT 0
#define ASF_REC_BUFFER  1
#define ASF_REC_SVCEXEC 2
#define ASF_REC_ERROR   3

struct alCS;
struct tlCS;
struct opbuf;

/* One service queue entry: the request running in one slot of an association. */
typedef struct SrvcQ {
    /* Every round trip asks whether the entry is idle: the two words it reads share the entry's first
     * sixteen bytes, which lie on one cache line when the entry starts on a 16-byte boundary (the
     * association's entries do: see alCS). */
    svcreq  *request;        /* null when no request is pending */
    int32_t  busy;           /* 1 while a service of the slot runs */
    svcexec *callerstatus;   /* the caller's status block */
    svcexec  status;         /* the status block the service runs on; flags != 0 marks a pending request */
} SrvcQ;

/* Process information: describes a client process (this one, or an association's peer). */
typedef struct asfPInfo {
    int64_t  kind;
    int32_t  pid;            /* -1 unknown */
    int32_t  tid;            /* 0; -1 unknown */
    char    *host;
    char    *tty;
    char    *cwd;
    int32_t  uid, gid;       /* -1 unknown */
    int32_t  authuid, authgid;
    char    *authname;
} asfPInfo;

/* Connection-manager control, inside the association's allocation. */
typedef struct apictl {
    int32_t       role;
    int32_t       state;          /* enum asf_state */
    char          text1[8];       /* carried through a hand-over */
    char          text2[8];
    struct alCS  *prev;           /* queue links, newest first */
    struct alCS  *next;
    struct alCS  *parent;         /* accepted association whose queue holds this requester */
    struct alCS  *childhead;      /* requesters queued under this one */
    int32_t       childcount;
    char         *statusbyte;     /* caller status byte: 1 unusable, 0 established */
    asfBParms    *conndata;       /* the peer's service block */
    asfConKind   *conkind;        /* the server's answer, or the received request */
    asfSqlEnv    *sqlenv;         /* environment received with an incoming request */
    NSEntry      *svrentry;       /* the server entry reached, or the listener's own */
    NSReg        *reg;            /* asynchronous connect timing (unused by the synchronous connect) */
    int32_t       regpos;
    int64_t       starttime, totaltime, winstart;
    int32_t       retries, sleeptime, perentry;
    void        (*savedfunc)(void *);
    uint32_t      authkind;       /* 0, 1, 16, 0x1000000 */
    int32_t       protolevel;     /* the lowest level agreed */
    asfPInfo      peer;
    SrvcQ         outq;           /* 3, 5, 6, 9, 16 */
    SrvcQ         inq;            /* 1, 4, 7, 17, 20 */
    SrvcQ         abortq;         /* 10 */
    SrvcQ         ctlq;           /* 8, 12 */
    svcreq        savedabort;     /* filled by ascPreAbort */
    svcexec       savedstatus;
} apictl;

/* The association control block. Its address is the association id. */
typedef struct alCS {
    /* What every round trip reads comes first, up to the head of ctl (its role and state); the rest of
     * the block follows ctl. */
    uint32_t       magic;         /* ALCS_MAGIC */
    int32_t        flags;         /* ASF_LOCKED */
    int32_t        sqlstate;      /* ASF_SQLPART_PRESENT while the SQL part exists */
    int32_t        pfsize;
    apictl        *api;
    void          *pfpart;
    void          *slpart;
    struct tlCS   *tlpart;
    rscbufctl     *slot[4];       /* ASF_SLOT_* */
    int32_t        hdrroom;       /* ASF_HEADER_ROOM */
    uint32_t       magic2;        /* ALCS_MAGIC2 */
    int32_t        slsize;
    apictl         ctl;
    int32_t        role;
    char           sparectx[2];   /* caller context used when the caller gives none */
    char          *ctx;           /* caller context: status byte, out-of-band byte */
    int32_t        apisize;
    void          *sqlpart;       /* one allocation: presentation part, then session part */
    int32_t        tlsize;
    int32_t        tlshared;      /* the transport part belongs to another association (tlCSlink) */
    void          *tlhandle;      /* address of the netctx */
    void          *opv;           /* address of the netctx's operation vector */
    tsnOS_mutex_t  lock;          /* "asf_assoc" */
    char           prefix[8];
    char           protocol[8];
} alCS;

#ifdef __cplusplus
/* The queue entries a round trip looks at start on 16-byte boundaries of the block (which malloc aligns
 * so), keeping each one's request and busy words on one cache line. */
static_assert((offsetof(alCS, ctl) + offsetof(apictl, outq)) % 16 == 0
                  && (offsetof(alCS, ctl) + offsetof(apictl, inq)) % 16 == 0,
              "the round trip's queue entries start on 16-byte boundaries");
#endif

/* One entry of the global control's protocol table copy. */
typedef asfProtoEnt asfProtoTab;

/* The process-wide global control. */
typedef struct asfglbctl {
    int32_t        spare;
    int32_t        terminated;    /* 1 once the layer was terminated */
    alCS          *reqhead;       /* queues of live associations */
    alCS          *lsnhead;
    alCS          *acchead;
    int32_t        initflags;
    int32_t        count1, count2;
    int32_t        word0;
    int32_t        lowernum;      /* the number and pointers of the initialisation request */
    void          *initptr[6];
    tsnOS_mutex_t  lock;          /* "asf_global" */
    int32_t        reqcount, acccount, lsncount;
    void          *layerptr[6];   /* kept by the lower layers (the session layer's multiplexed links) */
    int32_t        dbgcat;        /* ASF_DBG_* categories */
    int32_t        dbgopt;        /* ASF_DBG_OPT_* */
    FILE          *dbgstream;     /* null: the standard error stream */
    int32_t        limit[2];      /* the initialisation limit, twice (attribute 4) */
    asfPInfo       self;
    int32_t        nproto;
    asfProtoTab   *prototab;
    void          *csscontext;    /* communication support library context */
    int32_t        spare2[2];
} asfglbctl;

/* The operation buffer in which association data is serialised. */
typedef struct opbuf {
    int32_t  flags;      /* OPBUF_PACKED */
    int32_t  pool;       /* memory class */
    char    *base;
    int32_t  length;
    int32_t  used;       /* write or read position */
} opbuf;

#define OPBUF_PACKED 0x1

/* Signatures of the service table. */
typedef int32_t asf_service_fn(svcexec *status, apictl *api, svcreq *request);
typedef int32_t asf_done_fn(svcexec *status, apictl *api);

/* --- association control blocks (alcs.cpp) --- */
alCS   *alCSalloc(svcexec *status, int32_t role, void *ctx);
int32_t alCSfree(alCS *block);
int32_t alCSsave(alCS *block);
/* The block of an id when its first magic is present, else null. */
alCS   *alCSfromId(void *ascid);
/* The block of an id when both magics are present, else null. */
alCS   *alCSfromId2(void *ascid);
/* The same two inline, for the paths every transfer takes (several lookups a round trip). */
static inline alCS *alCSfind(void *ascid)
{
    if (ascid == NULL || (uintptr_t)ascid == UINTPTR_MAX)
        return NULL;
    return ((alCS *)ascid)->magic == ALCS_MAGIC ? (alCS *)ascid : NULL;
}
static inline alCS *alCSfind2(void *ascid)
{
    alCS *block = alCSfind(ascid);
    return block != NULL && block->magic2 == ALCS_MAGIC2 ? block : NULL;
}
apictl *apictlOf(void *ascid);
int32_t sqlCSalloc(svcexec *status, int32_t reuse, const char *prefix, const char *protocol);
int32_t sqlCSfree(alCS *block);
int32_t tlCSalloc(svcexec *status);
int32_t tlCSfree(alCS *block);
int32_t tlCSlink(alCS *from, alCS *to);
int32_t bufReg(alCS *block, int32_t flags, rscbufctl *buf);
int32_t bufGet(alCS *block, int32_t flags, rscbufctl **out);
int32_t bufStateGet(alCS *block, void **ctx);
void    bufFuncFailed(int32_t which);
char   *meStrDup(int32_t pool, const char *text);

/* Sizes of the presentation and session records that make up the SQL part; each layer gives its own. */
int32_t pfPartSize(void);
int32_t slPartSize(void);

/* --- entry, state table and queues (asfcall.cpp, statetable.cpp) --- */
/* The start of every call: the status in progress with no error, the call synchronous. */
void    asfBeginCall(svcexec *status);
apictl *asfEnter(svcexec *status, svcreq *request, void (*completion)(void *), svcexec **out);
void    asfExit(int32_t type, svcexec *entrystatus);
SrvcQ  *getSrvcQ(int32_t type, apictl *api);
/* Records a request in its queue entry (the caller's status block, the request, copies of the caller's
 * flags, time-out, completion and association id, a clear outcome); the service then runs on the entry's
 * own status block. */
void    defineSrvcQ(SrvcQ *entry, svcexec *status, svcreq *request, void (*completion)(void *));
/* Copies the entry's outcome (code, system error, text when there is one) into the caller's status
 * block and clears the entry's request and flags. */
void    returnOutcome(SrvcQ *entry);
/* Makes the table step of a request type (3 to 10) from the association's state: stores the new state;
 * 0 allowed, -1 refused. */
int32_t asfStateStep(apictl *api, int32_t type);

/* --- global control (asfglbctl.cpp) --- */
asfglbctl *getASFGLBCTL(void);
int32_t check_for_valid_connect_thread(void);
int32_t check_for_valid_thread(void);

/* --- operation buffer (opbuf.cpp) --- */
opbuf  *opInit(int32_t flags, int32_t pool, char *base, int32_t length);
int32_t opTerm(opbuf *op);
void   *opAlloc(opbuf *op, int32_t size, int32_t *offset);
void   *opNext(opbuf *op, int32_t *offset);
char   *opStrAlloc(opbuf *op, const char *text, int32_t *offset, int32_t *length);
char   *opStrDup(opbuf *op, int32_t offset, int32_t *length, int32_t advance);

/* --- trace dump (asfdump.cpp) --- */
int32_t asfDbgInit(void);
int32_t asfDbgSetup(void);
int32_t asfDebug(int32_t categories, void *ascid, int32_t direction, int32_t kind, const void *data,
                 const char *file, int32_t line);
int32_t asfDbgOn(int32_t categories);
/* Closes the trace file, if any, and switches tracing off. */
void    asfDbgClose(void);
char   *tsn_ctime(const time_t *when);

/* --- association services (the service table) --- */
asf_service_fn asfInit, alListen, directory, ascRequest, ascInd, ascResponse, asfSend, asfRecv, resync,
               ascRelease, ascPreAbort, asfWait, asfAttrib, asfTerm, salloc, sfree, sendBAlloc, recvBFree,
               ascVerify;
asf_done_fn reqDone, indDone, respDone, resyncDone, relDone, verfDone;
int32_t ascAbort(svcexec *status, apictl *api, svcreq *abortreq);
int32_t stop_assoc(alCS **queuehead, svcexec *status);

/* --- lower layers reached from here --- */
int32_t cmInit(svcexec *status, asfInitReq *body);
int32_t cmTerm(svcexec *status, svcreq *request);
int32_t cmAttrib(svcexec *status, asfAttrReq *attr);
int32_t pfInit(svcexec *status, asfInitReq *body);
int32_t pfTerm(svcexec *status, svcreq *request);
int32_t asf_css_terminate(svcexec *status);
int32_t saveGlobData(svcexec *status);
int32_t saveAssocData(int32_t kind, svcexec *status);
int32_t getGlobData(svcexec *status);
int32_t getAssocData(int32_t kind, svcexec *status, asfInitReq *body);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_ALCS_H */
