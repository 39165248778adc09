// The fourth-generation-language variant against the engine, with the stand-in runtime of that language
// (platform/hostlang/fourthgen.cpp): its host types compare as the SQL types they hold, fetched columns
// reach the program's value records through rowtodata with the cut length in the indicator, and an insert
// cursor's row may come as value records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "decimal.h"
#include "e2e/e2e_fixture.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqli/hostvars/hostlang.h"
#include "sqli/protocol/requests.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/hostvars/valueenc.h"
#include "sqltypes.h"

namespace {

constexpr int kFourGl = 200;  // the language's types are 200 plus the SQL type they hold

// A program variable of the language's type for SQL type sqltype, described for the runtime.
sqlvar_struct variable(int sqltype, val_t *value, int16_t *indicator = nullptr)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(kFourGl + sqltype);
    item.sqllen = sizeof(val_t);
    item.sqldata = reinterpret_cast<char *>(value);
    item.sqlind = indicator;
    return item;
}

int statement(const std::string &text)
{
    static std::deque<sqstmt> records;  // the runtime may look at a statement's record after the call
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    sqli_stmt(1, &records.emplace_back(), texts, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
    return SQLCODE;
}

sqcursor *declare(const std::string &name, const std::string &text)
{
    sqcursor *cursor = sqli_curs_locate(0, name.c_str(), SQLI_LOCATE_CURSOR);
    if (cursor == nullptr)
        return nullptr;
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    return sqli_curs_decl_stat(0, cursor, name.c_str(), texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) == 0
               ? cursor
               : nullptr;
}

int fetchInto(sqcursor *cursor, std::vector<sqlvar_struct> items)
{
    sqlda list{};
    list.sqld = static_cast<int16_t>(items.size());
    list.sqlvar = items.data();
    sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
    sqli_curs_fetch(0, cursor, nullptr, &list, nullptr, &next);
    return SQLCODE;
}

class FourGlRuntime : public e2e::EndToEndTest {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        for (const auto &[name, value] : environment())
            setenv(name.c_str(), value.c_str(), 1);
        ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "@engine", "fourgl", nullptr, 0), 0);
        ASSERT_EQ(statement("create database fg"), 0);
        ASSERT_EQ(statement("create table t ( n integer , c char(10) , d decimal(8,2) )"), 0);
    }
    void TearDown() override
    {
        hostvar_input_flag = 1;
        if (engine_ != nullptr)
            sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ABORT, 0);
        engine_.reset();
        e2e::EndToEndTest::TearDown();
    }

    std::unique_ptr<e2e::TcpEngine> engine_;
};

TEST(FourGlTypes, AHostTypeFrom200UpIsTheSqlTypeItHolds)
{
    sqlitcb *block = CheckGlobInit();
    ASSERT_NE(block, nullptr);
    for (const int sqltype : {SQLT_CHAR, SQLT_INTEGER, SQLT_DECIMAL, SQLT_DATE}) {
        int word = -2;
        EXPECT_EQ(_sqstype(kFourGl + sqltype, nullptr, &word, 0, 0, block), sqltype);
        EXPECT_EQ(word, sqltype);
    }
    EXPECT_EQ(_sqstype(CTYPE_INT, nullptr, nullptr, 0, 0, block), SQLT_INTEGER) << "C host types as before";
}

TEST_F(FourGlRuntime, AFetchedRowReachesTheValueRecordsAndACutTextLeavesItsLengthAndSqlwarn1)
{
    ASSERT_EQ(statement("insert into t values ( 42 , 'abcdefghij' , 12.50 )"), 0);
    sqcursor *cursor = declare("c1", "select n , c , d from t");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);

    val_t number{};
    number.v_type = SQLT_INTEGER;
    char field[4];
    val_t text{};
    text.v_type = SQLT_CHAR;
    text.v_data = field;
    text.v_len = sizeof field;
    val_t amount{};
    amount.v_type = SQLT_DECIMAL;
    int16_t numberInd = -5;
    int16_t textInd = -5;
    ASSERT_EQ(fetchInto(cursor, {variable(SQLT_INTEGER, &number, &numberInd), variable(SQLT_CHAR, &text, &textInd),
                                 variable(SQLT_DECIMAL, &amount)}),
              0);
    EXPECT_EQ(number.v_int, 42);
    EXPECT_EQ(numberInd, 0);
    EXPECT_EQ(std::string(field, sizeof field), "abcd");
    EXPECT_EQ(textInd, 10) << "the length before the cut";
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn1, 'W');
    double value = 0;
    ASSERT_EQ(dectodbl(&amount.v_dec, &value), 0);
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_EQ(fetchInto(cursor, {variable(SQLT_INTEGER, &number)}), SQLNOTFOUND);
    sqli_curs_close(0, cursor);
}

