// An INTEGER given the lowest number of its four bytes, the pattern that stands for NULL on the way to
// the server, as a parameter of its own, as a member of a LIST and as a column of a ROW: the statement
// either refuses it or the row reads back the number it was given, never a NULL or another number
// stored while every call said success.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::columnText;
using objiftest::setParamText;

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

TEST_F(LowestInteger, IsRefusedOrReadBackAsGiven)
{
    ITConnection conn(info());
    ITQuery q(conn);
    for (const LowestCase &c : kLowestCases) {
        SCOPED_TRACE(c.table);
        ITStatement s(conn);
        ASSERT_EQ(s.Prepare((std::string("insert into ") + c.table + " values (?)").c_str()), 1);
        const int taken = setParamText(s, 0, c.given);
        const int stored = taken == 1 ? s.Exec() : 0;
        ITRow *row = q.ExecOneRow((std::string("select v from ") + c.table).c_str());
        if (stored != 1) {
            EXPECT_EQ(row, nullptr) << "a refused value left a row";
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(columnText(row, 0), c.given);
        }
        if (row != nullptr)
            row->Release();
    }
}

} // namespace
