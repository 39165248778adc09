// A thread whose engine session is killed in the middle of a fetch: the statement that meets the dead
// session fails (the FETCH, or a CLOSE, OPEN, FREE, DISCONNECT in its place), its next CONNECT to the
// server works and reaches the rows, while another thread's connection works on untouched. The time the
// CONNECT after the kill took is printed.
#include <signal.h>

#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "variants/thread_runtime_fixture.h"

namespace {

using tsnthread::ThreadRuntimeTest;
using tsnthread::hostItem;

constexpr int kRows = 2000;

std::vector<std::string> rowInserts()
{
    std::vector<std::string> inserts = {"create table m ( n integer )"};
    for (int n = 0; n < kRows; ++n)
        inserts.push_back("insert into m values ( " + std::to_string(n) + " )");
    return inserts;
}

std::string countOf(const std::string &cursor)
{
    const std::vector<std::string> counted = tsnthread::rows(cursor, "select count ( * ) from m", 1);
    return counted.size() == 1 ? counted[0] : "sqlcode " + std::to_string(sqlca.sqlcode);
}

// What the thread does first on the dead session, the record found by its name as generated code does.
struct FirstStep {
    const char *name;
    int (*run)(int32_t *n);
    bool closes; // the step itself closes the connection (a statement on it fails before anything else)
};

sqcursor *lostCursor() { return sqli_curs_locate(0, "k", SQLI_LOCATE_CURSOR); }

int fetchToTheEnd(int32_t *n)
{
    tsnthread::Items out{hostItem(CTYPE_INT, n, 4)};
    while (sqli_curs_fetch(0, lostCursor(), nullptr, out.list(), nullptr, nullptr) == 0) {
    }
    return sqlca.sqlcode;
}

const FirstStep kFirstSteps[] = {
    {"Fetch", fetchToTheEnd, false},
    {"Close", [](int32_t *) { return sqli_curs_close(0, lostCursor()); }, false},
    {"Free", [](int32_t *) { return sqli_curs_free(0, lostCursor()); }, false},
    {"Open", [](int32_t *) { return sqli_curs_open(0, lostCursor(), nullptr, nullptr, nullptr, 0, 0); }, false},
    {"DisconnectCurrent",
     [](int32_t *) { return sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0); }, true},
    // Refused while the other thread holds its connection: the CONNECT after it finds the lost one.
    {"DisconnectAll",
     [](int32_t *) { return sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0); }, true},
};

class ThreadReconnect : public ThreadRuntimeTest, public ::testing::WithParamInterface<FirstStep> {};

TEST_P(ThreadReconnect, AThreadWhoseEngineIsKilledMidFetchConnectsAgain)
{
    ASSERT_EQ(prepareDatabase("rk", false, rowInserts()), 0);
    ASSERT_EQ(prepareDatabase("rs", false, {"create table m ( n integer )", "insert into m values ( 1 )"}), 0);
    std::promise<void> fetching, killing;
    const std::shared_future<void> killed = killing.get_future().share();
    const FirstStep step = GetParam();
    std::thread lost([&] {
        EXPECT_EQ(tsnthread::connect("rk@engine", "lost"), 0);
        sqcursor *cursor = tsnthread::openCursor("k", "select n from m");
        EXPECT_EQ(sqlca.sqlcode, 0);
        int32_t n = -1;
        tsnthread::Items out{hostItem(CTYPE_INT, &n, 4)};
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, out.list(), nullptr, nullptr), 0);
        fetching.set_value();
        killed.wait();
        const int first = step.run(&n);
        if (!step.closes) {
            EXPECT_LT(first, 0);
            // The connection is gone: its cursor with it.
            EXPECT_EQ(lostCursor(), nullptr);
        }
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(tsnthread::connect("rk@engine", "again"), 0);
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(countOf("c1"), std::to_string(kRows));
        std::cout << "reconnect after kill, thread-safe runtime over TCP, " << step.name << " first: "
                  << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
    });
    std::thread survivor([&] {
        EXPECT_EQ(tsnthread::connect("rs@engine", "kept"), 0);
        killed.wait();
        EXPECT_EQ(countOf("c2"), "1");
    });
    fetching.get_future().wait();
    const std::vector<pid_t> sessions = e2e::holdersOf(databaseFile("rk"));
    EXPECT_FALSE(sessions.empty());
    for (pid_t session : sessions)
        kill(session, SIGKILL);
    killing.set_value();
    lost.join();
    survivor.join();
}

std::string stepName(const ::testing::TestParamInfo<FirstStep> &step)
{
    return step.param.name;
}

INSTANTIATE_TEST_SUITE_P(FirstSteps, ThreadReconnect, ::testing::ValuesIn(kFirstSteps), stepName);

}  // namespace
