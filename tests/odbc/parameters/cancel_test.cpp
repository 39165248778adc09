// SQLCancel of a statement whose request is in flight when the association layer refuses the interrupt:
// the failure is recorded on the statement, where the application reads SQLCancel's outcome.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "tests/odbc/offline_statement_fixture.h"

namespace {

using CancelOffline = odbctest::OfflineStatement;

TEST_F(CancelOffline, RefusedInterruptIsRecordedOnTheStatement)
{
    // A request in flight on an association the layer does not know: the interrupt cannot be sent.
    dbc_->request_in_flight = 1;
    dbc_->request_for = stmt_;
    EXPECT_EQ(SQLCancel(stmt_), SQL_ERROR);
    EXPECT_NE(odbctest::sqlState(SQL_HANDLE_STMT, stmt_), "");
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), "");
    dbc_->request_in_flight = 0;
    dbc_->request_for = nullptr;
}

}  // namespace
