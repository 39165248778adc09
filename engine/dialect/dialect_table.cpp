/*
 * CREATE TABLE of the dialect: parsing the definition, checking it against the database, and writing
 * the SQLite table, its SERIAL triggers and its catalog rows (see dialect.h).
 */
#include <algorithm>
#include <optional>

#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/values/valueconv.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Turns the tokens of a CREATE TABLE into a TableDefinition, and that definition into SQLite
// objects. parseCreateTable reads the body item by item, handing table-level constraints to
// parseTableConstraint and the rest to parseColumn, without touching the database. buildTable then
// checks the definition, completes it in place with referenced columns and key names, and creates
// the table and its triggers under one savepoint. recordTable, run from there on request, adds the
// catalog rows. The SQL writers and recordTable expect key columns that exist and keys that have
// names, which buildTable's checks establish first, so the order parse, check, write must be kept.
Status syntax()
{
    return Status::error(errnum::kSyntax);
}

// Consumes the token only when it is a name; otherwise the cursor and the output stay as they
// were, so a caller may still try another reading.
bool readName(TokenCursor &cursor, std::string &name)
{
    const Token &t = cursor.peek();
    if (!t.isName())
        return false;
    name = t.text;
    cursor.next();
    return true;
}

// "( a , b , ... )"
bool readNameList(TokenCursor &cursor, std::vector<std::string> &names)
{
    if (!cursor.acceptSymbol("("))
        return false;
    // The body runs before the comma test, so at least one name is required and "()" fails, as
    // does a trailing comma. A failure leaves the cursor inside the list and the names read so far
    // in the vector; callers answer it with a syntax error.
    do {
        std::string name;
        if (!readName(cursor, name))
            return false;
        names.push_back(name);
    } while (cursor.acceptSymbol(","));
    return cursor.acceptSymbol(")");
}

// "( expression )" written for SQLite, its literals compared with the table's columns (those defined so
// far, and the column being defined) in the columns' stored forms.
Status readCheck(TokenCursor &cursor, const TableDefinition &table, const ColumnDefinition *column, std::string &sql)
{
    size_t open = cursor.pos();
    if (!cursor.peek().isSymbol("("))
        return syntax();
    // Refuses parentheses that have no match and the empty "()", where the closing one directly
    // follows the opening one.
    size_t close = cursor.matchingParen(open);
    if (close == std::string_view::npos || close == open + 1)
        return syntax();
    // The table does not exist yet, so a stand-alone reference is built from the definition. The
    // column being defined is passed separately because parseColumn adds it to the table only
    // after its options are read.
    TableRef self;
    self.name = table.name;
    self.known = true;
    for (const ColumnDefinition &c : table.columns)
        self.table.columns.push_back({c.name, c.declared.type});
    if (column != nullptr)
        self.table.columns.push_back({column->name, column->declared.type});
    TableLookup noCatalog(nullptr); // the check names only the table being defined
    // The positions open and close were found in the cursor's own tokens and are used below on the
    // returned ones, so this step must keep the tokens at the same positions.
    const std::vector<Token> stored = storeTypedValues(noCatalog, cursor.tokens(), {self}, StatementKind::Select, open);
    sql.clear();
    if (Status s = rewriteTokens(stored, open + 1, close, sql); !s.ok())
        return s;
    // The expression was read by position and not through the cursor, which therefore has to be
    // moved past the closing parenthesis by hand.
    cursor.seek(close + 1);
    return Status::success();
}

// REFERENCES table [( columns )] [ON DELETE CASCADE]
Status readReferences(TokenCursor &cursor, KeyDefinition &key)
{
    if (!readName(cursor, key.refTable))
        return syntax();
    // Without a list refColumns stays empty, which checkReference later takes to mean the parent's
    // primary key.
    if (cursor.peek().isSymbol("(") && !readNameList(cursor, key.refColumns))
        return syntax();
    if (cursor.accept("on")) {
        if (!cursor.accept("delete") || !cursor.accept("cascade"))
            return syntax();
        key.cascade = true;
    }
    return Status::success();
}

// [CONSTRAINT name] after a constraint.
bool readConstraintName(TokenCursor &cursor, std::string &name)
{
    if (!cursor.accept("constraint"))
        return true;
    return readName(cursor, name);
}

