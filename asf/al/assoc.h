/*
 * assoc.h - the association services' queues of live associations and the routines that copy and free
 * the records handed between the layers (candidate entries and the records of the connect exchange).
 *
 * Each association is linked into exactly one queue by the prev/next links of its apictl, newest first:
 * the global queues of requesters, listeners and accepted associations (guarded by the global lock), or
 * the queue of requesters kept under a parent accepted association (guarded by the parent's lock).
 */
#ifndef ASF_AL_ASSOC_H
#define ASF_AL_ASSOC_H

#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inserts an association at the head of a queue under the lock (null: no lock) and counts it. 0, or -1
 * when the association or the old head has no valid control or the lock fails. */
int32_t addAssoc2Q(alCS *assoc, tsnOS_mutex_t lock, alCS **head, int32_t *count);

/* Unlinks an association from the queue whose head is given (null: the association must not be the
 * head) under the lock and decrements the count. -1 for an invalid association, when it is the head and
 * no head is given, or when the lock fails. */
int32_t delAssocInQ(tsnOS_mutex_t lock, alCS **head, alCS *assoc, int32_t *count);

/* Takes an association out of whichever queue holds it (its parent's, or the global queue of its role);
 * an accepted association hands the requesters queued under it to the head of the global requester
 * queue. 0, or -1 with asfcode -25546. An association in no queue is left alone (0). */
int32_t unqueueAssoc(svcexec *status, alCS *assoc);

/* A copy of a candidate entry with its seven texts, in the memory class given; null for a null entry or
 * when memory is short (nothing left allocated). */
NSEntry *dupNSEntry(int32_t pool, const NSEntry *entry);
/* Frees an entry's texts (and the entry itself when freeentry is non-zero). 0. */
int32_t frNSEntry(int32_t pool, NSEntry *entry, int32_t freeentry);
/* Frees every entry's texts and the list. 0. */
int32_t frNSReg(int32_t pool, NSReg *list);

/* Free a record of the connect exchange with all its texts and arrays (records made by the decoders of
 * connreq.h); null is accepted; 0. frPInfo frees the three texts of a process record and leaves it. */
int32_t frBParms(asfBParms *bparms);
int32_t frReq(asfConKind *conkind);
int32_t frResp(asfConKind *conkind);
int32_t frSqlEnv(asfSqlEnv *env);
int32_t frPInfo(asfPInfo *pinfo);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_ASSOC_H */
