// Statements of the runtime over the pipe engine take the association layer's direct road, and end as on
// the layered road: the same SQLCODEs and rows, errors included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asf/al/directroad.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"

namespace e2e {
namespace {

class PipeRoad : public InProcessSuite<PipeRoad> {
public:
    static void prepare()
    {
        if (runtime_->statement(" create database road") != 0)
            setupError_ = "database not made: " + std::to_string(sqlca.sqlcode);
    }
};

// The SQLCODE of each of a run of statements on the table, with the road allowed or not, and how many of
// their round trips went on the road.
struct Outcomes {
    std::vector<int> codes;
    long onRoad = 0;
};

Outcomes statements(InProcessRuntime &runtime, const std::string &table, bool road)
{
    directroad::allow(road);
    const long before = directroad::sentOnRoad();
    Outcomes run;
    for (const std::string &text : std::vector<std::string>{" create table " + table + " ( id integer , name char ( 8 ) )",
                                    " insert into " + table + " values ( 1 , 'one' )",
                                    " insert into " + table + " values ( 2 , 'two' )",
                                    " update " + table + " set name = 'zwei' where id = 2",
                                    std::string(" insert into no_such_table values ( 3 )"),
                                    " delete from " + table + " where id = 1",
                                    " drop table " + table})
        run.codes.push_back(runtime.statement(text));
    run.onRoad = directroad::sentOnRoad() - before;
    directroad::allow(true);
    return run;
}

TEST_F(PipeRoad, StatementsTakeTheDirectRoadAndEndAsOnTheLayeredRoad)
{
    const Outcomes layered = statements(*runtime_, "layered", false);
    const Outcomes direct = statements(*runtime_, "direct", true);
    EXPECT_EQ(direct.codes, layered.codes);
    EXPECT_EQ(layered.codes[4], -206) << "the statement on a missing table fails";
    EXPECT_EQ(layered.onRoad, 0);
    EXPECT_GE(direct.onRoad, static_cast<long>(direct.codes.size()));
}

}  // namespace
}  // namespace e2e
