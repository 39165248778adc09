/*
 * asf.h - the association layer's public interface.
 *
 * A program reaches a database server only through ASF_Call: it fills a request block (svcreq) with a
 * request type and that type's body, and passes its status block (svcexec), which it keeps for the life of
 * the connection. Every call is synchronous; the outcome is in the status block. The message buffers that
 * the send and receive requests carry (rscbufctl) belong to the layer.
 *
 * This header also declares the connectivity file reader (zavevozu): its entry record SvrInfo, server
 * groups, the parsed options SqlhOptions, and the candidate-server list that a directory request returns.
 * Callable from C.
 */
#ifndef TSN_ASF_H
#define TSN_ASF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------------
 * Request types (svcreq.svctype)
 * ------------------------------------------------------------------------------------------------- */
#define ASF_REQ_INIT        0  /* initialise the layer */
#define ASF_REQ_LISTEN      1  /* set up a listener */
#define ASF_REQ_DIRECTORY   2  /* candidate-server list of a server and database target */
#define ASF_REQ_CONNECT     3  /* open an association */
#define ASF_REQ_INDICATION  4  /* accept an incoming association on a listener */
#define ASF_REQ_RESPONSE    5  /* answer an accepted association */
#define ASF_REQ_SEND        6  /* send the registered send buffer */
#define ASF_REQ_RECEIVE     7  /* receive the next message */
#define ASF_REQ_RESYNC      8  /* resynchronise after an interrupt */
#define ASF_REQ_RELEASE     9  /* orderly release */
#define ASF_REQ_ABORT      10  /* abort */
#define ASF_REQ_WAIT       11  /* wait on the transport for the time-out */
#define ASF_REQ_ATTRIBUTE  12  /* read or set an attribute */
#define ASF_REQ_TERMINATE  13  /* terminate the layer */
#define ASF_REQ_SALLOC     14  /* session allocation (nothing to do) */
#define ASF_REQ_SFREE      15  /* session release (nothing to do) */
#define ASF_REQ_SENDBALLOC 16  /* send-buffer allocation */
#define ASF_REQ_RECVBFREE  17  /* receive-buffer release */
#define ASF_REQ_VERIFY     20  /* verify an accepted association */
#define ASF_REQ_MAX        20  /* highest request type */

/* ---------------------------------------------------------------------------------------------------
 * Status codes (svcexec.asfcode). 0 done; small positive values are statuses; negative values errors.
 * ------------------------------------------------------------------------------------------------- */
#define ASF_DONE            0  /* the operation completed */
#define ASF_INPROGRESS      1  /* set on entry */
#define ASF_ABORTED         2  /* the association was aborted or is already closed */
#define ASF_AGAIN           6  /* time-out passed or the operation is incomplete: call again */
#define ASF_REFUSED         7  /* the server refused; its answer is in the connect parameters */
#define ASF_AUTHREFUSED     8  /* authentication refused on the accepting side; reason in oserr */
#define ASF_MUXREFUSED     10  /* a multiplexed association was refused */

#define ASF_E_NOMEM         (-406)    /* out of memory (oserr 12) */
#define ASF_E_NOASSOC       (-25546)  /* no valid association, queue entry or part for the request */
#define ASF_E_BADTYPE       (-25551)  /* request type above 20 or negative */
#define ASF_E_BUSY          (-25552)  /* a service of the same slot already runs on the association */
#define ASF_E_NOHOSTSFILE   (-25553)  /* the zavevozu file cannot be opened */
#define ASF_E_SERVERLEN     (-25554)  /* TESSARANSERVER longer than 128 characters */
#define ASF_E_NOSERVER      (-25555)  /* server or group not in zavevozu, or a group without members */
#define ASF_E_BADENTRY      (-25556)  /* a zavevozu entry fails the validity test */
#define ASF_E_INTERNAL      (-25557)  /* missing list or out argument, full candidate list */
#define ASF_E_NOSERVERNAME  (-25560)  /* no server name given and TESSARANSERVER not set */
#define ASF_E_NULLARG       (-25563)  /* null status block or request; a required argument missing */
#define ASF_E_LISTENKIND    (-25564)  /* unknown listen kind */
#define ASF_E_TRACESETTING  (-25568)  /* TESSARANASFDBG is invalid */
#define ASF_E_NOTSUPPORTED  (-25592)  /* operation not supported (or not available in this build) */
#define ASF_E_ENVSERVER     (-25596)  /* as ASF_E_NOSERVER, for a name taken from TESSARANSERVER */
#define ASF_E_STATE         (-25598)  /* the request is not allowed in the association's state */
#define ASF_E_LOCK          (-27003)  /* association lock failed, or no request pending at exit */
#define ASF_E_BADOPTIONS    (-27004)  /* the options field of a zavevozu entry is invalid */

