// Display text of value records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "genlib/control/gentcb.h"
#include "tests/genlib/values/value_records.h"
#include "value.h"

namespace {

// The text and the return code are kept together because a failing call can still write a field,
// such as the stars of a number that is too wide.
struct Shown {
    std::string text;
    int rc;
};

// The text of v in a field of n characters (n = 0: the terminated text).
Shown shownValue(val_t v, int n, int leftjust = 1)
{
    // With n above 0 the check below reads out[n], so n has to stay under 255, where the
    // terminator sits.
    char out[256];
    std::memset(out, '#', sizeof out);
    // This terminator ends the string even when rvalstr fails without writing anything.
    out[sizeof out - 1] = '\0';
    const int rc = rvalstr(&v, out, n, leftjust);
    if (n == 0)
        return {out, rc};
    EXPECT_EQ(out[n], '#'); // nothing past the field
    return {std::string(out, static_cast<size_t>(n)), rc};
}

// Builds a numeric record from text and a precision word. The result of the conversion is not
// checked, so the text must be a valid decimal number.
val_t decValueOfPrecision(int type, const char *text, int prec)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    deccvasc(text, static_cast<int>(std::strlen(text)), &v.v_dec);
    return v;
}

TEST(DisplayText, FieldWidthsJustificationAndOverflow)
{
    const val_t v = intValue(SQLT_INTEGER, 42);
    EXPECT_EQ(shownValue(v, 5, 1).text, "42   ");
    EXPECT_EQ(shownValue(v, 5, 0).text, "   42");
    // The two digits of 42 do not fit in one character, so the field shows a star and the call
    // returns -1207.
    const Shown tooNarrow = shownValue(v, 1);
    EXPECT_EQ(tooNarrow.text, "*");
    EXPECT_EQ(tooNarrow.rc, -1207);
    // Width 0 means no field at all: the text is neither padded nor limited.
    EXPECT_EQ(shownValue(v, 0).text, "42");
}

TEST(DisplayText, EachType)
{
    // The boolean records point at these bytes rather than holding the value themselves.
    static char t = 1, f = 0;
    val_t boolTrue{}, boolFalse{};
    boolTrue.v_type = boolFalse.v_type = SQLT_BOOLEAN;
    boolTrue.v_data = &t;
    boolFalse.v_data = &f;
    val_t text{};
    text.v_type = SQLT_VARCHAR;
    // The cast is there because v_data is a plain char pointer. The literal must not be written
    // through it.
    text.v_data = const_cast<char *>("abcdef");
    text.v_len = 6;
    val_t smallfloat{};
    smallfloat.v_type = SQLT_SMALLFLOAT;
    smallfloat.v_float = 0.5f;
    val_t int8{};
    int8.v_type = SQLT_INT8;
    tsn_int8cvasc("-9223372036854775807", 20, &int8.v_int8);
    val_t dt{};
    dt.v_type = SQLT_DATETIME;
    // This qualifier keeps three fraction digits, so the parsed .12 is shown as .120.
    dt.v_prec = 0x110D;
    rstrdtime("2024-05-06 07:08:09.12", &dt.v_dec, 0x110D);
    val_t in{};
    in.v_type = SQLT_INTERVAL;
    in.v_prec = 0x0746;
    rstrinv("3 04", &in.v_dec, 0x0746);
    val_t blob{};
    blob.v_type = SQLT_BYTE;

    struct Case {
        const char *name;
        val_t value;
        std::string text;
        int rc;
    };
    // The low byte of the precision sets the decimals: 0x0502 shows 12.5 as 12.50, while 0xFF in
    // that place marks a floating DECIMAL. The interval is padded on the left to its full leading
    // field.
    const std::vector<Case> cases = {
        {"boolean true", boolTrue, "t", 0},
        {"boolean false", boolFalse, "f", 0},
        {"varchar", text, "abcdef", 0},
        {"smallint", intValue(SQLT_SMALLINT, -7), "-7", 0},
        {"serial", intValue(SQLT_SERIAL, 7), "7", 0},
        {"date", intValue(SQLT_DATE, 45000), "03/16/2023", 0},
        {"decimal with scale", decValueOfPrecision(SQLT_DECIMAL, "12.5", 0x0502), "12.50", 0},
        // A floating DECIMAL or a FLOAT shows dbfltprec places; below 1 only the significant ones.
        {"floating decimal", decValueOfPrecision(SQLT_DECIMAL, "12.5", 0x10FF), "12.5000000000000000", 0},
        {"money", decValueOfPrecision(SQLT_MONEY, "1234.5", 0x0802), "$1234.50", 0},
        {"float", floatValue(2.25), "2.2500000000000000", 0},
        {"float below 1", floatValue(0.25), "0.25", 0},
        {"float 1e200", floatValue(1e200), "1.000000e+200", 0},
        {"smallfloat", smallfloat, "0.5", 0},
        {"int8", int8, "-9223372036854775807", 0},
        {"datetime", dt, "2024-05-06 07:08:09.120", 0},
        {"interval", in, "     3 04", 0},
        {"byte", blob, "", -1260},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = shownValue(c.value, 0);
        EXPECT_EQ(s.rc, c.rc);
        // BYTE has no display text, so after its error just the return code counts.
        if (c.rc == 0) {
            EXPECT_EQ(s.text, c.text);
        }
    }
}

