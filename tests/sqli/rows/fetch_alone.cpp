// A FETCH NEXT into host variables of a row already in the fetch buffer leaves what the general way
// leaves: the same host bytes and indicators, the same sqlca to the last byte, the same SQLSTATE and the
// same GET DIAGNOSTICS answers, whatever the row holds, the host variables are like and the call before
// left behind. Each row comes twice in the batch: once through the host-variable entry point (which
// takes the row straight from the buffer when it can), then through the general entry point.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"
#include "sqldiag.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqlconnect.h"

namespace fetchtest {
namespace {

const std::string kSelectAlone = " select * from t";

const std::vector<Col> kColumns = {{SQLT_CHAR, 10}, {SQLT_INTEGER, 4}, {SQLT_DECIMAL, 0x0802},
                                   {SQLT_DATE, 4},  {SQLT_SMALLINT, 2}, {SQLT_FLOAT, 8}};

std::string row_of(const char *text, int32_t number, const char *amount, int32_t day, int small, double real)
{
    using namespace field;
    return chars(text, 10) + i32(number) + decimal(amount, 0x0802) + i32(day) + i16(small) + dbl(real);
}

std::string null_alone_row()
{
    using namespace field;
    return null_chars(10) + i32(INT_MIN) + null_decimal(0x0802) + i32(INT_MIN) + i16(-32768) + null_dbl();
}

struct Hosts {
    char text[64];  // room for the longest host length a case gives the text
    int32_t number;
    dec_t amount;
    int32_t day;
    int16_t small;
    double real;
    int16_t ind[6];
    int32_t ind_var[6];  // indicator variables of a type of the program's choosing
    int32_t other_number;  // where a program may point the number's item instead
    int64_t wide_number;   // where the number's item may go as a long instead
};

// The hosts filled with a pattern, and the items' text length and indicators as a case asks: indicators
// of their own, int indicator variables, or none.
void ready_hosts(Hosts &hosts, std::vector<sqlvar_struct> &items, int32_t text_length, bool indicators,
                 bool ind_vars)
{
    std::memset(&hosts, 0xAA, sizeof hosts);
    items[0].sqllen = text_length;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].sqlind = indicators ? &hosts.ind[i] : nullptr;
        items[i].sqlidata = ind_vars ? reinterpret_cast<char *>(&hosts.ind_var[i]) : nullptr;
        items[i].sqlitype = ind_vars ? CTYPE_INT : 0;
        items[i].sqlilen = ind_vars ? 4 : 0;
    }
}

// What a FETCH left behind, as a program can see it.
struct Outcome {
    int code;
    std::string hosts;
    std::string ca;
    std::string state;
    std::string diagnostics;
};

std::string diagnostics()
{
    int32_t number = -1;
    char more[4] = {};
    int32_t rows = -1;
    sqldiag_item statement[] = {{&number, SQLDIAG_NUMBER, CTYPE_INT, 4},
                                {more, SQLDIAG_MORE, CTYPE_STRING, sizeof more},
                                {&rows, SQLDIAG_ROW_COUNT, CTYPE_INT, 4},
                                {nullptr, SQLDIAG_END, 0, 0}};
    std::string text = std::to_string(sqli_diag_get(nullptr, statement, -1));
    text.append(" n=").append(std::to_string(number)).append(" more=").append(more).append(" rows=");
    text.append(std::to_string(rows));
    for (int32_t i = 1; i <= number; ++i) {
        char state[8] = {}, origin[40] = {}, suborigin[40] = {}, message[600] = {}, server[300] = {}, name[300] = {};
        int32_t length = -1;
        int32_t code = -1;
        sqldiag_item exception[] = {{state, SQLDIAG_RETURNED_SQLSTATE, CTYPE_STRING, sizeof state},
                                    {origin, SQLDIAG_CLASS_ORIGIN, CTYPE_STRING, sizeof origin},
                                    {suborigin, SQLDIAG_SUBCLASS_ORIGIN, CTYPE_STRING, sizeof suborigin},
                                    {message, SQLDIAG_MESSAGE_TEXT, CTYPE_STRING, sizeof message},
                                    {&length, SQLDIAG_MESSAGE_LENGTH, CTYPE_INT, 4},
                                    {server, SQLDIAG_SERVER_NAME, CTYPE_STRING, sizeof server},
                                    {name, SQLDIAG_CONNECTION_NAME, CTYPE_STRING, sizeof name},
                                    {&code, SQLDIAG_SQLCODE, CTYPE_INT, 4},
                                    {nullptr, SQLDIAG_END, 0, 0}};
        text.append(" [").append(std::to_string(sqli_diag_get(nullptr, exception, i))).append(" ").append(state);
        text.append(" ").append(origin).append(" ").append(suborigin).append(" ").append(message).append(" ");
        text.append(std::to_string(length)).append(" ").append(server).append(" ").append(name).append(" ");
        text.append(std::to_string(code)).append("]");
    }
    return text;
}

