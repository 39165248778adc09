// The library's decimal arithmetic and text against the base-100 digit-by-digit reference
// (decimal_reference.cpp) over generated operands: every result (sign, exponent, digit count, the digits in
// use, return code) must be the reference's. The operands favour what reaches the corners: the digits 0
// and 99, every digit count, exponent pairs that put the smaller operand inside, at the edge of and beyond
// the sum window, unnormalised records with leading zeros, results at the exponent limits, zeros and NULLs.
// An unnormalised record (a caller's own, with leading zero digits) is read by its value: the reference
// receives it without those zeros (the digit routines aligned sums, quotients and comparisons on the
// zeros: they could lose digits, write a digit byte of 255 or order 5 above 5).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decimal.h"
#include "tests/genlib/numbers/decimal_reference.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_lanes.h"
#include "genlib/numbers/decimal_limbs.h"
#include "genlib/numbers/decimal_packed.h"
#include "genlib/numbers/decimal_sum_lanes.h"

namespace {

constexpr long OperandPairs = 1L << 19; // a million operands, four operations each

class OperandSource {
  public:
    explicit OperandSource(uint64_t seed) : rng_(seed) {}

    dec_t next(const dec_t *partner)
    {
        dec_t d;
        std::memset(&d, 0xA5, sizeof d); // bytes past the digit count are not the value's
        const int n = static_cast<int>(below(DECSIZE + 1));
        d.ndigits = static_cast<int16_t>(n);
        d.sign = static_cast<int16_t>(below(2));
        for (int i = 0; i < n; ++i) {
            switch (below(4)) {
            case 0: d.digits[i] = 0; break;
            case 1: d.digits[i] = 99; break;
            default: d.digits[i] = static_cast<uint8_t>(below(100)); break;
            }
        }
        if (n > 0 && below(8) != 0)
            d.digits[0] = static_cast<uint8_t>(1 + below(99)); // mostly normalised, sometimes not
        if (partner != nullptr && below(2) == 0) // near the partner: shifts of 0 to 18 positions
            d.exponent = static_cast<int16_t>(partner->exponent + static_cast<int>(below(37)) - 18);
        else
            d.exponent = static_cast<int16_t>(static_cast<int>(below(131)) - 66);
        if (below(64) == 0)
            d.sign = DECPOSNULL;
        return d;
    }

  private:
    uint64_t below(uint64_t n) { return rng_() % n; }

    std::mt19937_64 rng_;
};

// A record of count positions that passes for a plain value, its first position never zero: a quarter of
// its positions 0 or 99 (carries and borrows run through them), a quarter above 99 (99 when digitsOnly),
// the rest any byte (any digit when digitsOnly); bytes past the count are not the value's.
dec_t pairingRecord(std::mt19937_64 &rng, int count, int exponent, bool digitsOnly)
{
    dec_t d;
    std::memset(&d, 0xA5, sizeof d);
    d.sign = static_cast<int16_t>(rng() % 2);
    d.ndigits = static_cast<int16_t>(count);
    d.exponent = static_cast<int16_t>(exponent);
    for (int i = 0; i < count; ++i) {
        switch (rng() % 4) {
        case 0: d.digits[i] = static_cast<uint8_t>(digitsOnly ? 99 : 100 + rng() % 156); break;
        case 1: d.digits[i] = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : 99); break;
        default: d.digits[i] = static_cast<uint8_t>(rng() % (digitsOnly ? 100 : 256)); break;
        }
    }
    if (d.digits[0] == 0)
        d.digits[0] = static_cast<uint8_t>(1 + rng() % (digitsOnly ? 99 : 255));
    return d;
}

// An exponent at the upper limit for one round in sixteen, at the lower for another, else near zero.
int exponentOfRound(std::mt19937_64 &rng, int round)
{
    if (round % 16 == 0)
        return DECEXPMAX - static_cast<int>(rng() % 3);
    if (round % 16 == 1)
        return DECEXPMIN + static_cast<int>(rng() % 3);
    return static_cast<int>(rng() % 21) - 10;
}

// d without leading zero digits, the exponent lowered to match.
dec_t withoutLeadingZeros(const dec_t &d)
{
    const int n = d.ndigits < 0 ? 0 : (d.ndigits > DECSIZE ? DECSIZE : d.ndigits);
    int first = 0;
    while (first < n && d.digits[first] == 0)
        ++first;
    if (first == 0 || d.sign == DECPOSNULL)
        return d;
    dec_t c = d;
    c.exponent = static_cast<int16_t>(d.exponent - first);
    c.ndigits = static_cast<int16_t>(n - first);
    std::memmove(c.digits, d.digits + first, static_cast<size_t>(n - first));
    return c;
}

::testing::AssertionResult sameResult(const char *what, const dec_t &a, const dec_t &b, int rc, const dec_t &got,
                                      int rcRef, const dec_t &ref)
{
    const int n = got.ndigits < 0 ? 0 : (got.ndigits > DECSIZE ? DECSIZE : got.ndigits);
    if (rc == rcRef && got.sign == ref.sign && got.exponent == ref.exponent && got.ndigits == ref.ndigits
        && std::memcmp(got.digits, ref.digits, static_cast<size_t>(n)) == 0)
        return ::testing::AssertionSuccess();
    const auto show = [](const dec_t &d) {
        std::string s = "{sign " + std::to_string(d.sign) + " exp " + std::to_string(d.exponent) + " n " +
                        std::to_string(d.ndigits) + ":";
        for (int i = 0; i < DECSIZE && i < (d.ndigits < 0 ? 0 : d.ndigits); ++i)
            s.append(" ").append(std::to_string(d.digits[i]));
        return s + "}";
    };
    return ::testing::AssertionFailure() << what << " of " << show(a) << " and " << show(b) << ": " << show(got)
                                         << " rc " << rc << ", reference " << show(ref) << " rc " << rcRef;
}

using Operation = int (*)(const dec_t *, const dec_t *, dec_t *);

// An operation of the library beside the digit reference's.
struct CheckedOperation {
    const char *name;
    Operation library, reference;
};