// A default literal of a DECIMAL, MONEY, DATE, DATETIME, INTERVAL, BLOB or CLOB column as the SQL
// literal of the column's stored form (a handle as a blob literal, so that it compares and indexes as the
// handles written later do); other types, and literals that do not convert, give nothing and are kept as
// written: the column's check refuses the latter on use.
std::optional<std::string> storedDefault(const Value &literal, const ColumnType &type)
{
    if (!hasConvertedForm(type))
        return std::nullopt;
    StoredValue stored;
    // A nonzero result means the literal does not fit the type; it is not an error here, and the
    // caller falls back to the literal as written.
    if (literalToStored(literal, type, stored) != 0)
        return std::nullopt;
    std::string sql;
    switch (stored.kind) {
    case StoredValue::Kind::Text:
        writeLiteral(stored.text, sql);
        return sql;
    case StoredValue::Kind::Blob:
        writeBlobLiteral(stored.text, sql);
        return sql;
    default:
        return std::nullopt;
    }
}

// DEFAULT value of a column of type: a literal, NULL, USER, TODAY or CURRENT [qualifier] (by default in
// the column's own qualifier).
Status readDefault(TokenCursor &cursor, const ColumnType &type, std::string &sql)
{
    const Token &t = cursor.next();
    sql.clear();
    switch (t.kind) {
    case TokenKind::String:
        // The converted form is preferred; without one the text is written as an ordinary quoted
        // literal.
        if (std::optional<std::string> stored = storedDefault(Value::ofText(t.text), type))
            sql = std::move(*stored);
        else
            writeLiteral(t.text, sql);
        return Status::success();
    case TokenKind::Number:
        if (std::optional<std::string> stored = storedDefault(Value::ofDecimal(t.text), type))
            sql = std::move(*stored);
        else
            sql = t.text;
        return Status::success();
    case TokenKind::Symbol:
        if ((t.text == "-" || t.text == "+") && cursor.peek().kind == TokenKind::Number) {
            // The sign is a token of its own, so it is joined to the number before the conversion.
            // A plus is dropped: "+ 5" gives "5" and "- 5" gives "-5".
            sql = (t.text == "-" ? "-" : "") + cursor.next().text;
            if (std::optional<std::string> stored = storedDefault(Value::ofDecimal(sql), type))
                sql = std::move(*stored);
            return Status::success();
        }
        return syntax();
    case TokenKind::Word:
        if (t.text == "null") {
            sql = "NULL";
            return Status::success();
        }
        if (t.text == "user" || t.text == "today") {
            // SQLite takes a function call as a column default only in parentheses. The call is
            // evaluated at insertion, so the user or day is that of the new row and not that of
            // the CREATE TABLE.
            sql = t.text == "user" ? "(tsn_user())" : "(tsn_today())";
            return Status::success();
        }
        if (t.text == "current") {
            // Starts from the column's own qualifier when it is a DATETIME, and from a fixed one
            // for other types; parseQualifier below replaces it when the statement names one.
            int32_t word = type.code == sqlt::kDateTime ? type.length : 0x110D;
            // A word after CURRENT may be a qualifier or the start of the column's next option.
            // The listed option words are left for parseColumn, so that "DEFAULT CURRENT NOT NULL"
            // does not try to read NOT as a qualifier.
            if (cursor.peek().kind == TokenKind::Word && !cursor.peek().is("not") && !cursor.peek().is("null")
                && !cursor.peek().is("constraint") && !cursor.peek().is("unique") && !cursor.peek().is("primary")
                && !cursor.peek().is("references") && !cursor.peek().is("check") && !cursor.peek().is("distinct")) {
                if (parseQualifier(cursor, false, word) != 0)
                    return syntax();
            }
            sql = "(tsn_current(" + std::to_string(word) + "))";
            return Status::success();
        }
        return syntax();
    default:
        return syntax();
    }
}

