/*
 * The routines of the other languages' runtimes that the host-language variants of the runtime call: the
 * non-C variant for host variables of those languages (host types from 200 upward), the fourth-generation-
 * language variant for the value records that are its programs' variables. The ordinary runtime never
 * calls them; a program that links a variant library links its language's runtime beside it.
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

/* The fourth-generation-language runtime, whose program variables are value records. rowtodata converts
 * one column of a fetched row (its stored data, SQL type, length word) into the program's value record and
 * fills the indicator (above 0: the length before the value was cut); it reports a failure through the
 * conversion error number (get_toerrno). hostvar_input_flag: not 0 while the values of an insert cursor's
 * row come as host-variable descriptions, 0 while they come as an array of value records. */
int rowtodata(char *data, int sqltype, int len, val_t *val, int16_t *ind);
extern int hostvar_input_flag;

#ifdef __cplusplus
}
#endif

#endif
