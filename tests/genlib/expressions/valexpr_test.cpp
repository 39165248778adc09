// Operators of value expressions: the computation type and result precision of every type pair, the
// values and errors of comparison and arithmetic, three-valued logic, the date functions, and the
// numeric and date results against Python's decimal and datetime.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/genlib/date_env_fixture.h"
#include "genlib/control/gentcb.h"
#include "tests/genlib/numtext_fixture.h"
#include "tests/genlib/expressions/valexpr_fixture.h"

using valexpr_test::Maker;
using valexpr_test::resultText;
using valexpr_test::typeName;

namespace {

// TU_DTENCODE packs a qualifier into one precision word: the high byte counts the digits, the next
// four bits hold the first field and the last four the last field. YEAR TO DAY has 4 + 2 + 2 = 8
// digits, runs from field 0 to field 4, and so becomes 0x0804. The DATETIME rows of the tables
// below pass these words where numeric rows pass digits and scale.
constexpr int kYearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
constexpr int kExprYearToSecond = TU_DTENCODE(TU_YEAR, TU_SECOND);
constexpr int kHourToMinute = TU_DTENCODE(TU_HOUR, TU_MINUTE);

// Pairs the operator names written in the operator table and in the Python case file with the
// codes the library takes.
struct OperatorName {
    const char *name;
    int oper;
};

constexpr OperatorName kOperators[] = {
    {"add", EXOP_ADD}, {"sub", EXOP_SUB}, {"mul", EXOP_MUL}, {"div", EXOP_DIV}, {"eq", EXOP_EQ},
    {"ne", EXOP_NE},   {"le", EXOP_LE},   {"lt", EXOP_LT},   {"ge", EXOP_GE},   {"gt", EXOP_GT},
};

// Linear lookup by exact, case-sensitive name. operatorCode serves binary operators only; unary
// minus, the null tests and the date functions are called directly by their own tests.
int operatorCode(const std::string &name)
{
    for (const OperatorName &o : kOperators)
        if (name == o.name)
            return o.oper;
    // No operator matched. apply() sends a code it does not know to excmp, so a misspelt name in a
    // table shows up as a comparison called with -1, not as a skipped case.
    return -1;
}

// Applies a binary operator: arithmetic or comparison.
int apply(int oper, val_t *a, val_t *b, val_t *out)
{
    // Arithmetic has one entry point per operator, while the six comparisons share excmp and are
    // told apart by the code passed as its first argument. The return value is the library's own:
    // 0 on success, a negative error code in the failing rows of the operator table.
    switch (oper) {
    case EXOP_ADD: return exadd(a, b, out);
    case EXOP_SUB: return exsub(a, b, out);
    case EXOP_MUL: return exmul(a, b, out);
    case EXOP_DIV: return exdiv(a, b, out);
    default: return excmp(oper, a, b, out);
    }
}

// True when the result holds the expected value: numerically for DECIMAL and MONEY, by text otherwise.
::testing::AssertionResult holdsValue(val_t &r, const std::string &expected)
{
    // The type word can carry flags beside the type, such as SQLT_NONULL, so they are masked off
    // before the type is compared.
    const int type = r.v_type & SQLT_TYPEMASK;
    // A negative indicator marks NULL, whose decimal holds no number to compare; such a result
    // goes to the text branch and matches the word "NULL". Numeric comparison makes the scale
    // irrelevant: 2.5 matches 2.50, which as text would differ.
    if (r.v_ind >= 0 && (type == SQLT_DECIMAL || type == SQLT_MONEY)) {
        dec_t want;
        // Parsing the expected text can fail too. If a row expects "NULL" but the operator returns
        // a real number, control comes here with "NULL" as the number, and the failure message is
        // this one instead of the usual got/want pair.
        if (deccvasc(expected.c_str(), static_cast<int>(expected.size()), &want) != 0)
            return ::testing::AssertionFailure() << "bad expected number " << expected;
        if (deccmp(&r.v_dec, &want) == 0)
            return ::testing::AssertionSuccess();
    } else if (resultText(r) == expected) {
        return ::testing::AssertionSuccess();
    }
    // Reached by both branches: a decimal that compares unequal falls out of the first one and is
    // reported here as text.
    return ::testing::AssertionFailure() << "got " << resultText(r) << ", want " << expected;
}

// Scope guard for the global calculation mode. The setter returns the mode it replaces, which the
// constructor keeps and the destructor puts back, so the mode is restored even when an ASSERT
// leaves the test early. Without this, one failing test would change the computation types that
// later tests see. Guards nest correctly because each restores what it found.
class DecimalCalc {
public:
    explicit DecimalCalc(int mode) : previous_(tsn_ex_decimal_calc(mode)) {}
    ~DecimalCalc() { tsn_ex_decimal_calc(previous_); }

private:
    int previous_;
};

} // namespace

