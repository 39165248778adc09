// Integer and floating-point values: datum widths, text both ways, exact conversions accepted and lossy
// ones refused with the value unchanged, NULL, SetData and comparison across classes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {


// The user pointer is the int given to AddCallback; one is added for each error raised, so a test
// can tell how many errors were heard and not just that one was.
ITCallbackResult countError(const ITErrorManager &, void *user, long)
{
    ++*static_cast<int *>(user);
    return 0;
}

} // namespace

TEST(IntegerValues, DatumWidthsTextAndConversions)
{
    ITConnection c;
    const int32_t seven = 7;
    const int16_t seven2 = 7;
    MadeValue v(c, "integer", 4, &seven, 4);
    ASSERT_NE(v.value, nullptr);
    EXPECT_EQ(v.printed(), "7");
    short s = 0;
    float f = 0;
    EXPECT_EQ(v.conv->ConvertTo(s), 1);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(v.conv->ConvertTo(f), 1);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(v.datum()->DataLength(), 4);
    MadeValue narrow(c, "smallint", 2, &seven2, 2);
    // A two-byte smallint is widened on the way in, so its datum is read back as four bytes.
    EXPECT_EQ(narrow.datum()->DataLength(), 4);
    EXPECT_EQ(*static_cast<int32_t *>(narrow.datum()->Data()), 7);

    // 2^24 + 1 does not fit a float; 70000 does not fit a short: refused, target unchanged.
    ASSERT_EQ(v.conv->ConvertFrom(16777217), 1);
    // The marker 1.5 differs from the number held, so a conversion that wrote to its target before
    // refusing would show.
    f = 1.5f;
    EXPECT_EQ(v.conv->ConvertTo(f), 0);
    EXPECT_EQ(f, 1.5f);
    double d = 0;
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 16777217.0);
    ASSERT_EQ(v.conv->ConvertFrom(70000), 1);
    EXPECT_EQ(v.conv->ConvertTo(s), 0);
    // The 7 is left over from the successful conversion near the top of the test; 70000 exceeds
    // the 32767 a short can hold.
    EXPECT_EQ(s, 7);

    // The cases share one value and run in order, so a refused text must leave the number of the
    // case before it. Leading blanks are skipped, but a trailing blank or letter refuses the whole
    // text, and 3000000000 is above the four-byte maximum of 2147483647.
    struct Case {
        const char *what;
        int accepted;
        long after; // the number afterwards (unchanged when refused)
    } cases[] = {
        {"42", 1, 42}, {"  42", 1, 42}, {"42 ", 0, 42}, {"42a", 0, 42}, {"", 0, 42}, {"3000000000", 0, 42},
        // The lowest number of four bytes is the NULL pattern on the way to the server: refused.
        {"-2147483648", 0, 42}, {"-2147483647", 1, -INT32_MAX},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(v->FromPrintable(k.what), k.accepted);
        long now = 0;
        EXPECT_EQ(v.conv->ConvertTo(now), 1);
        EXPECT_EQ(now, k.after);
    }
    // Three kinds of refusal and one acceptance: 5000000000 is too large for four bytes, 2.5 has a
    // fraction, 3e9 is whole but out of range, and 3.0 is both whole and in range.
    EXPECT_EQ(v.conv->ConvertFrom(5000000000L), 0);
    EXPECT_EQ(v.conv->ConvertFrom(2.5), 0);
    EXPECT_EQ(v.conv->ConvertFrom(3e9), 0);
    EXPECT_EQ(v.conv->ConvertFrom(3.0), 1);
    ITInt8 big;
    EXPECT_EQ(v.conv->ConvertTo(big), 1);
    EXPECT_EQ(static_cast<long>(big), 3);
    EXPECT_EQ(v.conv->ConvertFrom(ITInt8(5000000000L)), 0);
    // A long double is refused as a target although the value is a plain 3 at this point, so the
    // refusal does not depend on the number.
    long double ld = 0;
    EXPECT_EQ(v.conv->ConvertTo(ld), 0);

    EXPECT_EQ(v->FromPrintable(ITString::Null), 1);
    EXPECT_EQ(v->IsNull(), 1);
    EXPECT_EQ(v.printed(), "null");
    // The two text targets differ for NULL: a character pointer receives the word null, while an
    // ITString is refused.
    const char *p = nullptr;
    EXPECT_EQ(v.conv->ConvertTo(p), 1);
    EXPECT_STREQ(p, "null");
    ITString t;
    EXPECT_EQ(v.conv->ConvertTo(t), 0);
    // The marker 9 shows that converting a NULL leaves the caller's variable alone and does not
    // store a zero.
    int i = 9;
    EXPECT_EQ(v.conv->ConvertTo(i), 0);
    EXPECT_EQ(i, 9);
}

