/*
 * Routine calls without a statement (fastpath.h is the public side): the record of one exchange, the
 * request writers and the reader of one result value. The reply readers of the routine id (101), the
 * results (103) and the description (104) are the dispatcher's (replyloop.h).
 *
 * Neither call keeps a statement record: each builds a zeroed scratch record for the reply loop whose
 * fp_call points to the exchange's record; a reply item that needs it and finds none is a protocol error.
 */
#ifndef TSN_SQLI_FASTPATH_INTERNAL_H
#define TSN_SQLI_FASTPATH_INTERNAL_H

#include <stdint.h>

#include "fastpath.h"
#include "sqlda.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a description reply fills: lookup (the whole description) or call (the three handle fields). */
enum { FP_MODE_LOOKUP = 0, FP_MODE_CALL = 1 };

typedef struct fproutine_call {
    fproutine_desc *desc;    /* the description being filled, or NULL */
    int32_t id;              /* the routine id of a lookup reply */
    int16_t mode;            /* FP_MODE_* */
} fproutine_call;

/* GETROUTINE: the name (already converted for the server) in string form, 1 when a description is
 * wanted. */
void _sqs_getroutine(const char *name, int32_t length, int want, sqlitcb *block);
/* EXFPROUTINE: the routine id, the argument count, 1 when a description is passed. */
void _sqs_exfproutine(int32_t id, int count, int passed, sqlitcb *block);
/* FPARAM with the description's handle fields; nothing without one. 0, or the error of the handle's
 * INT8 form. */
int _sqs_fparam(const fproutine_desc *desc, sqlitcb *block);
/* Reads one result value off the wire into item (NULL: read and dropped). Errors go to sqlca. */
void _sqr_val(struct sqlvar_struct *item, sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