class FetchAlone : public FetchTest {};

TEST_F(FetchAlone, ARowFromTheBufferLeavesWhatTheGeneralWayLeaves)
{
    struct Case {
        const char *what;
        std::string row;
        int flags;           // of the row's TUPLE item (0x100: a row warning)
        int32_t text_length; // of the char host
        bool indicators;
        int need_indicator;
        bool scribble;       // the program wrote over sqlca before the FETCH
        bool ind_vars = false; // indicators go into int indicator variables instead
    };
    const std::string values = row_of("hello", 123456, "-12.34", 45000, -7, 2.5);
    const Case cases[] = {
        {"values with indicators", values, 0, 11, true, 0, false},
        {"the same again", values, 0, 11, true, 0, false},
        {"positive decimal, blank-padded text", row_of("abcdefghij", -1, "123456.78", 1, 32767, -0.5), 0, 11, true, 0,
         false},
        {"without indicators", values, 0, 11, false, 0, false},
        {"NULLs with indicators", null_alone_row(), 0, 11, true, 0, false},
        {"NULLs without indicators", null_alone_row(), 0, 11, false, 0, false},
        {"NULLs without indicators, asked for", null_alone_row(), 0, 11, false, 1, false},
        {"values after the error", values, 0, 11, true, 1, false},
        {"sqlca written over by the program", values, 0, 11, true, 0, true},
        {"text cut to the host", values, 0, 6, true, 0, false},
        {"text cut without indicator", values, 0, 6, false, 0, false},
        {"whole text again", row_of("x", 0, "0.01", 0, 0, 0), 0, 11, false, 0, false},
        {"the smallest negative decimal", row_of("n", 1, "-0.01", 2, 3, 4), 0, 11, true, 0, false},
        {"the largest negative decimal", row_of("n", 1, "-999999.99", 2, 3, 4), 0, 11, true, 0, false},
        {"a negative decimal with inner zeros", row_of("n", 1, "-100000.01", 2, 3, 4), 0, 11, true, 0, false},
        {"a negative whole decimal", row_of("n", 1, "-20", 2, 3, 4), 0, 11, false, 0, false},
        {"a zero decimal", row_of("z", 5, "0", 6, 7, 8), 0, 11, false, 0, false},
        {"a decimal of all its digits", row_of("a", 5, "987654.32", 6, 7, 8), 0, 11, true, 0, false},
        {"a row warning", values, 0x100, 11, true, 0, false},
        {"after the row warning", values, 0, 11, true, 0, false},
        {"indicator variables", values, 0, 11, false, 0, false, true},
        {"NULLs into indicator variables", null_alone_row(), 0, 11, false, 1, false, true},
        {"values after indicator variables", values, 0, 11, true, 0, false},
    };
    session.set_capability(1, 0x10);  // floats in the network form
    const int row_size = static_cast<int>(values.size());
    // Once with a row warning in the batch (the row-warning bitmap is then read for every row), once
    // without.
    for (const bool with_warning : {true, false}) {
        SCOPED_TRACE(with_warning ? "batch with a row warning" : "batch without row warnings");
        const int id = with_warning ? 7 : 8;
        sqcursor *cursor = open_cursor(with_warning ? "alone1" : "alone2", kSelectAlone, kColumns, row_size, 0, id);
        Wire batch;
        batch.raw(tuple(values));  // delivered by the FETCH that asks for the batch
        for (const Case &c : cases) {
            if (c.flags == 0 || with_warning)
                batch.raw(tuple(c.row, c.flags)).raw(tuple(c.row, c.flags));
        }
        peer()
            .expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot))
            .reply(batch.raw(stmttest::done_item()).i16(kEot));

        Hosts hosts{};
        std::vector<sqlvar_struct> items = {
            host(CTYPE_CHAR, hosts.text, sizeof hosts.text),    host(CTYPE_INT, &hosts.number, 4),
            host(CTYPE_DECIMAL, &hosts.amount, sizeof(dec_t)), host(CTYPE_DATE, &hosts.day, 4),
            host(CTYPE_SHORT, &hosts.small, 2),                host(CTYPE_DOUBLE, &hosts.real, 8)};
        ASSERT_EQ(fetch(cursor, items), 0);

        auto outcome = [&](int code) {
            return Outcome{code, std::string(reinterpret_cast<const char *>(&hosts), sizeof hosts),
                           std::string(reinterpret_cast<const char *>(&sqlca), sizeof sqlca), std::string(SQLSTATE),
                           diagnostics()};
        };
        auto prepare = [&](const Case &c) {
            ready_hosts(hosts, items, c.text_length, c.indicators, c.ind_vars);
            if (c.scribble) {
                std::memset(&sqlca, 0x5A, sizeof sqlca);
                std::strcpy(sqlca.sqlerrm, "left by the program");
                sqlca.sqlcode = 0;
                SQLCODE = 0;
            }
        };
        for (const Case &c : cases) {
            if (c.flags != 0 && !with_warning)
                continue;
            SCOPED_TRACE(c.what);
            prepare(c);
            const Outcome first = outcome(_iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(),
                                                   SQLI_FETCH_NEXT, 0, c.need_indicator));
            prepare(c);
            const Outcome second = outcome(fetch(cursor, items, SQLI_FETCH_NEXT, 0, c.need_indicator));
            EXPECT_EQ(first.code, second.code);
            EXPECT_EQ(first.hosts, second.hosts);
            EXPECT_EQ(first.ca, second.ca);
            EXPECT_EQ(first.state, second.state);
            EXPECT_EQ(first.diagnostics, second.diagnostics);
        }
        // What the cases showed of the values themselves, from the last row.
        EXPECT_STREQ(hosts.text, "hello     ");
        EXPECT_EQ(hosts.number, 123456);
        char digits[32] = {};
        dectoasc(&hosts.amount, digits, sizeof digits - 1, -1);
        EXPECT_EQ(std::string(digits).substr(0, 6), "-12.34");
        EXPECT_EQ(hosts.day, 45000);
        EXPECT_EQ(hosts.small, -7);
        EXPECT_EQ(hosts.real, 2.5);
        EXPECT_EQ(fetch(cursor, items), 100);
        EXPECT_TRUE(peer().done());
    }
}