// The four operations at their entry points, and the sum, difference, product and quotient by each copy
// of their roads that this processor runs: decadd, decsub, decmul and decdiv are bound to one of them, and
// the others are as much the library's and must give the same results.
std::vector<CheckedOperation> operationsToCheck()
{
    std::vector<CheckedOperation> operations = {
        {"sum", decadd, decimal_reference::decadd},
        {"difference", decsub, decimal_reference::decsub},
        {"product", decmul, decimal_reference::decmul},
        {"quotient", decdiv, decimal_reference::decdiv},
        {"product by the plain copy", [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decmul_copy(a, b, r, 0); },
         decimal_reference::decmul},
        {"sum by shifts", [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decadsb_copy(a, b, r, 0, 0); },
         decimal_reference::decadd},
        {"difference by shifts", [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decadsb_copy(a, b, r, 1, 0); },
         decimal_reference::decsub},
        {"quotient by reciprocals", [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decdiv_copy(a, b, r, 0); },
         decimal_reference::decdiv},
        {"quotient by the divide instruction",
         [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decdiv_copy(a, b, r, 1); }, decimal_reference::decdiv},
    };
    if (_tsn_dec_byte_shuffle() != 0) {
        operations.push_back({"sum by shuffle",
                              [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decadsb_copy(a, b, r, 0, 1); },
                              decimal_reference::decadd});
        operations.push_back({"difference by shuffle",
                              [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decadsb_copy(a, b, r, 1, 1); },
                              decimal_reference::decsub});
        operations.push_back({"product by shuffle",
                              [](const dec_t *a, const dec_t *b, dec_t *r) { return _tsn_decmul_copy(a, b, r, 1); },
                              decimal_reference::decmul});
    }
    return operations;
}

TEST(DecimalDifferential, ArithmeticAndComparisonAgreeWithTheDigitReference)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    OperandSource source(20261215);
    long failures = 0;
    for (long i = 0; i < OperandPairs && failures < 10; ++i) {
        const dec_t a = source.next(nullptr);
        const dec_t b = source.next(&a);
        const dec_t aValue = withoutLeadingZeros(a), bValue = withoutLeadingZeros(b);
        for (const CheckedOperation &op : operations) {
            dec_t got, ref;
            std::memset(&got, 0, sizeof got);
            std::memset(&ref, 0, sizeof ref);
            const int rc = op.library(&a, &b, &got);
            const int rcRef = op.reference(&aValue, &bValue, &ref);
            const auto same = sameResult(op.name, a, b, rc, got, rcRef, ref);
            EXPECT_TRUE(same);
            failures += same ? 0 : 1;
        }
        const int order = deccmp(&a, &b), orderRef = decimal_reference::deccmp(&aValue, &bValue);
        EXPECT_EQ(order, orderRef);
        failures += order == orderRef ? 0 : 1;
    }
}

TEST(DecimalDifferential, ResultMayBeAnOperand)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    OperandSource source(7);
    for (int i = 0; i < 100000; ++i) {
        const dec_t a = source.next(nullptr);
        const dec_t b = source.next(&a);
        const dec_t aValue = withoutLeadingZeros(a), bValue = withoutLeadingZeros(b);
        for (const CheckedOperation &op : operations) {
            dec_t ref, inA = a, inB = b;
            const int rcRef = op.reference(&aValue, &bValue, &ref);
            const int rcA = op.library(&inA, &b, &inA);
            const int rcB = op.library(&a, &inB, &inB);
            SCOPED_TRACE(op.name);
            ASSERT_TRUE(sameResult("result into the first operand", a, b, rcA, inA, rcRef, ref));
            ASSERT_TRUE(sameResult("result into the second operand", a, b, rcB, inB, rcRef, ref));
        }
    }
}

// The products and quotients write their limbs (below 10^8) as base-100 digit bytes with one multiplication
// for the two halves of a limb: every half value in both halves gives the digits of plain division.
TEST(DecimalDifferential, LimbsBecomeTheirDigitBytes)
{
    const auto plain = [](uint32_t v) {
        const uint32_t high = v / 10000, low = v % 10000;
        return (high / 100) << 24 | (high % 100) << 16 | (low / 100) << 8 | (low % 100);
    };
    for (uint32_t half = 0; half < 10000; ++half) {
        for (const uint32_t other : {half, 9999 - half, 0u, 9999u}) {
            for (const uint32_t v : {half * 10000 + other, other * 10000 + half}) {
                ASSERT_EQ(tsn::decimal::fourDigitBytes(v), plain(v)) << v;
            }
        }
    }
}

// Products and quotients read a record's digits as two masked words: only the first n digit bytes count,
// whatever the bytes after them hold, for every count.
TEST(DecimalDifferential, DigitWordsKeepOnlyTheDigitsInUse)
{
    for (int n = 0; n <= DECSIZE; ++n) {
        dec_t d;
        std::memset(&d, 0xA5, sizeof d);
        uint64_t high = 0, low = 0;
        for (int i = 0; i < DECSIZE; ++i) {
            const bool used = i < n; // the positions after the digits count as zeros
            if (used)
                d.digits[i] = static_cast<uint8_t>(99 - 7 * i);
            uint64_t &half = i < 8 ? high : low;
            half = half * 100 + (used ? d.digits[i] : 0);
        }
        uint64_t gotHigh, gotLow;
        tsn::decimal::sixteenDigitHalves(d, n, &gotHigh, &gotLow);
        EXPECT_EQ(gotHigh, high) << n;
        EXPECT_EQ(gotLow, low) << n;
    }
}

enum class Place { Point, Top, Bottom };

// A value of `digits` decimal digits (the first not zero) with the point anywhere among them, as the
// library makes it, or with the same digits at one of the three highest or lowest exponents.
dec_t valueOfLength(std::mt19937_64 &rng, int digits, Place place)
{
    int fraction = static_cast<int>(rng() % static_cast<uint64_t>(digits + 1));
    // Digit pairs are aligned on the point: 32 digits fit only with an even split.
    if ((digits - fraction + 1) / 2 + (fraction + 1) / 2 > DECSIZE)
        --fraction;
    const int integer = digits - fraction;
    std::string text((integer & 1) != 0 ? 1 : 0, '0');
    text += static_cast<char>('1' + rng() % 9);
    for (int k = 1; k < digits; ++k)
        text += static_cast<char>('0' + rng() % 10);
    if ((fraction & 1) != 0)
        text += '0';
    uint8_t pairs[DECSIZE];
    const int count = static_cast<int>(text.size() / 2);
    for (int i = 0; i < count; ++i)
        pairs[i] = static_cast<uint8_t>((text[2 * i] - '0') * 10 + (text[2 * i + 1] - '0'));
    dec_t d;
    std::memset(&d, 0xA5, sizeof d); // bytes past the digit count are not the value's
    const int near = static_cast<int>(rng() % 3);
    const int exponent = place == Place::Top ? DECEXPMAX - near
                                             : (place == Place::Bottom ? DECEXPMIN + near : (integer + 1) / 2);
    // A fraction's leading zero pair moves the first digit one place lower.
    const int lowered = place == Place::Point || pairs[0] != 0 ? 0 : 1;
    EXPECT_EQ(decload(&d, static_cast<int>(rng() % 2), exponent + lowered, pairs, count), 0);
    return d;
}

