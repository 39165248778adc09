/*
 * connmgr.h - the connection manager: turns a connect request into an association, and serves the
 * accepting side (listen, indication, verification and response, with the authentication checks).
 *
 * Requesting side: cmConReq asks the name service for the candidate servers and tries them in list order
 * under one time budget (the status block's time-out, or 80 seconds), each candidate getting an equal
 * share of what is left and retrying within it; an attempt goes through the presentation layer
 * (pfConReq). After a failed attempt the status decides: retry the same candidate, move to the next, or
 * give up (chkConErr).
 *
 * Accepting side: cmListen, cmConInd (with cmIndDone), cmConVerf and cmConRes; chkAuth and chkInternet
 * decide whether the peer's user is admitted. The user and group ids a peer states about itself are never
 * taken as its identity: a local peer is known by the credentials the kernel gives for its connection
 * (when the transport can tell them), otherwise it goes through the user database and host trust checks.
 *
 * The connection manager keeps its per-association fields in apictl and the process information of this
 * process (asfPInfo, asf/al/alcs.h) in the global control. Every routine reports through the status
 * block and returns 0 or -1, unless its comment says otherwise.
 */
#ifndef ASF_AL_CONNMGR_H
#define ASF_AL_CONNMGR_H

#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The connect time budget without a time-out in the status block. */
#define CM_DEFAULT_TOTAL_SECS  80

/* Verdicts of chkConErr. */
enum {
    CM_VERDICT_SUCCESS = 0,
    CM_VERDICT_GIVEUP = 1,
    CM_VERDICT_RETRY = 2,      /* the same candidate again, after the sleep */
    CM_VERDICT_NEXT = 3        /* the next candidate */
};

/* Authentication kinds of a listener (apictl.authkind). */
#define CM_AUTH_NONE      0u
#define CM_AUTH_USER      1u          /* user and password, or host trust */
#define CM_AUTH_CSM       16u         /* a communication support module */
#define CM_AUTH_DEFERRED  0x1000000u  /* decided at verification */

/* Set in asfAuth.flags once the accepting side has verified the record. */
#define CM_AUTH_VERIFIED  0x40000000

/* Disconnect kind that aborts. */
#define CM_DISC_ABORT     10

/* Attribute codes answered by the connection manager (cmAttrib). */
enum {
    CM_ATTR_PEERINFO = 3,      /* value: address of the peer's process information */
    CM_ATTR_CONNDATA = 5,      /* value: address of the field holding the peer's service block */
    CM_ATTR_SVRENTRY = 7,      /* value: address of the server-entry pointer (null for accepted) */
    CM_ATTR_SET3 = 259,        /* set forms: accepted, nothing done */
    CM_ATTR_SET5 = 261,
    CM_ATTR_SET7 = 263
};

/* Failures are errnum:: numbers (errnums.h), in asfcode, or in oserr with asfcode 8 on the accepting side. */

/*
 * Replaceable services, for tests: the clock (seconds since 1970, negative on failure), the sleep between
 * retries, the presentation layer's connect attempt and disconnect, and the kernel's credentials of the
 * peer of an accepted association (0, or -1 when the transport cannot tell). Null members take the real
 * ones; cmSetHooks(NULL) restores them all.
 */
typedef struct cmHooks {
    int64_t (*clock)(void);
    int     (*sleep)(int seconds);
    int32_t (*conreq)(svcexec *status, NSEntry *entry, asfConParms *parms, asfPInfo *own, asfPInfo *peer,
                      alCS *share);
    int32_t (*discon)(svcexec *status, int32_t kind, void *parms);
    int32_t (*peercred)(alCS *assoc, int32_t *uid, int32_t *gid);
} cmHooks;

void cmSetHooks(const cmHooks *hooks);

/* ---------------------------------------------------------------------------------------------------
 * Requesting side
 * ------------------------------------------------------------------------------------------------- */

/* Connects the association of status->ascid as parms asks. On failure the association keeps the
 * connection data of the last attempt (a refusal's answer); the candidate list is freed in every case. */
