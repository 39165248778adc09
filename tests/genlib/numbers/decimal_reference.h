// The base-100 digit-by-digit decimal arithmetic that the library's integer paths must agree with.
#ifndef TSN_TESTS_GENLIB_DECIMAL_REFERENCE_H
#define TSN_TESTS_GENLIB_DECIMAL_REFERENCE_H

#include "decimal.h"

namespace decimal_reference {

int decadsb(const dec_t *a, const dec_t *b, dec_t *r, int sub);
int decadd(const dec_t *a, const dec_t *b, dec_t *sum);
int decsub(const dec_t *a, const dec_t *b, dec_t *diff);
int decmul(const dec_t *a, const dec_t *b, dec_t *product);
int decdiv(const dec_t *a, const dec_t *b, dec_t *quotient);
int deccmp(const dec_t *a, const dec_t *b);

} // namespace decimal_reference

#endif
