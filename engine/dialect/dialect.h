/*
 * The dialect layer: what the engine makes of this product's statements before SQLite sees them.
 *
 * Statement texts are tokenized (sqltokens.h) and classified by their leading words. CREATE TABLE and
 * CREATE VIEW are parsed into definitions from which the engine writes the SQLite schema, the catalog
 * rows, the SERIAL triggers and the triggers that make simple views writable. SELECT, INSERT, UPDATE and
 * DELETE are written back token by token with the dialect's forms replaced (double-quoted strings,
 * TODAY, CURRENT, USER), and their result columns and input markers are typed from the catalog.
 */
#ifndef TSN_ENGINE_DIALECT_H
#define TSN_ENGINE_DIALECT_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/extendedtypes/colltype.h"
#include "engine/values/coltypes.h"
#include "engine/sqlcore.h"
#include "engine/dialect/sqltokens.h"

namespace tsn::engine {

// --- Statement kinds -----------------------------------------------------------------------------

enum class StatementKind {
    CreateDatabase,
    DropDatabase,
    Database,
    CloseDatabase,
    BeginWork,
    CommitWork,
    RollbackWork,
    SetIsolation,
    CreateTable,
    CreateView,
    CreateIndex,
    DropTable,
    DropView,
    DropIndex,
    Grant,
    Revoke,
    UpdateStatistics,
    Select,
    Insert,
    Update,
    Delete,
    Unsupported,
};

struct Classified {
    StatementKind kind = StatementKind::Unsupported;
    int type = 0;     // stmt::k* code
    size_t body = 0;  // index of the first token after the words that name the statement
};

// Classifies a token list (a trailing ';' already removed).
Classified classify(const std::vector<Token> &tokens);

// --- Rewriting -----------------------------------------------------------------------------------

// Appends the SQLite form of tokens [begin, end): literals and identifiers quoted again, TODAY, USER and
// CURRENT [qualifier] turned into the engine's functions. -201 for a malformed CURRENT qualifier.
Status rewriteTokens(const std::vector<Token> &tokens, size_t begin, size_t end, std::string &out);

// Rewrites the older query forms (owner and database qualifiers of tables, col[a,b] substrings, OUTER
// tables of a FROM list, LIKE escaping with a backslash) as forms the rest of the layer reads. database:
// the current database, the only one a qualifier may name.
Status rewriteOldForms(const std::vector<Token> &tokens, const std::string &database, std::vector<Token> &out);

// --- CREATE TABLE --------------------------------------------------------------------------------

struct ColumnDefinition {
    std::string name;
    DeclaredType declared;
    bool notNull = false;
    std::string defaultSql; // SQLite DEFAULT expression, empty for none
};

struct KeyDefinition {
    char kind = 'P'; // 'P' primary key, 'U' unique, 'R' references, 'C' check
    std::string name; // given by CONSTRAINT, else made when the table is built
    std::vector<std::string> columns;
    std::string refTable;
    std::vector<std::string> refColumns; // empty: the referenced table's primary key
    bool cascade = false;
    std::string checkSql;
};

struct TableDefinition {
    std::string name;
    std::vector<ColumnDefinition> columns;
    std::vector<KeyDefinition> keys;

