// The statement parser (escape sequences, markers, statement kinds, the files a statement names) and the
// text that parameter values of each C type are sent as.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "odbc/parameters/params.h"
#include "odbc/statement/sqlparse.h"

namespace {

// Escapes turn into plain SQL while quoted text passes unchanged: the {d x} in 'it''s {d x}'
// stays, because the doubled quote does not end the string.
TEST(StatementParser, TranslatesEscapesCountsMarkersAndKinds)
{
    struct Case {
        const char *in;
        const char *out;
        // The rows give 2 for SELECT, 4 for UPDATE, 5 for DELETE, 6 for INSERT, 56 for a procedure
        // call and 0 for CREATE TABLE.
        int16_t kind;
        // Question marks inside single or double quotes do not count, so the insert with four of
        // them has 2. The return marker of {? = call proc(?)} does count, although the translated
        // text no longer shows it.
        int32_t markers;
        // Independent of kind: an INSERT that takes its rows from a SELECT has kind 6 and still
        // sets this.
        bool select;
    };
    const Case cases[] = {
        {"select * from t where d = {d '2024-05-06'}", "select * from t where d = '2024-05-06'", 2, 0, true},
        {"SELECT {fn UCASE(name)} FROM t", "SELECT UCASE(name) FROM t", 2, 0, true},
        {"select {ts '2024-05-06 07:08:09'}, {t '07:08:09'}", "select '2024-05-06 07:08:09', '07:08:09'", 2, 0, true},
        {"select * from {oj a left outer join b on a.i = b.i}", "select * from a left outer join b on a.i = b.i", 2, 0,
         true},
        {"select * from t where n like 'a\\_%' {escape '\\'}", "select * from t where n like 'a\\_%' ESCAPE '\\'", 2, 0,
         true},
        {"{call proc(?, ?)}", "EXECUTE PROCEDURE proc(?, ?)", 56, 2, false},
        {"{? = call proc(?)}", "EXECUTE PROCEDURE proc(?)", 56, 2, false},
        {"insert into t values (?, '?', \"?\", ?)", "insert into t values (?, '?', \"?\", ?)", 6, 2, false},
        {"update t set c = 'it''s {d x}' where i = ?", "update t set c = 'it''s {d x}' where i = ?", 4, 1, false},
        {"delete from t", "delete from t", 5, 0, false},
        {"insert into t select * from u", "insert into t select * from u", 6, 0, true},
        {"create table t (i int)", "create table t (i int)", 0, 0, false},
        // Collection literals are no escapes, nested or inside one.
        {"insert into t values (set{1,2,3}, ?)", "insert into t values (set{1,2,3}, ?)", 6, 1, false},
        {"select * from t where s = MULTISET {LIST{1, ?}, list {'}'}}",
         "select * from t where s = MULTISET {LIST{1, ?}, list {'}'}}", 2, 1, true},
        {"select {fn cardinality(SET{1})} from t", "select cardinality(SET{1}) from t", 2, 0, true},
    };
    for (const Case &c : cases) {
        odbc::ParsedStatement parsed;
        ASSERT_EQ(odbc::parseStatement(c.in, parsed), 0) << c.in;
        EXPECT_EQ(parsed.text, c.out) << c.in;
        EXPECT_EQ(parsed.kind, c.kind) << c.in;
        EXPECT_EQ(parsed.markers, c.markers) << c.in;
        EXPECT_EQ(parsed.has_select, c.select) << c.in;
    }
    odbc::ParsedStatement returning;
    ASSERT_EQ(odbc::parseStatement("{?=call f}", returning), 0);
    EXPECT_TRUE(returning.returns_value);
    odbc::ParsedStatement database;
    ASSERT_EQ(odbc::parseStatement("DATABASE stores", database), 0);
    EXPECT_EQ(database.kind, 1);
    EXPECT_EQ(database.database, "stores");
}

TEST(StatementParser, RefusesUnclosedAndUnknownEscapes)
{
    // In order: an escape left open, an unknown keyword, a closing brace with no opening one, ?=
    // before something other than call, a collection left open, a brace after an ordinary name,
    // and a collection keyword separated from its brace by parentheses.
    for (const char *text : {"select {fn now()", "select {nope 1}", "select 1}", "{?= fn x}", "select set{1, 2",
                             "select x {1}", "select set('a'){1}"}) {
        odbc::ParsedStatement parsed;
        EXPECT_NE(odbc::parseStatement(text, parsed), 0) << text;
    }
}

// Without scanning (SQL_ATTR_NOSCAN) braces stay as they are; markers and the kind are still found.
TEST(StatementParser, LeavesBracesAloneWithoutScanning)
{
    odbc::ParsedStatement parsed;
    // With scanning on, both x{1} and the unmatched brace at the end would be refused, as the test
    // above shows for similar texts.
    const char *text = "select {fn now()}, x{1} from t where s = set{1} and d = ? }";
    ASSERT_EQ(odbc::parseStatement(text, parsed, false), 0);
    EXPECT_EQ(parsed.text, text);
    EXPECT_EQ(parsed.markers, 1);
    EXPECT_EQ(parsed.kind, 2);
}

// The file is the first argument of FILETOBLOB but the second of lotofile, and the function names
// match in either case. The plain strings 'other' and '/etc/passwd' must stay out of the list,
// which follows the order of the text.
TEST(StatementParser, NotesOnlyTheFilesAFileFunctionNames)
{
    odbc::ParsedStatement parsed;
    ASSERT_EQ(odbc::parseStatement("insert into t values (FILETOBLOB('/tmp/in.bin', 'client'), 'other'); "
                                   "select lotofile(b, '/tmp/out', 'CLIENT') from t where c = '/etc/passwd'",
                                   parsed),
              0);
    EXPECT_EQ(parsed.client_files, (std::vector<std::string>{"/tmp/in.bin", "/tmp/out"}));
}

TEST(ParameterValues, TextOfEachCType)
{
    int16_t s16 = -7;
    uint16_t u16 = 65535;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating it would
    // not be an int expression.
    int32_t s32 = -2147483647 - 1;
    uint32_t u32 = 4294967295u;
    int64_t s64 = -9223372036854775807LL;
    uint64_t u64 = 18446744073709551615ULL;
    int8_t s8 = -128;
    // A value other than 0 and 1, to show that a nonzero bit is sent as 1.
    unsigned char bit = 2;
    double dbl = 0.1;
    float flt = 1.5f;
    SQL_DATE_STRUCT date{2024, 2, 29};
    SQL_TIME_STRUCT time{23, 5, 9};
    // The fraction is in billionths of a second: 120000000 is 0.12, sent without trailing zeros. A
    // zero fraction, as in the next value, leaves out the decimal point as well.
    SQL_TIMESTAMP_STRUCT stamp{1999, 12, 31, 23, 59, 58, 120000000};
    SQL_TIMESTAMP_STRUCT whole{2000, 1, 2, 3, 4, 5, 0};
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = 10;
    numeric.scale = 2;
    // In ODBC a sign of 0 means negative and 1 positive. The bytes of val run from the lowest up,
    // so 0x39 + 0x30 * 256 = 12345, and scale 2 makes it -123.45.
    numeric.sign = 0;
    numeric.val[0] = 0x39;  // 12345 = 0x3039
    numeric.val[1] = 0x30;
    SQL_NUMERIC_STRUCT small{};
    // The scale exceeds the number of digits, so zeros have to be filled in: 5 with scale 4 is
    // 0.0005.
    small.scale = 4;
    small.sign = 1;
    small.val[0] = 5;
    struct Case {
        int16_t c_type;
        const void *data;
        // The target type can shorten the text: the same timestamp loses its time of day when sent
        // as SQL_TYPE_DATE.
        int16_t sql_type;
        const char *text;
    };
    const Case cases[] = {
        {SQL_C_SSHORT, &s16, SQL_SMALLINT, "-7"},
        {SQL_C_USHORT, &u16, SQL_INTEGER, "65535"},
        {SQL_C_SLONG, &s32, SQL_INTEGER, "-2147483648"},
        {SQL_C_ULONG, &u32, SQL_BIGINT, "4294967295"},
        {SQL_C_SBIGINT, &s64, SQL_BIGINT, "-9223372036854775807"},
        {SQL_C_UBIGINT, &u64, SQL_DECIMAL, "18446744073709551615"},
        {SQL_C_STINYINT, &s8, SQL_SMALLINT, "-128"},
        {SQL_C_BIT, &bit, SQL_SMALLINT, "1"},
        {SQL_C_DOUBLE, &dbl, SQL_DOUBLE, "0.10000000000000001"},
        {SQL_C_FLOAT, &flt, SQL_REAL, "1.5"},
        {SQL_C_TYPE_DATE, &date, SQL_TYPE_DATE, "2024-02-29"},
        {SQL_C_TYPE_TIME, &time, SQL_TYPE_TIME, "23:05:09"},
        {SQL_C_TYPE_TIMESTAMP, &stamp, SQL_TYPE_TIMESTAMP, "1999-12-31 23:59:58.12"},
        {SQL_C_TYPE_TIMESTAMP, &whole, SQL_TYPE_TIMESTAMP, "2000-01-02 03:04:05"},
        {SQL_C_TYPE_TIMESTAMP, &whole, SQL_TYPE_DATE, "2000-01-02"},
        {SQL_C_NUMERIC, &numeric, SQL_DECIMAL, "-123.45"},
        {SQL_C_NUMERIC, &small, SQL_DECIMAL, "0.0005"},
    };
    for (const Case &c : cases) {
        std::string text;
        ASSERT_EQ(odbc::textOfCValue({c.c_type, c.data, 0, c.sql_type}, text), 0) << c.text;
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_NE(odbc::textOfCValue({SQL_C_GUID, &numeric, 0, SQL_GUID}, text), 0);
    // The zero byte in the middle shows that binary data is taken by its length, 3, and does not
    // end at the first zero.
    const char bytes[] = {'a', '\0', 'b'};
    ASSERT_EQ(odbc::textOfCValue({SQL_C_BINARY, bytes, 3, SQL_VARBINARY}, text), 0);
    EXPECT_EQ(text, std::string(bytes, 3));
}

}  // namespace
