/*
 * Fixtures of the tests that run the driver against the engine: DriverClients starts the engine and
 * writes the driver manager's files for unixODBC's clients (isql, iusql, pyodbc); LinkedDriver points
 * this process at the same files, for tests that call the linked-in driver.
 */
#ifndef TSN_TESTS_ODBC_CLIENTS_FIXTURE_H
#define TSN_TESTS_ODBC_CLIENTS_FIXTURE_H

#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"

namespace odbctest {

inline constexpr const char *kPamAnswer = "open sesame";

class DriverClients : public e2e::EndToEndTest {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        if (access("/usr/bin/isql", X_OK) != 0)
            GTEST_SKIP() << "unixODBC's isql is not installed";
        std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
        std::ofstream(root_ + "/odbc.ini") << "[tsn]\nDriver = Tessaran\nSERVER = engine\nDATABASE = odbcdb\n"
                                           << "[wrongdb]\nDriver = Tessaran\nSERVER = engine\nDATABASE = nosuchdb\n";
    }

    void startEngine(bool pam)
    {
        e2e::Environment env = environment();
        if (pam) {
            std::string file = root_ + "/pam";
            std::ofstream(file) << kPamAnswer << "\n";
            chmod(file.c_str(), 0600);
            env["TSN_ENGINE_PAM"] = file;
        }
        engine_ = std::make_unique<e2e::TcpEngine>(env);
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        if (!pam) {
            ASSERT_EQ(demoDatabase("odbcdb").status, 0);
        }
    }

    // The environment of a driver manager's client: the test's ini files, and the sanitizers' runtime
    // when the driver was built with them.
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

class LinkedDriver : public DriverClients {
protected:
    void SetUp() override
    {
        DriverClients::SetUp();
        if (IsSkipped())
            return;
        for (const auto &[name, value] : environment())
            setenv(name.c_str(), value.c_str(), 1);
        setenv("ODBCSYSINI", root_.c_str(), 1);
        setenv("ODBCINI", (root_ + "/odbc.ini").c_str(), 1);
        // The installer library keeps the values it read by file name, not by path, so an earlier test's
        // odbc.ini would still answer; a write through it forgets them. The value written is the file's own.
        ASSERT_TRUE(SQLWritePrivateProfileString("tsn", "DATABASE", "odbcdb", "odbc.ini"));
    }
};

}  // namespace odbctest

#endif
