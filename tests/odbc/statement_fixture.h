/*
 * Fixtures of the tests that run statements: the engine on loopback, a data source naming it, and an
 * ODBC 3 connection with a statement, in a database made for the test. In test_odbc the connection is
 * the linked-in driver's; in the programs of tests/odbc/dm, which link unixODBC's driver manager
 * instead, the same calls reach the staged driver library through the manager (dbc() and block(), which
 * read the driver's blocks, are for the linked-in driver only).
 */
#ifndef TSN_TESTS_ODBC_STATEMENT_FIXTURE_H
#define TSN_TESTS_ODBC_STATEMENT_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "odbc/handles/handles.h"
#include "odbc_fixture.h"

namespace odbctest {

// The engine on loopback, a data source "tsn" naming it and the database given, and an ODBC 3 connection
// of the linked-in driver with one statement; the database is created WITH LOG through that connection.
class EngineStatement : public e2e::EndToEndTest {
protected:
    explicit EngineStatement(std::string database) : database_(std::move(database)) {}

    // The port the driver connects to: the engine's, or that of something a test puts in front of it.
    virtual int serverPort() { return engine_->port(); }

    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
        std::ofstream(root_ + "/odbc.ini") << "[tsn]\nDriver = Tessaran\nSERVER = engine\nDATABASE = " << database_
                                           << "\n";
        for (const auto &[name, value] : environment())
            setenv(name.c_str(), value.c_str(), 1);
        setenv("ODBCSYSINI", root_.c_str(), 1);
        setenv("ODBCINI", (root_ + "/odbc.ini").c_str(), 1);
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(serverPort()));
        conn_ = std::make_unique<odbctest::Connection>();
        std::string make = "DSN=tsn;CONNECTDATABASE=no" + connectOptions_;
        ASSERT_EQ(SQLDriverConnect(conn_->dbc, nullptr, (SQLCHAR *)make.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &stmt_), SQL_SUCCESS);
        const std::string create = "create database " + database_ + " with log";
        ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)create.c_str(), SQL_NTS), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    }
    void TearDown() override
    {
        if (stmt_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (conn_ != nullptr)
            SQLDisconnect(conn_->dbc);
        conn_.reset();
        engine_.reset();
        e2e::EndToEndTest::TearDown();
    }
    odbc::DbcBlock *dbc() { return static_cast<odbc::DbcBlock *>(conn_->dbc); }
    odbc::StmtBlock *block() { return static_cast<odbc::StmtBlock *>(stmt_); }

    std::string database_;
    // More pairs of the connection string (";KEY=value..."), set before SetUp.
    std::string connectOptions_;
    std::unique_ptr<e2e::TcpEngine> engine_;
    std::unique_ptr<odbctest::Connection> conn_;
    SQLHSTMT stmt_ = nullptr;
};

class Statements : public EngineStatement {
protected:
    Statements() : EngineStatement("execdb") {}

    SQLRETURN direct(const std::string &sql, SQLHSTMT on = nullptr)
    {
        return SQLExecDirect(on != nullptr ? on : stmt_, (SQLCHAR *)sql.c_str(), SQL_NTS);
    }
    std::string state(SQLHSTMT on = nullptr)
    {
        return odbctest::sqlState(SQL_HANDLE_STMT, on != nullptr ? on : stmt_, &native_);
    }
    std::vector<std::string> stored(const std::string &sql) { return e2e::query(databaseFile(database_), sql); }
    // The rows of a query through the connection, each its columns as text joined by '|' (NULL empty).
    std::vector<std::string> fetched(const std::string &sql)
    {
        std::vector<std::string> rows;
        SQLHSTMT query = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &query) != SQL_SUCCESS)
            return rows;
        SQLSMALLINT columns = 0;
        if (direct(sql, query) == SQL_SUCCESS && SQLNumResultCols(query, &columns) == SQL_SUCCESS) {
            while (SQLFetch(query) == SQL_SUCCESS) {
                std::string row;
                for (SQLSMALLINT c = 1; c <= columns; ++c) {
                    char text[256] = {};
                    SQLLEN length = 0;
                    SQLGetData(query, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, text, sizeof text, &length);
                    if (c > 1)
                        row += '|';
                    row += length == SQL_NULL_DATA ? "" : text;
                }
                rows.push_back(row);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, query);
        return rows;
    }
    SQLLEN rowCount()
    {
        SQLLEN count = -1;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr);
        return count;
    }

    // A statement of its own for each cursor: cursor attributes are set before anything runs on it.
    void freshStatement()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    void attribute(SQLINTEGER which, SQLULEN value)
    {
        ASSERT_EQ(SQLSetStmtAttr(stmt_, which, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS) << state();
    }

    // SQL_DESC_COUNT of the statement's current ARD or APD (attribute SQL_ATTR_APP_ROW_DESC or _PARAM_DESC).
    SQLSMALLINT descriptorCount(SQLINTEGER attribute)
    {
        SQLHDESC desc = nullptr;
        SQLSMALLINT count = -1;
        if (SQLGetStmtAttr(stmt_, attribute, &desc, 0, nullptr) == SQL_SUCCESS)
            SQLGetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, nullptr);
        return count;
    }

    SQLINTEGER native_ = 0;
};

}  // namespace odbctest

#endif
