/*
 * The catalog of a database file (see catalog.h).
 */
#include "engine/catalog/catalog.h"

#include <array>

#include "engine/extendedtypes/colltype.h"
#include "engine/values/coltypes.h"
#include "engine/session/dblocale.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/dialect/dialect.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/values/timevalues.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Keeps the system tables that describe a database inside the database file itself, as SQLite
// tables. createCatalog builds them and records them in their own rows, ensureCatalog brings a
// file of an earlier build up to date, and findTable reads a table's definition back for
// TableLookup to cache. The insert and remove functions change catalog rows only and stop at the
// first failure, so undoing a half-made change is left to the caller's transaction. New ids must
// be read and recorded within one transaction. Ids below 100 are kept for system tables.
constexpr int64_t kFirstUserTabid = 100;

// The system tables, in the dialect itself; their tab ids are their positions, from 1. Tables added by a
// later build come after the earlier ones, so that a file of an earlier build gets them with the same ids.
constexpr std::array<std::string_view, 14> kSystemTables = {
    "create table systables ( tabname varchar ( 128 ) , owner varchar ( 32 ) , tabid integer , tabtype varchar ( 1 ) , "
    "ncols smallint , created date , nrows integer , npused integer , primary key ( tabid ) , unique ( tabname ) )",
    "create table syscolumns ( colname varchar ( 128 ) , tabid integer , colno smallint , coltype smallint , "
    "collength smallint , extended_id integer , primary key ( tabid , colno ) )",
    "create table sysconstraints ( constrid integer , constrname varchar ( 128 ) , owner varchar ( 32 ) , "
    "tabid integer , constrtype varchar ( 1 ) , idxname varchar ( 128 ) , primary key ( constrid ) )",
    "create table tsn_serials ( tabid integer , colno smallint , nextval int8 , primary key ( tabid ) )",
    "create table tsn_database ( dbname varchar ( 128 ) , owner varchar ( 32 ) , logging smallint , ansi smallint , "
    "dbspace varchar ( 128 ) , logpath varchar ( 255 ) , created date , dblocale varchar ( 255 ) )",
    "create table sysindexes ( idxname varchar ( 128 ) , owner varchar ( 32 ) , tabid integer , idxtype char ( 1 ) , "
    "clustered char ( 1 ) , part1 smallint , part2 smallint , part3 smallint , part4 smallint , part5 smallint , "
    "part6 smallint , part7 smallint , part8 smallint , part9 smallint , part10 smallint , part11 smallint , "
    "part12 smallint , part13 smallint , part14 smallint , part15 smallint , part16 smallint , levels smallint , "
    "leaves integer , nunique integer , clust integer , primary key ( tabid , idxname ) )",
    "create table sysreferences ( constrid integer , primary integer , ptabid integer , updrule char ( 1 ) , "
    "delrule char ( 1 ) , matchtype char ( 1 ) , pendant char ( 1 ) , primary key ( constrid ) )",
    "create table sysdefaults ( tabid integer , colno smallint , type char ( 1 ) , default varchar ( 255 ) , "
    "primary key ( tabid , colno ) )",
    "create table systabauth ( grantor varchar ( 32 ) , grantee varchar ( 32 ) , tabid integer , tabauth char ( 8 ) , "
    "primary key ( tabid , grantor , grantee ) )",
    "create table syscolauth ( grantor varchar ( 32 ) , grantee varchar ( 32 ) , tabid integer , colno smallint , "
    "colauth char ( 3 ) , primary key ( tabid , colno , grantor , grantee ) )",
    "create table syssyntable ( tabid integer , servername varchar ( 128 ) , dbname varchar ( 128 ) , "
    "owner varchar ( 32 ) , tabname varchar ( 128 ) , btabid integer , primary key ( tabid ) )",
    "create table sysfragments ( fragtype char ( 1 ) , tabid integer , indexname varchar ( 128 ) , "
    "strategy char ( 1 ) , dbspace varchar ( 128 ) )",
    "create table sysprocedures ( procname varchar ( 128 ) , owner varchar ( 32 ) , procid integer , "
    "mode char ( 1 ) , numargs smallint , isproc char ( 1 ) , primary key ( procid ) )",
    "create table sysprocbody ( procid integer , datakey char ( 1 ) , seqno integer , data varchar ( 255 ) , "
    "primary key ( procid , datakey , seqno ) )",
};

