// A connection-list lock that cannot be taken: each entry that would search or change the list returns
// -1812 through its error path, and the list and the thread's current connection stay as they were.
#include <functional>
#include <string>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "variants/thread_runtime_fixture.h"

namespace {

using tsnthread::ThreadRuntimeTest;

std::string currentName()
{
    const char *name = tsn_getcur_conn_name();
    return name != nullptr ? name : "";
}

// Runs call with every lock and unlock of the connection list failing; the list's mutex is back after.
int withListLockFailing(const std::function<int()> &call)
{
    void *mutex = _sqconlist()->mutex;
    _sqconlist()->mutex = nullptr;
    const int result = call();
    _sqconlist()->mutex = mutex;
    return result;
}

// An entry that needs the list lock, and what it would have changed.
struct LockedOut {
    const char *what;
    std::function<int()> call;
};

TEST_F(ThreadRuntimeTest, AnEntryWhoseListLockFailsReturnsTheErrorAndLeavesTheListAlone)
{
    ASSERT_EQ(prepareDatabase("lf", false, {"create table t ( n integer )"}), 0);
    ASSERT_EQ(tsnthread::connect("lf@engine", "other"), 0);
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
    ASSERT_EQ(tsnthread::connect("lf@engine", "mine"), 0);

    const LockedOut cases[] = {
        {"CONNECT", [] { return sqli_connect_open(0, SQL_CONNECT_NAMED, "lf@engine", "new", nullptr, 0); }},
        {"SET CONNECTION", [] { return sqli_connect_set(SQL_SETCONN_NAMED, "other", 0); }},
        {"SET CONNECTION DEFAULT", [] { return sqli_connect_set(SQL_SETCONN_DEFAULT, nullptr, 0); }},
        {"SET CONNECTION DORMANT", [] { return sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1); }},
        {"DISCONNECT named", [] { return sqli_connect_close(SQL_DISCONNECT_NAMED, "other", SQL_DISCONNECT_ORDERLY, 0); }},
        {"DISCONNECT ALL", [] { return sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0); }},
    };
    for (const LockedOut &c : cases) {
        EXPECT_EQ(withListLockFailing(c.call), errnum::kBadRecordKind) << c.what;
        EXPECT_EQ(SQLCODE, errnum::kBadRecordKind) << c.what;
        EXPECT_EQ(currentName(), "mine") << c.what;
        EXPECT_EQ(getconnection("new"), nullptr) << c.what;
        ASSERT_NE(getconnection("other"), nullptr) << c.what;
        EXPECT_EQ(getconnection("other")->in_use, 0) << c.what << ": the other connection is not taken";
        ASSERT_NE(getconnection("mine"), nullptr) << c.what;
    }
    // The closings that failed closed nothing: both connections still work.
    EXPECT_EQ(tsnthread::statement("insert into t values ( 1 )"), 0);
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "other", 0), 0);
    EXPECT_EQ(tsnthread::rows("c", "select n from t", 1), std::vector<std::string>{"1"});
}

TEST_F(ThreadRuntimeTest, AStatementWhoseListLockFailsOpensNoImplicitConnection)
{
    ASSERT_EQ(prepareDatabase("li", false, {}), 0);
    EXPECT_EQ(withListLockFailing([] { return tsnthread::statement("select 1 from systables"); }), errnum::kBadRecordKind);
    EXPECT_EQ(tsn_getcur_conn(), nullptr);
    EXPECT_EQ(_sqconlist()->def, nullptr);
}

}  // namespace
