/*
 * Interrupts of a running statement. A client that wants its statement stopped sends a break (the
 * transport's expedited byte); the session hands the SQL core an InterruptSource that tells whether one
 * has come, and SQLite asks it every so many steps of a statement, which then fails with -213.
 */
#ifndef TSN_ENGINE_INTERRUPT_H
#define TSN_ENGINE_INTERRUPT_H

#include <sqlite3.h>

namespace tsn::engine {

class InterruptSource {
public:
    virtual ~InterruptSource() = default;
    // Whether the client asked to stop what runs now; a yes is given once per break. Asked every few
    // thousand SQLite steps, so it must cost next to nothing while nothing has come.
    virtual bool requested() = 0;
};

struct ConnectionContext;

// Makes SQLite ask the context's interrupt source (when it has one) while a statement on db runs, and
// stop the statement with SQLITE_INTERRUPT when it says so, except a statement that writes inside a
// transaction (stopping it would undo the whole transaction), which runs to its end.
void watchInterrupts(sqlite3 *db, ConnectionContext *context);

} // namespace tsn::engine

#endif // TSN_ENGINE_INTERRUPT_H
