// SQLGetTypeInfo: the rows each SQL type selects, the result's columns for ODBC 3 and ODBC 2
// applications, and the list read through the linked-in driver and through pyodbc against the engine.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/odbc/clients_fixture.h"
#include "odbc/types/typelist.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::DriverClients;
using odbctest::LinkedDriver;

// Follows the type list from its selection table to an application. The first test asks which row
// numbers a type code selects, with no connection. The two LinkedDriver tests run SQLGetTypeInfo
// on a statement, check the columns with columnName and collect the rows with readRows; one of
// them then creates a table from the listed types. The last test has pyodbc print parts of the
// list and compares the printed lines. SQLGetTypeInfo opens a cursor, so a statement must be
// closed before it is asked for another list.
TEST(TypeList, EachSqlTypeSelectsItsRows)
{
    const struct {
        SQLSMALLINT type;
        // These are positions in the full list, counted from 0. An ODBC 2 code and its ODBC 3
        // successor select the same row, as SQL_DATE and SQL_TYPE_DATE both give 11.
        std::vector<int32_t> rows;
    } cases[] = {
        {SQL_SMALLINT, {0}}, {SQL_INTEGER, {1, 2}}, {SQL_DECIMAL, {5, 6}}, {SQL_VARCHAR, {8, 19}},
        {SQL_DATE, {11}}, {SQL_TYPE_DATE, {11}}, {SQL_TYPE_TIMESTAMP, {12}}, {SQL_TIME, {16}},
        {SQL_BIGINT, {17, 18}}, {SQL_BIT, {25}}, {SQL_INTERVAL_MONTH, {27}}, {SQL_INTERVAL_SECOND, {31, 32, 33}},
        {SQL_INTERVAL_DAY_TO_MINUTE, {36}}, {SQL_INTERVAL_MINUTE_TO_SECOND, {42, 43}}, {-105, {46}},
        {-108, {48}}, {SQL_NUMERIC, {}}, {SQL_FLOAT, {}}, {SQL_TINYINT, {}}, {SQL_VARBINARY, {}}, {SQL_BINARY, {}},
        // ODBC's own codes of types the server lacks are no error: their list is empty.
        {SQL_WCHAR, {}}, {SQL_WVARCHAR, {}}, {SQL_WLONGVARCHAR, {}}, {SQL_GUID, {}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> rows;
        // True with no rows means a known type the server lacks; false is kept for codes that are
        // refused.
        EXPECT_TRUE(odbc::typeListSelection(c.type, rows)) << c.type;
        EXPECT_EQ(rows, c.rows) << c.type;
    }
    std::vector<int32_t> all;
    ASSERT_TRUE(odbc::typeListSelection(SQL_ALL_TYPES, all));
    EXPECT_EQ(all.size(), 50u);
    // 114 lies just past 113, the last of ODBC's interval codes.
    for (SQLSMALLINT refused : {-104, -110, 114, 999}) {
        std::vector<int32_t> rows;
        EXPECT_FALSE(odbc::typeListSelection(refused, rows)) << refused;
    }
}

struct TypeRow {
    std::string name;
    SQLSMALLINT data_type = 0;
    SQLINTEGER size = 0;
    // Holds "-" when the column is NULL, which keeps a type without parameters apart from one with
    // an empty text.
    std::string params;
};

// Every row of the statement's result: name, type, size and create parameters.
std::vector<TypeRow> readRows(SQLHSTMT s)
{
    std::vector<TypeRow> rows;
    for (;;) {
        SQLRETURN rc = SQLFetch(s);
        if (rc == SQL_NO_DATA)
            break;
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbctest::sqlState(SQL_HANDLE_STMT, s);
        // The expectation above records the failure but does not stop the function; without this
        // break a fetch that keeps failing would loop for ever.
        if (!SQL_SUCCEEDED(rc))
            break;
        TypeRow row;
        char name[129] = {}, params[129] = {};
        SQLLEN ind = 0;
        SQLGetData(s, 1, SQL_C_CHAR, name, sizeof name, &ind);
        // The length 0 does no harm, since ODBC ignores the buffer length for fixed-size C types.
        SQLGetData(s, 2, SQL_C_SSHORT, &row.data_type, 0, &ind);
        SQLGetData(s, 3, SQL_C_SLONG, &row.size, 0, &ind);
        SQLGetData(s, 6, SQL_C_CHAR, params, sizeof params, &ind);
        row.name = name;
        // For NULL nothing is put in the buffer, so the indicator has to be asked before the text
        // is used.
        row.params = ind == SQL_NULL_DATA ? "-" : params;
        rows.push_back(row);
    }
    // The cursor is at its end but still open; the caller has to close it or free the statement.
    return rows;
}

std::string columnName(SQLHSTMT s, SQLUSMALLINT column)
{
    char name[64] = {};
    SQLSMALLINT length = 0;
    // Columns count from 1. If the call fails, the name stays empty and the caller's comparison
    // fails.
    SQLDescribeCol(s, column, reinterpret_cast<SQLCHAR *>(name), sizeof name, &length, nullptr, nullptr, nullptr,
                   nullptr);
    return name;
}

TEST_F(LinkedDriver, TypeInfoListsTheTypesTheServerCreates)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);

    // A prepared statement gives way to the list; the list has 19 columns for an ODBC 3 application.
    ASSERT_EQ(SQLPrepare(s, (SQLCHAR *)"select tabname from systables", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(s, SQL_VARCHAR), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(s, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 19);
    EXPECT_EQ(columnName(s, 3), "COLUMN_SIZE");
    EXPECT_EQ(columnName(s, 19), "INTERVAL_PRECISION");
    std::vector<TypeRow> rows = readRows(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "VARCHAR");
    EXPECT_EQ(rows[0].size, 255);
    EXPECT_EQ(rows[1].name, "LVARCHAR");

    // An open cursor refuses the call; an unknown type is refused.
    ASSERT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(s, SQL_TYPE_TIMESTAMP), SQL_SUCCESS);
    // The refusal must leave the open list untouched: the fetch below still reads the timestamp
    // row from it.
    EXPECT_EQ(SQLGetTypeInfo(s, SQL_ALL_TYPES), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "24000");
    SQLINTEGER size = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(s, 3, SQL_C_SLONG, &size, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(size, 25);  // YYYY-MM-DD hh:mm:ss.fffff
    // Without this close the next call would meet the open cursor, and the test could not tell the
    // refusal of type 999 (HY004) from 24000.
    ASSERT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLGetTypeInfo(s, 999), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "HY004");

    // Every listed type that takes no element types can be the type of a column.
    ASSERT_EQ(SQLGetTypeInfo(s, SQL_ALL_TYPES), SQL_SUCCESS);
    rows = readRows(s);
    EXPECT_GE(rows.size(), 40u);
    // The list's cursor is still open on s, so the table statements run on a handle of their own.
    SQLHSTMT ddl = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &ddl), SQL_SUCCESS);
    for (const TypeRow &row : rows) {
        // ROW and the collections cannot be declared without element types. BOOLEAN is passed over
        // too, so the loop says nothing about it.
        if (row.name == "ROW" || row.name == "LIST" || row.name == "SET" || row.name == "MULTISET" ||
            row.name == "BOOLEAN")
            continue;
        std::string type = row.name;
        // Turns the row's parameters into a declaration: MONEY with "precision,scale" becomes
        // MONEY(10,2), other parameters get (20), and "-" leaves the bare name.
        if (row.params == "precision,scale")
            type += "(10,2)";
        else if (row.params != "-")
            type += "(20)";
        // Each type uses the same table name, so the previous table must go first; the failure on
        // the first round is ignored.
        SQLExecDirect(ddl, (SQLCHAR *)"drop table typed", SQL_NTS);
        EXPECT_EQ(SQLExecDirect(ddl, (SQLCHAR *)("create table typed (c " + type + ")").c_str(), SQL_NTS), SQL_SUCCESS)
            << type << " " << odbctest::sqlState(SQL_HANDLE_STMT, ddl);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, ddl);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

