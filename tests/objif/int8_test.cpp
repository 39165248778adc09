// ITInt8 beside int64_t: arithmetic, comparison, conversions and streams on random and boundary values,
// NULL as the Parts of the class define it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "it.h"

namespace {

// An ITString whose Data() is a null pointer is shown as "(null)", because building a std::string
// from a null pointer is undefined. That also keeps it apart from an empty text.
std::string textOf(const ITInt8 &v)
{
    const ITString s = v;
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// LONG_MIN is the one long that ITInt8 takes as NULL, so the smallest number the tests can use is
// LONG_MIN + 1, which equals -INT64_MAX.
const ITInt8 kNull(LONG_MIN);

// The range is symmetric: -2^63 is left out because that long stands for NULL in ITInt8.
bool fits(__int128 x)
{
    return x >= -static_cast<__int128>(INT64_MAX) && x <= INT64_MAX;
}

} // namespace

TEST(ITInt8, ArithmeticComparisonAndTextAgreeWithInt64OnRandomAndBoundaryValues)
{
    // One use of the locale for the whole test, rather than one made and dropped by each text.
    const ITLocale *locale = ITLocale::Current();
    std::mt19937_64 random(20261215);
    // Neighbours in this list become operand pairs, so the order matters: INT64_MAX beside
    // -INT64_MAX gives a sum of 0 but a difference and a product that do not fit.
    std::vector<long> values = {0, 1, -1, INT32_MAX, INT32_MIN, 4294967296L, 4294967295L, INT64_MAX, -INT64_MAX};
    // Dropping one bit leaves a non-negative 63-bit number, and the further shift by 0 to 62
    // spreads the values over small and large sizes. With a sign of 1 or -1 the result can never
    // be LONG_MIN, the NULL.
    for (int i = 0; i < 200; ++i)
        values.push_back(static_cast<long>((random() >> 1) >> (random() % 63)) * ((random() & 1) != 0 ? -1 : 1));
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        const long a = values[i], b = values[i + 1];
        SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
        const ITInt8 x(a), y(b);
        EXPECT_EQ(static_cast<long>(x), a);
        EXPECT_EQ(textOf(x), std::to_string(a));
        EXPECT_EQ(x == y, a == b ? 1 : 0);
        EXPECT_EQ(x < y, a < b ? 1 : 0);
        EXPECT_EQ(x >= y, a >= b ? 1 : 0);
        // The 128-bit type holds the exact result: each factor is below 2^63 in size, so a product
        // stays below 2^126.
        const __int128 sum = static_cast<__int128>(a) + b, product = static_cast<__int128>(a) * b;
        // Beyond 2^63 - 1 the runtime refuses the result: the free operators then give zero.
        EXPECT_EQ(static_cast<long>(x + y), fits(sum) ? static_cast<long>(sum) : 0);
        EXPECT_EQ(static_cast<long>(x * y), fits(product) ? static_cast<long>(product) : 0);
        // The plain a - b is evaluated only when the exact difference fits, since overflow of a
        // signed long is undefined.
        EXPECT_EQ(static_cast<long>(x - y), fits(static_cast<__int128>(a) - b) ? a - b : 0);
        // Division of a long by zero is undefined, so such pairs are left out. The quotient cannot
        // overflow either, as LONG_MIN is not among the values.
        if (b != 0) {
            EXPECT_EQ(static_cast<long>(x / y), a / b);
        }
        std::ostringstream out;
        out << x;
        EXPECT_EQ(out.str(), std::to_string(a));
        ITInt8 back;
        std::istringstream in(out.str());
        in >> back;
        EXPECT_EQ(static_cast<long>(back), a);
    }
    (void)locale;
    itLocaleRelease();
}

TEST(ITInt8, NullAndTheEdgesOfTheClass)
{
    EXPECT_EQ(ITInt8().IsNull(), 0);
    EXPECT_EQ(static_cast<long>(ITInt8()), 0);
    EXPECT_EQ(kNull.IsNull(), 1);
    EXPECT_EQ(static_cast<long>(kNull), LONG_MIN);
    // The text of a NULL is empty but present: a null Data() would have come back from textOf as
    // "(null)".
    EXPECT_EQ(textOf(kNull), "");
    std::ostringstream out;
    out << kNull;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(ITInt8(ITString("")).IsNull(), 1);
    EXPECT_EQ(ITInt8(ITString::Null).IsNull(), 1);
    EXPECT_EQ(textOf(ITInt8(static_cast<long>(INT64_MAX))), "9223372036854775807");

    // A NULL operand: ==, > and >= are 0; !=, < and <= are 1.
    const ITInt8 one(1);
    EXPECT_EQ(kNull == one, 0);
    EXPECT_EQ(kNull != one, 1);
    EXPECT_EQ(kNull < one, 1);
    EXPECT_EQ(kNull <= one, 1);
    EXPECT_EQ(kNull > one, 0);
    EXPECT_EQ(kNull >= one, 0);
    EXPECT_EQ((kNull + one).IsNull(), 1);

    // The structure keeps sign and magnitude apart, with the low 32 bits in words[0]: -1 is sign
    // -1 with magnitude 1, and 2^32 is words {0, 1}.
    const tsn_int8 minusOne = ITInt8(-1);
    EXPECT_EQ(minusOne.sign, -1);
    EXPECT_EQ(minusOne.words[0], 1u);
    const tsn_int8 twoTo32 = ITInt8(4294967296L);
    EXPECT_EQ(twoTo32.words[0], 0u);
    EXPECT_EQ(twoTo32.words[1], 1u);

    ITInt8 a(5);
    -a;
    EXPECT_EQ(static_cast<long>(a), -5) << "unary minus changes its operand";
    // The postfix form hands back the old -5 and leaves -4, while the prefix form below returns
    // the object itself, hence the comparison of addresses.
    EXPECT_EQ(static_cast<long>(a++), -5);
    EXPECT_EQ(static_cast<long>(a), -4);
    EXPECT_EQ(&++a, &a);
    EXPECT_EQ(static_cast<int>(ITInt8(3000000000L)), INT32_MIN) << "beyond an int the runtime stores nothing";
    // The fraction is cut towards zero; rounding down would give -3.
    EXPECT_EQ(static_cast<long>(ITInt8(-2.9)), -2);
    EXPECT_EQ(static_cast<long>(ITInt8(ITString("0x1F"))), 31);

    std::istringstream longWord(std::string(200, '1'));
    ITInt8 read(7);
    longWord >> read;
    EXPECT_EQ(static_cast<long>(read), 7) << "127 digits overflow and leave the target";
    // Of 200 digits 127 are consumed, which leaves 73. The check also needs a stream that has not
    // failed, because tellg() gives -1 on a failed one.
    EXPECT_EQ(longWord.str().size() - static_cast<size_t>(longWord.tellg()), 73u) << "only 127 characters are read";
    std::istringstream empty("   ");
    ITInt8 kept(5);
    empty >> kept;
    EXPECT_EQ(static_cast<long>(kept), 5) << "no word leaves the target as it was";
}