// Rows fetched one after the other through the host-variable entry point, with no other call between
// them (the program only changes its host variables and sqlca), leave what the same rows fetched through
// the general entry point leave: each row's host bytes, sqlca and SQLSTATE, and the diagnostics after the
// last one. Each case follows the one before it, so every change from one kind of row or host to the
// next meets a FETCH that follows one which took its row alone.
TEST_F(FetchAlone, ConsecutiveRowsLeaveWhatTheGeneralWayLeaves)
{
    struct Case {
        const char *what;
        std::string row;
        int flags;             // of the row's TUPLE item (0x100: a row warning)
        int32_t text_length;   // of the char host
        bool indicators;
        int need_indicator;
        bool scribble = false;   // the program wrote over sqlca before the FETCH
        bool ind_vars = false;   // indicators go into int indicator variables instead
        bool moved = false;      // the number's item points at another variable
        bool other_list = false; // the FETCH names another list of the same host variables
        bool wide = false;       // the number's item is a long in wide_number
    };
    const std::string values = row_of("hello", 123456, "-12.34", 45000, -7, 2.5);
    const std::string others = row_of("abcdefghij", -1, "123456.78", 1, 32767, -0.5);
    const Case cases[] = {
        {"values", values, 0, 11, true, 0},
        {"the next values", others, 0, 11, true, 0},
        {"the same again", others, 0, 11, true, 0},
        {"without indicators", values, 0, 11, false, 0},
        {"NULLs with indicators", null_alone_row(), 0, 11, true, 0},
        {"values after NULLs", values, 0, 11, true, 0},
        {"NULLs without indicators", null_alone_row(), 0, 11, false, 0},
        {"NULLs without indicators, asked for", null_alone_row(), 0, 11, false, 1},
        {"values after the error", values, 0, 11, true, 1},
        {"values asked for indicators", others, 0, 11, false, 1},
        {"values not asked for indicators", values, 0, 11, true, 0},
        {"a zero decimal", row_of("z", 5, "0", 6, 7, 8), 0, 11, true, 0},
        {"a negative decimal after it", row_of("n", 1, "-100000.01", 2, 3, 4), 0, 11, true, 0},
        {"values before a row warning", others, 0, 11, true, 0},
        {"a row warning", values, 0x100, 11, true, 0},
        {"after the row warning", others, 0, 11, true, 0},
        {"values before the program's sqlca", values, 0, 11, true, 0},
        {"sqlca written over by the program", others, 0, 11, true, 0, true},
        {"after the program's sqlca", values, 0, 11, true, 0},
        {"the number into another variable", others, 0, 11, true, 0, false, false, true},
        {"the number back in its own", values, 0, 11, true, 0},
        {"text cut to the host", values, 0, 6, true, 0},
        {"whole text after the cut", values, 0, 11, true, 0},
        {"values before a cut without indicator", others, 0, 11, false, 0},
        {"text cut without indicator", others, 0, 6, false, 0},
        {"values after it", values, 0, 11, true, 0},
        {"values before another list", others, 0, 11, true, 0},
        {"another list of the same variables", values, 0, 11, true, 0, false, false, false, true},
        {"the first list again", others, 0, 11, true, 0},
        {"values before indicator variables", values, 0, 11, true, 0},
        {"indicator variables", values, 0, 11, false, 0, false, true},
        {"NULLs into indicator variables", null_alone_row(), 0, 11, false, 1, false, true},
        {"values after indicator variables", values, 0, 11, true, 0},
        {"text of two bytes", values, 0, 3, true, 0},
        {"text of five bytes", others, 0, 6, false, 0},
        {"text padded by as many blanks", values, 0, 21, true, 0},
        {"text padded by 29 blanks", others, 0, 40, true, 0},
        {"text padded by 53 blanks", values, 0, 64, true, 0},
        {"NULLs into a long text", null_alone_row(), 0, 64, true, 0},
        {"values after the long text", others, 0, 11, true, 0},
        {"the number into a long", values, 0, 11, true, 0, false, false, false, false, true},
        {"NULLs into a long", null_alone_row(), 0, 11, true, 0, false, false, false, false, true},
        {"the number back in an int", others, 0, 11, true, 0},
        {"the last values", others, 0, 11, true, 0},
    };
    session.set_capability(1, 0x10);  // floats in the network form
    const int row_size = static_cast<int>(values.size());
    struct Seen {
        std::vector<Outcome> rows;
        std::string diagnostics;
        int after_last = 0;
    };
    // One run of all cases on a cursor of its own: through the host-variable entry point (routed) or the
    // general one.
    auto run = [&](bool routed, bool with_warning, const char *name, int id) {
        // Both runs start from the same sqlca: what a call leaves of it depends on what it found.
        std::memset(&sqlca, 0, sizeof sqlca);
        sqcursor *cursor = open_cursor(name, kSelectAlone, kColumns, row_size, 0, id);
        Wire batch;
        batch.raw(tuple(values));  // delivered by the FETCH that asks for the batch
        for (const Case &c : cases) {
            if (c.flags == 0 || with_warning)
                batch.raw(tuple(c.row, c.flags));
        }
        peer()
            .expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot))
            .reply(batch.raw(stmttest::done_item()).i16(kEot));
        Hosts hosts{};
        std::vector<sqlvar_struct> items = {
            host(CTYPE_CHAR, hosts.text, sizeof hosts.text),    host(CTYPE_INT, &hosts.number, 4),
            host(CTYPE_DECIMAL, &hosts.amount, sizeof(dec_t)), host(CTYPE_DATE, &hosts.day, 4),
            host(CTYPE_SHORT, &hosts.small, 2),                host(CTYPE_DOUBLE, &hosts.real, 8)};
        std::vector<sqlvar_struct> other_list = items;
        EXPECT_EQ(fetch(cursor, items), 0);
        Seen seen;
        for (const Case &c : cases) {
            if (c.flags != 0 && !with_warning)
                continue;
            std::vector<sqlvar_struct> &into = c.other_list ? other_list : items;
            ready_hosts(hosts, into, c.text_length, c.indicators, c.ind_vars);
            into[1].sqldata = reinterpret_cast<char *>(c.moved ? &hosts.other_number : &hosts.number);
            into[1].sqltype = c.wide ? CTYPE_LONG : CTYPE_INT;
            into[1].sqllen = c.wide ? 8 : 4;
            if (c.wide)
                into[1].sqldata = reinterpret_cast<char *>(&hosts.wide_number);
            if (c.scribble) {
                std::memset(&sqlca, 0x5A, sizeof sqlca);
                std::strcpy(sqlca.sqlerrm, "left by the program");
                sqlca.sqlcode = 0;
                SQLCODE = 0;
            }
            const int code = routed ? _iqnftch(cursor, 0, nullptr, static_cast<int>(into.size()), into.data(),
                                               SQLI_FETCH_NEXT, 0, c.need_indicator)
                                    : fetch(cursor, into, SQLI_FETCH_NEXT, 0, c.need_indicator);
            seen.rows.push_back(Outcome{code, std::string(reinterpret_cast<const char *>(&hosts), sizeof hosts),
                                        std::string(reinterpret_cast<const char *>(&sqlca), sizeof sqlca),
                                        std::string(SQLSTATE), std::string()});
        }
        seen.diagnostics = diagnostics();
        seen.after_last = fetch(cursor, items);
        EXPECT_TRUE(peer().done());
        return seen;
    };
    for (const bool with_warning : {true, false}) {
        SCOPED_TRACE(with_warning ? "batch with a row warning" : "batch without row warnings");
        const Seen routed = run(true, with_warning, with_warning ? "routed1" : "routed2", with_warning ? 11 : 12);
        const Seen general = run(false, with_warning, with_warning ? "general1" : "general2", with_warning ? 13 : 14);
        ASSERT_EQ(routed.rows.size(), general.rows.size());
        size_t row = 0;
        for (const Case &c : cases) {
            if (c.flags != 0 && !with_warning)
                continue;
            SCOPED_TRACE(c.what);
            EXPECT_EQ(routed.rows[row].code, general.rows[row].code);
            EXPECT_EQ(routed.rows[row].hosts, general.rows[row].hosts);
            EXPECT_EQ(routed.rows[row].ca, general.rows[row].ca);
            EXPECT_EQ(routed.rows[row].state, general.rows[row].state);
            ++row;
        }
        EXPECT_EQ(routed.diagnostics, general.diagnostics);
        EXPECT_EQ(routed.after_last, 100);
        EXPECT_EQ(general.after_last, 100);
    }
    std::memset(&sqlca, 0, sizeof sqlca);  // nothing of the program's scribbles is left to later tests
}

}  // namespace
}  // namespace fetchtest