// The same value as a caller may hold it, with a leading zero digit (one place higher), which the
// operations read by its general path; nullopt when the record has no room for the extra digit.
std::optional<dec_t> withLeadingZero(const dec_t &d)
{
    if (d.ndigits >= DECSIZE)
        return std::nullopt;
    dec_t z = d;
    z.digits[0] = 0;
    std::memcpy(z.digits + 1, d.digits, static_cast<size_t>(d.ndigits));
    z.ndigits = static_cast<int16_t>(d.ndigits + 1);
    z.exponent = static_cast<int16_t>(d.exponent + 1);
    return z;
}

// A whole record's bytes, for a failure's message.
std::string recordBytes(const dec_t &d)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&d);
    return testing::PrintToString(std::vector<uint8_t>(bytes, bytes + sizeof d));
}

// check(a, b) on rounds pairs of operands of every pair of lengths from 1 to 32 digits: mostly with the point
// among their digits, sometimes at the exponent limits.
template <typename Check>
void forEveryPairOfLengths(std::mt19937_64 &rng, int rounds, Check check)
{
    for (int aDigits = 1; aDigits <= 2 * DECSIZE; ++aDigits) {
        for (int bDigits = 1; bDigits <= 2 * DECSIZE; ++bDigits) {
            for (int round = 0; round < rounds; ++round) {
                const Place aPlace = round % 8 == 0 ? Place::Top : (round % 8 == 1 ? Place::Bottom : Place::Point);
                const Place bPlace = round % 8 == 2 ? Place::Top : (round % 8 == 3 ? Place::Bottom : Place::Point);
                check(valueOfLength(rng, aDigits, aPlace), valueOfLength(rng, bDigits, bPlace));
            }
        }
    }
}

// The four operations take a short road for two values the library made and a general one for any other
// records; both must give every result of the digit reference, on operands of each length from 1 to 32
// digits with the point anywhere (the lengths of the arithmetic's benchmark), exponents near both limits
// (overflow and underflow), and operands that make the 17th digit of a sum, product or quotient decide
// its rounding, carries through nines included; the sum and difference by each copy of their road.
TEST(DecimalDifferential, ShortAndGeneralRoadsAgreeOnOperandsOfEveryLength)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    const auto check = [&](const dec_t &a, const dec_t &b) {
        const std::optional<dec_t> aGeneral = withLeadingZero(a), bGeneral = withLeadingZero(b);
        for (const CheckedOperation &op : operations) {
            dec_t ref, got;
            std::memset(&ref, 0, sizeof ref);
            const int rcRef = op.reference(&a, &b, &ref);
            std::memset(&got, 0, sizeof got);
            ASSERT_TRUE(sameResult(op.name, a, b, op.library(&a, &b, &got), got, rcRef, ref));
            if (aGeneral) {
                std::memset(&got, 0, sizeof got);
                ASSERT_TRUE(sameResult(op.name, *aGeneral, b, op.library(&*aGeneral, &b, &got), got, rcRef, ref));
            }
            if (bGeneral) {
                std::memset(&got, 0, sizeof got);
                ASSERT_TRUE(sameResult(op.name, a, *bGeneral, op.library(&a, &*bGeneral, &got), got, rcRef, ref));
            }
        }
    };
    std::mt19937_64 rng(53);
    forEveryPairOfLengths(rng, 64, check);
    // Sums, products and quotients whose 17th significant digit is 49, 50 or 99, with and without a carry
    // through sixteen nines.
    const char *const operands[][2] = {
        {"99999999999999999999999999999999", "0.5"},   {"9999999999999999999999999999999.9", "0.05"},
        {"0.9999999999999999999999999999999", "1e-32"}, {"1234567890123456789012345678901", "49"},
        {"1234567890123456789012345678901", "50"},      {"99999999999999999999999999999999", "1.01"},
        {"3", "7"},                                     {"2", "3"},
        {"1", "99999999999999999999999999999999"},      {"1", "0.9999999999999999999999999999999"},
        {"12345678901234567890123456789012", "-12345678901234567890123456789011"},
        {"-99999999999999999999999999999999", "-0.000000000000000000000000000000049"},
        // Operands of at most eight positions whose smaller one ends on positions 9 to 16: a carry out of
        // the first position through sixteen nines, and differences with a borrow through the window.
        {"9999999999999999", "0.9999999999999999"},    {"9999999999999999", "-0.9999999999999999"},
        {"1000000000000000", "-0.0000000000000001"},   {"12345678", "0.0000000000000049"},
        {"99999999.5", "0.5000000000000001"},
    };
    for (const auto &pair : operands) {
        dec_t a, b;
        ASSERT_EQ(deccvasc(pair[0], static_cast<int>(std::strlen(pair[0])), &a), 0) << pair[0];
        ASSERT_EQ(deccvasc(pair[1], static_cast<int>(std::strlen(pair[1])), &b), 0) << pair[1];
        check(a, b);
        check(b, a);
    }
}

// decadd and decsub are bound to one copy of their road, and a program must not find out which by the
// record it gets: the copies must write it byte for byte alike, digit bytes past the count included, on
// operands of each pair of lengths from 1 to 32 digits (the pairs that each copy divides among its roads
// differently), at the exponent limits, and on records with bytes above 99.
TEST(DecimalDifferential, CopiesOfTheSumWriteTheSameBytes)
{
    if (_tsn_dec_byte_shuffle() == 0)
        GTEST_SKIP() << "this processor runs one copy only";
    const auto check = [](const dec_t &a, const dec_t &b) {
        for (int sub = 0; sub <= 1; ++sub) {
            dec_t byShifts, byShuffle;
            std::memset(&byShifts, 0x5A, sizeof byShifts);
            std::memset(&byShuffle, 0x5A, sizeof byShuffle);
            const int rcShifts = _tsn_decadsb_copy(&a, &b, &byShifts, sub, 0);
            const int rcShuffle = _tsn_decadsb_copy(&a, &b, &byShuffle, sub, 1);
            ASSERT_EQ(rcShifts, rcShuffle);
            ASSERT_EQ(std::memcmp(&byShifts, &byShuffle, sizeof byShifts), 0)
                << (sub ? "difference" : "sum") << " of records written differently: " << recordBytes(byShifts)
                << " and " << recordBytes(byShuffle);
        }
    };
    std::mt19937_64 rng(1414);
    forEveryPairOfLengths(rng, 32, check);
    for (int aCount = 1; aCount < DECSIZE; ++aCount) {
        for (int bCount = 1; bCount < DECSIZE; ++bCount) {
            for (int round = 0; round < 64; ++round) {
                const int aExponent = exponentOfRound(rng, round);
                check(pairingRecord(rng, aCount, aExponent, round % 2 == 0),
                      pairingRecord(rng, bCount, aExponent + static_cast<int>(rng() % 41) - 20, round % 2 == 0));
            }
        }
    }
}

