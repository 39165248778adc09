// Reading the packed decimal of a row buffer into a dec_t that a fetch has just cleared: the usual
// short value read as one machine word instead of digit by digit.
#ifndef TSN_GENLIB_DECIMAL_PACKED_H
#define TSN_GENLIB_DECIMAL_PACKED_H

#include <bit>
#include <cstddef>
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

// The top bit of each byte of word that is not zero, whatever the byte holds.
inline uint64_t nonzero_bytes(uint64_t word)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    return (((word & kLow7) + kLow7) | word) & ~kLow7;
}

// The top bit of each byte of word that is not a base-100 digit (100 or more).
inline uint64_t non_digit_bytes(uint64_t word)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr uint64_t kTo100 = 0x1c1c1c1c1c1c1c1cULL;  // 0x7f - 99 on each byte: no carry into the next
    return (((word & kLow7) + kTo100) | word) & ~kLow7;
}

// The digit bytes of a negative value, held in base-100 complement in word (most significant digit in
// the low byte), as lddecimal restores them: 99 less each byte before the last one that is not zero, 100
// less that one, the zero bytes after it kept. Every byte is a digit, so no byte borrows from the next.
inline uint64_t uncomplemented(uint64_t word, uint64_t nonzero)
{
    constexpr uint64_t kNines = 0x6363636363636363ULL;
    const int last = (63 - std::countl_zero(nonzero)) / 8;
    const uint64_t before_last = (uint64_t{1} << (8 * last)) - 1;
    return ((kNines & before_last) | (uint64_t{100} << (8 * last))) - word;
}

// The short value that lddecimal reads from buf, when it is one of at most eight digit bytes, not NULL
// and not zero: its digit bytes read as one word (a negative one's complement undone in it when they are
// all digits), its zero digits at both ends found in that word and its significant ones shifted to the
// low end. False for anything else.
struct PackedWord {
    int16_t exponent;
    int16_t sign;
    int16_t ndigits;
    uint64_t digits;  // most significant digit in the low byte
};

inline bool read_packed_word(const unsigned char *buf, int len, PackedWord &w)
{
    constexpr int kWordDigits = 8;
    constexpr int kBias = 64;
    constexpr unsigned char kPositive = 0x80;
    if constexpr (std::endian::native == std::endian::little) {
        if (len >= 2 && len <= kWordDigits + 1) {
            const bool positive = (buf[0] & kPositive) != 0;
            uint64_t word = low_bytes(buf + 1, len - 1);
            uint64_t nonzero = nonzero_bytes(word);
            // A negative form beginning with two zero bytes is NULL.
            const bool readable = positive || (non_digit_bytes(word) == 0 && (buf[0] | buf[1]) != 0);
            if (nonzero != 0 && readable) {
                int exponent = (buf[0] & 0x7F) - kBias;
                if (!positive) {
                    word = uncomplemented(word, nonzero);
                    nonzero = nonzero_bytes(word);
                    exponent = (~buf[0] & 0x7F) - kBias;
                }
                const int first = std::countr_zero(nonzero) / 8;
                const int last = (63 - std::countl_zero(nonzero)) / 8 + 1;
                exponent -= first;
                if (exponent >= DECEXPMIN && exponent <= DECEXPMAX) {
                    w.digits = word >> (8 * first);
                    w.ndigits = static_cast<int16_t>(last - first);
                    w.sign = positive ? 1 : 0;
                    w.exponent = static_cast<int16_t>(exponent);
                    return true;
                }
            }
        }
    }
    return false;
}

// lddecimal(buf, len, d) for a d whose digits are all zero, with the same outcome, d's bytes included:
// the short value read as one word, anything else by lddecimal.
inline int load_packed_cleared(const unsigned char *buf, int len, dec_t *d)
{
    PackedWord w;
    if (!read_packed_word(buf, len, w))
        return lddecimal(buf, len, d);
    std::memcpy(d->digits, &w.digits, sizeof w.digits);
    d->ndigits = w.ndigits;
    d->sign = w.sign;
    d->exponent = w.exponent;
    return 0;
}

// The dec_t that load_packed_cleared makes of the short value read as one word, written over the bytes
// of the dec_t at out: true; false for any other value, with out untouched.
inline bool store_packed_word(const unsigned char *buf, int len, char *out)
{
    PackedWord w;
    if (!read_packed_word(buf, len, w))
        return false;
    constexpr uint64_t kNoDigits = 0;
    std::memcpy(out + offsetof(dec_t, exponent), &w.exponent, sizeof w.exponent);
    std::memcpy(out + offsetof(dec_t, sign), &w.sign, sizeof w.sign);
    std::memcpy(out + offsetof(dec_t, ndigits), &w.ndigits, sizeof w.ndigits);
    std::memcpy(out + offsetof(dec_t, digits), &w.digits, sizeof w.digits);
    std::memcpy(out + offsetof(dec_t, digits) + sizeof w.digits, &kNoDigits, sizeof kNoDigits);
    return true;
}

}  // namespace tsn::decimal

#endif
