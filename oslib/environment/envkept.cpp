// The kept answer of a variable's presence (envkept.h). A change the program makes to the process
// environment through setenv, unsetenv or putenv moves its array, its end or its last entry, or replaces the
// variable's own entry, each of which the check compares; only a run of such calls that restores all four
// while adding or removing the variable elsewhere in the array would pass unseen.
#include "oslib/environment/envkept.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "oslib/environment/envinternal.h"
#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"

namespace {

std::atomic<uint64_t> changes{0};

} // namespace

namespace tsn::env {

void noteChange() { changes.fetch_add(1, std::memory_order_release); }

uint64_t changeCount() { return changes.load(std::memory_order_acquire); }

bool KeptPresence::stillValid(char **environment, const void *localeEnv, const char *copy) const
{
    if (!kept_ || changes_ != changeCount() || environment != environment_ || copy != copy_ || localeEnv != localeEnv_)
        return false;
    if (environment == nullptr)
        return true;
    return environment[count_] == nullptr && (count_ == 0 || environment[count_ - 1] == last_) &&
           (index_ < 0 || environment[index_] == entry_);
}

void KeptPresence::markProcessEnvironment(char **environment)
{
    environment_ = environment;
    count_ = 0;
    index_ = -1;
    if (environment == nullptr)
        return;
    const size_t length = std::strlen(name_);
    for (; environment[count_] != nullptr; ++count_) {
        const char *entry = environment[count_];
        if (index_ < 0 && std::strncmp(entry, name_, length) == 0 && entry[length] == '=') {
            index_ = static_cast<ptrdiff_t>(count_);
            entry_ = entry;
        }
    }
    last_ = count_ > 0 ? environment[count_ - 1] : nullptr;
}

bool KeptPresence::isSet()
{
    RirEnv *env = CheckRirEnv();
    const char *copy = copySetting_ >= 0 ? env->settings->setting[copySetting_] : nullptr;
    {
        // The process environment is read under the table's hold, as gfeputenv changes it under the same hold
        // (the locale environment is asked for before the hold is taken).
        TSN_ENV_TABLE_LOCK();
        if (stillValid(environ, env, copy)) {
            gerrno = error_;
            return answer_;
        }
    }
    // The count is read before the lookup, so that a change made while it runs makes the next call look again.
    const uint64_t before = changeCount();
    answer_ = idx_ggetenv(name_, position_) != nullptr;
    error_ = gerrno;
    {
        TSN_ENV_TABLE_LOCK();
        markProcessEnvironment(environ);
    }
    // The lookup may have made the locale environment current or built the table: read both after it.
    env = CheckRirEnv();
    localeEnv_ = env;
    copy_ = copySetting_ >= 0 ? env->settings->setting[copySetting_] : nullptr;
    changes_ = before;
    kept_ = true;
    return answer_;
}

} // namespace tsn::env
