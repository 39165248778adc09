// The non-C host-language variant of the host-variable utilities, with the stand-in runtime of another
// language (platform/hostlang): its host variables (200 text, 205 fixed point) convert through that
// runtime's routines, C host variables through the value library, and the variant's own errors are the
// statement's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "genlib/control/gentcb.h"
#include "platform/hostlang/hostlang_types.h"
#include "sqlca.h"
#include "sqli/hostvars/hostvar.h"
#include "sqltypes.h"

namespace {

// Expected both as the return value and in sqlca.sqlcode when a type has no known size.
constexpr int kUnsized = -486;

// The value is units divided by ten to the power of scale: fixed(12345, 2) is 123.45.
tsn_hl_fixed fixed(int64_t units, int16_t scale)
{
    tsn_hl_fixed f{};
    f.units = units;
    f.scale = scale;
    return f;
}

char *bytes(void *p)
{
    return static_cast<char *>(p);
}

TEST(NonCHostVariables, AnUnsizedTypeOnEitherSideGivesMinus486AndRecordsIt)
{
    struct Case {
        int source;
        int target;
    };
    // The unsized type -1 is tried as source and as target against a C type, then as source with a
    // target of the other language.
    for (const Case c : {Case{-1, CTYPE_INT}, Case{CTYPE_INT, -1}, Case{-1, TSN_HL_FIXED}}) {
        // Cleared on each pass so that the code recorded by the previous case cannot satisfy the
        // check below.
        sqlca.sqlcode = 0;
        int32_t n = 5;
        char out[16] = {};
        EXPECT_EQ(_sqvar2var(bytes(&n), c.source, sizeof n, out, c.target, sizeof out), kUnsized);
        EXPECT_EQ(sqlca.sqlcode, kUnsized);
    }
}

TEST(NonCHostVariables, FixedPointVariablesConvertWithTheirScale)
{
    struct Case {
        tsn_hl_fixed value;
        const char *text;
        double number;
    };
    // The cases cover a plain fraction, a negative value below one, scale 0, and a scale with more
    // places than the units have digits: 42 at scale 4 is 0.0042.
    for (const Case c : {Case{fixed(12345, 2), "123.45", 123.45}, Case{fixed(-5, 1), "-0.5", -0.5},
                         Case{fixed(7, 0), "7", 7}, Case{fixed(42, 4), "0.0042", 0.0042}}) {
        double out = 0;
        tsn_hl_fixed in = c.value;
        ASSERT_EQ(_sqvar2var(bytes(&in), TSN_HL_FIXED, sizeof in, bytes(&out), CTYPE_DOUBLE, sizeof out), 0)
            << c.text;
        EXPECT_DOUBLE_EQ(out, c.number);

        // The target's scale is set before the call because the conversion reads it to decide how
        // many units to store; "123.45" at scale 2 becomes 12345.
        tsn_hl_fixed back = fixed(0, c.value.scale);
        std::string text = c.text;
        // The extra one counts the terminating null that std::string keeps after its characters.
        ASSERT_EQ(_sqvar2var(text.data(), CTYPE_CHAR, static_cast<int>(text.size()) + 1, bytes(&back), TSN_HL_FIXED,
                             sizeof back),
                  0);
        EXPECT_EQ(back.units, c.value.units) << c.text;
    }
}

TEST(NonCHostVariables, AValueIsRoundedToTheScaleOfItsFixedPointTarget)
{
    char text[] = "2.345";
    tsn_hl_fixed target = fixed(0, 2);
    ASSERT_EQ(_sqvar2var(text, CTYPE_CHAR, sizeof text, bytes(&target), TSN_HL_FIXED, sizeof target), 0);
    // 2.345 lies halfway between 2.34 and 2.35. Truncation or rounding to the even digit would
    // give 234, so 235 shows that the half is rounded up.
    EXPECT_EQ(target.units, 235);
}

TEST(NonCHostVariables, BlankPaddedTextFieldsLoseAndGainTheirPadding)
{
    char field[6];
    // Copies exactly the six characters and leaves out the literal's null, since a blank-padded
    // field has no terminator and its length comes from the size argument.
    std::memcpy(field, "ab    ", sizeof field);
    char out[16] = {};
    ASSERT_EQ(_sqvar2var(field, TSN_HL_TEXT, sizeof field, out, CTYPE_STRING, sizeof out), 0);
    EXPECT_STREQ(out, "ab");

    char in[] = "xyz";
    char target[6];
    ASSERT_EQ(_sqvar2var(in, CTYPE_CHAR, sizeof in, target, TSN_HL_TEXT, sizeof target), 0);
    // The string is built with an explicit length because the target is not null-terminated; three
    // characters gain three blanks.
    EXPECT_EQ(std::string(target, sizeof target), "xyz   ");
}

TEST(NonCHostVariables, AConversionTheOtherRuntimeRefusesIsReturnedAndRecorded)
{
    // Starting from zero shows that the code found afterwards was recorded by this conversion.
    sqlca.sqlcode = 0;
    tsn_hl_fixed bad = fixed(1, 99);  // no such scale
    char out[16] = {};
    const int result = _sqvar2var(bytes(&bad), TSN_HL_FIXED, sizeof bad, out, CTYPE_CHAR, sizeof out);
    EXPECT_LT(result, 0);
    EXPECT_EQ(sqlca.sqlcode, result);
}

// A failed conversion that leaves no error number of its own is not taken for an earlier one's.
TEST(NonCHostVariables, AnErrorLeftByAnEarlierConversionIsNotThisOnes)
{
    // Plants an error number as an earlier conversion would. The refused conversion below must
    // answer -1260 instead of repeating -1213.
    set_toerrno(-1213);
    tsn_hl_fixed bad = fixed(1, 99);
    char out[16] = {};
    EXPECT_EQ(_sqvar2var(bytes(&bad), TSN_HL_FIXED, sizeof bad, out, CTYPE_CHAR, sizeof out), -1260);
}

// An indicator variable of the other language is read and written by that language's runtime, and an
// item with one is NULL when it holds -1.
TEST(NonCHostVariables, IndicatorVariablesOfTheOtherLanguageGoThroughItsRuntime)
{
    tsn_hl_fixed flag = fixed(-1, 0);
    // Starts at zero, so the -1 checked below can only come from the call.
    int16_t indicator = 0;
    EXPECT_EQ(_sqhostind(TSN_HL_FIXED, bytes(&flag), sizeof flag, &indicator), 0);
    EXPECT_EQ(indicator, -1);

    tsn_hl_fixed stored = fixed(0, 0);
    EXPECT_EQ(_sqindhost(12, TSN_HL_FIXED, bytes(&stored), sizeof stored), 0);
    EXPECT_EQ(stored.units, 12);

    int32_t number = 5;
    sqlvar_struct item{};
    item.sqltype = CTYPE_INT;
    item.sqllen = sizeof number;
    item.sqldata = bytes(&number);
    // The indicator is described by its own type, address and length, while sqlind stays null. The
    // data is a valid 5, so only flag, still -1, can make the value NULL.
    item.sqlitype = TSN_HL_FIXED;
    item.sqlidata = bytes(&flag);
    item.sqlilen = sizeof flag;
    val_t value{};
    ASSERT_EQ(_sqhostval(&item, &value), 0);
    EXPECT_LT(value.v_ind, 0) << "NULL by its indicator";
}

TEST(NonCHostVariables, ItemsOfTheOtherLanguageBecomeValuesAndTakeThemBack)
{
    // -1250 units at scale 3 is -1.25. It goes from the fixed-point item into a value, then from
    // that value into a text item.
    tsn_hl_fixed amount = fixed(-1250, 3);
    sqlvar_struct item{};
    item.sqltype = TSN_HL_FIXED;
    item.sqllen = sizeof amount;
    item.sqldata = bytes(&amount);
    val_t value{};
    ASSERT_EQ(_sqhostval(&item, &value), 0);
    // Only the low byte is compared, so higher bits in v_type do not affect the check.
    EXPECT_EQ(value.v_type & 0xFF, SQLT_DECIMAL);

    char field[8];
    sqlvar_struct text{};
    text.sqltype = TSN_HL_TEXT;
    text.sqllen = sizeof field;
    text.sqldata = field;
    int16_t indicator = 0;
    ASSERT_EQ(_sqvalhost(&value, &text, &indicator), 0);
    // The explicit length bounds the unterminated field, and stod ignores blanks around the
    // number, so the test fixes the value and not its layout.
    EXPECT_DOUBLE_EQ(std::stod(std::string(field, sizeof field)), -1.25);
}

TEST(NonCHostVariables, TheSqlTypeOfAnOtherLanguagesTypeIsThatRuntimesAnswer)
{
    EXPECT_EQ(nonC_to_sql(TSN_HL_TEXT), SQLT_CHAR);
    EXPECT_EQ(nonC_to_sql(TSN_HL_FIXED), SQLT_DECIMAL);
    // A type number that the other runtime does not map gives -1 instead of an SQL type.
    EXPECT_EQ(nonC_to_sql(207), -1);
}

}  // namespace