// The first system table that files of earlier builds lack, and the columns they lack in the others.
constexpr size_t kFirstLaterTable = 5;
// A column that an earlier file's system table may lack; addLaterColumn gives it the type integer.
// The tabid must be the table's position in kSystemTables counted from 1, because the column's
// syscolumns row is written under it.
struct LaterColumn {
    std::string_view table;
    int64_t tabid;
    std::string_view column;
};
// The order matters: each column gets the next free colno, so nrows must precede npused to match
// the systables text above. In a file whose systables has six columns they become 7 and 8.
constexpr std::array<LaterColumn, 3> kLaterColumns = {{
    {"systables", 1, "nrows"},
    {"systables", 1, "npused"},
    {"syscolumns", 2, "extended_id"},
}};

// The system tables go through the same tokenizer and parser as the dialect's own statements, so
// their texts must stay valid in that dialect. A text that cannot be split into tokens is reported
// as a syntax error.
Status parseSystemTable(std::string_view text, TableDefinition &table)
{
    std::vector<Token> tokens;
    if (!tokenize(text, false, tokens))
        return Status::error(errnum::kSyntax);
    Classified c = classify(tokens);
    return parseCreateTable(tokens, c.body, table);
}

} // namespace

// The comparison is exact, case included. The index counts from 0, so the matching colno in
// syscolumns is one higher; -1 means there is no such column.
int CatalogTable::columnIndex(std::string_view column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

// Works in two passes, building every table before recording the first one, because recording
// writes into the system tables and needs them to exist. The row in tsn_database comes last, and
// readDatabaseInfo takes a file without that row for no database.
Status createCatalog(sqlite3 *db, const DatabaseInfo &info, const std::string &owner, std::string_view dbspace,
                     std::string_view logPath)
{
    std::vector<TableDefinition> tables(kSystemTables.size());
    for (size_t i = 0; i < kSystemTables.size(); ++i) {
        if (Status s = parseSystemTable(kSystemTables[i], tables[i]); !s.ok())
            return s;
        // The id is the position plus one, so systables at index 0 gets tab id 1 and sysprocbody
        // at index 13 gets 14. Both passes must use the same formula.
        if (Status s = buildTable(db, tables[i], owner, static_cast<int64_t>(i + 1), false); !s.ok())
            return s;
    }
    for (size_t i = 0; i < tables.size(); ++i)
        if (Status s = recordTable(db, tables[i], std::string(kCatalogOwner), static_cast<int64_t>(i + 1)); !s.ok())
            return s;
    SqliteStatement insert(db, "INSERT INTO tsn_database (dbname, owner, logging, ansi, dbspace, logpath, created, "
                               "dblocale) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, info.name).bind(2, owner).bind(3, info.logged ? 1 : 0).bind(4, info.ansi ? 1 : 0);
    insert.bind(5, dbspace).bind(6, logPath).bind(7, static_cast<int64_t>(today())).bind(8, info.locale);
    return runToEnd(db, insert, Activity::Schema);
}

namespace {

// Files made before the engine recorded a locale have no such column: theirs is the default. A file with
// the column but no readable value is damaged: guessing its locale could mix code sets in it.
Status readDatabaseLocale(sqlite3 *db, DatabaseInfo &info)
{
    // Made once up front, since every failure below reports this same status.
    const Status unreadable = Status::error(errnum::kNoSuchDatabase, info.name, errnum::kIsamNoRecord);
    SqliteStatement column(db, "SELECT 1 FROM pragma_table_info('tsn_database') WHERE name = 'dblocale'");
    if (!column.ok())
        return unreadable;
    const int found = column.step();
    // Only a clean end without a row means that the column is absent. Any other result except a
    // row is a read failure, and must not be taken for an older file, which would give it the
    // default locale.
    if (found == SQLITE_DONE) {
        info.locale = kDefaultDbLocale;
        return Status::success();
    }
    if (found != SQLITE_ROW)
        return unreadable;
    // This may be prepared only once the column is known to exist; SQLite rejects a statement that
    // names a missing column.
    SqliteStatement locale(db, "SELECT dblocale FROM tsn_database");
    if (!locale.ok() || locale.step() != SQLITE_ROW || locale.isNull(0))
        return unreadable;
    info.locale = locale.text(0);
    return Status::success();
}

} // namespace

namespace {

bool hasColumn(sqlite3 *db, std::string_view table, std::string_view column)
{
    SqliteStatement select(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    select.bind(1, table).bind(2, column);
    return select.step() == SQLITE_ROW;
}

// The three steps belong together: the column itself, its row in syscolumns and the table's ncols.
// If one were left out, the catalog would no longer agree with the table.
Status addLaterColumn(sqlite3 *db, const LaterColumn &later)
{
    // Returning here keeps a column that is already present from being recorded and counted in
    // ncols a second time.
    if (hasColumn(db, later.table, later.column))
        return Status::success();
    // SQLite takes no parameters for names in ALTER TABLE, so they are quoted into the text.
    std::string sql = "ALTER TABLE " + quoteIdent(later.table) + " ADD COLUMN " + quoteIdent(later.column) + " integer";
    if (Status s = runSql(db, sql, Activity::Schema); !s.ok())
        return s;
    // The new colno is one past the highest recorded for the table, and 4 is the length stored for
    // the integer. The statement does not name extended_id because syscolumns may still lack that
    // column while nrows and npused are being added.
    SqliteStatement insert(db, "INSERT INTO syscolumns (colname, tabid, colno, coltype, collength) "
                               "SELECT ?, ?, max(colno) + 1, ?, 4 FROM syscolumns WHERE tabid = ?");
    insert.bind(1, later.column).bind(2, later.tabid).bind(3, static_cast<int64_t>(sqlt::kInteger));
    insert.bind(4, later.tabid);
    if (Status s = runToEnd(db, insert, Activity::Schema); !s.ok())
        return s;
    SqliteStatement count(db, "UPDATE systables SET ncols = ncols + 1 WHERE tabid = ?");
    count.bind(1, later.tabid);
    return runToEnd(db, count, Activity::Schema);
}

} // namespace

// The presence of sysprocbody, the last of the system tables, stands for the whole upgrade. A
// table or column added to the lists later needs a new test here, because a file that already has
// sysprocbody returns at once and would not get it.
Status ensureCatalog(sqlite3 *db)
{
    SqliteStatement present(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sysprocbody'");
    if (!present.ok())
        return sqliteFailure(db, Activity::Read);
    if (present.step() == SQLITE_ROW)
        return Status::success();
    // The changes are grouped so that sysprocbody does not remain in a file whose other steps
    // failed; the release is reached only after all of them have succeeded.
    Savepoint savepoint(db);
    if (!savepoint.status().ok())
        return savepoint.status();
    // The columns come first because insertTable writes syscolumns.extended_id, which must exist
    // before rows for the new tables go in.
    for (const LaterColumn &later : kLaterColumns)
        if (Status s = addLaterColumn(db, later); !s.ok())
            return s;
    // All are built before any is recorded: recording a table fills the derived rows of the others.
    std::vector<TableDefinition> tables(kSystemTables.size());
    // The vector has a slot for every system table, so the same index serves the text, the
    // definition and the id. Slots 0 to 4 stay empty, and the first table built is sysindexes, at
    // index 5 with tab id 6.
    for (size_t i = kFirstLaterTable; i < kSystemTables.size(); ++i) {
        if (Status s = parseSystemTable(kSystemTables[i], tables[i]); !s.ok())
            return s;
        if (Status s = buildTable(db, tables[i], std::string(kCatalogOwner), static_cast<int64_t>(i + 1), false);
            !s.ok())
            return s;
    }
    for (size_t i = kFirstLaterTable; i < kSystemTables.size(); ++i)
        if (Status s = recordTable(db, tables[i], std::string(kCatalogOwner), static_cast<int64_t>(i + 1)); !s.ok())
            return s;
    // The limit of 100 repeats kFirstUserTabid, so the two must change together.
    if (Status s = runSql(db, "UPDATE systables SET owner = 'tessaran' WHERE tabid < 100", Activity::Schema); !s.ok())
        return s;
    // The ids are collected first, so that refreshTableCatalog does not run while a SELECT over
    // systables is still being stepped.
    SqliteStatement plain(db, "SELECT tabid FROM systables WHERE tabtype = 'T'");
    std::vector<int64_t> tabids;
    while (plain.step() == SQLITE_ROW)
        tabids.push_back(plain.integer(0));
    for (int64_t tabid : tabids)
        if (Status s = refreshTableCatalog(db, tabid); !s.ok())
            return s;
    return savepoint.release();
}

// The caller must set info.name beforehand: it is used in the error statuses and is not replaced
// by the stored dbname. The other fields may be partly filled when an error is returned.
Status readDatabaseInfo(sqlite3 *db, DatabaseInfo &info)
{
    SqliteStatement select(db, "SELECT dbname, logging, ansi FROM tsn_database");
    // A file without tsn_database and one where that table is empty get the same answer, that
    // there is no such database.
    if (!select.ok() || select.step() != SQLITE_ROW)
        return Status::error(errnum::kNoSuchDatabase, info.name, errnum::kIsamNoRecord);
    info.logged = select.integer(1) != 0;
    info.ansi = select.integer(2) != 0;
    if (Status s = readDatabaseLocale(db, info); !s.ok())
        return s;
    // Files of older builds ordered DECIMAL, MONEY, DATE, DATETIME and INTERVAL columns with collations of
    // the engine's; their stored values lack the order keys this build compares, so they are refused.
    SqliteStatement older(db, "SELECT 1 FROM sqlite_master WHERE instr(sql, 'COLLATE tsn_d') > 0 "
                              "OR instr(sql, 'COLLATE tsn_i') > 0 LIMIT 1");
    if (!older.ok())
        return Status::error(errnum::kNoSuchDatabase, info.name, errnum::kIsamNoRecord);
    if (older.step() == SQLITE_ROW)
        return Status::error(errnum::kOlderDatabase, info.name);
    return Status::success();
}

// A missing table is not an error: the status is success and found is false. found becomes true
// only at the very end, so after a failure the contents of table must not be used. The name has to
// match the stored tabname.
Status findTable(sqlite3 *db, std::string_view name, CatalogTable &table, bool &found)
{
    found = false;
    SqliteStatement select(db, "SELECT tabid, tabname, owner, tabtype FROM systables WHERE tabname = ?");
    if (!select.ok())
        return sqliteFailure(db, Activity::Read);
    select.bind(1, name);
    int rc = select.step();
    if (rc == SQLITE_DONE)
        return Status::success();
    if (rc != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    // Clears what an earlier call left behind; otherwise the new columns would be appended to the
    // old ones.
    table = CatalogTable{};
    table.tabid = select.integer(0);
    table.name = select.text(1);
    table.owner = select.text(2);
    std::string kind = select.text(3);
    // An empty tabtype is read as an ordinary table, 'T'.
    table.kind = kind.empty() ? 'T' : kind[0];
    SqliteStatement columns(db, "SELECT colname, coltype, collength, extended_id FROM syscolumns WHERE tabid = ? "
                                "ORDER BY colno");
    columns.bind(1, table.tabid);
    while ((rc = columns.step()) == SQLITE_ROW) {
        int coltype = static_cast<int>(columns.integer(1));
        // The low byte of coltype is the type code and bit 0x100 marks NOT NULL. A stored 258,
        // which is 0x102, thus gives code 2 and a column that refuses nulls.
        ColumnType type = makeType(static_cast<int16_t>(coltype & 0xFF), static_cast<int32_t>(columns.integer(2)));
        // For this code the type word and length do not tell which type it is, so extended_id is
        // used to complete it.
        if (type.code == sqlt::kUdtFixed)
            handleTypeOfId(static_cast<int32_t>(columns.integer(3)), type);
        type.notNull = (coltype & 0x100) != 0;
        table.columns.push_back({columns.text(0), type});
    }
    // The loop also ends on a read error, and a table with only some of its columns must not pass
    // as found.
    if (rc != SQLITE_DONE)
        return sqliteFailure(db, Activity::Read);
    // A collection or row column's whole type is its SQLite declaration.
    for (CatalogColumn &c : table.columns) {
        if (!isCollectionCode(c.type.code))
            continue;
        SqliteStatement declared(db, "SELECT type FROM pragma_table_info(?) WHERE name = ?");
        declared.bind(1, table.name).bind(2, c.name);
        ColumnType type;
        // If the declaration cannot be read or understood, the type made from syscolumns stays in
        // place.
        if (declared.step() == SQLITE_ROW && typeFromDeclaration(declared.text(0), type)) {
            // The declared type text says nothing about nulls, so the flag taken from coltype is
            // carried over before the type is replaced.
            type.notNull = c.type.notNull;
            c.type = type;
        }
    }
    found = true;
    return Status::success();
}

// Remembers misses as well as hits, so each name is read from the catalog at most once unless the
// read fails. Nothing here drops an entry: after a schema change the same object still gives the
// old answer. The pointer handed out refers to the entry in found_ and must not outlive it. A null
// database gives no table and no error.
Status TableLookup::find(std::string_view name, const CatalogTable *&table)
{
    table = nullptr;
    if (db_ == nullptr || missing_.count(name) != 0)
        return Status::success();
    if (auto at = found_.find(name); at != found_.end()) {
        table = &at->second;
        return Status::success();
    }
    CatalogTable read;
    bool found = false;
    // A failed read is stored in neither collection, so the next call for the name tries again.
    if (Status s = findTable(db_, name, read, found); !s.ok())
        return s;
    if (found)
        table = &found_.emplace(std::string(name), std::move(read)).first->second;
    else
        missing_.emplace(name);
    return Status::success();
}

// Writes the systables row and one syscolumns row per column. nrows and npused are not named, so
// they stay null here. A column's colno is its position in the vector plus one, the order in which
// findTable reads them back.
Status insertTable(sqlite3 *db, const CatalogTable &table)
{
    SqliteStatement insert(db, "INSERT INTO systables (tabname, owner, tabid, tabtype, ncols, created) "
                               "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, table.name).bind(2, table.owner).bind(3, table.tabid).bind(4, std::string_view(&table.kind, 1));
    insert.bind(5, static_cast<int64_t>(table.columns.size())).bind(6, static_cast<int64_t>(today()));
    if (Status s = runToEnd(db, insert, Activity::Schema); !s.ok())
        return s;
    SqliteStatement column(db, "INSERT INTO syscolumns (colname, tabid, colno, coltype, collength, extended_id) "
                               "VALUES (?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const CatalogColumn &c = table.columns[i];
        // One prepared statement serves all the columns. SQLite refuses new bindings on a
        // statement that has been stepped and not reset, so the reset must come before the binds.
        sqlite3_reset(column.get());
        column.bind(1, c.name).bind(2, table.tabid).bind(3, static_cast<int64_t>(i + 1));
        // Going through uint16_t stores the type word as 0 to 65535; a set top bit does not make
        // it negative.
        column.bind(4, static_cast<int64_t>(static_cast<uint16_t>(c.type.typeWord())));
        column.bind(5, static_cast<int64_t>(c.type.length));
        column.bind(6, static_cast<int64_t>(c.type.extendedId));
        if (Status s = runToEnd(db, column, Activity::Schema); !s.ok())
            return s;
    }
    return Status::success();
}

// Deletes a table's catalog rows only; the SQLite table itself is not dropped here. Statements
// that match nothing are no error, so a table without indexes or defaults needs no special case.
Status removeTable(sqlite3 *db, int64_t tabid)
{
    // sysreferences must be cleared before sysconstraints, since its rows are found through the
    // constraint ids there. The subquery finds the references this table makes; those that other
    // tables make to it, by ptabid, are not touched.
    static constexpr std::array<std::string_view, 10> kDeletes = {
        "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE tabid = ?)",
        "DELETE FROM sysindexes WHERE tabid = ?",
        "DELETE FROM sysdefaults WHERE tabid = ?",
        "DELETE FROM systabauth WHERE tabid = ?",
        "DELETE FROM syscolauth WHERE tabid = ?",
        "DELETE FROM sysfragments WHERE tabid = ?",
        "DELETE FROM syscolumns WHERE tabid = ?",
        "DELETE FROM sysconstraints WHERE tabid = ?",
        "DELETE FROM tsn_serials WHERE tabid = ?",
        "DELETE FROM systables WHERE tabid = ?",
    };
    // The tab id is bound as parameter 1 of every statement, so an added one must take exactly
    // that parameter.
    for (std::string_view sql : kDeletes) {
        SqliteStatement remove(db, sql);
        remove.bind(1, tabid);
        if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
            return s;
    }
    return Status::success();
}

namespace {

// Makes the caller's transaction the database's one writer before an id is read from the catalog: no
// other session's schema statement can then read the same highest id and record it too, since SQLite
// lets one transaction write at a time and this one keeps the lock until its rows are in. An UPDATE
// that changes no row takes the lock as any write does.
Status holdWriteLock(sqlite3 *db)
{
    return runSql(db, "UPDATE systables SET tabid = tabid WHERE 0", Activity::Schema);
}

} // namespace

// Call this inside a transaction that also inserts the row. Outside one the write lock ends with
// the UPDATE, and nothing reserves the id: two calls without an insert between them return the
// same number.
Status nextTabid(sqlite3 *db, int64_t &tabid)
{
    if (Status s = holdWriteLock(db); !s.ok())
        return s;
    SqliteStatement select(db, "SELECT max(tabid) FROM systables");
    if (!select.ok() || select.step() != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    // max() over an empty table still returns one row, holding null, which is counted as 0.
    int64_t highest = select.isNull(0) ? 0 : select.integer(0);
    // With only system tables, say a highest id of 14, the result is 100; with a highest of 100 it
    // is 101. Once the table with the highest id is removed, its number is given out again.
    tabid = highest < kFirstUserTabid ? kFirstUserTabid : highest + 1;
    return Status::success();
}

// Needs the caller's transaction in the same way as nextTabid, but no range is kept back: the
// first constraint gets 1.
Status nextConstraintId(sqlite3 *db, int64_t &constrid)
{
    if (Status s = holdWriteLock(db); !s.ok())
        return s;
    SqliteStatement select(db, "SELECT max(constrid) FROM sysconstraints");
    if (!select.ok() || select.step() != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    constrid = (select.isNull(0) ? 0 : select.integer(0)) + 1;
    return Status::success();
}

Status insertConstraint(sqlite3 *db, int64_t constrid, std::string_view name, std::string_view owner, int64_t tabid,
                        char kind)
{
    SqliteStatement insert(db, "INSERT INTO sysconstraints (constrid, constrname, owner, tabid, constrtype, idxname) "
                               "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, constrid).bind(2, name).bind(3, owner).bind(4, tabid).bind(5, std::string_view(&kind, 1));
    // For any other kind parameter 6 stays unbound, which SQLite stores as null, so idxname is
    // null for constraints without an index name.
    if (kind == 'P' || kind == 'U' || kind == 'R') {
        // Table 100 with constraint 7 gives " 100_7". The leading blank is part of the stored
        // name, so a lookup by name has to include it.
        std::string index = " ";
        index += std::to_string(tabid);
        index += '_';
        index += std::to_string(constrid);
        insert.bind(6, index);
    }
    return runToEnd(db, insert, Activity::Schema);
}

// tsn_serials is keyed by tabid alone, so a table has room for one counter, whichever column it
// belongs to.
Status insertSerialCounter(sqlite3 *db, int64_t tabid, int colno, int64_t start)
{
    SqliteStatement insert(db, "INSERT INTO tsn_serials (tabid, colno, nextval) VALUES (?, ?, ?)");
    insert.bind(1, tabid).bind(2, static_cast<int64_t>(colno)).bind(3, start);
    return runToEnd(db, insert, Activity::Schema);
}

} // namespace tsn::engine
