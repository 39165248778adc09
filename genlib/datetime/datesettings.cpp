// datesettings.cpp: the date conventions of a locale environment, fixed once when it is initialised:
// the date format in force (DBDATE, else GL_DATE, else the locale), the order of its fields and its era
// kind, the lower-cased month and era names that the DATE scanner reads, and under USE_DTENV one DATETIME
// format per qualifier.

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/gllocale.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"
#include "zodado/datetime/dttime.h"

namespace {

constexpr int kFormatBytes = 19; // "%Eg%04.4Ey/%m/%d" at its longest, with the terminator

constexpr int kItemDateFormat = 61;
constexpr int kItemCalendar = 73;
constexpr int kCategoryTime = 6;
constexpr char kDefaultFormat[] = "%m/%d/%iY";

constexpr const char *kEnglishAbbrevs[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char *kEnglishNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                           "july",    "august",   "september", "october", "november", "december"};

RirEnvSettings &settings() { return *CheckRirEnv()->settings; }

// Replaces setting[index] by a copy of value (which may be the old copy itself).
bool recordCopy(int index, const char *value)
{
    RirEnvSettings &s = settings();
    if (value == s.setting[index])
        return true;
    char *copy = strdup(value);
    if (copy == nullptr)
        return false;
    std::free(s.setting[index]);
    s.setting[index] = copy;
    return true;
}

enum class EraStyle { kNone, kAlternative, kEraName };

const char *yearDirective(int width, EraStyle style)
{
    switch (style) {
    case EraStyle::kNone: return width == 4 ? "%iY" : "%iy";
    case EraStyle::kEraName: return width == 4 ? "%EC%04.4Ey" : "%EC%02.2Ey";
    case EraStyle::kAlternative: return width == 4 ? "%Eg%04.4Ey" : "%Eg%02.2Ey";
    }
    return "%iY";
}

bool isUpperWide(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc->sb_class != nullptr)
        return wc <= 255 && (loc->sb_class[wc] & 1) != 0;
    return _gl_im_iswctype(loc, wc, 1) != 0;
}

// Frees the DATETIME formats of env.
void clearDtFormats(RirEnv *env)
{
    for (auto &row : env->dt_formats) {
        for (char *&entry : row) {
            std::free(entry);
            entry = nullptr;
        }
    }
}

// Lowers and stores the locale's list (gl_mbstimeinfo item) behind the built-in English names when the
// locale is Gregorian: 0, -1 when the locale cannot list the names, -1211 when memory runs out.
int cacheList(RirNameList **list, int item, const char *const *english)
{
    RirEnv *env = CheckRirEnv();
    *list = free_locale_string(*list);
    char **texts = nullptr;
    int count = 0;
    // The copies come from malloc, since downcase_rir_string replaces them with malloc'd ones.
    if (gl_mbstimeinfo_ext(env->locale, item, &texts, &count, std::malloc) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (texts[i] != nullptr)
            downcase_rir_string(&texts[i]);
    }
    // The lists handed on are whole, so a failure to store them can only be memory.
    int rc = count > 0 && texts[0] != nullptr ? cache_locale_string(list, texts, count) : 0;
    free_strings(texts, count);
    if (rc == 0 && english != nullptr && env->settings->gregorian == 1)
        rc = cache_locale_string(list, const_cast<char **>(english), 12);
    return rc == 0 ? 0 : errnum::kNoScratch;
}

