// The locale object a locale benchmark runs in: the generated locale named by TSN_BENCH_LCO (a path below
// RIRAVAROVIR/rir/lc11, default en_us/0333.lco, en_US in ISO-8859-1), loaded once per process.
#ifndef TSN_BENCH_SUPPORT_BENCH_LOCALE_H
#define TSN_BENCH_SUPPORT_BENCH_LOCALE_H

#include <cstdlib>

#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

// The loaded locale, or nullptr when it cannot be loaded or lacks the category (GL_LC_TIME, GL_LC_NUMERIC,
// ...) the benchmark measures; the caller keeps it for the process.
inline gl_locale_obj *loadBenchLocale(int category)
{
    const char *name = std::getenv("TSN_BENCH_LCO");
    gl_locale_obj *l = nullptr;
    gl_create_null_locale_4(&l);
    char *loaded = gl_setlocale_4(l, GL_LC_ALL, name != nullptr ? name : "en_us/0333.lco");
    if (loaded == nullptr || l->lc_name[category - 2][0] == '\0') {
        gl_lc_unload(l);
        l = nullptr;
    }
    gl_destroystring(loaded);
    return l;
}

#endif // TSN_BENCH_SUPPORT_BENCH_LOCALE_H
