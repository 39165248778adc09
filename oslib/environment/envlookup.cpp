// Lookups of the environment table in their order of precedence: the process environment, then the
// current locale environment's copies of the 14 locale variables, then the table (user file, system
// file, default), which is built the first time a lookup reaches it.

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oslib/environment/envinternal.h"
#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"

namespace {

using namespace tsn::env;

// The process environment's value of name. Read under the table's hold, as gfeputenv changes the
// environment; the text itself stays valid (what gfeputenv hands over is kept for the life of the process).
char *processValue(const char *name)
{
    TSN_ENV_TABLE_LOCK();
    return std::getenv(name);
}

// The locale variables whose copies the locale environment keeps, with the index of each copy.
struct LocaleCopy {
    const char *name;
    int setting;
    size_t length = std::char_traits<char>::length(name);
};
constexpr LocaleCopy kLocaleCopies[] = {
    {"CLIENT_LOCALE", RIRENV_CLIENT_LOCALE}, {"DB_LOCALE", RIRENV_DB_LOCALE},
    {"DBNLS", RIRENV_DBNLS},                 {"DBLANG", RIRENV_DBLANG},
    {"LC_CTYPE", RIRENV_LC_CTYPE},           {"LC_COLLATE", RIRENV_LC_COLLATE},
    {"LC_NUMERIC", RIRENV_LC_NUMERIC},       {"LC_MONETARY", RIRENV_LC_MONETARY},
    {"DBMONEY", RIRENV_DBMONEY},             {"LC_TIME", RIRENV_LC_TIME},
    {"DBTIME", RIRENV_DBTIME},               {"DBDATE", RIRENV_DBDATE},
    {"GL_DATE", RIRENV_GL_DATE},             {"GL_DATETIME", RIRENV_GL_DATETIME},
};

// Process-environment values converted to the client code set, by name. A value handed out stays valid
// for the life of the process: a lookup that converts the same text again hands out the kept copy, and a
// copy that a changed variable replaces is kept too, since another thread may still be reading it.
struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};
using OwnedText = std::unique_ptr<char, FreeDeleter>;
struct ConvertedValues {
    std::map<std::string, OwnedText> current;
    std::vector<OwnedText> replaced;
};
ConvertedValues &convertedValues()
{
    static ConvertedValues values;
    return values;
}

// Keeps converted (taken over) as name's converted value: the copy to hand out.
char *keepConverted(const char *name, char *converted)
{
    OwnedText taken(converted);
    TSN_ENV_TABLE_LOCK();
    ConvertedValues &values = convertedValues();
    OwnedText &slot = values.current[name];
    if (slot && std::strcmp(slot.get(), converted) == 0)
        return slot.get();
    if (slot)
        values.replaced.push_back(std::move(slot));
    slot = std::move(taken);
    return slot.get();
}

// The maximum length of the built-in row for name (the row at position when it is one), 0 for none.
int builtinMaxLength(const char *name, int position)
{
    if (position >= 0 && position < Num_DVals)
        return Tes_DVals[position].maxlen;
    int max = ggetmaxlenbyname(name);
    return max > 0 ? max : 0;
}

// A process value within its row's maximum, else nullptr with gerrno -4.
char *checkedLength(const char *name, int position, char *value)
{
    int max = builtinMaxLength(name, position);
    if (max > 0 && std::strlen(value) > static_cast<size_t>(max)) {
        gerrno = TSN_ENV_ETOOLONG;
        return nullptr;
    }
    return value;
}

// The process value converted to the client code set when a conversion exists and it needs one.
char *convertedProcessValue(const char *name, char *value)
{
    gl_cv_desc *cv = CheckRirEnv()->settings->cv_fs_to_client;
    if (!cv || !is8bitstr(value))
        return value;
    char *converted = nullptr;
    if (gcv_malloc(cv, value, nullptr, &converted) < 0 || !converted)
        return value; // the unconverted value is better than none
    try {
        return keepConverted(name, converted);
    } catch (const std::bad_alloc &) {
        return value; // keepConverted has freed the copy
    }
}

evar *findRow(const char *name, int position)
{
    RunTable &t = runTable();
    if (position == -1)
        return search_evar(name);
    if (position < 0 || position >= t.count)
        return nullptr;
    const evar &row = t.rows[position];
    if (row.name && row.position == position)
        return &t.rows[position]; // positions are trusted: no name comparison
    return search_evar(name);
}

// The process value (converted) or the table's row, after the table is built: the process environment is
// read here when the caller has not read it yet, or when building the table may have changed it (an
// empty LC_ variable is rewritten then).
char *processThenTable(const char *name, int position, bool processUnread)
{
    if (!tableBuilt()) {
        // A table that could not be read whole is still used; only a table that is missing is not.
        int r = greadenv();
        gerrno = 0;
        if (r != 0 && r != TSN_ENV_ETOOLONG)
            return nullptr;
        processUnread = true;
    }
    if (processUnread) {
        if (char *value = processValue(name))
            return checkedLength(name, position, convertedProcessValue(name, value));
    }
    TSN_ENV_TABLE_LOCK();
    const evar *row = findRow(name, position);
    if (!row) {
        gerrno = TSN_ENV_ENOTFOUND;
        return nullptr;
    }
    return row->value;
}

} // namespace

namespace tsn::env {

const char *ggetglsenv(const char *name)
{
    // Every lookup passes here, so names of another length are passed over without comparing letters.
    const size_t length = std::strlen(name);
    for (const LocaleCopy &copy : kLocaleCopies) {
        if (copy.length == length && strcasecmp(copy.name, name) == 0)
            return CheckRirEnv()->settings->setting[copy.setting];
    }
    return nullptr;
}

} // namespace tsn::env

extern "C" {

char *idx_ggetenv2(const char *name, int position)
{
    gerrno = 0;
    if (!name) {
        gerrno = TSN_ENV_ENONAME;
        return nullptr;
    }
    return processThenTable(name, position, true);
}

char *ggetenv2(const char *name) { return idx_ggetenv2(name, -1); }

char *idx_ggetenv(const char *name, int position)
{
    gerrno = 0;
    if (!name) {
        gerrno = TSN_ENV_ENONAME;
        return nullptr;
    }
    if (char *value = processValue(name))
        return checkedLength(name, position, value);
    if (const char *copy = ggetglsenv(name))
        return const_cast<char *>(copy);
    return processThenTable(name, position, false);
}

char *ggetenv(const char *name) { return idx_ggetenv(name, -1); }

char *getsesenv(const char *name) { return idx_ggetenv(name, -1); }

char *ggetenv_oledb(const char *name)
{
    if (!tableBuilt())
        greadenv();
    gerrno = 0;
    if (!name)
        return nullptr;
    if (char *value = processValue(name))
        return value;
    return const_cast<char *>(ggetglsenv(name));
}

} // extern "C"
