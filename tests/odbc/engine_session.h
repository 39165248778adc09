/*
 * Fixture of the driver's tests against the engine: the driver manager's files naming the linked-in
 * driver, an engine on TCP, an ODBC 3 connection to it and one statement, and a new logged database of
 * the given name that the connection has open.
 */
#ifndef TSN_TESTS_ODBC_ENGINE_SESSION_H
#define TSN_TESTS_ODBC_ENGINE_SESSION_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"
#include "odbc_fixture.h"

namespace odbctest {

class EngineSession : public e2e::EndToEndTest {
protected:
    // keywords: further pairs of the connection string ("" or "KEY=value;...").
    explicit EngineSession(std::string database, std::string keywords = "")
        : database_(std::move(database)), keywords_(std::move(keywords))
    {
    }
    void SetUp() override;
    void TearDown() override;

    SQLRETURN direct(const std::string &sql, SQLHSTMT on = nullptr)
    {
        return SQLExecDirect(on != nullptr ? on : stmt_, (SQLCHAR *)sql.c_str(), SQL_NTS);
    }
    std::string state(SQLHSTMT on = nullptr) { return sqlState(SQL_HANDLE_STMT, on != nullptr ? on : stmt_, &native_); }

    std::string database_;
    std::string keywords_;
    std::unique_ptr<e2e::TcpEngine> engine_;
    std::unique_ptr<Connection> conn_;
    SQLHSTMT stmt_ = nullptr;
    SQLINTEGER native_ = 0;
};

}  // namespace odbctest

#endif