namespace fetchtest {
namespace {

// A prepared singleton SELECT executed into host variables again and again: the row of a repeated
// execution into the same items leaves what the general delivery leaves, which an execution into a copy
// of those items (the same variables, another item list) takes. Every case runs three executions: into
// the items (so that the next finds what the last one left), into the items again, then into the copy.
TEST_F(FetchAlone, ARepeatedSingletonRowLeavesWhatTheGeneralWayLeaves)
{
    struct Case {
        const char *what;
        std::string row;
        int row_flags;        // of the row's TUPLE item (0x100: a row warning; others warn in sqlca)
        int done_warnings;    // the DONE item's warning word
        int32_t text_length;  // of the char host
        bool indicators;
        int convert;          // a NULL without indicator is an error
        bool ind_vars = false;  // indicators go into int indicator variables instead
    };
    const std::string values = row_of("hello", 123456, "-12.34", 45000, -7, 2.5);
    const Case cases[] = {
        {"values with indicators", values, 0, 0, 11, true, 0},
        {"the same again", values, 0, 0, 11, true, 0},
        {"positive decimal, blank-padded text", row_of("abcdefghij", -1, "123456.78", 1, 32767, -0.5), 0, 0, 11,
         true, 0},
        {"without indicators", values, 0, 0, 11, false, 0},
        {"NULLs with indicators", null_alone_row(), 0, 0, 11, true, 0},
        {"NULLs without indicators", null_alone_row(), 0, 0, 11, false, 0},
        {"NULLs without indicators, asked for", null_alone_row(), 0, 0, 11, false, 1},
        {"values, indicators asked for", values, 0, 0, 11, false, 1},
        {"text cut to the host", values, 0, 0, 6, true, 0},
        {"text cut without indicator", values, 0, 0, 6, false, 0},
        {"whole text again", row_of("x", 0, "0.01", 0, 0, 0), 0, 0, 11, false, 0},
        {"a warning on the row", values, 0x1, 0, 11, true, 0},
        {"a row warning without a place for it", values, 0x100, 0, 11, true, 0},
        {"a warning in the DONE item", values, 0, 0x2, 11, true, 0},
        {"indicator variables", values, 0, 0, 11, false, 0, true},
        {"NULLs into indicator variables", null_alone_row(), 0, 0, 11, false, 1, true},
        {"values after indicator variables", values, 0, 0, 11, true, 0},
    };
    session.set_capability(1, 0x10);  // floats in the network form
    const std::string text = " select * from t";
    const int id = 9;
    peer()
        .expect(Wire().i16(2).i16(0).str(text).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, id, kColumns, static_cast<int>(values.size())))
                   .raw(stmttest::done_item())
                   .i16(kEot));
    sqcursor *stmt = sqli_prep(0, "single", text.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr);
    ASSERT_TRUE(peer().done());