// A copy of an operation's roads, chosen by its last argument.
using OperationCopy = int (*)(const dec_t *a, const dec_t *b, dec_t *r, int copy);

// The check that copies 0 and 1 of an operation write a and b's result byte for byte alike.
auto copiesWriteAlike(const char *what, OperationCopy operation)
{
    return [what, operation](const dec_t &a, const dec_t &b) {
        dec_t first, second;
        std::memset(&first, 0x5A, sizeof first);
        std::memset(&second, 0x5A, sizeof second);
        const int rcFirst = operation(&a, &b, &first, 0);
        const int rcSecond = operation(&a, &b, &second, 1);
        ASSERT_EQ(rcFirst, rcSecond) << what;
        ASSERT_EQ(std::memcmp(&first, &second, sizeof first), 0)
            << what << " of records written differently: " << recordBytes(first) << " and " << recordBytes(second);
    };
}

// check(a, b) on operands of each pair of lengths from 1 to 32 digits, then on records of each pair of
// counts, at the exponent limits for some, with bytes above 99 in half of them.
template <typename Check>
void forEveryLengthAndCount(std::mt19937_64 &rng, Check check)
{
    forEveryPairOfLengths(rng, 32, check);
    for (int aCount = 1; aCount <= DECSIZE; ++aCount) {
        for (int bCount = 1; bCount <= DECSIZE; ++bCount) {
            for (int round = 0; round < 64; ++round) {
                const int aExponent = exponentOfRound(rng, round);
                check(pairingRecord(rng, aCount, aExponent, round % 2 == 0),
                      pairingRecord(rng, bCount, exponentOfRound(rng, round) - aExponent, round % 2 == 0));
            }
        }
    }
}

// decmul is bound to one copy of its roads, which must write the record byte for byte alike: on operands
// of each pair of lengths from 1 to 32 digits (each length pair takes its own road), at the exponent
// limits, on records with bytes above 99, and on products whose 17th significant digit rounds, carries
// through nines included, with the first position zero or not.
TEST(DecimalDifferential, CopiesOfTheProductWriteTheSameBytes)
{
    if (_tsn_dec_byte_shuffle() == 0)
        GTEST_SKIP() << "this processor runs one copy only";
    const auto check = copiesWriteAlike("product", _tsn_decmul_copy);
    std::mt19937_64 rng(1415);
    forEveryLengthAndCount(rng, check);
    // Products whose digits from the 16th on are nines, then a 17th that rounds up or not: 10^k - 1 times
    // numbers near a power of 100 (so that the first position is zero for some and not for others).
    const char *const nines[] = {"99999999", "999999999", "9999999999999999", "99999999999999999",
                                 "99999999999999999999", "9999999999999999999999999999999", "99999999999999999999999999999999"};
    const char *const factors[] = {"1.0000000000000001", "1.00000000000000005", "1.0000000000000005", "0.50000000000000001",
                                   "1.01", "99", "9.9", "5", "0.5", "1.000000001", "100000001", "49", "50", "51"};
    for (const char *n : nines) {
        for (const char *f : factors) {
            dec_t a, b;
            ASSERT_EQ(deccvasc(n, static_cast<int>(std::strlen(n)), &a), 0) << n;
            ASSERT_EQ(deccvasc(f, static_cast<int>(std::strlen(f)), &b), 0) << f;
            check(a, b);
            check(b, a);
        }
    }
}

// decdiv is bound to the copy by reciprocals or the one by the divide instruction, which must write the
// record byte for byte alike: on operands of each pair of lengths (divisors of eight, nine and more
// positions each take a road of their own), at the exponent limits, and on records with bytes above 99,
// whose quotients may not fit the 36 digits the roads work to. Both copies run on any processor.
TEST(DecimalDifferential, CopiesOfTheQuotientWriteTheSameBytes)
{
    std::mt19937_64 rng(2718);
    forEveryLengthAndCount(rng, copiesWriteAlike("quotient", _tsn_decdiv_copy));
}

// A record of the given base-100 digits.
dec_t recordOf(std::initializer_list<uint8_t> digits, int exponent, int sign)
{
    dec_t d;
    std::memset(&d, 0, sizeof d);
    d.sign = static_cast<int16_t>(sign);
    d.exponent = static_cast<int16_t>(exponent);
    d.ndigits = static_cast<int16_t>(digits.size());
    std::copy(digits.begin(), digits.end(), d.digits);
    return d;
}

// Divisors of nine to sixteen positions (17 to 32 digits) are divided by their two-word reciprocal in the
// copy without the divide instruction, whose trial quotient is taken back by one correction and rarely
// by another: dividends that are exact multiples of such a divisor (the remainder zero, at the
// correction's edge), one unit in their last place above and below (quotients that run into nines or
// zeros to the 32nd digit and round there), with every sign, give every quotient copy the digit
// reference's result.
TEST(DecimalDifferential, QuotientsOfMultiplesOfLongDivisorsAgreeWithTheDigitReference)
{
    std::vector<CheckedOperation> quotients;
    for (const CheckedOperation &op : operationsToCheck())
        if (std::strncmp(op.name, "quotient", 8) == 0)
            quotients.push_back(op);
    const dec_t factors[] = {recordOf({1}, 1, 1),  recordOf({2}, 1, 1),  recordOf({3}, 1, 1),
                             recordOf({7}, 1, 1),  recordOf({99}, 1, 1), recordOf({1}, 0, 1),
                             recordOf({50}, 1, 1), recordOf({99, 99, 99, 99}, 4, 1),
                             recordOf({99, 99, 99, 99, 99, 99, 99, 99}, 8, 1), recordOf({1, 0, 0, 0, 0, 0, 0, 0, 1}, 9, 1)};
    std::mt19937_64 rng(3141);
    for (int count = 9; count <= DECSIZE; ++count) {
        for (int round = 0; round < 200; ++round) {
            dec_t divisor = pairingRecord(rng, count, static_cast<int>(rng() % 11) - 5, true);
            if (round % 4 == 0) // the largest divisor of its count: its shifted top word is all ones and more
                std::memset(divisor.digits, 99, static_cast<size_t>(count));
            for (const dec_t &factor : factors) {
                dec_t multiple;
                if (decimal_reference::decmul(&divisor, &factor, &multiple) != 0 || multiple.ndigits >= DECSIZE)
                    continue; // not exact in sixteen positions
                const dec_t unit = recordOf({1}, multiple.exponent - multiple.ndigits + 1, 1);
                dec_t below, above;
                decimal_reference::decsub(&multiple, &unit, &below);
                decimal_reference::decadd(&multiple, &unit, &above);
                for (dec_t dividend : {multiple, below, above}) {
                    for (int signs = 0; signs < 4; ++signs) {
                        dividend.sign = static_cast<int16_t>(signs & 1);
                        divisor.sign = static_cast<int16_t>(signs >> 1);
                        for (const CheckedOperation &op : quotients) {
                            dec_t ref, got;
                            std::memset(&ref, 0, sizeof ref);
                            std::memset(&got, 0, sizeof got);
                            const int rcRef = op.reference(&dividend, &divisor, &ref);
                            ASSERT_TRUE(sameResult(op.name, dividend, divisor, op.library(&dividend, &divisor, &got), got,
                                                   rcRef, ref));
                        }
                    }
                }
            }
        }
    }
}

