/*
 * int8.h: the client's eight-byte integer, tsn_int8_t (the SQL types INT8 and SERIAL8).
 *
 * The value is kept as sign and magnitude: two 32-bit words of magnitude (low word first) below 2^63, and
 * a sign of 1, -1, or 0 for NULL. This header holds the record, its 10-byte stored form (also its wire
 * form), arithmetic with overflow detection, comparison, and conversions to and from text, dec_t,
 * 16- and 32-bit integers, doubles and 64-bit file offsets.
 *
 * Results are 0 or a negative error number; on an error the output is left as it was unless a routine
 * says otherwise. A NULL input gives a NULL output (or the NULL pattern of the target type) and 0.
 */
#ifndef TSN_INT8_H
#define TSN_INT8_H

#include <stddef.h>
#include <stdint.h>

#include "decimal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of the INT8 routines. */
#define INT8_E_OVERFLOW    (-1284) /* value does not fit in an INT8 */
#define INT8_E_ZERODIVIDE  (-1202) /* division by zero */
#define INT8_E_NOTNUMBER   (-1213) /* text is not a number */
#define INT8_E_SMALLINT    (-1214) /* value does not fit in a SMALLINT */
#define INT8_E_TOOLONG     (-1207) /* value too long for the text field */
#define INT8_E_SMALLFLOAT  (-1222) /* value does not fit in a SMALLFLOAT */
#define INT8_E_NOTFINITE   (-1223) /* double is not a finite number */
#define INT8_E_MODZERO     (-647)  /* MOD by zero */

#define INT8_SIGN_NULL 0
#define INT8_STORED_SIZE 10 /* bytes of the stored form */

typedef struct tsn_int8 {
    uint32_t words[2]; /* magnitude: [0] low 32 bits, [1] high 32 bits; below 2^63 */
    int16_t sign;      /* 1 positive (also zero), -1 negative, 0 NULL */
} tsn_int8_t;

#ifdef __cplusplus
static_assert(sizeof(tsn_int8_t) == 12, "tsn_int8_t is 12 bytes");
static_assert(offsetof(tsn_int8_t, words) == 0 && offsetof(tsn_int8_t, sign) == 8, "tsn_int8_t field order");
#else
_Static_assert(sizeof(tsn_int8_t) == 12, "tsn_int8_t is 12 bytes");
_Static_assert(offsetof(tsn_int8_t, sign) == 8, "tsn_int8_t field order");
#endif

/* Read-only constants: 1, 0, NULL, -1 and 2^63 - 1. */
extern const tsn_int8_t const_int8one;
extern const tsn_int8_t const_int8zero;
extern const tsn_int8_t const_int8null;
extern const tsn_int8_t const_int8negone;
extern const tsn_int8_t const_int8max;

/* Arithmetic; the result may be an operand. Overflow (INT8_E_OVERFLOW) and division by zero leave the
 * result as it was. Division truncates towards zero. */
int tsn_int8add(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *sum);
int tsn_int8sub(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *diff);
int tsn_int8mul(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *product);
int tsn_int8div(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *quotient);
/* SERIAL8 successor: v + 1, wrapping from 2^63 - 1 to 1; NULL gives NULL and -2. */
int serial8inc(const tsn_int8_t *v, tsn_int8_t *next);

/* MOD of two value records: the result record becomes an INT8 holding the remainder of the truncated
 * division (the dividend's sign); a NULL operand gives a NULL INT8; b zero gives INT8_E_MODZERO. */
struct value;
int exmod(struct value *a, struct value *b, struct value *result);

/* -1, 0, 1; -2 when either is NULL. A negative zero compares below a positive zero. */
int tsn_int8cmp(const tsn_int8_t *a, const tsn_int8_t *b);
/* Total order with NULL first. */
int tsn_int8cmp_det(const tsn_int8_t *a, const tsn_int8_t *b);
/* 1 when v is not NULL and its magnitude is 0. */
int tsn_int8iszero(const tsn_int8_t *v);
void tsn_int8copy(const tsn_int8_t *src, tsn_int8_t *dst);

/* Stored form: big-endian 16-bit sign, 32-bit low word, 32-bit high word. */
void stint8(const tsn_int8_t *v, unsigned char *buf);
void ldint8(const unsigned char *buf, tsn_int8_t *v);

/* Integers. */
int tsn_int8cvlong(int32_t l, tsn_int8_t *v);      /* INT32_MIN gives NULL */
int tsn_int8tolong(const tsn_int8_t *v, int32_t *l); /* NULL gives INT32_MIN */
int tsn_int8toint4(const tsn_int8_t *v, int32_t *l);
int tsn_int8cvint(int i, tsn_int8_t *v);           /* -32768 gives NULL */
int tsn_int8toint(const tsn_int8_t *v, int *i);    /* SMALLINT range; NULL gives -32768 */
int tsn_int8toint2(const tsn_int8_t *v, int16_t *s);
int tsn_int8high(const tsn_int8_t *v, int32_t *w);
int tsn_int8low(const tsn_int8_t *v, int32_t *w);
/* 64-bit file offsets; -2147483648 stands for NULL both ways. */
int int8totsnm_off_t(const tsn_int8_t *v, int64_t *off);
int int8cvtsnm_off_t(int64_t off, tsn_int8_t *v);

/* Text. tsn_int8cvasc parses at most len bytes (empty text gives NULL). tsn_int8tostr writes the
 * terminated text into buf of len + 1 bytes; tsn_int8toasc writes it blank-padded to exactly len bytes.
 * Text that does not fit gives len '*' and INT8_E_TOOLONG. */
int tsn_int8cvasc(const char *text, int len, tsn_int8_t *v);
int tsn_int8tostr(const tsn_int8_t *v, char *buf, int len);
int tsn_int8toasc(const tsn_int8_t *v, char *buf, int len);

/* dec_t. tsn_int8cvdec drops the fraction of d itself (d keeps only its integer part). */
int tsn_int8cvdec(dec_t *d, tsn_int8_t *v);
int tsn_int8todec(const tsn_int8_t *v, dec_t *d);
int deccvint8(const tsn_int8_t *v, dec_t *d);

/* Floating point (a float is passed as a double). */
int tsn_int8cvdbl(double x, tsn_int8_t *v);
int tsn_int8cvflt(double x, tsn_int8_t *v);
int tsn_int8todbl(const tsn_int8_t *v, double *x);
int tsn_int8toflt(const tsn_int8_t *v, float *f);

#ifdef __cplusplus
}
#endif

#endif /* TSN_INT8_H */
