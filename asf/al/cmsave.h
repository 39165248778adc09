/*
 * cmsave.h - the connection manager's part of an association handed to an executed program.
 *
 * cmSave writes, into an operation buffer in aligned mode, the records the connection manager keeps for
 * an association (the peer's service block, the connection kind with its request or response record, the
 * SQL environment, the peer's process information), then lets the presentation layer write its part;
 * cmRestore reads them back in the same order into a fresh association. Everything is in the machine's
 * byte order: both ends are the same program on the same system.
 *
 * A record is written whole in its own field layout, each pointer field replaced by a signed 64-bit
 * offset from the start of the buffer to what it points to (-1 for none); a text is a signed 32-bit
 * length counting its NUL, then the characters and the NUL (length 0 alone for an absent text). Every
 * item starts at a multiple of 4. The reader takes a record or text only exactly where its parent's
 * offset says and only when it fits the bytes read; anything else fails with -406.
 *
 * The peer's password is never written: a taken-over association is already authenticated, so its
 * service block arrives without one.
 */
#ifndef ASF_AL_CMSAVE_H
#define ASF_AL_CMSAVE_H

#include <stdint.h>

#include "asf/al/alcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the connection manager's part of the association of status->ascid and the presentation
 * layer's part into area. 0, or -1 with asfcode: -25546 no association, -25563 no buffer or an
 * inconsistent SQL environment, -406 a record that does not fit or cannot be written. */
int32_t cmSave(svcexec *status, opbuf *area);
/* Reads them back into the association of status->ascid (made with its role). 0, or -1 with asfcode
 * (-406 for a record that is not where its offset says or does not fit). */
int32_t cmRestore(svcexec *status, opbuf *area);

/* The connection records by role (pair or triple, then the records) and the peer's process information
 * with its authenticated part; the writers and readers that cmSave and cmRestore run in this order. */
int32_t savBAttr(svcexec *status, apictl *api, opbuf *area);
int32_t resBAttr(svcexec *status, apictl *api, opbuf *area);
int32_t savAlAttr(svcexec *status, apictl *api, opbuf *area);
int32_t resAlAttr(svcexec *status, apictl *api, opbuf *area);

/* The record writers: each writes its record (and what it points to) at the write position and stores
 * the record's offset in the pointer slot of the parent's image, -1 for an absent record. 0, or -1 when
 * the buffer has no room or the record cannot be written (a response of another form than 1 or 2).
 * svSqlEnv writes an inconsistent environment (negative count, or a count without its arrays) as an
 * empty one and clears *consistent (when given). */
int32_t svOpStr(opbuf *area, const char *text, char *slot);
int32_t svBParms(opbuf *area, const asfBParms *bparms, char *slot);
int32_t svResp(opbuf *area, const asfRespRec *resp, char *slot);
int32_t svReq(opbuf *area, const asfReqRec *req, char *slot);
int32_t svSqlEnv(opbuf *area, const asfSqlEnv *env, char *slot, int32_t *consistent);

/* The record readers: each takes the record whose offset lies in slot, which must be the read position,
 * copies it and what it points to in memory class 1 into *out (null for an absent record), and advances
 * past it. 0, or -1 for a record that is misplaced or does not fit (what was read stays in *out for the
 * caller to free). getOpStr also stores the text's stored length in *length, when given. */
int32_t getOpStr(opbuf *area, const char *slot, char **out, int32_t *length);
int32_t rsBParms(opbuf *area, const char *slot, asfBParms **out);
int32_t rsResp(opbuf *area, const char *slot, asfRespRec **out);
int32_t rsReq(opbuf *area, const char *slot, asfReqRec **out);
int32_t rsSqlEnv(opbuf *area, const char *slot, asfSqlEnv **out);

/* A process information record without its authenticated part: the record with authenticated ids -1
 * and no name, then terminal, host and current directory. 0 or -1. The hand-over does not use them. */
int32_t savPInfo(opbuf *area, const asfPInfo *pinfo);
int32_t resPInfo(opbuf *area, asfPInfo *pinfo);

/* Frees what resBAttr and resAlAttr read into api (also after a failed read). */
void cmFreeRestored(apictl *api);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_CMSAVE_H */