#if TSN_DECIMAL_LANES
// The lanes' sum (sub 0) or difference (sub 1) with one way of moving the smaller operand into place;
// *left is set when the lanes leave the pair to the word roads, which is then not worked.
using LanesRoad = int (*)(const dec_t *a, const dec_t *b, dec_t *r, int sub, bool *left);

template <class Mover>
[[gnu::always_inline]] inline int sumInLanesBy(const dec_t *a, const dec_t *b, dec_t *r, int sub, bool *left)
{
    const auto leave = [left](const dec_t *, const dec_t *, dec_t *) {
        *left = true;
        return 0;
    };
    const int end = tsn::decimal::endOfSmaller(*a, *b, a->ndigits, b->ndigits);
    return sub ? tsn::decimal::sumInLanes<1, Mover>(a, b, a->ndigits, b->ndigits, end, r, leave)
               : tsn::decimal::sumInLanes<0, Mover>(a, b, a->ndigits, b->ndigits, end, r, leave);
}

int sumInLanesByShifts(const dec_t *a, const dec_t *b, dec_t *r, int sub, bool *left)
{
    return sumInLanesBy<tsn::decimal::MovedByShifts>(a, b, r, sub, left);
}

// Compiled, as the library's road is, for processors with the byte shuffle, so that it is inlined.
[[gnu::target("ssse3")]] int sumInLanesByShuffle(const dec_t *a, const dec_t *b, dec_t *r, int sub, bool *left)
{
    return sumInLanesBy<tsn::decimal::MovedByShuffle>(a, b, r, sub, left);
}

// Sums and differences of two plain values whose smaller operand ends within position 16 are worked in
// vector lanes, which hand every pair whose result is not their one step's back untouched. A pair they
// take must get the digit reference's result, with the digit bytes past the count zero as the word roads
// leave them, and decadd or decsub must give it the same bytes; a pair they leave must find the result record as
// it was. Over every pair of digit counts and every exponent difference that keeps the smaller within
// position 16, both orders, signs and operations, digits at random, all 99 (carries through nines) or
// drawn from 0 and 99 (borrows through zeros), equal magnitudes, exponents at both limits, and a byte
// above 99 on either side (never taken); for each way the lanes move the smaller operand into place that
// this processor runs (the library's entry points run one of them).
TEST(DecimalDifferential, SumsInLanesAgreeWithTheDigitReference)
{
    enum class Digits { Random, Nines, ZerosAndNines, Equal, AboveNinetyNine };
    const Digits kinds[] = {Digits::Random, Digits::Nines, Digits::ZerosAndNines, Digits::Equal,
                            Digits::AboveNinetyNine};
    struct Exponents {
        int base; // the exponent of the larger-exponent operand
    };
    const Exponents exponents[] = {{0}, {DECEXPMAX}, {DECEXPMIN + DECSIZE}, {DECEXPMIN}};
    std::mt19937_64 rng(1553);
    const auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const auto fill = [&](dec_t *d, int n, int exponent, Digits kind) {
        std::memset(d, 0xA5, sizeof *d); // bytes past the count are not the value's
        d->ndigits = static_cast<int16_t>(n);
        d->exponent = static_cast<int16_t>(exponent);
        d->sign = static_cast<int16_t>(below(2));
        for (int i = 0; i < n; ++i) {
            const unsigned pick = below(3);
            d->digits[i] = kind == Digits::Nines           ? 99
                           : kind == Digits::ZerosAndNines ? (pick == 0 ? 0 : (pick == 1 ? 99 : 1))
                                                           : static_cast<uint8_t>(below(100));
        }
        if (d->digits[0] == 0)
            d->digits[0] = static_cast<uint8_t>(1 + below(99));
    };
    std::vector<std::pair<const char *, LanesRoad>> roads = {{"by shifts", sumInLanesByShifts}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        roads.emplace_back("by shuffle", sumInLanesByShuffle);
    else
        std::printf("no byte shuffle on this processor: the lanes by shuffle are not run\n");
    long taken = 0, left = 0;
    const auto check = [&](const dec_t &a, const dec_t &b, bool mayTake) {
        for (const auto &[roadName, road] : roads) {
            for (int sub = 0; sub <= 1; ++sub) {
                SCOPED_TRACE(roadName);
                dec_t got, before;
                std::memset(&got, 0x5A, sizeof got);
                before = got;
                bool otherwise = false;
                const int rc = road(&a, &b, &got, sub, &otherwise);
                if (otherwise) {
                    ++left;
                    ASSERT_EQ(std::memcmp(&got, &before, sizeof got), 0) << "a pair left to the word roads was written";
                    continue;
                }
                ++taken;
                ASSERT_TRUE(mayTake) << "the lanes took a pair with a byte above 99";
                dec_t ref, entry;
                std::memset(&ref, 0, sizeof ref);
                const int rcRef = decimal_reference::decadsb(&a, &b, &ref, sub);
                ASSERT_TRUE(sameResult(sub ? "difference in lanes" : "sum in lanes", a, b, rc, got, rcRef, ref));
                for (int i = got.ndigits; i < DECSIZE; ++i)
                    ASSERT_EQ(got.digits[i], 0) << "digit byte " << i << " past the count";
                std::memset(&entry, 0x3C, sizeof entry);
                ASSERT_EQ(sub ? decsub(&a, &b, &entry) : decadd(&a, &b, &entry), rc);
                ASSERT_EQ(std::memcmp(&entry, &got, sizeof got), 0) << "the entry point wrote other bytes";
            }
        }
    };
    for (const Digits kind : kinds) {
        for (const Exponents &e : exponents) {
            for (int nBig = 1; nBig <= DECSIZE; ++nBig) {
                for (int nSmall = 1; nSmall <= DECSIZE; ++nSmall) {
                    for (int shift = 0; shift + nSmall <= DECSIZE + 1; ++shift) {
                        dec_t big, small;
                        fill(&big, nBig, e.base, kind);
                        fill(&small, nSmall, e.base - shift, kind);
                        if (kind == Digits::Equal) {
                            small = big; // the same magnitude, either sign
                            small.sign = static_cast<int16_t>(below(2));
                        } else if (kind == Digits::AboveNinetyNine) {
                            dec_t &spoilt = below(2) == 0 ? big : small;
                            spoilt.digits[below(static_cast<unsigned>(spoilt.ndigits))] =
                                static_cast<uint8_t>(100 + below(156));
                        }
                        const bool mayTake = kind != Digits::AboveNinetyNine;
                        check(big, small, mayTake);
                        check(small, big, mayTake);
                    }
                }
            }
        }
    }
    // Both outcomes must occur, or the table no longer reaches the lanes' work.
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
}
#endif

// Records that pass for plain values but hold bytes above 99 (none of the library's own) take the short
// roads; each operation must give them the result the general road gives the same record with a leading
// zero, at every digit count, over shifts that put the smaller operand inside, at the edge of and beyond
// the sum window, and at the exponent limits; the sum and difference by each copy of their road.
TEST(DecimalDifferential, ShortAndGeneralRoadsAgreeOnBytesAboveNinetyNine)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    std::mt19937_64 rng(5399);
    for (int aCount = 1; aCount < DECSIZE; ++aCount) {
        for (int bCount = 1; bCount < DECSIZE; ++bCount) {
            for (int round = 0; round < 200; ++round) {
                const int aExponent = exponentOfRound(rng, round);
                const dec_t a = pairingRecord(rng, aCount, aExponent, false);
                const dec_t b = pairingRecord(rng, bCount, aExponent + static_cast<int>(rng() % 41) - 20, false);
                const dec_t aGeneral = *withLeadingZero(a), bGeneral = *withLeadingZero(b);
                for (const CheckedOperation &op : operations) {
                    dec_t shortRoad, general;
                    std::memset(&shortRoad, 0, sizeof shortRoad);
                    const int rc = op.library(&a, &b, &shortRoad);
                    for (const auto &[x, y] : {std::pair{&aGeneral, &b}, std::pair{&a, &bGeneral}}) {
                        std::memset(&general, 0, sizeof general);
                        const int rcGeneral = op.library(x, y, &general);
                        ASSERT_TRUE(sameResult(op.name, a, b, rc, shortRoad, rcGeneral, general));
                    }
                }
            }
        }
    }
}

