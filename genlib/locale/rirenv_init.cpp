// rirenv_init.cpp: initialising the current locale environment: the client locale (CLIENT_LOCALE, the
// DBNLS categories, or the default), the database locale (DB_LOCALE, or the client's), the code-set
// conversions between them and the file system, and releasing all of it again.

#include <cstdlib>
#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/datetime/datetext.h"
#include "genlib/control/gentcb.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "genlib/thread/initglshold.h"
#include "genlib/values/valinternal.h"
#include "genlib/expressions/wildmatch.h"
#include "oslib/locale/charclass.h"
#include "zodado/conversion/glcv.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/glubridge.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/names/registry.h"

namespace {

constexpr int kPluginCapability = 2;
constexpr int kErrNoMemory = 3;
constexpr char kDefaultLocale[] = "en_US.819";
constexpr char kDefaultClientLocale[] = "en_US.8859-1";
constexpr int kCtype = 0;
constexpr int kMessages = 5;

RirEnvSettings &settings() { return *CheckRirEnv()->settings; }

// Sets setting[index] to an owned copy of value (copied before the old one goes: value may be it).
bool record(int index, const char *value, bool defaulted)
{
    RirEnvSettings &s = settings();
    if (value == s.setting[index]) {
        if (defaulted)
            s.defaulted |= RIRENV_DEFAULTED(index);
        return true;
    }
    char *copy = strdup(value);
    if (copy == nullptr)
        return false;
    std::free(s.setting[index]);
    s.setting[index] = copy;
    if (defaulted)
        s.defaulted |= RIRENV_DEFAULTED(index);
    else
        s.defaulted &= ~RIRENV_DEFAULTED(index);
    return true;
}

int fail(int code)
{
    set_glserror(code);
    return code;
}

// The start-up's outcome and mode, which other threads read without the start-up's hold: the outcome is
// written last, once the environment is whole.
int16_t initDone(const RirEnvSettings &s) { return __atomic_load_n(&s.init_done, __ATOMIC_ACQUIRE); }
void setInitDone(RirEnvSettings &s, int16_t done) { __atomic_store_n(&s.init_done, done, __ATOMIC_RELEASE); }
int16_t initMode(const RirEnvSettings &s) { return __atomic_load_n(&s.init_mode, __ATOMIC_RELAXED); }

// An ASCII-based code set has 'B' as the character after 'A'.
bool asciiBased(gl_locale_obj *loc)
{
    static const char kProbe[] = "ABCDE";
    if (loc->single_byte != 0)
        return kProbe[1] == 'B';
    const char *next = gl_full_mbsnext(loc, kProbe);
    return next != nullptr && *next == 'B';
}

void unloadConversion(gl_cv_desc *&cv)
{
    if (cv != nullptr)
        gl_cv_unload(cv);
    cv = nullptr;
}

// Releases the locale objects and conversions of the current environment.
void releaseLoaded(RirEnv &env)
{
    RirEnvSettings &s = *env.settings;
    if (s.db_locale != nullptr && s.db_locale != env.locale)
        gl_lc_unload(s.db_locale);
    s.db_locale = nullptr;
    if (env.locale != nullptr)
        gl_lc_unload(env.locale);
    env.locale = nullptr;
    s.fs_locale = nullptr;
    for (gl_cv_desc **cv : {&s.cv_client_to_db, &s.cv_db_to_client, &s.cv_client_to_fs, &s.cv_fs_to_client})
        unloadConversion(*cv);
    RirEnvChanged();
}

// Opens the conversion from source to target into *cv when one is needed: 0, or the error.
int openConversion(gl_cv_desc **cv, const char *target, const char *source)
{
    if (get_csc_desc(cv, target, source) >= 0)
        return 0;
    const int error = *cv != nullptr ? *_gl_ext_errno(*cv) : kErrNoMemory;
    unloadConversion(*cv);
    return fail(error == kErrNoMemory ? errnum::kLocaleNoMemory : errnum::kLocaleConversionFile);
}

bool knownCodeset(const char *spec)
{
    gl_locale_obj scratch{};
    return gl_lc_spec2cs_num(&scratch, spec, nullptr) != GL_CS_UNKNOWN;
}

// Step 2 of init_fe: loads the client locale into *loc and fills the category slots.
int chooseClientLocale(gl_locale_obj **loc, int mode, const char *client, int registered[RIRENV_CATEGORIES])
{
    RirEnvSettings &s = settings();
    if (client != nullptr) {
        // The slots take the value before the setting is replaced, since the value may be its old copy.
        lcspec2longsp(client, s.cat_spec);
        if (!record(RIRENV_CLIENT_LOCALE, client, false))
            return fail(RIRENV_ENOMEM);
        return get_locale(loc, s.setting[RIRENV_CLIENT_LOCALE], registered);
    }
    if (mode == 0) {
        lcspec2longsp(kDefaultLocale, s.cat_spec);
        if (!record(RIRENV_CLIENT_LOCALE, kDefaultClientLocale, true))
            return fail(RIRENV_ENOMEM);
        return get_locale(loc, kDefaultLocale, registered);
    }
    int unset = 0;
    if (get_nlslocsp(0, &unset) != 0)
        return fail(RIRENV_ENOMEM);
    // A GL_CTYPE slot that no variable ever filled is as incomplete as one marked unset.
    if (s.cat_spec[kCtype][0] == '\0' || s.cat_spec[kCtype][0] == '0' || s.cat_spec[kMessages][0] == '0')
        return fail(errnum::kLocaleNlsIncomplete);
    std::string composite;
    for (int c = 0; c < RIRENV_CATEGORIES; ++c)
        mk1loccat(nullptr, c, composite, 0, nullptr, 0);
    return get_locale(loc, composite.c_str(), registered);
}

} // namespace

