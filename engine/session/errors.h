/*
 * The translation of SQLite's failures into the error numbers the engine's SQL core reports.
 *
 * The numbers are the ones a client of this product family expects for each condition; their names
 * (errnum::, "errnums.h") and texts are in data/msg/ (engine.txt for those only the server reports).
 * Conversion errors of values reuse the numbers of the client's value library (-12xx), since the
 * condition is the same.
 */
#ifndef TSN_ENGINE_ERRORS_H
#define TSN_ENGINE_ERRORS_H

#include <sqlite3.h>

#include <string_view>

#include "engine/sqlcore.h"

namespace tsn::engine {

// What a statement was doing when SQLite failed; chooses the number of failures without a number of
// their own (a lock, a full disk).
enum class Activity { Prepare, Read, Insert, Update, Delete, Schema };

// The Status for SQLite's result code rc with its message (sqlite3_errmsg), for the given activity.
// pendingConversion is the conversion error that a type check recorded while the statement ran (0 when
// none): a failed type check reports it. systemErrno is the system error behind an I/O failure
// (sqlite3_system_errno), which tells a full disk or a file-size limit from other I/O errors.
Status fromSqlite(int rc, std::string_view message, Activity activity, int pendingConversion = 0,
                  int systemErrno = 0);

} // namespace tsn::engine

#endif // TSN_ENGINE_ERRORS_H