TEST(IntegerValues, BooleansPrintAsLettersAndConvertAsNumbers)
{
    ITConnection c;
    const int8_t one = 1;
    MadeValue b(c, "boolean", 1, &one, 1);
    EXPECT_EQ(b.printed(), "t");
    // The text depends on the way it is asked for: Printable gives the letter, the conversion to
    // ITString gives the number.
    ITString t;
    EXPECT_EQ(b.conv->ConvertTo(t), 1);
    EXPECT_EQ(text(t), "1");
    // A text whose first letter is not t or f names no boolean: refused, the value kept.
    struct Case {
        // Only the first letter decides, in either case, so "true" is read like "T". The value
        // starts as true and carries over from case to case: "yes" and "1" leave the 1 set by "T",
        // and "x" leaves the 0 set by "F".
        const char *input;
        int accepted;
        int after;
    } cases[] = {{"f", 1, 0}, {"T", 1, 1}, {"yes", 0, 1}, {"1", 0, 1}, {"F", 1, 0}, {"x", 0, 0},
                 {"true", 1, 1}, {"", 0, 1}, {"false", 1, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.input);
        EXPECT_EQ(b->FromPrintable(k.input), k.accepted);
        // Starting from -1, which no boolean converts to, keeps a conversion that wrote nothing
        // from passing as a 0.
        int n = -1;
        EXPECT_EQ(b.conv->ConvertTo(n), 1);
        EXPECT_EQ(n, k.after);
    }
}

