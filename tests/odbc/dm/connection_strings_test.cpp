// Connection strings as applications hand them to SQLDriverConnect through unixODBC's driver manager:
// a value in braces is read whole (a password quoted as ODBC says cannot name another database), "}}"
// stands for "}", a brace left open is refused, and a keyword given twice keeps its first value.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "statement_fixture.h"

namespace {

// Each test connects a handle of its own with the string under test, then asks the driver what it
// made of it. connect() leaves the completed string in completed_ and, on success, the connection
// open on dbc_, which info() needs. The database other is created so that a value split at the
// wrong place shows as another database name.
class BracedValues : public odbctest::Statements {
protected:
    void SetUp() override
    {
        Statements::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(direct("create database other with log"), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, conn_->env, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (dbc_ != nullptr) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        Statements::TearDown();
    }
    SQLRETURN connect(const std::string &text)
    {
        // A connected handle cannot connect again, so the previous case is ended first; with
        // nothing connected the error is ignored.
        SQLDisconnect(dbc_);
        completed_.assign(512, '\0');
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR *)text.c_str(), SQL_NTS,
                                              (SQLCHAR *)completed_.data(), 512, &length, SQL_DRIVER_NOPROMPT);
        completed_.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return rc;
    }
    std::string info(SQLUSMALLINT type)
    {
        char text[128] = {};
        SQLSMALLINT length = 0;
        SQLGetInfo(dbc_, type, text, sizeof text, &length);
        return text;
    }
    SQLHDBC dbc_ = nullptr;
    std::string completed_;
};

TEST_F(BracedValues, BracedValueIsReadWhole)
{
    // In the first case a reader stopping at the first semicolon would take DATABASE=other for a
    // keyword. In the second, blanks around the braces are dropped, and DESC comes back braced
    // with its } still doubled.
    const struct {
        const char *text;
        const char *database;
        const char *inCompleted;
    } cases[] = {
        {"DSN=tsn;UID=joe;PWD={x;DATABASE=other;X=}", "execdb", "PWD=*****;"},
        {"DSN=tsn;UID=joe;PWD= {a}}b} ;DESC={one;two}}}", "execdb", "DESC={one;two}}};"},
        {"DSN=tsn;DATABASE={other}", "other", "DATABASE=other;"},
        {"DSN=tsn;DATABASE=execdb;DB=other;DATABASE=other", "execdb", "DATABASE=execdb;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(connect(c.text), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_DBC, dbc_);
        EXPECT_EQ(info(SQL_DATABASE_NAME), c.database);
        EXPECT_NE(completed_.find(c.inCompleted), std::string::npos) << completed_;
    }
    ASSERT_EQ(connect("DSN=tsn;UID={joe};PWD={pw}"), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_DBC, dbc_);
    EXPECT_EQ(info(SQL_USER_NAME), "joe");
}

TEST_F(BracedValues, BraceLeftOpenIsRefused)
{
    // In {a}} the two braces are one escaped }, so the value never ends; {a}b ends, but text
    // follows its closing brace.
    for (const char *text : {"DSN=tsn;UID=joe;PWD={x;DATABASE=other", "DSN=tsn;DESC={a}}", "DSN=tsn;DESC={a}b"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(connect(text), SQL_ERROR);
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, dbc_), "HY000");
    }
}

}  // namespace
