// The catalog functions against the engine's system catalog: the rows each returns for a small schema
// (a two-column primary key, a foreign key, an index, a grant, a procedure), as an application reads them.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/statement_fixture.h"

namespace {

// Calls the ODBC catalog functions directly and compares their rows, as text, with what a small
// schema should give. SetUp creates three linked tables, an index and a grant; the procedure tests
// add their own routines. Each check passes a lambda with the call and a list of result column
// numbers to rows(), which runs it on the shared statement handle and joins the chosen columns
// with bars. As that one handle serves all the calls, an open cursor has to be closed before the
// next statement runs.
class CatalogResults : public odbctest::EngineStatement {
protected:
    CatalogResults() : EngineStatement("rowsdb") {}
    void SetUp() override
    {
        EngineStatement::SetUp();
        // A failed assertion in the base SetUp returns only from there, so both outcomes are
        // checked before the handle is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The order matters: maker comes before stock and stock before items, because a foreign
        // key needs its target table. "references maker" names no column and so means the primary
        // key, code.
        for (const char *sql :
             {"create table maker ( code char ( 3 ) , name varchar ( 20 ) not null , primary key ( code ) )",
              "create table stock ( num smallint , code char ( 3 ) , price decimal ( 8 , 2 ) , "
              "primary key ( num , code ) , foreign key ( code ) references maker )",
              "create table items ( ino integer , num smallint not null , code char ( 3 ) not null , "
              "primary key ( ino ) , foreign key ( num , code ) references stock ( num , code ) )",
              "create index price_ix on stock ( price )", "grant select on maker to clerk"}) {
            ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)sql, SQL_NTS), SQL_SUCCESS)
                << sql << " " << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
        }
    }
    // The rows of a catalog call, the given columns of each joined by '|' ("NULL" for NULL).
    std::vector<std::string> rows(const std::function<SQLRETURN(SQLHSTMT)> &call, std::vector<int> columns)
    {
        // Closes the cursor that the previous call may have left open; without this the handle
        // could not run another one.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        std::vector<std::string> out;
        SQLRETURN rc = call(stmt_);
        // An ASSERT can't be used in a function that returns a value, so the failure is recorded
        // and an empty list returned.
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
        if (!SQL_SUCCEEDED(rc))
            return out;
        while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
            std::string row;
            // Callers list the columns in ascending order, since reading them backwards with
            // SQLGetData is an optional driver feature.
            for (int c : columns) {
                char buffer[256] = {};
                SQLLEN length = 0;
                SQLGetData(stmt_, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &length);
                // The bar is added only once the row has text: an empty column in the middle keeps
                // its place, as in "addstock||3", but an empty first column would leave no bar.
                if (!row.empty())
                    row += '|';
                // For NULL the driver reports the length SQL_NULL_DATA, which tells it apart from
                // an empty string.
                row += length == SQL_NULL_DATA ? "NULL" : buffer;
            }
            out.push_back(row);
        }
        return out;
    }
    // The ODBC functions take non-const SQLCHAR pointers even for input text, hence the two casts.
    static SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }
};

TEST_F(CatalogResults, TablesColumnsAndKeys)
{
    // The type filter TABLE keeps the engine's own catalog tables out of the list.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("%"), SQL_NTS, text("TABLE"), SQL_NTS); },
                   {3, 4}),
              (std::vector<std::string>{"items|TABLE", "maker|TABLE", "stock|TABLE"}));
    // For price the row reads: type 3 (decimal), size 8, 2 decimal digits, nullable 1, position 3,
    // YES. The columns num and code were not declared not null, yet report NO because they form
    // the primary key. A char column has no decimal digits, hence NULL.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLColumns(h, nullptr, 0, nullptr, 0, text("stock"), SQL_NTS, nullptr, 0); },
                   {4, 5, 6, 7, 9, 11, 17, 18}),
              (std::vector<std::string>{"num|5|SMALLINT|5|0|0|1|NO", "code|1|CHAR|3|NULL|0|2|NO",
                                        "price|3|DECIMAL|8|2|1|3|YES"}));
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, text("stock"), SQL_NTS); },
                   {3, 4, 5}),
              (std::vector<std::string>{"stock|num|1", "stock|code|2"}));
    // Naming the table in the first group of arguments asks which keys point at stock; the next
    // call names it in the second group and asks which keys stock itself holds.
    EXPECT_EQ(rows([](SQLHSTMT h) {
                       return SQLForeignKeys(h, nullptr, 0, nullptr, 0, text("stock"), SQL_NTS, nullptr, 0, nullptr, 0,
                                             nullptr, 0);
                   },
                   {3, 4, 7, 8, 9}),
              (std::vector<std::string>{"stock|num|items|num|1", "stock|code|items|code|2"}));
    EXPECT_EQ(rows([](SQLHSTMT h) {
                       return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, text("stock"),
                                             SQL_NTS);
                   },
                   {3, 4, 7, 8, 9}),
              (std::vector<std::string>{"maker|code|stock|code|1"}));
}

