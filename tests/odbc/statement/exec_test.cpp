// Statements through the linked-in driver against the engine: prepare, parameters (one set and arrays,
// every kind of C value, BYTE and TEXT of 0 bytes to 3 MB), execution and its state rules, cursors, the
// row count and SQL_NO_DATA of searched changes, cursor names and SQLNativeSql. What was stored is read
// back from the database file itself.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/spool.h"
#include "odbc/statement/statement.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/statement_fixture.h"

namespace {

using odbctest::Statements;

// One insert is prepared once and executed twice with different bindings: first a real value for
// each column, then NULLs with the shortest long values. Both rows are then read back through
// stored() and compared by fragments of their joined text.
TEST_F(Statements, ParametersOfEveryKindAreStored)
{
    ASSERT_EQ(direct("create table p (i integer, s smallint, b int8, c char(10), v varchar(40), d decimal(10,2), "
                     "f float, dt date, ts datetime year to second, t text, y byte)"),
              SQL_SUCCESS)
        << state();
    // The statement is prepared before anything is bound. The second SQLExecute below relies on
    // that: it runs the same prepared insert after a change of bindings alone.
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into p values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", SQL_NTS),
              SQL_SUCCESS)
        << state();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 11);

    SQLINTEGER i = -42;
    SQLSMALLINT s = 7;
    // 9000000000 is above 2147483647, the largest 32-bit integer, so a value cut to 32 bits on its
    // way to the int8 column would read back differently.
    SQLBIGINT b = 9000000000LL;
    char c[] = "abc";
    SQLWCHAR v[] = {'n', 0xE9, 'e', 0};  // "née"
    char d[] = "1234.56";
    double f = 0.25;
    SQL_DATE_STRUCT dt{2024, 2, 29};
    SQL_TIMESTAMP_STRUCT ts{2024, 5, 6, 7, 8, 9, 0};
    // 3 << 20 is 3145728, the length that the query must report for both the TEXT and the BYTE
    // column.
    std::string text(3 << 20, 't');
    std::vector<unsigned char> bytes(3 << 20);
    // The pattern makes the content checkable and not just the length: bytes 0, 1 and 2 become 0,
    // 7 and 14, which read back as hex 00070E. Values wrap at 256, so zero bytes also occur inside
    // the value.
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(k * 7);
    // Binding records the addresses of values and lengths, and they are read at SQLExecute. These
    // variables must therefore stay alive and unchanged until then.
    SQLLEN nts = SQL_NTS, textLength = static_cast<SQLLEN>(text.size()), byteLength = static_cast<SQLLEN>(bytes.size());
    // Fixed-size C types need no length, so their length pointer is null. Character and binary
    // values pass one, holding either SQL_NTS or a byte count.
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &s, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, c, sizeof c, &nts), SQL_SUCCESS);
    // Both wide and narrow strings may use the same SQL_NTS indicator, since the terminator is
    // looked for in units of the bound C type.
    ASSERT_EQ(SQLBindParameter(stmt_, 5, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, v, sizeof v, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, d, sizeof d, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 7, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 8, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &dt, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 9, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &ts, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 10, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, text.size(), 0, text.data(),
                               textLength, &textLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 11, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, bytes.size(), 0,
                               bytes.data(), byteLength, &byteLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(rowCount(), 1);

    // The same statement again with NULLs, an empty TEXT and a one-byte BYTE.
    SQLLEN null = SQL_NULL_DATA, zero = 0, one = 1;
    // Binding a number again replaces its earlier binding. All nine are given as SQL_VARCHAR
    // whatever their column is, because a NULL carries no value to convert; the data pointer may
    // be null as the indicator says SQL_NULL_DATA.
    for (SQLUSMALLINT n : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        ASSERT_EQ(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, nullptr, 0, &null),
                  SQL_SUCCESS);
    // Length 0 with a valid pointer means an empty value, which is different from NULL. The check
    // on the second row expects length 0 here, where a NULL would show as an empty field.
    ASSERT_EQ(SQLBindParameter(stmt_, 10, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, text.data(), 0, &zero),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 11, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 1, 0, bytes.data(), 1,
                               &one),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();

    // Ordering by rowid puts the row of the first execution in rows[0]. The lengths and the first
    // three bytes stand in for the long values, so that no 3 MB string has to be compared.
    std::vector<std::string> rows = stored("select i, s, b, trim(c), v, d + 0, f, length(t), length(y), hex(substr(y, 1, 3)) "
                                           "from p order by rowid");
    // The size is asserted because both rows are indexed below. In the next literal the string is
    // split after \xE9, since the hex escape would otherwise take the following e as one more
    // digit.
    ASSERT_EQ(rows.size(), 2u);
    // Text is stored in the database code set, here ISO 8859-1.
    EXPECT_NE(rows[0].find("-42|7|9000000000|abc|n\xE9" "e|"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("1234.56"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("|0.25|3145728|3145728|00070E"), std::string::npos) << rows[0];
    // NULL fields read back empty, so their separators run together. After them come 0 for the
    // empty TEXT, 1 for the BYTE, and 00, its only byte, because bytes[0] is 0.
    EXPECT_NE(rows[1].find("||||||0|1|00"), std::string::npos) << rows[1];
}

// One SQLExecDirect runs four parameter sets, and the set that fails must neither stop the sets
// after it nor undo those before it.
TEST_F(Statements, ParameterArraysRunEverySetAndReportEach)
{
    ASSERT_EQ(direct("create table a (i integer primary key, c varchar(10))"), SQL_SUCCESS) << state();
    constexpr SQLULEN kSets = 4;
    SQLINTEGER ids[kSets] = {1, 2, 2, 3};  // the third set repeats a key
    // Each element has room for ten characters and a terminator. The buffer length 11 given when
    // binding is also the step from one set to the next, so the name of the third set starts 22
    // bytes into the array.
    char names[kSets][11] = {"one", "two", "dup", "three"};
    SQLLEN lengths[kSets] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT status[kSets] = {};
    SQLULEN processed = 0;
    // The set size travels by value inside the pointer argument, while the next two attributes are
    // real addresses that the driver writes to during execution. Both must outlive the call.
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kSets), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, names, 11, lengths),
              SQL_SUCCESS);
    // With some sets stored and one refused, the call as a whole reports SQL_SUCCESS_WITH_INFO;
    // the status array tells which set it was.
    EXPECT_EQ(direct("insert into a values (?, ?)"), SQL_SUCCESS_WITH_INFO) << state();
    // The count covers the refused set as well, so it is 4 although only three rows are stored.
    EXPECT_EQ(processed, kSets);
    EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[2], SQL_PARAM_ERROR);
    EXPECT_EQ(status[3], SQL_PARAM_SUCCESS);
    // Key 2 still holds the value of the second set, so the refused duplicate changed nothing, and
    // the row with key 3 shows that the last set ran after the failure.
    EXPECT_EQ(stored("select i || '=' || c from a order by i"), (std::vector<std::string>{"1=one", "2=two", "3=three"}));
}

