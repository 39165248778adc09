// The database locale settings of the back-end form of the NLS initialisation (Tes_DBVars): LC_CTYPE,
// LC_COLLATE and DBNLS as stored, with the process categories kept in step, and the reset of the
// process environment's date, money, path and NLS variables.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "envtable.h"
#include "oslib/locale/charclass.h"

namespace {

struct DbVars {
    char lc_ctype[65];   // at most 64 characters
    char lc_collate[65];
    char dbnls[5];       // at most 4 characters
};
DbVars Tes_DBVars = {};

// The stored field of a name, with its capacity; nullptr for other names.
char *fieldOf(std::string_view name, size_t *capacity)
{
    struct Field {
        std::string_view name;
        char *text;
        size_t capacity;
    };
    const Field fields[] = {
        {"LC_CTYPE", Tes_DBVars.lc_ctype, sizeof Tes_DBVars.lc_ctype},
        {"LC_COLLATE", Tes_DBVars.lc_collate, sizeof Tes_DBVars.lc_collate},
        {"DBNLS", Tes_DBVars.dbnls, sizeof Tes_DBVars.dbnls},
    };
    for (const Field &f : fields) {
        if (f.name == name) {
            *capacity = f.capacity;
            return f.text;
        }
    }
    return nullptr;
}

// Sets the process category of name to value (LC_COLLATE and LC_CTYPE only): 0 or its error.
int setCategory(std::string_view name, const char *value)
{
    if (name == "LC_COLLATE") {
        int code = 0;
        _osetcollate(value, &code);
        return code;
    }
    if (name == "LC_CTYPE")
        return rldnlsctype(value);
    return 0;
}

// Static slots of the reset variables that are handed to the process environment.
char resetDbnls[] = "DBNLS=0";
char resetDbpath[] = "DBPATH=.";
char resetSlots[2][100];

} // namespace

extern "C" {

int OS_setlang(const char *name, const char *value)
{
    if (!name)
        return 0;
    size_t capacity = 0;
    char *field = fieldOf(name, &capacity);
    if (!field)
        return 0;
    const char *text = value ? value : "";
    // A value that does not fit its field is refused whole: nothing is stored and no category changes.
    if (std::strlen(text) >= capacity)
        return TSN_ENV_ETOOLONG;
    if (std::string_view(name) == "LC_COLLATE" && value) {
        int r = setCategory(name, value);
        if (r != 0)
            return r;
    }
    std::memcpy(field, text, std::strlen(text) + 1);
    if (std::string_view(name) == "LC_CTYPE" && value)
        return setCategory(name, value);
    return 0;
}

int OS_resetlang(int flag)
{
    struct Setting {
        const char *name;
        const char *fallback;
    };
    constexpr Setting kSettings[] = {{"DBNLS", "0"}, {"LC_CTYPE", ""}, {"LC_COLLATE", ""}};
    for (const Setting &s : kSettings) {
        const char *value = ggetenv(s.name);
        const char *text = value ? value : s.fallback;
        size_t capacity = 0;
        char *field = fieldOf(s.name, &capacity);
        if (flag != 0 && std::strcmp(field, text) == 0)
            continue;
        if (flag == 0 || !value) {
            // Stored only; an unset category is left as the process has it.
            if (std::strlen(text) >= capacity)
                return TSN_ENV_ETOOLONG;
            std::memcpy(field, text, std::strlen(text) + 1);
            continue;
        }
        int r = OS_setlang(s.name, value);
        if (r != 0)
            return r;
    }
    return 0;
}

char *OS_getlangvar(const char *name)
{
    size_t capacity = 0;
    return name ? fieldOf(name, &capacity) : nullptr;
}

int OS_IsDbEnvSet(void) { return Tes_DBVars.lc_ctype[0] != '\0' ? 1 : 0; }

void _os_clr_env(void)
{
    std::snprintf(resetSlots[0], sizeof resetSlots[0], "DBMONEY=%s", "$.");
    std::snprintf(resetSlots[1], sizeof resetSlots[1], "DBDATE=%s", "MDY4/");
    putenv(resetDbnls);
    putenv(resetSlots[0]);
    putenv(resetSlots[1]);
    putenv(resetDbpath);
}

} // extern "C"