TEST_F(LinkedDriver, TypeInfoOfAnOdbc2ApplicationHasItsColumnsAndCodes)
{
    startEngine(false);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    // The version belongs to the environment and has to be set before a connection is allocated
    // from it, so this test builds its own handles. The number itself travels in the pointer
    // argument.
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLConnect(dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, dbc);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(s, SQL_DATE), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(s, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 15);
    EXPECT_EQ(columnName(s, 3), "PRECISION");
    EXPECT_EQ(columnName(s, 11), "MONEY");
    EXPECT_EQ(columnName(s, 12), "AUTO_INCREMENT");
    std::vector<TypeRow> rows = readRows(s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "DATE");
    // The code is the ODBC 2 one, 9, where an ODBC 3 application would see 91.
    EXPECT_EQ(rows[0].data_type, SQL_DATE);
    // Handles go in the reverse order of their making: a connection must be disconnected before it
    // is freed, and the environment comes last.
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

TEST_F(DriverClients, PyodbcReadsTheTypeList)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/types.py";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(script) << R"PY(
import pyodbc
c = pyodbc.connect('DSN=tsn')
cur = c.cursor()
rows = cur.getTypeInfo().fetchall()
print('all', len(rows), [d[0] for d in cur.description][:3])
money = [r for r in cur.getTypeInfo(pyodbc.SQL_DECIMAL).fetchall() if r.type_name == 'MONEY'][0]
print('money', money.data_type, money.column_size, money.create_params, money.fixed_prec_scale,
      money.minimum_scale, money.maximum_scale, money.num_prec_radix, money.sql_datetime_sub)
day = cur.getTypeInfo(pyodbc.SQL_INTERVAL_DAY_TO_SECOND).fetchone()
print('interval', day.type_name, day.sql_data_type, day.sql_datetime_sub, day.interval_precision, day.column_size)
)PY";
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The list that arrives has 41 rows, fewer than the 50 the selection table holds.
    EXPECT_NE(outcome.out.find("all 41 ['type_name', 'data_type', 'column_size']"), std::string::npos) << outcome.out;
    // SQL_DECIMAL selects two rows, so the script picks MONEY by name. Its data type prints as 3,
    // SQL_DECIMAL, and the None is the subcode, which a decimal lacks.
    EXPECT_NE(outcome.out.find("money 3 32 precision,scale 1 0 32 10 None"), std::string::npos) << outcome.out;
    // The first 10 is the verbose type SQL_INTERVAL, the second the subcode for day to second.
    // With 2 leading digits the size is 2 + 1 + 8 = 11.
    EXPECT_NE(outcome.out.find("interval INTERVAL DAY TO SECOND 10 10 2 11"), std::string::npos) << outcome.out;
}

}  // namespace