    Hosts hosts{};
    std::vector<sqlvar_struct> items = {
        host(CTYPE_CHAR, hosts.text, sizeof hosts.text),    host(CTYPE_INT, &hosts.number, 4),
        host(CTYPE_DECIMAL, &hosts.amount, sizeof(dec_t)), host(CTYPE_DATE, &hosts.day, 4),
        host(CTYPE_SHORT, &hosts.small, 2),                host(CTYPE_DOUBLE, &hosts.real, 8)};
    auto execute = [&](const Case &c, std::vector<sqlvar_struct> &into) {
        ready_hosts(hosts, into, c.text_length, c.indicators, c.ind_vars);
        peer()
            .expect(Wire().i16(4).i16(id).i16(16).i16(kEot))
            .reply(tuple(c.row, c.row_flags).raw(stmttest::done_item(c.done_warnings, 1)).i16(kEot));
        sqlda out = list_of(into);
        const int code = sqli_exec(0, stmt, nullptr, nullptr, nullptr, &out, nullptr, c.convert);
        EXPECT_TRUE(peer().done());
        return Outcome{code, std::string(reinterpret_cast<const char *>(&hosts), sizeof hosts),
                       std::string(reinterpret_cast<const char *>(&sqlca), sizeof sqlca), std::string(SQLSTATE),
                       diagnostics()};
    };
    // Alive through all cases, so that it never takes the place of the items themselves.
    std::vector<sqlvar_struct> copy = items;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome first = execute(c, items);
        const Outcome repeated = execute(c, items);
        copy = items;
        const Outcome general = execute(c, copy);
        for (const Outcome *o : {&first, &repeated}) {
            EXPECT_EQ(o->code, general.code);
            EXPECT_EQ(o->hosts, general.hosts);
            EXPECT_EQ(o->ca, general.ca);
            EXPECT_EQ(o->state, general.state);
            EXPECT_EQ(o->diagnostics, general.diagnostics);
        }
    }
    // What the cases showed of the values themselves, from the last row.
    EXPECT_STREQ(hosts.text, "hello     ");
    EXPECT_EQ(hosts.number, 123456);
    EXPECT_EQ(hosts.day, 45000);
    EXPECT_EQ(hosts.small, -7);
    EXPECT_EQ(hosts.real, 2.5);
    EXPECT_EQ(sqlca.sqlerrd[2], 1);
}

}  // namespace
}  // namespace fetchtest

