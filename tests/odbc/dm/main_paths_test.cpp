// The driver's main paths through unixODBC's driver manager, the road applications take: connect,
// prepare, bind and execute a parameter array, rowsets, SQLGetData in pieces, positioned changes and
// bulk adds (which the driver runs on helper statements of its own), the literal retry, the catalog
// functions, descriptors read and written, the older calls the manager passes on, and an XA branch
// committed in a process whose ODBC names are the manager's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/xa_types.h"
#include "refusing_peer.h"
#include "statement_fixture.h"

namespace {

// The tests drive the driver's calls on a table t that SetUp creates and judge them by return
// codes, row counts, diagnostics and the stored rows. They work on stmt_, and take a fresh
// statement where cursor attributes must be set before the query runs. rows() gives one string a
// row, with bars between the columns and nothing for a null, ordered by the serial id, so the
// expected lists also fix which ids were handed out. A derived fixture puts a peer between driver
// and engine to have a statement refused.
class Managed : public odbctest::Statements {
protected:
    Managed() { connectOptions_ = ";ENABLESCROLLABLECURSORS=1"; }

    void SetUp() override
    {
        Statements::SetUp();
        // A fatal failure in the base SetUp returns from that method alone, so it is asked about
        // here before the statement is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(direct("create table t (id serial, a integer, b varchar(60), c decimal(8,2))"), SQL_SUCCESS)
            << state();
    }
    // Zero in the serial column asks the server for the next number, so the rows get ids 1, 2 and
    // 3. A failed insert leaves this method, not the test, which is why callers that must stop
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void fill()
    {
        for (const char *row : {"(0, 1, 'one', 1.5)", "(0, 2, 'two', 2.5)", "(0, 3, 'three', 3.5)"})
            ASSERT_EQ(direct(std::string("insert into t values ") + row), SQL_SUCCESS) << state();
    }
    std::vector<std::string> rows() { return fetched("select id, a, b, c from t order by id"); }
};

TEST_F(Managed, ParameterArrayInsertedThenFetchedInRowsets)
{
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into t (a, b, c) values (?, ?, ?)", SQL_NTS), SQL_SUCCESS)
        << state();
    SQLSMALLINT markers = 0;
    ASSERT_EQ(SQLNumParams(stmt_, &markers), SQL_SUCCESS);
    EXPECT_EQ(markers, 3);
    SQLINTEGER a[3] = {10, 20, 30};
    char b[3][8] = {"ten", "twenty", "thirty"};
    double c[3] = {1.25, 2.5, -3.75};
    // One indicator for each set: the third makes b null whatever its buffer holds, so "thirty" is
    // not stored and the row reads 3|30||-3.75.
    SQLLEN bInd[3] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA};
    SQLULEN processed = 0;
    attribute(SQL_ATTR_PARAMSET_SIZE, 3);
    attribute(SQL_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<SQLULEN>(&processed));
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a, 0, nullptr), SQL_SUCCESS);
    // The buffer length is also the step from one set to the next: with 8 bytes an element, set 2
    // is read from b + 8. For the integer and the double the step is the size of the C type, so
    // their length of 0 does no harm.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, b, sizeof b[0], bInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 8, 2, c, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    // Sets processed and rows changed are separate counts; they agree here because each set
    // inserts one row.
    EXPECT_EQ(processed, 3u);
    SQLLEN count = 0;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|10|ten|1.25", "2|20|twenty|2.50", "3|30||-3.75"}));
    // Prepared again with fewer markers, the statement counts the new text's, its bindings kept.
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"delete from t where a = ?", SQL_NTS), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLNumParams(stmt_, &markers), SQL_SUCCESS);
    EXPECT_EQ(markers, 1);

    freshStatement();
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2] = {};
    // Two rows at a time over three rows gives a full rowset, a rowset of one, then SQL_NO_DATA.
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 2);
    attribute(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    ASSERT_EQ(direct("select a, b from t order by a"), SQL_SUCCESS) << state();
    SQLSMALLINT columns = 0, type = 0, digits = 0, nullable = 0, nameLength = 0;
    SQLULEN size = 0;
    SQLCHAR name[16] = {};
    ASSERT_EQ(SQLNumResultCols(stmt_, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 2);
    ASSERT_EQ(SQLDescribeCol(stmt_, 2, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "b");
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size, 60u);
    SQLINTEGER ra[2] = {};
    char rb[2][8] = {};
    SQLLEN raInd[2] = {}, rbInd[2] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, ra, 0, raInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, rb, sizeof rb[0], rbInd), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ra[0], 10);
    EXPECT_STREQ(rb[1], "twenty");
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    // A short rowset is still SQL_SUCCESS. The application learns of it from fetched and from
    // SQL_ROW_NOROW in the second status; the second elements of ra and rb then hold nothing of
    // this rowset.
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(ra[0], 30);
    EXPECT_EQ(rbInd[0], SQL_NULL_DATA);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
}

