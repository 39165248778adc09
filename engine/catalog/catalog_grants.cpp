/*
 * The privileges GRANT and REVOKE keep in systabauth and syscolauth (catalog.h). A row holds what one
 * grantor gave one grantee on one table: a letter per privilege in its place of "su*idxar" ("sur" for
 * columns), '-' for one not given, upper case when it was given WITH GRANT OPTION; the '*' of a table row
 * says the grantee holds column privileges on the table. A row left without any privilege is removed.
 * The engine checks no privilege: the rows are what catalog queries report.
 */
#include <cctype>

#include "engine/catalog/catalog.h"
#include "engine/session/sqlitehelpers.h"

namespace tsn::engine {
namespace {

// Changes privilege rows by reading the stored letters, editing them in memory and writing the row
// back as a delete followed by an insert. Granting walks grantees and then columns, while revoking
// first finds each grantor who gave the grantee something and then treats that grantor's rows one
// by one. In both, the column rows are written before the table row, because the mark in the table
// row is worked out from the column rows found at that moment. The first write that fails ends the
// call with its status.
constexpr std::string_view kTableLetters = "su*idxar";
constexpr std::string_view kColumnLetters = "sur";
constexpr char kColumnMark = '*';

// Binds the integer keys first and the names after them, so the placeholders in sql must stand in
// that order. With no row the text starts empty and becomes all '-', which lets a caller treat a
// first grant like a change of an existing row.
std::string readAuth(sqlite3 *db, std::string_view sql, const std::vector<int64_t> &keys,
                     const std::vector<std::string> &names, size_t width)
{
    SqliteStatement select(db, sql);
    int n = 1;
    for (int64_t k : keys)
        select.bind(n++, k);
    for (const std::string &name : names)
        select.bind(n++, name);
    std::string auth = select.step() == SQLITE_ROW ? select.text(0) : std::string();
    // Gives the text exactly one character per place, so that the letter functions and the fixed
    // index 2 of table rows stay in range: "s" read with width 8 becomes "s-------".
    auth.resize(width, '-');
    for (char &c : auth)
        if (c == ' ')
            c = '-';
    return auth;
}

// The '*' is passed over because it only points to column rows and is no privilege itself, so
// "--*-----" gives false.
bool holdsAny(const std::string &auth)
{
    for (char c : auth)
        if (c != '-' && c != kColumnMark)
            return true;
    return false;
}

// The place of a letter in places is also its index in auth, and a letter without a place is
// skipped. Setting "si" as grantable in an empty table row gives "S--I----". The letters must come
// in lower case, as places holds them, to be found.
void setLetters(std::string &auth, std::string_view letters, std::string_view places, bool grantable)
{
    for (char letter : letters)
        if (size_t at = places.find(letter); at != std::string_view::npos)
            auth[at] = grantable ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter;
}

// Clears by place and not by the character found there, so a grantable 'S' goes as well as a plain
// 's' when letters holds 's'.
void clearLetters(std::string &auth, std::string_view letters, std::string_view places)
{
    for (char letter : letters)
        if (size_t at = places.find(letter); at != std::string_view::npos)
            auth[at] = '-';
}

// Replaces the row instead of updating it, so the same path serves a new row, a changed one and
// one that has to go. auth must have its full eight places, which tableAuth provides.
Status writeTableAuth(sqlite3 *db, int64_t tabid, const std::string &grantor, const std::string &grantee,
                      const std::string &auth)
{
    SqliteStatement remove(db, "DELETE FROM systabauth WHERE tabid = ? AND grantor = ? AND grantee = ?");
    remove.bind(1, tabid).bind(2, grantor).bind(3, grantee);
    if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
        return s;
    // A row with nothing but the '*' is kept, since it still tells that column privileges exist;
    // "--------" ends here with the old row deleted.
    if (!holdsAny(auth) && auth[2] != kColumnMark)
        return Status::success();
    SqliteStatement insert(db, "INSERT INTO systabauth (grantor, grantee, tabid, tabauth) VALUES (?, ?, ?, ?)");
    insert.bind(1, grantor).bind(2, grantee).bind(3, tabid).bind(4, auth);
    return runToEnd(db, insert, Activity::Schema);
}

// Works like writeTableAuth for one column, but there is no mark to keep a row alive: "---" leaves
// the row deleted.
Status writeColumnAuth(sqlite3 *db, int64_t tabid, int64_t colno, const std::string &grantor,
                       const std::string &grantee, const std::string &auth)
{
    SqliteStatement remove(db, "DELETE FROM syscolauth WHERE tabid = ? AND colno = ? AND grantor = ? AND grantee = ?");
    remove.bind(1, tabid).bind(2, colno).bind(3, grantor).bind(4, grantee);
    if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
        return s;
    if (!holdsAny(auth))
        return Status::success();
    SqliteStatement insert(db, "INSERT INTO syscolauth (grantor, grantee, tabid, colno, colauth) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, grantor).bind(2, grantee).bind(3, tabid).bind(4, colno).bind(5, auth);
    return runToEnd(db, insert, Activity::Schema);
}

std::string tableAuth(sqlite3 *db, int64_t tabid, const std::string &grantor, const std::string &grantee)
{
    return readAuth(db, "SELECT tabauth FROM systabauth WHERE tabid = ? AND grantor = ? AND grantee = ?", {tabid},
                    {grantor, grantee}, kTableLetters.size());
}

// Looks at the rows of this one grantor, so column privileges from another grantor don't set the
// mark in this grantor's table row.
bool hasColumnGrants(sqlite3 *db, int64_t tabid, const std::string &grantor, const std::string &grantee)
{
    SqliteStatement select(db, "SELECT 1 FROM syscolauth WHERE tabid = ? AND grantor = ? AND grantee = ?");
    select.bind(1, tabid).bind(2, grantor).bind(3, grantee);
    return select.step() == SQLITE_ROW;
}

// Marks the table row of grantor and grantee with '*' while column privileges exist, and writes it.
Status settleTableAuth(sqlite3 *db, int64_t tabid, const std::string &grantor, const std::string &grantee,
                       std::string auth)
{
    // Works out the mark afresh and drops whatever auth held at index 2, the place of '*' in
    // "su*idxar". Column changes must therefore be written before this call, or the mark would
    // show the state before them.
    auth[2] = hasColumnGrants(db, tabid, grantor, grantee) ? kColumnMark : '-';
    return writeTableAuth(db, tabid, grantor, grantee, auth);
}

} // namespace

// Adds to what the same grantor gave before, since each row is read before its letters are set.
// Rows of other grantors stay untouched, so one privilege can stand in several rows for a grantee.
Status grantPrivileges(sqlite3 *db, const CatalogTable &table, const PrivilegeChange &change)
{
    for (const std::string &grantee : change.users) {
        std::string auth = tableAuth(db, table.tabid, change.grantor, grantee);
        setLetters(auth, change.tableLetters, kTableLetters, change.grantable);
        for (const auto &[column, letter] : change.columns) {
            // Column numbers in syscolauth count from 1, while columnIndex counts from 0.
            const int64_t colno = table.columnIndex(column) + 1;
            // The row is read again for each pair, so several letters for one column add up: after
            // 's' has written "s--", a following 'u' reads that and writes "su-".
            std::string colauth = readAuth(db,
                                           "SELECT colauth FROM syscolauth WHERE tabid = ? AND colno = ? "
                                           "AND grantor = ? AND grantee = ?",
                                           {table.tabid, colno}, {change.grantor, grantee}, kColumnLetters.size());
            setLetters(colauth, std::string_view(&letter, 1), kColumnLetters, change.grantable);
            if (Status s = writeColumnAuth(db, table.tabid, colno, change.grantor, grantee, colauth); !s.ok())
                return s;
        }
        if (Status s = settleTableAuth(db, table.tabid, change.grantor, grantee, auth); !s.ok())
            return s;
    }
    return Status::success();
}

// REVOKE takes the privileges from the grantee whoever granted them; a table privilege revoked also ends
// the grantee's column privileges of the same kind.
Status revokePrivileges(sqlite3 *db, const CatalogTable &table, const PrivilegeChange &change)
{
    for (const std::string &grantee : change.users) {
        std::vector<std::string> grantors;
        // UNION drops duplicates, so a grantor with both table and column rows is handled once.
        // The names are collected before anything is changed, because the loop below deletes and
        // inserts rows in the tables this query reads.
        SqliteStatement select(db, "SELECT grantor FROM systabauth WHERE tabid = ? AND grantee = ? UNION "
                                   "SELECT grantor FROM syscolauth WHERE tabid = ? AND grantee = ?");
        select.bind(1, table.tabid).bind(2, grantee).bind(3, table.tabid).bind(4, grantee);
        while (select.step() == SQLITE_ROW)
            grantors.push_back(select.text(0));
        for (const std::string &grantor : grantors) {
            SqliteStatement columns(db, "SELECT colno, colauth FROM syscolauth WHERE tabid = ? AND grantor = ? "
                                        "AND grantee = ?");
            columns.bind(1, table.tabid).bind(2, grantor).bind(3, grantee);
            // Collected first for the same reason: writeColumnAuth replaces rows of the table that
            // is being read here.
            std::vector<std::pair<int64_t, std::string>> colauths;
            while (columns.step() == SQLITE_ROW)
                colauths.emplace_back(columns.integer(0), columns.text(1));
            for (auto &[colno, colauth] : colauths) {
                colauth.resize(kColumnLetters.size(), '-');
                clearLetters(colauth, change.columnLetters, kColumnLetters);
                if (Status s = writeColumnAuth(db, table.tabid, colno, grantor, grantee, colauth); !s.ok())
                    return s;
            }
            // Comes after the column rows so that the mark can fall with the last of them. With
            // "su*-----" and one column row "s--", revoking 's' from both deletes the column row
            // and leaves "-u------".
            std::string auth = tableAuth(db, table.tabid, grantor, grantee);
            clearLetters(auth, change.tableLetters, kTableLetters);
            if (Status s = settleTableAuth(db, table.tabid, grantor, grantee, auth); !s.ok())
                return s;
        }
    }
    return Status::success();
}

} // namespace tsn::engine
