// Connections between threads: a connection one thread holds is refused to another until it is made
// dormant, and DISCONNECT ALL then closes nothing; SET CONNECTION moves each thread's own current
// connection only; a thread that ends with a transaction open has it rolled back (through the XA routine
// when one is stored) and its connection is free for another thread; a transaction question on a dormant
// connection that no thread holds is refused.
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

std::string currentName()
{
    const char *name = tsn_getcur_conn_name();
    return name != nullptr ? name : "";
}

TEST_F(ThreadRuntimeTest, AConnectionInUseIsRefusedToAnotherThreadUntilItIsDormant)
{
    ASSERT_EQ(prepareDatabase("dm", false, {"create table t ( n integer )"}), 0);
    std::promise<void> held, refused, dormant;
    std::thread holder([&] {
        EXPECT_EQ(tsnthread::connect("dm@engine", "shared"), 0);
        held.set_value();
        refused.get_future().wait();
        EXPECT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
        EXPECT_EQ(tsn_getcur_conn(), nullptr);
        dormant.set_value();
    });
    held.get_future().wait();
    EXPECT_EQ(tsnthread::connect("dm@engine", "own"), 0);
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "shared", 0), errnum::kConnectionNameInUse);
    EXPECT_EQ(sqlca.sqlcode, errnum::kConnectionNameInUse);
    EXPECT_EQ(currentName(), "own");
    refused.set_value();
    dormant.get_future().wait();
    holder.join();

    // Now free, it can be taken, used, and left again for this thread's own connection.
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "shared", 0), 0);
    EXPECT_EQ(currentName(), "shared");
    EXPECT_EQ(tsnthread::statement("insert into t values ( 1 )"), 0);
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "own", 0), 0);
    EXPECT_EQ(currentName(), "own");
    EXPECT_EQ(tsnthread::rows("c", "select n from t", 1), std::vector<std::string>{"1"});
}

TEST_F(ThreadRuntimeTest, DisconnectAllLeavesAConnectionAnotherThreadHoldsUsable)
{
    ASSERT_EQ(prepareDatabase("da", false, {"create table t ( n integer )"}), 0);
    std::promise<void> held, tried, done;
    std::thread holder([&] {
        EXPECT_EQ(tsnthread::connect("da@engine", "held"), 0);
        held.set_value();
        tried.get_future().wait();
        EXPECT_EQ(tsnthread::statement("insert into t values ( 1 )"), 0);
        EXPECT_EQ(currentName(), "held");
        EXPECT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
        done.set_value();
    });
    held.get_future().wait();
    EXPECT_EQ(tsnthread::connect("da@engine", "own"), 0);
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0),
              errnum::kConnectionNameInUse);
    EXPECT_EQ(currentName(), "own") << "a refused DISCONNECT ALL closes nothing";
    tried.set_value();
    done.get_future().wait();
    holder.join();

    // Once the other thread has left it, DISCONNECT ALL closes both.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_EQ(tsn_getcur_conn(), nullptr);
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "held", 0), errnum::kNoConnection);
    EXPECT_EQ(e2e::query(databaseFile("da"), "select count(*) from t"), std::vector<std::string>{"1"});
}