/* Abort flags of an abort request. */
#define ASF_ABORT_NORMAL    0x0
#define ASF_ABORT_HARD      0x8000   /* reaches the session and transport layers */
#define ASF_ABORT_FORCE     0x18000  /* abort at once, whatever still runs */

/* Initialisation flags of an initialise request. */
#define ASF_INIT_FIRST      0x10     /* first initialisation of the process */
#define ASF_INIT_TAKEOVER   0x10000  /* with 0x10: take over associations handed over by the parent */

/* Listen kinds, and the locked-association bit of listen, connect and indication flags. */
#define ASF_LOCKED          0x10

/* Length of svcexec.errstr, and the header room a caller leaves in front of data it passes. */
#define ASF_ERRSTR_LEN      432
#define ASF_BUFFER_HEADER   10

/* ---------------------------------------------------------------------------------------------------
 * Status block and message buffers
 * ------------------------------------------------------------------------------------------------- */

/* The status block of ASF_Call. The caller zeroes it, sets flags to 1 and timeout to -1, and keeps it. */
typedef struct svcexec {
    int32_t asfcode;                 /* status, see above */
    int32_t oserr;                   /* operating-system error or secondary code */
    char    errstr[ASF_ERRSTR_LEN];  /* error text, usually a server name; NUL-terminated */
    void   *ascid;                   /* association id; null before connect */
    int32_t flags;                   /* bit 0 synchronous, bit 1 asynchronous (always cleared) */
    int32_t timeout;                 /* milliseconds; -1 none */
    void  (*asyncfunc)(void *);      /* completion routine of the asynchronous mode (never called) */
    void   *asyncid;                 /* its argument */
} svcexec;

/* A message buffer handed between the layers. */
typedef struct rscbufctl {
    char             *p;         /* start of the data */
    int32_t           size;      /* data length */
    int32_t           type;      /* kind; -1 a whole message */
    struct rscbufctl *next;      /* chain */
    char             *buff;      /* start of the storage */
    int32_t           lbuff;     /* storage length */
    int32_t           p_offset;  /* header room in front of the data */
} rscbufctl;

#define ASF_BUF_WHOLE   (-1)     /* rscbufctl.type of a whole-message buffer */

/* ---------------------------------------------------------------------------------------------------
 * Records of the connect exchange, carried by the connect and verify requests
 * ------------------------------------------------------------------------------------------------- */

struct evlist;      /* environment list for a peer (environment table) */
struct NSReg;

/* Identity presented to a server. Kinds: 0 none, 1 user and password, 16 communication support
 * module, 17 the current user. Only kind, user and password travel. */
typedef struct asfAuth {
    int32_t   kind;
    char     *user;
    char     *password;
    int32_t   flags;
    intptr_t  value;     /* credentials handle of kind 16 */
} asfAuth;

