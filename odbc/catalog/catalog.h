/*
 * The catalog functions of the driver (SQLTables, SQLColumns, SQLStatistics, SQLSpecialColumns,
 * SQLPrimaryKeys, SQLForeignKeys, SQLTablePrivileges, SQLColumnPrivileges, SQLProcedures,
 * SQLProcedureColumns). Each turns its arguments into one query over the server's system catalog (owner
 * "tessaran"), prepares it on the application's statement, describes the result columns that ODBC gives
 * the function and opens the cursor. Rows then pass through the statement's catalog result: value hooks
 * turn each query value into the value of its ODBC column, and SQLProcedureColumns turns each procedure
 * into rows for its parameters.
 *
 * Argument values never change a query's structure: every value between quotes has its quotes doubled,
 * and a database name put in front of the catalog tables must be an identifier.
 */
#ifndef TSN_ODBC_CATALOG_H
#define TSN_ODBC_CATALOG_H

#include <sql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

struct StmtBlock;
struct DbcBlock;

namespace catalog {

// The function a catalog result comes from (the statement's catalog kind).
enum Kind : int16_t {
    kTables = 1, kColumns = 2, kStatistics = 3, kTablePrivileges = 4, kColumnPrivileges = 5, kSpecialColumns = 6,
    kPrimaryKeys = 7, kForeignKeys = 8, kProcedures = 9, kProcedureColumns = 10, kTypeInfo = 11,
};

// How a string argument is taken.
enum ArgKind : int16_t { kIdentifier = 1, kOrdinary = 2, kPattern = 3, kValueList = 4 };

// Driver errors of the catalog functions.
enum Error : int32_t {
    kErrNoCatalogList = 11040, kErrNoMemory = 11061, kErrNullArgument = 11066, kErrLength = 11071,
    kErrMissingName = 11118,
};

// One string argument as the body gets it: bytes in the database code set, null when the application
// passed none; length in bytes or SQL_NTS (-3), as given.
struct Arg {
    const char *text = nullptr;
    int32_t length = 0;
    bool given() const { return text != nullptr; }
};

// The outcome of copying an argument: the usable text (the first word for an identifier), whether the
// application gave it, and its length.
struct Copied {
    bool given = false;
    std::string text;
    bool empty() const { return text.empty(); }
};

// Copies an argument by its kind, buffer size and limit: 0 or the recorded result (11118 a null
// identifier, 11071 too long for the buffer or, counted, for the limit).
int16_t copyArgument(StmtBlock *stmt, const Arg &arg, ArgKind kind, int32_t buffer, int32_t limit, Copied &out,
                     int32_t &word);
// The first word of a text: leading blanks skipped, ended at the next blank.
std::string_view firstWord(std::string_view text);
// The length of a pattern counted against its limit: escapes, '%' and quotes do not count.
int32_t patternLength(std::string_view pattern);
// text with every single quote doubled: the body of an SQL string literal.
std::string literal(std::string_view text);
// A schema name as it goes into a query: without its double quotes, never folded.
std::string ownerValue(std::string_view copied);
// A table, column or procedure name as it goes into a query: folded to lower case unless it is quoted
// and the connection keeps the case of quoted names, then without its double quotes.
std::string nameValue(const DbcBlock *dbc, std::string_view copied);
// The same, folded but with its quotes kept (the text some lookups take).
std::string foldedName(const DbcBlock *dbc, std::string_view copied);
// Whether a database name may stand in front of the catalog tables: letters, digits and "_$@.-/",
// or the same in double quotes.
bool isDatabaseName(std::string_view name);
// Matches text against an SQL LIKE pattern ('%', '_', backslash escape).
bool likeMatch(std::string_view text, std::string_view pattern);

// One result column as ODBC describes it.
enum class ColType : int16_t { Char = 0, Smallint = 1, Integer = 2, Varchar = 13 };

// A value of a query row or of a result row.
struct Value {
    bool null = false;
    bool is_text = false;
    int64_t integer = 0;
    std::string text;
    static Value none() { return Value{true, false, 0, {}}; }
    static Value of(int64_t n) { return Value{false, false, n, {}}; }
    static Value of(std::string s) { return Value{false, true, 0, std::move(s)}; }
    // The value as an integer (a number in a text is read), and as a text.
    int64_t number() const;
    std::string str() const;
};

struct Result;
// A value hook: makes the value of result column n (from 0) out of the query row.
using Hook = Value (*)(const Result &result, const std::vector<Value> &row, size_t n);

struct Column {
    const char *name;
    ColType type;
    int32_t length;  // VARCHAR's length; the others have the type's own
    bool nullable;
    Hook hook;       // null: the query value as it is
};

// A catalog result attached to a statement: its columns, the qualifiers its hooks read, and the rows
// waiting to be delivered (a procedure gives several).
struct Result {
    Kind kind = kTables;
    bool odbc3 = true;
    std::string qualifier;          // the database prefix of the query ("db:"), or empty
    std::string qualifier2;         // the same for the foreign-key side of SQLForeignKeys
    std::vector<Column> columns;
    size_t coltype_at = 4;          // where the type measures find coltype and collength in a query row
    size_t collength_at = 7;
    std::string column_pattern;     // SQLProcedureColumns: the parameter names to list
    std::vector<std::vector<Value>> waiting;
    size_t next_waiting = 0;
};

// Whether a statement holds a catalog result, and its kind (0 for none).
int16_t catalogKind(const StmtBlock *stmt);
// The next row of a catalog result as a row image of its columns: 0, 100 at the end, or an error.
int16_t nextRow(StmtBlock *stmt, std::vector<unsigned char> &out, int32_t &word);

}  // namespace catalog
}  // namespace odbc

#endif
