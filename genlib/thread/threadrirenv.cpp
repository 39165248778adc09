// The current locale environment per thread: while the process has one environment every thread shares
// rir_env; once connections have made more, each thread's record names the one it works in.
#include "genlib/locale/rirenv.h"
#include "genlib/thread/alltcb.h"

namespace {

int environmentsInUse()
{
    return __atomic_load_n(&glsenv_count, __ATOMIC_ACQUIRE);
}

// The thread's environment, rir_env until the thread chooses another.
RirEnv *slotEnvironment(Alltcb *record)
{
    if (record->slot[ALLTCB_RIRENV] == nullptr)
        record->slot[ALLTCB_RIRENV] = &rir_env;
    return static_cast<RirEnv *>(record->slot[ALLTCB_RIRENV]);
}

}  // namespace

extern "C" {

RirEnv *CheckRirEnv(void)
{
    if (environmentsInUse() == 1)
        return &rir_env;
    Alltcb *record = CheckAlltcbInit();
    if (record == nullptr)
        return &rir_env;
    const bool wasEmpty = record->slot[ALLTCB_RIRENV] == nullptr;
    RirEnv *env = slotEnvironment(record);
    if (wasEmpty && environmentsInUse() == 0) {
        if (tsnOS_recursive_mutexLock(rir_env_mutex) == 0 && environmentsInUse() == 0) {
            __atomic_store_n(&glsenv_count, 1, __ATOMIC_RELEASE);
            RirEnvChanged();
        }
        tsnOS_recursive_mutexUnLock(rir_env_mutex);
    }
    return env;
}

RirEnv *SetRirEnv(RirEnv *env)
{
    if (environmentsInUse() == 1 && env == &rir_env)
        return env;
    if (Alltcb *record = CheckAlltcbInit(); record != nullptr && record->slot[ALLTCB_RIRENV] != env) {
        record->slot[ALLTCB_RIRENV] = env;
        RirEnvChanged();
    }
    return env;
}

RirEnv *tsn_get_glsenv_thread(void)
{
    if (environmentsInUse() == 1)
        return &rir_env;
    Alltcb *record = CheckAlltcbInit();
    return record != nullptr ? slotEnvironment(record) : nullptr;
}

gl_locale_obj *tsn_get_gl_locale_thread(void)
{
    RirEnv *env = tsn_get_glsenv_thread();
    return env != nullptr ? env->locale : nullptr;
}

RirEnvLocale *CheckSaveAreaInit(void)
{
    int created = 0;
    void *area = nullptr;
    if (CheckAlltcbInit() == nullptr || get_thread_context(&created, ALLTCB_SAVEAREA, &area) != 0)
        return nullptr;
    return static_cast<RirEnvLocale *>(area);
}

int RirEnvListLock(void)
{
    return tsnOS_recursive_mutexLock(rir_env_mutex);
}

int RirEnvListUnlock(void)
{
    return tsnOS_recursive_mutexUnLock(rir_env_mutex);
}

}  // extern "C"
