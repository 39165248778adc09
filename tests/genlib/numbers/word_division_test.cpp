// Division by a word's reciprocal against the compiler's 128-bit division: the reciprocal at both ends of
// every seed's range of divisors (where a seed's error is largest) and at random divisors, and divisions
// by divisors of every bit length, whose shift into place the remainder must undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "genlib/numbers/word_division.h"

namespace {

using tsn::decimal::u128;

uint64_t exactReciprocal(uint64_t d) { return static_cast<uint64_t>(~u128{0} / d - (u128{1} << 64)); }

TEST(WordDivision, ReciprocalsAreExactAtEverySeedsEnds)
{
    for (uint64_t top = 256; top < 512; ++top) {
        const uint64_t first = top << 55, last = first | ((uint64_t{1} << 55) - 1);
        for (uint64_t k = 0; k < 4; ++k) {
            for (const uint64_t d : {first + k, last - k})
                ASSERT_EQ(tsn::decimal::reciprocalOf(d), exactReciprocal(d)) << std::hex << d;
        }
    }
    std::mt19937_64 random(53);
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t d = random() | uint64_t{1} << 63;
        ASSERT_EQ(tsn::decimal::reciprocalOf(d), exactReciprocal(d)) << std::hex << d;
    }
}

TEST(WordDivision, QuotientsAndRemaindersForDivisorsOfEveryLength)
{
    std::mt19937_64 random(54);
    for (int bits = 1; bits <= 64; ++bits) {
        for (int i = 0; i < 2000; ++i) {
            const uint64_t top = uint64_t{1} << (bits - 1);
            const uint64_t d = top | (random() & (top - 1));
            // Dividends below d x 2^64, their top word at its largest too.
            const uint64_t high = i % 4 == 0 ? d - 1 : random() % d;
            const u128 x = static_cast<u128>(high) << 64 | random();
            uint64_t rem;
            const uint64_t q = tsn::decimal::divideWide(x, tsn::decimal::wordDivisor(d), &rem);
            ASSERT_EQ(q, static_cast<uint64_t>(x / d)) << bits;
            ASSERT_EQ(rem, static_cast<uint64_t>(x % d)) << bits;
        }
    }
}

} // namespace
