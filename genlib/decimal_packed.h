// Reading the packed decimal of a row buffer into a dec_t that a fetch has just cleared: the usual
// short positive value read as one machine word instead of digit by digit.
#ifndef TSN_GENLIB_DECIMAL_PACKED_H
#define TSN_GENLIB_DECIMAL_PACKED_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal.h"

namespace tsn::decimal {

// The n bytes at p (1 to 8) as the low bytes of a little-endian word, the rest zero: two loads that may
// overlap instead of a copy of n bytes.
inline uint64_t low_bytes(const unsigned char *p, int n)
{
    if (n >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, sizeof low);
        std::memcpy(&high, p + n - 4, sizeof high);
        return uint64_t{low} | (uint64_t{high} << (8 * (n - 4)));
    }
    return uint64_t{p[0]} | (uint64_t{p[n / 2]} << (8 * (n / 2))) | (uint64_t{p[n - 1]} << (8 * (n - 1)));
}

// lddecimal(buf, len, d) for a d whose digits are all zero, with the same outcome, d's bytes included:
// a positive value of at most eight digit bytes has its zero digits at both ends found in one word and
// its significant ones shifted into place (those after them stay zero); anything else is lddecimal's.
inline int load_packed_cleared(const unsigned char *buf, int len, dec_t *d)
{
    constexpr int kWordDigits = 8;
    constexpr int kBias = 64;
    constexpr unsigned char kPositive = 0x80;
    if constexpr (std::endian::native == std::endian::little) {
        if (len >= 2 && len <= kWordDigits + 1 && (buf[0] & kPositive) != 0) {
            const uint64_t word = low_bytes(buf + 1, len - 1);
            // The top bit of each byte that is not zero, whatever the byte holds.
            constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
            const uint64_t nonzero = (((word & kLow7) + kLow7) | word) & ~kLow7;
            if (nonzero != 0) {
                const int first = std::countr_zero(nonzero) / 8;
                const int last = (63 - std::countl_zero(nonzero)) / 8 + 1;
                const int exponent = (buf[0] & 0x7F) - kBias - first;
                if (exponent >= DECEXPMIN && exponent <= DECEXPMAX) {
                    const uint64_t digits = word >> (8 * first);
                    std::memcpy(d->digits, &digits, sizeof digits);
                    d->ndigits = static_cast<int16_t>(last - first);
                    d->sign = 1;
                    d->exponent = static_cast<int16_t>(exponent);
                    return 0;
                }
            }
        }
    }
    return lddecimal(buf, len, d);
}

}  // namespace tsn::decimal

#endif