// Bytes above 99 can carry a word of digits round to nothing (all 255 rounded up): the result is then the
// one zero every road writes, never a count out of range; the other operations keep their counts in range.
TEST(DecimalDifferential, ASumThatBytesAboveNinetyNineWrapToNothingIsZero)
{
    dec_t a{}, b{};
    a.exponent = 1;
    a.sign = 1;
    a.ndigits = 1;
    a.digits[0] = 1;
    b.exponent = 0;
    b.sign = 0;
    b.ndigits = DECSIZE;
    std::memset(b.digits, 99, DECSIZE - 2);
    b.digits[DECSIZE - 2] = 100;
    b.digits[DECSIZE - 1] = 5;
    for (const CheckedOperation &op : operationsToCheck()) {
        SCOPED_TRACE(op.name);
        dec_t r;
        std::memset(&r, 0x5a, sizeof r);
        op.library(&a, &b, &r);
        ASSERT_GE(r.ndigits, 0);
        ASSERT_LE(r.ndigits, DECSIZE);
        if (r.ndigits == 0) {
            EXPECT_EQ(r.sign, 1);
            EXPECT_EQ(r.exponent, DECEXPMIN);
        }
    }
}

// A record and its twin with a trailing zero digit hold the same value, and the twin's longer count may
// send the pair down another road (a sum in one word or in two, a product of two limbs, of nine positions
// or of four limbs). Every operation must give the twins what it gives the records: for digits and for
// bytes above 99 (whose first product limb the roads of longer operands hold at 10^8 - 1), over every
// pair of counts that leaves room for the zero, exponents at both limits, and rounding on the 17th
// position; the sum and difference by each copy of their road.
TEST(DecimalDifferential, ShortRoadsAgreeWithTheRoadsOfLongerOperands)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    std::mt19937_64 rng(909);
    const auto withTrailingZero = [](const dec_t &d) {
        dec_t twin = d;
        twin.digits[d.ndigits] = 0;
        twin.ndigits = static_cast<int16_t>(d.ndigits + 1);
        return twin;
    };
    for (int aCount = 1; aCount < DECSIZE; ++aCount) {
        for (int bCount = 1; bCount < DECSIZE; ++bCount) {
            for (int round = 0; round < 1000; ++round) {
                const int aExponent = exponentOfRound(rng, round);
                const bool digitsOnly = round % 2 == 0;
                const dec_t a = pairingRecord(rng, aCount, aExponent, digitsOnly);
                const dec_t b = pairingRecord(rng, bCount, aExponent + static_cast<int>(rng() % 41) - 20, digitsOnly);
                const dec_t aTwin = withTrailingZero(a), bTwin = withTrailingZero(b);
                for (const CheckedOperation &op : operations) {
                    dec_t shortRoad, longRoad;
                    std::memset(&shortRoad, 0, sizeof shortRoad);
                    const int rc = op.library(&a, &b, &shortRoad);
                    for (const auto &[x, y] : {std::pair{&aTwin, &b}, std::pair{&a, &bTwin}}) {
                        std::memset(&longRoad, 0, sizeof longRoad);
                        const int rcLong = op.library(x, y, &longRoad);
                        ASSERT_TRUE(sameResult(op.name, *x, *y, rc, shortRoad, rcLong, longRoad));
                    }
                }
            }
        }
    }
}

