// rirenv.cpp: the process's locale environments: the default one, the current one, the list of those
// that connections created, and how a connection finds or makes the environment of its locale settings.

#include <cstdlib>
#include <cstring>
#include <new>

#include "envtable.h"
#include "errnums.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "genlib/values/valinternal.h"
#include "oslib/control/codeplace.h"
#include "oslib/storedforms/padstr.h"

namespace {

constexpr int16_t kClientSide = 1;
constexpr char kDefaultClientLocale[] = "en_US.8859-1";

// The settings in the index order of RirEnvSettings.setting.
constexpr const char *kSettingNames[RIRENV_SETTING_COUNT] = {
    "CLIENT_LOCALE", "DB_LOCALE",   "DBNLS",   "DBLANG", "LANG",   "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC",
    "LC_MONETARY",   "LC_TIME",     "DBTIME",  "DBMONEY", "DBDATE", "GL_DATE", "GL_DATETIME",
};

// A created environment with everything it owns, allocated as one piece: a connection whose
// environment exists also has its own conventions record, so nothing later falls back to the
// process's defaults for want of memory.
struct OwnedEnv {
    RirEnvNode node;
    RirEnv env;
    RirEnvSettings settings;
    local_lconv conventions;
};

void freeSettingCopies(RirEnvSettings &s)
{
    for (char *&copy : s.setting) {
        std::free(copy);
        copy = nullptr;
    }
}

void discard(OwnedEnv *owned)
{
    freeSettingCopies(owned->settings);
    delete owned;
}

bool fieldEqual(const RirEnv &env, const RirEnvLocale &snap, int index)
{
    const int defaulted = env.settings->defaulted & RIRENV_DEFAULTED(index);
    return CompareLocaleField(env.settings->setting[index], defaulted, snap.snap_value[index]) == 0;
}

bool bothHave(const RirEnv &env, const RirEnvLocale &snap, int index)
{
    return env.settings->setting[index] != nullptr && snap.snap_value[index] != nullptr;
}

} // namespace