extern "C" {

int getiniterr(void)
{
    const int error = get_glserror();
    int code = error;
    switch (error) {
    case 3:
    case -2:
        code = errnum::kLocaleNoMemory;
        break;
    case 8:
    case 9:
    case 11:
    case 21:
        code = errnum::kLocaleLoad;
        break;
    case 12:
    case 58:
        code = errnum::kLocaleCodeSets;
        break;
    case -1:
    case -8:
    case -7:
    case -6:
    case -5:
    case -4:
    case -3:
        code = errnum::kLocaleEnvironment;
        break;
    default:
        return error;
    }
    set_glserror(code);
    return code;
}

int get_csc_desc(gl_cv_desc **desc, const char *target, const char *source)
{
    return gl_cv_load(desc, target, source, nullptr, nullptr);
}

// The conversions are opened anew: whatever happens to them, they changed.
struct ConversionsChange {
    ~ConversionsChange() { RirEnvChanged(); }
};

int initcscdesc(const char *db, const char *client, const char *fs_to, const char *fs_from)
{
    const ConversionsChange change;
    RirEnvSettings &s = settings();
    for (gl_cv_desc **cv : {&s.cv_client_to_db, &s.cv_db_to_client, &s.cv_client_to_fs, &s.cv_fs_to_client})
        *cv = nullptr;
    if (db == nullptr || client == nullptr)
        return 0;
    if (knownCodeset(db) && knownCodeset(client)) {
        if (int code = openConversion(&s.cv_client_to_db, db, client); code != 0)
            return code;
        if (int code = openConversion(&s.cv_db_to_client, client, db); code != 0)
            return code;
    }
    if (fs_to != nullptr && fs_from != nullptr && knownCodeset(fs_to) && knownCodeset(fs_from)) {
        if (int code = openConversion(&s.cv_client_to_fs, fs_to, client); code != 0)
            return code;
        if (int code = openConversion(&s.cv_fs_to_client, client, fs_from); code != 0)
            return code;
    }
    return 0;
}

int init_fe(void)
{
    RirEnv &env = *CheckRirEnv();
    RirEnvSettings &s = *env.settings;
    // A second initialisation (after a failure) starts from nothing loaded.
    if (env.locale != nullptr)
        releaseLoaded(env);
    gl_cache_registry(nullptr, nullptr);
    const int mode = DBNLSset();

    const char *client = idx_ggetenv("CLIENT_LOCALE", -1);
    const bool clientGiven = client != nullptr;
    gl_locale_obj *loc = nullptr;
    int registered[RIRENV_CATEGORIES] = {};
    if (int code = chooseClientLocale(&loc, mode, client, registered); code != 0)
        return code;
    env.locale = loc;
    if (!asciiBased(loc))
        return fail(errnum::kLocaleNotAscii);
    for (int c = 0; c < RIRENV_CATEGORIES; ++c) {
        s.cat_registered[c] = registered[c];
        if (registered[c] != 0) {
            char normal[RIRENV_CAT_SPEC_MAX + 1];
            togensp(s.cat_spec[c], normal);
            std::memcpy(s.cat_spec[c], normal, sizeof normal);
        }
    }
    if (clientGiven && mode != 0) {
        constexpr int kNlsSettings[] = {RIRENV_LC_CTYPE, RIRENV_LC_COLLATE, RIRENV_LC_NUMERIC, RIRENV_LC_MONETARY,
                                        RIRENV_LC_TIME};
        for (int c = 0; c < 5; ++c) {
            if (!record(kNlsSettings[c], s.cat_spec[c], true))
                return fail(RIRENV_ENOMEM);
        }
    }

    const char *db = idx_ggetenv("DB_LOCALE", -1);
    if (db != nullptr) {
        if (!record(RIRENV_DB_LOCALE, db, false))
            return fail(RIRENV_ENOMEM);
    } else if (clientGiven && mode == 0) {
        if (!record(RIRENV_DB_LOCALE, s.cat_spec[kCtype], true))
            return fail(RIRENV_ENOMEM);
    }
    const std::string dbSpec = db != nullptr ? s.setting[RIRENV_DB_LOCALE] : s.cat_spec[kCtype];
    s.fs_locale = loc;
    s.dbnls_mode = mode;

    const char *clientSpec = s.cat_spec[kCtype];
    if (initcscdesc(dbSpec.c_str(), clientSpec, clientSpec, clientSpec) != 0)
        return -1;
    if (s.cv_client_to_db != nullptr) {
        int dbRegistered[RIRENV_CATEGORIES] = {};
        if (get_locale(&s.db_locale, dbSpec.c_str(), dbRegistered) != 0)
            return -1;
    } else {
        s.db_locale = loc;
    }
    if (initdatetime() != 0)
        return -1;
    return 0;
}

int initgls(int mode)
{
    // The environment is found before the hold is taken: finding it may take the list of environments'
    // lock, which a connect holds while it starts an environment up.
    RirEnvSettings &s = settings();
    // One start-up at a time: the services and the environment are the process's, and a thread that
    // finds the environment made must find it whole.
    const tsn::thread::InitglsHold hold;
    if (!hold.held())
        return -1;
    if (setup_glext_funcs(mode) != 0)
        return -1;
    gl_useglu(kPluginCapability);
    if ((initDone(s) & mode) != 0)
        return 0;
    s.initialising = 1;
    if (init_fe() != 0) {
        s.initialising = 0;
        return getiniterr();
    }
    __atomic_store_n(&s.init_mode, static_cast<int16_t>(mode), __ATOMIC_RELAXED);
    setInitDone(s, static_cast<int16_t>(s.init_done | mode));
    s.initialising = 0;
    set_glserror(0);
    return 0;
}

int chkglsinit(void)
{
    const RirEnvSettings &s = settings();
    if (initDone(s) > 0 || tsn::thread::initglsRunningHere(s))
        return 0;
    return initgls(initMode(s));
}

int chkglsinit_noting(uint64_t *ready)
{
    // Read before the state it stands for: a change after it moves the count past what is noted.
    const uint64_t changes = RirEnvChanges();
    const RirEnvSettings &s = settings();
    if (initDone(s) > 0) {
        *ready = changes;
        return 0;
    }
    if (tsn::thread::initglsRunningHere(s))
        return 0;
    return initgls(initMode(s));
}

int thr_initgls(int mode)
{
    const int code = initgls(mode);
    if (code == 0)
        rmoninit();
    return code;
}

int tsn_gl_init(void)
{
    if (chkglsinit() == 0)
        return 0;
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (loc == nullptr)
        return -1;
    if (loc->error == 7 || loc->error == 11)
        loc->error = 9;
    return -1;
}

void freegls(void)
{
    RirEnv &env = *CheckRirEnv();
    freedatetime(&env);
    gl_free_registry_cache();
    releaseLoaded(env);
    setInitDone(*env.settings, 0);
    RirEnvChanged();
    tsn_money_reset(env.settings); // the conventions came from the released locale
    _gnorminit = 0;                // and so did the collation normaliser's sequences
    rfreeprevpattern();            // and the cached LIKE/MATCHES pattern's wide characters
}

} // extern "C"
