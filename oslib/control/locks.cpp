// Lock, condition and sleep wrappers of the association layer. The runtime runs in the caller's single
// thread, so every lock and condition operation succeeds and does nothing; the names callers give are
// labels only.

#include <unistd.h>

#include "oslib/control/ostcb.h"

extern "C" {

int tsnOS_mutexInit(tsnOS_mutex_t *, const char *, int) { return 0; }
int tsnOS_mutexDestroy(tsnOS_mutex_t) { return 0; }
int tsnOS_mutexLock(tsnOS_mutex_t) { return 0; }
int tsnOS_mutexTryLock(tsnOS_mutex_t) { return 0; }
int tsnOS_mutexUnLock(tsnOS_mutex_t) { return 0; }

int tsnOS_condInit(tsnOS_cond_t *cond, const char *)
{
    if (cond)
        *cond = nullptr;
    return 0;
}
int tsnOS_condWait(tsnOS_cond_t, tsnOS_mutex_t) { return 0; }
int tsnOS_condSignal(tsnOS_cond_t) { return 0; }
int tsnOS_condDestroy(tsnOS_cond_t) { return 0; }

int tsnOS_recursive_mutexInit(tsnOS_mutex_t *, const char *, int) { return 0; }
int tsnOS_recursive_mutexLock(tsnOS_mutex_t) { return 0; }
int tsnOS_recursive_mutexUnLock(tsnOS_mutex_t) { return 0; }
int tsnOS_recursive_mutexDestroy(tsnOS_mutex_t) { return 0; }

int tsnOS_sleep(int seconds)
{
    if (seconds > 0)
        sleep(static_cast<unsigned>(seconds));
    return 0;
}

} // extern "C"
