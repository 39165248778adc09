// envkept.h: whether a variable is set, as idx_ggetenv finds it, answered again without the lookup while
// nothing it depends on has changed: the table and the process environment as the library's setters change
// them (a count they raise), the process environment as the program may change it behind them (its array,
// its length, its last entry and the variable's own entry), and the current locale environment's copy.
#ifndef TSN_OSLIB_ENVKEPT_H
#define TSN_OSLIB_ENVKEPT_H

#include <cstddef>
#include <cstdint>

namespace tsn::env {

// Raised by every change the library makes to the table or the process environment.
void noteChange();
uint64_t changeCount();

// One variable's answer, kept per thread by its user (each thread has its own locale environment).
class KeptPresence {
public:
    // copySetting: the locale environment's index (RIRENV_*) of the variable's copy, or -1 for none.
    KeptPresence(const char *name, int position, int copySetting)
        : name_(name), position_(position), copySetting_(copySetting)
    {
    }
    // idx_ggetenv(name, position) != NULL, with gerrno as that lookup leaves it.
    bool isSet();

private:
    bool stillValid(char **environment, const void *localeEnv, const char *copy) const;
    void markProcessEnvironment(char **environment);

    const char *name_;
    int position_;
    int copySetting_;
    bool kept_ = false;
    bool answer_ = false;
    int error_ = 0;
    uint64_t changes_ = 0;
    char **environment_ = nullptr;
    size_t count_ = 0;
    const char *last_ = nullptr;
    ptrdiff_t index_ = -1; // of the variable's entry, -1 when the process environment lacks it
    const char *entry_ = nullptr;
    const void *localeEnv_ = nullptr;
    const char *copy_ = nullptr;
};

} // namespace tsn::env

#endif
