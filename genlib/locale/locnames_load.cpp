// locnames_load.cpp: loading a locale by its name into a new locale object (registered locales by their
// file names, others as operating-system locales under "os/"), and swapping the current environment's
// locale object and file-system conversions, with its category slots kept in step.

#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "oslib/locale/charclass.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace {

constexpr int kErrNoFile = 8;
constexpr int kErrBadArgument = 9;
constexpr int kErrBadFile = 11;
constexpr int kErrCodeSets = 12;
constexpr int kWideSpecMax = 39;

RirEnvSettings &settings() { return *CheckRirEnv()->settings; }

// The file name of a spec the registry knows, or "" when it does not know it.
std::string registeredFile(const char *spec)
{
    // The registry call is given no buffer size, so the room grows with the spec: a 10-character
    // spec gets 1064 bytes.
    std::string file(4 * std::strlen(spec) + 1024, '\0');
    gl_locale_obj scratch{};
    if (gl_lc_spec2lc_fname(&scratch, spec, file.data(), nullptr, nullptr) != 0)
        return {};
    // Cuts the string at the terminating NUL; otherwise the unused zero bytes would stay in it and
    // end up inside the request.
    file.resize(std::strlen(file.c_str()));
    return file;
}

std::string withOsPrefix(const char *spec)
{
    // Holds 293 bytes, so the longest spec get_locale accepts, 285 characters, fits with "os/" and
    // its NUL in 289.
    char out[RIRENV_SPEC_MAX + 8];
    prependos(spec, out, static_cast<int>(sizeof out));
    return out;
}

// The request that takes every category as an operating-system locale.
std::string allOs(const char *spec)
{
    // A spec that does not contain the first category's name counts as one plain name for all
    // categories and is prefixed once, as a whole.
    if (std::strstr(spec, rirenv_category_names[0]) == nullptr)
        return withOsPrefix(spec);
    std::string request;
    for (int c = 0; c < RIRENV_CATEGORIES; ++c) {
        char value[RIRENV_CAT_SPEC_MAX + 1];
        extrspec(spec, rirenv_category_names[c], value, 0);
        request.append(rirenv_category_names[c]).append(" = ").append(withOsPrefix(value)).append(" ; ");
    }
    return request;
}

// Loads every category of request into a new object: 0 with *obj set, or the locale error with *obj NULL.
int loadRequest(gl_locale_obj **obj, const std::string &request)
{
    gl_create_null_locale_4(obj);
    gl_locale_obj *loc = *obj;
    // Running out of memory shows as the address of the shared loc_nomem object, which must be
    // neither unloaded nor handed to the caller.
    if (loc == &loc_nomem) {
        *obj = nullptr;
        return 3;
    }
    char *answer = gl_setlocale_4(loc, GL_LC_ALL, request.c_str());
    // Read before gl_lc_unload, because the error word belongs to the object being unloaded.
    const int error = *_gl_ext_errno(loc);
    // An answer alone is not success: with kErrCodeSets set, the load still counts as failed and
    // the object is dropped.
    if (answer != nullptr && error != kErrCodeSets) {
        gl_destroystring(answer);
        *_gl_ext_errno(loc) = 0;
        return 0;
    }
    gl_destroystring(answer);
    gl_lc_unload(loc);
    *obj = nullptr;
    // A failure that left no error code becomes kErrBadFile, since 0 would tell get_locale that
    // *obj is set.
    return error != 0 ? error : kErrBadFile;
}

// Caches built from the locale in force: the money conventions and the collation normaliser.
void clearRebuiltCaches()
{
    settings().money_ready = 0;
    _gnorminit = 0;
}

} // namespace

int spec2fname(const char *spec, std::string &request, int registered[RIRENV_CATEGORIES], int *os)
{
    *os = 0;
    // The whole spec is tried first, even a composite one; only when the registry does not know it
    // are its categories looked up one by one.
    if (std::string file = registeredFile(spec); !file.empty()) {
        request = file;
        for (int c = 0; c < RIRENV_CATEGORIES; ++c)
            registered[c] = 1;
        return 0;
    }
    *os = 1;
    if (std::strstr(spec, rirenv_category_names[0]) == nullptr) {
        request = withOsPrefix(spec);
        for (int c = 0; c < RIRENV_CATEGORIES; ++c)
            registered[c] = 0;
        return 0;
    }
    request.clear();
    *os = 0;
    for (int c = 0; c < RIRENV_CATEGORIES; ++c) {
        char value[RIRENV_CAT_SPEC_MAX + 1];
        extrspec(spec, rirenv_category_names[c], value, 0);
        // An empty category value skips the registry and counts as an operating-system locale, so
        // *os becomes 1.
        std::string file = value[0] != '\0' ? registeredFile(value) : std::string();
        registered[c] = file.empty() ? 0 : 1;
        *os |= file.empty() ? 1 : 0;
        request.append(rirenv_category_names[c]).append(" = ").append(file.empty() ? withOsPrefix(value) : file).append(" ; ");
    }
    return 0;
}