namespace fetchtest {
namespace {

// Texts of every size the one-pass copy treats apart (a byte or three, four to seven, eight to fifteen,
// sixteen to thirty-two, more) and blanks after them of those sizes, fetched row after row through the
// host-variable entry point, leave what the general entry point leaves: each row's host bytes, sqlca and
// SQLSTATE. Each column goes into a char host with room for its value and a number of blanks.
TEST_F(FetchAlone, TextsOfEverySizeLeaveWhatTheGeneralWayLeaves)
{
    const std::vector<Col> columns = {{SQLT_CHAR, 1}, {SQLT_CHAR, 3},  {SQLT_CHAR, 5},     {SQLT_CHAR, 9},
                                      {SQLT_CHAR, 17}, {SQLT_CHAR, 31}, {SQLT_SMALLINT, 2}};
    const int32_t host_lengths[] = {2, 7, 15, 27, 50, 34, 2};  // blanks: 0, 3, 9, 17, 32, 2
    auto row_of_texts = [&](const char *text, int small) {
        std::string row;
        for (size_t i = 0; i + 1 < columns.size(); ++i)
            row += field::chars(text, columns[i].length);
        return row + field::i16(small);
    };
    auto null_texts = [&] {
        std::string row;
        for (size_t i = 0; i + 1 < columns.size(); ++i)
            row += field::null_chars(columns[i].length);
        return row + field::i16(-32768);
    };
    const std::string rows[] = {row_of_texts("abcdefghijklmnopqrstuvwxyz0123456789", 1), null_texts(),
                                row_of_texts("x", -2), row_of_texts("0123456789abcdefghijklmnopqrstuvwxyz", 32767),
                                null_texts(), row_of_texts("last", -32767)};
    const int row_size = static_cast<int>(rows[0].size());
    auto run = [&](bool routed, const char *name, int id) {
        std::memset(&sqlca, 0, sizeof sqlca);
        sqcursor *cursor = open_cursor(name, kSelectAlone, columns, row_size, 0, id);
        Wire batch;
        for (const std::string &row : rows)
            batch.raw(tuple(row));
        peer()
            .expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot))
            .reply(batch.raw(stmttest::done_item()).i16(kEot));
        char texts[6][64];
        int16_t small = 0;
        int16_t ind[7];
        std::vector<sqlvar_struct> items;
        for (size_t i = 0; i + 1 < columns.size(); ++i)
            items.push_back(host(CTYPE_CHAR, texts[i], host_lengths[i]));
        items.push_back(host(CTYPE_SHORT, &small, 2));
        for (size_t i = 0; i < items.size(); ++i)
            items[i].sqlind = &ind[i];
        std::vector<std::string> seen;
        for (size_t r = 0; r < std::size(rows); ++r) {
            std::memset(texts, 0xAA, sizeof texts);
            std::memset(ind, 0xAA, sizeof ind);
            const int code = routed ? _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(),
                                               SQLI_FETCH_NEXT, 0, 0)
                                    : fetch(cursor, items);
            seen.push_back(std::to_string(code) + std::string(&texts[0][0], sizeof texts)
                           + std::string(reinterpret_cast<const char *>(&small), sizeof small)
                           + std::string(reinterpret_cast<const char *>(ind), sizeof ind)
                           + std::string(reinterpret_cast<const char *>(&sqlca), sizeof sqlca) + SQLSTATE);
        }
        EXPECT_EQ(fetch(cursor, items), 100);
        EXPECT_TRUE(peer().done());
        return seen;
    };
    const std::vector<std::string> routed = run(true, "texts1", 21);
    const std::vector<std::string> general = run(false, "texts2", 22);
    ASSERT_EQ(routed.size(), general.size());
    for (size_t r = 0; r < routed.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(routed[r], general[r]);
    }
    EXPECT_NE(routed[0].find("abc"), std::string::npos);
}

