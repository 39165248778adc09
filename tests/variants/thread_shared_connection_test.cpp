// One connection shared by threads (the dormant setting off): a call on it while another thread's call is
// in the middle of its exchange is refused with -1802 and sends nothing, so no two calls interleave; a
// connection another thread has current is not closed under it; a thread that ends leaves a shared
// connection's open work to the threads still using it.
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "errnums.h"
#include "genlib/thread/alltcb.h"
#include "sqli/connection/connection.h"
#include "variants/thread_runtime_fixture.h"

namespace {

using tsnthread::ThreadRuntimeTest;

// A connection call tried again while another thread's call is in the middle of the connection's
// exchange: its outcome once it was not refused.
template <typename Call>
int whenFree(Call &&call)
{
    int code;
    while ((code = call()) == errnum::kConnectionNameInUse)
        std::this_thread::yield();
    return code;
}

int setShared()
{
    return whenFree([] { return sqli_connect_set(SQL_SETCONN_NAMED, "both", 0); });
}

int leaveShared()
{
    return whenFree([] { return sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1); });
}

// The dormant setting off for the test, and on again after it (the process's setting outlives a test).
class ThreadSharedConnectionTest : public ThreadRuntimeTest {
protected:
    void TearDown() override
    {
        sqli_setdormant(1);
        ThreadRuntimeTest::TearDown();
    }

    // Opens the connection "both" on database, makes it shareable and leaves it dormant in this thread.
    void openShared(const std::string &database)
    {
        ASSERT_EQ(tsnthread::connect(database + "@engine", "both"), 0);
        ASSERT_EQ(sqli_setdormant(0), 0);
        ASSERT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
    }
};

TEST_F(ThreadSharedConnectionTest, TwoThreadsInsertingOnOneConnectionEachLandOrAreRefusedNeverInterleaved)
{
    ASSERT_EQ(prepareDatabase("tw", false, {"create table t ( k integer , n integer )"}), 0);
    ASSERT_NO_FATAL_FAILURE(openShared("tw"));
    constexpr int kThreads = 2;
    constexpr int kInserts = 200;
    std::vector<std::string> faults(kThreads);
    std::vector<int> landed(kThreads), refused(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([id, &fault = faults[id], &landed = landed[id], &refused = refused[id]] {
            if (setShared() != 0) {
                fault = "set connection " + std::to_string(SQLCODE);
                return;
            }
            for (int n = 0; n < kInserts && fault.empty(); ++n) {
                const int code = tsnthread::statement("insert into t values ( " + std::to_string(id) + " , " +
                                                      std::to_string(n) + " )");
                if (code == 0)
                    ++landed;
                else if (code == errnum::kConnectionNameInUse)
                    ++refused;
                else
                    fault = "insert " + std::to_string(n) + ": " + std::to_string(code);
            }
            leaveShared();
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int id = 0; id < kThreads; ++id) {
        EXPECT_EQ(faults[id], "") << "thread " << id;
        EXPECT_EQ(landed[id] + refused[id], kInserts) << "thread " << id;
        EXPECT_EQ(e2e::query(databaseFile("tw"), "select count(*) from t where k = " + std::to_string(id)),
                  std::vector<std::string>{std::to_string(landed[id])})
            << "thread " << id << ": " << refused[id] << " refused";
    }
    // The connection is whole: it answers the next call.
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "both", 0), 0);
    EXPECT_EQ(tsnthread::rows("c", "select count(*) from t", 1),
              std::vector<std::string>{std::to_string(landed[0] + landed[1])});
}

TEST_F(ThreadSharedConnectionTest, ADisconnectOfAConnectionAnotherThreadHasCurrentIsRefused)
{
    ASSERT_EQ(prepareDatabase("dc", false, {"create table t ( n integer )"}), 0);
    ASSERT_NO_FATAL_FAILURE(openShared("dc"));
    std::promise<void> current, tried;
    std::thread other([&] {
        EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "both", 0), 0);
        current.set_value();
        tried.get_future().wait();
        EXPECT_EQ(tsnthread::statement("insert into t values ( 1 )"), 0) << "the connection is still there";
        EXPECT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
    });
    current.get_future().wait();
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "both", SQL_DISCONNECT_ORDERLY, 0),
              errnum::kConnectionNameInUse);
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "both", 0), 0);
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0),
              errnum::kConnectionNameInUse);
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0),
              errnum::kConnectionNameInUse);
    tried.set_value();
    other.join();
    // Left by the other thread, it is this thread's to close.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_EQ(e2e::query(databaseFile("dc"), "select count(*) from t"), std::vector<std::string>{"1"});
}

TEST_F(ThreadSharedConnectionTest, AThreadThatEndsLeavesTheOpenWorkOfAConnectionAnotherThreadUses)
{
    ASSERT_EQ(prepareDatabase("lw", true, {"create table t ( n integer )"}), 0);
    ASSERT_NO_FATAL_FAILURE(openShared("lw"));
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "both", 0), 0);
    ASSERT_EQ(tsnthread::statement("begin work"), 0);
    ASSERT_EQ(tsnthread::statement("insert into t values ( 1 )"), 0);
    std::thread([] {
        EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "both", 0), 0);
        EXPECT_EQ(tsnthread::statement("insert into t values ( 2 )"), 0);
    }).join();
    EXPECT_EQ(tsnthread::statement("commit work"), 0) << "the work is still open";
    EXPECT_EQ(e2e::query(databaseFile("lw"), "select count(*) from t"), std::vector<std::string>{"2"});
}

}  // namespace
