/*
 * present.h - presentation services: the connect exchange on both sides, and the road of message
 * buffers between the connection manager and the session layer.
 *
 * For each association the layer keeps a presentation part (the first half of the association's SQL
 * part, made by sqlCSalloc) with the state of the connect exchange. On the requesting side it completes
 * the service block from the chosen candidate, builds the connection request (binary or ASCII form),
 * hands it to the session layer and decodes the answer; on the listening side it receives and decodes a
 * request and sends the bind answer and the final answer. Afterwards it passes the association's message
 * buffers to the session layer, or, for servers of the direct kinds (no session layer), straight to the
 * transport.
 *
 * Every operation takes the caller's status block first and works on the association in its `ascid`;
 * it returns 0, or -1 with `asfcode` (and `oserr`) set.
 */
#ifndef ASF_PFSLSQI_PRESENT_H
#define ASF_PFSLSQI_PRESENT_H

#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/pfslsqi/connreq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* States of the presentation part. */
enum pf_state {
    PF_ST_NONE = 0,
    PF_ST_LISTENING = 1,      /* listener: listening */
    PF_ST_REQSENDING = 10,    /* requester: request being sent */
    PF_ST_BOUND = 11,         /* requester: bind answer received, final answer due */
    PF_ST_INDREADING = 12,    /* listener: request being received */
    PF_ST_INDREAD = 13,       /* listener: request received; a bind answer may be sent */
    PF_ST_BINDSENDING = 14,   /* listener: bind answer being sent */
    PF_ST_BINDSENT = 15,      /* listener: bind answer sent */
    PF_ST_FINALSENDING = 16,  /* listener: final answer after a bind answer being sent */
    PF_ST_ANSWERONLY = 17,    /* listener below level 61, or a direct-kind accept: only a final answer */
    PF_ST_ANSWERING = 18,     /* listener: final answer being sent */
    PF_ST_CONNECTED = 20,     /* both: data transfer */
    PF_ST_ENDED = 50,         /* both: released or aborted */
    PF_ST_SAVED = 60,         /* both: saved for hand-over */
    PF_ST_FAILED = 100        /* both: failed */
};

/* Peer level of an association of the direct kinds, which has no session layer. */
#define PF_LEVEL_DIRECT  (-1)

/* Attribute codes answered by the presentation layer. */
#define PF_ATTR_PREFIX   2     /* the value becomes the address of the prefix block */
#define PF_ATTR_NONE     258   /* nothing */

/* The prefix block of a service block: server-kind prefix, presentation level, protocol, last word. */
typedef struct pfPrefix {
    char    prefix[8];
    int32_t preslevel;
    char    protocol[8];
    int32_t lastword;
} pfPrefix;

/* The presentation part of an association. */
typedef struct pfPart {
    /* The three fields a round trip reads come first, together. */
    uint32_t   state;       /* enum pf_state */
    int32_t    peerlevel;   /* presentation level received from the peer; PF_LEVEL_DIRECT: no session */
    void      *cssctx;      /* communication support context; null: none established */
    int32_t    reqkind;     /* kind of the request record of the exchange; -1 none */
    pfPrefix   pb;          /* prefix block of this side */
    int32_t    anslevel;    /* listening side: level and last word of its answer */
    int32_t    answord;
    asfPeerFmt fmt;         /* the peer's data format, from the decoded request or response */
} pfPart;

/* Release parameters of pfDiscon for a release (kind other than 10): a final message to send before
 * the session ends (when marker is -1) and transport flags (0x8000 closes abortively, for the direct
 * kinds). For an abort (kind 10) the parameters are the abort request's body: a pointer to the int32
 * abort flags (ASF_ABORT_*), or null. */
typedef struct pfRelParms {
    int32_t    marker;   /* -1: buf is a final message */
    rscbufctl *buf;
    int32_t    flags;    /* ASF_ABORT_HARD: abortive transport close */
} pfRelParms;

/* Size of the presentation part, for the SQL part of an association. */
int32_t pfPartSize(void);
/* The presentation part of an association, or null when it has no SQL part. */
pfPart *pfPartOf(alCS *assoc);

/* Process set-up and clean-up: start and end the session layer. */
int32_t pfInit(svcexec *st, asfInitReq *body);
int32_t pfTerm(svcexec *st, svcreq *request);

/* Requesting side: sends the connection request to one candidate over a new transport connection (or
 * over share's, when the session layer may multiplex onto it) and reads the answer. The service block
 * of parms is completed from the candidate for the attempt and put back afterwards. The answer's
 * service block, connection kind and environment go to parms->srvbparms, srvconkind and srvenv (records
 * of the connect exchange; the caller frees them, see connreq.h), the reached server's prefix to
 * parms->prefix, the peer's process items to *peer (may be null). own: this process's information, sent
 * with the request (may be null). A refusal gives status 7 with the answer's error code in oserr; a bind
 * answer (code 110) leaves the part in PF_ST_BOUND for pfConGetResp. */