// What the program may change between two FETCHes without calling the runtime (the one-byte code
// translation turned on and off, an item's host type, the fetch-array size) is followed by the next
// FETCH of a row already in the buffer as the general way follows it: every row leaves the same host
// bytes, sqlca and SQLSTATE on both ways.
TEST_F(FetchAlone, ConsecutiveRowsFollowWhatChangesWithoutACall)
{
    enum class Change { None, TranslationOn, TranslationOff, NumberAsLong, NumberAsInt, ArraySize, NoArraySize };
    struct Case {
        const char *what;
        Change before;  // done just before the FETCH, with no call between it and the FETCH before
    };
    const Case cases[] = {
        {"values", Change::None},
        {"the next values", Change::None},
        {"translation turned on", Change::TranslationOn},
        {"translated again", Change::None},
        {"translation turned off", Change::TranslationOff},
        {"untranslated again", Change::None},
        {"the number into a long", Change::NumberAsLong},
        {"a long again", Change::None},
        {"the number back into an int", Change::NumberAsInt},
        {"an int again", Change::None},
        {"a fetch-array size set", Change::ArraySize},
        {"the fetch-array size cleared", Change::NoArraySize},
        {"the last values", Change::None},
    };
    const std::string rows[] = {row_of("hello", 123456, "-12.34", 45000, -7, 2.5),
                                row_of("abcdefghij", -1, "123456.78", 1, 32767, -0.5)};
    session.set_capability(1, 0x10);  // floats in the network form
    const int row_size = static_cast<int>(rows[0].size());
    unsigned char upper[256];
    for (int i = 0; i < 256; ++i)
        upper[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    unsigned char kept_table[256];
    std::memcpy(kept_table, usrconvarr, sizeof kept_table);
    const int16_t kept_loaded = ldtbl;
    const int16_t kept_array = FetArrSize;
    struct Seen {
        int code;
        std::string hosts;
        std::string ca;
        std::string state;
    };
    auto run = [&](bool routed, const char *name, int id) {
        std::memset(&sqlca, 0, sizeof sqlca);
        sqcursor *cursor = open_cursor(name, kSelectAlone, kColumns, row_size, 0, id);
        Wire batch;
        batch.raw(tuple(rows[0]));  // delivered by the FETCH that asks for the batch
        for (size_t i = 0; i < std::size(cases); ++i)
            batch.raw(tuple(rows[i % 2]));
        peer()
            .expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot))
            .reply(batch.raw(stmttest::done_item()).i16(kEot));
        // Arrays of three: a FETCH under a fetch-array size fills as many rows as the size.
        struct ArrayHosts {
            char text[3][11];
            int32_t number[3];
            dec_t amount[3];
            int32_t day[3];
            int16_t small[3];
            double real[3];
            int64_t wide[3];
        } hosts{};
        std::vector<sqlvar_struct> items = {
            host(CTYPE_CHAR, hosts.text[0], sizeof hosts.text[0]), host(CTYPE_INT, hosts.number, 4),
            host(CTYPE_DECIMAL, hosts.amount, sizeof(dec_t)),      host(CTYPE_DATE, hosts.day, 4),
            host(CTYPE_SHORT, hosts.small, 2),                     host(CTYPE_DOUBLE, hosts.real, 8)};
        EXPECT_EQ(fetch(cursor, items), 0);
        std::vector<Seen> seen;
        for (const Case &c : cases) {
            std::memset(&hosts, 0xAA, sizeof hosts);
            for (sqlvar_struct &item : items)
                item.sqlind = nullptr;
            switch (c.before) {
            case Change::None: break;
            case Change::TranslationOn:
                std::memcpy(usrconvarr, upper, sizeof upper);
                ldtbl = 1;
                _sqsetdbapi(1);
                break;
            case Change::TranslationOff: _sqsetdbapi(0); break;
            case Change::NumberAsLong: items[1] = host(CTYPE_LONG, hosts.wide, sizeof hosts.wide[0]); break;
            case Change::NumberAsInt: items[1] = host(CTYPE_INT, hosts.number, 4); break;
            case Change::ArraySize: FetArrSize = 3; break;
            case Change::NoArraySize: FetArrSize = kept_array; break;
            }
            const int code = routed ? _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(),
                                               SQLI_FETCH_NEXT, 0, 0)
                                    : fetch(cursor, items, SQLI_FETCH_NEXT, 0, 0);
            seen.push_back(Seen{code, std::string(reinterpret_cast<const char *>(&hosts), sizeof hosts),
                                std::string(reinterpret_cast<const char *>(&sqlca), sizeof sqlca),
                                std::string(SQLSTATE)});
        }
        _sqsetdbapi(0);
        FetArrSize = kept_array;
        return seen;
    };
    const std::vector<Seen> routed = run(true, "changes1", 21);
    const std::vector<Seen> general = run(false, "changes2", 22);
    std::memcpy(usrconvarr, kept_table, sizeof kept_table);
    ldtbl = kept_loaded;
    ASSERT_EQ(routed.size(), general.size());
    for (size_t i = 0; i < routed.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(routed[i].code, general[i].code);
        EXPECT_EQ(routed[i].hosts, general[i].hosts);
        EXPECT_EQ(routed[i].ca, general[i].ca);
        EXPECT_EQ(routed[i].state, general[i].state);
    }
    // The translation reached the text while it was on, on both ways.
    EXPECT_EQ(general[2].hosts.substr(0, 5), "HELLO");
    EXPECT_EQ(general[3].hosts.substr(0, 10), "ABCDEFGHIJ");
    EXPECT_EQ(general[4].hosts.substr(0, 5), "hello");
    std::memset(&sqlca, 0, sizeof sqlca);
}

