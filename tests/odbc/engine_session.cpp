// The engine session of the driver's end-to-end tests (engine_session.h).
#include "engine_session.h"

#include <cstdlib>
#include <fstream>

namespace odbctest {

// Builds the surroundings of a driver test in dependency order, and TearDown releases them in
// reverse. The configuration files and environment variables must be in place before the driver
// manager is used, and the engine must run before its port can be written to the server file.
void EngineSession::SetUp()
{
    e2e::EndToEndTest::SetUp();
    if (IsSkipped())
        return;
    std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
    std::ofstream(root_ + "/odbc.ini") << "[tsn]\nDriver = Tessaran\nSERVER = engine\nDATABASE = " << database_ << "\n";
    for (const auto &[name, value] : environment())
        setenv(name.c_str(), value.c_str(), 1);
    setenv("ODBCSYSINI", root_.c_str(), 1);
    setenv("ODBCINI", (root_ + "/odbc.ini").c_str(), 1);
    engine_ = std::make_unique<e2e::TcpEngine>(environment());
    ASSERT_GT(engine_->port(), 0);
    writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    conn_ = std::make_unique<Connection>();
    ASSERT_EQ(SQLSetEnvAttr(conn_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_SUCCESS);
    // The database does not exist until the create statement below, so the connection must not try
    // to open it.
    std::string make = "DSN=tsn;CONNECTDATABASE=no;" + keywords_;
    ASSERT_EQ(SQLDriverConnect(conn_->dbc, nullptr, (SQLCHAR *)make.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << sqlState(SQL_HANDLE_DBC, conn_->dbc);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &stmt_), SQL_SUCCESS);
    ASSERT_EQ(direct("create database " + database_ + " with log"), SQL_SUCCESS) << state();
}

void EngineSession::TearDown()
{
    // SetUp can end early, on a skip or a failed assertion, so the statement and connection may
    // still be null.
    if (stmt_ != nullptr)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (conn_ != nullptr)
        SQLDisconnect(conn_->dbc);
    conn_.reset();
    engine_.reset();
    e2e::EndToEndTest::TearDown();
}

}  // namespace odbctest