TEST(IntegerValues, SetDataReadsTheNullPatternsAndRefusesOtherLengths)
{
    ITConnection c;
    const int32_t zero = 0;
    MadeValue v(c, "integer", 4, &zero, 4);
    // The length passed to SetData selects the NULL pattern: -32768 counts as NULL in two bytes,
    // INT32_MIN in four.
    int16_t minShort = -32768;
    int32_t minInt = INT32_MIN;
    EXPECT_EQ(v.datum()->SetData(&minShort, 2, nullptr), 1);
    EXPECT_EQ(v->IsNull(), 1);
    // The value is made non-null again, so that the next IsNull answer can come only from the next
    // SetData.
    EXPECT_EQ(v.conv->ConvertFrom(1), 1);
    EXPECT_EQ(v.datum()->SetData(&minInt, 4, nullptr), 1);
    EXPECT_EQ(v->IsNull(), 1);
    EXPECT_EQ(v.conv->ConvertFrom(1), 1);
    EXPECT_EQ(v.datum()->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(v->IsNull(), 1);
    // The pattern works in both directions: a value made NULL by a null pointer shows INT32_MIN in
    // its datum, the same bytes SetData reads as NULL.
    EXPECT_EQ(*static_cast<int32_t *>(v.datum()->Data()), INT32_MIN);
    EXPECT_EQ(v.datum()->SetData(&minInt, 3, nullptr), 0);
    EXPECT_EQ(v->IsUpdated(), 1);
}

TEST(NumberValues, WrongDatumWidthsAreRefusedWithTheTypesName)
{
    ITConnection c;
    int heard = 0;
    c.AddCallback(countError, &heard);
    const double x = 1;
    // The type is declared with four bytes but the datum has eight. No value is made, and the
    // error goes to the callbacks of the connection.
    MadeValue wide(c, "integer", 4, &x, 8);
    EXPECT_EQ(wide.value, nullptr);
    MadeValue narrow(c, "float", 8, &x, 2);
    EXPECT_EQ(narrow.value, nullptr);
    EXPECT_EQ(heard, 2);
    // ErrorText tells the latest error, so it names float, the second of the two refused types.
    EXPECT_EQ(text(c.ErrorText()), "The data length is not valid for type float.");
}

TEST(DoubleValues, TextExactnessAndSetData)
{
    ITConnection c;
    const double third = 1.0 / 3.0;
    MadeValue v(c, "float", 8, &third, 8);
    // Printable writes up to fifteen significant digits, whereas the conversion to ITString below
    // stops at six.
    EXPECT_EQ(v.printed(), "0.333333333333333");
    ITString t;
    EXPECT_EQ(v.conv->ConvertTo(t), 1);
    EXPECT_EQ(text(t), "0.333333");

    struct Case {
        double number;
        // Each flag tells whether the target holds the number exactly. 2.5 has a fraction and fits
        // only the float; 0.1 needs more bits than a float has; 1e10 is too large for an int, yet
        // a float holds it, since 1e10 is 9765625 * 2^10 and 9765625 is below 2^24.
        int toShort, toInt, toLong, toFloat;
    } cases[] = {
        {2.5, 0, 0, 0, 1}, {3.0, 1, 1, 1, 1}, {0.1, 0, 0, 0, 0}, {0.5, 0, 0, 0, 1}, {1e10, 0, 0, 1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.number);
        ASSERT_EQ(v.conv->ConvertFrom(k.number), 1);
        short s = 0;
        int i = 0;
        long l = 0;
        float f = 0;
        EXPECT_EQ(v.conv->ConvertTo(s), k.toShort);
        EXPECT_EQ(v.conv->ConvertTo(i), k.toInt);
        EXPECT_EQ(v.conv->ConvertTo(l), k.toLong);
        EXPECT_EQ(v.conv->ConvertTo(f), k.toFloat);
    }
    // A double counts whole numbers without gaps up to 2^53 = 9007199254740992. The next number
    // has no double of its own and is refused, both as a long and as an ITInt8.
    EXPECT_EQ(v.conv->ConvertFrom(9007199254740993L), 0);
    EXPECT_EQ(v.conv->ConvertFrom(9007199254740992L), 1);
    EXPECT_EQ(v.conv->ConvertFrom(ITInt8(9007199254740993L)), 0);
    EXPECT_EQ(v.conv->ConvertFrom(ITInt8(LONG_MIN)), 0) << "a NULL ITInt8";
    // A double accepts all four of these, infinity and NaN included; it is the way out to ITInt8
    // that fails, and the 9 stored beforehand must survive.
    for (const double huge : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(huge);
        ASSERT_EQ(v.conv->ConvertFrom(huge), 1);
        ITInt8 left(9);
        EXPECT_EQ(v.conv->ConvertTo(left), 0) << "no int8 holds it";
        EXPECT_EQ(static_cast<long>(left), 9);
    }
    // ITInt8 is the lenient target: -2.9 is cut towards zero to -2, where the short, int and long
    // targets above refuse a fraction.
    ASSERT_EQ(v.conv->ConvertFrom(-2.9), 1);
    ITInt8 cut;
    EXPECT_EQ(v.conv->ConvertTo(cut), 1) << "an inexact int8 is a conversion";
    EXPECT_EQ(static_cast<long>(cut), -2);
    EXPECT_EQ(v->FromPrintable("1.5e3"), 1);
    double d = 0;
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 1500.0);
    EXPECT_EQ(v->FromPrintable("1.5e3x"), 0);

    const float small = 2.5f;
    MadeValue narrow(c, "smallfloat", 4, &small, 4);
    // A four-byte smallfloat is widened to a double, so its datum is eight bytes long; 2.5 is
    // exact in both widths.
    EXPECT_EQ(narrow.datum()->DataLength(), 8);
    EXPECT_EQ(*static_cast<double *>(narrow.datum()->Data()), 2.5);
    // Four bytes with every bit set are the NULL pattern of the narrow float. The same bytes
    // passed with a length of two are refused below.
    uint32_t allSet = 0xFFFFFFFFu;
    EXPECT_EQ(narrow.datum()->SetData(&allSet, 4, nullptr), 1);
    EXPECT_EQ(narrow->IsNull(), 1);
    EXPECT_EQ(narrow.datum()->SetData(&allSet, 2, nullptr), 0);
}

TEST(NumberValues, ComparisonAcrossClasses)
{
    ITConnection c;
    const int32_t five = 5;
    const double fiveD = 5.0, sixD = 6.0;
    MadeValue i(c, "integer", 4, &five, 4);
    MadeValue d(c, "float", 8, &fiveD, 8);
    MadeValue six(c, "float", 8, &sixD, 8);
    // The last argument makes the value NULL although a datum of 5 is passed with it, so a
    // comparison that ignored NULL would find it equal to the first value.
    MadeValue nothing(c, "integer", 4, &five, 4, true);
    // The bytes are the same as those of the integer 5, but the type is not a numeric one, so
    // equal bytes alone must not compare as equal.
    MadeValue raw(c, "opaque_thing", 4, &five, 4);
    EXPECT_EQ(i->Equal(d.value), 1);
    EXPECT_EQ(d->Equal(i.value), 1);
    EXPECT_EQ(i->LessThan(six.value), 1);
    EXPECT_EQ(six->LessThan(i.value), 0);
    EXPECT_EQ(i->Equal(nothing.value), 0);
    EXPECT_EQ(i->Equal(raw.value), 0);
    EXPECT_EQ(i->CompatibleType(d.value), 1);
    EXPECT_EQ(i->CompatibleType(raw.value), 0);
}
