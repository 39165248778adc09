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

/* The inconsistent SQL environment of a save (negative count, or a count without its arrays). */
#define CM_E_SAVEDENV (-25563)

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

/* Frees what resBAttr and resAlAttr read into api (also after a failed read). */
void cmFreeRestored(apictl *api);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_CMSAVE_H */