// Columns the server sends in the form that carries its own length (BOOLEAN, LVARCHAR) reach the
// language's runtime as sent, whatever the language numbers its types: the field's form is the column's.
TEST_F(FourGlRuntime, AColumnOfItsOwnLengthReachesRowtodataAsSent)
{
    ASSERT_EQ(statement("create table u ( b boolean , l lvarchar(20) )"), 0);
    ASSERT_EQ(statement("insert into u values ( 't' , 'hello' )"), 0);
    sqcursor *cursor = declare("c3", "select b , l from u");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    val_t flag{};
    flag.v_type = SQLT_BOOLEAN;
    val_t text{};
    text.v_type = SQLT_LVARCHAR;
    int16_t flagInd = -5;
    int16_t textInd = -5;
    ASSERT_EQ(fetchInto(cursor, {variable(SQLT_BOOLEAN, &flag, &flagInd), variable(SQLT_LVARCHAR, &text, &textInd)}),
              0);
    EXPECT_EQ(flagInd, 0);
    ASSERT_NE(flag.v_data, nullptr);
    EXPECT_EQ(flag.v_data[0], 1) << "true";
    EXPECT_EQ(textInd, 0);
    ASSERT_NE(text.v_data, nullptr);
    EXPECT_EQ(std::string(text.v_data, static_cast<size_t>(text.v_len)), "hello");
    sqli_curs_close(0, cursor);
}

// A conversion the language's runtime refuses, or a variable without its value record, ends the row.
TEST_F(FourGlRuntime, AConversionErrorOfTheLanguagesRuntimeEndsTheRowAndIsRecorded)
{
    ASSERT_EQ(statement("insert into t values ( 1 , 'a' , 1 )"), 0);
    val_t wrong{};
    wrong.v_type = SQLT_FLOAT;  // the stand-in converts no INTEGER into a FLOAT variable
    struct Case {
        const char *what;
        sqlvar_struct target;
        int code;
    } cases[] = {
        {"refused", variable(SQLT_FLOAT, &wrong), -1260},
        {"no value record", variable(SQLT_INTEGER, nullptr), -402},
    };
    for (const Case &c : cases) {
        sqcursor *cursor = declare("c2", "select n from t");
        ASSERT_NE(cursor, nullptr);
        ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        EXPECT_EQ(fetchInto(cursor, {c.target}), c.code) << c.what;
        EXPECT_EQ(sqlca.sqlcode, c.code) << c.what;
        sqli_curs_close(0, cursor);
    }
}

// A host item of the language's DECIMAL type (205) compares as SQL type 5 with the column the engine
// described: nothing needs asking for. One of the INTEGER type (202) does not ask either (both are built
// in), and the value arrives converted.
TEST_F(FourGlRuntime, AnItemOfType205ComparesAsSqlType5WithTheDescribedColumn)
{
    ASSERT_EQ(statement("insert into t values ( 7 , 'a' , 7.5 )"), 0);
    sqcursor *cursor = declare("rt", "select d from t");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    ASSERT_NE(cursor->col_desc, nullptr);
    ASSERT_EQ(cursor->col_desc[0].coltype & SQLT_TYPEMASK, SQLT_DECIMAL);
    val_t amount{};
    amount.v_type = SQLT_DECIMAL;
    sqlvar_struct item = variable(SQLT_DECIMAL, &amount);
    ASSERT_EQ(item.sqltype, 205);
    int nonesent = -1;
    EXPECT_EQ(_sqs_rettype(cursor, 1, &item, 0, &nonesent, getsqlitcb()), 0);
    EXPECT_EQ(nonesent, 1) << "nothing to ask for";
    ASSERT_EQ(fetchInto(cursor, {item}), 0);
    double value = 0;
    ASSERT_EQ(dectodbl(&amount.v_dec, &value), 0);
    EXPECT_DOUBLE_EQ(value, 7.5);
    sqli_curs_close(0, cursor);
}