// Lowers text in place through the locale, writing at most size bytes back; the bytes written or -1.
// A character beyond the 256 of a single-byte table sets the locale error 1 and stays as it is.
int lowerInPlace(char *text, size_t size)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (*text == '\0')
        return 0;
    const size_t bytes = std::strlen(text);
    gl_wchar local[16];
    gl_wchar *wide = bytes < 16 ? local : static_cast<gl_wchar *>(std::malloc((bytes + 1) * sizeof(gl_wchar)));
    if (wide == nullptr)
        return -1;
    const int n = loc->mbstowcs_fp(loc, wide, text, static_cast<int>(bytes) + 1);
    if (n < 0) {
        if (wide != local)
            std::free(wide);
        return -1;
    }
    for (int i = 0; i < n && wide[i] != 0; ++i) {
        if (loc->sb_class != nullptr && wide[i] > 255) {
            *_gl_ext_errno(loc) = 1;
            continue;
        }
        if (!isUpperWide(loc, wide[i]))
            continue;
        if (loc->sb_class == nullptr)
            wide[i] = _gl_im_towlower(loc, wide[i]);
        else if (loc->sb_tolower != nullptr)
            wide[i] = loc->sb_tolower[wide[i]];
    }
    const int room = static_cast<int>(size);
    const int written = loc->single_byte ? _gl_is_wcstombs(loc, text, wide, room)
                                         : gl_full_wcstombs(loc, text, wide, room);
    if (wide != local)
        std::free(wide);
    return written;
}

// The environment owns its date format on the heap, whoever asked for it: the caller's buffer only
// receives a copy, and only when the copy fits the kFormatBytes such a buffer holds (else it gets "").
void keepDateFormat(RirEnvSettings &s, char *format, char *buffer)
{
    if (s.date_format != format)
        std::free(s.date_format);
    s.date_format = format;
    s.date_format_set = 1;
    if (buffer == nullptr)
        return;
    const size_t length = std::strlen(format);
    if (length < static_cast<size_t>(kFormatBytes))
        std::memcpy(buffer, format, length + 1);
    else
        buffer[0] = '\0';
}

} // namespace

