// An INTEGER given the lowest number of its four bytes, the pattern that stands for NULL on the way to
// the server, as a parameter of its own, as a member of a LIST, as a column of a ROW and as a SERIAL: the
// value refuses it with the range error, which the connection's callbacks hear, and nothing is stored,
// never a NULL or another number stored while every call said success.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::columnText;
using objiftest::Heard;
using objiftest::setParamText;

ITCallbackResult connectionHeard(const ITErrorManager &owner, void *user, long)
{
    return objiftest::heardBy("connection", owner, user);
}

class LowestInteger : public e2e::InProcessSuite<LowestInteger> {
public:
    static void prepare()
    {
        setupError_ = objiftest::makeDatabase(
            "li_shop", {"create table whole (v integer)", "create table listed (v list(integer))",
                        "create table rowed (v row(a integer, b int8))", "create table counted (v serial)"});
    }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("li_shop"); }
};

struct LowestCase {
    const char *table;
    const char *given;
};
const LowestCase kLowestCases[] = {
    {"whole", "-2147483648"},
    {"listed", "list{\"-2147483648\"}"},
    {"rowed", "row(\"-2147483648\", \"1\")"},
    {"counted", "-2147483648"},
};

TEST_F(LowestInteger, IsRefusedWithTheRangeErrorAndNothingIsStored)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    for (const LowestCase &c : kLowestCases) {
        SCOPED_TRACE(c.table);
        heard = Heard{};
        ITStatement s(conn);
        ASSERT_EQ(s.Prepare((std::string("insert into ") + c.table + " values (?)").c_str()), 1);
        EXPECT_EQ(setParamText(s, 0, c.given), 0);
        EXPECT_EQ(heard.errors.empty() ? std::string() : heard.errors.front(),
                  "The value does not fit in an INTEGER.");
        ITRow *row = q.ExecOneRow((std::string("select v from ") + c.table).c_str());
        EXPECT_EQ(row, nullptr) << "a refused value left a row: " << columnText(row, 0);
        if (row != nullptr)
            row->Release();
    }
}

// The same number given as a C++ int is refused the same way; the number above it is taken.
TEST_F(LowestInteger, IsRefusedAsAnIntAndTheNextNumberIsTaken)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into whole values (?)"), 1);
    ITValue *p = s.Param(0);
    ITConversions *c = nullptr;
    ASSERT_EQ(p->QueryInterface(ITConversionsIID, reinterpret_cast<void **>(&c)), 1);
    EXPECT_EQ(c->ConvertFrom(INT_MIN), 0);
    EXPECT_EQ(heard.errors, std::vector<std::string>{"The value does not fit in an INTEGER."});
    EXPECT_EQ(c->ConvertFrom(INT_MIN + 1), 1);
    c->Release();
    p->Release();
    ASSERT_EQ(s.Exec(), 1);
    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select v from whole");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "-2147483647");
    row->Release();
}

} // namespace