// The ordinary request builders cannot convert a host variable of another language: an item of type 200
// and up stops the statement with -486 instead of reaching the server as an empty value.
TEST_F(FourGlRuntime, AnInputItemOfAnotherLanguageIsRefusedAndNothingIsInserted)
{
    val_t number{};
    number.v_type = SQLT_INTEGER;
    number.v_int = 5;
    std::vector<sqlvar_struct> items = {variable(SQLT_INTEGER, &number)};
    static sqstmt record{};
    std::string text = "insert into t ( n ) values ( ? )";
    char *texts[] = {text.data(), nullptr};
    sqli_stmt(1, &record, texts, 1, items.data(), nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
    EXPECT_EQ(SQLCODE, -486);
    sqcursor *count = declare("cnt", "select count(*) from t");
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(sqli_curs_open(0, count, nullptr, nullptr, nullptr, 0, 0), 0);
    val_t rows{};
    rows.v_type = SQLT_INTEGER;
    rows.v_int = -1;
    ASSERT_EQ(fetchInto(count, {variable(SQLT_INTEGER, &rows)}), 0);
    EXPECT_EQ(rows.v_int, 0);
    sqli_curs_close(0, count);
}

// With the flag at 0 the descriptions are not read: they may be absent, unlike the values, or one a
// column. The count is the number of values.
TEST_F(FourGlRuntime, AnInsertCursorRowOfThreeValueRecordsIsStoredValueByValue)
{
    sqcursor *cursor = declare("ins", "insert into t values ( ? , ? , ? )");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    hostvar_input_flag = 0;
    char letters[] = "xyz";
    const std::vector<sqlvar_struct> descriptions[] = {
        {},
        {variable(SQLT_INTEGER, nullptr), variable(SQLT_INTEGER, nullptr), variable(SQLT_INTEGER, nullptr)},
        {variable(SQLT_INTEGER, nullptr), variable(SQLT_CHAR, nullptr), variable(SQLT_DECIMAL, nullptr)},
    };
    for (int row = 0; row < 3; ++row) {
        val_t values[3] = {};
        values[0].v_type = SQLT_INTEGER;
        values[0].v_int = 100 + row;
        values[1].v_type = SQLT_CHAR;
        values[1].v_data = &letters[row];
        values[1].v_len = 1;
        values[2].v_type = SQLT_DECIMAL;
        ASSERT_EQ(deccvdbl(row + 0.25, &values[2].v_dec), 0);
        values[2].v_prec = static_cast<int16_t>((8 << 8) | 2);
        std::vector<sqlvar_struct> items = descriptions[row];
        ASSERT_EQ(_iqinsput(cursor, 3, items.empty() ? nullptr : items.data(), values), 0)
            << "row " << row << " with " << items.size() << " descriptions";
    }
    ASSERT_EQ(sqli_curs_close(0, cursor), 0);
    hostvar_input_flag = 1;

    sqcursor *back = declare("back", "select n , c , d from t order by n");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(sqli_curs_open(0, back, nullptr, nullptr, nullptr, 0, 0), 0);
    std::vector<std::string> rows;
    for (;;) {
        val_t number{};
        number.v_type = SQLT_INTEGER;
        char field[4];
        val_t text{};
        text.v_type = SQLT_CHAR;
        text.v_data = field;
        text.v_len = sizeof field;
        val_t amount{};
        amount.v_type = SQLT_DECIMAL;
        if (fetchInto(back, {variable(SQLT_INTEGER, &number), variable(SQLT_CHAR, &text),
                             variable(SQLT_DECIMAL, &amount)}) != 0)
            break;
        char digits[16] = {};
        dectoasc(&amount.v_dec, digits, sizeof digits - 1, 2);
        std::string shown(digits);
        shown.erase(shown.find_last_not_of(' ') + 1);
        rows.push_back(std::to_string(number.v_int) + "|" + std::string(field, sizeof field) + "|" + shown);
    }
    EXPECT_EQ(SQLCODE, SQLNOTFOUND);
    EXPECT_EQ(rows, (std::vector<std::string>{"100|x   |0.25", "101|y   |1.25", "102|z   |2.25"}));
    sqli_curs_close(0, back);
}

// Columns stored with their own length (BOOLEAN, LVARCHAR) take value records too, each as long as its
// value makes it: of the column's own type, a text, or a number as its text.
TEST_F(FourGlRuntime, AValueRecordRowFillsColumnsOfTheirOwnLength)
{
    ASSERT_EQ(statement("create table w ( n integer , b boolean , l lvarchar(40) )"), 0);
    sqcursor *cursor = declare("own", "insert into w values ( ? , ? , ? )");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    hostvar_input_flag = 0;
    char yes = 1;
    char no[] = "f";
    char text[] = "a text longer than its header";
    struct Row {
        val_t flag;
        val_t long_text;
    };
    auto bytes = [](int type, char *data, int len) {
        val_t v{};
        v.v_type = static_cast<int16_t>(type);
        v.v_data = data;
        v.v_len = len;
        return v;
    };
    auto number = [](int value) {
        val_t v{};
        v.v_type = SQLT_INTEGER;
        v.v_int = value;
        return v;
    };
    const Row rows[] = {
        {bytes(SQLT_BOOLEAN, &yes, 1), bytes(SQLT_CHAR, text, static_cast<int>(sizeof text - 1))},
        {bytes(SQLT_CHAR, no, 1), number(77)},
    };
    int n = 0;
    for (const Row &row : rows) {
        val_t values[3] = {number(++n), row.flag, row.long_text};
        EXPECT_EQ(_iqinsput(cursor, 3, nullptr, values), 0) << "row " << n;
    }
    ASSERT_EQ(sqli_curs_close(0, cursor), 0);
    hostvar_input_flag = 1;

    sqcursor *back = declare("own_back", "select b , l from w order by n");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(sqli_curs_open(0, back, nullptr, nullptr, nullptr, 0, 0), 0);
    std::vector<std::string> read;
    for (;;) {
        val_t flag{};
        flag.v_type = SQLT_BOOLEAN;
        val_t stored{};
        stored.v_type = SQLT_LVARCHAR;
        if (fetchInto(back, {variable(SQLT_BOOLEAN, &flag), variable(SQLT_LVARCHAR, &stored)}) != 0)
            break;
        read.push_back(std::to_string(flag.v_data != nullptr ? flag.v_data[0] : -1) + "|"
                       + std::string(stored.v_data != nullptr ? stored.v_data : "", static_cast<size_t>(stored.v_len)));
    }
    EXPECT_EQ(SQLCODE, SQLNOTFOUND);
    EXPECT_EQ(read, (std::vector<std::string>{"1|a text longer than its header", "0|77"}));
    sqli_curs_close(0, back);
}

// A row of value records must bring one a column: fewer (the caller's array ends before the columns do)
// or more is refused before a value is read, and the cursor takes the next whole row.
TEST_F(FourGlRuntime, AValueRecordRowOfAnotherCountIsRefused)
{
    sqcursor *cursor = declare("short", "insert into t ( n , d ) values ( ? , ? )");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    hostvar_input_flag = 0;
    auto row = [](int count, int first) {
        std::vector<val_t> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            values[static_cast<size_t>(i)].v_type = SQLT_INTEGER;
            values[static_cast<size_t>(i)].v_int = first + i;
        }
        return values;
    };
    for (int count : {0, 1, 3}) {
        std::vector<val_t> values = row(count, 10 * count);
        // A heap array of exactly count values: a read past it is caught under the sanitizers.
        std::unique_ptr<val_t[]> exact(new val_t[static_cast<size_t>(count) + (count == 0 ? 1 : 0)]);
        std::copy(values.begin(), values.end(), exact.get());
        EXPECT_EQ(_iqinsput(cursor, count, nullptr, exact.get()), -254) << count << " values";
    }
    std::vector<val_t> whole = row(2, 7);
    EXPECT_EQ(_iqinsput(cursor, 2, nullptr, whole.data()), 0);
    ASSERT_EQ(sqli_curs_close(0, cursor), 0);
    hostvar_input_flag = 1;

    sqcursor *count = declare("rows", "select count(*) , max ( n ) from t");
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(sqli_curs_open(0, count, nullptr, nullptr, nullptr, 0, 0), 0);
    val_t rows{};
    rows.v_type = SQLT_INTEGER;
    val_t highest{};
    highest.v_type = SQLT_INTEGER;
    ASSERT_EQ(fetchInto(count, {variable(SQLT_INTEGER, &rows), variable(SQLT_INTEGER, &highest)}), 0);
    EXPECT_EQ(rows.v_int, 1) << "only the whole row";
    EXPECT_EQ(highest.v_int, 7);
    sqli_curs_close(0, count);
}

}  // namespace
