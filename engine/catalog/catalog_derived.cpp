/*
 * The catalog rows derived from a table's SQLite schema: its indexes and key indexes (sysindexes), the
 * keys its foreign keys reference (sysreferences) and its column defaults (sysdefaults).
 *
 * The engine writes every key of a table as a named table constraint, in the order of its constraint ids
 * (dialect_table.cpp). SQLite numbers the automatic indexes of PRIMARY KEY and UNIQUE constraints in
 * declaration order and lists foreign keys in reverse declaration order, so the n-th unique or foreign
 * key constraint of sysconstraints is the n-th of SQLite's. Deriving the rows from the schema keeps them
 * right for files made before the rows were kept, too.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "engine/catalog/catalog.h"
#include "engine/values/coltypes.h"
#include "engine/session/sqlitehelpers.h"

namespace tsn::engine {
namespace {

// Matches the part1 to part16 columns of sysindexes. insertIndex builds its SQL from this number,
// but the SELECT in referencedKey spells the columns out, so the two and the table must change
// together.
constexpr size_t kIndexParts = 16;

// One sysindexes row before it is written, for a key constraint as well as for an index made by
// CREATE INDEX. The position in parts is the position in the key.
struct KeyIndex {
    std::string idxname;
    char idxtype = 'D';
    std::vector<int> parts; // column numbers from 1, negative when descending
};

struct ConstraintRow {
    int64_t constrid = 0;
    char kind = 'C';
    std::string idxname;
};

// The key columns of an SQLite index.
std::vector<int> indexParts(sqlite3 *db, const std::string &index)
{
    // SQLite counts columns from 0 and the catalog from 1. An index on the second column
    // descending and then the first gives {-2, 1}.
    std::vector<int> parts;
    SqliteStatement select(db, "SELECT cid, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
    select.bind(1, index);
    while (select.step() == SQLITE_ROW) {
        int colno = static_cast<int>(select.integer(0)) + 1;
        // SQLite reports the rowid as cid -1 and an expression as -2, which become 0 and -1 here.
        // Neither has a column number, and a negative value would read as a descending part, so
        // both are left out.
        if (colno > 0)
            parts.push_back(select.integer(1) != 0 ? -colno : colno);
    }
    return parts;
}

// Maps each column name to its catalog number, from 1. Lookups are by exact spelling; callers put
// 0 for a name that is not found.
std::map<std::string, int> columnNumbers(sqlite3 *db, const std::string &table)
{
    std::map<std::string, int> numbers;
    SqliteStatement select(db, "SELECT name, cid FROM pragma_table_info(?)");
    select.bind(1, table);
    while (select.step() == SQLITE_ROW)
        numbers[select.text(0)] = static_cast<int>(select.integer(1)) + 1;
    return numbers;
}

// Reads the key from the table's columns instead of an index, because an INTEGER PRIMARY KEY in
// SQLite has no index of its own. The pk value is the column's place in the key, so PRIMARY KEY
// (b, a) on a table (a, b) gives {2, 1}. The numbers are positive whatever the direction.
std::vector<int> primaryKeyParts(sqlite3 *db, const std::string &table)
{
    std::vector<int> parts;
    SqliteStatement select(db, "SELECT cid FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    select.bind(1, table);
    while (select.step() == SQLITE_ROW)
        parts.push_back(static_cast<int>(select.integer(0)) + 1);
    return parts;
}

// The automatic indexes of the table's UNIQUE constraints, in declaration order.
std::vector<std::vector<int>> uniqueKeyParts(sqlite3 *db, const std::string &table)
{
    std::vector<std::pair<long, std::string>> indexes;
    SqliteStatement select(db, "SELECT name FROM pragma_index_list(?) WHERE origin = 'u'");
    select.bind(1, table);
    while (select.step() == SQLITE_ROW) {
        std::string name = select.text(0);
        // SQLite names these indexes sqlite_autoindex_, the table name, an underscore and a
        // number. The table name may hold underscores too, so the number is taken after the last
        // one.
        size_t underscore = name.rfind('_');
        indexes.emplace_back(std::strtol(name.c_str() + underscore + 1, nullptr, 10), name);
    }
    // Sorts by the number, not the name, since as text _10 would come before _2. The primary key's
    // own index may use up a number; the gap does no harm, as just the order counts.
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::vector<int>> keys;
    for (const auto &index : indexes)
        keys.push_back(indexParts(db, index.second));
    return keys;
}

// parts are the column numbers in the referencing table, 0 for a name not found, and parentColumns
// are the names in the referenced table at the same positions.
struct ForeignKey {
    std::vector<int> parts;
    std::string parent;
    std::vector<std::string> parentColumns;
    bool cascade = false;
};

// The table's foreign keys, in declaration order.
std::vector<ForeignKey> foreignKeys(sqlite3 *db, const std::string &table)
{
    const std::map<std::string, int> numbers = columnNumbers(db, table);
    std::vector<ForeignKey> keys;
    // SQLite gives the key declared last id 0, so descending ids restore declaration order. Within
    // a key, seq keeps the columns in the order written.
    SqliteStatement select(db, "SELECT id, \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?) "
                               "ORDER BY id DESC, seq");
    select.bind(1, table);
    int64_t current = -1;
    while (select.step() == SQLITE_ROW) {
        // A key over several columns comes as one row for each column with the same id. Two rows
        // with id 1 and then one with id 0 make two keys, the first with two columns.
        if (keys.empty() || select.integer(0) != current) {
            current = select.integer(0);
            keys.emplace_back();
            keys.back().parent = select.text(2);
            keys.back().cascade = select.text(4) == "CASCADE";
        }
        auto found = numbers.find(select.text(1));
        keys.back().parts.push_back(found == numbers.end() ? 0 : found->second);
        keys.back().parentColumns.push_back(select.text(3));
    }
    return keys;
}

Status insertIndex(sqlite3 *db, int64_t tabid, const std::string &owner, const KeyIndex &index)
{
    std::string sql = "INSERT INTO sysindexes (idxname, owner, tabid, idxtype, clustered, levels, leaves, nunique, "
                      "clust";
    for (size_t i = 1; i <= kIndexParts; ++i)
        sql += ", part" + std::to_string(i);
    // The statistics are fixed starting values, not measured from the index.
    sql += ") VALUES (?, ?, ?, ?, ' ', 1, 1, 0, 0";
    for (size_t i = 1; i <= kIndexParts; ++i)
        sql += ", ?";
    sql += ")";
    SqliteStatement insert(db, sql);
    insert.bind(1, index.idxname).bind(2, owner).bind(3, tabid).bind(4, std::string_view(&index.idxtype, 1));
    // The parts take parameters 5 to 20, and unused ones are written as 0. A key {1, -2} is stored
    // as 1, -2 and fourteen zeros.
    for (size_t i = 0; i < kIndexParts; ++i)
        insert.bind(static_cast<int>(5 + i), static_cast<int64_t>(i < index.parts.size() ? index.parts[i] : 0));
    return runToEnd(db, insert, Activity::Schema);
}

// The constrid of the parent table's primary or unique key over exactly these columns, or 0.
int64_t referencedKey(sqlite3 *db, const ForeignKey &key, int64_t &ptabid)
{
    // ptabid stays 0 when the parent is not in systables. When the parent is known but no key
    // matches, ptabid is set and the result is still 0.
    ptabid = 0;
    SqliteStatement parent(db, "SELECT tabid FROM systables WHERE tabname = ?");
    parent.bind(1, key.parent);
    if (parent.step() != SQLITE_ROW)
        return 0;
    ptabid = parent.integer(0);
    const std::map<std::string, int> numbers = columnNumbers(db, key.parent);
    std::vector<int> wanted;
    for (const std::string &c : key.parentColumns) {
        auto found = numbers.find(c);
        wanted.push_back(found == numbers.end() ? 0 : found->second);
    }
    // Both sides are compared as sorted sets, since a foreign key may name the columns in another
    // order than the key. A reference to (b, a) gives {2, 1}, sorted {1, 2}, and matches a key
    // declared over (a, b). A name not found stays 0 in wanted and so matches nothing, because
    // zero parts are dropped below.
    std::sort(wanted.begin(), wanted.end());
    // Reads the parent's key columns from sysindexes, so the parent's rows must be written before
    // those of a table that references it. With several matching keys the lowest constrid wins.
    SqliteStatement keys(db, "SELECT k.constrid, i.part1, i.part2, i.part3, i.part4, i.part5, i.part6, i.part7, "
                             "i.part8, i.part9, i.part10, i.part11, i.part12, i.part13, i.part14, i.part15, i.part16 "
                             "FROM sysconstraints k, sysindexes i WHERE k.tabid = ? AND k.constrtype IN ('P', 'U') "
                             "AND i.tabid = k.tabid AND i.idxname = k.idxname ORDER BY k.constrid");
    keys.bind(1, ptabid);
    while (keys.step() == SQLITE_ROW) {
        std::vector<int> parts;
        for (int i = 1; i <= static_cast<int>(kIndexParts); ++i)
            if (int part = static_cast<int>(std::llabs(keys.integer(i))); part != 0)
                parts.push_back(part);
        std::sort(parts.begin(), parts.end());
        if (parts == wanted)
            return keys.integer(0);
    }
    return 0;
}

// The row is written even when no referenced key was found, with 0 in primary. delrule is 'C' for
// ON DELETE CASCADE and 'R' otherwise.
Status insertReference(sqlite3 *db, int64_t constrid, const ForeignKey &key)
{
    int64_t ptabid = 0;
    int64_t primary = referencedKey(db, key, ptabid);
    SqliteStatement insert(db, "INSERT INTO sysreferences (constrid, \"primary\", ptabid, updrule, delrule, matchtype, "
                               "pendant) VALUES (?, ?, ?, 'R', ?, 'N', 'N')");
    insert.bind(1, constrid).bind(2, primary).bind(3, ptabid).bind(4, key.cascade ? "C" : "R");
    return runToEnd(db, insert, Activity::Schema);
}

// The kind and text of a column's SQLite DEFAULT, as the engine writes them (dialect_table.cpp).
std::pair<char, std::string> defaultOf(const std::string &sql)
{
    if (sql == "NULL")
        return {'N', {}};
    // SQLite keeps the expression without its outer parentheses.
    const std::string_view call = std::string_view(sql).substr(sql.rfind('(', 0) == 0 ? 1 : 0);
    if (call.rfind("tsn_user(", 0) == 0)
        return {'U', {}};
    if (call.rfind("tsn_today(", 0) == 0)
        return {'T', {}};
    if (call.rfind("tsn_current(", 0) == 0)
        return {'C', {}};
    std::string text;
    if (sql.size() >= 2 && sql.front() == '\'' && sql.back() == '\'') {
        // Copies what is between the outer quotes and turns each doubled quote into one: 'it''s'
        // becomes it's. Text without quotes, such as a number, is kept as it stands.
        for (size_t i = 1; i + 1 < sql.size(); ++i) {
            text += sql[i];
            if (sql[i] == '\'')
                ++i; // a doubled quote
        }
    } else {
        text = sql;
    }
    // Stored DECIMAL, MONEY, DATE and INTERVAL texts start with an order key in whitespace.
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return {'L', start == std::string::npos ? std::string() : text.substr(start)};
}

Status insertDefaults(sqlite3 *db, int64_t tabid, const std::string &table)
{
    // The mask removes the NOT NULL flag 0x100 from coltype so that the SERIAL types are
    // recognized with or without it; their columns get no row. A column without a DEFAULT clause
    // has a null dflt_value and is skipped, while an explicit DEFAULT NULL comes as the text NULL
    // and is recorded as 'N'.
    SqliteStatement select(db, "SELECT p.cid, p.dflt_value FROM pragma_table_info(?) p, syscolumns c "
                               "WHERE c.tabid = ? AND c.colno = p.cid + 1 AND p.dflt_value IS NOT NULL "
                               "AND (c.coltype & 255) NOT IN (?, ?)");
    select.bind(1, table).bind(2, tabid).bind(3, static_cast<int64_t>(sqlt::kSerial));
    select.bind(4, static_cast<int64_t>(sqlt::kSerial8));
    SqliteStatement insert(db, "INSERT INTO sysdefaults (tabid, colno, type, \"default\") VALUES (?, ?, ?, ?)");
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        auto [kind, text] = defaultOf(select.text(1));
        // The statement is used again for each column, and SQLite refuses new bindings on one that
        // has been stepped and not reset.
        sqlite3_reset(insert.get());
        insert.bind(1, tabid).bind(2, select.integer(0) + 1).bind(3, std::string_view(&kind, 1));
        // A reset keeps the old bindings, so the other kinds must bind null explicitly or they
        // would carry the literal of the column before.
        if (kind == 'L')
            insert.bind(4, text);
        else
            sqlite3_bind_null(insert.get(), 4);
        if (Status s = runToEnd(db, insert, Activity::Schema); !s.ok())
            return s;
    }
    // The loop ends on any result other than a row, so rc tells the end of the data from a failed
    // read.
    return rc == SQLITE_DONE ? Status::success() : sqliteFailure(db, Activity::Read);
}

Status clearDerivedRows(sqlite3 *db, int64_t tabid)
{
    // sysreferences has no tabid, so its rows are found through the table's constraints, which
    // must still be in sysconstraints at this point. Rows of other tables that reference this one
    // are kept.
    static constexpr std::array<std::string_view, 3> kDeletes = {
        "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE tabid = ?)",
        "DELETE FROM sysindexes WHERE tabid = ?",
        "DELETE FROM sysdefaults WHERE tabid = ?",
    };
    for (std::string_view sql : kDeletes) {
        SqliteStatement remove(db, sql);
        remove.bind(1, tabid);
        if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
            return s;
    }
    return Status::success();
}

} // namespace

// Rebuilds the derived rows from nothing, so it can be repeated. systables, syscolumns and
// sysconstraints must already describe the table, since they are read here. No transaction is
// opened here, so a caller that needs all or nothing must hold one.
Status refreshTableCatalog(sqlite3 *db, int64_t tabid)
{
    if (Status s = clearDerivedRows(db, tabid); !s.ok())
        return s;
    SqliteStatement table(db, "SELECT tabname, owner, tabtype FROM systables WHERE tabid = ?");
    table.bind(1, tabid);
    // A view or an unknown tabid ends here with success, its old derived rows cleared and none
    // written.
    if (table.step() != SQLITE_ROW || table.text(2) != "T")
        return Status::success();
    const std::string name = table.text(0);
    const std::string owner = table.text(1);

    std::vector<ConstraintRow> constraints;
    SqliteStatement keys(db, "SELECT constrid, constrtype, idxname FROM sysconstraints WHERE tabid = ? "
                             "AND constrtype IN ('P', 'U', 'R') ORDER BY constrid");
    keys.bind(1, tabid);
    while (keys.step() == SQLITE_ROW)
        constraints.push_back({keys.integer(0), keys.text(1).empty() ? 'C' : keys.text(1)[0], keys.text(2)});

    const std::vector<std::vector<int>> uniques = uniqueKeyParts(db, name);
    const std::vector<ForeignKey> references = foreignKeys(db, name);
    // Each counter advances only on its own kind, pairing the n-th 'U' or 'R' row with SQLite's
    // n-th key. For constraints P, U, R, U the last one takes uniques[1].
    size_t nextUnique = 0;
    size_t nextReference = 0;
    // The pointers refer to elements of references, which is const and so keeps them valid until
    // the end.
    std::vector<std::pair<int64_t, const ForeignKey *>> referencing;
    for (const ConstraintRow &c : constraints) {
        // A foreign key is listed as 'D' because many rows may hold the same value. If SQLite has
        // no key left to pair with, the row is still written, with all parts 0.
        KeyIndex index{c.idxname, c.kind == 'R' ? 'D' : 'U', {}};
        if (c.kind == 'P') {
            index.parts = primaryKeyParts(db, name);
        } else if (c.kind == 'U' && nextUnique < uniques.size()) {
            index.parts = uniques[nextUnique++];
        } else if (c.kind == 'R' && nextReference < references.size()) {
            index.parts = references[nextReference].parts;
            referencing.emplace_back(c.constrid, &references[nextReference++]);
        }
        if (Status s = insertIndex(db, tabid, owner, index); !s.ok())
            return s;
    }

    // Origin 'c' selects the indexes made by CREATE INDEX. Those of the primary and unique keys
    // have other origins and were written above under their constraint's idxname.
    SqliteStatement created(db, "SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'");
    created.bind(1, name);
    while (created.step() == SQLITE_ROW) {
        KeyIndex index{created.text(0), created.integer(1) != 0 ? 'U' : 'D', indexParts(db, created.text(0))};
        if (Status s = insertIndex(db, tabid, owner, index); !s.ok())
            return s;
    }
    // After the table's own key indexes, so that a key that references its own table is found.
    for (const auto &[constrid, key] : referencing)
        if (Status s = insertReference(db, constrid, *key); !s.ok())
            return s;
    return insertDefaults(db, tabid, name);
}

} // namespace tsn::engine