/* Service block: who the client is and which program the server is to run for it. */
typedef struct asfBParms {
    char     progname[12];   /* "vadidez", "srvtsnx" or a server utility's client name */
    char    *version;        /* client version text */
    char    *family;         /* protocol family, "sqli" */
    int32_t  protolevel;     /* SQLI protocol level */
    int32_t  word2;
    int32_t  word3;
    asfAuth  auth;
    char     prefix[8];      /* server-kind prefix; filled from the candidate when empty */
    int32_t  preslevel;      /* presentation level; 61 when -1 */
    char     protocol[8];    /* protocol name; filled from the candidate when empty */
    int32_t  lastword;       /* 1 when -1 */
} asfBParms;

/* What the client asks the server to do. */
typedef struct asfReqRec {
    uint32_t kind;
    int32_t  flags;
    char    *server;
    char    *database;
    char    *text2;
    char    *logtext;
    char    *grouptext;
    char    *groupname;
} asfReqRec;

/* One item of a status response: a code and a byte string. */
typedef struct asfRespItem {
    int32_t  code;
    int32_t  len;
    char    *bytes;
} asfRespItem;

#define ASF_RESP_MAXTEXTS 120

/* A server's answer: form 1 a list of texts, form 2 a status. */
typedef struct asfRespRec {
    int32_t form;
    union {
        struct {
            int32_t count;
            char   *texts[ASF_RESP_MAXTEXTS];
        } list;
        struct {
            char         text[6];
            int32_t      errcode;   /* goes to oserr when the server refuses */
            int32_t      errcode2;
            int32_t      word3;
            int32_t      nitems;
            asfRespItem *items;
        } status;
    } u;
} asfRespRec;

/* Opaque request bytes (connection kind form -1). */
typedef struct asfOpaque {
    void    *bytes;
    int32_t  len;
} asfOpaque;

/* Connection kind: form 1 an asfReqRec, form -1 an asfOpaque, form 2 an asfRespRec. */
typedef struct asfConKind {
    int16_t  form;
    void    *rec;
} asfConKind;

typedef struct asfSqlEnv asfSqlEnv;   /* environment received with a connect exchange */

/* Server and database target. Kinds: 0 none (directory), 1 explicit transport address
 * "host|service|protocol[|options]", 3 database and server as the application wrote them, 7 none. */
typedef struct asfDbSpec {
    int32_t  kind;
    char    *text;
} asfDbSpec;

/* Body of the connect (3) and verify (20) requests. */
typedef struct asfConParms {
    int32_t        flags;        /* ASF_LOCKED makes a locked association */
    asfDbSpec      spec;
    int32_t        retries;      /* TESSARANCONRETRY */
    char          *statusbyte;   /* caller context: status byte, then out-of-band byte */
    void          *parent;       /* accepted association under whose queue the requester is kept */
    asfBParms     *bparms;       /* this side's service block */
    struct evlist *evl;          /* variables sent to the server */
    asfConKind    *conkind;      /* form 1 and the request record */
    asfBParms     *srvbparms;    /* out: the server's service block */
    asfSqlEnv     *srvenv;       /* out: the environment list of the answer */
    asfConKind    *srvconkind;   /* out: form 2 and the response record */
    void          *ascid;        /* out: the association id */
    char           prefix[8];    /* out: server-kind prefix of the server reached */
} asfConParms;

/* ---------------------------------------------------------------------------------------------------
 * Request block
 * ------------------------------------------------------------------------------------------------- */

/* One entry of the protocol table of an initialise request; an empty name means all protocols. */
typedef struct asfProtoEnt {
    char    name[8];
    int32_t num;
    char    name2[8];
    int32_t num2;
} asfProtoEnt;

typedef struct asfInitReq {
    int32_t       initflags;     /* ASF_INIT_FIRST, ASF_INIT_TAKEOVER */
    int32_t       callerflags;
    void        (*sighand)(int); /* signal routine of the transport layer */
    int32_t       limit;         /* kept twice in the global control */
    int32_t       count1;
    int32_t       count2;
    int32_t       nproto;        /* entries of the protocol table */
    asfProtoEnt  *prototab;
    int32_t       lowernum;      /* a number and six pointers kept for the lower layers */
    void         *lowerptr[6];
    void         *lsnctx;        /* caller context of a taken-over listener */
    void         *reqctx;        /* caller context of a taken-over requester */
    void         *ascids[3];     /* out: listener, accepted, requester; slot 1 carries in the context of
                                    a taken-over accepted association */
} asfInitReq;