// A searched update or delete that matches no row returns SQL_NO_DATA, both when executed directly
// and when prepared first. The result depends on the ODBC version recorded in the environment.
TEST_F(Statements, SearchedChangeOfNoRowsIsNoDataForOdbc3)
{
    ASSERT_EQ(direct("create table u (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into u values (1)"), SQL_SUCCESS) << state();
    EXPECT_EQ(direct("update u set i = 2 where i = 5"), SQL_NO_DATA);
    EXPECT_EQ(direct("update u set i = 2 where i = 1"), SQL_SUCCESS);
    EXPECT_EQ(rowCount(), 1);
    // Preparing succeeds whatever the table holds. That no row matches is known only once the
    // statement runs, so SQL_NO_DATA comes from SQLExecute.
    EXPECT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"delete from u where i = 9", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt_), SQL_NO_DATA);
    // An ODBC 2 application gets SQL_SUCCESS for the same statement.
    static_cast<odbc::EnvBlock *>(conn_->env)->odbc_version = SQL_OV_ODBC2;
    // Nothing is prepared again between the two executions, so the version in force at execution
    // time decides the result, not the one in force at SQLPrepare.
    EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS);
}

// Calls are made in a wrong order or with wrong arguments, and each must give its own SQLSTATE.
// The numbers compared with the state field match those of the ODBC state tables: 1 is allocated
// and 5 is an open cursor.
TEST_F(Statements, ExecuteStateRules)
{
    // A new handle is used because the first check needs a statement that has never been prepared.
    // The fixture's stmt_ serves beside it to fill the table.
    SQLHSTMT fresh = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &fresh), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(fresh), SQL_ERROR);
    EXPECT_EQ(state(fresh), "HY010");
    EXPECT_EQ(SQLPrepare(fresh, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(fresh), "HY009");
    // A negative length is valid only as SQL_NTS, which is -3, so -7 is refused even though the
    // text itself is good.
    EXPECT_EQ(SQLPrepare(fresh, (SQLCHAR *)"select 1", -7), SQL_ERROR);
    EXPECT_EQ(state(fresh), "HY090");
    // The refused calls have left the statement as it was allocated: a failed prepare must not
    // move it forward.
    EXPECT_EQ(static_cast<odbc::StmtBlock *>(fresh)->state, 1);
    // After SQLExecDirect the statement is not prepared: SQLExecute is a sequence error.
    ASSERT_EQ(direct("create table e (i integer)", fresh), SQL_SUCCESS) << state(fresh);
    EXPECT_EQ(SQLExecute(fresh), SQL_ERROR);
    EXPECT_EQ(state(fresh), "HY010");
    // A syntax error is the server's, with its native number and the syntax class.
    EXPECT_EQ(direct("selec nothing", fresh), SQL_ERROR);
    EXPECT_EQ(state(fresh), "42000");
    EXPECT_EQ(native_, -201);
    // An open cursor refuses a new prepare.
    ASSERT_EQ(direct("insert into e values (1)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("select i from e", fresh), SQL_SUCCESS) << state(fresh);
    EXPECT_EQ(static_cast<odbc::StmtBlock *>(fresh)->state, 5);
    // The text is valid, so 24000 comes from the cursor that the select left open and not from the
    // statement.
    EXPECT_EQ(SQLPrepare(fresh, (SQLCHAR *)"select 1 from e", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(fresh), "24000");
    EXPECT_EQ(SQLFreeStmt(fresh, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(static_cast<odbc::StmtBlock *>(fresh)->state, 3);
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
}

// Column descriptions must be complete after SQLPrepare, before anything is executed. The rows are
// then read through the driver's own fetchRows, below the SQLFetch level.
TEST_F(Statements, CursorDescribesAndFetchesRows)
{
    ASSERT_EQ(direct("create table r (i integer not null, c char(5), d decimal(8,3))"), SQL_SUCCESS) << state();
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(direct("insert into r values (" + std::to_string(k) + ", 'x', 1.5)"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"select i, c, d, i + 1 from r order by i", SQL_NTS), SQL_SUCCESS) << state();
    odbc::StmtBlock *s = block();
    EXPECT_EQ(s->state, 3);
    // Asserted because the records below are indexed. Columns are counted from 1 in this array, so
    // records[1] describes i.
    ASSERT_EQ(s->desc.ird.count, 4);
    EXPECT_EQ(s->desc.ird.records[1].column_name, "i");
    EXPECT_EQ(s->desc.ird.records[1].concise_type, SQL_INTEGER);
    EXPECT_EQ(s->desc.ird.records[1].server_flags, 0);
    EXPECT_EQ(s->desc.ird.records[2].concise_type, SQL_CHAR);
    EXPECT_EQ(s->desc.ird.records[3].concise_type, SQL_DECIMAL);
    // decimal(8,3) is described by a precision of 8 digits in all and a scale of 3 after the
    // point.
    EXPECT_EQ(s->desc.ird.records[3].precision, 8);
    EXPECT_EQ(s->desc.ird.records[3].scale, 3);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    int32_t word = 0;
    int rows = 0;
    int16_t rc;
    // Zero means that rows arrived and another call may follow. Only the sum of rows_in_buffer is
    // compared, so the test does not depend on how the 300 rows are spread over the replies.
    while ((rc = odbc::fetchRows(s, 128, 32767, 0, word)) == 0)
        rows += s->exec.reply.rows_in_buffer;
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(rows, 300);
    // Closing and executing again reads the rows again.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    // The statement stays prepared when its cursor is closed, so it can run again without
    // SQLPrepare, and the new cursor starts at the first row.
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(odbc::fetchRows(s, 1, 32767, 0, word), 0);
    EXPECT_GE(s->exec.reply.rows_in_buffer, 1);
}

// With optofc set, executing a query succeeds without opening its cursor, and the open goes out
// with the first fetch. The deferred field shows both stages.
TEST_F(Statements, DeferredOpenWaitsForTheFirstFetch)
{
    ASSERT_EQ(direct("create table o (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into o values (4)"), SQL_SUCCESS) << state();
    odbc::DbcBlock *dbc = static_cast<odbc::DbcBlock *>(conn_->dbc);
    // The setting belongs to the connection and not to one statement. It is switched on only after
    // the table has been made and filled, and switched off again at the end.
    dbc->info.optofc = 1;
    ASSERT_EQ(direct("select i from o"), SQL_SUCCESS) << state();
    odbc::StmtBlock *s = block();
    EXPECT_EQ(s->exec.deferred, odbc::kOpenDeferred);
    int32_t word = 0;
    // This one call has to do both jobs, sending the postponed open and bringing the row, so
    // afterwards the field has moved to kOpenSent and one row is in the buffer.
    ASSERT_EQ(odbc::fetchRows(s, 10, 32767, 0, word), 0);
    EXPECT_EQ(s->exec.deferred, odbc::kOpenSent);
    EXPECT_EQ(s->exec.reply.rows_in_buffer, 1);
    dbc->info.optofc = 0;
}

// Covers when a cursor name may be set, which names are refused and how a name is returned. Two
// statements on one connection are needed, because a name must be unique within the connection.
TEST_F(Statements, CursorNames)
{
    SQLHSTMT other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &other), SQL_SUCCESS);
    SQLCHAR name[64];
    SQLSMALLINT length = 0;
    // An executed statement takes no name until it is closed.
    EXPECT_EQ(SQLSetCursorName(stmt_, (SQLCHAR *)"cursor_one", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(), "24000");
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    // The driver makes up no name of its own: until the application sets one, asking for it is the
    // error HY015.
    EXPECT_EQ(SQLGetCursorName(stmt_, name, sizeof name, &length), SQL_ERROR);
    EXPECT_EQ(state(), "HY015");
    ASSERT_EQ(SQLSetCursorName(stmt_, (SQLCHAR *)"cursor_one", SQL_NTS), SQL_SUCCESS);
    // The name is already held by stmt_ on the same connection, so the second statement gets
    // 3C000, the state for a duplicate name.
    EXPECT_EQ(SQLSetCursorName(other, (SQLCHAR *)"cursor_one", SQL_NTS), SQL_ERROR) << state(other);
    EXPECT_EQ(state(other), "3C000");
    // An explicit length of 0 is a length error, whatever the pointer points to. The null pointer
    // in the next call is reported differently, as a missing name.
    EXPECT_EQ(SQLSetCursorName(other, (SQLCHAR *)"x", 0), SQL_ERROR);
    EXPECT_EQ(state(other), "HY090");
    EXPECT_EQ(SQLSetCursorName(other, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(other), "HY015");
    // Pointer and length are both valid here, so the 34000 is about the name itself, which at 129
    // characters is too long.
    std::string tooLong(129, 'n');
    EXPECT_EQ(SQLSetCursorName(other, (SQLCHAR *)tooLong.c_str(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(other), "34000");
    ASSERT_EQ(SQLGetCursorName(stmt_, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "cursor_one");
    EXPECT_EQ(length, 10);
    // A buffer of 5 takes four characters and the terminator, "curs". The length still reports the
    // full 10, so the caller can tell that it needs room for 11.
    ASSERT_EQ(SQLGetCursorName(stmt_, name, 5, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "curs");
    EXPECT_EQ(length, 10);
    SQLWCHAR wide[16];
    // The wide call counts its buffer in characters and not in bytes: 16 is the number of elements
    // in wide.
    ASSERT_EQ(SQLGetCursorNameW(stmt_, wide, 16, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(wide[0], 'c');
    // A named cursor is opened under its name.
    ASSERT_EQ(direct("create table n (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("select i from n"), SQL_SUCCESS) << state();
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

// SQLNativeSql works on the connection alone and executes nothing, so table t need not exist.
// Errors are accordingly read from the connection handle and not from a statement.
TEST_F(Statements, NativeSqlTranslatesAndCuts)
{
    SQLCHAR out[64];
    SQLINTEGER length = 0;
    SQLCHAR in[] = "select {fn ucase(c)} from t where d = {d '2024-01-02'}";
    // The {fn } wrapper disappears and leaves the function call as it was, while {d } leaves only
    // its quoted literal.
    const char *expected = "select ucase(c) from t where d = '2024-01-02'";
    ASSERT_EQ(SQLNativeSql(conn_->dbc, in, SQL_NTS, out, sizeof out, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(out), expected);
    EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(expected)));
    // The translated text has 45 characters, so a buffer of 45 is one short because of the
    // terminator: 44 characters are written, and the length still reports 45.
    SQLINTEGER shortRoom = static_cast<SQLINTEGER>(std::strlen(expected));
    ASSERT_EQ(SQLNativeSql(conn_->dbc, in, SQL_NTS, out, shortRoom, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::strlen(reinterpret_cast<char *>(out)), static_cast<size_t>(shortRoom - 1));
    EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(expected)));
    EXPECT_EQ(SQLNativeSql(conn_->dbc, in, -7, out, sizeof out, &length), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc), "HY090");
    EXPECT_EQ(SQLNativeSql(conn_->dbc, nullptr, SQL_NTS, out, sizeof out, &length), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc), "HY009");
}

// Each row of the table spoils one argument and keeps the others acceptable, so the SQLSTATE can
// be put down to that argument. A valid binding follows, to show what is recorded.
TEST_F(Statements, BindParameterChecks)
{
    SQLINTEGER value = 1;
    struct Case {
        SQLUSMALLINT number;
        SQLSMALLINT io;
        SQLSMALLINT sqlType;
        SQLSMALLINT digits;
        void *data;
        const char *state;
    };
    const Case cases[] = {
        {0, SQL_PARAM_INPUT, SQL_INTEGER, 0, &value, "07009"},
        {1, 3, SQL_INTEGER, 0, &value, "HY105"},
        {1, SQL_PARAM_INPUT, SQL_DECIMAL, -1, &value, "HY104"},
        {1, SQL_PARAM_INPUT, SQL_INTEGER, 0, nullptr, "HY009"},
    };
    // A length of 4 announces a real value, neither NULL nor data supplied later, so nothing
    // excuses the null data pointer in the last case.
    SQLLEN given = 4;
    for (const Case &c : cases) {
        EXPECT_EQ(SQLBindParameter(stmt_, c.number, c.io, SQL_C_SLONG, c.sqlType, 0, c.digits, c.data, 0, &given),
                  SQL_ERROR)
            << c.state;
        EXPECT_EQ(state(), c.state);
    }
    // Only parameter 2 is bound, yet the descriptor count becomes 2: it is the highest bound
    // number and not the number of bindings. The wide SQL type is recorded as its plain
    // counterpart, SQL_VARCHAR.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, &value, 4, &given),
              SQL_SUCCESS);
    EXPECT_EQ(block()->desc.ipd.records[2].concise_type, SQL_VARCHAR);
    EXPECT_EQ(block()->desc.ipd.count, 2);
}

}  // namespace

namespace {

// Three sets each leave their TEXT to be supplied during execution. The test plays the part of
// SQLPutData itself, filling the spool file and setting the state, and then lets executeRow finish
// one set after another.
TEST_F(Statements, DataAtExecutionWaitsForEachSetAndRemovesItsSpool)
{
    ASSERT_EQ(direct("create table x (i integer, t text)"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into x values (?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    SQLINTEGER ids[3] = {1, 2, 3};
    // Each set has its own indicator, so the driver must stop and ask for data three times.
    SQLLEN later[3] = {SQL_LEN_DATA_AT_EXEC(0), SQL_LEN_DATA_AT_EXEC(0), SQL_LEN_DATA_AT_EXEC(0)};
    odbc::StmtBlock *s = block();
    // The number of sets is written straight into the application's parameter descriptor, the
    // field that SQL_ATTR_PARAMSET_SIZE also stands for.
    s->desc.apd_in_use->array_size = 3;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    // For a value supplied later, the data pointer is only a token for the application and no text
    // is read from it; ids serves as any non-null address.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, ids, 0, later),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << state();
    EXPECT_EQ(s->state, 8);
    // Parameter 1 has its value already, so execution waits at parameter 2.
    EXPECT_EQ(s->exec.param_position, 2);
    int32_t word = 0;
    std::vector<std::string> spools;
    for (int set = 1; set <= 3; ++set) {
        EXPECT_EQ(s->exec.param_row, set);
        odbc::DescRecord &rec = s->desc.apd_in_use->records[2];
        if (set == 2) {
            // A NULL is reported through exec_area and needs no spool file, which is why set 2
            // adds no path to the list.
            rec.exec_area[0] = SQL_NULL_DATA;
        } else {
            // Set 1 gets 70000 times b and set 3 a single d. With the "!" appended separately
            // below, the stored lengths must be 70001 and 2, which shows that pieces are joined in
            // order.
            std::string piece(set == 1 ? 70000 : 1, static_cast<char>('a' + set));
            ASSERT_EQ(odbc::spoolAppend(rec.spool_path, piece.data(), piece.size()), 0);
            ASSERT_EQ(odbc::spoolAppend(rec.spool_path, "!", 1), 0);
            // The spool holds application data on disk, so its mode must give access to the owner
            // and to nobody else.
            struct stat st {};
            ASSERT_EQ(stat(rec.spool_path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // The path is copied so that the file can still be looked up after the statement has
            // finished with the record.
            spools.push_back(rec.spool_path);
        }
        s->state = 10;  // as SQLPutData leaves it
        // Completing a set either moves on to the next, which again needs data, or ends the
        // execution after the third.
        int16_t rc = odbc::executeRow(s, word);
        EXPECT_EQ(rc, set < 3 ? SQL_NEED_DATA : SQL_SUCCESS) << set;
    }
    EXPECT_EQ(s->state, 4);
    // stat must now fail for both files, since a spool is removed once its value has been used.
    for (const std::string &path : spools) {
        struct stat st {};
        EXPECT_NE(stat(path.c_str(), &st), 0) << path;
    }
    // ifnull makes the NULL of set 2 visible as a word, and substr with -2 takes the last two
    // characters, where the second piece of each value has to be.
    EXPECT_EQ(stored("select i || ':' || ifnull(length(t), 'null') || ':' || ifnull(substr(t, -2), '') from x "
                     "order by i"),
              (std::vector<std::string>{"1:70001:b!", "2:null:", "3:2:d!"}));
}

}  // namespace

namespace {

// SQLDescribeParam has two sources: the server's description of the target column, and a binding
// made by the application, which takes precedence while it exists.
TEST_F(Statements, DescribeParamFromTheServerOrTheBinding)
{
    ASSERT_EQ(direct("create table q (i integer not null, v varchar(10), d decimal(9,2), t text, y byte)"),
              SQL_SUCCESS) << state();
    // The markers stand in the order of the columns, so parameter n is described by column n of
    // the table.
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into q values (?, ?, ?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    struct Case {
        SQLUSMALLINT number;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLSMALLINT nullable;
    };
    const Case cases[] = {
        {1, SQL_INTEGER, 10, 0, SQL_NO_NULLS}, {2, SQL_VARCHAR, 10, 0, SQL_NULLABLE}, {3, SQL_DECIMAL, 9, 2, SQL_NULLABLE},
        // Long values have no size to make a buffer of.
        {4, SQL_LONGVARCHAR, 0, 0, SQL_NULLABLE}, {5, SQL_LONGVARBINARY, 0, 0, SQL_NULLABLE},
    };
    for (const Case &c : cases) {
        // digits and nullable start at -1 because 0 is a valid answer for both, SQL_NO_NULLS being
        // 0. An output that was never written would therefore fail the comparison.
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeParam(stmt_, c.number, &type, &size, &digits, &nullable), SQL_SUCCESS) << state();
        EXPECT_EQ(type, c.type) << c.number;
        EXPECT_EQ(size, c.size) << c.number;
        EXPECT_EQ(digits, c.digits) << c.number;
        EXPECT_EQ(nullable, c.nullable) << c.number;
    }
    SQLSMALLINT type = 0;
    // The insert has five markers, so 6 is out of range. The outputs that are not wanted may be
    // null.
    EXPECT_EQ(SQLDescribeParam(stmt_, 6, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "07009");
    // What the application bound is what it is told.
    char text[8] = "x";
    SQLLEN nts = SQL_NTS;
    // The binding differs from the column on purpose, CHAR of 5 against varchar(10), so the next
    // answer shows which source it came from.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0, text, sizeof text, &nts),
              SQL_SUCCESS);
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(stmt_, 2, &type, &size, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 5u);
    // Releasing the bindings gives the server's description back and leaves no parameter bound.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    // type and size still hold SQL_CHAR and 5 from the call before, so the expected values can
    // only come from a new answer.
    ASSERT_EQ(SQLDescribeParam(stmt_, 2, &type, &size, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(descriptorCount(SQL_ATTR_APP_PARAM_DESC), 0);
}

// SQL_UNBIND must empty the row descriptor and also stop later fetches from writing to the
// application's variables, which may no longer exist by then.
TEST_F(Statements, UnbindReleasesTheBoundColumns)
{
    ASSERT_EQ(direct("create table ub (i integer, v varchar(10))"), SQL_SUCCESS) << state();
    // Both buffers start at zero and the row inserted below holds 7 and 'seven', so a write
    // through an old binding would show.
    SQLINTEGER i = 0;
    char v[11] = {};
    SQLLEN li = 0, lv = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &i, 0, &li), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, v, sizeof v, &lv), SQL_SUCCESS);
    EXPECT_EQ(descriptorCount(SQL_ATTR_APP_ROW_DESC), 2);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(descriptorCount(SQL_ATTR_APP_ROW_DESC), 0);
    // A query fetched after that writes into no buffer of the earlier bindings.
    ASSERT_EQ(direct("insert into ub values (7, 'seven')"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("select i, v from ub"), SQL_SUCCESS) << state();
    // Fetching without bound columns is valid: it moves to the row and delivers nothing.
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(i, 0);
    EXPECT_EQ(v[0], '\0');
}

}  // namespace

namespace {

// A statement running past its query time-out is interrupted: the call fails with HYT00 and the
// connection answers the next statement. The engine finishes the statement it was given before it
// answers, so what is shown here is the driver's side: the interrupt is sent once and the time-out
// is what the application is told.
TEST_F(Statements, QueryTimeOutInterruptsALongStatement)
{
    ASSERT_EQ(direct("create table ten (n integer)"), SQL_SUCCESS) << state();
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(direct("insert into ten values (" + std::to_string(n) + ")"), SQL_SUCCESS) << state();
    // Set only after the table is filled, so that the limit of one second applies to the long
    // statement and not to the preparation.
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    SQLULEN seconds = 0;
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, 1u);
    // 10^8 rows to count before the first row could go.
    EXPECT_EQ(direct("delete from ten where n > (select count(*) from ten a, ten b, ten c, ten d, ten e, ten f, "
                     "ten g, ten h)"),
              SQL_ERROR);
    EXPECT_EQ(state(), "HYT00");
    // Zero means no limit. Without this the following count would still run under the one-second
    // time-out.
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(direct("select count(*) from ten"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    SQLINTEGER count = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &count, 0, nullptr), SQL_SUCCESS) << state();
    // The ten rows are all there however far the engine got: n is at most 9 and never above 10^8,
    // so even a completed delete removes nothing.
    EXPECT_EQ(count, 10);
}

}  // namespace