// Reads a name, a type and then options in whatever order they come. Constraints written on the
// column become entries of table.keys, the same form parseTableConstraint produces, so the later
// steps need not know where a constraint was written.
Status parseColumn(TokenCursor &cursor, TableDefinition &table, RowTypes *rowTypes)
{
    ColumnDefinition column;
    if (!readName(cursor, column.name))
        return syntax();
    if (parseColumnType(cursor, column.declared, rowTypes) != 0)
        return syntax();
    // Stops at the comma or parenthesis that ends the column without consuming it, since
    // parseCreateTable decides on it. Parentheses inside REFERENCES and CHECK are consumed by
    // their own readers and do not end the loop.
    while (!cursor.peek().isSymbol(",") && !cursor.peek().isSymbol(")")) {
        if (cursor.accept("default")) {
            if (Status s = readDefault(cursor, column.declared.type, column.defaultSql); !s.ok())
                return s;
            continue;
        }
        if (cursor.accept("not")) {
            std::string unused;
            // NOT NULL is kept as a flag and not as a key, so a constraint name given to it is
            // accepted and dropped.
            if (!cursor.accept("null") || !readConstraintName(cursor, unused))
                return syntax();
            column.notNull = true;
            continue;
        }
        // An explicit NULL is accepted without effect: it does not clear a NOT NULL read before
        // it.
        if (cursor.accept("null"))
            continue;
        KeyDefinition key;
        // UNIQUE, PRIMARY KEY and REFERENCES on a column concern that column alone; CHECK clears
        // the list again below.
        key.columns = {column.name};
        if (cursor.accept("unique") || cursor.accept("distinct")) {
            key.kind = 'U';
        } else if (cursor.accept("primary")) {
            if (!cursor.accept("key"))
                return syntax();
            key.kind = 'P';
        } else if (cursor.accept("references")) {
            key.kind = 'R';
            if (Status s = readReferences(cursor, key); !s.ok())
                return s;
        } else if (cursor.accept("check")) {
            key.kind = 'C';
            // A check is held as an expression and lists no columns, so buildTable's test of the
            // key columns has nothing to look up for it.
            key.columns.clear();
            if (Status s = readCheck(cursor, table, &column, key.checkSql); !s.ok())
                return s;
        } else {
            return syntax();
        }
        if (!readConstraintName(cursor, key.name))
            return syntax();
        table.keys.push_back(std::move(key));
    }
    // Added last, after the options, which is why readCheck gets the column as a separate
    // argument.
    table.columns.push_back(std::move(column));
    return Status::success();
}

// Reads a constraint that stands as its own item among the columns. Its column names are not
// looked up here; buildTable does that once the whole definition is known, so a key may name a
// column defined after it.
Status parseTableConstraint(TokenCursor &cursor, TableDefinition &table)
{
    KeyDefinition key;
    std::string leadingName;
    if (cursor.accept("constraint") && !readName(cursor, leadingName))
        return syntax();
    if (cursor.accept("primary")) {
        if (!cursor.accept("key") || !readNameList(cursor, key.columns))
            return syntax();
        key.kind = 'P';
    } else if (cursor.accept("unique") || cursor.accept("distinct")) {
        if (!readNameList(cursor, key.columns))
            return syntax();
        key.kind = 'U';
    } else if (cursor.accept("foreign")) {
        if (!cursor.accept("key") || !readNameList(cursor, key.columns) || !cursor.accept("references"))
            return syntax();
        key.kind = 'R';
        if (Status s = readReferences(cursor, key); !s.ok())
            return s;
    } else if (cursor.accept("check")) {
        key.kind = 'C';
        if (Status s = readCheck(cursor, table, nullptr, key.checkSql); !s.ok())
            return s;
    } else {
        return syntax();
    }
    if (!readConstraintName(cursor, key.name))
        return syntax();
    // The name may stand before or after the constraint, and the one after it wins: "CONSTRAINT a
    // UNIQUE (x) CONSTRAINT b" is named b. With neither, the name stays empty until buildTable
    // makes one.
    if (key.name.empty())
        key.name = leadingName;
    table.keys.push_back(std::move(key));
    return Status::success();
}

// Looks ahead without consuming anything, to choose between parseTableConstraint and parseColumn.
bool startsConstraint(const TokenCursor &cursor)
{
    const Token &t = cursor.peek();
    if (t.is("constraint") || t.is("check") || t.is("foreign"))
        return true;
    // These words may also be column names, so the parenthesis decides: "unique (a)" is a
    // constraint, while "unique integer" defines a column called unique.
    if (t.is("primary") && cursor.peek(1).is("key") && cursor.peek(2).isSymbol("("))
        return true;
    return (t.is("unique") || t.is("distinct")) && cursor.peek(1).isSymbol("(");
}

