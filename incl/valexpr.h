/*
 * valexpr.h: the operators of SQL value expressions, evaluated on value records.
 *
 * Comparison, LIKE and MATCHES, AND, OR, NOT, IS [NOT] NULL, the four arithmetic operators, unary minus
 * and the date functions. Each operator decides the type in which it computes (extype) and the precision
 * word of its result (exprec), converts its operands to that type, computes with the arithmetic of the
 * value types and writes a result record. out may be one of the operands. Functions return 0 or a
 * negative error number unless they say otherwise.
 *
 * Truth values are SMALLINT records holding 1 or 0, or NULL (v_ind -1) for unknown.
 */
#ifndef TSN_VALEXPR_H
#define TSN_VALEXPR_H

#include <stdint.h>
#include <time.h>

#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Operator codes. */
#define EXOP_NEG        26 /* unary minus */
#define EXOP_ISNULL     27
#define EXOP_ISNOTNULL  28
#define EXOP_EQ         46 /* every comparison computes in the type extype gives for EXOP_EQ */
#define EXOP_NE         47
#define EXOP_LE         48
#define EXOP_LT         49
#define EXOP_GE         50
#define EXOP_GT         51
#define EXOP_MATCHES    52
#define EXOP_NOTMATCHES 53
#define EXOP_LIKE       56
#define EXOP_NOTLIKE    57
#define EXOP_ADD        58
#define EXOP_SUB        59
#define EXOP_MUL        60
#define EXOP_DIV        61
#define EXOP_DAY        69
#define EXOP_MONTH      70
#define EXOP_YEAR       71

/* Kind masks of the SQL types, by which extype chooses the computation type. */
#define EXKIND_CHAR       0x1
#define EXKIND_SMALLINT   0x2
#define EXKIND_INTEGER    0x4
#define EXKIND_FLOAT      0x8
#define EXKIND_MONEY      0x10
#define EXKIND_DATE       0x20
#define EXKIND_DECIMAL    0x40
#define EXKIND_DATETIME   0x80
#define EXKIND_INTERVAL   0x100
#define EXKIND_SMALLFLOAT 0x200 /* SMALLFLOAT also carries EXKIND_FLOAT */
#define EXKIND_NCHAR      0x400
#define EXKIND_INT8       0x800

/* Type-word flags read by the operators. */
#define EXTYPE_CHARLIKE   0x2000 /* the value counts as character data for LIKE and MATCHES */
#define EXTYPE_BOOLUDT    0x4000 /* a UDT whose first value word is its truth value */

/* The kind mask of each SQL type code; 0 for types no operator computes in. */
extern const int32_t get_kind_table[SQLT_NTYPES];
/* The kind mask of the low byte of a type word. */
int getkind(int type);

/* Computation type of operator oper on operands of types ta and tb. */
int extype(int ta, int tb, int oper);
/* Precision word (digits << 8 | scale) or qualifier of the result, from the operands' v_prec and types. */
int exprec(int pa, int pb, int oper, int ta, int tb);
/* v_prec of a when a is DATETIME or INTERVAL, else of b. */
int exdtqual(val_t *a, val_t *b);

/* Comparison 46-51; 52, 53, 56 and 57 go to exmatch. On error out is a false truth value. */
int excmp(int oper, val_t *a, val_t *b, val_t *out);
/* MATCHES (52, 53) and LIKE (56, 57) of subject a against pattern b, escape character backslash. */
int exmatch(int oper, val_t *a, val_t *b, val_t *out);
/* The same with escape character esc; *misused receives 1 when an escape stood before an ordinary
   character, else 0. */
int ansi_exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc, int *misused);
int exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc);

/* Three-valued logic; they turn their operands into truth values in place and return 1. */
int exand(val_t *a, val_t *b, val_t *out);
int exor(val_t *a, val_t *b, val_t *out);
int exnot(val_t *a, val_t *out);
/* IS NULL (27) or IS NOT NULL (28); another operator code returns 1. */
int exnull(val_t *a, val_t *out, int oper);
/* Turns a into a truth value in place (a NULL stays NULL with v_int 0). */
int cvtosmint(val_t *a);

/* Arithmetic. A NULL operand gives a NULL result. */
int exadd(val_t *a, val_t *b, val_t *out);
int exsub(val_t *a, val_t *b, val_t *out);
int exmul(val_t *a, val_t *b, val_t *out);
int exdiv(val_t *a, val_t *b, val_t *out);
int exneg(val_t *a, val_t *out);

/* Date functions. */
int exxmdy(int oper, val_t *a, val_t *out);          /* DAY (69), MONTH (70), YEAR (71) */
int exwkday(val_t *a, val_t *out);                   /* WEEKDAY: 0 Sunday .. 6 Saturday */
int extodate(val_t *a, val_t *out);                  /* DATE(a) */
int exmdy(val_t *m, val_t *d, val_t *y, val_t *out); /* MDY(m, d, y) */
int exextend(val_t *a, val_t *q, val_t *out);        /* EXTEND(a, q); q->v_int is a DATETIME qualifier */
int exunits(val_t *a, val_t *q, val_t *out);         /* a UNITS q */
int excurrent(val_t *q, val_t *out);                 /* CURRENT, extended to q unless q is NULL */
/* The local time of t seconds since the epoch as a DATETIME of qualifier qual. */
int utc_to_datetime(time_t t, int qual, val_t *out);

/* Stores the decimal calculation mode (nonzero: FLOAT arithmetic computes in DECIMAL) and returns the
   previous one; -406 when the library's control block cannot be made. */
int tsn_ex_decimal_calc(int mode);

/* BOOLEAN comparisons on the low bytes as signed characters. */
int boolean_equal(int a, int b);
int boolean_notequal(int a, int b);
int boolean_compare(int a, int b);

/* The record n links along a list whose records begin with the pointer to the next (n <= 0: list). */
void *gtparm(int n, void *list);

#ifdef __cplusplus
}
#endif

#endif /* TSN_VALEXPR_H */
