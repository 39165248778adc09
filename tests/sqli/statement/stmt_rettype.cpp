// The output types of a prepared singleton SELECT executed into host variables again and again: sent
// with the first execution, left out while the server holds the same ones for the statement, and sent
// again after anything that may have changed what the server holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"

namespace fetchtest {
namespace {

const std::string kSelectReturned = " select a from t";
const std::string kOther = " select b from t";

class SingletonRettype : public FetchTest {
protected:
    sqcursor *prepare(const char *name, const std::string &text, int id)
    {
        peer()
            .expect(Wire().i16(2).i16(0).str(text).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe(2, id, {{SQLT_CHAR, 10}}, 10)).raw(stmttest::done_item()).i16(kEot));
        return sqli_prep(0, name, text.c_str(), nullptr, nullptr, -1, 0, 0);
    }

    // What the server is asked for an lvarchar host of this length.
    static Wire rettype(int length)
    {
        return Wire().i16(100).i16(1).i16(1).i16(SQLT_LVARCHAR).i16(0).i16(0).i32(length);
    }

    // What the server is told for a host of the column's own type, CHAR(10).
    static Wire own_rettype() { return Wire().i16(100).i16(1).i16(1).i16(SQLT_CHAR).i32(10); }

    void execute_immediate()
    {
        const std::string text = " delete from t";
        peer()
            .expect(Wire().i16(2).i16(0).str(text).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(stmttest::describe_item(5, 30, 0, {}, "")).raw(stmttest::done_item()).i16(kEot));
        peer().expect(Wire().i16(4).i16(30).i16(7).i16(11).i16(kEot)).reply(Wire().raw(stmttest::done_item()).i16(kEot));
        EXPECT_EQ(sqli_exec_immed(0, text.c_str()), 0);
    }

