// The variable lists that a connection sends to a server: the connection-request list (DBPATH, the
// connect variables and, for a client-side locale environment, the locale variables) and the list sent
// after the connection is made. Values are copies in the database code set.

#include <cstdlib>
#include <cstring>
#include <span>

#include "oslib/environment/envinternal.h"
#include "oslib/locale/localeenv.h"

namespace {

// Sent in every connection request, in this order.
constexpr const char *kConnectVariables[] = {
    "DBDATE",      "DBMONEY",          "DBALSBC",    "DBCONNECT",       "DBCSCONV",         "CLIENT_LOCALE",
    "TESSARANSTACKSIZE", "DBSPACETEMP", "GL_DATE",   "COLLCHAR",        "SLABEL",           "SINGLELEVEL",
    "LKNOTIFY",    "LOCKDOWN",         "NODEFDAC",   "DELIMIDENT",      "SKINHIBIT",        "SKALL",
    "SKSHOW",      "RASHELP",          "STMT_CACHE", "STMT_CACHE_DEBUG", "TSN_LONGID",      "TSN_PAD_VARCHAR",
    "CLNT_PAM_CAPABLE", "TESSARANSERVER", "TESSARANCONTIME",
};
static_assert(std::size(kConnectVariables) == 27);

// The locale variables of the connection request when the NLS mode is on.
constexpr const char *kLocaleVariables[] = {
    "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME",
};

// Sent after the connection is made, in this order (NODEFDAC and TESSARANCONTIME are sent in both lists).
constexpr const char *kSessionVariables[] = {
    "DBTIME",       "DBLANG",         "DBMAXPROC",   "DBTEMP",         "DEBUG",          "DUMPCORE",
    "DUMPDIR",      "DUMPMEM",        "DUMPSHMEM",   "GCORE",          "TSN_NOZEROMDY",  "NOSHMSG",
    "PSORT_DBTEMP", "PSORT_NPROCS",   "SHELL",       "TZ",             "W1",             "W2",
    "NOSORTINDEX",  "SORTINDEX",      "DBUPSPACE",   "SUBQCACHESZ",    "NO_KEYFIRST",    "NO_KEYSTART",
    "NO_PREDPROMOTE", "NO_SUBQF",     "TSN_FLAT_UCSQ", "ANSIOWNER",    "UVIEW_CRTTMP",   "PDQPRIORITY",
    "TSN_DIRECTIVES", "TSN_DW_OPT",   "TSN_NO_OROPT", "TSN_UPDDESC",   "OPTCOMPIND",     "OPTOFC",
    "TESSARANCONRETRY", "TESSARANCONTIME", "TESSARANOPCACHE", "GL_DATETIME", "GL_MATCHES", "SQLSTATS",
    "DBCENTURY",    "PLCONFIG",       "DBANSIWARN",  "PATH",           "CR_LOCKBLOB",    "LOCKSSFU",
    "LIGHT_SCANS",  "SQL_FROM_DBIMPORT", "PLOAD_LO_PATH", "DBTODAY",   "NODEFDAC",       "OPT_GOAL",
    "DEFAULT_ATTACH", "USE_DTENV",    "TRACECUDRARG", "FORCE_DB_DROP", "DC_SESSION_MAX", "TSN_DEF_TABLE_LOCKMODE",
    "TSN_IMPLICIT_TRANSACTION", "FET_BUF_SIZE", "BIG_FET_BUF_SIZE", "GL_USEGLU",
};
static_assert(std::size(kSessionVariables) == 64);

constexpr int kConnectCapacity = 35;
constexpr int kSessionCapacity = 65;

// Marks the end of a list's arrays (one slot past its capacity), so that the free finds every value,
// also one that a caller put into a spare slot.
constexpr char kEndOfList[] = "";

// A copy of value in the database code set; false when memory runs out or the conversion fails.
bool copyForDatabase(const char *value, char **out)
{
    gl_cv_desc *cv = CheckRirEnv()->settings->cv_client_to_db;
    if (!cv) {
        *out = strdup(value);
        return *out != nullptr;
    }
    *out = nullptr;
    return gcv_malloc(cv, value, nullptr, out) >= 0 && *out;
}

class ListBuilder {
public:
    ListBuilder(evlist *list, int capacity) : list_(list), capacity_(capacity) {}