int32_t pfConReq(svcexec *st, NSEntry *candidate, asfConParms *parms, asfPInfo *own, asfPInfo *peer,
                 alCS *share);

/* Requesting side, after a bind answer: reads the final answer (code 111). Its response record goes to
 * *resp, its environment to *env (both may be null: then they are freed), its service block to
 * parms->srvbparms. A refusal: status 7, oserr the error code of a status record. */
int32_t pfConGetResp(svcexec *st, asfConKind **resp, asfSqlEnv **env, asfPInfo *peer, asfConParms *parms);

/* Listening side: starts listening on the listener association of the status block at the own entry's
 * address (its protocol part replaced by the listen request's protocol, when given). Listen kinds 0
 * and 3 (with or without ASF_LOCKED). */
int32_t pfListen(svcexec *st, NSEntry *own, asfListenReq *lreq);

/* Listening side: accepts one association on the listener of the status block into newassoc and
 * decodes its connection request. The received service block, connection kind and environment go to
 * ind->bparms, conkind and env (new records: the caller keeps or frees them), the requested level to
 * ind->level, the listener's prefix block to ind->prefix, preslevel, protocol, lastword; the peer's
 * process items, host and terminal to *peer. */
int32_t pfConInd(svcexec *st, alCS *newassoc, asfIndReq *ind, asfPInfo *peer);

/* Listening side: sends the bind answer (code 110) on the accepted association of the status block.
 * bind->level and bind->lastword (when not -1) set the answer's level and last word; bind->bparms,
 * conkind and evl are not used (the bind answer carries no connection kind). pinfo: this process's
 * information, or null. */
int32_t pfConBind(svcexec *st, asfRespReq *bind, asfPInfo *pinfo);

/* Listening side: sends the final answer on the accepted association of the status block: resp->kind 7
 * refuses it. The answer carries resp->bparms (this side's service block, completed with the prefix
 * block), resp->conkind (form 2 and a status response record) and resp->evl; pinfo as for pfConBind.
 * A peer below level 60 gets the old form (a status record is then required, else -25569). */
int32_t pfConRes(svcexec *st, asfRespReq *resp, asfPInfo *pinfo);

/* Ends the presentation part: kind 10 aborts (parms: pointer to the abort flags, or null), any other kind
 * releases (parms: a pfRelParms, or null). The SQL part is freed unless a release failed. */
int32_t pfDiscon(svcexec *st, int32_t kind, void *parms);

/* Data transfer in the connected state. pfSend: the request's count must be -1; a buffer of size 0 is
 * only registered as the association's send buffer. pfRecv: on success xfer->count is -1 and xfer->buf
 * describes the received data (it stays valid until the association's next receive); on failure
 * xfer->count is 0 and xfer->buf null. */
int32_t pfSend(svcexec *st, asfXferReq *xfer);
int32_t pfRecv(svcexec *st, asfXferReq *xfer);

/* An association's parts for its data transfer, found once for a round trip: the block, its presentation
 * part, and its session part (null when the peer is reached at the transport directly, or to let the
 * session layer find it). pfSendOn and pfRecvOn do what pfSend and pfRecv do on the association that the
 * status block names, which must be route->block. */
typedef struct pfRoute {
    alCS          *block;
    pfPart        *part;
    struct slsqi  *sl;
} pfRoute;
int32_t pfSendOn(svcexec *st, const pfRoute *route, asfXferReq *xfer);
int32_t pfRecvOn(svcexec *st, const pfRoute *route, asfXferReq *xfer);
/* The route of an association, or false when it has no presentation part. */
int32_t pfRouteOf(alCS *block, pfRoute *route);
/* Sends the interrupt after a break (the session layer's resync). */
int32_t pfResync(svcexec *st);
/* Code PF_ATTR_PREFIX answers the address of the prefix block; PF_ATTR_NONE nothing; any other code goes
 * to the session layer. */
int32_t pfAttrib(svcexec *st, asfAttrReq *attr);

/* Hand-over: writes (reads) the 72-byte presentation record, then the session part's. */
int32_t pfSave(svcexec *st, opbuf *area);
int32_t pfRestore(svcexec *st, opbuf *area);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(pfPrefix) == 24, "prefix block: 8 + 4 + 8 + 4 bytes");
#endif

#endif /* ASF_PFSLSQI_PRESENT_H */