extern "C" {

int get_locale(gl_locale_obj **obj, const char *spec, int registered[RIRENV_CATEGORIES])
{
    *obj = nullptr;
    // 285 characters pass and 286 are refused, which keeps withOsPrefix within its buffer.
    // registered is left untouched on this path.
    if (spec == nullptr || std::strlen(spec) > RIRENV_SPEC_MAX) {
        set_glserror(errnum::kLocaleLoad);
        return errnum::kLocaleLoad;
    }
    std::string request;
    int os = 0;
    spec2fname(spec, request, registered, &os);
    int error = loadRequest(obj, request);
    if (error == 0)
        return 0;
    set_glserror(error);
    // Retried only when every part came from the registry. With os at 1, as for an unknown plain
    // name, there is no second attempt, and neither is there for codes 3 and 12.
    if ((error == kErrNoFile || error == kErrBadArgument || error == kErrBadFile) && os == 0) {
        for (int c = 0; c < RIRENV_CATEGORIES; ++c)
            registered[c] = 0;
        error = loadRequest(obj, allOs(spec));
        if (error == 0)
            return 0;
        set_glserror(error);
    }
    return -1;
}

int restorelocsp(gl_locale_obj *locale)
{
    // A null request changes nothing and returns the names in force, in a string that must be
    // released with gl_destroystring.
    char *answer = locale != nullptr ? gl_setlocale_4(locale, GL_LC_ALL, nullptr) : nullptr;
    if (answer == nullptr) {
        set_glserror(locale != nullptr ? *_gl_ext_errno(locale) : kErrBadArgument);
        return getiniterr();
    }
    RirEnvSettings &s = settings();
    for (int c = 0; c < RIRENV_CATEGORIES; ++c) {
        char file[kWideSpecMax + 1];
        // A category that extrspec cannot extract keeps its earlier slot and registered flag.
        if (extrspec(answer, rirenv_category_names[c], file, 1) == 0)
            chglcfile2sp(file, s.cat_spec[c], &s.cat_registered[c]);
    }
    gl_destroystring(answer);
    return 0;
}

int restorelang(int mode, gl_locale_obj *locale, gl_locale_obj *saved, gl_cv_desc *cv_to_fs,
                gl_cv_desc *saved_cv_to_fs, gl_cv_desc *cv_from_fs, gl_cv_desc *saved_cv_from_fs)
{
    RirEnv *env = CheckRirEnv();
    RirEnvSettings &s = *env->settings;
    s.dbnls_mode = mode;
    s.saved_locale = saved;
    // The new pointers are in force before the slots are refreshed and stay so if that fails.
    // Nothing is unloaded here, so the caller still answers for the objects replaced.
    env->locale = locale;
    s.cv_client_to_fs = cv_to_fs;
    s.saved_cv_client_to_fs = saved_cv_to_fs;
    s.cv_fs_to_client = cv_from_fs;
    s.saved_cv_fs_to_client = saved_cv_from_fs;
    if (int code = restorelocsp(locale); code != 0)
        return code;
    clearRebuiltCaches();
    return 0;
}

int restoreploc(void)
{
    RirEnv *env = CheckRirEnv();
    RirEnvSettings &s = *env->settings;
    s.dbnls_mode = DBNLSset() == 1 ? 1 : 2;
    // A null saved_locale means nothing is swapped out, so a repeated call only recomputes
    // dbnls_mode.
    if (s.saved_locale == nullptr)
        return 0;
    env->locale = s.saved_locale;
    s.saved_locale = nullptr;
    // The result is held back so that the conversions return together with their locale even when
    // the slots cannot be refreshed.
    const int code = restorelocsp(env->locale);
    s.cv_client_to_fs = s.saved_cv_client_to_fs;
    s.cv_fs_to_client = s.saved_cv_fs_to_client;
    s.saved_cv_client_to_fs = nullptr;
    s.saved_cv_fs_to_client = nullptr;
    clearRebuiltCaches();
    return code;
}

} // extern "C"
