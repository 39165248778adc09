// End-to-end: an embedded-SQL program that breaks an integrity constraint gets SQLSTATE class 23 with the
// engine's error number, as an ODBC application does for the same statements.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlhdr.h"

namespace e2e {
namespace {

// Creates a parent table and a child table with one row in each, then runs six statements that
// each break a constraint on them, and compares the code the statement call returns and the
// SQLSTATE it leaves.
std::string prepareTables(InProcessRuntime &runtime)
{
    const char *texts[] = {
        "create database integrity",
        "create table t (k integer primary key, v integer not null, c integer check (c > 0), u char(2) unique)",
        "create table child (k integer references t (k))",
        "insert into t values (1, 1, 1, 'a')",
        "insert into child values (1)",
    };
    for (const char *text : texts)
        if (int rc = runtime.statement(text); rc != 0)
            return std::string(text) + ": " + std::to_string(rc);
    // An empty text means that every statement returned 0.
    return {};
}

class IntegrityStates : public InProcessSuite<IntegrityStates> {
public:
    static void prepare() { setupError_ = prepareTables(*runtime_); }
};

TEST_F(IntegrityStates, EveryIntegrityErrorTakesClass23)
{
    // The first two cases collide with the row (1, 1, 1, 'a'), by its key and by its 'a'. Key 2
    // can be tried twice because a refused insert stores nothing, so (2, null, 2, 'b') breaks the
    // NOT NULL rule alone.
    struct Case {
        const char *sql;
        int code;
    } cases[] = {
        {"insert into t values (1, 2, 2, 'b')", -268},
        {"insert into t values (2, 2, 2, 'a')", -268},
        {"insert into t values (2, null, 2, 'b')", -391},
        {"insert into t values (3, 3, -1, 'c')", -530},
        {"insert into child values (9)", -691},
        {"delete from t where k = 1", -692},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runtime_->statement(c.sql), c.code) << c.sql;
        EXPECT_EQ(std::string(SQLSTATE), "23000") << c.sql;
    }
}

} // namespace
} // namespace e2e
