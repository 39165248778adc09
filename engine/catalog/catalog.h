/*
 * The catalog of a database file: the engine's own system tables, which record every table and view with
 * the declared type of each column (in the client's type codes and length words), the constraints, the
 * SERIAL counters and the database's own settings.
 *
 *   systables      (tabname, owner, tabid, tabtype 'T' table / 'V' view, ncols, created, nrows, npused)
 *   syscolumns     (colname, tabid, colno, coltype with 0x100 for NOT NULL, collength, extended_id 0)
 *   sysconstraints (constrid, constrname, owner, tabid, constrtype 'P' 'U' 'R' 'C', idxname)
 *   tsn_serials    (tabid, colno, nextval): the next number of each table's SERIAL column
 *   tsn_database   (dbname, owner, logging, ansi, dbspace, logpath, created, dblocale): one row; dblocale
 *                  is the database locale, missing in files of older builds (dblocale.h)
 *   sysindexes     (idxname, owner, tabid, idxtype 'U' unique / 'D', clustered, part1 ... part16 (column
 *                  numbers, negative for a descending part, 0 unused), levels, leaves, nunique, clust): the
 *                  indexes made by CREATE INDEX and one for each primary, unique and foreign key, named as
 *                  its constraint's idxname
 *   sysreferences  (constrid, primary: the referenced key's constrid, ptabid, updrule, delrule 'C' cascade /
 *                  'R', matchtype, pendant)
 *   sysdefaults    (tabid, colno, type 'L' literal / 'N' null / 'U' user / 'T' today / 'C' current, default)
 *   systabauth     (grantor, grantee, tabid, tabauth): table privileges granted, "su*idxar" with '-' for
 *                  one not held, upper case when grantable and '*' when column privileges exist
 *   syscolauth     (grantor, grantee, tabid, colno, colauth): column privileges, "sur" in the same way
 *   sysprocedures  (procname, owner, procid, mode 'O', numargs, isproc 't' procedure / 'f' function): the
 *                  routines made by CREATE PROCEDURE and CREATE FUNCTION (catalog_routines.cpp)
 *   sysprocbody    (procid, datakey 'T', seqno from 1, data): the routine's text in pieces of 255 bytes
 *   syssyntable, sysfragments: synonyms and fragments, which the engine does not make (the tables exist
 *                  so that catalog queries over them run)
 *
 * The system tables have tab ids 1 to 14, belong to "tessaran" and are themselves in the catalog; user
 * tables start at 100. sysindexes, sysreferences and sysdefaults are derived from the SQLite schema of each
 * table whenever its schema changes (catalog_derived.cpp); the grants are kept by GRANT and REVOKE
 * (catalog_grants.cpp). Files of earlier builds get the tables and columns they lack when opened.
 * Their character columns are VARCHAR, so that they need none of the engine's collations and any SQLite
 * reader of the file can query them.
 */
#ifndef TSN_ENGINE_CATALOG_H
#define TSN_ENGINE_CATALOG_H

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlcore.h"

namespace tsn::engine {

struct CatalogColumn {
    std::string name;
    ColumnType type;
};

struct CatalogTable {
    int64_t tabid = 0;
    std::string name;
    std::string owner;
    char kind = 'T';
    std::vector<CatalogColumn> columns;

    // Index of column name, or -1.
    int columnIndex(std::string_view column) const;
};

// The owner of the system tables.
inline constexpr std::string_view kCatalogOwner = "tessaran";

// Creates the system tables in an empty database and records the database's settings.
Status createCatalog(sqlite3 *db, const DatabaseInfo &info, const std::string &owner, std::string_view dbspace,
                     std::string_view logPath);
// The settings of an existing database; -329 when the file holds no catalog, -458 for a file of an
// older build whose typed columns are ordered by the engine's collations.
Status readDatabaseInfo(sqlite3 *db, DatabaseInfo &info);

// Adds what a file of an earlier build lacks: the later system tables and columns, filled from its schema.
Status ensureCatalog(sqlite3 *db);
// Writes again the sysindexes, sysreferences and sysdefaults rows of a table from its SQLite schema.
Status refreshTableCatalog(sqlite3 *db, int64_t tabid);
// The table privileges a GRANT or REVOKE names, as letters of "su*idxar", and the columns of its column
// privileges. grantable: WITH GRANT OPTION.
struct PrivilegeChange {
    std::string tableLetters;  // letters of table privileges ('s', 'u', 'i', 'd', 'x', 'a', 'r')
    std::string columnLetters; // REVOKE: the letters of the column privileges it ends ('s', 'u', 'r')
    std::vector<std::pair<std::string, char>> columns; // GRANT: column and letter of each column privilege
    std::vector<std::string> users; // grantees, "public" included
    std::string grantor;
    bool grantable = false;
};
Status grantPrivileges(sqlite3 *db, const CatalogTable &table, const PrivilegeChange &change);
Status revokePrivileges(sqlite3 *db, const CatalogTable &table, const PrivilegeChange &change);

// Looks a table or view up by name (with its columns in order); found is false when there is none.
Status findTable(sqlite3 *db, std::string_view name, CatalogTable &table, bool &found);
// The tables and views that the preparation of one statement names, each read from the catalog once: the
// dialect's passes ask for the same names again and again (every FROM clause, each subquery, each pass),
// and nothing a preparation does changes the catalog. Kept no longer than one preparation, so that what
// another session creates or drops meanwhile is seen by the next statement. Without a database (nullptr)
// it finds nothing.
class TableLookup {
public:
    explicit TableLookup(sqlite3 *db) : db_(db) {}

    // The table or view named name with its columns in table, nullptr when there is none. A failure to
    // read the catalog is not kept: the next lookup of the name reads it again.
    Status find(std::string_view name, const CatalogTable *&table);

private:
    sqlite3 *db_;
    std::map<std::string, CatalogTable, std::less<>> found_;
    std::set<std::string, std::less<>> missing_;
};

// Records a new table or view with its columns.
Status insertTable(sqlite3 *db, const CatalogTable &table);
// Forgets a table or view with its columns, constraints and counter.
Status removeTable(sqlite3 *db, int64_t tabid);
// The tab id for the next user table, and the next constraint id. Called inside the transaction or
// savepoint that records the id: the database's write lock is taken first and held until that ends.
Status nextTabid(sqlite3 *db, int64_t &tabid);
Status nextConstraintId(sqlite3 *db, int64_t &constrid);
Status insertConstraint(sqlite3 *db, int64_t constrid, std::string_view name, std::string_view owner, int64_t tabid,
                        char kind);
Status insertSerialCounter(sqlite3 *db, int64_t tabid, int colno, int64_t start);

// A created routine as the catalog lists it; text is its CREATE statement as written.
struct CatalogRoutine {
    int64_t procid = 0;
    std::string name;
    std::string owner;
    bool procedure = true;
    int numargs = 0;
    std::string text;
};
// Records a routine in sysprocedures and its text in sysprocbody.
Status recordRoutine(sqlite3 *db, const CatalogRoutine &routine);
// Forgets the routine procid's rows.
Status removeRoutine(sqlite3 *db, int64_t procid);

} // namespace tsn::engine

#endif // TSN_ENGINE_CATALOG_H
