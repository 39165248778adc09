/*
 * A hold, for one scope, of one of the process-wide mutexes that the thread-safe runtime makes for the
 * tables its units share (Init_keys: ldxtbl_mutex for the SQLSTATE map, and the others of alltcb.h).
 *
 * Units of both builds write TSN_UNIT_LOCK(ldxtbl_mutex) around their shared state: in the thread-safe
 * build it holds the mutex until the scope ends, in the ordinary build (one thread, no locking cost) it
 * is nothing, and the mutex's name is never looked at.
 */
#ifndef TSN_GENLIB_THREAD_UNITLOCK_H
#define TSN_GENLIB_THREAD_UNITLOCK_H

#ifdef TSN_THREADSAFE

#include "genlib/thread/alltcb.h"

namespace tsn::thread {

class UnitLock {
public:
    // The process's mutexes are made first, whoever comes first: threads whose first runtime call
    // meets here must all find the mutex made. When they cannot be made the hold is nothing.
    explicit UnitLock(const tsnOS_mutex_t &mutex)
        : mutex_(tsn_thread_keys() == 0 ? mutex : nullptr), held_(mutex_ != nullptr && tsnOS_mutexLock(mutex_) == 0)
    {
    }
    ~UnitLock()
    {
        if (held_)
            tsnOS_mutexUnLock(mutex_);
    }
    UnitLock(const UnitLock &) = delete;
    UnitLock &operator=(const UnitLock &) = delete;

private:
    tsnOS_mutex_t mutex_;
    bool held_;
};

}  // namespace tsn::thread

#define TSN_UNIT_LOCK_NAME2(line) tsn_unit_lock_##line
#define TSN_UNIT_LOCK_NAME(line) TSN_UNIT_LOCK_NAME2(line)
#define TSN_UNIT_LOCK(mutex) const ::tsn::thread::UnitLock TSN_UNIT_LOCK_NAME(__LINE__)(mutex)

#else

#define TSN_UNIT_LOCK(mutex) static_cast<void>(0)

#endif

#endif
