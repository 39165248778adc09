// dttime_internal.h: what the date-time formatter and parser share: directive modifiers, wide copies of
// multibyte text in a fixed area or on the heap, the era rules, the error words and the nesting bound.
#ifndef TSN_ZODADO_DTTIME_INTERNAL_H
#define TSN_ZODADO_DTTIME_INTERNAL_H

#include <cstring>

#include "zodado/datetime/dttime.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::dt {

enum Error {
    kErrInvalidChar = 1,
    kErrCopy = 2,
    kErrNoMemory = 3,
    kErrNoEra = 9,
    kErrFull = 14,
    kErrNoFormat = 15,
    kErrDirective = 22,
    kErrFraction = 23,
    kErrSecond = 24,
    kErrMinute = 25,
    kErrHour = 26,
    kErrDay = 27,
    kErrWeekday = 28,
    kErrYearDay = 29,
    kErrMonth = 30,
    kErrYear = 31,
    kErrNoFractionDigits = 33,
    kErrNoSecond = 34,
    kErrNoMinute = 35,
    kErrNoHour = 36,
    kErrNoDay = 37,
    kErrNoWeekday = 38,
    kErrNoMonth = 40,
    kErrNoYear = 41,
    kErrEraYear = 42,
    kErrPrecision = 45,
    kErrLiteral = 46,
    kErrNoPoint = 47,
    kErrNoMonthName = 48
};

// A locale format that leads back to itself (a date-and-time format holding %c) would nest without end;
// nesting deeper than this fails as a malformed directive.
constexpr int kMaxNesting = 8;

// Widths and precisions beyond this are refused as malformed, so that no field size overflows.
constexpr int kModifierMax = 100000;

// Texts shorter than this are converted in a fixed area.
constexpr int kFixedArea = 128;

inline int fail(gl_locale_obj *loc, int code)
{
    *_gl_ext_errno(loc) = code;
    return 0;
}

// What a plain reader or writer compiles a format into, kept per thread for the last format seen: formats
// are few and repeat, and compiling one costs about as much as the text it reads or writes. A format longer
// than kMaxKeptFormat is compiled again on each call.
constexpr size_t kMaxKeptFormat = 96;

template <typename Plan> class KeptPlan {
public:
    template <typename Compile> Plan &of(const char *format, Compile compile)
    {
        // The kept format's bytes, then the end: one pass that stops at the first difference.
        if (keptLength_ <= kMaxKeptFormat && std::strncmp(format, kept_, keptLength_) == 0 && format[keptLength_] == 0)
            return plan_;
        const size_t length = std::strlen(format);
        plan_ = compile(format);
        keptLength_ = length <= kMaxKeptFormat ? length : kMaxKeptFormat + 1;
        if (length <= kMaxKeptFormat)
            std::memcpy(kept_, format, length);
        return plan_;
    }

private:
    char kept_[kMaxKeptFormat];
    size_t keptLength_ = kMaxKeptFormat + 1; // none kept
    Plan plan_;
};

// The modifiers between '%' and the directive letter.
struct Modifiers {
    int width;
    int precision;
    bool widthGiven = false;
    bool precisionGiven = false;
    bool left = false;
    gl_wchar pad = ' ';
};

// Reads flags, width and precision at p into m (which holds the starting values): the position of the
// directive character, or nullptr with error 45 (bad precision) or 22 (positional or '*' forms, which
// need an argument list, and oversized numbers).
const gl_wchar *scanModifiers(gl_locale_obj *loc, const gl_wchar *p, Modifiers *m);

// The bytes below this limit are characters whose wide form is the same number, so that text of them
// passes without conversion: 0x100 in a single-byte locale, 0x80 (ASCII) in a multibyte one, while the
// locale's own conversions serve it (no plug-in converting to Unicode) and its terminator is one byte; 0
// otherwise. Every read and write of plain text asks it, so it is inline.
inline unsigned plainByteLimit(const gl_locale_obj *loc)
{
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbstoucs32) != nullptr ||
        gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_ucs32tombs) != nullptr || terminatorBytes(loc) != 1)
        return 0;
    if (loc->single_byte)
        return loc->mbstowcs_fp == nullptr || loc->mbstowcs_fp == _gl_is_mbstowcs ? 0x100 : 0;
    return loc->mbstowcs_fp == nullptr || loc->mbstowcs_fp == _gl_im_mbstowcs ? 0x80 : 0;
}

