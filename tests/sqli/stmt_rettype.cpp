// The output types of a prepared singleton SELECT executed into host variables again and again: sent
// with the first execution, left out while the server holds the same ones for the statement, and sent
// again after anything that may have changed what the server holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetch_fixture.h"

namespace fetchtest {
namespace {

const std::string kSelect = " select a from t";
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
    sqcursor *stmt = prepare("one", kSelect, 7);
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
    sqcursor *stmt = prepare("one", kSelect, 7);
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
        .expect(Wire().i16(2).i16(0).str(kSelect).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, 9, {{SQLT_LVARCHAR, 10}}, 11)).raw(stmttest::done_item()).i16(kEot));
    ASSERT_EQ(sqli_prep(0, "one", kSelect.c_str(), nullptr, nullptr, -1, 0, 0), stmt);
    EXPECT_TRUE(peer().done());
    session.set_capability(0, 0x20);
    EXPECT_EQ(execute(stmt, 9, plain, true, 0, false), 100);
    EXPECT_TRUE(peer().done());
}

// A server without extended types is never asked for output types: nothing is remembered either.
TEST_F(SingletonRettype, NoTypesWithoutTheExtendedCapability)
{
    sqcursor *stmt = prepare("one", kSelect, 7);
    ASSERT_NE(stmt, nullptr);
    char text[32];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(execute(stmt, 7, host(CTYPE_LVARCHAR, text, 16), false, 16, false), 100);
        EXPECT_TRUE(peer().done());
    }
}

}  // namespace
}  // namespace fetchtest