TEST_F(CatalogResults, StatisticsAndPrivileges)
{
    std::vector<std::string> stats =
        rows([](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, text("stock"), SQL_NTS, SQL_INDEX_ALL, 0); },
             {3, 4, 6, 7, 8, 9, 10});
    // front() on an empty vector is undefined, so this must stop the test.
    ASSERT_FALSE(stats.empty());
    // The first row describes the table and not an index: type 0, with the index columns NULL.
    EXPECT_EQ(stats.front(), "stock|NULL|NULL|0|NULL|NULL|NULL");
    // Searched for instead of compared at a fixed place, because the key columns bring index rows
    // of their own. The leading 1 means not unique, and A means ascending.
    EXPECT_NE(std::find(stats.begin(), stats.end(), "stock|1|price_ix|3|1|price|A"), stats.end())
        << testing::PrintToString(stats);
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLTablePrivileges(h, nullptr, 0, nullptr, 0, text("maker"), SQL_NTS); },
                   {3, 5, 6}),
              (std::vector<std::string>{"maker|clerk|SELECT"}));
    // The best row identifier is the pseudo-column ROWID (2 in the last column), not the
    // two-column primary key. Its scope of 1, the transaction, is wider than the current row that
    // was asked for.
    EXPECT_EQ(rows([](SQLHSTMT h) {
                       return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("stock"), SQL_NTS,
                                                SQL_SCOPE_CURROW, SQL_NULLABLE);
                   },
                   {1, 2, 3, 8}),
              (std::vector<std::string>{"1|ROWID|4|2"}));
}

TEST_F(CatalogResults, ProceduresAndTheirParameters)
{
    // A procedure as the catalog keeps it, its text in two pieces.
    for (const char *sql : {"insert into sysprocedures values ('addstock', 'own', 7, 'O', 2, 't')",
                            "insert into sysprocbody values (7, 'T', 1, 'create procedure addstock(n smallint, ')",
                            "insert into sysprocbody values (7, 'T', 2, 'out total decimal(8,2)) returning int;')"})
        ASSERT_EQ(SQLExecDirect(stmt_, text(sql), SQL_NTS), SQL_SUCCESS) << sql << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    // Type 1 marks a procedure, although this one returns a value.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, text("add%"), SQL_NTS); }, {2, 3, 8}),
              (std::vector<std::string>{"own|addstock|1"}));
    // The stored text is cut inside the parameter list, so finding total proves that the two
    // pieces were joined in order. The third field is 1 for input, 4 for output and 3 for a
    // returned value; the returned value has an empty name and starts its own numbering at 1.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("addstock"), SQL_NTS, nullptr, 0); },
                   {3, 4, 5, 6, 8, 10, 18}),
              (std::vector<std::string>{"addstock|n|1|5|5|0|1", "addstock|total|4|3|8|2|2", "addstock||3|4|10|0|1"}));
    // The upper-case pattern finds the lower-case total, so case is ignored here; n and the
    // unnamed returned value drop out.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("addstock"), SQL_NTS, text("T%"), SQL_NTS); },
                   {4, 5}),
              (std::vector<std::string>{"total|4"}));
}

TEST_F(CatalogResults, RoutinesTheEngineMadeAreListedAndCalled)
{
    // Between them the two routines cover several returned values, a padded char and a decimal.
    // The call further down gives 41 + 1 = 42, and 'x' comes back filled to eight characters
    // because the label is char(8).
    for (const char *sql : {"create procedure addone(n integer, label char(8)) returning integer, char(8) "
                            "return n + 1, label end procedure",
                            "create function half(v decimal(8,2)) returning decimal(8,2); return v / 2; end function"})
        ASSERT_EQ(SQLExecDirect(stmt_, text(sql), SQL_NTS), SQL_SUCCESS) << sql << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    // A routine made with "create function" is listed as type 1 too.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, text("%"), SQL_NTS); }, {3, 8}),
              (std::vector<std::string>{"addone|1", "half|1"}));
    // Parameters (1, SQL_PARAM_INPUT) and returned values (3, SQL_RESULT_COL), each numbered from 1.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("addone"), SQL_NTS, nullptr, 0); },
                   {3, 4, 5, 6, 8, 18}),
              (std::vector<std::string>{"addone|n|1|4|10|1", "addone|label|1|1|8|2", "addone||3|4|10|1",
                                        "addone||3|1|8|2"}));
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("half"), SQL_NTS, nullptr, 0); },
                   {3, 4, 5, 6, 8, 10}),
              (std::vector<std::string>{"half|v|1|3|8|2", "half||3|3|8|2"}));

    // An application's call escape runs the procedure and fetches its values.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLExecDirect(h, text("{call addone(41, 'x')}"), SQL_NTS); }, {1, 2}),
              (std::vector<std::string>{"42|x       "}));

    // rows() closes the cursor only when it starts, so the one left by the call above must be
    // closed before the drop runs on the same handle.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(stmt_, text("drop procedure addone"), SQL_NTS), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    // Listing again after the drop shows that the routine has left the catalog while the other
    // stays.
    EXPECT_EQ(rows([](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, text("%"), SQL_NTS); }, {3}),
              (std::vector<std::string>{"half"}));
}

}  // namespace
