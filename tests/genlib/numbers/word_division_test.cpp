// Division by a word's reciprocal against the compiler's 128-bit division: the reciprocal at both ends of
// every seed's range of divisors (where a seed's error is largest) and at random divisors, and divisions
// by divisors of every bit length, whose shift into place the remainder must undo; three words divided by
// two through the two-word reciprocal, at the divisors and dividends where its corrections are made.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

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

// d x q + r as three words, for q below 2^64 and r below d.
void threeWords(u128 d, uint64_t q, u128 r, uint64_t *u2, uint64_t *u1, uint64_t *u0)
{
    const u128 low = static_cast<u128>(static_cast<uint64_t>(d)) * q;
    const u128 high = static_cast<u128>(static_cast<uint64_t>(d >> 64)) * q + static_cast<uint64_t>(low >> 64);
    const u128 lowSum = static_cast<u128>(static_cast<uint64_t>(low)) + static_cast<uint64_t>(r);
    const u128 highSum = high + static_cast<uint64_t>(r >> 64) + static_cast<uint64_t>(lowSum >> 64);
    *u0 = static_cast<uint64_t>(lowSum);
    *u1 = static_cast<uint64_t>(highSum);
    *u2 = static_cast<uint64_t>(highSum >> 64);
}

TEST(WordDivision, ThreeWordsByTwoGiveEveryQuotientAndRemainder)
{
    std::mt19937_64 random(55);
    const uint64_t top = uint64_t{1} << 63, all = ~uint64_t{0};
    const uint64_t edgeHighs[] = {top, top + 1, all - 1, all};
    const uint64_t edgeLows[] = {0, 1, top, all - 1, all};
    std::vector<u128> divisors;
    for (const uint64_t high : edgeHighs)
        for (const uint64_t low : edgeLows)
            divisors.push_back(static_cast<u128>(high) << 64 | low);
    for (int i = 0; i < 20000; ++i)
        divisors.push_back(static_cast<u128>(random() | top) << 64 | random());
    for (const u128 d : divisors) {
        const uint64_t reciprocal = tsn::decimal::reciprocalOfTwoWords(static_cast<uint64_t>(d >> 64), static_cast<uint64_t>(d));
        // The reciprocal is exact: (2^64 + reciprocal) x d is at most 2^192 - 1, and d more exceeds it.
        uint64_t p2, p1, p0;
        threeWords(d, reciprocal, 0, &p2, &p1, &p0);
        const u128 upper = (static_cast<u128>(p2) << 64 | p1) + d; // (2^64 + reciprocal) x d, over 2^64
        ASSERT_TRUE(upper >= d) << "(2^64 + reciprocal) x d reaches 2^192";
        const u128 roomAbove = ~upper; // 2^192 - 1 - (2^64 + reciprocal) x d is roomAbove x 2^64 + ~p0
        ASSERT_TRUE((roomAbove >> 64) == 0 && (roomAbove << 64 | static_cast<u128>(~p0)) < d)
            << "one more than the reciprocal divides 2^192 - 1 too";
        for (int k = 0; k < 8; ++k) {
            // The largest and smallest quotients and remainders beside random ones.
            const uint64_t q = k == 0 ? all : (k == 1 ? 0 : random());
            const u128 r = k == 2 || k == 0 ? d - 1 : (k == 3 ? 0 : (static_cast<u128>(random()) << 64 | random()) % d);
            uint64_t u2, u1, u0;
            threeWords(d, q, r, &u2, &u1, &u0);
            u128 rem;
            ASSERT_EQ(tsn::decimal::divideThreeByTwo(u2, u1, u0, d, reciprocal, &rem), q)
                << std::hex << static_cast<uint64_t>(d >> 64) << ":" << static_cast<uint64_t>(d);
            ASSERT_TRUE(rem == r);
        }
    }
}

} // namespace