typedef struct asfListenReq {
    int32_t    kind;        /* 0 service, 1 and 2 transport steps, 3 dynamic listener; | ASF_LOCKED */
    void      *lsnid;       /* out: the listener's association id */
    char      *statusbyte;  /* caller's status byte */
    uint32_t   authkind;    /* 0, 1 or 0x1000000 */
    asfDbSpec  spec;        /* service target; a dynamic listener writes its line into spec.text */
    int32_t    specsize;    /* capacity of spec.text for that line */
    char       prefix[8];   /* product prefix */
    char       protocol[8];
    int32_t    minlevel;    /* minimum presentation level (-1: 61) */
    int32_t    port;        /* out: the port the transport listens on (TCP; a port 0 asks for any), else 0 */
} asfListenReq;

typedef struct asfDirReq {
    int32_t        skip;    /* non-zero: nothing is done */
    asfDbSpec      spec;
    struct NSReg  *reg;     /* out: candidate-server list; free with ASF_FreeNSReg */
    struct evlist *evl;     /* connect-time variables for the name service, or null */
} asfDirReq;

/* Body of the indication request (4). The out records describe the connection request received; they
 * belong to the new association and live until it is released or aborted. */
typedef struct asfIndReq {
    int32_t     flags;      /* ASF_LOCKED */
    void       *ctx;        /* caller context of the new association */
    void       *newascid;   /* out: the new association id */
    int32_t     level;      /* out: presentation level requested, lowered to the listener's */
    asfBParms  *bparms;     /* out: the requester's service block (program, user, ...) */
    asfConKind *conkind;    /* out: form 1 and the request record (database, ...), or null */
    asfSqlEnv  *env;        /* out: the environment variables sent, or null */
    char        prefix[8];  /* out: the listener's prefix block */
    int32_t     preslevel;
    char        protocol[8];
    int32_t     lastword;
} asfIndReq;

/* Body of the response request (5), which answers an accepted association. The answer carries this
 * side's service block (its prefix block is completed by the layer), the connection kind of the answer
 * and an environment list. The connection kind must be form 2 with a status response record (form 2,
 * asfRespRec): its error code is 0 to accept, or the reason of a refusal (kind 7), which the requester
 * receives in oserr; requesters read the record's codes and third word. A requester below presentation
 * level 60 is answered in the old form, which needs the status record too (-25569 without one). */
typedef struct asfRespReq {
    int32_t        kind;      /* 7 refuses the association; any other value accepts it */
    int32_t        level;     /* presentation level granted; -1 keeps the level agreed at the indication */
    asfBParms     *bparms;    /* this side's service block (program name, version, protocol level ...) */
    asfConKind    *conkind;   /* form 2 and a status response record */
    struct evlist *evl;       /* environment list of the answer, or null */
    int32_t        lastword;  /* last word of the answer's prefix block; -1 or 0 keeps the listener's */
} asfRespReq;

typedef struct asfXferReq {
    int32_t    count;   /* must be -1: the whole message */
    rscbufctl *buf;
} asfXferReq;

typedef struct asfRelReq {
    int32_t  kind;
    void    *parms;     /* parameter block for the presentation layer, or null */
} asfRelReq;

typedef struct asfAttrReq {
    int32_t  code;
    void    *value;     /* in or out */
} asfAttrReq;