int32_t cmConReq(svcexec *status, asfConParms *parms);
/* The loop over the candidates of reg from start, within total seconds; frees reg in every case. */
int32_t cmReqSync(svcexec *status, asfConParms *parms, NSReg *reg, int64_t start, int32_t total);
/* Classifies the status of a failed attempt into *verdict (CM_VERDICT_*). 0, or -25566 (verdict 1) when
 * the clock fails. */
int32_t chkConErr(svcexec *status, int64_t winstart, int32_t perentry, int32_t *verdict);
/* The window of the next candidate: *now (its start), *perentry seconds and *sleep seconds between
 * retries. 0, -25557 for a missing output, -25566 when the clock fails or went back before start. */
int32_t setConTime(int64_t start, int32_t total, int32_t retries, int32_t left, int64_t *now,
                   int32_t *perentry, int32_t *sleep);
/* The current time in seconds into *out (may be null); negative on failure. */
int64_t sysTime(int64_t *out);

/* Clears the connection manager's per-connect fields and sets the peer's process information unknown
 * (its texts are not freed). */
void cmApictlInit(apictl *api);

/* Disconnects (kind 10 aborts); frees the association's connection data when the presentation layer
 * succeeded or the kind is an abort. The presentation layer's result. */
int32_t cmDiscon(svcexec *status, int32_t kind, void *parms);

/* Process set-up (only with ASF_INIT_FIRST): the global process information and the name service. */
int32_t cmInit(svcexec *status, asfInitReq *body);
/* Process clean-up: frees the global process information and ends the name service. */
int32_t cmTerm(svcexec *status, svcreq *request);
/* Attributes CM_ATTR_*; every other code goes to the presentation layer. */
int32_t cmAttrib(svcexec *status, asfAttrReq *attr);

/* ---------------------------------------------------------------------------------------------------
 * Process information
 * ------------------------------------------------------------------------------------------------- */

/* Fills info for this process (memory class 0 texts). 0, -25557 (null), -406 (memory or host name),
 * -922 (current directory). */
int32_t getPInfo(asfPInfo *info);
/* The terminal name of the standard error stream, or null (static storage). */
const char *getCtty(void);
/* The terminal name of a descriptor, or null (static storage). */
const char *tsn_ttyname(int fd);
/* Stores 0: threads are not numbered. */
int32_t getTid(int32_t *out);

/* ---------------------------------------------------------------------------------------------------
 * Accepting side
 * ------------------------------------------------------------------------------------------------- */

/* Sets up the listener of status->ascid for the listen request. */
int32_t cmListen(svcexec *status, asfListenReq *body);
/* Receives the connect request of a new association on the listener of status->ascid. */
int32_t cmConInd(svcexec *status, alCS *newassoc, asfIndReq *req);
/* Completes an indication: the agreed level (ind->level is lowered to the listener's), the received
 * records (they become newassoc's), and, unless verification decides, the authentication check. A
 * refusal is asfcode 8 with the reason in oserr. */
int32_t cmIndDone(svcexec *status, alCS *newassoc, asfIndReq *ind);
/* Verifies the accepted association of status->ascid (request type 20). */
int32_t cmConVerf(svcexec *status, asfConParms *verify);
/* Sends the response of the accepted association of status->ascid. */
int32_t cmConRes(svcexec *status, asfRespReq *resp);

/*
 * Checks the peer's authentication record of the accepted association assoc, arriving from clienthost
 * (as the transport established it), by kind (0, 1 or 16). A refusal leaves its code in oserr, an
 * internal failure in asfcode; on success the peer's authenticated ids and name are set in assoc's
 * apictl. verify is the verification's parameters (needed for kind 16).
 */
int32_t chkAuth(svcexec *status, asfAuth *auth, const char *clienthost, uint32_t kind, alCS *assoc,
                asfConParms *verify);
/* Admits the record's user by host and password, or by the kernel's credentials of a local peer; with
 * nopasswordcheck the user is only looked up. Marks the record verified. */
int32_t chkInternet(svcexec *status, asfAuth *auth, const char *clienthost, alCS *assoc,
                    int32_t nopasswordcheck);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_CONNMGR_H */