// Sums and differences of one digit pair each take a scalar road when their exponents differ by at most
// one: every pair of digits (and bytes above 99), both signs, exponent gaps of -2 to 2 and exponents at the
// limits, against the reference, and the whole record (digit bytes past the count included) as the road of
// the same values with a trailing zero digit writes it. A carry to 100 leaves the single digit 1 one place
// higher, equal digits of opposite signs make the zero of the general road, whatever the signs.
TEST(DecimalDifferential, SumsOfOneDigitPairEachAgreeWithTheReferenceAndTheLongerRoad)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    std::vector<int> digits;
    for (int d = 1; d <= 99; ++d)
        digits.push_back(d);
    digits.insert(digits.end(), {100, 155, 255});
    long failures = 0;
    for (const int baseExponent : {0, DECEXPMAX, DECEXPMAX - 1, DECEXPMIN, DECEXPMIN + 1})
        for (int gap = -2; gap <= 2 && failures < 10; ++gap)
            for (int signs = 0; signs < 4; ++signs)
                for (const int da : digits)
                    for (const int db : digits) {
                        dec_t a{}, b{};
                        a.sign = static_cast<int16_t>(signs & 1);
                        b.sign = static_cast<int16_t>(signs >> 1);
                        a.ndigits = b.ndigits = 1;
                        a.exponent = static_cast<int16_t>(baseExponent);
                        b.exponent = static_cast<int16_t>(baseExponent - gap);
                        a.digits[0] = static_cast<uint8_t>(da);
                        b.digits[0] = static_cast<uint8_t>(db);
                        dec_t aLonger = a;
                        aLonger.ndigits = 2;
                        for (const CheckedOperation &op : operations) {
                            if (op.reference != decimal_reference::decadd && op.reference != decimal_reference::decsub)
                                continue;
                            dec_t got, longer, ref;
                            std::memset(&got, 0x5A, sizeof got);
                            std::memset(&longer, 0x5A, sizeof longer);
                            const int rc = op.library(&a, &b, &got);
                            const int rcLonger = op.library(&aLonger, &b, &longer);
                            const bool digitsOnly = da <= 99 && db <= 99;
                            if (digitsOnly) {
                                const int rcRef = op.reference(&a, &b, &ref);
                                const auto same = sameResult(op.name, a, b, rc, got, rcRef, ref);
                                EXPECT_TRUE(same);
                                failures += same ? 0 : 1;
                            }
                            const bool alike = rc == rcLonger && std::memcmp(&got, &longer, sizeof got) == 0;
                            EXPECT_TRUE(alike) << op.name << ": " << recordBytes(got) << " rc " << rc
                                               << ", with a trailing zero " << recordBytes(longer) << " rc "
                                               << rcLonger;
                            failures += alike ? 0 : 1;
                        }
                    }
}

// The short roads take two records by one test of both digit counts; a count out of range on either side
// (none, negative, past 16) must still send the pair to the general road, which reads it as its nearest
// count in range. Each such count beside operands of every length gives the result of its clamped twin.
TEST(DecimalDifferential, CountsOutOfRangeReadAsTheNearestCountInRange)
{
    const std::vector<CheckedOperation> operations = operationsToCheck();
    const int16_t counts[] = {INT16_MIN, -1, 0, DECSIZE + 1, DECSIZE + 2, 100, INT16_MAX};
    std::mt19937_64 rng(17);
    for (const int16_t count : counts) {
        for (int digits = 1; digits <= 2 * DECSIZE; ++digits) {
            dec_t bad = valueOfLength(rng, 2 * DECSIZE, Place::Point);
            bad.ndigits = count;
            dec_t clamped = bad;
            clamped.ndigits = static_cast<int16_t>(count < 0 ? 0 : (count > DECSIZE ? DECSIZE : count));
            const dec_t plain = valueOfLength(rng, digits, Place::Point);
            for (const CheckedOperation &op : operations) {
                for (const bool badFirst : {true, false}) {
                    const dec_t &a = badFirst ? bad : plain, &b = badFirst ? plain : bad;
                    const dec_t &aRef = badFirst ? clamped : plain, &bRef = badFirst ? plain : clamped;
                    dec_t got, ref;
                    std::memset(&got, 0, sizeof got);
                    std::memset(&ref, 0, sizeof ref);
                    const int rcRef = op.library(&aRef, &bRef, &ref);
                    ASSERT_TRUE(sameResult(op.name, a, b, op.library(&a, &b, &got), got, rcRef, ref)) << count;
                }
            }
        }
    }
}

// Products and quotients read a record's digits into limbs sixteen positions at a time, a short
// operand's four or eight as one word, and one of up to ten as two limbs and the pair of its last two
// positions; the word-at-a-time readers are the general form. All must give the same limbs and halves
// for every digit count and any bytes, bytes that are not digits (above 99) and bytes past the count
// included.
TEST(DecimalDifferential, LaneReadersReadAsTheWordReaders)
{
    std::mt19937_64 rng(8);
    for (long round = 0; round < (1L << 16); ++round) {
        dec_t d;
        for (uint8_t &byte : d.digits) {
            switch (rng() % 4) {
            case 0: byte = 0; break;
            case 1: byte = 99; break;
            case 2: byte = static_cast<uint8_t>(rng()); break;
            default: byte = static_cast<uint8_t>(rng() % 100); break;
            }
        }
        for (int n = 0; n <= DECSIZE; ++n) {
            uint32_t limbs[4], fastLimbs[4];
            tsn::decimal::quadLimbs(d, n, limbs);
            tsn::decimal::quadLimbsFast(d, n, fastLimbs);
            ASSERT_EQ(std::memcmp(limbs, fastLimbs, sizeof limbs), 0) << "round " << round << " count " << n;
            if (n >= 1 && n <= 4) { // a short operand's single limb, read as one word
                ASSERT_EQ(tsn::decimal::firstLimbOf(d, n), limbs[3]) << "round " << round << " count " << n;
            }
            if (n >= 1 && n <= 8) { // an operand of two limbs, read as one word
                const uint64_t two = tsn::decimal::firstTwoLimbsOf(d, n);
                ASSERT_EQ(tsn::decimal::firstTwoLimbsOfFast(d, n), two) << "round " << round << " count " << n;
                ASSERT_EQ(static_cast<uint32_t>(two), limbs[3]) << "round " << round << " count " << n;
                ASSERT_EQ(static_cast<uint32_t>(two >> 32), limbs[2]) << "round " << round << " count " << n;
            }
            if (n <= 10) { // an operand of up to ten positions, as two limbs and the pair of its last two
                uint32_t pair, fastPair;
                const uint64_t two = tsn::decimal::firstTwoLimbsAndPair(d, n, &pair);
                ASSERT_EQ(tsn::decimal::firstTwoLimbsAndPairFast(d, n, &fastPair), two) << "round " << round << " count " << n;
                ASSERT_EQ(fastPair, pair) << "round " << round << " count " << n;
                ASSERT_EQ(static_cast<uint32_t>(two), limbs[3]) << "round " << round << " count " << n;
                ASSERT_EQ(static_cast<uint32_t>(two >> 32), limbs[2]) << "round " << round << " count " << n;
                ASSERT_EQ(pair * 10000, limbs[1]) << "round " << round << " count " << n;
            }
#if TSN_DECIMAL_LANES
            if (_tsn_dec_byte_shuffle() != 0) { // the readers by byte products, as the product's faster copy reads
                uint32_t byteLimbs[4];
                tsn::decimal::quadLimbsByByteProducts(d, n, byteLimbs);
                ASSERT_EQ(std::memcmp(limbs, byteLimbs, sizeof limbs), 0) << "round " << round << " count " << n;
                if (n >= 1 && n <= 8) {
                    ASSERT_EQ(tsn::decimal::firstTwoLimbsOfByByteProducts(d, n), tsn::decimal::firstTwoLimbsOf(d, n))
                        << "round " << round << " count " << n;
                }
                if (n <= 10) {
                    uint32_t pair, bytePair;
                    const uint64_t two = tsn::decimal::firstTwoLimbsAndPair(d, n, &pair);
                    ASSERT_EQ(tsn::decimal::firstTwoLimbsAndPairByByteProducts(d, n, &bytePair), two)
                        << "round " << round << " count " << n;
                    ASSERT_EQ(bytePair, pair) << "round " << round << " count " << n;
                }
            }
#endif
            uint64_t high, low, fastHigh, fastLow;
            tsn::decimal::sixteenDigitHalves(d, n, &high, &low);
            tsn::decimal::sixteenDigitHalvesFast(d, n, &fastHigh, &fastLow);
            ASSERT_EQ(fastHigh, high) << "round " << round << " count " << n;
            ASSERT_EQ(fastLow, low) << "round " << round << " count " << n;
        }
    }
}