// Storage options after the column list, accepted and ignored: IN dbspace, EXTENT SIZE n, NEXT SIZE n,
// LOCK MODE {PAGE | ROW | TABLE}.
Status parseTableOptions(TokenCursor &cursor)
{
    // The options may come in a different order or be repeated, but the statement has to end after
    // them; a leftover token is a syntax error.
    while (!cursor.atEnd()) {
        if (cursor.accept("in")) {
            if (!cursor.next().isName())
                return syntax();
        } else if (cursor.accept("extent") || cursor.accept("next")) {
            if (!cursor.accept("size") || cursor.next().kind != TokenKind::Number)
                return syntax();
        } else if (cursor.accept("lock")) {
            if (!cursor.accept("mode") || !(cursor.accept("page") || cursor.accept("row") || cursor.accept("table")))
                return syntax();
        } else {
            return syntax();
        }
    }
    return Status::success();
}

// The columns of the referenced table's primary key, or of the unique key equal to wanted.
struct ParentKeys {
    std::vector<std::string> primary;
    // Column lists that a foreign key may refer to. Both sources can also place the primary key
    // here, so it may be found twice, which does no harm to the comparison.
    std::vector<std::vector<std::string>> unique;
};

Status parentKeysFromDatabase(sqlite3 *db, const std::string &parent, ParentKeys &keys)
{
    // pk is 0 for columns outside the primary key and otherwise the column's place in it, counted
    // from 1, so this order is the key's own and not that of the table. Reading it here also
    // covers a primary key that is the rowid itself, for which SQLite keeps no index.
    SqliteStatement pk(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    pk.bind(1, parent);
    while (pk.step() == SQLITE_ROW)
        keys.primary.push_back(pk.text(0));
    SqliteStatement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1");
    indexes.bind(1, parent);
    while (indexes.step() == SQLITE_ROW) {
        SqliteStatement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        info.bind(1, indexes.text(0));
        std::vector<std::string> columns;
        while (info.step() == SQLITE_ROW)
            columns.push_back(info.text(0));
        keys.unique.push_back(std::move(columns));
    }
    return Status::success();
}

// Used for a table that refers to itself, whose keys are not in the database yet. All items are
// parsed by then, so the key referred to may be written after the reference.
void parentKeysFromDefinition(const TableDefinition &table, ParentKeys &keys)
{
    for (const KeyDefinition &k : table.keys) {
        if (k.kind == 'P')
            keys.primary = k.columns;
        if (k.kind == 'P' || k.kind == 'U')
            keys.unique.push_back(k.columns);
    }
}

// Takes copies because it sorts them, leaving the callers' lists in their own order. Duplicates
// count, so (a, a) does not equal (a).
bool sameColumnSet(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Finds the parent's columns and keys, checks that the reference names one of those keys, and
// stores the resolved columns back in the key. It has to run before tableSql, which writes
// refColumns as it finds them.
Status checkReference(sqlite3 *db, const TableDefinition &table, KeyDefinition &key)
{
    ParentKeys keys;
    std::vector<std::string> parentColumns;
    if (key.refTable == table.name) {
        for (const ColumnDefinition &c : table.columns)
            parentColumns.push_back(c.name);
        parentKeysFromDefinition(table, keys);
    } else {
        CatalogTable parent;
        bool found = false;
        if (Status s = findTable(db, key.refTable, parent, found); !s.ok())
            return s;
        // Catalog entries of other kinds cannot be parents and are reported as if the table did
        // not exist.
        if (!found || parent.kind != 'T')
            return Status::error(errnum::kNoTable, key.refTable);
        for (const CatalogColumn &c : parent.columns)
            parentColumns.push_back(c.name);
        if (Status s = parentKeysFromDatabase(db, key.refTable, keys); !s.ok())
            return s;
    }
    // Checked before the key search, so that a misspelt column is reported by its name and not as
    // a missing key.
    for (const std::string &c : key.refColumns)
        if (std::find(parentColumns.begin(), parentColumns.end(), c) == parentColumns.end())
            return Status::error(errnum::kNoColumn, c);
    // For a parent with primary key (a, b), a bare REFERENCES resolves to a, b in that order.
    std::vector<std::string> wanted = key.refColumns.empty() ? keys.primary : key.refColumns;
    bool matches = !wanted.empty() && std::any_of(keys.unique.begin(), keys.unique.end(), [&](const auto &u) {
        return sameColumnSet(u, wanted);
    });
    // Order does not matter for finding the key: a reference to (b, a) is met by a primary or
    // unique key on (a, b).
    if (!sameColumnSet(keys.primary, wanted) && !matches)
        return Status::error(errnum::kNoReferencedKey, key.refTable);
    // The two lists are paired by position, so they must have the same length. The order written
    // in the statement is kept for this pairing.
    if (wanted.size() != key.columns.size())
        return syntax();
    key.refColumns = wanted;
    return Status::success();
}

void writeNameList(const std::vector<std::string> &names, std::string &out)
{
    out += '(';
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ", ";
        writeIdent(names[i], out);
    }
    out += ')';
}

// Writes the CREATE TABLE for SQLite, with the keys as named table constraints after the columns.
// Each key must already have its name, and a foreign key its resolved refColumns.
std::string tableSql(const TableDefinition &table)
{
    std::vector<bool> inPrimaryKey(table.columns.size(), false);
    // Marks the primary key columns first, as the columns are written before the keys. The index
    // is used unchecked, since buildTable has refused unknown key columns.
    for (const KeyDefinition &k : table.keys)
        if (k.kind == 'P')
            for (const std::string &c : k.columns)
                inPrimaryKey[static_cast<size_t>(table.columnIndex(c))] = true;
    std::string sql = "CREATE TABLE ";
    writeIdent(table.name, sql);
    sql += " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDefinition &c = table.columns[i];
        if (i > 0)
            sql += ", ";
        writeIdent(c.name, sql);
        sql += ' ' + sqliteDeclaration(c.declared.type);
        if (std::string collation = collationOf(c.declared.type); !collation.empty())
            sql += " COLLATE " + collation;
        // SQLite lets NULL into the columns of most primary keys, so NOT NULL is written out for
        // them.
        if (c.notNull || inPrimaryKey[i])
            sql += " NOT NULL";
        // A SERIAL column left out of an INSERT gets 0, which the tsn_serial_next_ trigger
        // replaces with the next number. A DEFAULT written for such a column is not used.
        if (isSerial(c.declared.type.code))
            sql += " DEFAULT 0";
        else if (!c.defaultSql.empty())
            sql += " DEFAULT " + c.defaultSql;
    }
    for (const KeyDefinition &k : table.keys) {
        sql += ", CONSTRAINT ";
        writeIdent(k.name, sql);
        switch (k.kind) {
        case 'P':
            sql += " PRIMARY KEY ";
            writeNameList(k.columns, sql);
            break;
        case 'U':
            sql += " UNIQUE ";
            writeNameList(k.columns, sql);
            break;
        case 'R':
            sql += " FOREIGN KEY ";
            writeNameList(k.columns, sql);
            sql += " REFERENCES ";
            writeIdent(k.refTable, sql);
            sql += ' ';
            writeNameList(k.refColumns, sql);
            if (k.cascade)
                sql += " ON DELETE CASCADE";
            break;
        default:
            sql += " CHECK (" + k.checkSql + ")";
            break;
        }
    }
    sql += ")";
    return sql;
}

