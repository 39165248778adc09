/*
 * Fixture of the driver's tests against the engine: an engine on a TCP port, named "engine" in the
 * scratch tree's server file, and a data source of the driver that connects to it.
 */
#ifndef TSN_TESTS_ODBC_ENGINE_DSN_FIXTURE_H
#define TSN_TESTS_ODBC_ENGINE_DSN_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"

namespace odbctest {

class EngineDataSource : public e2e::EndToEndTest {
protected:
    // Starts the engine and writes data source dsn for database; the process's environment is the
    // scratch tree's, so the driver finds the files. Call after EndToEndTest::SetUp, under ASSERT_NO_FATAL_FAILURE.
    void startEngine(const std::string &dsn, const std::string &database)
    {
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
        std::ofstream(root_ + "/odbc.ini") << "[" << dsn << "]\nDriver = Tessaran\nSERVER = engine\nDATABASE = "
                                           << database << "\n";
        for (const auto &[name, value] : environment())
            setenv(name.c_str(), value.c_str(), 1);
        setenv("ODBCSYSINI", root_.c_str(), 1);
        setenv("ODBCINI", (root_ + "/odbc.ini").c_str(), 1);
    }

    void TearDown() override
    {
        engine_.reset();
        e2e::EndToEndTest::TearDown();
    }

    std::unique_ptr<e2e::TcpEngine> engine_;
};

} // namespace odbctest

#endif
