// Character values: text from a variable-length datum and from the bytes of a "text" value, NULL and
// empty text, numbers read from the text and written into it, comparison and compatibility.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "locale_fixture.h"
#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {

// A variable-length datum holding text, as a row hands one to the factory.
struct Varying {
    // The object owns the datum and frees it in its destructor, so it must not be copied. Declared
    // ahead of the value made from it, it is destroyed after that value.
    explicit Varying(const char *s) : var(mi_string_to_lvarchar(s)) {}
    ~Varying() { mi_var_free(var); }
    mi_lvarchar *var;
};

} // namespace

TEST(StringValues, TextArrivesFromEitherDatumForm)
{
    ITConnection c;
    Varying hello("hello");
    // A varchar is handed over as an mi_lvarchar, whereas the "text" value below gets plain bytes
    // and their count.
    MadeValue v(c, "varchar", -1, hello.var, 5);
    ASSERT_NE(v.value, nullptr);
    EXPECT_EQ(v.printed(), "hello");
    auto *out = static_cast<mi_lvarchar *>(v.datum()->Data());
    // The conversion allocates a new C string, which the caller has to release with mi_free.
    char *back = mi_lvarchar_to_string(out);
    EXPECT_STREQ(back, "hello");
    mi_free(back);

    MadeValue t(c, "text", -1, "abc", 3);
    EXPECT_EQ(t.printed(), "abc");
    EXPECT_STREQ(static_cast<const char *>(t.datum()->Data()), "abc");
    char bytes[] = "wxyz";
    EXPECT_EQ(t.datum()->SetData(bytes, 4, nullptr), 1);
    EXPECT_EQ(t.printed(), "wxyz");
    // A negative length is refused, while a length of zero is accepted and makes the value NULL.
    EXPECT_EQ(t.datum()->SetData(bytes, -1, nullptr), 0);
    EXPECT_EQ(t.datum()->SetData(bytes, 0, nullptr), 1);
    EXPECT_EQ(t->IsNull(), 1);
}

