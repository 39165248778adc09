// The connection list's lock around one stretch of work. In the ordinary build the hooks do nothing; in
// the thread-safe build a lock or unlock that fails has already recorded -1812 for the thread, and the
// caller then returns through its error path: a lock that could not be taken runs nothing, so the list is
// never searched or changed unguarded; after an unlock that failed the work stands.
#ifndef TSN_SQLI_LISTLOCK_H
#define TSN_SQLI_LISTLOCK_H

#include <utility>

#include "sqli/connection/connection.h"

// Runs work under the list lock: true when both the lock and the unlock succeeded.
template <typename Work>
bool underListLock(Work &&work)
{
    if (_sqLockList() != 0)
        return false;
    std::forward<Work>(work)();
    return _sqUnlockList() == 0;
}

#endif
