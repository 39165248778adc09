// A locale environment of the test's choosing for the number and money text tests: the client locale
// and DBMONEY set (or unset) before the default environment is initialised again.
#ifndef TSN_TESTS_GENLIB_NUMTEXT_FIXTURE_H
#define TSN_TESTS_GENLIB_NUMTEXT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>

#include "envtable.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/services/extfunc.h"

namespace numtext_test {

inline RirEnvSettings &settings()
{
    return *CheckRirEnv()->settings;
}

// Makes the default environment use clientLocale (nullptr: the built-in default) and DBMONEY (nullptr:
// unset), and prepares its conventions; false when the locale does not load.
inline bool useLocale(const char *clientLocale, const char *dbmoney)
{
    for (const char *name : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LANG", "LC_ALL", "LC_NUMERIC", "LC_MONETARY"})
        unsetenv(name);
    if (clientLocale != nullptr)
        setenv("CLIENT_LOCALE", clientLocale, 1);
    if (dbmoney != nullptr)
        setenv("DBMONEY", dbmoney, 1);
    else
        unsetenv("DBMONEY");
    gFreeEVars();
    FreeAllRirEnv();
    RirEnvSettings &s = settings();
    std::free(s.setting[RIRENV_DBMONEY]);
    s.setting[RIRENV_DBMONEY] = nullptr;
    s.defaulted &= ~RIRENV_DEFAULTED(RIRENV_DBMONEY);
    s.money_ready = MONEY_NOT_READY;
    if (chkglsinit() != 0)
        return false;
    rmoninit();
    return true;
}

class NumText : public ::testing::Test {
protected:
    void TearDown() override { useLocale(nullptr, nullptr); }
};

} // namespace numtext_test

#endif