TEST_F(Managed, LongValueReadWithGetDataInPieces)
{
    const std::string value = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX";
    ASSERT_EQ(direct("insert into t (a, b) values (1, '" + value + "')"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("select b from t"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    std::string read;
    std::vector<SQLLEN> remaining;
    char piece[16];
    SQLLEN indicator = 0;
    SQLRETURN rc;
    // A 16-byte buffer takes 15 characters and the terminator, and the indicator tells what was
    // left before the call: 60, 45, 30, 15. The last 15 fit exactly, so that call returns
    // SQL_SUCCESS, and it takes one more call to get SQL_NO_DATA and end the loop.
    while ((rc = SQLGetData(stmt_, 1, SQL_C_CHAR, piece, sizeof piece, &indicator)) != SQL_NO_DATA) {
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << state();
        if (rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(state(), "01004");
        }
        remaining.push_back(indicator);
        read += piece;
        // Bounds the loop, so a value that never came to its end would fail the test and not hang
        // it.
        ASSERT_LT(remaining.size(), 10u);
    }
    EXPECT_EQ(read, value);
    EXPECT_EQ(remaining, (std::vector<SQLLEN>{60, 45, 30, 15}));
}

// Rows of different lengths one after the other, in rowsets and through SQLGetData as wide characters:
// each value arrives whole, with its own length, whatever the longer row before it held.
TEST_F(Managed, RowsOfEveryLengthArriveWholeInRowsetsAndThroughGetData)
{
    // The first text fills the column, and the next ones have 1 and 0 characters, so anything left
    // over from the long row would show. Column c alternates between a number and null for the
    // same reason.
    const std::vector<std::string> texts = {std::string(60, 'x'), "s", "", "medium text", std::string(59, 'y')};
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(direct("insert into t (a, b, c) values (" + std::to_string(i) + ", '" + texts[i] + "', " +
                         (i % 2 == 0 ? "123456.78" : "null") + ")"),
                  SQL_SUCCESS)
            << state();

    ASSERT_EQ(direct("select a, b, c from t order by a"), SQL_SUCCESS) << state();
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        SQLWCHAR wide[64] = {};
        char amount[16] = {};
        SQLLEN wideLength = 0, amountLength = 0;
        ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_WCHAR, wide, sizeof wide, &wideLength), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, amount, sizeof amount, &amountLength), SQL_SUCCESS) << state();
        std::string narrowed;
        // The texts are plain ASCII, so dropping the upper part of each unit loses nothing.
        for (size_t k = 0; wide[k] != 0; ++k)
            narrowed += static_cast<char>(wide[k]);
        EXPECT_EQ(narrowed, texts[i]) << i;
        // The length is in bytes and leaves out the terminator: with a two-byte SQLWCHAR the
        // 60-character text reports 120.
        EXPECT_EQ(wideLength, static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR))) << i;
        if (i % 2 == 0) {
            EXPECT_STREQ(amount, "123456.78") << i;
        } else {
            EXPECT_EQ(amountLength, SQL_NULL_DATA) << i;
        }
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);

    freshStatement();
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 2);
    ASSERT_EQ(direct("select b from t order by a"), SQL_SUCCESS) << state();
    // 60 characters and the terminator: one byte less would truncate the longest text and turn
    // SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
    char b[2][61] = {};
    SQLLEN bLength[2] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_CHAR, b, sizeof b[0], bLength), SQL_SUCCESS);
    for (size_t first = 0; first < texts.size(); first += 2) {
        ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << state();
        // Five rows come as 2, 2 and 1. The second condition keeps the last round from comparing a
        // row that does not exist.
        for (size_t k = 0; k < 2 && first + k < texts.size(); ++k) {
            EXPECT_STREQ(b[k], texts[first + k].c_str()) << first + k;
            EXPECT_EQ(bLength[k], static_cast<SQLLEN>(texts[first + k].size())) << first + k;
        }
    }
}