typedef struct svcreq {
    int32_t svctype;
    union {
        asfInitReq    init;       /* 0 */
        asfListenReq  listen;     /* 1 */
        asfDirReq     dir;        /* 2 */
        asfConParms   conn;       /* 3, and 20 verify */
        asfIndReq     ind;        /* 4 */
        asfRespReq    resp;       /* 5 */
        asfXferReq    xfer;       /* 6 send, 7 receive */
        int32_t       resync;     /* 8: one word, 0 */
        asfRelReq     rel;        /* 9 */
        int32_t       abortflags; /* 10: ASF_ABORT_* */
        asfAttrReq    attr;       /* 12 */
        int32_t       termflags;  /* 13: bit 0 hands the associations over */
        rscbufctl    *sendbuf;    /* 16: out, the send buffer */
        rscbufctl    *recvbuf;    /* 17: the receive buffer */
    } u;
} svcreq;

/* ---------------------------------------------------------------------------------------------------
 * Entry points of the layer
 * ------------------------------------------------------------------------------------------------- */

/* Runs the service that the request type names; 0 or -1, the outcome in the status block. */
int32_t ASF_Call(svcexec *status, svcreq *request);

/* Stores the type and clears the body to the extent that type uses; -1 for 18, 19 and above 20. */
int32_t ASF_Init(int32_t type, svcreq *request);

/* Stores the header room a caller must leave in front of data it passes (10); -1 for null. */
int32_t ASF_BufferHeader(int *out);

/* Move the request buffer's data through the association's driver directly, in pieces. 0 or -1. */
int32_t ASFZeroCopySend(svcexec *status, svcreq *request);
int32_t ASFZeroCopyRecv(svcexec *status, svcreq *request);

/* Switches how SIGCHLD is handled for the local engines that pipe connections start, once the layer
 * runs: mode 1 ignores it with no zombies kept, mode 2 collects the started engines again. Nothing
 * happens unless the first initialisation asked for collecting (initialisation flag 0x4), or when the
 * mode is already in force. Returns 0. */
int32_t ASF_SigSwitch(int32_t mode);

/* ---------------------------------------------------------------------------------------------------
 * The connectivity file (zavevozu)
 * ------------------------------------------------------------------------------------------------- */

#define SVR_NAME_LEN      128
#define SVR_NETTYPE_LEN    16
#define SVR_PREFIX_LEN      8
#define SVR_PROTOCOL_LEN    6
#define SVR_HOST_LEN      256
#define SVR_SERVICE_LEN   128
#define SVR_OPTIONS_LEN   256

/* The server-kind prefix of a local engine that works on database files (the file-engine class). */
#define ASF_PREFIX_FILEENGINE "fe"

/* One zavevozu entry. Field widths and order are fixed: other programs read them. */
typedef struct SvrInfo {
    char name[SVR_NAME_LEN + 1];
    char nettype[SVR_NETTYPE_LEN + 1];
    char prefix[SVR_PREFIX_LEN + 1];
    char protocol[SVR_PROTOCOL_LEN + 3];   /* 9 bytes; at most 6 characters */
    char host[SVR_HOST_LEN + 1];
    char service[SVR_SERVICE_LEN + 1];
    char options[SVR_OPTIONS_LEN + 1];
} SvrInfo;

/* A member of a server group: an entry and the link to the next member. */
typedef struct SvrMember {
    SvrInfo           info;
    struct SvrMember *next;
} SvrMember;

/* Result of a group expansion; the caller frees exactly count members (ASF_FreeSvrGroup). */
typedef struct SvrGroup {
    int        count;
    SvrMember *first;
} SvrGroup;

/* Security bits of SqlhOptions.security. */
#define SQLH_SEC_HOSTSEQUIV  0x01   /* hosts.equiv trusted */
#define SQLH_SEC_RHOSTS      0x02   /* the user's .rhosts trusted */
#define SQLH_SEC_PAM         0x04   /* PAM authentication */
#define SQLH_SEC_REPLONLY    0x08   /* only the replication listener clients are admitted */