// extype answers which type the two operands are converted to before the operator runs, which is
// not always the type of the result. DATE minus DATE computes in DATE here, yet the operator table
// expects an INTEGER number of days from exsub. Several pairs appear under more than one operator
// because arithmetic and comparison choose differently: two SMALLINTs add in DECIMAL but compare
// in SMALLINT.
TEST(ValueExpressions, ComputationTypeOfEveryKindPair)
{
    struct Cell {
        // Unary minus has a single operand, so its rows repeat the same type in ta and tb. The
        // last row adds SQLT_NONULL to ta to show that the flag does not influence the choice.
        int ta, tb, oper, type;
    };
    const Cell cells[] = {
        // Integers compute in DECIMAL for arithmetic and keep their width for comparison.
        {SQLT_SMALLINT, SQLT_SMALLINT, EXOP_ADD, SQLT_DECIMAL},
        {SQLT_SMALLINT, SQLT_SMALLINT, EXOP_EQ, SQLT_SMALLINT},
        {SQLT_SMALLINT, SQLT_INTEGER, EXOP_EQ, SQLT_INTEGER},
        {SQLT_SERIAL, SQLT_SMALLINT, EXOP_LT, SQLT_INTEGER},
        {SQLT_INTEGER, SQLT_INT8, EXOP_EQ, SQLT_INT8},
        {SQLT_SERIAL8, SQLT_INT8, EXOP_MUL, SQLT_DECIMAL},
        {SQLT_SMALLINT, SQLT_SMALLINT, EXOP_NEG, SQLT_SMALLINT},
        {SQLT_INT8, SQLT_INT8, EXOP_NEG, SQLT_INT8},
        // Text: byte order with text, national order with national text, a number with numbers.
        {SQLT_CHAR, SQLT_VARCHAR, EXOP_EQ, SQLT_CHAR},
        {SQLT_CHAR, SQLT_NCHAR, EXOP_EQ, SQLT_NCHAR},
        {SQLT_NVARCHAR, SQLT_NCHAR, EXOP_EQ, SQLT_NCHAR},
        {SQLT_CHAR, SQLT_INTEGER, EXOP_EQ, SQLT_DECIMAL},
        {SQLT_CHAR, SQLT_CHAR, EXOP_ADD, SQLT_DECIMAL},
        {SQLT_NCHAR, SQLT_SMALLINT, EXOP_EQ, SQLT_DECIMAL},
        {SQLT_CHAR, SQLT_FLOAT, EXOP_EQ, SQLT_FLOAT},
        {SQLT_CHAR, SQLT_SMALLFLOAT, EXOP_EQ, SQLT_SMALLFLOAT},
        {SQLT_CHAR, SQLT_DATE, EXOP_EQ, SQLT_DATE},
        {SQLT_CHAR, SQLT_DATETIME, EXOP_EQ, SQLT_DATETIME},
        {SQLT_CHAR, SQLT_INTERVAL, EXOP_LT, SQLT_INTERVAL},
        // Floating point.
        {SQLT_FLOAT, SQLT_INTEGER, EXOP_ADD, SQLT_FLOAT},
        {SQLT_SMALLFLOAT, SQLT_SMALLFLOAT, EXOP_ADD, SQLT_FLOAT},
        {SQLT_SMALLFLOAT, SQLT_SMALLFLOAT, EXOP_NEG, SQLT_SMALLFLOAT},
        {SQLT_FLOAT, SQLT_DECIMAL, EXOP_EQ, SQLT_FLOAT},
        {SQLT_SMALLFLOAT, SQLT_DECIMAL, EXOP_DIV, SQLT_FLOAT},
        // Money: a ratio of two amounts is a plain number.
        {SQLT_MONEY, SQLT_MONEY, EXOP_DIV, SQLT_DECIMAL},
        {SQLT_MONEY, SQLT_MONEY, EXOP_ADD, SQLT_MONEY},
        {SQLT_MONEY, SQLT_INTEGER, EXOP_MUL, SQLT_MONEY},
        {SQLT_FLOAT, SQLT_MONEY, EXOP_EQ, SQLT_FLOAT},
        {SQLT_DECIMAL, SQLT_MONEY, EXOP_LT, SQLT_MONEY},
        // Dates and times.
        {SQLT_DATE, SQLT_DATE, EXOP_SUB, SQLT_DATE},
        {SQLT_DATE, SQLT_INTEGER, EXOP_ADD, SQLT_DATE},
        {SQLT_DATE, SQLT_FLOAT, EXOP_ADD, SQLT_DATE},
        {SQLT_DATE, SQLT_INTERVAL, EXOP_ADD, SQLT_DATETIME},
        {SQLT_DATE, SQLT_DATETIME, EXOP_SUB, SQLT_INTERVAL},
        {SQLT_DATETIME, SQLT_DATETIME, EXOP_SUB, SQLT_INTERVAL},
        {SQLT_DATETIME, SQLT_INTERVAL, EXOP_SUB, SQLT_DATETIME},
        {SQLT_INTERVAL, SQLT_DATETIME, EXOP_ADD, SQLT_DATETIME},
        {SQLT_DATETIME, SQLT_DATE, EXOP_EQ, SQLT_DATETIME},
        {SQLT_INTERVAL, SQLT_INTERVAL, EXOP_ADD, SQLT_INTERVAL},
        {SQLT_INTERVAL, SQLT_DECIMAL, EXOP_MUL, SQLT_INTERVAL},
        {SQLT_DATETIME, SQLT_DATETIME, EXOP_NEG, SQLT_DATETIME},
        // Types no operator computes in.
        {SQLT_BYTE, SQLT_TEXT, EXOP_EQ, SQLT_SMALLINT},
        {SQLT_BOOLEAN, SQLT_BOOLEAN, EXOP_ADD, SQLT_DECIMAL},
        {SQLT_INTEGER | SQLT_NONULL, SQLT_DECIMAL, EXOP_EQ, SQLT_DECIMAL},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(extype(c.ta, c.tb, c.oper), c.type)
            << typeName(c.ta) << " op " << c.oper << " " << typeName(c.tb);
}

TEST(ValueExpressions, FloatArithmeticComputesInDecimalUnderDecimalMode)
{
    // The default mode must be in force here, otherwise the contrast with the block below proves
    // nothing.
    EXPECT_EQ(extype(SQLT_FLOAT, SQLT_FLOAT, EXOP_ADD), SQLT_FLOAT);
    {
        DecimalCalc mode(1);
        EXPECT_EQ(extype(SQLT_FLOAT, SQLT_FLOAT, EXOP_ADD), SQLT_DECIMAL);
        // Negation is affected differently from addition: under this mode SMALLFLOAT widens to
        // FLOAT rather than moving to DECIMAL. In the default mode the pair table expects it to
        // stay SMALLFLOAT.
        EXPECT_EQ(extype(SQLT_SMALLFLOAT, SQLT_SMALLFLOAT, EXOP_NEG), SQLT_FLOAT);
        EXPECT_EQ(extype(SQLT_FLOAT, SQLT_INTEGER, EXOP_EQ), SQLT_FLOAT); // comparisons stay in FLOAT
        Maker make;
        val_t a = make.make("FLOAT", 0, "0.1"), b = make.make("FLOAT", 0, "0.2"), out{};
        ASSERT_EQ(exadd(&a, &b, &out), 0);
        EXPECT_EQ(out.v_type, SQLT_DECIMAL);
        // 0x11 is 17 digits and 0xFF marks a floating scale. The word is the same one that FLOAT
        // plus FLOAT yields in the default mode, so only the type of the result changes with the
        // mode.
        EXPECT_EQ(out.v_prec, 0x11FF);
        // The setter reports the mode it replaces, so setting 1 again both changes nothing and
        // proves that mode 1 was active.
        EXPECT_EQ(tsn_ex_decimal_calc(1), 1);
    }
    // Runs after the guard has been destroyed. Getting 0 back shows that the destructor restored
    // the default.
    EXPECT_EQ(tsn_ex_decimal_calc(0), 0);
}

// exprec works on precision words and type codes alone, without any values. For numbers the high
// byte is the total of digits and the low byte the scale, with 0xFF for a floating scale. Adding
// 0x0502 and 0x0401 keeps the larger integer part, 3 digits, and the larger scale, 2, and adds one
// digit for a carry: 0x0602.
TEST(ValueExpressions, ResultPrecisionWords)
{
    const int ys = kExprYearToSecond;
    // Products add digits and scales, within limits. INTEGER 0x0A00 times DECIMAL 0x0200 gives 10
    // + 2 digits, 0x0C00. Two DECIMALs of 0x0502 and 0x0401 would need only 9 digits but get at
    // least 16, hence 0x1003. With 31 + 31 digits the total stops at 32, 0x2000. Division has a
    // floating scale: 16 digits for short operands, 32 when both have 16 digits already.
    const struct {
        // pa and pb are read according to ta and tb: digits and scale for numbers, a qualifier for
        // DATETIME and INTERVAL, and 0 where the type brings no word of its own, as for DATE,
        // FLOAT and text in these rows. Operand order can matter. INTERVAL times SMALLINT widens
        // the leading field to 9 digits, while SMALLINT times INTERVAL keeps the qualifier of the
        // interval.
        int pa, pb, oper, ta, tb, expected;
    } cases[] = {
        {0x0500, 0x0500, EXOP_ADD, SQLT_SMALLINT, SQLT_SMALLINT, 0x0600},
        {0x0502, 0x0401, EXOP_MUL, SQLT_DECIMAL, SQLT_DECIMAL, 0x1003},
        {0x0502, 0x0401, EXOP_ADD, SQLT_DECIMAL, SQLT_DECIMAL, 0x0602},
        {0x0502, 0x0401, EXOP_SUB, SQLT_DECIMAL, SQLT_DECIMAL, 0x0602},
        {0x0502, 0x0401, EXOP_DIV, SQLT_DECIMAL, SQLT_DECIMAL, 0x10FF},
        {0x1008, 0x1008, EXOP_DIV, SQLT_DECIMAL, SQLT_DECIMAL, 0x20FF},
        {0x1F00, 0x1F00, EXOP_MUL, SQLT_DECIMAL, SQLT_DECIMAL, 0x2000},
        {0x1E0A, 0x0A05, EXOP_MUL, SQLT_DECIMAL, SQLT_DECIMAL, 0x20FF}, // 25 + 15 digits: floating
        {0x0A00, 0x0200, EXOP_MUL, SQLT_INTEGER, SQLT_DECIMAL, 0x0C00},
        {0x0502, 0, EXOP_ADD, SQLT_DECIMAL, SQLT_FLOAT, 0x11FF},
        {0x0502, 0, EXOP_ADD, SQLT_DECIMAL, SQLT_SMALLFLOAT, 0x09FF},
        {0x05FF, 0x0502, EXOP_MUL, SQLT_DECIMAL, SQLT_DECIMAL, 0x10FF},
        {0x0A00, 0, EXOP_EQ, SQLT_INTEGER, SQLT_CHAR, 0x0AFF}, // text makes the scale floating
        {0x0702, 0x0702, EXOP_NEG, SQLT_MONEY, SQLT_MONEY, 0x0702},
        // Dates and times.
        {kYearToDay, kHourToMinute, EXOP_EQ, SQLT_DATETIME, SQLT_DATETIME, 0x0C08},
        {kHourToMinute, kYearToDay, EXOP_LT, SQLT_DATETIME, SQLT_DATETIME, 0x0C08},
        {TU_DTENCODE(TU_MONTH, TU_DAY), kHourToMinute, EXOP_EQ, SQLT_DATETIME, SQLT_DATETIME, 0x0828},
        {0, kHourToMinute, EXOP_EQ, SQLT_DATE, SQLT_DATETIME, 0x0C08},
        {ys, ys, EXOP_SUB, SQLT_DATETIME, SQLT_DATETIME, TU_ENCODE(14, TU_DAY, TU_SECOND)},
        {kHourToMinute, kHourToMinute, EXOP_SUB, SQLT_DATETIME, SQLT_DATETIME, kHourToMinute},
        {ys, 0, EXOP_SUB, SQLT_DATETIME, SQLT_DATE, TU_ENCODE(14, TU_DAY, TU_SECOND)},
        {0, ys, EXOP_SUB, SQLT_DATE, SQLT_DATETIME, TU_ENCODE(8, TU_DAY, TU_DAY)},
        {ys, TU_IENCODE(3, TU_DAY, TU_HOUR), EXOP_ADD, SQLT_DATETIME, SQLT_INTERVAL, ys},
        {TU_IENCODE(3, TU_DAY, TU_HOUR), ys, EXOP_ADD, SQLT_INTERVAL, SQLT_DATETIME, ys},
        {0, TU_IENCODE(3, TU_DAY, TU_HOUR), EXOP_ADD, SQLT_DATE, SQLT_INTERVAL, kYearToDay},
        {TU_IENCODE(3, TU_DAY, TU_HOUR), TU_IENCODE(5, TU_HOUR, TU_SECOND), EXOP_LT, SQLT_INTERVAL,
         SQLT_INTERVAL, TU_IENCODE(3, TU_DAY, TU_SECOND)},
        {TU_IENCODE(3, TU_HOUR, TU_HOUR), TU_IENCODE(5, TU_HOUR, TU_SECOND), EXOP_EQ, SQLT_INTERVAL,
         SQLT_INTERVAL, TU_IENCODE(5, TU_HOUR, TU_SECOND)},
        {TU_IENCODE(3, TU_DAY, TU_HOUR), 0x0500, EXOP_MUL, SQLT_INTERVAL, SQLT_SMALLINT,
         TU_IENCODE(9, TU_DAY, TU_HOUR)},
        {TU_ENCODE(3, TU_FRAC, TU_F3), 0x0500, EXOP_MUL, SQLT_INTERVAL, SQLT_SMALLINT,
         TU_ENCODE(12, TU_SECOND, TU_F3)},
        {0x0500, TU_IENCODE(3, TU_DAY, TU_HOUR), EXOP_MUL, SQLT_SMALLINT, SQLT_INTERVAL,
         TU_IENCODE(3, TU_DAY, TU_HOUR)},
        {TU_IENCODE(3, TU_DAY, TU_HOUR), 0x0500, EXOP_DIV, SQLT_INTERVAL, SQLT_SMALLINT,
         TU_IENCODE(3, TU_DAY, TU_HOUR)},
    };
    // These three values exist only for the exdtqual checks; the cases above need none.
    Maker make;
    val_t stamp = make.make("DATETIME", ys, "2024-01-01 00:00:00"), number = make.make("DECIMAL", 0x502, "1"),
          span = make.make("INTERVAL", TU_IENCODE(3, TU_DAY, TU_HOUR), "1 00");
    // exdtqual picks the qualifier that governs a pair: the DATETIME's one ahead of the
    // INTERVAL's, the INTERVAL's ahead of a number's word, and the plain numeric word when neither
    // operand is a time value.
    EXPECT_EQ(exdtqual(&stamp, &span), ys);
    EXPECT_EQ(exdtqual(&number, &span), TU_IENCODE(3, TU_DAY, TU_HOUR));
    EXPECT_EQ(exdtqual(&number, &number), 0x502);
    // Comparing YEAR TO DAY with HOUR TO MINUTE needs a qualifier that covers both, in either
    // order: YEAR TO MINUTE, with 4 + 2 + 2 + 2 + 2 = 12 digits, which is 0x0C08. MONTH TO DAY
    // with HOUR TO MINUTE starts at the month instead and gives 8 digits, 0x0828.
    for (const auto &c : cases)
        EXPECT_EQ(exprec(c.pa, c.pb, c.oper, c.ta, c.tb), c.expected)
            << std::hex << c.pa << " " << typeName(c.ta) << " op " << std::dec << c.oper << " " << std::hex
            << c.pb << " " << typeName(c.tb);
}

// Each row runs one operator from text literals to the final value, through the same apply and
// holdsValue that the Python cases use. A row fixes the return code, the result type, where given
// the precision word, and the value. Failing rows matter as much as the others: after an
// arithmetic error the result is still typed and is NULL, whereas a failed comparison gives 0 with
// a SMALLINT type.
TEST(ValueExpressions, OperatorTableOfValuesAndErrors)
{
    const int ys = kExprYearToSecond;
    // The 2 counts the digits of the leading field only. Interval text is padded to that many
    // digits plus a place for the sign, which explains the blanks in the expected values: 44 hours
    // minus 45 hours is " -0 01", and 36 hours times 0.5 is "  0 18".
    const int dayHour = TU_IENCODE(2, TU_DAY, TU_HOUR);
    // Year-month and day-time intervals have no common unit, because months differ in length.
    // Comparing 1-00 with 365 days is therefore the error -1266, not a false result.
    const int yearMonth = TU_IENCODE(4, TU_YEAR, TU_MONTH);
    const struct {
        const char *op;
        const char *ta;
        int pa;
        // The literal "NULL" stands for a NULL operand, in the operands as well as in the expected
        // value. Blank text used as a number also leads to NULL in arithmetic, without an error,
        // unlike text such as "12x", which gives -1213.
        const char *a;
        const char *tb;
        int pb;
        const char *b;
        // Zero also for NULL operands, which are not errors. Division by zero is -1202 for
        // DECIMAL, FLOAT, DATE and INTERVAL alike, and a DATE pushed past 9999-12-31 is -1210.
        int rc;
        const char *type; // result type (a comparison gives SMALLINT)
        int prec;         // -1: not checked
        // DECIMAL quotients are rounded at 16 significant digits: 1/3 ends in 3, but 2/3 ends in
        // 7. Comparisons give "1", "0" or "NULL". Character comparison pads the shorter side with
        // blanks, so "ab" is less than "ab!" since a blank sorts below "!", yet not less than "ab"
        // followed by a tab, which sorts below a blank.
        const char *value;
    } cases[] = {
        {"add", "SMALLINT", 0x500, "3", "SMALLINT", 0x500, "4", 0, "DECIMAL", 0x0600, "7"},
        {"mul", "DECIMAL", 0x502, "123.45", "DECIMAL", 0x401, "-2.5", 0, "DECIMAL", 0x1003, "-308.625"},
        {"div", "DECIMAL", 0x502, "1", "DECIMAL", 0x401, "3", 0, "DECIMAL", 0x10FF, "0.3333333333333333"},
        {"div", "DECIMAL", 0x502, "2", "DECIMAL", 0x401, "3", 0, "DECIMAL", 0x10FF, "0.6666666666666667"},
        {"div", "DECIMAL", 0x502, "1.5", "DECIMAL", 0x401, "0", -1202, "DECIMAL", 0x10FF, "NULL"},
        {"div", "MONEY", 0x702, "10.00", "MONEY", 0x702, "4.00", 0, "DECIMAL", 0x10FF, "2.5"},
        {"mul", "MONEY", 0x702, "10.25", "INTEGER", 0xA00, "3", 0, "MONEY", 0x1102, "30.75"},
        {"add", "CHAR", 0, "12.5", "INTEGER", 0xA00, "3", 0, "DECIMAL", 0x11FF, "15.5"},
        {"add", "CHAR", 0, "12x", "INTEGER", 0xA00, "3", -1213, "DECIMAL", -1, "NULL"},
        {"mul", "INTEGER", 0xA00, "3", "VARCHAR", 0, "  ", 0, "DECIMAL", -1, "NULL"}, // blank text is no number
        {"add", "FLOAT", 0, "1.5", "FLOAT", 0, "2.25", 0, "FLOAT", 0x11FF, "3.75"},
        {"mul", "FLOAT", 0, "1e300", "FLOAT", 0, "1e300", -1223, "FLOAT", -1, "NULL"},
        {"div", "FLOAT", 0, "1", "INTEGER", 0xA00, "0", -1202, "FLOAT", -1, "NULL"},
        {"sub", "FLOAT", 0, "1", "CHAR", 0, "abc", -1213, "FLOAT", -1, "NULL"},
        {"add", "INT8", 0x1300, "9000000000", "INT8", 0x1300, "9000000000", 0, "DECIMAL", 0x1400, "18000000000"},
        // DATE: a difference of dates counts days; a date moved by days stays a date.
        {"sub", "DATE", 0xA00, "2024-03-01", "DATE", 0xA00, "2024-02-01", 0, "INTEGER", -1, "29"},
        {"sub", "DATE", 0xA00, "2024-03-01", "INTEGER", 0xA00, "5", 0, "DATE", -1, "2024-02-25"},
        {"add", "INTEGER", 0xA00, "1", "DATE", 0xA00, "2024-02-29", 0, "DATE", -1, "2024-03-01"},
        {"div", "DATE", 0xA00, "2024-03-01", "INTEGER", 0xA00, "0", -1202, "INTEGER", -1, "NULL"},
        {"add", "DATE", 0xA00, "9999-12-31", "INTEGER", 0xA00, "1", -1210, "DATE", -1, "NULL"},
        {"mul", "DATE", 0xA00, "9999-12-31", "DATE", 0xA00, "9999-12-31", -1210, "DATE", -1, "NULL"},
        // DATETIME and INTERVAL.
        {"add", "DATETIME", ys, "2024-02-28 23:00:00", "INTERVAL", dayHour, "1 02", 0, "DATETIME", ys,
         "2024-03-01 01:00:00"},
        {"add", "INTERVAL", dayHour, "1 02", "DATETIME", ys, "2024-02-28 23:00:00", 0, "DATETIME", ys,
         "2024-03-01 01:00:00"},
        {"sub", "DATETIME", ys, "2024-03-01 01:00:00", "INTERVAL", dayHour, "1 02", 0, "DATETIME", ys,
         "2024-02-28 23:00:00"},
        {"sub", "INTERVAL", dayHour, "1 02", "DATETIME", ys, "2024-02-28 23:00:00", -1260, "DATETIME", -1, "NULL"},
        {"add", "DATE", 0xA00, "2024-01-31", "INTERVAL", TU_IENCODE(2, TU_DAY, TU_DAY), "1", 0, "DATETIME",
         kYearToDay, "2024-02-01"},
        {"mul", "DATETIME", ys, "2024-02-28 23:00:00", "INTEGER", 0xA00, "2", -1260, "DATETIME", -1, "NULL"},
        {"sub", "DATETIME", ys, "2024-03-01 12:00:00", "DATE", 0xA00, "2024-02-28", 0, "INTERVAL",
         TU_ENCODE(14, TU_DAY, TU_SECOND), "        2 12:00:00"},
        {"sub", "DATE", 0xA00, "2024-03-01", "DATETIME", ys, "2024-02-28 12:00:00", 0, "INTERVAL",
         TU_ENCODE(8, TU_DAY, TU_DAY), "        2"},
        {"add", "INTERVAL", dayHour, "1 20", "INTERVAL", dayHour, "-0 21", 0, "INTERVAL", dayHour, "  0 23"},
        {"sub", "INTERVAL", dayHour, "1 20", "INTERVAL", TU_IENCODE(2, TU_HOUR, TU_HOUR), "45", 0, "INTERVAL",
         dayHour, " -0 01"},
        {"mul", "INTERVAL", dayHour, "1 12", "INTEGER", 0xA00, "3", 0, "INTERVAL", TU_IENCODE(9, TU_DAY, TU_HOUR),
         "         4 12"},
        {"mul", "DECIMAL", 0x502, "0.5", "INTERVAL", dayHour, "1 12", 0, "INTERVAL", dayHour, "  0 18"},
        {"div", "INTERVAL", dayHour, "3 00", "INTEGER", 0xA00, "4", 0, "INTERVAL", dayHour, "  0 18"},
        {"div", "INTERVAL", dayHour, "3 00", "INTEGER", 0xA00, "0", -1202, "INTERVAL", -1, "NULL"},
        {"mul", "INTERVAL", dayHour, "3 00", "INTERVAL", dayHour, "1 00", -1260, "INTERVAL", -1, "NULL"},
        // NULL operands give NULL results of the computed type.
        {"add", "DECIMAL", 0x502, "NULL", "INTEGER", 0xA00, "3", 0, "DECIMAL", 0x0D02, "NULL"},
        {"sub", "DATE", 0xA00, "2024-03-01", "DATE", 0xA00, "NULL", 0, "INTEGER", -1, "NULL"},
        {"mul", "INTERVAL", dayHour, "NULL", "INTEGER", 0xA00, "3", 0, "INTERVAL", -1, "NULL"},
        // Comparisons.
        {"eq", "CHAR", 0, "ab", "VARCHAR", 0, "ab   ", 0, "SMALLINT", -1, "1"},
        {"lt", "CHAR", 0, "ab", "CHAR", 0, "ab!", 0, "SMALLINT", -1, "1"},
        {"lt", "CHAR", 0, "ab", "CHAR", 0, "ab\t", 0, "SMALLINT", -1, "0"}, // shorter text is blank-padded
        {"gt", "CHAR", 0, "10", "INTEGER", 0xA00, "9", 0, "SMALLINT", -1, "1"},
        {"gt", "CHAR", 0, "10", "CHAR", 0, "9", 0, "SMALLINT", -1, "0"},
        {"eq", "CHAR", 0, "1x", "INTEGER", 0xA00, "1", -1213, "SMALLINT", -1, "0"},
        {"eq", "NCHAR", 0, "abc", "NCHAR", 0, "abc  ", 0, "SMALLINT", -1, "1"},
        {"ne", "SMALLINT", 0x500, "-3", "INTEGER", 0xA00, "-3", 0, "SMALLINT", -1, "0"},
        {"le", "INT8", 0x1300, "-9000000000", "INTEGER", 0xA00, "7", 0, "SMALLINT", -1, "1"},
        {"ge", "SMALLFLOAT", 0, "0.1", "FLOAT", 0, "0.1", 0, "SMALLINT", -1, "1"},
        {"gt", "FLOAT", 0, "0.1", "SMALLFLOAT", 0, "0.1", 0, "SMALLINT", -1, "0"},
        {"eq", "FLOAT", 0, "1", "CHAR", 0, "   ", 0, "SMALLINT", -1, "NULL"},
        {"lt", "CHAR", 0, "   ", "FLOAT", 0, "1", 0, "SMALLINT", -1, "1"},
        {"eq", "MONEY", 0x702, "1.50", "DECIMAL", 0x502, "1.5", 0, "SMALLINT", -1, "1"},
        {"lt", "DATE", 0xA00, "2024-02-29", "CHAR", 0, "03/01/2024", 0, "SMALLINT", -1, "1"},
        {"eq", "DATE", 0xA00, "2024-02-29", "DATETIME", ys, "2024-02-29 00:00:00", 0, "SMALLINT", -1, "1"},
        {"eq", "DATETIME", kYearToDay, "2024-02-29", "DATETIME", kHourToMinute, "00:00", 0, "SMALLINT", -1, "0"},
        {"lt", "INTERVAL", dayHour, "1 00", "INTERVAL", TU_IENCODE(3, TU_HOUR, TU_HOUR), "25", 0, "SMALLINT", -1,
         "1"},
        {"eq", "INTERVAL", yearMonth, "1-00", "INTERVAL", TU_IENCODE(3, TU_DAY, TU_HOUR), "365 00", -1266, "SMALLINT", -1, "0"},
        {"eq", "INTEGER", 0xA00, "NULL", "INTEGER", 0xA00, "1", 0, "SMALLINT", -1, "NULL"},
        {"eq", "BYTE", 0, "x", "BYTE", 0, "y", -608, "SMALLINT", -1, "0"}, // no operator compares blobs
    };
    for (const auto &c : cases) {
        Maker make;
        val_t a = make.make(c.ta, c.pa, c.a), b = make.make(c.tb, c.pb, c.b), out{};
        // A literal that cannot be converted stops the test here, so that a mistake in the table
        // is not mistaken for a wrong operator result.
        ASSERT_TRUE(make.ok()) << c.a << " " << c.b;
        const std::string what = std::string(c.ta) + " " + c.a + " " + c.op + " " + c.tb + " " + c.b;
        EXPECT_EQ(apply(operatorCode(c.op), &a, &b, &out), c.rc) << what;
        EXPECT_EQ(typeName(out.v_type), c.type) << what;
        if (c.prec >= 0) {
            // Compares the low 16 bits, which hold the whole precision word: digits or qualifier
            // length above, scale or field codes below.
            EXPECT_EQ(out.v_prec & 0xFFFF, c.prec) << what;
        }
        EXPECT_TRUE(holdsValue(out, c.value)) << what;
    }
}

// Callers may pass an operand as the output, so an operator has to finish reading both operands
// before it writes the result. The steps build on each other: 1.25 + 2.5 leaves 3.75 in a, and its
// square is 14.0625.
TEST(ValueExpressions, ResultMayBeAnOperand)
{
    Maker make;
    val_t a = make.make("DECIMAL", 0x502, "1.25"), b = make.make("DECIMAL", 0x502, "2.5");
    ASSERT_EQ(exadd(&a, &b, &a), 0);
    EXPECT_TRUE(holdsValue(a, "3.75"));
    // The hardest case of sharing: both operands and the result are one object.
    ASSERT_EQ(exmul(&a, &a, &a), 0);
    EXPECT_TRUE(holdsValue(a, "14.0625"));
    // The result replaces a DECIMAL operand by a SMALLINT, so type and value of b both change. It
    // is true because 2.5 is less than 14.0625.
    ASSERT_EQ(excmp(EXOP_LT, &b, &a, &b), 0);
    EXPECT_EQ(resultText(b), "1");
    val_t iv = make.make("INTERVAL", TU_IENCODE(2, TU_DAY, TU_HOUR), "1 12");
    ASSERT_EQ(exneg(&iv, &iv), 0);
    EXPECT_EQ(resultText(iv), " -1 12");
}

TEST(ValueExpressions, DividedTextEndsAtItsFirstNul)
{
    // The buffer has no terminator of its own and the value is given by pointer and length. The
    // length of 5 covers the bytes after the NUL, and if they were read the text would not be a
    // number. Reading stops at the NUL, giving 12 / 4 = 3.
    char text[] = {'1', '2', '\0', 'x', 'x'};
    val_t a{};
    a.v_type = SQLT_CHAR;
    a.v_data = text;
    a.v_len = sizeof text;
    Maker make;
    val_t b = make.make("INTEGER", 0xA00, "4"), out{};
    ASSERT_EQ(exdiv(&a, &b, &out), 0);
    EXPECT_TRUE(holdsValue(out, "3"));
    // A length below 1 is an empty value, whatever the bytes its pointer leads to; empty text is no number.
    for (const int len : {0, -1}) {
        // The pointer still leads to the digits "12", so a length that was ignored would give 3
        // again instead of NULL.
        a.v_len = len;
        ASSERT_EQ(exdiv(&a, &b, &out), 0);
        EXPECT_EQ(resultText(out), "NULL") << len;
    }
}

// exneg keeps integer and floating types as they are, but text becomes DECIMAL, and SERIAL and
// DATE become INTEGER. A DATE is negated as its day number: 1899-12-31 is day 0, so 1900-01-05 is
// day 5 and gives -5. DATETIME has no negative and returns -1266.
TEST(ValueExpressions, UnaryMinus)
{
    const struct {
        const char *type;
        int prec;
        const char *value;
        int rc;
        const char *resultType;
        const char *result;
    } cases[] = {
        {"SMALLINT", 0x500, "5", 0, "SMALLINT", "-5"},
        {"INTEGER", 0xA00, "-2147483647", 0, "INTEGER", "2147483647"},
        {"SERIAL", 0xA00, "7", 0, "INTEGER", "-7"},
        {"FLOAT", 0, "2.5", 0, "FLOAT", "-2.5"},
        {"SMALLFLOAT", 0, "2.5", 0, "SMALLFLOAT", "-2.5"},
        {"DECIMAL", 0x502, "1.5", 0, "DECIMAL", "-1.5"},
        {"DECIMAL", 0x502, "0", 0, "DECIMAL", "0"},
        {"MONEY", 0x702, "-3.25", 0, "MONEY", "3.25"},
        {"CHAR", 0, "4.5", 0, "DECIMAL", "-4.5"},
        {"DATE", 0xA00, "1900-01-05", 0, "INTEGER", "-5"},
        {"INT8", 0x1300, "-9000000000", 0, "INT8", "9000000000"},
        {"INT8", 0x1300, "0", 0, "INT8", "0"},
        {"INTERVAL", TU_IENCODE(2, TU_DAY, TU_HOUR), "-1 12", 0, "INTERVAL", "  1 12"},
        {"DATETIME", kYearToDay, "2024-01-01", -1266, "DATETIME", "NULL"},
        {"CHAR", 0, "4.5x", -1213, "DECIMAL", "NULL"},
        {"DECIMAL", 0x502, "NULL", 0, "DECIMAL", "NULL"},
        {"DATE", 0xA00, "NULL", 0, "INTEGER", "NULL"},
    };
    for (const auto &c : cases) {
        Maker make;
        val_t a = make.make(c.type, c.prec, c.value), out{};
        // Starts with a type that no row expects for its result except the first, so exneg must
        // set the type itself, also when the operand is NULL or the call fails.
        out.v_type = SQLT_SMALLINT;
        EXPECT_EQ(exneg(&a, &out), c.rc) << c.type << " " << c.value;
        EXPECT_EQ(typeName(out.v_type), c.resultType) << c.type << " " << c.value;
        EXPECT_TRUE(holdsValue(out, c.result)) << c.type << " " << c.value;
        // The precision word passes through unchanged in every row, including the failing ones and
        // those whose type changes.
        EXPECT_EQ(out.v_prec, c.prec);
    }
    Maker make;
    val_t zero = make.make("INT8", 0x1300, "0"), out{};
    ASSERT_EQ(exneg(&zero, &out), 0);
    // INT8 holds its sign apart from its magnitude, so a negated zero could carry a negative sign
    // that the text "0" in the table above does not reveal.
    EXPECT_EQ(out.v_int8.sign, 1) << "zero keeps its positive sign";
}

// One false operand decides AND and one true operand decides OR, even when the other is unknown: U
// AND F is F, U OR T is T. In the remaining pairs with an unknown operand the result is unknown.
// Both operand orders are listed, since each side is examined separately.
TEST(ValueExpressions, ThreeValuedLogic)
{
    // Truth values: T true, F false, U unknown.
    const struct {
        char a, b, andResult, orResult;
    } cases[] = {
        {'T', 'T', 'T', 'T'}, {'T', 'F', 'F', 'T'}, {'F', 'T', 'F', 'T'}, {'F', 'F', 'F', 'F'},
        {'U', 'F', 'F', 'U'}, {'F', 'U', 'F', 'U'}, {'U', 'T', 'U', 'T'}, {'T', 'U', 'U', 'T'},
        {'U', 'U', 'U', 'U'},
    };
    Maker make;
    auto truth = [&](char c) { return c == 'U' ? make.make("SMALLINT", 0, "NULL") : make.make("SMALLINT", 0, c == 'T' ? "1" : "0"); };
    // The indicator is tested before the value, because an unknown may hold 0 in v_int and would
    // otherwise read as false.
    auto letter = [](const val_t &v) { return v.v_ind < 0 ? 'U' : v.v_int != 0 ? 'T' : 'F'; };
    for (const auto &c : cases) {
        val_t a = truth(c.a), b = truth(c.b), out{};
        // The logic operators report success with 1, whereas the arithmetic and comparison
        // functions above return 0.
        EXPECT_EQ(exand(&a, &b, &out), 1);
        EXPECT_EQ(letter(out), c.andResult) << c.a << " AND " << c.b;
        EXPECT_EQ(out.v_type, SQLT_SMALLINT);
        // Fresh operands for OR, so that its result cannot depend on anything exand did to the
        // first pair.
        a = truth(c.a);
        b = truth(c.b);
        EXPECT_EQ(exor(&a, &b, &out), 1);
        EXPECT_EQ(letter(out), c.orResult) << c.a << " OR " << c.b;
    }
    for (const char c : {'T', 'F', 'U'}) {
        val_t a = truth(c), out{};
        EXPECT_EQ(exnot(&a, &out), 1);
        EXPECT_EQ(letter(out), c == 'U' ? 'U' : c == 'T' ? 'F' : 'T');
    }
}

// cvtosmint converts a value in place into a SMALLINT truth value. The result is normalized, so -1
// and 7 both become 1. Text is judged by its characters: "0" and "0000" are false, while "00012",
// "abc" and even the empty string are true. A DATE is false only on day 0, 1899-12-31.
TEST(ValueExpressions, TruthOfEveryType)
{
    const struct {
        const char *type;
        int prec;
        const char *value;
        int truth; // -1 unknown
    } cases[] = {
        {"SMALLINT", 0, "0", 0},      {"SMALLINT", 0, "-1", 1},        {"INTEGER", 0, "7", 1},
        {"DATE", 0, "1899-12-31", 0}, {"DATE", 0, "1900-01-01", 1},    {"CHAR", 0, "0", 0},
        {"CHAR", 0, "00012", 1},      {"VARCHAR", 0, "0000", 0},       {"CHAR", 0, "abc", 1},
        {"CHAR", 0, "", 1},           {"NCHAR", 0, "-5", 1},           {"FLOAT", 0, "0", 0},
        {"FLOAT", 0, "0.001", 1},     {"SMALLFLOAT", 0, "0", 0},       {"DECIMAL", 0x502, "0", 0},
        {"DECIMAL", 0x502, "0.01", 1}, {"MONEY", 0x502, "-1", 1},      {"INT8", 0, "0", 0},
        {"INT8", 0, "5", 1},          {"DATETIME", kYearToDay, "2024-01-01", 1}, {"BYTE", 0, "x", 0},
        {"INTEGER", 0, "NULL", -1},
    };
    for (const auto &c : cases) {
        Maker make;
        val_t v = make.make(c.type, c.prec, c.value);
        EXPECT_EQ(cvtosmint(&v), 0);
        EXPECT_EQ(v.v_type, SQLT_SMALLINT) << c.type << " " << c.value;
        if (c.truth < 0) {
            EXPECT_LT(v.v_ind, 0);
            // An unknown also has its value set to 0, so code that looks at v_int without the
            // indicator sees false.
            EXPECT_EQ(v.v_int, 0);
        } else {
            EXPECT_EQ(v.v_ind, 0);
            EXPECT_EQ(v.v_int, c.truth) << c.type << " '" << c.value << "'";
        }
    }
    // BOOLEAN values and UDTs that carry the boolean id or flag hold their truth in their byte.
    char yes = 1, no = 0;
    // The last two rows differ only in the EXTYPE_BOOLUDT flag. Without the flag or the boolean id
    // the same byte of 1 is not looked at as a truth value, and the result is 0.
    const struct {
        int type;
        int xid;
        char *data;
        int truth;
    } bytes[] = {
        {SQLT_BOOLEAN, 0, &yes, 1}, {SQLT_BOOLEAN, 0, &no, 0}, {SQLT_UDTFIXED, 5, &yes, 1},
        {SQLT_UDTVAR | EXTYPE_BOOLUDT, 0, &yes, 1}, {SQLT_UDTVAR, 0, &yes, 0},
    };
    for (const auto &c : bytes) {
        val_t v{};
        // The type field is 16 bits wide; the cast makes the narrowing from the table's int
        // explicit.
        v.v_type = static_cast<int16_t>(c.type);
        v.v_xid = c.xid;
        v.v_data = c.data;
        v.v_len = 1;
        cvtosmint(&v);
        EXPECT_EQ(v.v_int, c.truth) << c.type;
    }
}

TEST(ValueExpressions, NullTestsAndBooleanBytes)
{
    Maker make;
    val_t null = make.make("DECIMAL", 0x502, "NULL"), one = make.make("INTEGER", 0, "1"), out{};
    // A null test gives 1 or 0 and is not itself NULL, even for a NULL operand, unlike the
    // comparisons in the operator table.
    EXPECT_EQ(exnull(&null, &out, EXOP_ISNULL), 0);
    EXPECT_EQ(resultText(out), "1");
    EXPECT_EQ(exnull(&one, &out, EXOP_ISNULL), 0);
    EXPECT_EQ(resultText(out), "0");
    EXPECT_EQ(exnull(&null, &out, EXOP_ISNOTNULL), 0);
    EXPECT_EQ(resultText(out), "0");
    // An operator that is not one of the two null tests is refused with a return value of 1.
    EXPECT_EQ(exnull(&null, &out, EXOP_EQ), 1);

    // Only the low byte counts: 0x101 has the low byte 1 and equals 1. In the comparison below,
    // 0xFF is -1 as a signed character, and -1 - 1 gives -2.
    EXPECT_EQ(boolean_equal(0x101, 1), 1);
    EXPECT_EQ(boolean_notequal(1, 0), 1);
    EXPECT_EQ(boolean_compare(0xFF, 1), -2); // the low byte as a signed character
    // The kind is a set of bits: SMALLFLOAT carries its own bit and the general floating-point
    // one, and the NONULL flag is ignored. A type without a kind, or a code outside the known
    // ones, yields 0.
    EXPECT_EQ(getkind(SQLT_SMALLFLOAT | SQLT_NONULL), EXKIND_SMALLFLOAT | EXKIND_FLOAT);
    EXPECT_EQ(getkind(SQLT_LVARCHAR), 0);
    EXPECT_EQ(getkind(0x7F), 0);

    struct Parm {
        Parm *next;
        int id;
    } third{nullptr, 3}, second{&third, 2}, first{&second, 1};
    // The index counts from zero, so 2 is the third node. Zero and negative indexes give the head
    // of the list, and an index past the end gives a null pointer.
    EXPECT_EQ(gtparm(0, &first), &first);
    EXPECT_EQ(gtparm(-4, &first), &first);
    EXPECT_EQ(gtparm(2, &first), &third);
    EXPECT_EQ(gtparm(5, &first), nullptr);
}

TEST(ValueExpressions, DateFunctions)
{
    Maker make;
    val_t out{};
    val_t leap = make.make("DATE", 0xA00, "2024-02-29");
    const struct {
        int oper;
        // The precision words state the width of each field: two digits for day and month, four
        // for the year, with no decimals.
        int value, prec;
    } fields[] = {{EXOP_DAY, 29, 0x200}, {EXOP_MONTH, 2, 0x200}, {EXOP_YEAR, 2024, 0x400}};
    for (const auto &f : fields) {
        ASSERT_EQ(exxmdy(f.oper, &leap, &out), 0);
        EXPECT_EQ(out.v_type, SQLT_SMALLINT);
        EXPECT_EQ(out.v_int, f.value);
        EXPECT_EQ(out.v_prec, f.prec);
    }
    // A DATETIME through DAY and one that lacks the year both give their own fields.
    val_t stamp = make.make("DATETIME", kExprYearToSecond, "1999-12-31 23:59:59");
    ASSERT_EQ(exxmdy(EXOP_YEAR, &stamp, &out), 0);
    EXPECT_EQ(out.v_int, 1999);
    val_t monthDay = make.make("DATETIME", TU_DTENCODE(TU_MONTH, TU_DAY), "07-04");
    ASSERT_EQ(exxmdy(EXOP_MONTH, &monthDay, &out), 0);
    EXPECT_EQ(out.v_int, 7);
    ASSERT_EQ(exxmdy(EXOP_DAY, &monthDay, &out), 0);
    EXPECT_EQ(out.v_int, 4);

    ASSERT_EQ(exwkday(&leap, &out), 0);
    // Weekdays count from Sunday as 0, so one digit is enough and the precision word is 0x100.
    EXPECT_EQ(out.v_int, 4); // Thursday
    EXPECT_EQ(out.v_prec, 0x100);

    // The time of day is cut off, not rounded: one second before midnight still belongs to
    // 1999-12-31.
    ASSERT_EQ(extodate(&stamp, &out), 0);
    EXPECT_EQ(out.v_type, SQLT_DATE);
    EXPECT_EQ(out.v_prec, 0xA00);
    EXPECT_EQ(resultText(out), "1999-12-31");
    val_t nullDate = make.make("DATE", 0xA00, "NULL");
    ASSERT_EQ(extodate(&nullDate, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    val_t word = make.make("CHAR", 0, "not a date");
    // Text that is no date fails with a negative code and also leaves the result NULL, whereas the
    // NULL date before it is a success with a NULL result.
    EXPECT_LT(extodate(&word, &out), 0);
    EXPECT_LT(out.v_ind, 0);

    // The arguments go in the order month, day, year, and each may have its own type; here the day
    // is text and is converted.
    val_t m = make.make("SMALLINT", 0, "2"), d = make.make("CHAR", 0, "29"), y = make.make("INTEGER", 0, "2023");
    EXPECT_LT(exmdy(&m, &d, &y, &out), 0) << "no 29 February in 2023";
    y = make.make("INTEGER", 0, "2024");
    ASSERT_EQ(exmdy(&m, &d, &y, &out), 0);
    EXPECT_EQ(resultText(out), "2024-02-29");
    EXPECT_EQ(out.v_prec, 0xA00);
    val_t nullDay = make.make("SMALLINT", 0, "NULL");
    // A NULL part makes the whole date NULL and still returns 0. The result has the type DATE
    // nevertheless, so a caller can rely on the type without looking at the indicator.
    ASSERT_EQ(exmdy(&m, &nullDay, &y, &out), 0);
    EXPECT_EQ(out.v_type, SQLT_DATE);
    EXPECT_LT(out.v_ind, 0);
}

TEST(ValueExpressions, ExtendUnitsCurrent)
{
    Maker make;
    val_t out{};
    // The qualifier operand is itself a value: an INTEGER whose v_int holds the encoded word. The
    // test changes q.v_int between calls and reuses the object.
    val_t q{};
    q.v_type = SQLT_INTEGER;
    q.v_int = TU_DTENCODE(TU_YEAR, TU_MINUTE);
    val_t day = make.make("DATE", 0xA00, "2024-03-05");
    ASSERT_EQ(exextend(&day, &q, &out), 0);
    EXPECT_EQ(out.v_type, SQLT_DATETIME);
    EXPECT_EQ(out.v_prec, q.v_int);
    // A DATE has no time fields, so the hour and minute that the qualifier asks for are filled
    // with zero. In the next call the qualifier is narrower than the value, and the year and the
    // time are dropped.
    EXPECT_EQ(resultText(out), "2024-03-05 00:00");
    q.v_int = TU_DTENCODE(TU_MONTH, TU_DAY);
    val_t stamp = make.make("DATETIME", kExprYearToSecond, "1999-12-31 23:59:59");
    ASSERT_EQ(exextend(&stamp, &q, &out), 0);
    EXPECT_EQ(resultText(out), "12-31");
    val_t none = make.make("DATETIME", kExprYearToSecond, "NULL");
    ASSERT_EQ(exextend(&none, &q, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    // A NULL result still carries the requested qualifier.
    EXPECT_EQ(out.v_prec, q.v_int);

    q.v_int = TU_IENCODE(4, TU_DAY, TU_DAY);
    val_t five = make.make("INTEGER", 0xA00, "5");
    ASSERT_EQ(exunits(&five, &q, &out), 0);
    EXPECT_EQ(out.v_type, SQLT_INTERVAL);
    // Four digits for the leading field plus a place for the sign make the text five characters
    // wide.
    EXPECT_EQ(resultText(out), "    5");
    q.v_int = TU_ENCODE(3, TU_FRAC, TU_F3);
    val_t part = make.make("DECIMAL", 0x503, "1.25");
    ASSERT_EQ(exunits(&part, &q, &out), 0);
    // The requested FRACTION(3) becomes SECOND TO FRACTION(3) with 2 + 3 = 5 digits. The count
    // 1.25 is thus 1.25 seconds and prints as 1.250.
    EXPECT_EQ(out.v_prec, TU_ENCODE(5, TU_SECOND, TU_F3)) << "a FRACTION count is held as seconds";
    EXPECT_EQ(resultText(out), "  1.250");
    val_t nullNumber = make.make("DECIMAL", 0x502, "NULL");
    ASSERT_EQ(exunits(&nullNumber, &q, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    EXPECT_EQ(out.v_type, SQLT_INTERVAL);

    // CURRENT is read from a fixed current time; extended to a qualifier when one is given.
    dtime_t fixed{};
    fixed.dt_qual = TU_DTENCODE(TU_YEAR, TU_F5);
    ASSERT_EQ(dtcvasc("2026-12-14 23:59:58.12345", &fixed), 0);
    rdtsetcurr(&fixed.dt_dec);
    ASSERT_EQ(excurrent(nullptr, &out), 0);
    // Without a qualifier CURRENT is YEAR TO FRACTION(3): 4 digits for the year, 10 for month to
    // second and 3 for the fraction make 17, or 0x11. The fixed time has five fraction digits, and
    // .12345 is cut to .123.
    EXPECT_EQ(out.v_prec, 0x110D);
    EXPECT_EQ(resultText(out), "2026-12-14 23:59:58.123");
    q.v_int = TU_DTENCODE(TU_HOUR, TU_SECOND);
    ASSERT_EQ(excurrent(&q, &out), 0);
    EXPECT_EQ(resultText(out), "23:59:58");
    rdtsetcurr(nullptr);

    // 365 days after the epoch is 1971-01-01 00:00:00 in UTC. The function returns local time, so
    // the expected text comes from localtime_r under the same time zone instead of a constant that
    // would hold in one zone only.
    ASSERT_EQ(utc_to_datetime(86400 * 365, kExprYearToSecond, &out), 0);
    const time_t t = 86400 * 365;
    struct tm local;
    localtime_r(&t, &local);
    char want[32];
    std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(resultText(out), want);
}

// Reads one case per line: operator, then type, hexadecimal precision and value of the first
// operand, the same three for the second, and the expected result. ASSERT is used inside the loop,
// so the test ends at the first mismatch and prints that line.
TEST(ValueExpressions, NumbersAndDatesMatchPython)
{
    std::ifstream in(TSN_VALEXPR_CASES);
    ASSERT_TRUE(in.good());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');)
            f.push_back(field);
        // std::getline yields no field after a final separator, so a line whose expected value is
        // empty splits into 7 parts. The missing one is put back; another count is a malformed
        // line.
        if (f.size() == 7)
            f.push_back("");
        ASSERT_EQ(f.size(), 8u) << line;
        const std::string &op = f[0], &expected = f[7];
        Maker make;
        val_t out{};
        int rc = 0;
        if (op == "mdy") {
            // The mdy cases pack all three numbers, separated by spaces, into the first value
            // field; the type and precision fields are not read.
            std::stringstream parts(f[3]);
            std::string m, d, y;
            parts >> m >> d >> y;
            val_t vm = make.make("SMALLINT", 0, m), vd = make.make("SMALLINT", 0, d), vy = make.make("SMALLINT", 0, y);
            rc = exmdy(&vm, &vd, &vy, &out);
        } else {
            // The precision field must not be empty for these operators, since std::stoi throws on
            // text without a number.
            val_t a = make.make(f[1], std::stoi(f[2], nullptr, 16), f[3]);
            ASSERT_TRUE(make.ok()) << line;
            if (op == "day" || op == "month" || op == "year") {
                rc = exxmdy(op == "day" ? EXOP_DAY : op == "month" ? EXOP_MONTH : EXOP_YEAR, &a, &out);
            } else if (op == "weekday") {
                rc = exwkday(&a, &out);
            } else {
                val_t b = make.make(f[4], std::stoi(f[5], nullptr, 16), f[6]);
                ASSERT_TRUE(make.ok()) << line;
                rc = apply(operatorCode(op), &a, &b, &out);
            }
        }
        // Only the fact of failure is compared, not the code, and the result is not looked at.
        if (expected == "error") {
            ASSERT_NE(rc, 0) << line;
        } else {
            ASSERT_EQ(rc, 0) << line;
            ASSERT_TRUE(holdsValue(out, expected)) << line;
        }
        ++count;
    }
    // Guards against an empty or truncated case file, with which the loop would pass without
    // having tested much.
    EXPECT_GT(count, 10000);
}

// Adds nothing to the fixture; it gives the locale tests a suite name of their own.
class ValueExpressionsInLocale : public numtext_test::NumText {};

// The same word pairs are compared twice, as national text by the rules of the locale and as plain
// text by byte value. "Banana" precedes "apple" in bytes because 0x42 is below 0x61, but follows
// it in the collation. The accented word is spelled once in 8859-1 and once in UTF-8, since the
// bytes must match the locale's encoding.
TEST_F(ValueExpressionsInLocale, NationalTextFollowsTheCollationAndTextItsBytes)
{
    const struct {
        const char *locale;
        // A hexadecimal escape takes in every hexadecimal digit that follows it. The accented
        // bytes are followed here by "t" or by the end of the text, so the escapes end where they
        // should; a letter from a to f would need a split literal.
        const char *left, *right;
        // The row with trailing blanks expects 0 on both sides: padding makes "abc" equal to "abc
        // ", hence not less.
        int nationalLess, bytesLess;
    } cases[] = {
        {"en_US.8859-1", "apple", "Banana", 1, 0},
        {"en_US.8859-1", "Banana", "apple", 0, 1},
        {"en_US.8859-1", "\xe9t\xe9", "ezz", 1, 0}, // an accented e sorts with e, not after z
        {"en_US.utf8", "\xc3\xa9t\xc3\xa9", "ezz", 1, 0},
        {"en_US.utf8", "abc", "abc   ", 0, 0},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(numtext_test::useLocale(c.locale, nullptr)) << c.locale;
        for (const char *national : {"NCHAR", "NVARCHAR"}) {
            Maker make;
            val_t a = make.make(national, 0, c.left), b = make.make("NCHAR", 0, c.right), out{};
            ASSERT_EQ(excmp(EXOP_LT, &a, &b, &out), 0) << c.locale << " " << c.left;
            EXPECT_EQ(out.v_int, c.nationalLess) << c.locale << " " << national << " " << c.left << " < " << c.right;
            // NCHAR facing CHAR is national too.
            val_t text = make.make("CHAR", 0, c.right);
            // The left operand is still the national one, so the collation decides although the
            // right side is plain CHAR.
            ASSERT_EQ(excmp(EXOP_LT, &a, &text, &out), 0);
            EXPECT_EQ(out.v_int, c.nationalLess) << c.locale << " " << c.left << " < CHAR " << c.right;
        }
        Maker make;
        val_t a = make.make("CHAR", 0, c.left), b = make.make("VARCHAR", 0, c.right), out{};
        ASSERT_EQ(excmp(EXOP_LT, &a, &b, &out), 0);
        EXPECT_EQ(out.v_int, c.bytesLess) << c.locale << " CHAR " << c.left << " < " << c.right;
    }
}

TEST_F(DateEnv, DayMonthAndYearFollowTheEra)
{
    // The settings have to be in place before exxmdy runs, because the G in DBDATE together with
    // the Japanese locale selects era years.
    useSettings({{"CLIENT_LOCALE", "ja_JP.ujis"}, {"DBDATE", "GY4MD."}});
    val_t christmas{}, out{};
    christmas.v_type = SQLT_DATE;
    christmas.v_prec = 0xA00;
    christmas.v_int = date(12, 25, 2024);
    const struct {
        // Only the year is counted in the era: Reiwa 1 is 2019, so 2024 is 2024 - 2018 = 6. Month
        // and day keep their ordinary numbers.
        int oper, value;
    } fields[] = {{EXOP_YEAR, 6}, {EXOP_MONTH, 12}, {EXOP_DAY, 25}}; // Reiwa 6
    for (const auto &f : fields) {
        ASSERT_EQ(exxmdy(f.oper, &christmas, &out), 0);
        EXPECT_EQ(out.v_int, f.value) << f.oper;
    }
}
