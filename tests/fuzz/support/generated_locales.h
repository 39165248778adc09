// The generated locale object files that the locale library's fuzz targets run in, each loaded for all
// six categories through the search path of the staged tree (RIRAVAROVIR); a file that does not load is
// left out.
#ifndef TSN_TESTS_FUZZ_GENERATED_LOCALES_H
#define TSN_TESTS_FUZZ_GENERATED_LOCALES_H

#include <initializer_list>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

inline std::vector<gl_locale_obj *> loadGeneratedLocales(std::initializer_list<const char *> files)
{
    std::vector<gl_locale_obj *> out;
    for (const char *file : files) {
        gl_locale_obj *loc = nullptr;
        if (gl_create_null_locale_4(&loc) != 0)
            continue;
        gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, file));
        if (loc->ctype_multi != nullptr && loc->lc_name[0][0] != '\0')
            out.push_back(loc);
        else
            gl_lc_unload(loc);
    }
    return out;
}

// The locales of the number and money text targets (single-byte and multibyte, points of '.' and ','), loaded
// once and kept for the whole run (never destroyed, so the loaded objects stay reachable at exit).
inline const std::vector<gl_locale_obj *> &numberTextLocales()
{
    static const std::vector<gl_locale_obj *> *const locales = new std::vector<gl_locale_obj *>(
        loadGeneratedLocales({"en_us/e01c.lco", "de_de/0333.lco", "fr_fr/e01c.lco", "ja_jp/e007.lco"}));
    return *locales;
}

#endif // TSN_TESTS_FUZZ_GENERATED_LOCALES_H
