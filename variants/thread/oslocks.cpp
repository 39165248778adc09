// The OS layer's locks, conditions and thread calls in the thread-safe runtime: the association layer's
// mutexes and the process-wide ones of Init_keys exclude for real, over POSIX threads. A handle is the
// address of the object made for it; a null handle (never made) locks as nothing, as in the ordinary build.
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "genlib/thread/alltcb.h"
#include "oslib/control/ostcb.h"

namespace {

pthread_mutex_t *mutexOf(tsnOS_mutex_t handle)
{
    return static_cast<pthread_mutex_t *>(handle);
}

// The handle is written only after every step has succeeded, so a failed call leaves the caller's
// variable as it was and frees its own memory.
int makeMutex(tsnOS_mutex_t *handle, int type)
{
    auto *mutex = static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
    pthread_mutexattr_t attributes;
    if (mutex == nullptr || pthread_mutexattr_init(&attributes) != 0) {
        std::free(mutex);
        return -1;
    }
    int result = pthread_mutexattr_settype(&attributes, type);
    if (result == 0)
        result = pthread_mutex_init(mutex, &attributes);
    // The attributes are needed only while the mutex is being made, so they are destroyed on
    // success and failure alike; the mutex keeps its type.
    pthread_mutexattr_destroy(&attributes);
    if (result != 0) {
        std::free(mutex);
        return -1;
    }
    *handle = mutex;
    return 0;
}

// The handle comes by value, so the caller's variable still holds the freed address afterwards and
// must be cleared there, as destroy() in threadkeys.cpp does. No thread may hold the mutex or wait
// for it at this point.
int destroyMutex(tsnOS_mutex_t handle)
{
    if (handle != nullptr) {
        pthread_mutex_destroy(mutexOf(handle));
        std::free(handle);
    }
    return 0;
}

int lock(tsnOS_mutex_t handle)
{
    // The whole || expression is the condition of ?:, so a null handle gives 0 without a lock, and
    // any pthread error code becomes -1.
    return handle == nullptr || pthread_mutex_lock(mutexOf(handle)) == 0 ? 0 : -1;
}

int unlock(tsnOS_mutex_t handle)
{
    return handle == nullptr || pthread_mutex_unlock(mutexOf(handle)) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int tsnOS_mutexInit(tsnOS_mutex_t *mutex, const char *, int)
{
    // A lock taken again by its holder fails at once instead of hanging the thread.
    return makeMutex(mutex, PTHREAD_MUTEX_ERRORCHECK);
}

int tsnOS_mutexDestroy(tsnOS_mutex_t mutex)
{
    return destroyMutex(mutex);
}

int tsnOS_mutexLock(tsnOS_mutex_t mutex)
{
    return lock(mutex);
}

int tsnOS_mutexTryLock(tsnOS_mutex_t mutex)
{
    // A mutex that is already held and a real error both give -1; the caller cannot tell them
    // apart.
    return mutex == nullptr || pthread_mutex_trylock(mutexOf(mutex)) == 0 ? 0 : -1;
}

int tsnOS_mutexUnLock(tsnOS_mutex_t mutex)
{
    return unlock(mutex);
}

// Each successful lock needs its own unlock: after two locks and one unlock the thread still holds
// the mutex.
int tsnOS_recursive_mutexInit(tsnOS_mutex_t *mutex, const char *, int)
{
    return makeMutex(mutex, PTHREAD_MUTEX_RECURSIVE);
}

int tsnOS_recursive_mutexLock(tsnOS_mutex_t mutex)
{
    return lock(mutex);
}

int tsnOS_recursive_mutexUnLock(tsnOS_mutex_t mutex)
{
    return unlock(mutex);
}

int tsnOS_recursive_mutexDestroy(tsnOS_mutex_t mutex)
{
    return destroyMutex(mutex);
}

int tsnOS_condInit(tsnOS_cond_t *cond, const char *)
{
    auto *made = static_cast<pthread_cond_t *>(std::malloc(sizeof(pthread_cond_t)));
    if (made == nullptr || pthread_cond_init(made, nullptr) != 0) {
        std::free(made);
        return -1;
    }
    *cond = made;
    return 0;
}

// The caller must hold the mutex, which is released during the wait and held again on return.
// Wake-ups can be spurious, so the awaited state has to be tested again; with either handle null
// the call returns 0 at once.
int tsnOS_condWait(tsnOS_cond_t cond, tsnOS_mutex_t mutex)
{
    if (cond == nullptr || mutex == nullptr)
        return 0;
    return pthread_cond_wait(static_cast<pthread_cond_t *>(cond), mutexOf(mutex)) == 0 ? 0 : -1;
}

int tsnOS_condSignal(tsnOS_cond_t cond)
{
    return cond == nullptr || pthread_cond_signal(static_cast<pthread_cond_t *>(cond)) == 0 ? 0 : -1;
}

int tsnOS_condDestroy(tsnOS_cond_t cond)
{
    if (cond != nullptr) {
        pthread_cond_destroy(static_cast<pthread_cond_t *>(cond));
        std::free(cond);
    }
    return 0;
}

int tsnOS_sleep(int seconds)
{
    // Without this test, -1 would turn into 4294967295 seconds in the cast.
    if (seconds > 0)
        sleep(static_cast<unsigned>(seconds));
    return 0;
}

// The destructor runs at thread exit only for a non-null value, which is why FreeAllTcbs clears
// its key after freeing the record.
int tsnOS_th_keycreate(tsnOS_key_t *key, void (*destructor)(void *))
{
    pthread_key_t made;
    if (pthread_key_create(&made, destructor) != 0)
        return -1;
    *key = made;
    return 0;
}

void *tsnOS_th_getspecific(tsnOS_key_t key)
{
    return pthread_getspecific(key);
}

int tsnOS_th_setspecific(tsnOS_key_t key, const void *value)
{
    return pthread_setspecific(key, value) == 0 ? 0 : -1;
}

// Unlike tsnOS_mutexLock, a null mutex is a failure here, so _sqLockList and _sqLockGlobal report
// an error when the mutex was never made.
int tsnOS_thread_mutexLock(tsnOS_mutex_t mutex)
{
    return mutex != nullptr && pthread_mutex_lock(mutexOf(mutex)) == 0 ? 0 : -1;
}

int tsnOS_thread_mutexUnLock(tsnOS_mutex_t mutex)
{
    return mutex != nullptr && pthread_mutex_unlock(mutexOf(mutex)) == 0 ? 0 : -1;
}

}  // extern "C"
