/*
 * The catalog rows of created routines (see catalog.h): one sysprocedures row each, and the routine's
 * text in sysprocbody rows of data key 'T', cut into pieces that fit the 255-byte data column and
 * numbered from 1, which readers join again in seqno order.
 */
#include "engine/catalog/catalog.h"
#include "engine/session/sqlitehelpers.h"

namespace tsn::engine {
namespace {

constexpr size_t kPieceBytes = 255;

} // namespace

Status recordRoutine(sqlite3 *db, const CatalogRoutine &routine)
{
    SqliteStatement insert(db, "INSERT INTO sysprocedures (procname, owner, procid, mode, numargs, isproc) "
                               "VALUES (?1, ?2, ?3, 'O', ?4, ?5)");
    insert.bind(1, routine.name).bind(2, routine.owner).bind(3, routine.procid);
    insert.bind(4, static_cast<int64_t>(routine.numargs)).bind(5, routine.procedure ? "t" : "f");
    if (Status s = runToEnd(db, insert, Activity::Schema); !s.ok())
        return s;
    int64_t seqno = 0;
    for (size_t at = 0; at < routine.text.size(); at += kPieceBytes) {
        SqliteStatement piece(db, "INSERT INTO sysprocbody (procid, datakey, seqno, data) VALUES (?1, 'T', ?2, ?3)");
        piece.bind(1, routine.procid).bind(2, ++seqno).bind(3, std::string_view(routine.text).substr(at, kPieceBytes));
        if (Status s = runToEnd(db, piece, Activity::Schema); !s.ok())
            return s;
    }
    return Status::success();
}

Status removeRoutine(sqlite3 *db, int64_t procid)
{
    for (const char *sql : {"DELETE FROM sysprocbody WHERE procid = ?1", "DELETE FROM sysprocedures WHERE procid = ?1"}) {
        SqliteStatement remove(db, sql);
        remove.bind(1, procid);
        if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
            return s;
    }
    return Status::success();
}

} // namespace tsn::engine
