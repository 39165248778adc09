/*
 * The routines of another host language's runtime that the non-C host-language variant of the runtime
 * calls for host variables of that language (host types from 200 upward). The ordinary runtime never
 * calls them; a program that links the variant library links its language's runtime beside it.
 */
#ifndef TSN_SQLI_HOSTLANG_H
#define TSN_SQLI_HOSTLANG_H

#include <stdint.h>

#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first host type of the other languages: C host types are below it. */
enum { SQ_OTHER_HOST_TYPES = 200 };

/* A host variable of the other language into a value record, and back: as rcvarval and rvalcvar, with
 * the same arguments and results (0 or an error number). */
int rhlvarval(char *host, int type, val_t *val, int len, int16_t *ind);
int rvalhlvar(val_t *val, char *host, int type, int len, int16_t *ind);
/* The SQL type of a host type of the other language (-1 for none). */
int cob_to_sql(int type);

#ifdef __cplusplus
}
#endif

#endif
