// Threads that make their first runtime call at the same moment: the process's environment table, its
// converted values, the locale environment and the connection list are made once and shared without a
// race, and each thread's work stands on its own.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "envtable.h"
#include "variants/thread_runtime_fixture.h"

namespace {

using tsnthread::ThreadRuntimeTest;

constexpr int kThreads = 8;

TEST_F(ThreadRuntimeTest, ThreadsWhoseFirstCallsMeetShareOneEnvironmentAndKeepTheirOwnWork)
{
    // The test's process has made no runtime call before this point: every thread's first one is below.
    std::vector<std::string> faults(kThreads);
    std::vector<std::string> dbdates(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([&, id] {
            const std::string name = "fc" + std::to_string(id);
            start.arrive_and_wait();
            const char *dbdate = ggetenv("DBDATE");
            const char *server = ggetenv("TESSARANSERVER");
            dbdates[id] = dbdate != nullptr ? dbdate : "(none)";
            if (server == nullptr || std::string(server) != "engine")
                faults[id] += "TESSARANSERVER not seen; ";
            if (tsnthread::connect("@engine", name) != 0) {
                faults[id] += "connect: " + std::to_string(SQLCODE);
                return;
            }
            for (const std::string &text : {"create database " + name, std::string("create table t ( n integer )"),
                                             "insert into t values ( " + std::to_string(id) + " )"}) {
                if (tsnthread::statement(text) != 0)
                    faults[id] += text + ": " + std::to_string(SQLCODE) + "; ";
            }
            const auto found = tsnthread::rows("c", "select n from t", 1);
            if (found != std::vector<std::string>{std::to_string(id)})
                faults[id] += "rows: " + (found.empty() ? std::string("none") : found.front());
            sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int id = 0; id < kThreads; ++id) {
        SCOPED_TRACE("thread " + std::to_string(id));
        EXPECT_EQ(faults[id], "");
        EXPECT_EQ(dbdates[id], dbdates[0]);
    }
}

}  // namespace