TEST(StringValues, NullEmptyAndNumbers)
{
    ITConnection c;
    MadeValue v(c, "text", -1, "x", 1, true);
    EXPECT_EQ(v.printed(), "null");
    EXPECT_EQ(v->IsNull(), 1);
    ITString s;
    const char *p = nullptr;
    int i = 0;
    // Each call returns 1 for success and 0 for refusal, so a sum of 0 shows that a NULL value
    // converts to none of the three.
    EXPECT_EQ(v.conv->ConvertTo(s) + v.conv->ConvertTo(p) + v.conv->ConvertTo(i), 0);

    EXPECT_EQ(v->FromPrintable(ITString::Null), 1);
    EXPECT_EQ(v->IsNull(), 1);
    // Empty text is a value of its own: it clears the NULL state that the null string has just
    // set.
    EXPECT_EQ(v->FromPrintable(""), 1);
    EXPECT_EQ(v->IsNull(), 0);
    // A null C string is accepted without making the value NULL, yet the text read back from it is
    // a null string.
    EXPECT_EQ(v.conv->ConvertFrom(static_cast<const char *>(nullptr)), 1);
    EXPECT_EQ(v->IsNull(), 0);
    EXPECT_EQ(v.conv->ConvertTo(s), 1);
    EXPECT_EQ(s.Data(), nullptr);

    // The flags are the expected return values. Leading blanks are allowed, but anything after the
    // digits is refused, and 70000 fits an int but not a short, whose maximum is 32767. On refusal
    // the target keeps the 0 it started with.
    struct Case {
        const char *text;
        int toShort, toInt;
        int shortValue, intValue;
    } cases[] = {
        {"42", 1, 1, 42, 42}, {"  42", 1, 1, 42, 42}, {"42 ", 0, 0, 0, 0}, {"42a", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},     {"70000", 0, 1, 0, 70000}, {"1.5e3", 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        ASSERT_EQ(v->FromPrintable(k.text), 1);
        short sh = 0;
        int in = 0;
        EXPECT_EQ(v.conv->ConvertTo(sh), k.toShort);
        EXPECT_EQ(v.conv->ConvertTo(in), k.toInt);
        EXPECT_EQ(sh, k.shortValue);
        EXPECT_EQ(in, k.intValue);
    }
    double d = 0;
    // The text refused as an integer above is a valid double.
    ASSERT_EQ(v->FromPrintable("1.5e3"), 1);
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 1500.0);

    // Each lambda calls one overload of ConvertFrom, and having no captures it converts to a plain
    // function pointer. The value 0x180000000 is 6442450944, more than 32 bits hold. Floating
    // numbers print with six significant digits, so 123456789.0 becomes 1.23457e+08.
    struct From {
        int (*convert)(ITConversions *);
        const char *printed;
        int isNull;
    } froms[] = {
        // The smallest short and 32-bit numbers are numbers like any other, whatever bytes they hold.
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<short>(-32768)); }, "-32768", 0},
        {[](ITConversions *x) { return x->ConvertFrom(INT_MIN); }, "-2147483648", 0},
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<long>(INT_MIN)); }, "-2147483648", 0},
        {[](ITConversions *x) { return x->ConvertFrom(0x180000000L); }, "6442450944", 0},
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<short>(-32767)); }, "-32767", 0},
        {[](ITConversions *x) { return x->ConvertFrom(2.0); }, "2", 0},
        {[](ITConversions *x) { return x->ConvertFrom(0.1f); }, "0.1", 0},
        {[](ITConversions *x) { return x->ConvertFrom(123456789.0); }, "1.23457e+08", 0},
    };
    for (const From &f : froms) {
        ASSERT_EQ(f.convert(v.conv), 1);
        EXPECT_EQ(v->IsNull(), f.isNull);
        if (f.printed != nullptr) {
            EXPECT_EQ(v.printed(), f.printed);
        }
    }
    long double ld = 0;
    ITInt8 big;
    // Neither long double nor ITInt8 is supported in either direction, so all four calls return 0.
    EXPECT_EQ(v.conv->ConvertTo(ld) + v.conv->ConvertTo(big) + v.conv->ConvertFrom(ld) + v.conv->ConvertFrom(big), 0);
}

TEST(StringValues, ComparisonAndCompatibility)
{
    ITConnection c;
    const int32_t five = 5;
    MadeValue five_i(c, "integer", 4, &five, 4);
    MadeValue raw(c, "opaque_thing", 4, &five, 4);
    MadeValue s(c, "text", -1, "5", 1);
    MadeValue s05(c, "text", -1, "05", 2);
    MadeValue later(c, "text", -1, "6", 1);
    EXPECT_EQ(s->Equal(five_i.value), 1);
    // With the string on the left the comparison is by text, so "05" differs from the integer's
    // "5" although the numbers are equal.
    EXPECT_EQ(s05->Equal(five_i.value), 0);
    EXPECT_EQ(five_i->Equal(s.value), 1) << "the string converts to long";
    EXPECT_EQ(s->LessThan(later.value), 1);
    EXPECT_EQ(s->CompatibleType(five_i.value), 1);
    EXPECT_EQ(s->CompatibleType(raw.value), 0);
}

TEST(StringValues, DataLengthCountsCharactersOfTheClientLocale)
{
    ASSERT_TRUE(objif_test::useLocale("ja_JP.utf8"));
    {
        // The inner block destroys the value and the connection before the locale changes back.
        ITConnection c;
        // Three characters of three bytes each: the value is made from 9 bytes, and DataLength has
        // to answer 3.
        const char *threeKana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
        MadeValue v(c, "text", -1, threeKana, static_cast<long>(std::strlen(threeKana)));
        EXPECT_EQ(v.datum()->DataLength(), 3);
    }
    // The locale outlives the test, so the default is put back for the tests that follow.
    objif_test::useLocale(nullptr);
}