extern "C" {

RirEnvSettings new_rir_env = [] {
    RirEnvSettings s{};
    s.init_mode = kClientSide;
    s.conventions = &g_lconv_default;
    return s;
}();
RirEnv rir_env = {nullptr, &new_rir_env, {}};
RirEnv *rir_env_global = nullptr;
TSN_ROUND_TRIP_DATA uint64_t rir_env_changes = 1;

void RirEnvChanged(void)
{
    __atomic_add_fetch(&rir_env_changes, 1, __ATOMIC_ACQ_REL);
}
RirEnvNode defRirEnv = {nullptr, &rir_env};
RirEnvNode *RirEnv_List = &defRirEnv;
int glsenv_count = 0;
RirEnvLocale glsenv_savearea_global{};
RirEnvLocale *glsenv_savearea = &glsenv_savearea_global;

#ifndef TSN_THREADSAFE
// The process's choice of environment; the thread-safe build keeps it per thread (genlib/thread).
RirEnv *CheckRirEnv(void)
{
    if (rir_env_global == nullptr) {
        rir_env_global = &rir_env;
        glsenv_count = 1;
        RirEnvChanged();
    }
    return rir_env_global;
}

RirEnv *SetRirEnv(RirEnv *env)
{
    if (env != nullptr && env != rir_env_global) {
        rir_env_global = env;
        RirEnvChanged();
    }
    return env;
}

RirEnv *tsn_get_glsenv_thread(void) { return rir_env_global != nullptr ? rir_env_global : &rir_env; }

gl_locale_obj *tsn_get_gl_locale_thread(void) { return tsn_get_glsenv_thread()->locale; }

RirEnvLocale *CheckSaveAreaInit(void) { return glsenv_savearea; }

int RirEnvListLock(void) { return 0; }

int RirEnvListUnlock(void) { return 0; }
#endif

RirEnvLocale *CreateRirEnvLocale(void)
{
    auto *snap = static_cast<RirEnvLocale *>(std::calloc(1, sizeof(RirEnvLocale)));
    if (snap == nullptr)
        return nullptr;
    for (int i = 0; i < RIRENV_SETTING_COUNT; ++i)
        snap->snap_value[i] = idx_ggetenv2(kSettingNames[i], -1);
    return snap;
}

int CompareLocaleField(const char *own, int defaulted, const char *other)
{
    if (own == nullptr && other == nullptr)
        return 0;
    if (own != nullptr && other == nullptr)
        return defaulted != 0 ? 0 : -1;
    if (own == nullptr || other == nullptr)
        return -1;
    return stcmpri(own, other) == 0 ? 0 : -1;
}

int CompareLocale(const RirEnv *env, const RirEnvLocale *snapshot)
{
    if (snapshot == nullptr)
        return 0;
    if (env == nullptr || env->settings == nullptr)
        return -1;
    const RirEnv &e = *env;
    const RirEnvLocale &snap = *snapshot;
    for (int index : {RIRENV_CLIENT_LOCALE, RIRENV_DB_LOCALE, RIRENV_DBNLS}) {
        if (!fieldEqual(e, snap, index))
            return -1;
    }
    if (bothHave(e, snap, RIRENV_DBNLS)) {
        for (int index : {RIRENV_DBLANG, RIRENV_LANG, RIRENV_LC_CTYPE, RIRENV_LC_COLLATE, RIRENV_LC_NUMERIC,
                          RIRENV_LC_MONETARY, RIRENV_LC_TIME}) {
            if (!fieldEqual(e, snap, index))
                return -1;
        }
    }
    for (int index : {RIRENV_DBMONEY, RIRENV_DBTIME, RIRENV_DBDATE}) {
        if (!fieldEqual(e, snap, index))
            return -1;
    }
    const bool neitherHasDbdate = e.settings->setting[RIRENV_DBDATE] == nullptr && snap.snap_value[RIRENV_DBDATE] == nullptr;
    if (neitherHasDbdate && !fieldEqual(e, snap, RIRENV_GL_DATE))
        return -1;
    return fieldEqual(e, snap, RIRENV_GL_DATETIME) ? 0 : -1;
}

int CheckExistingRirEnv(const RirEnvLocale *snapshot, RirEnv **env)
{
    for (RirEnvNode *node = RirEnv_List; node != nullptr; node = node->next) {
        if (CompareLocale(node->env, snapshot) == 0) {
            *env = node->env;
            return 0;
        }
    }
    *env = nullptr;
    return -1;
}

int AdoptDefaultRirEnv(const RirEnvLocale *snapshot, RirEnv **env)
{
    RirEnvSettings *s = rir_env.settings;
    const char *client = snapshot != nullptr ? snapshot->snap_value[RIRENV_CLIENT_LOCALE] : nullptr;
    const char *db = snapshot != nullptr ? snapshot->snap_value[RIRENV_DB_LOCALE] : nullptr;
    // The default environment's database locale is its client locale when it names none: it holds the
    // snapshot's locales when it was made for the same client locale and the snapshot's database locale
    // is that one too. An environment not yet made whole, or being made, is left alone.
    if (s == nullptr || rir_env.locale == nullptr || client == nullptr || db == nullptr ||
        (__atomic_load_n(&s->init_done, __ATOMIC_ACQUIRE) & kClientSide) == 0 || s->initialising != 0 ||
        s->setting[RIRENV_CLIENT_LOCALE] == nullptr || s->setting[RIRENV_DB_LOCALE] != nullptr ||
        stcmpri(s->setting[RIRENV_CLIENT_LOCALE], client) != 0 || stcmpri(db, client) != 0)
        return -1;
    char *dbCopy = strdup(db);
    if (dbCopy == nullptr)
        return -1;
    // Marked as a default, so that settings naming no database locale still find the environment.
    const int defaultedBefore = s->defaulted;
    s->setting[RIRENV_DB_LOCALE] = dbCopy;
    s->defaulted |= RIRENV_DEFAULTED(RIRENV_DB_LOCALE);
    RirEnv *current = CheckRirEnv();
    if (CompareLocale(&rir_env, snapshot) != 0 || InitRirEnv(&rir_env) != 0) {
        SetRirEnv(current);
        s->setting[RIRENV_DB_LOCALE] = nullptr;
        s->defaulted = defaultedBefore;
        std::free(dbCopy);
        return -1;
    }
    SetRirEnv(current);
    *env = &rir_env;
    return 0;
}

int InitRirEnv(RirEnv *env)
{
    RirEnv *previous = CheckRirEnv();
    SetRirEnv(env);
    const int code = initgls(__atomic_load_n(&env->settings->init_mode, __ATOMIC_RELAXED));
    if (code == 0) {
        rmoninit();
        return 0;
    }
    SetRirEnv(previous);
    RirEnvSettings &s = *previous->settings;
    if (s.setting[RIRENV_CLIENT_LOCALE] == nullptr) {
        s.setting[RIRENV_CLIENT_LOCALE] = strdup(kDefaultClientLocale);
        if (s.setting[RIRENV_CLIENT_LOCALE] == nullptr)
            return RIRENV_ENOMEM;
        s.defaulted |= RIRENV_DEFAULTED(RIRENV_CLIENT_LOCALE);
    }
    return code;
}

int CreateRirEnv(const RirEnvLocale *snapshot, RirEnv **env, int init)
{
    auto *owned = new (std::nothrow) OwnedEnv{};
    if (owned == nullptr)
        return errnum::kNoMemory;
    RirEnvSettings &s = owned->settings;
    for (int i = 0; i < RIRENV_SETTING_COUNT; ++i) {
        const char *value = snapshot != nullptr ? snapshot->snap_value[i] : nullptr;
        if (value == nullptr)
            value = idx_ggetenv2(kSettingNames[i], -1);
        if (value != nullptr && (s.setting[i] = strdup(value)) == nullptr) {
            discard(owned);
            return errnum::kNoMemory;
        }
    }
    s.init_mode = kClientSide;
    s.conventions = &owned->conventions;
    owned->env.settings = &s;
    owned->node.env = &owned->env;
    __atomic_add_fetch(&glsenv_count, 1, __ATOMIC_ACQ_REL);
    RirEnvChanged();  // a thread's current environment may follow the count
    if (init != 0) {
        if (int code = InitRirEnv(&owned->env); code != 0) {
            __atomic_sub_fetch(&glsenv_count, 1, __ATOMIC_ACQ_REL);
            RirEnvChanged();
            discard(owned);
            return code;
        }
    }
    RirEnvNode *last = RirEnv_List;
    while (last->next != nullptr)
        last = last->next;
    last->next = &owned->node;
    *env = &owned->env;
    return 0;
}

int FreeAllRirEnv(void)
{
    RirEnvNode *node = RirEnv_List->next;
    while (node != nullptr) {
        RirEnvNode *next = node->next;
        SetRirEnv(node->env);
        freegls();
        // The node is the first member of the piece that holds the environment and its settings.
        discard(reinterpret_cast<OwnedEnv *>(node));
        node = next;
    }
    RirEnv_List->next = nullptr;
    SetRirEnv(&rir_env);
    RirEnvSettings &s = *rir_env.settings;
    if (s.init_done != 0) {
        freegls();
        for (int index : {RIRENV_CLIENT_LOCALE, RIRENV_DB_LOCALE, RIRENV_LC_CTYPE, RIRENV_LC_COLLATE,
                          RIRENV_LC_NUMERIC, RIRENV_LC_MONETARY, RIRENV_LC_TIME, RIRENV_DBTIME}) {
            std::free(s.setting[index]);
            s.setting[index] = nullptr;
            s.defaulted &= ~RIRENV_DEFAULTED(index);
        }
        s.init_done = 0;
        s.initialising = 0;
        RirEnvChanged();
    }
    return 0;
}

} // extern "C"
