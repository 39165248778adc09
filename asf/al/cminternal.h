/*
 * cminternal.h - what the connection manager's own files share: the services in force (real or a
 * test's), memory classes, and the communication support steps.
 */
#ifndef ASF_AL_CMINTERNAL_H
#define ASF_AL_CMINTERNAL_H

#include <stdint.h>

#include "asf/al/connmgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Memory classes: the process information texts, and the candidate lists and entries. */
#define CM_PINFO_MEMCLASS 0
#define CM_ENTRY_MEMCLASS 1

/* The services in force; every member is filled. */
const cmHooks *cmHooksInForce(void);

/* Stores code in asfcode and returns -1. */
int32_t cmFail(svcexec *status, int32_t code);

/* Turns a failed authentication check into the refusal the caller sees: asfcode 8 with the reason in
 * oserr (a non-zero asfcode moves there), the user named in errstr for -951 and -952, "(user@host)" for
 * -956. */
void cmReportAuthFailure(svcexec *status, const char *user, const char *clienthost);

/*
 * Communication support steps of a connection whose server entry has a csm option: whether the entry
 * asks for modules, the services' one-time set-up, and the client's and the accepting side's contexts.
 */
int32_t cmCssRequested(const NSEntry *entry);
int32_t cmCssInitOnce(svcexec *status);
int32_t cmCssCreate(svcexec *status, NSEntry *entry, asfConParms *parms, asfPInfo *own, asfPInfo *peer);
/* Accepts the peer's context; *authenticated non-zero when the module named the user (*uid, *gid and
 * *name, a copy in memory class 0, then set). */
int32_t cmCssAccept(svcexec *status, alCS *assoc, asfConParms *verify, int32_t *authenticated, int32_t *uid,
                    int32_t *gid, char **name);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_CMINTERNAL_H */