#ifndef TSN_THREADSAFE
// A program (or the client API over the runtime) that only looks at the current connection between two
// FETCHes changes nothing the FETCH of the next row in the buffer relies on: that FETCH still takes the
// row straight from the buffer, and leaves what it leaves without the look.
TEST_F(FetchAlone, LookingAtTheCurrentConnectionKeepsTheNextRowsRoute)
{
    const std::string rows[] = {row_of("hello", 123456, "-12.34", 45000, -7, 2.5),
                                row_of("abcdefghij", -1, "123456.78", 1, 32767, -0.5),
                                row_of("z", 5, "0", 6, 7, 8)};
    session.set_capability(1, 0x10);  // floats in the network form
    sqcursor *cursor = open_cursor("looked", kSelectAlone, kColumns, static_cast<int>(rows[0].size()), 0, 23);
    Wire batch;
    for (const std::string &row : rows)
        batch.raw(tuple(row));
    peer()
        .expect(Wire().i16(4).i16(23).i16(9).i16(4096).i16(kEot))
        .reply(batch.raw(stmttest::done_item()).i16(kEot));
    Hosts hosts{};
    std::vector<sqlvar_struct> items = {
        host(CTYPE_CHAR, hosts.text, 11),  host(CTYPE_INT, &hosts.number, 4),   host(CTYPE_DECIMAL, &hosts.amount, sizeof(dec_t)),
        host(CTYPE_DATE, &hosts.day, 4),   host(CTYPE_SHORT, &hosts.small, 2),  host(CTYPE_DOUBLE, &hosts.real, 8)};
    auto next = [&] {
        return _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), SQLI_FETCH_NEXT, 0, 0);
    };
    ASSERT_EQ(next(), 0);
    ASSERT_EQ(next(), 0);
    const sqlitcb *block = sq_started_block;
    ASSERT_NE(block, nullptr);
    const connp *current = conn();
    EXPECT_EQ(tsn_getcur_conn(), current);
    EXPECT_STREQ(tsn_getcur_conn_name(), current->name);
    // The route of the next FETCH holds while no call that may change anything reached the block.
    EXPECT_EQ(block->alone_route.calls, block->calls);
    EXPECT_EQ(block->alone_route.cursor, cursor);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(hosts.number, 5);
    EXPECT_EQ(std::string(hosts.text), "z         ");
    EXPECT_EQ(sqlca.sqlcode, 0);
}
#endif

}  // namespace
}  // namespace fetchtest
