// The client locale of a test: CLIENT_LOCALE (and DB_LOCALE) set before the default locale environment
// is initialised again, and the built-in default restored afterwards.
#ifndef TSN_TESTS_OBJIF_LOCALE_FIXTURE_H
#define TSN_TESTS_OBJIF_LOCALE_FIXTURE_H

#include <cstdlib>

#include "envtable.h"
#include "genlib/locale/rirenv.h"

namespace objif_test {

// Makes the default environment use the client locale (nullptr: the built-in default) with the database
// locale (nullptr: unset); false when the locale does not load.
inline bool useLocale(const char *clientLocale, const char *dbLocale = nullptr)
{
    for (const char *name : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LANG", "LC_ALL", "LC_CTYPE", "LC_COLLATE"})
        unsetenv(name);
    if (clientLocale != nullptr)
        setenv("CLIENT_LOCALE", clientLocale, 1);
    if (dbLocale != nullptr)
        setenv("DB_LOCALE", dbLocale, 1);
    gFreeEVars();
    FreeAllRirEnv();
    return chkglsinit() == 0 && tsn_get_gl_locale_thread() != nullptr;
}

// The locales the string and locale tests run in.
struct LocaleCase {
    const char *name;
    bool singleByte;
};

inline constexpr LocaleCase kLocales[] = {
    {"en_US.8859-1", true},
    {"en_US.utf8", false},
    {"ja_JP.ujis", false},
    {"ja_JP.utf8", false},
};

} // namespace objif_test

#endif // TSN_TESTS_OBJIF_LOCALE_FIXTURE_H
