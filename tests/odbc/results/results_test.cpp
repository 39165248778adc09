// Result columns and values given at execution, through the linked-in driver against the engine: what
// SQLColAttribute and the implementation row descriptor report for each column type, column names of a
// database whose code set is not UTF-8, and the pieces of a value that SQLPutData keeps.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/odbc/statement_fixture.h"

namespace {

using odbctest::Statements;

TEST_F(Statements, ColumnAttributesAgreeWithTheImplementationDescriptor)
{
    ASSERT_EQ(direct("create table a (i integer, d decimal(12,2), f float, c char(5), ts datetime year to second, "
                     "v varchar(30))"),
              SQL_SUCCESS)
        << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"select i, d, f, c, ts, v from a", SQL_NTS), SQL_SUCCESS) << state();
    SQLHDESC ird = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    struct Case {
        SQLUSMALLINT column;
        SQLLEN octets;  // a DECIMAL's precision; DATETIME the size of its structure; VARCHAR its maximum
        SQLLEN radix;
    };
    const Case cases[] = {{1, 4, 10}, {2, 12, 10}, {3, 8, 2}, {4, 5, 0}, {5, 16, 0}, {6, 30, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        SQLLEN octets = -1, radix = -1;
        ASSERT_EQ(SQLColAttribute(stmt_, c.column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
        ASSERT_EQ(SQLColAttribute(stmt_, c.column, SQL_DESC_NUM_PREC_RADIX, nullptr, 0, nullptr, &radix), SQL_SUCCESS);
        EXPECT_EQ(octets, c.octets);
        EXPECT_EQ(radix, c.radix);
        SQLLEN fieldOctets = -1;
        SQLINTEGER fieldRadix = -1;
        ASSERT_EQ(SQLGetDescField(ird, c.column, SQL_DESC_OCTET_LENGTH, &fieldOctets, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLGetDescField(ird, c.column, SQL_DESC_NUM_PREC_RADIX, &fieldRadix, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(fieldOctets, c.octets);
        EXPECT_EQ(fieldRadix, c.radix);
    }
}

// The database and the client are in ISO 8859-1 here: a column name with a character beyond ASCII comes
// back whole, in the narrow form as the client's bytes and in the wide form as its character.
TEST_F(Statements, ColumnNamesOfTheDatabaseCodeSetAreDescribedWhole)
{
    ASSERT_EQ(direct("create table n (pr\xEFx integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("select pr\xEFx from n"), SQL_SUCCESS) << state();
    SQLCHAR name[16] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLDescribeCol(stmt_, 1, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS)
        << state();
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name), static_cast<size_t>(length)), "pr\xEFx");
    SQLWCHAR wide[16] = {};
    ASSERT_EQ(SQLDescribeColW(stmt_, 1, wide, 16, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS)
        << state();
    ASSERT_EQ(length, 4);
    EXPECT_EQ(wide[2], 0xEF);
    char label[16] = {};
    ASSERT_EQ(SQLColAttribute(stmt_, 1, SQL_DESC_LABEL, label, sizeof label, &length, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(label, "pr\xEFx");
}

// A NULL stands only as a value's first piece: a NULL after a piece, or a piece after a NULL, is answered
// SQL_NEED_DATA and changes nothing, so what was put first is what is stored.
TEST_F(Statements, NullPieceKeepsWhatWasPutBeforeIt)
{
    ASSERT_EQ(direct("create table p (k integer, v varchar(10))"), SQL_SUCCESS) << state();
    constexpr const char *kNull = nullptr;
    struct Case {
        std::vector<const char *> pieces;  // kNull puts SQL_NULL_DATA
        const char *stored;                // nullptr for a NULL
    };
    const Case cases[] = {
        {{"ab", kNull}, "ab"},
        {{"a", "b", kNull}, "ab"},
        {{kNull, "ab"}, nullptr},
        {{kNull}, nullptr},
    };
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into p values (?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    SQLINTEGER key = 0;
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)2, 0, &atExec),
              SQL_SUCCESS);
    for (const Case &c : cases) {
        ++key;
        SCOPED_TRACE(key);
        ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << state();
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
        const bool nullFirst = c.pieces.front() == kNull;
        bool valuePut = false;
        for (const char *piece : c.pieces) {
            SQLRETURN expected = valuePut && (piece == kNull || nullFirst) ? SQL_NEED_DATA : SQL_SUCCESS;
            if (piece == kNull)
                EXPECT_EQ(SQLPutData(stmt_, nullptr, SQL_NULL_DATA), expected);
            else
                EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)piece, SQL_NTS), expected);
            valuePut = true;
        }
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << state();
        std::vector<std::string> rows =
            stored("select coalesce(v, '(null)') from p where k = " + std::to_string(key));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.stored != nullptr ? c.stored : "(null)");
    }
}

// A searched change of no rows answers SQL_NO_DATA to an ODBC 3 application and leaves the statement
// executed, whether it ran directly or prepared: SQLRowCount then answers 0.
TEST_F(Statements, RowCountOfAChangeOfNoRowsIsZero)
{
    ASSERT_EQ(direct("create table z (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into z values (1)"), SQL_SUCCESS) << state();
    const char *texts[] = {"update z set i = 2 where i = 5", "delete from z where i = 7"};
    for (const char *text : texts) {
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(std::string(text) + (prepared ? " prepared" : " direct"));
            SQLRETURN rc = prepared ? SQLPrepare(stmt_, (SQLCHAR *)text, SQL_NTS) : direct(text);
            if (prepared) {
                ASSERT_EQ(rc, SQL_SUCCESS) << state();
                rc = SQLExecute(stmt_);
            }
            EXPECT_EQ(rc, SQL_NO_DATA);
            SQLLEN rows = -1;
            ASSERT_EQ(SQLRowCount(stmt_, &rows), SQL_SUCCESS) << state();
            EXPECT_EQ(rows, 0);
        }
    }
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(direct("delete from z where i = 1"), SQL_SUCCESS);
}

}  // namespace
