/*
 * Distributed transaction branches in the SQL core: the row changes of a running branch noted through
 * SQLite's pre-update hook, applied again when a parked branch is taken up or committed, and kept in the
 * database file while the branch is prepared (see sqlcore.h).
 */
// The hook is built into the system's SQLite; its header declares it only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/session/sqlitehelpers.h"
#include "engine/session/sqlsession.h"
#include "engine/dialect/sqltokens.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Three record tables hold prepared branches: one row per branch, one per noted change with its
// place in the order (seq), and one per stored value. A branch is found by gtrid and bqual alone;
// formatid is kept beside them but is not part of the key. The value column has no declared type,
// so SQLite stores each value in the storage class it was bound with, and a text '1' does not come
// back as an integer.
constexpr const char kBranchTables[] =
    "CREATE TABLE IF NOT EXISTS tsn_xa_branch(formatid INTEGER NOT NULL, gtrid BLOB NOT NULL, bqual BLOB NOT NULL,"
    " PRIMARY KEY (gtrid, bqual));"
    "CREATE TABLE IF NOT EXISTS tsn_xa_change(gtrid BLOB NOT NULL, bqual BLOB NOT NULL, seq INTEGER NOT NULL,"
    " tbl TEXT NOT NULL, op INTEGER NOT NULL, oldrowid INTEGER, newrowid INTEGER, PRIMARY KEY (gtrid, bqual, seq));"
    "CREATE TABLE IF NOT EXISTS tsn_xa_cell(gtrid BLOB NOT NULL, bqual BLOB NOT NULL, seq INTEGER NOT NULL,"
    " col INTEGER NOT NULL, value, PRIMARY KEY (gtrid, bqual, seq, col))";

// Tables whose changes are not the branch's data: SQLite's own and the branch records.
bool noted(const char *table)
{
    return strncmp(table, "sqlite_", 7) != 0 && strncmp(table, "tsn_xa_", 7) != 0;
}

