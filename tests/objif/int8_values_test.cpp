// INT8 values: conversions through the runtime's int8 functions, the int8's own NULL inside a value that
// is not NULL, text, SetData and comparison with other classes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {

// Gives the plain structure whose 12 bytes the tests pass to MadeValue as the data of a value.
tsn_int8 int8Of(long v)
{
    return ITInt8(v);
}

// A result of -1 means that the conversion was refused, so a test must not use this helper to
// check the number -1 itself.
long valueOf(ITConversions *conv)
{
    ITInt8 v;
    return conv->ConvertTo(v) ? static_cast<long>(v) : -1;
}

} // namespace

TEST(Int8Values, ConversionsKeepTheNumberOrRefuse)
{
    ITConnection c;
    const tsn_int8 big = int8Of(5000000000L);
    MadeValue v(c, "int8", 12, &big, 12);
    ASSERT_NE(v.value, nullptr);
    EXPECT_EQ(v.printed(), "5000000000");
    double d = 0;
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 5e9);
    int i = 7;
    long l = 7;
    // Both calls must refuse for the sum to be 0, and 14 is 7 + 7, which shows both targets
    // untouched. The long is refused too, although a 64-bit long could hold 5000000000.
    EXPECT_EQ(v.conv->ConvertTo(i) + v.conv->ConvertTo(l), 0);
    EXPECT_EQ(i + l, 14);
    EXPECT_EQ(valueOf(v.conv), 5000000000L);
    EXPECT_EQ(v.datum()->DataLength(), 12);

    // The numbers sit around the limits of the targets: 70000 is above the largest short, 32767,
    // and 2147483648 is one more than the largest int.
    struct Case {
        long number;
        int toShort, toInt;
    } cases[] = {{70000, 0, 1}, {-32768, 1, 1}, {2147483647, 0, 1}, {2147483648L, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.number);
        ASSERT_EQ(v.conv->ConvertFrom(ITInt8(k.number)), 1);
        short s = 0;
        EXPECT_EQ(v.conv->ConvertTo(s), k.toShort);
        EXPECT_EQ(v.conv->ConvertTo(i), k.toInt);
    }
    EXPECT_EQ(v.conv->ConvertFrom(5000000000L), 1);
    EXPECT_EQ(valueOf(v.conv), 5000000000L);
    EXPECT_EQ(v.conv->ConvertFrom(2.9), 1);
    EXPECT_EQ(valueOf(v.conv), 2);
    EXPECT_EQ(v.conv->ConvertFrom(-2.9), 1);
    EXPECT_EQ(valueOf(v.conv), -2);
    // ConvertFrom refuses LONG_MIN, where the constructor of ITInt8 would make a NULL from it.
    EXPECT_EQ(v.conv->ConvertFrom(LONG_MIN), 0);

    // The smallest short and 32-bit numbers are numbers like any other.
    struct Whole {
        // A lambda without captures converts to a plain function pointer, so each row can fix the
        // argument type and with it the overload of ConvertFrom that is called.
        int (*convert)(ITConversions *);
        long number;
    } wholes[] = {
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<short>(-32768)); }, -32768},
        {[](ITConversions *x) { return x->ConvertFrom(INT_MIN); }, INT_MIN},
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<long>(INT_MIN)); }, INT_MIN},
        {[](ITConversions *x) { return x->ConvertFrom(LONG_MIN + 1); }, LONG_MIN + 1},
    };
    for (const Whole &w : wholes) {
        SCOPED_TRACE(w.number);
        ASSERT_EQ(w.convert(v.conv), 1);
        // The minimum of a short or an int must not be taken for a NULL marker on its way into the
        // value.
        EXPECT_EQ(v->IsNull(), 0);
        EXPECT_EQ(v.printed(), std::to_string(w.number));
        EXPECT_EQ(valueOf(v.conv), w.number);
    }

    ITString s;
    const char *p = nullptr;
    long double ld = 0;
    // Six calls are added up and the sum must be 0: this value neither gives nor takes an
    // ITString, a character pointer or a long double.
    EXPECT_EQ(v.conv->ConvertTo(s) + v.conv->ConvertTo(p) + v.conv->ConvertFrom("1") + v.conv->ConvertFrom(s) +
                  v.conv->ConvertTo(ld) + v.conv->ConvertFrom(ld),
              0);
}

TEST(Int8Values, TheInt8sOwnNullInAValueThatIsNotNull)
{
    ITConnection c;
    const tsn_int8 seven = int8Of(7);
    MadeValue v(c, "int8", 12, &seven, 12);
    MadeValue other(c, "int8", 12, &seven, 12);
    // An empty text is accepted and stores the int8's own NULL, yet the value still reports that
    // it is not NULL. It then prints as nothing, refuses conversion and differs from a value
    // holding 7.
    ASSERT_EQ(v->FromPrintable(""), 1);
    EXPECT_EQ(v->IsNull(), 0);
    EXPECT_EQ(v.printed(), "");
    EXPECT_EQ(valueOf(v.conv), -1);
    EXPECT_EQ(v->Equal(other.value), 0);

    // The rows run in order on one value, so each depends on the one before: "abc" is refused and
    // the value still prints the 31 left by "0x1F".
    struct Case {
        const char *text;
        int accepted;
        const char *printed;
    } cases[] = {{"12", 1, "12"}, {"0x1F", 1, "31"}, {"abc", 0, "31"}, {"", 1, ""}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(v->FromPrintable(k.text), k.accepted);
        EXPECT_EQ(v.printed(), k.printed);
        EXPECT_EQ(v->IsNull(), 0);
    }
    // Only the null string makes the value itself NULL, which then prints as "null" and not as an
    // empty text.
    EXPECT_EQ(v->FromPrintable(ITString::Null), 1);
    EXPECT_EQ(v->IsNull(), 1);
    EXPECT_EQ(v.printed(), "null");
}

TEST(Int8Values, SetDataAndComparisonAcrossClasses)
{
    ITConnection c;
    const tsn_int8 seven = int8Of(7);
    const int32_t sevenI = 7;
    MadeValue a(c, "int8", 12, &seven, 12);
    MadeValue b(c, "serial8", 12, &seven, 12);
    MadeValue i(c, "integer", 4, &sevenI, 4);
    MadeValue s(c, "text", -1, "7", 1);
    // Equality goes by number and not by type name or width: int8, serial8 and a 4-byte integer
    // holding 7 are equal here.
    EXPECT_EQ(a->Equal(b.value), 1);
    EXPECT_EQ(a->Equal(i.value), 1);
    EXPECT_EQ(a->Equal(s.value), 0) << "a string value does not convert to ITInt8";
    EXPECT_EQ(s->Equal(a.value), 0) << "and the int8 value gives no text";

    tsn_int8 nullInt8 = seven;
    // Through SetData the NULL sign inside the structure makes the whole value NULL, unlike the
    // empty text given to FromPrintable in the test before.
    nullInt8.sign = INT8_SIGN_NULL;
    EXPECT_EQ(a.datum()->SetData(&nullInt8, 12, nullptr), 1);
    EXPECT_EQ(a->IsNull(), 1);
    // The length has to match the 12 bytes of the structure, so 8 is refused even with the same
    // data.
    EXPECT_EQ(a.datum()->SetData(&nullInt8, 8, nullptr), 0);
    // A null pointer with length 0 is accepted and makes the value NULL; DataLength() still
    // answers 12 afterwards.
    EXPECT_EQ(b.datum()->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(b->IsNull(), 1);
    EXPECT_EQ(b.datum()->DataLength(), 12);
}
