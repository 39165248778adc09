// int8_internal.h: the INT8 arithmetic that the library's own files share: magnitude and sign access,
// and the signed operations behind the public routines (the division also gives the remainder).
#ifndef TSN_GENLIB_INT8_INTERNAL_H
#define TSN_GENLIB_INT8_INTERNAL_H

#include <cstdint>

#include "int8.h"

namespace tsn::int8 {

inline constexpr uint64_t MagnitudeLimit = uint64_t{1} << 63; // first magnitude that does not fit

inline bool isNull(const tsn_int8_t &v)
{
    return v.sign == INT8_SIGN_NULL;
}

inline bool isNegative(const tsn_int8_t &v)
{
    return v.sign < 0;
}

inline uint64_t magnitude(const tsn_int8_t &v)
{
    return (static_cast<uint64_t>(v.words[1]) << 32) | v.words[0];
}

// A value of the given magnitude (below 2^63) and sign (negative or not).
inline tsn_int8_t make(uint64_t mag, bool negative)
{
    tsn_int8_t v;
    v.words[0] = static_cast<uint32_t>(mag);
    v.words[1] = static_cast<uint32_t>(mag >> 32);
    v.sign = negative ? -1 : 1;
    return v;
}

inline void setNull(tsn_int8_t *v)
{
    v->words[0] = 0;
    v->words[1] = 0;
    v->sign = INT8_SIGN_NULL;
}

} // namespace tsn::int8

extern "C" {
// a + b, a - b, a x b: 0 or INT8_E_OVERFLOW (r untouched); a NULL operand gives NULL.
int gint8add(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r);
int gint8sub(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r);
int gint8mul(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r);
// Truncated quotient and, when remainder is not NULL, the remainder with the dividend's sign.
// INT8_E_ZERODIVIDE when b is zero; a NULL operand gives a NULL quotient (remainder untouched).
int gint8div(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *quotient, tsn_int8_t *remainder);
}

#endif