TEST_F(Managed, PositionedUpdateAndDeleteReachTheCursorsRowOnly)
{
    ASSERT_NO_FATAL_FAILURE(fill());
    freshStatement();
    // ODBC cursors are read-only by default; SQLSetPos can update or delete through this one
    // because another concurrency was asked for before the query ran.
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    ASSERT_EQ(direct("select a, b from t order by a"), SQL_SUCCESS) << state();
    SQLINTEGER a = 0;
    char b[9] = {};
    SQLLEN aInd = 0, bInd = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &a, 0, &aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, b, sizeof b, &bInd), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(a, 1);
    // SQL_UPDATE takes the new values from the bound buffers, so they are changed in place after
    // the fetch. The indicator must change with them: the fetch of "one" left 3 in bInd, which
    // would cut "changed" to "cha".
    a = 100;
    std::strcpy(b, "changed");
    bInd = SQL_NTS;
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, -1);
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    // The update leaves the cursor on its row, and the next fetch goes on to the second row,
    // writing over the values just sent.
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(a, 2);
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    // Cleared because the update left 1 here; the 1 expected below must come from the delete.
    count = -1;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    // The deleted row is no longer there to read.
    SQLINTEGER gone = 0;
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &gone, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "HY109");
    ASSERT_EQ(SQLCloseCursor(stmt_), SQL_SUCCESS);
    // Column c of the updated row keeps 1.50, since the cursor selected a and b and the update
    // sets no other column.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|100|changed|1.50", "3|3|three|3.50"}));
}

// A positioned change that changed no row (another statement deleted it) is 01001; the cursor's row count
// is not its count then, so SQLRowCount stays as it was.
TEST_F(Managed, PositionedChangeOfNoRowLeavesTheRowCount)
{
    ASSERT_NO_FATAL_FAILURE(fill());
    freshStatement();
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    ASSERT_EQ(direct("select a from t order by a"), SQL_SUCCESS) << state();
    SQLINTEGER a = 0;
    SQLLEN aInd = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &a, 0, &aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    SQLHSTMT other = nullptr;
    // The delete needs a second statement on the same connection: stmt_ holds the open cursor,
    // which has to stay on the row with a = 1.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &other), SQL_SUCCESS);
    ASSERT_EQ(direct("delete from t where a = 1", other), SQL_SUCCESS) << state(other);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    a = 100;
    EXPECT_EQ(SQLSetPos(stmt_, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO) << state();
    EXPECT_EQ(state(), "01001");
    // Starts at 0, so the -1 expected below has to be written by SQLRowCount.
    SQLLEN count = 0;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, -1);
    ASSERT_EQ(SQLCloseCursor(stmt_), SQL_SUCCESS);
    EXPECT_EQ(rows(), (std::vector<std::string>{"2|2|two|2.50", "3|3|three|3.50"}));
}

TEST_F(Managed, BulkAddInsertsTheBoundRows)
{
    freshStatement();
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 2);
    // The condition matches no row on purpose: a bulk add needs the open cursor for its table and
    // columns, not for its data.
    ASSERT_EQ(direct("select a, b from t where 1 = 0"), SQL_SUCCESS) << state();
    SQLINTEGER a[2] = {4, 5};
    char b[2][9] = {"four", "five"};
    SQLLEN aInd[2] = {0, 0}, bInd[2] = {SQL_NTS, SQL_NTS};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, a, 0, aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, b, sizeof b[0], bInd), SQL_SUCCESS);
    // SQL_ADD inserts as many rows as the rowset size says, taken from the bound arrays, hence the
    // row count of 2.
    ASSERT_EQ(SQLBulkOperations(stmt_, SQL_ADD), SQL_SUCCESS) << state();
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // The columns not selected are left to the server: id gets the next serial numbers, 1 and 2,
    // and c is null.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|4|four|", "2|5|five|"}));
}

