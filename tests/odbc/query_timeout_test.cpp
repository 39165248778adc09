// The ODBC driver's query time-out through unixODBC and pyodbc on the TCP engine: a statement that runs
// past its time-out is stopped on the engine and fails with HYT00 within a second or so of it, and the
// connection runs the next statement.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "e2e/e2e_fixture.h"

namespace {

class QueryTimeout : public e2e::EndToEndTest {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
        std::ofstream(root_ + "/odbc.ini") << "[tsn]\nDriver = Tessaran\nSERVER = engine\n";
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    }

    e2e::Environment clientEnvironment() const
    {
        e2e::Environment env = environment();
        env["ODBCSYSINI"] = root_;
        env["ODBCINI"] = root_ + "/odbc.ini";
        if (std::string(TSN_ODBC_PRELOAD).size() > 0) {
            env["LD_PRELOAD"] = TSN_ODBC_PRELOAD;
            env["ASAN_OPTIONS"] = "detect_leaks=0";
        }
        return env;
    }

    std::unique_ptr<e2e::TcpEngine> engine_;
};

TEST_F(QueryTimeout, StatementPastItsTimeOutStopsAndTheConnectionGoesOn)
{
    const std::string script = root_ + "/timeout.py";
    // Three copies of a table of 1024 rows joined: about 10^9 rows to count, many seconds of work.
    std::ofstream(script)
        << "import time, pyodbc\n"
           "c = pyodbc.connect('DSN=tsn', autocommit=True)\n"
           "k = c.cursor()\n"
           "k.execute('create database timeouts')\n"
           "k.execute('create table t (a integer)')\n"
           "k.execute('insert into t values (1)')\n"
           "n = 1\n"
           "while n < 1024:\n"
           "    k.execute('insert into t select a + %d from t' % n)\n"
           "    n *= 2\n"
           "c.timeout = 1\n"
           "start = time.monotonic()\n"
           "try:\n"
           "    k.execute('select count(*) from t a, t b, t c').fetchall()\n"
           "    print('state=none')\n"
           "except pyodbc.Error as e:\n"
           "    print('state=' + e.args[0])\n"
           "print('fast=%d' % (time.monotonic() - start < 3))\n"
           "c.timeout = 0\n"
           "print('rows=%d' % k.execute('select count(*) from t').fetchone()[0])\n";
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::map<std::string, std::string> lines = e2e::keyValueLines(outcome.out);
    EXPECT_EQ(lines.count("state") ? lines.at("state") : "", "HYT00") << outcome.out;
    EXPECT_EQ(lines.count("fast") ? lines.at("fast") : "", "1") << outcome.out;
    EXPECT_EQ(lines.count("rows") ? lines.at("rows") : "", "1024") << outcome.out;
}

} // namespace