// Checks that every typed column's value reads in its type before a row is written: a literal of the
// statement text that does not fails the statement with the conversion error (tsn_valid records it).
// Triggers rather than CHECK constraints, so that a plain SQLite reader checks the file without the
// engine's functions.
std::string valueTriggersSql(const TableDefinition &table)
{
    std::string checks;
    for (const ColumnDefinition &c : table.columns) {
        if (!needsValueCheck(c.declared.type))
            continue;
        // The SELECT yields a row, and so reaches RAISE, only for a value that fails; ABORT then
        // undoes what the statement has changed so far.
        checks += "SELECT RAISE(ABORT, " + quoteLiteral("tsn_type_" + c.name) + ") WHERE NOT tsn_valid(NEW."
                  + quoteIdent(c.name) + ", " + std::to_string(c.declared.type.code) + ", "
                  + std::to_string(c.declared.type.length) + "); ";
    }
    // Without typed columns there is nothing to check, and a trigger with an empty body would not
    // be valid SQL. buildTable skips the step on an empty result.
    if (checks.empty())
        return {};
    const std::string t = quoteIdent(table.name);
    // Two triggers with the same body, because a SQLite trigger covers a single kind of event.
    // Both statements are returned in one string.
    return "CREATE TRIGGER " + quoteIdent("tsn_check_insert_" + table.name) + " BEFORE INSERT ON " + t
           + " FOR EACH ROW BEGIN " + checks + "END;" + "CREATE TRIGGER "
           + quoteIdent("tsn_check_update_" + table.name) + " BEFORE UPDATE ON " + t + " FOR EACH ROW BEGIN "
           + checks + "END;";
}