TEST_F(Managed, OlderFetchAndTheEnvironmentsVersionPassThroughTheManager)
{
    ASSERT_NO_FATAL_FAILURE(fill());
    SQLINTEGER version = 0;
    ASSERT_EQ(SQLGetEnvAttr(conn_->env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    freshStatement();
    // SQLExtendedFetch's rowset is the older attribute's.
    attribute(SQL_ROWSET_SIZE, 2);
    ASSERT_EQ(direct("select a from t order by a"), SQL_SUCCESS) << state();
    SQLINTEGER a[2] = {};
    SQLLEN aInd[2] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, a, 0, aInd), SQL_SUCCESS);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2] = {};
    // Unlike SQLFetchScroll, this call is handed the row count and status array as arguments, so
    // no statement attributes are set for them.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(a[1], 2);
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &fetched, status), SQL_NO_DATA);
}

TEST_F(Managed, CatalogFunctionsListTheTableAndItsColumns)
{
    // Null catalog and schema names put no restriction on the search; the table name alone selects
    // the rows.
    ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"t", SQL_NTS, nullptr, 0), SQL_SUCCESS) << state();
    char name[64] = {}, type[64] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, type, sizeof type, &length), SQL_SUCCESS) << state();
    EXPECT_STREQ(name, "t");
    EXPECT_STREQ(type, "TABLE");
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    // The same statement runs the next catalog function, which it could not do with this cursor
    // still open.
    ASSERT_EQ(SQLCloseCursor(stmt_), SQL_SUCCESS);

    ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"t", SQL_NTS, nullptr, 0), SQL_SUCCESS) << state();
    std::vector<std::string> columns;
    SQLSMALLINT dataType = 0;
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
        // In the SQLColumns result column 4 is the name and column 5 the ODBC type code. They are
        // read in ascending order, as SQLGetData requires of drivers without the any-order
        // extension.
        ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLGetData(stmt_, 5, SQL_C_SSHORT, &dataType, 0, &length), SQL_SUCCESS) << state();
        columns.push_back(std::string(name) + ":" + std::to_string(dataType));
    }
    // 4 is SQL_INTEGER, 12 SQL_VARCHAR and 3 SQL_DECIMAL. The serial column is reported as a plain
    // integer, and the columns come in table order.
    EXPECT_EQ(columns, (std::vector<std::string>{"id:4", "a:4", "b:12", "c:3"}));
}

TEST_F(Managed, DescriptorsReadAndWrittenDeliverTheRow)
{
    ASSERT_NO_FATAL_FAILURE(fill());
    ASSERT_EQ(direct("select a, b from t where a = 2"), SQL_SUCCESS) << state();
    SQLHDESC ird = nullptr, ard = nullptr;
    // The implementation row descriptor describes the columns of the result; the application row
    // descriptor describes the buffers they are delivered to. The first is read here, the second
    // written.
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
    SQLCHAR name[16] = {};
    SQLSMALLINT nameLength = 0, type = 0, subtype = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetDescRec(ird, 2, name, sizeof name, &nameLength, &type, &subtype, &length, &precision, &scale,
                            &nullable),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "b");
    EXPECT_EQ(type, SQL_VARCHAR);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);

    // Column 1 through fields of the ARD, column 2 through a record of an explicit descriptor made the ARD.
    SQLINTEGER a = 0;
    SQLLEN aInd = 0, bInd = 0;
    char b[9] = {};
    // The order matters: setting a field such as the type unbinds the record, so the data pointer,
    // which binds it, is set last.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_SLONG), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, &aInd, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &a, 0), SQL_SUCCESS);
    SQLHDESC mine = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, conn_->dbc, &mine), SQL_SUCCESS);
    // The copy carries the binding of column 1 over. Without it, making mine the statement's
    // descriptor would leave just column 2 bound, and a would stay 0.
    ASSERT_EQ(SQLCopyDesc(ard, mine), SQL_SUCCESS);
    // One variable serves as length and indicator, so after the fetch it holds 3, the length of
    // "two".
    ASSERT_EQ(SQLSetDescRec(mine, 2, SQL_C_CHAR, 0, sizeof b, 0, 0, b, &bInd, &bInd), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, mine, 0), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(a, 2);
    EXPECT_STREQ(b, "two");
    EXPECT_EQ(bInd, 3);
    ASSERT_EQ(SQLCloseCursor(stmt_), SQL_SUCCESS);
    // An explicit descriptor belongs to the connection, not to the statement, so the test frees
    // it; the statement then goes back to its own implicit one.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, mine), SQL_SUCCESS);
}

