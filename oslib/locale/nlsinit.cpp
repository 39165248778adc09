// DBNLS-driven set-up of the process locale categories: when DBNLS is "1" or "2" the categories follow
// the environment variables of the same names, and the character classes are reloaded with LC_CTYPE.

#include <clocale>
#include <cstring>

#include "envtable.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"

namespace {

// One category of the NLS set-up: its variable, its C category and the code its failure becomes.
struct NlsCategory {
    const char *variable;
    int category;
    int failure;
};

constexpr NlsCategory kNlsCategories[] = {
    {"LC_COLLATE", LC_COLLATE, 0}, // passes its own code on
    {"LC_CTYPE", LC_CTYPE, errnum::kNoCtypeLocale},
    {"LC_MONETARY", LC_MONETARY, errnum::kNoMonetaryLocale},
    {"LC_NUMERIC", LC_NUMERIC, errnum::kNoNumericLocale},
    {"LC_TIME", LC_TIME, errnum::kNoTimeLocale},
};

} // namespace

extern "C" {

int DBNLSset(void)
{
    const char *v = idx_ggetenv("DBNLS", TSN_ENV_DBNLS);
    if (v && std::strcmp(v, "1") == 0)
        return 1;
    if (v && std::strcmp(v, "2") == 0)
        return 2;
    return 0;
}

char *_osetcollate(const char *locale_name, int *code)
{
    char *r = std::setlocale(LC_COLLATE, locale_name);
    if (code)
        *code = r ? 0 : errnum::kNoCollateLocale;
    return r;
}

int _setnlslocale(const char *variable, int category, int)
{
    if (!CheckOsInit())
        return errnum::kNoMemory;
    const char *name = ggetenv(variable);
    if (!name)
        return 0; // an unset variable leaves the category as it is
    if (category == LC_CTYPE)
        return rldnlsctype(name) == 0 ? 0 : -1;
    if (category == LC_COLLATE) {
        int code = 0;
        _osetcollate(name, &code);
        return code;
    }
    return std::setlocale(category, name) ? 0 : -1;
}

int _setallocale(int mode)
{
    for (const NlsCategory &c : kNlsCategories) {
        int r = _setnlslocale(c.variable, c.category, mode);
        if (r == 0)
            continue;
        return (r == -1 && c.failure != 0) ? c.failure : r;
    }
    return 0;
}

int _nlsinit(void)
{
    ostcb *block = CheckOsInit();
    if (!block)
        return errnum::kNoMemory;
    int mode = DBNLSset();
    int r = _setallocale(0);
    if (r != 0)
        return r;
    if (mode != 0)
        block->nls_flags |= OSTCB_NLS_CATEGORIES;
    return mode;
}

int _nlsinit_be(void)
{
    int r = _nlsinit();
    if (r > 0)
        OS_resetlang(0);
    return r;
}

} // extern "C"
