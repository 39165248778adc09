// Building the environment table (greadenv): built-in defaults, the caller's additional rows, the
// system file "$RIRAVAROVIR/etc/tessaran.rc", the user's "$HOME/.tessaran" (home from the password
// entry), and the locale variables derived from LANG when the old NLS mode (DBNLS 1 or 2) is on.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "oslib/environment/envinternal.h"
#include "oslib/environment/envkept.h"
#include "oslib/control/ostcb.h"

namespace {

using namespace tsn::env;

constexpr const char *kSystemFile = "etc/tessaran.rc";
constexpr const char *kUserFile = ".tessaran";
constexpr const char *kDefaultNlsLocale = "en_US.819";

// The locale categories that the NLS mode fills from LANG, in this order.
struct NlsVariable {
    const char *name;
    unsigned fileFlag;
};
constexpr NlsVariable kNlsVariables[] = {
    {"LC_COLLATE", kFlagLcCollate}, {"LC_CTYPE", kFlagLcCtype}, {"LC_MONETARY", kFlagLcMonetary},
    {"LC_NUMERIC", kFlagLcNumeric}, {"LC_TIME", kFlagLcTime},
};

bool isNlsModeValue(const char *v) { return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "2") == 0); }

// Copies the built-in rows and sets their defaults; false (table discarded) when memory runs out.
bool lddefenv()
{
    RunTable &t = runTable();
    t.rows = static_cast<evar *>(std::calloc(static_cast<size_t>(Num_DVals), sizeof(evar)));
    if (!t.rows)
        return false;
    t.count = Num_DVals;
    for (int i = 0; i < Num_DVals; ++i) {
        evar &row = t.rows[i];
        row.name = strdup(Tes_DVals[i].name);
        row.position = i;
        row.maxlen = Tes_DVals[i].maxlen;
        if (!row.name || ginsenv(row.name, Tes_DVals[i].defval, &row) != 0)
            return false;
    }
    return true;
}

// Appends the caller's additional rows: 0, -2 (the table is then discarded), or the error of a default.
int ldudefenv()
{
    const dvar *extra = userDefinedRows();
    if (!extra)
        return 0;
    int n = 0;
    while (extra[n].name)
        ++n;
    RunTable &t = runTable();
    auto *grown = static_cast<evar *>(std::realloc(t.rows, sizeof(evar) * static_cast<size_t>(t.count + n)));
    if (!grown) {
        gFreeEVars();
        return TSN_ENV_ENOMEM;
    }
    std::memset(grown + t.count, 0, sizeof(evar) * static_cast<size_t>(n));
    t.rows = grown;
    for (int i = 0; i < n; ++i) {
        evar &row = t.rows[t.count];
        row.name = strdup(extra[i].name);
        row.position = -1;
        row.maxlen = extra[i].maxlen;
        if (!row.name)
            return TSN_ENV_ENOMEM;
        ++t.count;
        int r = ginsenv(row.name, extra[i].defval, &row);
        if (r != 0)
            return r;
    }
    return 0;
}

// The names of ENVIGNORE (colon-separated; empty names skipped).
void ignoreenv(NameList &ignore)
{
    const char *v = std::getenv("ENVIGNORE");
    if (!v)
        return;
    std::string_view rest(v);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view name = rest.substr(0, colon);
        if (!name.empty())
            ignore.emplace_back(name);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
}

// LANG for the NLS derivation: the process value when set and not empty, else a configuration file's.
const char *glangevar(unsigned flags)
{
    const char *v = std::getenv("LANG");
    if (v && *v)
        return v;
    if (flags & kFlagLang) {
        const evar *row = search_evar("LANG");
        return row ? row->value : nullptr;
    }
    return nullptr;
}

// Fills one LC_ row from LANG unless a configuration file set it (and the process does not); an empty
// process value is replaced by the row's.
int gnlsenv(const NlsVariable &var, const char *lang, unsigned flags)
{
    const char *processValue = std::getenv(var.name);
    bool processHasValue = processValue && *processValue;
    int r = 0;
    if (processHasValue || !(flags & var.fileFlag))
        r = ginsenv(var.name, lang ? lang : kDefaultNlsLocale, nullptr);
    if (r != 0 || !processValue || processHasValue)
        return r;
    // An empty process value would hide the effective one (from a file or LANG) at lookup, so it is
    // rewritten there.
    const evar *row = search_evar(var.name);
    return gfeputenv(var.name, row && row->value ? row->value : "");
}

int gnlsevar(unsigned flags)
{
    const char *lang = glangevar(flags);
    for (const NlsVariable &var : kNlsVariables) {
        int r = gnlsenv(var, lang, flags);
        if (r != 0)
            return r;
    }
    return 0;
}

int buildTable()
{
    if (!lddefenv()) {
        gFreeEVars();
        return TSN_ENV_ENOMEM;
    }
    int r = ldudefenv();
    if (r != 0)
        return r;
    NameList ignore;
    ignoreenv(ignore);
    unsigned flags = 0;

    const char *dir = std::getenv("RIRAVAROVIR");
    std::string systemPath = std::string(dir != nullptr && dir[0] != '\0' ? dir : Tes_DVals[TSN_ENV_RIRAVAROVIR].defval) + "/" + kSystemFile;
    r = ldcffile(systemPath.c_str(), ignore, flags);
    if (r != 0 && r != TSN_ENV_ETOOLONG)
        return TSN_ENV_ENOMEM;

    char *home = ggethomepath();
    std::string userPath = home ? std::string(home) + "/" + kUserFile : std::string(kUserFile);
    std::free(home);
    r = ldcffile(userPath.c_str(), ignore, flags);
    if (r != 0 && r != TSN_ENV_ETOOLONG)
        return r;

    if (isNlsModeValue(std::getenv("DBNLS")) || (flags & kFlagDbnls))
        return gnlsevar(flags);
    return r;
}

} // namespace

extern "C" {

int greadenv(void)
{
    if (!CheckOsInit())
        return TSN_ENV_ENOMEM;
    TSN_ENV_TABLE_LOCK();
    if (runTable().rows)
        return 0;
    // A table built even in part changes what the lookups find.
    int r = TSN_ENV_ENOMEM;
    try {
        r = buildTable();
    } catch (const std::bad_alloc &) {
    }
    noteChange();
    return r;
}

} // extern "C"