// Copies a value out of SQLite, because the pointers the pre-update hook and a stepped statement
// hand out do not outlive the callback or the step. A NULL matches no case and leaves the cell as
// constructed.
StoredCell cellOf(sqlite3_value *value)
{
    StoredCell cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        cell.kind = StoredCell::Integer;
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.kind = StoredCell::Real;
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        cell.kind = StoredCell::Text;
        // The length comes from SQLite and not from a terminator, so text with a zero byte inside
        // is kept whole.
        cell.bytes.assign(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                          static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    case SQLITE_BLOB:
        cell.kind = StoredCell::Blob;
        // SQLite returns a null pointer for a blob of length zero; the test leaves bytes empty
        // then, while kind still says Blob, so it is not confused with NULL.
        if (sqlite3_value_bytes(value) > 0)
            cell.bytes.assign(static_cast<const char *>(sqlite3_value_blob(value)),
                              static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    default:
        break;
    }
    return cell;
}

// The reverse of cellOf. SQLITE_TRANSIENT makes SQLite take its own copy, so the cell may go away
// before the statement runs. An empty blob stays a blob, since data() of a string is not null.
int bindCell(sqlite3_stmt *statement, int index, const StoredCell &cell)
{
    switch (cell.kind) {
    case StoredCell::Integer:
        return sqlite3_bind_int64(statement, index, cell.integer);
    case StoredCell::Real:
        return sqlite3_bind_double(statement, index, cell.real);
    case StoredCell::Text:
        return sqlite3_bind_text64(statement, index, cell.bytes.data(), cell.bytes.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    case StoredCell::Blob:
        return sqlite3_bind_blob64(statement, index, cell.bytes.data(), cell.bytes.size(), SQLITE_TRANSIENT);
    case StoredCell::Null:
        break;
    }
    return sqlite3_bind_null(statement, index);
}

// SQLite calls this before each row is written, with context being the list given when the hook
// was set. An insert fills cells (the row afterwards), a delete fills before (the row as it was),
// an update fills both; the replay tells from an empty before that there is nothing to compare.
// Changes to temporary or attached databases are passed over.
void noteChange(void *context, sqlite3 *db, int op, const char *schema, const char *table, sqlite3_int64 oldRowid,
                sqlite3_int64 newRowid)
{
    auto *changes = static_cast<BranchChanges *>(context);
    if (changes == nullptr || strcmp(schema, "main") != 0 || !noted(table))
        return;
    RowChange change;
    change.table = table;
    change.op = op;
    change.oldRowid = oldRowid;
    change.newRowid = newRowid;
    const int count = sqlite3_preupdate_count(db);
    for (int i = 0; i < count; ++i) {
        sqlite3_value *value = nullptr;
        if (op != SQLITE_DELETE) {
            sqlite3_preupdate_new(db, i, &value);
            // A column for which SQLite hands out no value still gets a cell, so that position i
            // in the list remains column i of the table.
            change.cells.push_back(value != nullptr ? cellOf(value) : StoredCell{});
        }
        if (op != SQLITE_INSERT) {
            value = nullptr;
            sqlite3_preupdate_old(db, i, &value);
            change.before.push_back(value != nullptr ? cellOf(value) : StoredCell{});
        }
    }
    changes->push_back(std::move(change));
}

// The columns of a table in storage order, and whether one of them is the row id itself.
struct TableShape {
    std::vector<std::string> columns;
    bool rowidColumn = false;
};

Status shapeOf(sqlite3 *db, const std::string &table, TableShape &shape)
{
    SqliteStatement info(db, "SELECT name, type, pk FROM pragma_table_info(?1)");
    if (!info.ok())
        return sqliteFailure(db, Activity::Read);
    info.bind(1, table);
    int keys = 0;
    bool integerKey = false;
    while (info.step() == SQLITE_ROW) {
        shape.columns.push_back(info.text(0));
        // pk is 0 for a column outside the primary key and otherwise its place in the key, counted
        // from 1.
        if (info.integer(2) > 0) {
            ++keys;
            integerKey = strcasecmp(info.text(1).c_str(), "integer") == 0;
        }
    }
    // SQLite makes a column the row id itself when it is the sole key column and declared exactly
    // INTEGER, in any letter case. A key of two INTEGER columns gives keys == 2 and does not
    // qualify.
    shape.rowidColumn = keys == 1 && integerKey;
    if (shape.columns.empty())
        return Status::error(errnum::kNoTable, table);
    return Status::success();
}

// The kind counts too: the integer 1 and the real 1.0 are different cells. Reals are compared
// exactly, as both sides are copies of stored values and not results of arithmetic.
bool sameCell(const StoredCell &a, const StoredCell &b)
{
    return a.kind == b.kind && a.integer == b.integer && a.real == b.real && a.bytes == b.bytes;
}

bool sameRow(const std::vector<StoredCell> &a, const std::vector<StoredCell> &b)
{
    // The sizes are compared first because std::equal reads as many cells of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameCell);
}

// The branch's update or delete meets the row as the branch found it (or, for an update, as a cascade of
// an earlier note has already left it); a row that others changed or replaced since is a conflict, since
// writing over it would lose their change. A row already gone is left to the caller.
Status checkUnchanged(sqlite3 *db, const TableShape &shape, const std::string &table, const RowChange &change,
                      bool &gone)
{
    gone = false;
    if (change.before.empty())
        return Status::success();
    std::string names;
    for (const std::string &column : shape.columns)
        names += (names.empty() ? "" : ", ") + quoteIdent(column);
    SqliteStatement row(db, "SELECT " + names + " FROM " + quoteIdent(table) + " WHERE rowid = ?1");
    if (!row.ok())
        return sqliteFailure(db, Activity::Read);
    // The caller has already translated oldRowid to the row ids of this run; with the noted number
    // the check could read some other row.
    row.bind(1, static_cast<int64_t>(change.oldRowid));
    if (row.step() != SQLITE_ROW) {
        gone = true;
        return Status::success();
    }
    std::vector<StoredCell> now;
    for (size_t i = 0; i < shape.columns.size(); ++i)
        now.push_back(cellOf(sqlite3_column_value(row.get(), static_cast<int>(i))));
    // The second test serves cascades. If the noted update of a parent row is replayed and SQLite
    // cascades it to a child, the child's own note then finds the row already equal to cells;
    // writing the same values again does no harm.
    if (sameRow(now, change.before) || (change.op == SQLITE_UPDATE && sameRow(now, change.cells)))
        return Status::success();
    return Status::error(errnum::kBranchConflict, table);
}

// Applies the noted changes in order. A row inserted without a key of its own gets the row id SQLite gives
// it now (another branch may have taken the one it had), and the later changes of that row follow it:
// the notes are brought up to the row ids of this run. A row already gone (a delete a cascade did first)
// is not an error.
Status applyChanges(sqlite3 *db, BranchChanges &changes)
{
    // The shape of a table is read once per call, when its first change comes up, and then reused.
    std::map<std::string, TableShape> shapes;
    std::map<std::pair<std::string, int64_t>, int64_t> moved; // (table, noted row id) -> row id of this run
    // Gives the row id a noted row has in this run, or the noted one when the row has not moved.
    auto now = [&](const std::string &table, int64_t rowid) {
        auto at = moved.find({table, rowid});
        return at == moved.end() ? rowid : at->second;
    };
    for (RowChange &change : changes) {
        auto [at, made] = shapes.try_emplace(change.table);
        if (made)
            if (Status s = shapeOf(db, change.table, at->second); !s.ok())
                return s;
        const TableShape &shape = at->second;
        const std::string table = quoteIdent(change.table);
        std::string sql;
        Activity activity = Activity::Update;
        if (change.op == SQLITE_DELETE) {
            sql = "DELETE FROM " + table + " WHERE rowid = ?1";
            activity = Activity::Delete;
        } else if (change.cells.size() != shape.columns.size()) {
            // The table has gained or lost columns since the change was noted, so the cells can no
            // longer be matched to columns by position.
            return Status::error(errnum::kNoColumn, change.table);
        } else if (change.op == SQLITE_INSERT) {
            activity = Activity::Insert;
            std::string names, marks;
            // Markers start at ?2 here, and at ?3 for an update, where ?1 is the row id; the
            // binding loop below must use the same offsets. For columns a and b this gives (a, b)
            // VALUES (?2, ?3), and the update gives a = ?3, b = ?4.
            for (size_t i = 0; i < shape.columns.size(); ++i) {
                names += (names.empty() ? "" : ", ") + quoteIdent(shape.columns[i]);
                marks += (marks.empty() ? "?" : ", ?") + std::to_string(i + 2);
            }
            sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
        } else {
            std::string sets;
            for (size_t i = 0; i < shape.columns.size(); ++i)
                sets += (sets.empty() ? "" : ", ") + quoteIdent(shape.columns[i]) + " = ?" + std::to_string(i + 3);
            sql = "UPDATE " + table + " SET " + sets + " WHERE rowid = ?1";
        }
        SqliteStatement statement(db, sql);
        if (!statement.ok())
            return sqliteFailure(db, activity);
        if (change.op != SQLITE_INSERT) {
            // This must come before the check and the binding, since both look the row up by
            // oldRowid. It also rewrites the note, so that the whole list ends up in the row ids
            // of this run, the same ones the hook will use for changes it appends later.
            change.oldRowid = now(change.table, change.oldRowid);
            bool gone = false;
            if (Status s = checkUnchanged(db, shape, change.table, change, gone); !s.ok())
                return s;
            // An update of a row that others deleted meanwhile would be lost without a word.
            if (gone && change.op == SQLITE_UPDATE && !change.before.empty())
                return Status::error(errnum::kBranchConflict, change.table);
            statement.bind(1, static_cast<int64_t>(change.oldRowid));
        }
        // A delete has no cells, so the loop binds nothing for it. A delete whose row is already
        // gone matches no row and ends without error.
        for (size_t i = 0; i < change.cells.size(); ++i)
            bindCell(statement.get(), static_cast<int>(i + (change.op == SQLITE_INSERT ? 2 : 3)), change.cells[i]);
        if (Status s = runToEnd(db, statement, activity); !s.ok())
            return s;
        if (change.op == SQLITE_INSERT) {
            // The old newRowid is the key here, so it must be read before the next line overwrites
            // it. Say the insert was noted as row 7 and another branch has since taken 7: SQLite
            // now gives 8, moved maps 7 to 8, and a later update noted for row 7 is run on row 8.
            moved[{change.table, change.newRowid}] = sqlite3_last_insert_rowid(db);
            change.newRowid = sqlite3_last_insert_rowid(db);
        } else if (change.op == SQLITE_UPDATE) {
            // A key column that changed moves the row id with it.
            const int64_t after = shape.rowidColumn ? change.newRowid : change.oldRowid;
            // Without a row id column the update leaves the row where it is, so the noted new
            // number is mapped to the current one. With the rows above, newRowid 7 differs from
            // after, 8, and 7 keeps leading to 8. With a key changed from 5 to 9, after is 9
            // already and nothing is mapped.
            if (after != change.newRowid)
                moved[{change.table, change.newRowid}] = after;
            change.newRowid = after;
        }
    }
    return Status::success();
}

// Runs work in a transaction of its own: committed when work succeeds, else rolled back.
template <typename Work>
Status inOwnTransaction(sqlite3 *db, Work work)
{
    // IMMEDIATE takes the write lock at the start, so a lock held by another connection shows up
    // here, before work has done anything.
    if (Status s = runSql(db, "BEGIN IMMEDIATE", Activity::Schema); !s.ok())
        return s;
    Status s = work();
    if (s.ok())
        s = runSql(db, "COMMIT", Activity::Schema);
    // This covers a failed COMMIT as well as failed work. The result of the ROLLBACK is dropped,
    // so that the caller gets the first error.
    if (!s.ok())
        runSql(db, "ROLLBACK", Activity::Schema);
    return s;
}

// Runs work in a transaction of its own that reaches the disk before the answer, whatever the session's
// synchronous setting: a prepared branch (and its end) must survive a crash of the machine, since the
// transaction manager commits the other branches on the strength of the answer.
template <typename Work>
Status durably(sqlite3 *db, Work work)
{
    // Stays -1 when the setting can't be read, and then it is not put back at the end.
    int64_t setting = -1;
    {
        // The inner block ends the reading statement before the setting is changed.
        SqliteStatement current(db, "PRAGMA synchronous");
        if (current.ok() && current.step() == SQLITE_ROW)
            setting = current.integer(0);
    }
    if (Status s = runSql(db, "PRAGMA synchronous = FULL", Activity::Schema); !s.ok())
        return s;
    // The setting is raised before the transaction begins and put back after it ends, because
    // SQLite does not let synchronous be changed inside a transaction.
    Status s = inOwnTransaction(db, work);
    if (setting >= 0)
        runSql(db, "PRAGMA synchronous = " + std::to_string(setting), Activity::Schema);
    return s;
}

// The tables come into being with the first prepare, so a database may lack them, and a query on
// them would then fail to compile. Probing for one is enough: all three are created in the same
// transaction.
bool branchTablesExist(sqlite3 *db)
{
    SqliteStatement probe(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tsn_xa_branch'");
    return probe.ok() && probe.step() == SQLITE_ROW;
}

// Prepares sql with the branch's name in ?1 and ?2, so callers number their own parameters from 3.
// They must test ok() on the result, as a statement that failed to compile comes back unbound. The
// parts are bound as blobs of known length, so they may hold zero bytes or be empty.
SqliteStatement keyed(sqlite3 *db, const std::string &sql, const BranchName &name)
{
    SqliteStatement statement(db, sql);
    if (statement.ok()) {
        sqlite3_bind_blob64(statement.get(), 1, name.gtrid.data(), name.gtrid.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob64(statement.get(), 2, name.bqual.data(), name.bqual.size(), SQLITE_TRANSIENT);
    }
    return statement;
}

// The noted changes of a prepared branch; found is false when there is no such branch.
Status loadPrepared(sqlite3 *db, const BranchName &name, BranchChanges &changes, bool &found)
{
    found = false;
    if (!branchTablesExist(db))
        return Status::success();
    SqliteStatement branch = keyed(db, "SELECT 1 FROM tsn_xa_branch WHERE gtrid = ?1 AND bqual = ?2", name);
    if (!branch.ok())
        return sqliteFailure(db, Activity::Read);
    if (branch.step() != SQLITE_ROW)
        return Status::success();
    found = true;
    SqliteStatement rows = keyed(db,
                                 "SELECT seq, tbl, op, oldrowid, newrowid FROM tsn_xa_change WHERE gtrid = ?1 AND"
                                 " bqual = ?2 ORDER BY seq",
                                 name);
    SqliteStatement cells = keyed(db, "SELECT seq, col, value FROM tsn_xa_cell WHERE gtrid = ?1 AND bqual = ?2 ORDER BY seq, col",
                                  name);
    if (!rows.ok() || !cells.ok())
        return sqliteFailure(db, Activity::Read);
    // Maps a stored seq to the change's index in the list, so that the cells, read by a second
    // query, find the change they belong to.
    std::map<int64_t, size_t> bySeq;
    while (rows.step() == SQLITE_ROW) {
        RowChange change;
        change.table = rows.text(1);
        change.op = static_cast<int>(rows.integer(2));
        change.oldRowid = rows.integer(3);
        change.newRowid = rows.integer(4);
        bySeq[rows.integer(0)] = changes.size();
        changes.push_back(std::move(change));
    }
    while (cells.step() == SQLITE_ROW) {
        auto at = bySeq.find(cells.integer(0));
        if (at == bySeq.end())
            continue;
        RowChange &change = changes[at->second];
        const StoredCell cell = cellOf(sqlite3_column_value(cells.get(), 2));
        const int64_t col = cells.integer(1);
        if (col >= 0) {
            // The query sorts by col, so these arrive as 0, 1, 2 and appending restores the column
            // order.
            change.cells.push_back(cell);
        } else {
            // The row as the branch found it: column i is kept as -(i + 1), so these come last first.
            const auto index = static_cast<size_t>(-col - 1);
            // A row of three columns comes as -3, -2, -1, that is index 2, 1, 0: the first cell
            // makes the list full size and the others fill it from the back.
            if (change.before.size() <= index)
                change.before.resize(index + 1);
            change.before[index] = cell;
        }
    }
    return Status::success();
}

// Runs inside the caller's transaction, so a failure between two deletes is rolled back with
// everything else and leaves no half-removed branch.
Status forgetPrepared(sqlite3 *db, const BranchName &name)
{
    for (const char *sql : {"DELETE FROM tsn_xa_cell WHERE gtrid = ?1 AND bqual = ?2",
                            "DELETE FROM tsn_xa_change WHERE gtrid = ?1 AND bqual = ?2",
                            "DELETE FROM tsn_xa_branch WHERE gtrid = ?1 AND bqual = ?2"}) {
        SqliteStatement statement = keyed(db, sql, name);
        if (!statement.ok())
            return sqliteFailure(db, Activity::Delete);
        if (Status s = runToEnd(db, statement, Activity::Delete); !s.ok())
            return s;
    }
    return Status::success();
}

// Writes the branch and its notes into the record tables, creating them if needed; the caller
// supplies the transaction. The branch row is written even when there are no changes, so that an
// empty branch is still found later. A name that is already prepared fails on the primary key.
Status storePrepared(sqlite3 *db, const BranchName &name, const BranchChanges &changes)
{
    if (Status s = runSql(db, kBranchTables, Activity::Schema); !s.ok())
        return s;
    SqliteStatement branch = keyed(db, "INSERT INTO tsn_xa_branch (gtrid, bqual, formatid) VALUES (?1, ?2, ?3)", name);
    if (!branch.ok())
        return sqliteFailure(db, Activity::Insert);
    branch.bind(3, static_cast<int64_t>(name.formatId));
    if (Status s = runToEnd(db, branch, Activity::Insert); !s.ok())
        return s;
    // The position in the list becomes seq, which is how loadPrepared restores the order; the
    // changes must be replayed in the order they happened.
    for (size_t seq = 0; seq < changes.size(); ++seq) {
        const RowChange &change = changes[seq];
        SqliteStatement row = keyed(db,
                                    "INSERT INTO tsn_xa_change (gtrid, bqual, seq, tbl, op, oldrowid, newrowid)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                    name);
        if (!row.ok())
            return sqliteFailure(db, Activity::Insert);
        row.bind(3, static_cast<int64_t>(seq)).bind(4, change.table).bind(5, static_cast<int64_t>(change.op));
        row.bind(6, static_cast<int64_t>(change.oldRowid)).bind(7, static_cast<int64_t>(change.newRowid));
        if (Status s = runToEnd(db, row, Activity::Insert); !s.ok())
            return s;
        // The values afterwards under their column numbers, the values before under -(column + 1).
        auto storeCells = [&](const std::vector<StoredCell> &values, int64_t sign, int64_t shift) {
            for (size_t col = 0; col < values.size(); ++col) {
                SqliteStatement cell = keyed(db, "INSERT INTO tsn_xa_cell VALUES (?1, ?2, ?3, ?4, ?5)", name);
                if (!cell.ok())
                    return sqliteFailure(db, Activity::Insert);
                // With sign 1 and shift 0 column 2 is stored as 2; with sign -1 and shift 1 it is
                // stored as -3. The shift keeps column 0 of the two rows apart, as -0 would be 0
                // again.
                cell.bind(3, static_cast<int64_t>(seq)).bind(4, sign * (static_cast<int64_t>(col) + shift));
                bindCell(cell.get(), 5, values[col]);
                if (Status s = runToEnd(db, cell, Activity::Insert); !s.ok())
                    return s;
            }
            return Status::success();
        };
        if (Status s = storeCells(change.cells, 1, 0); !s.ok())
            return s;
        if (Status s = storeCells(change.before, -1, 1); !s.ok())
            return s;
    }
    return Status::success();
}

} // namespace

// Starts a new branch (an empty list) or takes up a parked one by replaying its notes in a fresh
// transaction. The session keeps a pointer to changes and the hook appends to it, so the caller's
// list must stay alive and in place until parkBranch.
Status Session::beginBranch(BranchChanges &changes)
{
    Impl &impl = *impl_;
    if (Status s = impl.refuseInBranch(); !s.ok())
        return s;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (!impl.info.logged)
        return Status::error(errnum::kNoTransactions);
    if (impl.inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    if (Status s = runSql(impl.db, "BEGIN", Activity::Schema); !s.ok())
        return s;
    if (Status s = applyChanges(impl.db, changes); !s.ok()) {
        runSql(impl.db, "ROLLBACK", Activity::Schema);
        return s;
    }
    impl.inTransaction = true;
    impl.branch = &changes;
    // The hook is set after the replay; set earlier, it would note the replayed changes a second
    // time.
    sqlite3_preupdate_hook(impl.db, noteChange, &changes);
    return Status::success();
}

// Opens a transaction again for the branch that is still set and replays its notes, so it needs
// branch to be non-null and no transaction open. The hook is off meanwhile, or applyChanges would
// append to the list it is walking through. inTransaction is set only if the replay succeeds,
// while the hook comes back in either case.
void Session::Impl::restoreBranch()
{
    sqlite3_preupdate_hook(db, nullptr, nullptr);
    if (runSql(db, "BEGIN", Activity::Schema).ok()) {
        if (applyChanges(db, *branch).ok())
            inTransaction = true;
        else
            runSql(db, "ROLLBACK", Activity::Schema);
    }
    sqlite3_preupdate_hook(db, noteChange, branch);
}

// Rolls back the SQLite transaction, which frees its locks, and leaves the work in the caller's
// change list, from which beginBranch, commitChanges or prepareBranch can carry on. Without a
// running branch it does nothing.
void Session::parkBranch()
{
    Impl &impl = *impl_;
    if (impl.branch == nullptr)
        return;
    sqlite3_preupdate_hook(impl.db, nullptr, nullptr);
    impl.branch = nullptr;
    // The statements are closed before the rollback, so that none is left halfway through rows the
    // rollback takes away.
    for (auto &[id, statement] : impl.statements)
        statement->close();
    runSql(impl.db, "ROLLBACK", Activity::Schema);
    impl.inTransaction = false;
}

bool Session::branchRunning() const
{
    return impl_->branch != nullptr;
}

// Commits a parked branch in one step by replaying its notes; a conflict in any of them rolls back
// the whole replay. No branch may be running in this session, which also means that the hook is
// off. The notes may come back with new row ids.
Status Session::commitChanges(BranchChanges &changes)
{
    Impl &impl = *impl_;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (impl.branch != nullptr || impl.inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    return inOwnTransaction(impl.db, [&] { return applyChanges(impl.db, changes); });
}

// Stores the notes only: the user's tables are not touched until commitPrepared, and no lock is
// held in between. Other sessions can therefore change the same rows, which the replay then
// reports as a conflict.
Status Session::prepareBranch(const BranchName &name, const BranchChanges &changes)
{
    Impl &impl = *impl_;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (impl.branch != nullptr || impl.inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    return durably(impl.db, [&] { return storePrepared(impl.db, name, changes); });
}

// Replays the stored notes and deletes the records in the same transaction, so a crash leaves
// either the prepared branch or its finished changes, not both. An unknown name gives success with
// found false. If the replay fails, found is true and the records are still there.
Status Session::commitPrepared(const BranchName &name, bool &found)
{
    Impl &impl = *impl_;
    found = false;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (impl.branch != nullptr || impl.inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    return durably(impl.db, [&] {
        BranchChanges changes;
        if (Status s = loadPrepared(impl.db, name, changes, found); !s.ok() || !found)
            return s;
        if (Status s = applyChanges(impl.db, changes); !s.ok())
            return s;
        return forgetPrepared(impl.db, name);
    });
}

// Deleting the records is all there is to undo, since preparing wrote nothing to the user's
// tables. The notes are loaded just to learn whether the branch exists; as in commitPrepared, an
// unknown name is reported through found and not as an error.
Status Session::rollbackPrepared(const BranchName &name, bool &found)
{
    Impl &impl = *impl_;
    found = false;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (impl.branch != nullptr || impl.inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    return durably(impl.db, [&] {
        BranchChanges changes;
        if (Status s = loadPrepared(impl.db, name, changes, found); !s.ok() || !found)
            return s;
        return forgetPrepared(impl.db, name);
    });
}

Status Session::preparedBranches(std::vector<BranchName> &names)
{
    Impl &impl = *impl_;
    names.clear();
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (!branchTablesExist(impl.db))
        return Status::success();
    // The tables' composite key leaves SQLite's own row id in place, and new rows get a higher one
    // than those present, so branches are listed in the order they were prepared.
    SqliteStatement list(impl.db, "SELECT formatid, gtrid, bqual FROM tsn_xa_branch ORDER BY rowid");
    if (!list.ok())
        return sqliteFailure(impl.db, Activity::Read);
    while (list.step() == SQLITE_ROW) {
        BranchName name;
        name.formatId = static_cast<int32_t>(list.integer(0));
        for (int column : {1, 2}) {
            const void *bytes = sqlite3_column_blob(list.get(), column);
            const int size = sqlite3_column_bytes(list.get(), column);
            std::string &part = column == 1 ? name.gtrid : name.bqual;
            // An empty part comes back as a null pointer, and the string then simply stays empty.
            if (bytes != nullptr && size > 0)
                part.assign(static_cast<const char *>(bytes), static_cast<size_t>(size));
        }
        names.push_back(std::move(name));
    }
    return Status::success();
}

} // namespace tsn::engine
