// End-to-end tests of interrupts through the runtime: a break sent while the engine runs a long statement
// (from the break callback, once the wait has lasted a while) stops the statement with -213 within a
// second, over the pipe to the engine the runtime starts and over TCP to a listening engine; the next
// statements on the same connection run, and a break sent while no statement runs stops nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlconnect.h"

namespace e2e {
namespace {

// Three copies of a table of 1024 rows joined with each other: about 10^9 rows to count, many seconds of
// work for the engine.
constexpr char kLongStatement[] = "select count(*) from t a, t b, t c";
constexpr int kWaitBeforeBreakMs = 300;

int g_breaksSent = 0;

// The break callback: once the wait for the engine has lasted kWaitBeforeBreakMs, a break goes out.
void breakOnce(int32_t kind)
{
    if (kind == 2 && g_breaksSent == 0) {
        ++g_breaksSent;
        sqlbreak();
    }
}

class InterruptOnEngine : public InProcessSuite<InterruptOnEngine> {
public:
    static void prepare()
    {
        Environment env;
        env["RIRAVAROVIR"] = stageDir();
        env["HOME"] = runtime_->root();
        env["TSN_ENGINE_DATA"] = runtime_->root() + "/data";
        env["PATH"] = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        tcp_ = std::make_unique<TcpEngine>(env);
        if (tcp_->port() <= 0) {
            setupError_ = "the TCP engine did not start";
            return;
        }
        // The runtime reads the connectivity file at its first connection, after this.
        std::ofstream(runtime_->root() + "/zavevozu", std::ios::app)
            << "tcpengine svtlitcp 127.0.0.1 " << tcp_->port() << "\n";
    }

    static void TearDownTestSuite()
    {
        InProcessSuite<InterruptOnEngine>::TearDownTestSuite();
        tcp_.reset();
    }

protected:
    // A connection to server with a database of 1024 rows in t; SQLCODE of the first step that failed.
    int connectWithRows(const std::string &server)
    {
        const std::string database = "intr_" + server;
        if (int code = sqli_connect_open(0, SQL_CONNECT_NAMED, ("@" + server).c_str(), server.c_str(), nullptr, 0);
            code != 0)
            return code;
        for (const std::string &text : {"create database " + database, std::string("create table t (a integer)"),
                                        std::string("insert into t values (1)")})
            if (int code = runtime_->statement(text); code != 0)
                return code;
        for (int n = 1; n < 1024; n *= 2)
            if (int code = runtime_->statement("insert into t select a + " + std::to_string(n) + " from t"); code != 0)
                return code;
        return 0;
    }

    static inline std::unique_ptr<TcpEngine> tcp_;
};

TEST_F(InterruptOnEngine, BreakStopsTheRunningStatementAndTheConnectionGoesOn)
{
    for (const char *server : {"engine", "tcpengine"}) {
        SCOPED_TRACE(server);
        ASSERT_EQ(connectWithRows(server), 0) << sqlca.sqlerrm;

        g_breaksSent = 0;
        ASSERT_EQ(sqlbreakcallback(kWaitBeforeBreakMs, breakOnce), 0);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runtime_->statement(kLongStatement), -213);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(sqlbreakcallback(-1, nullptr), 0);
        EXPECT_EQ(g_breaksSent, 1);
        EXPECT_LT(took, std::chrono::milliseconds(kWaitBeforeBreakMs + 1000));

        // The connection serves the next statements, and a break while nothing runs stops none of them.
        EXPECT_EQ(runtime_->statement("insert into t values (5000)"), 0) << sqlca.sqlerrm;
        EXPECT_EQ(sqlbreak(), 0);
        EXPECT_EQ(runtime_->statement("update t set a = 5001 where a = 5000"), 0) << sqlca.sqlerrm;
        EXPECT_EQ(sqlca.sqlerrd[2], 1);
        EXPECT_EQ(runtime_->statement("delete from t where a = 5001"), 0) << sqlca.sqlerrm;
        EXPECT_EQ(sqlca.sqlerrd[2], 1);
        EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, 0, 0), 0);
    }
}

} // namespace
} // namespace e2e
