/*
 * handover.h - live associations handed to a program that this process executes in its place.
 *
 * Termination with hand-over writes the layer's global data and at most one association of each kind
 * (accepted, requester, listener) into pipes, and names each pipe's read end in the environment:
 * "ASF_G=<fd>" for the global data, "ASF_C" the requester, "ASF_S" the accepted association, "ASF_L"
 * the listener. The connections' own descriptors stay open across the exec. The executed program's first
 * initialisation with the take-over flag reads the pipes back, rebuilds the associations and queues them.
 *
 * Global data: seven 32-bit words in the machine's byte order: 28 (the length), the two words of the
 * limit pair, the termination flag, the two counts of the initialisation request, and a spare word.
 * Association block, at most 2056 bytes: a 28-byte header (28, the association state, two 8-character
 * texts written as zeros, the caller's status byte and out-of-band byte, two zero bytes), then the
 * connection manager's part and the lower layers' parts (cmsave.h).
 *
 * The reader trusts nothing it reads: a variable must name a descriptor that is a pipe, a pipe must hold
 * a whole record and no more than one, and every record inside a block must lie where its parent says.
 * It reads without waiting (the writer filled the pipes before the exec) and removes each variable it
 * has used, so that later children of the program inherit neither the variable nor the pipe.
 */
#ifndef ASF_AL_HANDOVER_H
#define ASF_AL_HANDOVER_H

#include <stdint.h>

#include "asf/al/alcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Failures (asfcode): errnum::kHandoverFailed, errnum::kHandoverMany. Lengths of the records: */
#define HO_GLOB_LEN   28        /* the global data */
#define HO_HEADER_LEN 28        /* the header of an association block */
#define HO_BLOCK_MAX  2056      /* an association block */

/* Slots of save2pipe: the environment entry each one keeps. */
enum { HO_SLOT_GLOB = 0, HO_SLOT_REQUESTER = 1, HO_SLOT_ACCEPTED = 2, HO_SLOT_LISTENER = 3 };

/* Makes a pipe, writes length bytes of data into it, closes the write end and puts "name=<read fd>"
 * into the environment (kept in the slot's static text). 0, or -1 with asfcode -25597. */
int32_t save2pipe(int32_t slot, const void *data, int32_t length, const char *name, svcexec *status);

/* Takes n bytes of global data into glb. 0, or -1 when they are not one whole record. */
int32_t hoTakeGlob(const char *data, int32_t n, asfglbctl *glb);

/* Reads an association block's header at the start of area (its read position moves past it): the
 * state and the two texts into api, the two caller bytes into ctx (two bytes). 0, or -1 when the
 * header is short or its length or state is not valid. */
int32_t hoTakeHeader(opbuf *area, apictl *api, char *ctx);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_HANDOVER_H */