    bool open()
    {
        list_->count = 0;
        list_->names = static_cast<const char **>(std::calloc(static_cast<size_t>(capacity_) + 1, sizeof(char *)));
        list_->values = static_cast<char **>(std::calloc(static_cast<size_t>(capacity_) + 1, sizeof(char *)));
        if (!list_->names || !list_->values)
            return false;
        list_->names[capacity_] = kEndOfList;
        return true;
    }

    // Adds a name with a copy of its value (none for nullptr), converted when convert is set.
    bool add(const char *name, const char *value, bool convert)
    {
        if (list_->count >= capacity_)
            return false;
        char *copy = nullptr;
        if (value && !(convert ? copyForDatabase(value, &copy) : (copy = strdup(value)) != nullptr))
            return false;
        list_->names[list_->count] = name;
        list_->values[list_->count] = copy;
        ++list_->count;
        return true;
    }

    // Adds each variable with its current value; unset ones only when withUnset is set.
    bool addVariables(std::span<const char *const> names, bool withUnset)
    {
        for (const char *name : names) {
            const char *value = idx_ggetenv(name, -1);
            if (!value && !withUnset)
                continue;
            if (!add(name, value, true))
                return false;
        }
        return true;
    }

    int fail()
    {
        _osfreevlist(list_);
        return -1;
    }

private:
    evlist *list_;
    int capacity_;
};

bool isClientEnvironment(const RirEnv *env)
{
    return env->settings->init_mode == 1 && (env->settings->init_done & 1);
}

int buildConnectList(evlist *list, bool withDbpath, const char *dbpath)
{
    ListBuilder b(list, kConnectCapacity);
    bool withUnset = !withDbpath;
    if (!b.open() || !b.add("DBPATH", withDbpath ? dbpath : nullptr, true) ||
        !b.addVariables(kConnectVariables, withUnset))
        return b.fail();
    const RirEnv *env = CheckRirEnv();
    if (!isClientEnvironment(env))
        return 0;
    if (env->settings->dbnls_mode != 0)
        return b.addVariables(kLocaleVariables, withUnset) ? 0 : b.fail();
    const char *dbLocale = idx_ggetenv("DB_LOCALE", TSN_ENV_DB_LOCALE);
    if (dbLocale && !b.add("DB_LOCALE", dbLocale, false))
        return b.fail();
    return 0;
}

} // namespace

extern "C" {

int _oscpevlist_all(evlist *list) { return list ? buildConnectList(list, false, nullptr) : -1; }

int _oscpevlist(evlist *list, const char *dbpath) { return list ? buildConnectList(list, true, dbpath) : -1; }

int _oscsevlist(evlist *list)
{
    if (!list)
        return -1;
    ListBuilder b(list, kSessionCapacity);
    if (!b.open() || !b.addVariables(kSessionVariables, false))
        return b.fail();
    return 0;
}

int evlist_putenv(const char *name, const char *value, evlist *list)
{
    if (!name || !list)
        return -1;
    for (int i = 0; i < list->count; ++i) {
        if (!list->names[i] || std::strcmp(list->names[i], name) != 0)
            continue;
        char *copy = nullptr;
        if (value && !(copy = strdup(value)))
            return -1; // the entry keeps its old value
        std::free(list->values[i]);
        list->values[i] = copy;
        return 0;
    }
    return -1;
}

char *evlist_getenv(const char *name, const evlist *list)
{
    if (!name || !list)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        if (list->names[i] && std::strcmp(list->names[i], name) == 0)
            return list->values[i];
    }
    return nullptr;
}

void _osfreevlist(evlist *list)
{
    if (!list)
        return;
    if (list->values) {
        for (int i = 0; list->names && list->names[i] != kEndOfList; ++i)
            std::free(list->values[i]);
        if (!list->names) {
            for (int i = 0; i < list->count; ++i)
                std::free(list->values[i]);
        }
    }
    std::free(list->names);
    std::free(list->values);
    list->names = nullptr;
    list->values = nullptr;
    list->count = 0;
}

} // extern "C"