// Numbers a row inserted with 0 (or nothing) in its SERIAL column from the table's counter, and moves the
// counter past a number given explicitly; both note the row's number for the statement's report.
std::string serialTriggersSql(const TableDefinition &table, const ColumnDefinition &column, int64_t tabid)
{
    std::string t = quoteIdent(table.name), c = quoteIdent(column.name);
    std::string id = std::to_string(tabid);
    std::string size = column.declared.type.code == sqlt::kSerial8 ? "8" : "4";
    std::string sql;
    // The row is numbered before the counter moves, so it gets the old nextval: with nextval at 8,
    // the row gets 8 and the counter becomes 9. coalesce makes NULL count as 0, so exactly one of
    // the two triggers applies to a row. The tabid is written into the trigger text and ties it to
    // this table's counter.
    sql += "CREATE TRIGGER " + quoteIdent("tsn_serial_next_" + table.name) + " AFTER INSERT ON " + t
           + " FOR EACH ROW WHEN coalesce(NEW." + c + ", 0) = 0 BEGIN UPDATE " + t + " SET " + c
           + " = tsn_note_serial((SELECT nextval FROM tsn_serials WHERE tabid = " + id + "), " + size
           + ") WHERE rowid = NEW.rowid; UPDATE tsn_serials SET nextval = nextval + 1 WHERE tabid = " + id
           + "; END;";
    // max keeps the counter from going back: with nextval at 9, an explicit 20 moves it to 21,
    // while an explicit 3 leaves it at 9.
    sql += "CREATE TRIGGER " + quoteIdent("tsn_serial_given_" + table.name) + " AFTER INSERT ON " + t
           + " FOR EACH ROW WHEN coalesce(NEW." + c + ", 0) <> 0 BEGIN SELECT tsn_note_serial(NEW." + c + ", "
           + size + "); UPDATE tsn_serials SET nextval = max(nextval, NEW." + c + " + 1) WHERE tabid = " + id
           + "; END;";
    return sql;
}

// First letter of a generated constraint name; primary and unique keys share one.
std::string keyPrefix(char kind)
{
    switch (kind) {
    case 'P':
    case 'U':
        return "u";
    case 'R':
        return "r";
    default:
        return "c";
    }
}

} // namespace