TEST(DisplayText, ScientificFloatsShrinkToTheField)
{
    // The full form "1.000000e+200" takes 13 characters. In a field of 12 the mantissa loses
    // digits instead of the field turning to stars, and a minus sign costs one digit more.
    EXPECT_EQ(shownValue(floatValue(1e200), 12).text, "1.0000e+200 ");
    EXPECT_EQ(shownValue(floatValue(-1e200), 12).text, "-1.000e+200 ");
}

TEST(DisplayText, NullIsBlank)
{
    val_t v = intValue(SQLT_INTEGER, 5);
    // The indicator outranks the data: the 5 is still in the record but is not shown.
    v.v_ind = -1;
    EXPECT_EQ(shownValue(v, 3).text, "   ");
    EXPECT_EQ(shownValue(v, 0).text, "");
}

TEST(DisplayText, CharactersAreCutWithoutError)
{
    val_t v{};
    v.v_type = SQLT_CHAR;
    v.v_data = const_cast<char *>("abcdef");
    v.v_len = 6;
    // Unlike a number, text that is too long is simply cut and the call returns 0.
    EXPECT_EQ(shownValue(v, 3, 0).text, "abc");
    EXPECT_EQ(shownValue(v, 3, 0).rc, 0);
    EXPECT_EQ(shownValue(v, 8, 0).text, "abcdef  "); // character text is left-justified either way
}

TEST(DisplayText, DateTextLengthIsKept)
{
    // This calls rvalstr directly because shownValue works on a copy, where the change to v_len
    // would be lost.
    val_t v = intValue(SQLT_DATE, 45000);
    char out[32];
    ASSERT_EQ(rvalstr(&v, out, 20, 1), 0);
    // The length is that of "03/16/2023", not of the 20-character field.
    EXPECT_EQ(v.v_len, 10);
}

TEST(DisplayText, SixteenDigitVariantOnlyForFloat)
{
    char out[128];
    val_t x = floatValue(0.5);
    ASSERT_EQ(rvalstr_16prec(&x, out, 0, 1), 0);
    EXPECT_STREQ(out, "0.5");
    // Other types pass through this variant with their usual text.
    val_t i = intValue(SQLT_INTEGER, 3);
    ASSERT_EQ(rvalstr_16prec(&i, out, 0, 1), 0);
    EXPECT_STREQ(out, "3");
}

TEST(DisplayText, StoredFieldsAreShownThroughTheirValue)
{
    // The bytes are read high byte first: 1 * 256 + 0 gives 256.
    char field[] = {0, 0, 1, 0};
    char out[16];
    ASSERT_EQ(rdatastr(field, SQLT_INTEGER, 4, out, 0, 1), 0);
    EXPECT_STREQ(out, "256");
    // A code that cannot be read into a value gives the same -1285 as rdataval.
    EXPECT_EQ(rdatastr(field, 60, 4, out, 0, 1), -1285);
}

} // namespace
