/*
 * Fixture of the driver's tests that feed its statement code without a server: a connection the driver
 * takes for open (its state set by hand) and a statement handle on it.
 */
#ifndef TSN_TESTS_ODBC_OFFLINE_STATEMENT_FIXTURE_H
#define TSN_TESTS_ODBC_OFFLINE_STATEMENT_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "odbc/handles/handles.h"
#include "odbc_fixture.h"

namespace odbctest {

class OfflineStatement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQLSetEnvAttr(c_.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        dbc_ = static_cast<odbc::DbcBlock *>(c_.dbc);
        dbc_->state = 4;
        SQLHSTMT handle = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &handle), SQL_SUCCESS);
        stmt_ = static_cast<odbc::StmtBlock *>(handle);
    }
    void TearDown() override
    {
        dbc_->state = 2;
        dbc_->broken = 0;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }

    IniFiles ini_;
    Connection c_;
    odbc::DbcBlock *dbc_ = nullptr;
    odbc::StmtBlock *stmt_ = nullptr;
};

} // namespace odbctest

#endif
