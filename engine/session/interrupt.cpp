/*
 * The progress handler that lets a client's break stop a running statement (see interrupt.h).
 */
#include "engine/session/interrupt.h"

#include "engine/session/sqlfunctions.h"

namespace tsn::engine {
namespace {

// A few microseconds of work between two questions: a break stops a statement at once, and a statement
// that nobody interrupts pays one call and a test per that many steps.
constexpr int kStepsBetweenQuestions = 1000;

// SQLite undoes the whole transaction, not only the statement, when a statement that writes is stopped
// inside one: the earlier statements of the transaction would be lost while the client still counts on
// them, so such a statement runs to its end.
bool writesInsideTransaction(sqlite3 *db)
{
    if (db == nullptr || sqlite3_get_autocommit(db) != 0)
        return false;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s) != 0 && sqlite3_stmt_readonly(s) == 0)
            return true;
    return false;
}

int onProgress(void *argument)
{
    auto *context = static_cast<ConnectionContext *>(argument);
    if (context->interrupts == nullptr || !context->interrupts->requested())
        return 0;
    return writesInsideTransaction(context->watched) ? 0 : 1;
}

} // namespace

void watchInterrupts(sqlite3 *db, ConnectionContext *context)
{
    context->watched = db;
    sqlite3_progress_handler(db, kStepsBetweenQuestions, onProgress, context);
}

} // namespace tsn::engine