// Four limbs (two for a short product) become their digit bytes by the table of four-digit halves and word
// by word; each limb must give the bytes of storeFourDigits in its place every way, for limbs at the ends
// of the range, at every power of ten and its neighbours, with every four-digit half in either place, and
// at random.
TEST(DecimalDifferential, LaneWriterWritesTheDigitsOfEachLimb)
{
    std::vector<uint32_t> limbs = {0, 1, 99, 100, 9999, 10000, 99999999};
    for (uint32_t power = 1; power < 100000000; power *= 10)
        for (const uint32_t v : {power - 1, power, power + 1, 99999999 - power})
            limbs.push_back(v);
    std::mt19937_64 rng(9);
    for (uint32_t half = 0; half < 10000; ++half) { // every half in both places, the other at random
        limbs.push_back(half * 10000 + static_cast<uint32_t>(rng() % 10000));
        limbs.push_back(static_cast<uint32_t>(rng() % 10000) * 10000 + half);
    }
    while (limbs.size() < (1u << 18))
        limbs.push_back(static_cast<uint32_t>(rng() % 100000000));
    for (size_t i = 0; i < limbs.size(); ++i) {
        const uint32_t four[4] = {limbs[i], limbs[(i * 7 + 1) % limbs.size()], limbs[(i * 13 + 2) % limbs.size()],
                                  limbs[(i * 31 + 3) % limbs.size()]};
        uint8_t expected[DECSIZE];
        for (int k = 0; k < 4; ++k)
            tsn::decimal::storeFourDigits(four[k], expected + 4 * k);
        for (const auto writer : {tsn::decimal::limbDigitBytes, tsn::decimal::limbDigitBytesByWords}) {
            uint64_t first, second;
            writer(four[0], four[1], four[2], four[3], &first, &second);
            uint8_t got[DECSIZE];
            for (int k = 0; k < 8; ++k) {
                got[k] = static_cast<uint8_t>(first >> (8 * k));
                got[8 + k] = static_cast<uint8_t>(second >> (8 * k));
            }
            ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
                << four[0] << " " << four[1] << " " << four[2] << " " << four[3];
        }
        const uint64_t two = tsn::decimal::twoLimbDigitBytes(four[0], four[1]);
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(static_cast<uint8_t>(two >> (8 * k)), expected[k]) << four[0] << " " << four[1];
    }
}

// Plain number text (an optional '-', digits, at most one '.') is read by a shorter road than text with
// anything else; a blank after the number sends the same number down the general road. Both must agree.
TEST(DecimalDifferential, PlainTextReadsAsTheGeneralReaderReadsIt)
{
    std::mt19937_64 rng(42);
    const auto below = [&rng](uint64_t n) { return rng() % n; };
    for (long i = 0; i < OperandPairs / 8; ++i) {
        std::string text = below(2) == 0 ? "-" : "";
        const size_t digits = below(4) == 0 ? below(80) : below(36);
        const size_t point = below(3) == 0 ? std::string::npos : below(digits + 1);
        for (size_t k = 0; k < digits; ++k) {
            if (k == point)
                text += '.';
            text += below(3) == 0 ? '0' : static_cast<char>('0' + below(10));
        }
        if (point == digits)
            text += '.';
        const std::string general = text + " ";
        dec_t plain, reference;
        std::memset(&plain, 0, sizeof plain);
        std::memset(&reference, 0, sizeof reference);
        const int rc = deccvasc(text.c_str(), static_cast<int>(text.size()), &plain);
        const int rcRef = deccvasc(general.c_str(), static_cast<int>(general.size()), &reference);
        ASSERT_TRUE(sameResult(("text \"" + text + "\"").c_str(), plain, plain, rc, plain, rcRef, reference));
    }
}

} // namespace

// The word-at-a-time reader of the packed form against lddecimal, both into a cleared dec_t: every byte
// of the result and the return code the same, over every length up to past its eight-digit word, with
// header bytes of either sign (exponents at and past both limits), digit bytes that are zero, 99, or
// not digits at all (a damaged row), and the NULL and all-zero forms.
TEST(DecimalDifferential, PackedWordReaderReadsAsLddecimal)
{
    std::mt19937_64 rng(53);
    auto pick = [&rng](uint64_t n) { return rng() % n; };
    for (long round = 0; round < (1L << 18); ++round) {
        const int len = 1 + static_cast<int>(pick(11));
        unsigned char buf[16]{};
        buf[0] = static_cast<unsigned char>(pick(256));
        for (int i = 1; i < len; ++i) {
            switch (pick(5)) {
            case 0: buf[i] = 0; break;
            case 1: buf[i] = 99; break;
            case 2: buf[i] = static_cast<unsigned char>(pick(256)); break;
            default: buf[i] = static_cast<unsigned char>(pick(100)); break;
            }
        }
        dec_t expected{};
        dec_t got{};
        const int expected_code = lddecimal(buf, len, &expected);
        const int code = tsn::decimal::load_packed_cleared(buf, len, &got);
        ASSERT_EQ(code, expected_code) << "round " << round;
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "round " << round;
        // Written straight into a host: the same bytes when it takes the value, nothing touched when not.
        char host[sizeof(dec_t)];
        std::memset(host, 0xA5, sizeof host);
        if (tsn::decimal::store_packed_word(buf, len, host)) {
            ASSERT_EQ(expected_code, 0) << "round " << round;
            ASSERT_EQ(std::memcmp(host, &expected, sizeof host), 0) << "round " << round;
        } else {
            ASSERT_EQ(host[0], static_cast<char>(0xA5)) << "round " << round;
            ASSERT_EQ(std::memcmp(host, host + 1, sizeof host - 1), 0) << "round " << round;
        }
    }
}