    int columnIndex(const std::string &column) const;
};

// Parses the rest of CREATE TABLE from body (the table name); column types may name the named row
// types of rowTypes.
Status parseCreateTable(const std::vector<Token> &tokens, size_t body, TableDefinition &table,
                        RowTypes *rowTypes = nullptr);
// Checks the definition against the database (columns, referenced tables and keys), names its
// constraints, creates its SQLite table, triggers and, when record is set, its catalog rows.
Status buildTable(sqlite3 *db, TableDefinition &table, const std::string &owner, int64_t tabid, bool record);
// Records a built table in the catalog (the bootstrap records the system tables after building them).
Status recordTable(sqlite3 *db, const TableDefinition &table, const std::string &owner, int64_t tabid);

// --- SELECT analysis -----------------------------------------------------------------------------

// A table named in a FROM clause (or the target of INSERT, UPDATE, DELETE).
struct TableRef {
    std::string name;
    std::string alias;
    CatalogTable table;
    bool known = false;
};

// The outline of a SELECT: its result expressions and tables.
struct SelectOutline {
    size_t listBegin = 0; // first token of the select list
    std::vector<std::pair<size_t, size_t>> items; // token ranges of the top-level select items
    std::vector<std::string> aliases;             // alias of each item, empty when none
    size_t from = 0;                              // index of FROM, 0 when none
    size_t where = 0;                             // index of the top-level WHERE, 0 when none
    size_t whereEnd = 0;                          // end of the WHERE condition
    std::vector<TableRef> tables;
    bool simple = false; // one table, only plain columns, no DISTINCT, GROUP BY, HAVING or UNION
};

// Outlines the SELECT that starts at begin (the SELECT word) and ends before end.
Status outlineSelect(TableLookup &catalog, const std::vector<Token> &tokens, size_t begin, size_t end,
                     SelectOutline &outline);

// Describes the result columns of a prepared SELECT: declared types where SQLite traces a column to a
// table, else types inferred from the select list and the catalog (db's, looked up through catalog).
Status describeColumns(sqlite3 *db, TableLookup &catalog, sqlite3_stmt *statement, const std::vector<Token> &tokens,
                       const SelectOutline &outline, std::vector<ColumnInfo> &columns);

// The type the product gives the expression [begin, end) of tokens, or nullopt when it cannot be told.
std::optional<ColumnType> expressionType(const std::vector<Token> &tokens, size_t begin, size_t end,
                                         const std::vector<TableRef> &tables);

// Types the input markers of a statement by the columns they stand for.
void describeInputs(const std::vector<Token> &tokens, const std::vector<TableRef> &tables, StatementKind kind,
                    size_t body, std::vector<InputInfo> &inputs);

// The statement's tokens with the values it writes into or compares with DECIMAL, MONEY, DATE, DATETIME
// and INTERVAL columns in the columns' stored forms: literals converted (those that do not convert are
// left for the column's check to refuse), and expressions written into such a column (INSERT ... VALUES,
// UPDATE ... SET) wrapped in tsn_stored; texts written into CHAR and VARCHAR columns the same way, cut to
// the column's length. known: the tables already read (the target of a change); the
// tables of every FROM clause are added.
std::vector<Token> storeTypedValues(TableLookup &catalog, const std::vector<Token> &tokens,
                                    const std::vector<TableRef> &known, StatementKind kind, size_t body);

// Reads the tables of the target of INSERT INTO t, UPDATE t, DELETE FROM t at body.
Status targetTable(TableLookup &catalog, const std::vector<Token> &tokens, size_t body, StatementKind kind,
                   TableRef &target);

// --- Positioned changes (current_of.cpp) ---------------------------------------------------------

// Takes a trailing FOR UPDATE [OF column, ...] or FOR READ ONLY off a SELECT's tokens; forUpdate tells
// which it was. -201 for another form.
Status stripForClause(std::vector<Token> &tokens, bool &forUpdate);
// Takes a trailing WHERE CURRENT OF name off an UPDATE's or DELETE's tokens; cursor is the name, or
// empty when the statement has no such clause.
void stripCurrentOf(std::vector<Token> &tokens, std::string &cursor);

// --- CREATE VIEW ---------------------------------------------------------------------------------

// Creates the view of CREATE VIEW from body (the view name), its catalog rows, and, when it is a
// simple view of one table, the triggers that write through it (checking the view's condition on
// rows it inserts or updates WITH CHECK OPTION).
Status createView(sqlite3 *db, const std::vector<Token> &tokens, size_t body, const std::string &owner);

// --- GRANT and REVOKE ----------------------------------------------------------------------------

// Reads GRANT (grant set) or REVOKE of table privileges from body: the table and the change (the grantor
// only when AS names one). false when the statement is no table-privilege statement of that form.
bool parseTablePrivileges(const std::vector<Token> &tokens, size_t body, bool grant, std::string &table,
                          PrivilegeChange &change);

} // namespace tsn::engine

#endif // TSN_ENGINE_DIALECT_H