    // One EXECUTE ... INTO of stmt: the request must carry the output types exactly when with_types
    // (an lvarchar host of length, or the column's own type when length is 0).
    int execute(sqcursor *stmt, int id, sqlvar_struct item, bool with_types, int length, bool fails)
    {
        Wire request = Wire().i16(4).i16(id);
        if (with_types)
            request.raw(length == 0 ? own_rettype() : rettype(length));
        request.i16(16).i16(kEot);
        const Wire refused = Wire().i16(13).i16(-201).i16(0).i16(0).str("").i16(kEot);
        peer().expect(request).reply(fails ? refused : Wire().raw(stmttest::done_item()).i16(kEot));
        std::vector<sqlvar_struct> items = {item};
        sqlda out = list_of(items);
        return sqli_exec(0, stmt, nullptr, nullptr, nullptr, &out, nullptr, 0);
    }
};

TEST_F(SingletonRettype, TypesGoOnlyWhenTheServerDoesNotHoldThemAlready)
{
    sqcursor *stmt = prepare("one", kSelectReturned, 7);
    sqcursor *other = prepare("two", kOther, 8);
    ASSERT_NE(stmt, nullptr);
    ASSERT_NE(other, nullptr);
    session.set_capability(0, 0x20);  // after the describes, which then take their basic form
    char text[32];
    const sqlvar_struct lvar16 = host(CTYPE_LVARCHAR, text, 16);
    const sqlvar_struct lvar24 = host(CTYPE_LVARCHAR, text, 24);
    const sqlvar_struct plain = host(CTYPE_CHAR, text, 11);  // the column's own type: nothing to ask

    struct Step {
        const char *what;
        sqcursor *record;
        int id;
        sqlvar_struct item;
        bool with_types;
        int length;
        bool fails;
        bool immediate_before = false;  // an EXECUTE IMMEDIATE goes to the server first
    };
    const std::vector<Step> steps = {
        {"first execution", stmt, 7, lvar16, true, 16, false},
        {"same types again", stmt, 7, lvar16, false, 16, false},
        {"and again", stmt, 7, lvar16, false, 16, false},
        {"another length", stmt, 7, lvar24, true, 24, false},
        {"the new length again", stmt, 7, lvar24, false, 24, false},
        {"the column's own type while the server holds others", stmt, 7, plain, true, 0, false},
        {"the column's own type again", stmt, 7, plain, false, 0, false},
        {"back to an lvarchar host", stmt, 7, lvar24, true, 24, false},
        {"the request fails", stmt, 7, lvar24, false, 24, true},
        {"after a failure", stmt, 7, lvar24, true, 24, false},
        {"another statement", other, 8, lvar24, true, 24, false},
        {"after another statement's request", stmt, 7, lvar24, true, 24, false},
        {"the other statement after this one", other, 8, lvar24, true, 24, false},
        {"this one twice", stmt, 7, lvar24, true, 24, false},
        {"this one twice, the second time", stmt, 7, lvar24, false, 24, false},
        {"after an unrelated request", stmt, 7, lvar24, true, 24, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.immediate_before)
            execute_immediate();
        const int code = execute(step.record, step.id, step.item, step.with_types, step.length, step.fails);
        EXPECT_EQ(code, step.fails ? -201 : 100);
        EXPECT_TRUE(peer().done());
    }
}

// The statement prepared again with another description: host items that needed no types for the old
// columns are measured against the new ones, whose LVARCHAR column they do not match.
TEST_F(SingletonRettype, ANewDescriptionIsMeasuredAgain)
{
    sqcursor *stmt = prepare("one", kSelectReturned, 7);
    ASSERT_NE(stmt, nullptr);
    session.set_capability(0, 0x20);
    char text[32];
    const sqlvar_struct plain = host(CTYPE_CHAR, text, 11);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(execute(stmt, 7, plain, false, 0, false), 100);
        EXPECT_TRUE(peer().done());
    }
    session.set_capability(0, 0);
    peer().expect(Wire().i16(4).i16(7).i16(11).i16(kEot)).reply(Wire().raw(stmttest::done_item()).i16(kEot));
    peer()
        .expect(Wire().i16(2).i16(0).str(kSelectReturned).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, 9, {{SQLT_LVARCHAR, 10}}, 11)).raw(stmttest::done_item()).i16(kEot));
    ASSERT_EQ(sqli_prep(0, "one", kSelectReturned.c_str(), nullptr, nullptr, -1, 0, 0), stmt);
    EXPECT_TRUE(peer().done());
    session.set_capability(0, 0x20);
    EXPECT_EQ(execute(stmt, 9, plain, true, 0, false), 100);
    EXPECT_TRUE(peer().done());
}

// A host type the runtime cannot place is refused with its own error, also right after executions whose
// types needed nothing and were remembered: the request goes no further than the statement's id, and the
// next execution with the remembered types again asks for nothing.
TEST_F(SingletonRettype, AnUnplaceableHostTypeIsRefusedAfterRememberedTypes)
{
    sqcursor *stmt = prepare("one", kSelectReturned, 7);
    ASSERT_NE(stmt, nullptr);
    session.set_capability(0, 0x20);
    char text[32];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(execute(stmt, 7, host(CTYPE_CHAR, text, 11), false, 0, false), 100);
        EXPECT_TRUE(peer().done());
    }
    for (const int type : {0xFF, 0x1FF}) {
        SCOPED_TRACE(type);
        peer().expect(Wire().i16(4).i16(7).i16(kEot)).reply(Wire().raw(stmttest::done_item()).i16(kEot));
        std::vector<sqlvar_struct> items = {host(type, text, 11)};
        sqlda out = list_of(items);
        EXPECT_EQ(sqli_exec(0, stmt, nullptr, nullptr, nullptr, &out, nullptr, 0), -402);
        EXPECT_TRUE(peer().done());
    }
    // The refused requests asked the server for nothing: the types it holds are still the ones that
    // need no request.
    EXPECT_EQ(execute(stmt, 7, host(CTYPE_CHAR, text, 11), false, 0, false), 100);
    EXPECT_TRUE(peer().done());
}