TEST_F(Managed, BrowseConnectAnswersWithoutConnecting)
{
    SQLHDBC other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, conn_->env, &other), SQL_SUCCESS);
    SQLCHAR out[256] = {};
    SQLSMALLINT outLength = 0;
    // The test accepts whatever the browse answers, SQL_NEED_DATA included, as long as it is
    // neither an error nor an invalid handle. A handle of its own keeps the fixture's connection
    // out of it.
    SQLRETURN rc = SQLBrowseConnect(other, (SQLCHAR *)"DSN=tsn;UID=", SQL_NTS, out, sizeof out, &outLength);
    EXPECT_NE(rc, SQL_INVALID_HANDLE);
    EXPECT_NE(rc, SQL_ERROR) << odbctest::sqlState(SQL_HANDLE_DBC, other);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

// Puts a peer on the road to the engine by giving its port as the server's. The peer starts
// without refusals, so setting up the table passes unhindered, and each test chooses what is
// refused from then on.
class ManagedLiteralRetry : public Managed {
protected:
    int serverPort() override
    {
        peer_ = std::make_unique<odbctest::RefusingPeer>(engine_->port(), std::vector<odbctest::Refusal>{});
        return peer_->port();
    }
    void TearDown() override
    {
        // The base class goes first, so that the connections running through the peer are finished
        // with before it is destroyed.
        Managed::TearDown();
        peer_.reset();
    }
    std::unique_ptr<odbctest::RefusingPeer> peer_;
};

TEST_F(ManagedLiteralRetry, RefusedLiteralRunsAgainAsAParameter)
{
    ASSERT_EQ(direct("create table lit (k serial, i integer, t text, j integer)"), SQL_SUCCESS) << state();
    // This row takes serial 1, so the 2 expected further down can only belong to the retried
    // INSERT.
    ASSERT_EQ(direct("insert into lit (i) values (0)"), SQL_SUCCESS) << state();
    // The refusal is tied to the text with the literal in it. The retry sends a marker in its
    // place, no longer matches and goes through.
    peer_->setRefusals({{"values (1, 'abc', 2)", -202, 38}});
    EXPECT_EQ(direct("insert into lit (i, t, j) values (1, 'abc', 2)"), SQL_SUCCESS) << state();
    // Just the character literal becomes a parameter; the numbers 1 and 2 stay in the text as they
    // were written.
    EXPECT_EQ(peer_->sentCount("insert into lit (i, t, j) values (1, ?, 2)"), 1);
    // The retried INSERT's done reply is the statement's: its row count and the serial it got.
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLINTEGER serial = -1;
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 1049, &serial, sizeof serial, nullptr), SQL_SUCCESS) << state();
    EXPECT_EQ(serial, 2);
    peer_->setRefusals({});
    EXPECT_EQ(stored("select k, i, t, j from lit"), (std::vector<std::string>{"1|0||", "2|1|abc|2"}));
}

