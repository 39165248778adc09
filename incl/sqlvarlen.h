/*
 * Variable-length host values: the record through which a program passes LVARCHAR, variable-length
 * user-defined and similar values (C host types 121 and 124), and the tsn_var_* functions that manage it.
 *
 * The runtime may own the record's buffer (flag TSN_VAR_OWNED), in which case it allocates and grows it
 * as values arrive; otherwise the buffer belongs to the program and is never replaced by the runtime. Each
 * function takes the address of the program's record pointer: where it says so, a missing record is made
 * (zeroed, runtime-owned). Each clears sqlca first and records its outcome there: 0 on success, -1820
 * missing record, -1822 invalid argument, -1823 value larger than the program's buffer, -406 no memory.
 */
#ifndef TSN_INCL_SQLVARLEN_H
#define TSN_INCL_SQLVARLEN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TSN_VAR_OWNED = 0x1,  /* the runtime allocates and owns the buffer */
    TSN_VAR_NULL = 0x2    /* the value is NULL */
};

typedef struct tsn_var {
    int16_t flags;     /* TSN_VAR_* */
    int32_t length;    /* bytes of data */
    int32_t size;      /* bytes allocated */
    int32_t reserved;
    char *data;
} tsn_var_t;

/* Makes a zeroed runtime-owned record when *var is NULL. */
int tsn_var_init(tsn_var_t **var);
/* 1: the runtime owns the buffer; 0: the program does (a runtime buffer is freed, size and length 0). */
int tsn_var_flag(tsn_var_t **var, int flag);
/* A buffer of at least size bytes whose first size bytes are zero. A program-owned buffer that is too
 * small is never replaced: -1823. */
int tsn_var_alloc(tsn_var_t **var, int size);
/* Frees the buffer; size and length 0. */
int tsn_var_dealloc(tsn_var_t **var);
/* Frees the buffer and the record and clears *var. */
int tsn_var_freevar(tsn_var_t **var);
/* Copies n bytes into the buffer (a runtime-owned one grows), length n, not NULL. */
int tsn_var_setdata(tsn_var_t **var, char *data, int n);
/* The data, or NULL for a NULL value or a missing record. */
char *tsn_var_getdata(tsn_var_t **var);
int tsn_var_setlen(tsn_var_t **var, int n);
int tsn_var_getlen(tsn_var_t **var);
int tsn_var_setnull(tsn_var_t **var, int flag);
/* 1 NULL, 0 not NULL, -1822 missing record. */
int tsn_var_isnull(tsn_var_t **var);

/* The same record management without sqlca: 0 or -406 / 0 or -1822. */
int sqli_private_var_init(tsn_var_t **var);
int sqli_private_var_dealloc(tsn_var_t **var);

#ifdef __cplusplus
}
static_assert(sizeof(tsn_var_t) == 24, "variable-length value record layout");
static_assert(offsetof(tsn_var_t, length) == 4 && offsetof(tsn_var_t, size) == 8, "record layout");
static_assert(offsetof(tsn_var_t, data) == 16, "variable-length value record layout");
#else
_Static_assert(sizeof(tsn_var_t) == 24, "variable-length value record layout");
#endif

#endif