// A wide copy of NUL-terminated multibyte text, in a fixed area when short.
class WideCopy {
public:
    WideCopy() = default;
    WideCopy(const WideCopy &) = delete;
    WideCopy &operator=(const WideCopy &) = delete;
    ~WideCopy();
    // Neither failure sets an error word of its own: an invalid character keeps the conversion's.
    enum Status { kConverted, kNotText, kNoMemory };
    Status convert(gl_locale_obj *loc, const char *mbs);
    const gl_wchar *text() const { return text_; }
    // Whether the text was plain bytes (plainByteLimit), each character one byte.
    bool plainBytes() const { return plain_; }

private:
    gl_wchar fixed_[kFixedArea];
    gl_wchar *heap_ = nullptr;
    const gl_wchar *text_ = nullptr;
    bool plain_ = false;
};

// The LC_TIME lists by their numbers (1 full day names, 2 abbreviated day names, 3 full month names,
// 4 abbreviated month names, 5 era names, 6 era second names, 7 alternate digits, 8 am/pm strings): the
// number of members (0 for an unknown list) and one member (may be NULL).
enum List {
    kDayNames = 1,
    kAbDayNames,
    kMonthNames,
    kAbMonthNames,
    kEraNames,
    kEraAltNames,
    kAltDigits,
    kAmPm,
    kListCount = kAmPm
};
int listCount(const gl_locale_obj *loc, int list);
const char *listMember(const gl_locale_obj *loc, int list, int i);

// Whether the locale has parsed era entries, and alternate digits enough to be a base (two or more): the
// %E and %O directives read as the plain ones without them.
inline bool hasEras(const gl_locale_obj *loc) { return loc->era_count > 0 && loc->era_entries != nullptr; }
inline bool hasAltDigits(const gl_locale_obj *loc)
{
    return loc->alt_digits_w != nullptr && loc->alt_digit_count >= 2;
}

// The era rules; dates as day, month 1..12 and full year.
int checkBounds(const gl_era_entry *e, int day, int month, int year);
// The first entry holding the record's date, or -1.
int currentEra(const gl_locale_obj *loc, const alt_tm *t);
// The year within the era of entry e for the record's date.
int eraOffset(const gl_era_entry *e, const alt_tm *t);
// Sets the record's year from the era year of entry index (or an earlier entry of the same name): 0, or
// -1 with error 42.
int setYearFromEra(gl_locale_obj *loc, int index, int eraYear, alt_tm *t);

// The date of today fixed by gl_set_current_time: true with it in *today while one is fixed.
bool fixedToday(gl_date *today);

// Lower case of a wide character for the name lookups: the single-byte table in single-byte locales
// (error 1 and unchanged beyond 255), else the locale's case mapping.
gl_wchar lowerForLookup(gl_locale_obj *loc, gl_wchar wc);

// lowerForLookup of the characters below 128, each asked of the locale once while one set of tries is
// built: a locale's names of days, months and the like share a few dozen letters.
class LowerForLookupMemo {
public:
    gl_wchar lower(gl_locale_obj *loc, gl_wchar wc)
    {
        if (wc >= kRemembered)
            return lowerForLookup(loc, wc);
        if (!known_[wc]) {
            lowered_[wc] = lowerForLookup(loc, wc);
            known_[wc] = true;
        }
        return lowered_[wc];
    }

private:
    static constexpr gl_wchar kRemembered = 128;
    gl_wchar lowered_[kRemembered] = {};
    bool known_[kRemembered] = {};
};

// _gl_cache_wc_string with its characters lowered through memo.
int cacheWideString(gl_locale_obj *loc, gl_wc_cache **root, const char *mbs, int value, LowerForLookupMemo &memo);

// Whether wc is in the class mask (through the single-byte table where the locale has one, where a
// character beyond 255 is in no class and sets error 1).
bool wideHasClass(gl_locale_obj *loc, gl_wchar wc, int mask);
inline bool hasClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (loc->single_byte && loc->sb_class != nullptr && wc <= 0xFF)
        return (loc->sb_class[wc] & mask) != 0;
    return wideHasClass(loc, wc, mask);
}

// The display columns of wc, 1 where the locale gives it none; the error word stays as it was.
int displayColumns(gl_locale_obj *loc, gl_wchar wc);

} // namespace gl::dt

#endif // TSN_ZODADO_DTTIME_INTERNAL_H