TEST_F(ThreadRuntimeTest, SetConnectionSwitchesOnlyTheCallingThreadsConnection)
{
    ASSERT_EQ(prepareDatabase("sw", false, {"create table t ( k integer , n integer )"}), 0);
    constexpr int kThreads = 4;
    std::vector<std::string> faults(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([id, &fault = faults[id]] {
            const std::string a = std::string("a").append(std::to_string(id));
            const std::string b = std::string("b").append(std::to_string(id));
            if (tsnthread::connect("sw@engine", a) != 0 || tsnthread::connect("sw@engine", b) != 0) {
                fault = "connect " + std::to_string(SQLCODE);
                return;
            }
            for (int round = 0; round < 20 && fault.empty(); ++round) {
                const std::string &name = round % 2 == 0 ? a : b;
                if (sqli_connect_set(SQL_SETCONN_NAMED, name.c_str(), 0) != 0 || currentName() != name)
                    fault = "set connection " + name + ": " + std::to_string(SQLCODE) + " now " + currentName();
                else if (tsnthread::statement("insert into t values ( " + std::to_string(id) + " , " +
                                              std::to_string(round) + " )") != 0)
                    fault = "insert " + std::to_string(SQLCODE);
            }
            sqli_connect_close(SQL_DISCONNECT_NAMED, a.c_str(), SQL_DISCONNECT_ORDERLY, 0);
            sqli_connect_close(SQL_DISCONNECT_NAMED, b.c_str(), SQL_DISCONNECT_ORDERLY, 0);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int id = 0; id < kThreads; ++id) {
        EXPECT_EQ(faults[id], "") << "thread " << id;
        EXPECT_EQ(e2e::query(databaseFile("sw"), "select count(*) from t where k = " + std::to_string(id)),
                  std::vector<std::string>{"20"});
    }
}

// Ends a thread that connects as name, begins work and inserts three rows, leaving the transaction open.
void endWithOpenTransaction(const std::string &name, bool inXa)
{
    std::thread([&] {
        ASSERT_EQ(tsnthread::connect("tx@engine", name), 0);
        ASSERT_EQ(tsnthread::statement("begin work"), 0);
        for (int n = 1; n <= 3; ++n)
            ASSERT_EQ(tsnthread::statement("insert into t values ( " + std::to_string(n) + " )"), 0);
        if (inXa)
            getsqlitcb()->xa_mode = 1;
    }).join();
}

TEST_F(ThreadRuntimeTest, AThreadThatEndsInATransactionHasItRolledBackAndItsConnectionFreed)
{
    ASSERT_EQ(prepareDatabase("tx", true, {"create table t ( n integer )"}), 0);
    endWithOpenTransaction("ender", false);
    // The connection is no longer held, and on it (where uncommitted rows would still show) nothing is left.
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "ender", 0), 0);
    EXPECT_EQ(tsnthread::rows("c", "select count(*) from t", 1), std::vector<std::string>{"0"});
    EXPECT_EQ(tsnthread::statement("begin work"), 0) << "no transaction is open any more";
    EXPECT_EQ(tsnthread::statement("commit work"), 0);
}

int g_xaRollbacks = 0;

int32_t countingXaRollback(sqlitcb *block, int32_t flags)
{
    ++g_xaRollbacks;
    EXPECT_EQ(flags, 0);
    return _sqrollback(block);
}

TEST_F(ThreadRuntimeTest, AThreadThatEndsInAnXaTransactionCallsTheXaRollback)
{
    ASSERT_EQ(prepareDatabase("tx", true, {"create table t ( n integer )"}), 0);
    func_xarollback = countingXaRollback;
    endWithOpenTransaction("xa", true);
    func_xarollback = nullptr;
    EXPECT_EQ(g_xaRollbacks, 1);
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "xa", 0), 0);
    EXPECT_EQ(tsnthread::rows("c", "select count(*) from t", 1), std::vector<std::string>{"0"});
}

TEST_F(ThreadRuntimeTest, ATransactionQuestionOnADormantConnectionNoThreadHoldsIsRefused)
{
    ASSERT_EQ(prepareDatabase("tq", false, {}), 0);
    ASSERT_EQ(tsnthread::connect("tq@engine", "q"), 0);
    auto *conn = static_cast<connp *>(tsn_getcur_conn());
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
    // Made dormant, no thread holds it: the question is not this thread's to ask, and nothing is sent.
    EXPECT_EQ(tx_active(conn, errnum::kTxOpen, getsqlitcb()), -1);
    EXPECT_EQ(SQLCODE, errnum::kBadRecordKind);
    EXPECT_EQ(sqlca.sqlcode, errnum::kBadRecordKind);
    // Taken again, the connection works as before.
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "q", 0), 0);
    EXPECT_EQ(tsnthread::statement("create table t ( n integer )"), 0);
}

TEST_F(ThreadRuntimeTest, SetDormantSetsTheProcessSettingAndTheCurrentConnections)
{
    ASSERT_EQ(prepareDatabase("sd", false, {}), 0);
    ASSERT_EQ(tsnthread::connect("sd@engine", "c"), 0);
    auto *conn = static_cast<connp *>(tsn_getcur_conn());
    EXPECT_EQ(sqli_setdormant(0), 0);
    EXPECT_EQ(disable_dormant, 0);
    EXPECT_EQ(conn->dormant_check, 0);
    EXPECT_EQ(sqli_setdormant(1), 0);
    EXPECT_EQ(disable_dormant, 1);
    EXPECT_EQ(conn->dormant_check, 1);
}

}  // namespace
