/*
 * decimal_internal.h: the decimal routines that the library's own files share beyond the public ones:
 * digit pairing between decimal text and base-100 bytes, the base-100 complement of the packed form,
 * double to dec_t with a chosen digit count, each copy of the sum's and the product's roads, the TSN_USE_PREC_16 switch,
 * and the numeric conventions that the text routines read.
 */
#ifndef TSN_GENLIB_DECIMAL_INTERNAL_H
#define TSN_GENLIB_DECIMAL_INTERNAL_H

#include "decimal.h"
#include "genlib/numbers/numtext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decimal digit characters into base-100 bytes, two digits a byte, the first byte taking one digit when
 * odd is 1; stops after 32 digit positions (31 digits when odd) or at the end of the text. Returns the
 * byte count. */
int dec2to1(const char *text, unsigned char *out, int odd);
/* Each of n bytes as two digit characters, then a terminator; returns the position of the terminator. */
char *dec1to2(const unsigned char *bytes, int n, char *out);
/* stdecimal with its outcome: 0, or DEC_E_OVERFLOW for a value that the packed form cannot tell from
 * NULL (negative, exponent 63, first digit 99 followed by more digits), which is written as NULL. */
int decstore(const dec_t *d, unsigned char *buf, int len);
/* Base-100 complement of n digit bytes in place (the negative form of the packed decimal). */
void deccomplement(unsigned char *bytes, int n);
/* x into d with n significant digits, correctly rounded; the all-0xFF pattern gives NULL, 0.0 zero;
 * DEC_E_NOTFINITE when x is not finite (d unchanged). */
int deccvfd(double x, dec_t *d, int n);
/* 1 when TSN_USE_PREC_16 is "1" (read once and remembered in the control block), else 0. */
int get_useprec16(void);
/* Adds (sub 0) or subtracts (sub 1) b from a into r; the shared body of decadd and decsub. */
int decadsb(const dec_t *a, const dec_t *b, dec_t *r, int sub);
/* decadsb by one copy of its road: the one that moves the smaller operand by shifts (shuffle 0, any
 * processor) or by a byte shuffle (shuffle 1, only where _tsn_dec_byte_shuffle() is 1). decadd and decsub are
 * bound to one of them when the library is loaded; both must give the same results. */
int _tsn_decadsb_copy(const dec_t *a, const dec_t *b, dec_t *r, int sub, int shuffle);
/* decmul by one copy of its roads: the plain one (shuffle 0, any processor) or the one that reads and
 * writes digits by byte multiply-adds and shuffles (shuffle 1, only where _tsn_dec_byte_shuffle() is 1). decmul
 * is bound to one of them when the library is loaded; both must give the same results. */
int _tsn_decmul_copy(const dec_t *a, const dec_t *b, dec_t *r, int shuffle);
/* 1 when the processor has the byte shuffle (SSSE3) of decadsb's and decmul's faster copies, else 0. */
int _tsn_dec_byte_shuffle(void);
/* decdiv by one copy of its roads: the one by reciprocals of the divisor (instruction 0) or the one by the
 * processor's divide instruction (instruction 1). decdiv is bound to one of them when the library is
 * loaded; both must give the same results on any processor. */
int _tsn_decdiv_copy(const dec_t *a, const dec_t *b, dec_t *r, int instruction);

/* The numeric conventions the text routines follow: separators and sign strings with their byte
 * lengths, and up to three group sizes (-1 no further grouping, 0 repeat the previous size). */
typedef struct local_lconv tsn_numconv;

/* The conventions of the current locale environment, prepared on first use; never NULL. */
const tsn_numconv *tsn_numeric_conventions(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_GENLIB_DECIMAL_INTERNAL_H */