// A server without extended types is never asked for output types: nothing is remembered either.
TEST_F(SingletonRettype, NoTypesWithoutTheExtendedCapability)
{
    sqcursor *stmt = prepare("one", kSelectReturned, 7);
    ASSERT_NE(stmt, nullptr);
    char text[32];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(execute(stmt, 7, host(CTYPE_LVARCHAR, text, 16), false, 16, false), 100);
        EXPECT_TRUE(peer().done());
    }
}

// A prepared singleton SELECT with an input, executed again and again as a program does: every execution
// sends the same request (the id, the input value, SELECT), the row reaches the host variable and the
// DONE item's three numbers reach sqlca, also when the send buffers are small enough to cut the request
// anywhere and when the reply arrives cut inside its DONE item.
TEST_F(SingletonRettype, RepeatedExecutionWithAnInputSendsTheSameRequestAndReadsTheWholeReply)
{
    const std::string text = " select a from t where k = ?";
    peer()
        .expect(Wire().i16(2).i16(1).str(text).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, 7, {{SQLT_INTEGER, 4}}, 4)).raw(stmttest::done_item()).i16(kEot));
    sqcursor *stmt = sqli_prep(0, "bykey", text.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr);
    ASSERT_TRUE(peer().done());

    int32_t key = 0;
    int16_t key_indicator = 0;
    int32_t value = 0;
    std::vector<sqlvar_struct> inputs = {host(CTYPE_INT, &key, sizeof key, &key_indicator)};
    std::vector<sqlvar_struct> outputs = {host(CTYPE_INT, &value, sizeof value)};
    sqlda in = list_of(inputs);
    sqlda out = list_of(outputs);

    struct Case {
        const char *what;
        int32_t key;
        int16_t indicator;
        int32_t send_buffer;
        size_t cut_in_done;  // bytes of the DONE item in the first reply buffer; 0: one buffer
    };
    const std::vector<Case> cases = {
        {"a key", 17, 0, 4096, 0},
        {"the next key", -70000, 0, 4096, 0},
        {"a NULL key", 0, -1, 4096, 0},
        {"the request cut after its third short", 18, 0, 6, 0},
        {"the request cut inside a short", 19, 0, 7, 0},
        {"the reply cut after the DONE code", 20, 0, 4096, 2},
        {"the reply cut inside the row count", 21, 0, 4096, 5},
        {"the reply cut before the last number", 22, 0, 4096, 12},
    };
    int32_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        key = c.key;
        key_indicator = c.indicator;
        value = 0;
        peer().set_send_buffer_size(c.send_buffer);
        Wire input = Wire().i16(SQLT_INTEGER);
        if (c.indicator < 0)
            input.i16(-1).i16(0);
        else
            input.i16(0).i16(0x0A00).i32(c.key);
        const Bytes row = tuple(field::i32(1000 + n));
        const Bytes done = Wire().i16(15).i16(0).i32(1).i32(n * 3).i32(-n).bytes();
        Bytes whole = row;
        whole.insert(whole.end(), done.begin(), done.end());
        const Bytes eot = Wire().i16(kEot).bytes();
        whole.insert(whole.end(), eot.begin(), eot.end());
        const size_t cut = c.cut_in_done == 0 ? whole.size() : row.size() + c.cut_in_done;
        peer().expect(Wire().i16(4).i16(7).i16(5).i16(1).raw(input).i16(16).i16(kEot));
        peer().reply(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)));
        if (cut < whole.size())
            peer().reply(Bytes(whole.begin() + static_cast<ptrdiff_t>(cut), whole.end()));
        EXPECT_EQ(sqli_exec(0, stmt, &in, nullptr, nullptr, &out, nullptr, 0), 0);
        EXPECT_EQ(value, 1000 + n);
        EXPECT_EQ(sqlca.sqlerrd[2], 1);
        EXPECT_EQ(sqlca.sqlerrd[5], n * 3);
        EXPECT_EQ(sqlca.sqlerrd[1], -n);
        EXPECT_TRUE(peer().done());
    }
}

}  // namespace
}  // namespace fetchtest