// The XA switch of the library the manager loaded, in the same process: its branch commits although every
// ODBC name the process resolves is the manager's.
TEST_F(Managed, XaBranchOpenedAndCommitted)
{
    void *driver = dlopen(TSN_ODBC_DRIVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    // Symbols are looked up in the driver's own handle. Called by their plain names, the ODBC
    // functions would be the manager's, which does not know the connection handle that getHdbc
    // returns.
    auto *sw = static_cast<xa_switch_t *>(dlsym(driver, "_Odbc_xa_switch"));
    auto getHdbc = reinterpret_cast<int (*)(int, SQLHDBC *)>(dlsym(driver, "TSNM_SQLGetXaHdbc"));
    // The driver's own entry points, for the connection the resource manager made.
    auto alloc = reinterpret_cast<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *)>(dlsym(driver, "SQLAllocHandle"));
    auto exec = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER)>(dlsym(driver, "SQLExecDirect"));
    auto release = reinterpret_cast<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE)>(dlsym(driver, "SQLFreeHandle"));
    ASSERT_TRUE(sw != nullptr && getHdbc != nullptr && alloc != nullptr && exec != nullptr && release != nullptr);
    // The number before the bar is the one getHdbc is given below to find this connection; the
    // rest is an ordinary connection string.
    char info[] = "7|DSN=tsn";
    ASSERT_EQ(sw->xa_open_entry(info, 1, TMNOFLAGS), XA_OK);
    SQLHDBC hdbc = nullptr;
    ASSERT_EQ(getHdbc(7, &hdbc), 0);
    XID xid{};
    // data holds the two parts of the identifier back to back, and the lengths divide them: "gt"
    // is the global transaction, "b" the branch.
    xid.formatID = 77;
    xid.gtrid_length = 2;
    xid.bqual_length = 1;
    std::memcpy(xid.data, "gtb", 3);
    // What runs on hdbc from here to xa_end belongs to the branch, so the insert becomes lasting
    // with xa_commit and not before.
    ASSERT_EQ(sw->xa_start_entry(&xid, 1, TMNOFLAGS), XA_OK);
    SQLHSTMT hstmt = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
    EXPECT_EQ(exec(hstmt, (SQLCHAR *)"insert into t (a, b) values (42, 'xa')", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(release(SQL_HANDLE_STMT, hstmt), SQL_SUCCESS);
    // A cursor left open and a statement waiting for data at execution: xa_close ends both before the
    // session closes.
    SQLHSTMT open = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, hdbc, &open), SQL_SUCCESS);
    EXPECT_EQ(exec(open, (SQLCHAR *)"select a from t", SQL_NTS), SQL_SUCCESS);
    auto prepare = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER)>(dlsym(driver, "SQLPrepare"));
    auto bind = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                               SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *)>(dlsym(driver, "SQLBindParameter"));
    auto execute = reinterpret_cast<SQLRETURN (*)(SQLHSTMT)>(dlsym(driver, "SQLExecute"));
    ASSERT_TRUE(prepare != nullptr && bind != nullptr && execute != nullptr);
    SQLHSTMT waiting = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, hdbc, &waiting), SQL_SUCCESS);
    ASSERT_EQ(prepare(waiting, (SQLCHAR *)"insert into t (a, b) values (43, ?)", SQL_NTS), SQL_SUCCESS);
    // The driver keeps the address of this indicator and reads it at execution, where it makes
    // SQLExecute stop with SQL_NEED_DATA. The data is never supplied.
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    char token[] = "b";
    ASSERT_EQ(bind(waiting, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, token, 0, &atExecution), SQL_SUCCESS);
    EXPECT_EQ(execute(waiting), SQL_NEED_DATA);
    // The branch has to be ended before it can be prepared, and prepared before this two-phase
    // commit; the two statements are still open all the while.
    ASSERT_EQ(sw->xa_end_entry(&xid, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(sw->xa_prepare_entry(&xid, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(sw->xa_commit_entry(&xid, 1, TMNOFLAGS), XA_OK);
    char close[] = "";
    EXPECT_EQ(sw->xa_close_entry(close, 1, TMNOFLAGS), XA_OK);
    // This gives back the reference dlopen took; the manager holds its own, so the fixture's
    // connection goes on working.
    dlclose(driver);
    // Read over the fixture's connection, not the branch's, so the row is seen because it was
    // committed. There is no 43: the waiting insert never ran.
    EXPECT_EQ(rows(), std::vector<std::string>{"1|42|xa|"});
}

}  // namespace

namespace {

// The driver manager takes a successful SQLCancel of a statement that runs nothing as a close of its
// cursor: the driver closes it too, so the statement runs again, directly or prepared.
TEST_F(Managed, CancelOfAnIdleStatementClosesItsCursorAsTheManagerDoes)
{
    fill();
    const std::string query = "select a from t order by a";
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "direct");
        if (prepared) {
            // Prepared once for both runs below, so the second one also shows that the cancel left
            // the prepared statement usable.
            ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)query.c_str(), SQL_NTS), SQL_SUCCESS) << state();
        }
        auto run = [&] { return prepared ? SQLExecute(stmt_) : direct(query); };
        ASSERT_EQ(run(), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS) << state();
        // With the cursor closed a fetch is an error; had it stayed open, this would have returned
        // the second row.
        EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
        ASSERT_EQ(run(), SQL_SUCCESS) << state();
        SQLINTEGER a = 0;
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &a, 0, nullptr), SQL_SUCCESS) << state();
        // The second run opens a new cursor, which starts at the first row again and does not go
        // on from where the cancelled one stood.
        EXPECT_EQ(a, 1);
        // Also closes the cursor for the next round, which prepares on the same statement.
        EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS) << state();
    }
}

}  // namespace