/* The parsed options field of an entry. The two strings are heap copies owned by the record. */
typedef struct SqlhOptions {
    uint8_t   security;               /* s: SQLH_SEC_* (default 3) */
    uint8_t   lookup;                 /* r: bit 0 .netrc lookup allowed (default 1) */
    uint32_t  keepalive;              /* k: bit 0 keep-alive (default 1) */
    int       bufsize;                /* b: transport buffer size, 0 not given */
    uint8_t   multiplex;              /* m: low 8 bits */
    char      group[SVR_NAME_LEN + 1];    /* g */
    char      endgroup[SVR_NAME_LEN + 1]; /* e */
    uint8_t   randstart;              /* c: bit 0 start a group at a random member */
    uint32_t  ident;                  /* i */
    char     *csm;                    /* csm text, or null */
    char     *pam_serv;               /* PAM service name, or null */
    int       pamauth;                /* 0 none, 1 "password", 2 "challenge" */
} SqlhOptions;

/* The buffered reader of a text file (the zavevozu file, and the OS layer's trust files). */
typedef struct asf_fbuf asf_fbuf;

/* Opens the zavevozu file ($TESSARANZAVEVOZU, else $RIRAVAROVIR/etc/zavevozu); null on failure.
 * pool 1 selects memory pool 2, anything else pool 0. */
asf_fbuf *ASF_OpenHosts(int pool);
/* Closes the reader; the close's result, 0 for null. */
int ASF_CloseHosts(asf_fbuf *reader);
/* Reads the next entry (comments skipped); 0, or -1 at the end or for a null argument. */
int ASF_ReadHosts(asf_fbuf *reader, SvrInfo *entry);
/* Finds the entry of a server (null or empty name: TESSARANSERVER); 0 or an error number. */
int ASF_GetSvrInfo(asf_fbuf *reader, const char *server, SvrInfo *entry);
/* 0 when the entry is valid, -1 otherwise. */
int ASF_ChkSvrInfo(const SvrInfo *entry);
/* Expands a server group into its members; 0 or an error number. */
int ASF_GetSvrGroup(asf_fbuf *reader, const char *group, SvrInfo *groupentry, SvrGroup *result);
/* Frees the members of a group expansion and empties it. */
void ASF_FreeSvrGroup(SvrGroup *group);
/* Splits an options text (modified in place) into at most max key=value items; the count, or -1. */
int ASF_parmslist_parse(int max, char **keys, char **values, char *text);
/* Parses an entry's options field; 0, -27004 for invalid options, -406 when a copy fails. */
int ASF_ParseSqlhOptions(const SvrInfo *entry, SqlhOptions *options);
/* Frees and clears the heap strings of an options record. */
void ASF_FreeSqlhOptions(SqlhOptions *options);

/* ---------------------------------------------------------------------------------------------------
 * Candidate-server list (returned by the directory request)
 * ------------------------------------------------------------------------------------------------- */

#define NSREG_MAX 101

/* One candidate server. The strings are owned by the list. */
typedef struct NSEntry {
    char         prefix[8];     /* server-kind prefix, NUL-padded */
    char         protocol[8];   /* transport protocol name, NUL-padded */
    char        *server;
    char        *database;      /* may be empty */
    int32_t      addrkind;      /* 1: the address is text */
    char        *address;       /* host "|" service "|" protocol */
    int32_t      idkind;        /* as asfAuth.kind */
    char        *user;
    char        *password;
    int32_t      idflags;
    intptr_t     idvalue;
    int32_t      status;        /* 0 usable; -25558 or -25559 no address */
    SqlhOptions  options;
} NSEntry;

typedef struct NSReg {
    int32_t count;
    NSEntry entry[NSREG_MAX];
} NSReg;

/* Frees a candidate list returned by a directory request (every entry's strings, then the list). */
int32_t ASF_FreeNSReg(NSReg *list);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(SvrInfo) == 129 + 17 + 9 + 9 + 257 + 129 + 257, "SvrInfo field widths are fixed");
static_assert(offsetof(svcexec, errstr) == 8 && sizeof(((svcexec *)0)->errstr) == 432,
              "svcexec layout");
static_assert(offsetof(svcreq, u) == sizeof(void *), "svcreq body follows the type");
#endif

#endif /* TSN_ASF_H */