// Returns the first column with exactly this name, or -1. buildTable relies on getting the first
// one to find duplicates.
int TableDefinition::columnIndex(const std::string &column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

// The body index is the position of the table's name in the tokens. The table is reset first, so
// nothing of an earlier definition remains, but after a failure it may be partly filled. Success
// means the syntax is right; whether columns and keys fit together is for buildTable to check.
Status parseCreateTable(const std::vector<Token> &tokens, size_t body, TableDefinition &table, RowTypes *rowTypes)
{
    TokenCursor cursor(tokens, body);
    table = TableDefinition{};
    if (!readName(cursor, table.name) || !cursor.acceptSymbol("("))
        return syntax();
    do {
        Status s = startsConstraint(cursor) ? parseTableConstraint(cursor, table) : parseColumn(cursor, table, rowTypes);
        if (!s.ok())
            return s;
    } while (cursor.acceptSymbol(","));
    if (!cursor.acceptSymbol(")"))
        return syntax();
    return parseTableOptions(cursor);
}

// Runs its checks before opening the savepoint, so a refused definition changes nothing in the
// database. It does change the table passed in: generated key names and resolved referenced
// columns are stored there, for the SQL and for recordTable.
Status buildTable(sqlite3 *db, TableDefinition &table, const std::string &owner, int64_t tabid, bool record)
{
    int serials = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        // The lookup gives the first column of that name, so a repeat shows as a smaller index:
        // with columns a, b, a the last one has i = 2 but is found at 0.
        if (table.columnIndex(table.columns[i].name) != static_cast<int>(i))
            return syntax(); // a column named twice
        if (isSerial(table.columns[i].declared.type.code))
            ++serials;
    }
    // The counter is looked up by tabid and the trigger names are made from the table's name, so
    // there is room for one SERIAL column per table.
    if (serials > 1)
        return syntax();
    int primaryKeys = 0;
    for (size_t n = 0; n < table.keys.size(); ++n) {
        KeyDefinition &key = table.keys[n];
        primaryKeys += key.kind == 'P';
        for (const std::string &c : key.columns)
            if (table.columnIndex(c) < 0)
                return Status::error(errnum::kNoColumn, c);
        if (key.kind == 'R')
            if (Status s = checkReference(db, table, key); !s.ok())
                return s;
        // The position among all the keys makes the name distinct: with tabid 105, an unnamed
        // primary key listed first becomes u105_1 and an unnamed foreign key after it r105_2.
        if (key.name.empty())
            key.name = keyPrefix(key.kind) + std::to_string(tabid) + "_" + std::to_string(n + 1);
    }
    if (primaryKeys > 1)
        return syntax();
    // Groups the table, its triggers and the catalog rows, so that they are kept together. The
    // release at the end is reached only when all the steps have succeeded.
    Savepoint savepoint(db);
    if (!savepoint.status().ok())
        return savepoint.status();
    // The table comes first, because the triggers created after it are attached to it.
    if (Status s = runSql(db, tableSql(table), Activity::Schema); !s.ok())
        return s;
    if (std::string checks = valueTriggersSql(table); !checks.empty())
        if (Status s = runSql(db, checks, Activity::Schema); !s.ok())
            return s;
    for (const ColumnDefinition &c : table.columns)
        if (isSerial(c.declared.type.code))
            if (Status s = runSql(db, serialTriggersSql(table, c, tabid), Activity::Schema); !s.ok())
                return s;
    // With record false the table and triggers are made without catalog rows or a serial counter,
    // and a caller who wants those has to write them separately.
    if (record)
        if (Status s = recordTable(db, table, owner, tabid); !s.ok())
            return s;
    return savepoint.release();
}

// Expects the definition as buildTable leaves it, with key names filled in and key columns known
// to exist. It opens no savepoint of its own, so a direct caller must provide one if the rows are
// to be written together.
Status recordTable(sqlite3 *db, const TableDefinition &table, const std::string &owner, int64_t tabid)
{
    CatalogTable entry;
    entry.tabid = tabid;
    entry.name = table.name;
    entry.owner = owner;
    entry.kind = 'T';
    std::vector<bool> inPrimaryKey(table.columns.size(), false);
    for (const KeyDefinition &k : table.keys)
        if (k.kind == 'P')
            for (const std::string &c : k.columns)
                inPrimaryKey[static_cast<size_t>(table.columnIndex(c))] = true;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        ColumnType type = table.columns[i].declared.type;
        // Follows the same rule as tableSql, so the catalog and the SQLite table agree on which
        // columns refuse NULL.
        type.notNull = table.columns[i].notNull || inPrimaryKey[i];
        entry.columns.push_back({table.columns[i].name, type});
    }
    if (Status s = insertTable(db, entry); !s.ok())
        return s;
    for (const KeyDefinition &k : table.keys) {
        int64_t constrid = 0;
        if (Status s = nextConstraintId(db, constrid); !s.ok())
            return s;
        if (Status s = insertConstraint(db, constrid, k.name, owner, tabid, k.kind); !s.ok())
            return s;
    }
    // The column number is stored counting from 1, and the counter starts at the value given in
    // the SERIAL declaration.
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (isSerial(table.columns[i].declared.type.code))
            if (Status s = insertSerialCounter(db, tabid, static_cast<int>(i + 1), table.columns[i].declared.serialStart);
                !s.ok())
                return s;
    // Comes last, once the table's own rows, its constraints and its counter have been written.
    return refreshTableCatalog(db, tabid);
}

} // namespace tsn::engine