extern "C" {

int dbdate_to_gl_date(const char *dbdate, char **format, int *era, int order[3], char *buffer)
{
    if (dbdate == nullptr || *dbdate == '\0')
        return errnum::kDatePattern;
    if (format == nullptr || era == nullptr)
        return errnum::kDateField;
    *era = 0;
    order[0] = order[1] = order[2] = 0;
    char separator = '/';
    int yearWidth = 2;
    EraStyle style = EraStyle::kNone;
    bool eraLetter = false;
    bool named[4] = {};
    const char *p = dbdate;
    for (int field = 0; field < 3; ++field) {
        int unit = 0;
        for (;;) {
            const char c = *p;
            if (c == 'N' || c == 'n' || c == 'G' || c == 'g' || c == 'E' || c == 'e') {
                if (p[1] != 'Y')
                    return errnum::kDatePattern;
                const char upper = static_cast<char>(c & ~0x20);
                *era = upper == 'N' ? 1 : 3;
                style = upper == 'E' ? EraStyle::kEraName : EraStyle::kAlternative;
                eraLetter = true;
                ++p;
                continue;
            }
            break;
        }
        switch (*p) {
        case 'D': case 'd': unit = 1; ++p; break;
        case 'M': case 'm': unit = 2; ++p; break;
        case 'Y': case 'y':
            unit = 3;
            ++p;
            if (*p == '2' || *p == 'Y' || *p == 'y') {
                yearWidth = 2;
                ++p;
            } else if (*p == '4') {
                yearWidth = 4;
                ++p;
            } else if (eraLetter) {
                yearWidth = 2;
            } else {
                return errnum::kDatePattern;
            }
            break;
        default: return errnum::kDatePattern;
        }
        if (named[unit])
            return errnum::kDatePattern;
        named[unit] = true;
        order[field] = unit;
    }
    if (*p == ',' || *p == '-' || *p == '.' || *p == '/' || *p == '0') {
        separator = *p++;
        if (*p != '\0') {
            const char kind = static_cast<char>(*p & ~0x20);
            if ((kind != 'C' && kind != 'J') || (p[1] != '1' && p[1] != '2'))
                return errnum::kDatePattern;
            *era = kind == 'C' ? 2 : 1;
            style = p[1] == '1' ? EraStyle::kAlternative : EraStyle::kEraName;
        }
    }
    char *out = buffer;
    if (out == nullptr && (out = static_cast<char *>(std::malloc(kFormatBytes))) == nullptr)
        return errnum::kNoScratch;
    out[0] = '\0';
    for (int field = 0; field < 3; ++field) {
        const char *directive = order[field] == 1 ? "%d" : order[field] == 2 ? "%m" : yearDirective(yearWidth, style);
        std::strcat(out, directive);
        if (field < 2 && separator != '0') {
            const char sep[2] = {separator, '\0'};
            std::strcat(out, sep);
        }
    }
    *format = out;
    return 0;
}

int nogetenv_getglsfmt(const char *dbdate, const char *gldate, char *buffer, int given)
{
    RirEnv *env = CheckRirEnv();
    RirEnvSettings &s = *env->settings;
    if (given == 0) {
        dbdate = idx_ggetenv("DBDATE", -1);
        gldate = idx_ggetenv("GL_DATE", -1);
    }
    if (dbdate != nullptr && *dbdate != '\0') {
        if (!recordCopy(RIRENV_DBDATE, dbdate))
            return errnum::kNoScratch;
        char *format = nullptr;
        int era = 0;
        int order[3];
        if (int rc = dbdate_to_gl_date(s.setting[RIRENV_DBDATE], &format, &era, order, nullptr); rc != 0)
            return rc;
        keepDateFormat(s, format, buffer);
        std::memcpy(s.date_order, order, sizeof order);
        s.date_era = era;
        s.date_order_known = 1;
        return 0;
    }
    auto take = [&](const char *text, int known) {
        char *out = strdup(text);
        if (out == nullptr)
            return errnum::kNoScratch;
        keepDateFormat(s, out, buffer);
        s.date_order_known = known;
        return 0;
    };
    if (gldate != nullptr && *gldate != '\0') {
        if (!recordCopy(RIRENV_GL_DATE, gldate))
            return errnum::kNoScratch;
        return take(s.setting[RIRENV_GL_DATE], 0);
    }
    bool english = false;
    if (char *name = gl_setlocale_4(env->locale, kCategoryTime, nullptr); name != nullptr) {
        // The answer names the category's file ("en_us/0333.lco"), whose case differs from the locale's.
        english = strncasecmp(name, "en_US", 5) == 0;
        gl_destroystring(name);
    }
    const char *localeFormat = english ? nullptr : gl_nl_langinfo(env->locale, kItemDateFormat);
    if (localeFormat != nullptr && *localeFormat != '\0')
        return take(localeFormat, 0);
    s.date_order[0] = 2;
    s.date_order[1] = 1;
    s.date_order[2] = 3;
    s.date_era = 0;
    return take(kDefaultFormat, 1);
}

int getglsfmt(void)
{
    return nogetenv_getglsfmt(nullptr, nullptr, nullptr, 0);
}

int initdatetime(void)
{
    RirEnv *env = CheckRirEnv();
    RirEnvSettings &s = *env->settings;
    std::free(s.date_format);
    s.date_format = nullptr;
    s.date_format_set = 0;
    s.date_order[0] = s.date_order[1] = s.date_order[2] = 0;
    s.date_era = 0;
    s.date_order_known = 0;
    if (int rc = getglsfmt(); rc != 0) {
        set_glserror(rc);
        return rc;
    }
    const char *calendar = gl_nl_langinfo(env->locale, kItemCalendar);
    s.gregorian = calendar != nullptr && std::strncmp(calendar, "gregorian", 9) == 0 ? 1 : 0;
    // A locale without names of a kind simply has none to read; that is no failure of the environment.
    // Memory that runs out is, since the scanners would then miss month names the locale has.
    if (cache_month_strings() == errnum::kNoScratch) {
        set_glserror(errnum::kNoScratch);
        return errnum::kNoScratch;
    }
    cache_era_strings();
    cache_dtimequals();
    return 0;
}

int cache_month_strings(void)
{
    RirEnvSettings &s = settings();
    if (int rc = cacheList(&s.month_abbrevs, 4, kEnglishAbbrevs); rc != 0)
        return rc == errnum::kNoScratch ? rc : -1;
    const int rc = cacheList(&s.month_names, 3, kEnglishNames);
    return rc == 0 || rc == errnum::kNoScratch ? rc : -1;
}

int cache_era_strings(void)
{
    RirEnvSettings &s = settings();
    const int alt = cacheList(&s.era_alt_names, 6, nullptr);
    const int names = cacheList(&s.era_names, 5, nullptr);
    return alt == 0 && names == 0 ? 0 : -1;
}

RirEnv *init_dtimequals(RirEnv *env)
{
    for (auto &row : env->dt_formats) {
        for (char *&entry : row)
            entry = nullptr;
    }
    return env;
}

int cache_dtimequals(void)
{
    RirEnv *env = CheckRirEnv();
    clearDtFormats(env);
    if (!get_usedtenv())
        return 0;
    char *format = nullptr;
    if (getdatetimefmt(&format) != 0 || format == nullptr)
        return 0;
    for (int start = TU_YEAR; start <= TU_SECOND; start += 2) {
        for (int end = start; end <= TU_F5; end = end < TU_SECOND ? end + 2 : end + 1) {
            const int digits = end - start + 2 + (start == TU_YEAR ? 2 : 0);
            const int column = end <= TU_SECOND ? end / 2 : end - 5;
            env->dt_formats[start / 2][column] = qualtofmt(TU_ENCODE(digits, start, end), format);
        }
    }
    for (int u = TU_F1; u <= TU_F5; ++u)
        env->dt_formats[u - 5][u - 5] = qualtofmt(TU_ENCODE(2, u, u), format);
    std::free(format);
    return 0;
}

void freedatetime(RirEnv *env)
{
    RirEnvSettings &s = *env->settings;
    for (RirNameList **list : {&s.month_abbrevs, &s.month_names, &s.era_alt_names, &s.era_names})
        *list = free_locale_string(*list);
    std::free(s.date_format);
    s.date_format = nullptr;
    s.date_format_set = 0;
    clearDtFormats(env);
}

int tolower_string(char *text)
{
    return text == nullptr ? 0 : lowerInPlace(text, std::strlen(text) + 1);
}

int downcase_rir_string(char **text)
{
    if (text == nullptr || *text == nullptr)
        return 0;
    const size_t bytes = std::strlen(*text);
    char *grown = static_cast<char *>(std::malloc(bytes * 4 + 1));
    if (grown == nullptr)
        return 0;
    std::memcpy(grown, *text, bytes + 1);
    std::free(*text);
    *text = grown;
    // Four bytes for each original byte hold any lower-case form the code set has.
    return lowerInPlace(grown, bytes * 4 + 1);
}

int cache_locale_string(RirNameList **list, char **texts, int n)
{
    if (texts == nullptr || texts[0] == nullptr || n < 0)
        return -1;
    size_t bytes = sizeof(RirNameList) + sizeof(char *) * static_cast<size_t>(n);
    for (int i = 0; i < n; ++i)
        bytes += (texts[i] != nullptr ? std::strlen(texts[i]) : 0) + 1;
    auto *block = static_cast<RirNameList *>(std::malloc(bytes));
    if (block == nullptr)
        return -1;
    block->count = n;
    block->text = reinterpret_cast<char **>(block + 1);
    char *store = reinterpret_cast<char *>(block->text + n);
    for (int i = 0; i < n; ++i) {
        const char *t = texts[i] != nullptr ? texts[i] : "";
        const size_t len = std::strlen(t) + 1;
        std::memcpy(store, t, len);
        block->text[i] = store;
        store += len;
    }
    block->next = *list;
    *list = block;
    return 0;
}

RirNameList *free_locale_string(RirNameList *list)
{
    while (list != nullptr) {
        RirNameList *next = list->next;
        std::free(list);
        list = next;
    }
    return nullptr;
}

void free_strings(char **texts, int n)
{
    if (texts == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        std::free(texts[i]);
    std::free(texts);
}

} // extern "C"
