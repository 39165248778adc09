// locale.cpp: the plug-in's locales: whether the map serves a locale spec, opening, cloning and closing a
// locale (an ICU collator and the converter of its code set), and what a locale tells about itself.

#include <unicode/ucol.h>

#include <cstring>
#include <string_view>

#include "glu_icu.h"
#include "locmap.h"

namespace glu {

// Opens ICU collators and converters for the locale specs that the map serves, and answers
// questions about an open locale. A spec is split and looked up by served, then openNamed builds
// the Locale and openLocale attaches the ICU objects. The Locale keeps its own copies of both
// names, so cloning and name queries do not need the map. The destructor also runs on a
// half-opened Locale, which is why each pointer is checked.
Locale::~Locale()
{
    if (collator != nullptr)
        ucol_close(collator);
    if (converter != nullptr)
        ucnv_close(converter);
}

bool openLocale(Locale &loc, int16_t *st)
{
    // icuName and converterName must be set beforehand. On failure, whatever was opened stays in
    // loc for its destructor to close.
    UErrorCode error = U_ZERO_ERROR;
    loc.converter = ucnv_open(loc.converterName.c_str(), &error);
    if (U_FAILURE(error)) {
        loc.converter = nullptr;
        setStatus(st, kNotFound);
        return false;
    }
    // Invalid input and characters without a form in the code set are errors, never substituted.
    ucnv_setToUCallBack(loc.converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(loc.converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // ICU calls do nothing once error holds a failure, so this one check also covers the two
    // callback settings above. Falling back to a parent or root collation is only a warning and
    // counts as success.
    loc.collator = ucol_open(loc.icuName.c_str(), &error);
    if (U_FAILURE(error)) {
        loc.collator = nullptr;
        setStatus(st, kNotFound);
        return false;
    }
    // Comparing ICU's canonical name lets an alias such as "utf8" count as UTF-8 too.
    const char *canonical = ucnv_getName(loc.converter, &error);
    loc.utf8 = U_SUCCESS(error) && std::strcmp(canonical, "UTF-8") == 0;
    // ICU counts UTF-8 by UTF-16 unit (three bytes at most); a character takes up to four.
    loc.maxBytes = loc.utf8 ? 4 : ucnv_getMaxCharSize(loc.converter);
    loc.minBytes = ucnv_getMinCharSize(loc.converter);
    return true;
}

Locale *localeOf(glu_handle handle, int16_t *st)
{
    if (handle == nullptr)
        setStatus(st, kNullArgument);
    // The cast checks nothing: the handle must come from glu_lc_open or glu_lc_clone.
    return static_cast<Locale *>(handle);
}

} // namespace glu

namespace {

// The ICU names of a spec that the map serves, or false.
bool served(glu_handle map, const char *spec, const std::string *&icuName, const std::string *&converter)
{
    const auto *rows = static_cast<const glu::LocaleMap *>(map);
    std::string_view langTerr;
    int number = 0;
    // The null test on spec must come before the split, which builds a string_view from it.
    if (rows == nullptr || spec == nullptr || !glu::splitLocaleSpec(spec, langTerr, number))
        return false;
    // Both results point into the map's rows and hold only while the map exists. For "de_DE.819@x"
    // the lookups use "de_DE" and 819.
    icuName = rows->icuLocale(langTerr);
    converter = rows->converter(number);
    return icuName != nullptr && converter != nullptr;
}

int copyName(const std::string &name, char *out, int size, int16_t *st)
{
    // The size must leave room for the terminator: "en_US" needs 6 bytes and returns 5. A name
    // that does not fit is not copied in part.
    if (out == nullptr || size <= static_cast<int>(name.size())) {
        glu::setStatus(st, out == nullptr ? glu::kNullArgument : glu::kOutputFull);
        return -1;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

glu::Locale *openNamed(const std::string &icuName, const std::string &converter, int16_t *st)
{
    try {
        glu::Locale *loc = glu::create<glu::Locale>();
        if (loc == nullptr) {
            glu::setStatus(st, glu::kNoMemory);
            return nullptr;
        }
        loc->icuName = icuName;
        loc->converterName = converter;
        // openLocale has already set the status, so only the object is left to clean up.
        if (!glu::openLocale(*loc, st)) {
            glu::destroy(loc);
            return nullptr;
        }
        return loc;
    } catch (const std::bad_alloc &) {
        glu::setStatus(st, glu::kNoMemory);
        return nullptr;
    }
}

} // namespace

extern "C" {

int glu_useIcuLocCall(glu_handle map, const char *spec, int16_t *st)
{
    const std::string *icuName = nullptr;
    const std::string *converter = nullptr;
    // Opens no ICU object and leaves st alone; an unserved spec is an answer here, not an error.
    return served(map, spec, icuName, converter) ? 1 : 0;
}

glu_handle glu_lc_open(glu_handle map, const char *spec, int16_t *st)
{
    const std::string *icuName = nullptr;
    const std::string *converter = nullptr;
    // A null map, a malformed spec and a missing row all end in kNotFound.
    if (!served(map, spec, icuName, converter)) {
        glu::setStatus(st, glu::kNotFound);
        return nullptr;
    }
    return openNamed(*icuName, *converter, st);
}

glu_handle glu_lc_clone(glu_handle handle, int16_t *st)
{
    glu::Locale *loc = glu::localeOf(handle, st);
    // Opens both ICU objects anew by name, so the clone shares no converter state with the
    // original and either can be closed first.
    return loc != nullptr ? openNamed(loc->icuName, loc->converterName, st) : nullptr;
}

void glu_lc_close(glu_handle handle, int16_t *st) { glu::destroy(static_cast<glu::Locale *>(handle)); }

int glu_mb_loc_max(glu_handle handle, int16_t *st)
{
    glu::Locale *loc = glu::localeOf(handle, st);
    return loc != nullptr ? loc->maxBytes : -1;
}

int glu_mb_loc_min(glu_handle handle, int16_t *st)
{
    glu::Locale *loc = glu::localeOf(handle, st);
    return loc != nullptr ? loc->minBytes : -1;
}

int glu_getICULocName(glu_handle handle, char *name, int size, int16_t *st)
{
    glu::Locale *loc = glu::localeOf(handle, st);
    return loc != nullptr ? copyName(loc->icuName, name, size, st) : -1;
}

int glu_getICUCvtName(glu_handle handle, char *name, int size, int16_t *st)
{
    glu::Locale *loc = glu::localeOf(handle, st);
    return loc != nullptr ? copyName(loc->converterName, name, size, st) : -1;
}

} // extern "C"
