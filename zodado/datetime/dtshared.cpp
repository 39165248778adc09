// dtshared.cpp: what the date-time formatter and parser share: the modifier scanner, wide copies of
// multibyte text, the era rules, the fixed date of today and the LC_TIME accessors.

#include <atomic>
#include <cstring>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::dt {
namespace {

bool isDigit(gl_wchar c) { return c >= '0' && c <= '9'; }
bool isLetter(gl_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decimal digits at *p into *value; false when the number exceeds kModifierMax.
bool readNumber(const gl_wchar **p, int *value)
{
    int v = 0;
    for (; isDigit(**p); ++*p) {
        v = v * 10 + static_cast<int>(**p - '0');
        if (v > kModifierMax)
            return false;
    }
    *value = v;
    return true;
}

// Whether the month and day of t fall before the anniversary of the era's start in their year.
bool beforeAnniversary(const gl_era_entry *e, const alt_tm *t)
{
    const int d = e->era_direction;
    const int month = t->month + 1;
    return d * month < d * e->start_month || (month == e->start_month && d * t->mday < d * e->start_day);
}

// Converts the NUL-terminated mbs (bytes long with its terminator) into area, which holds bytes
// characters; single-byte text takes one character per byte from the locale's own conversion.
bool toWide(gl_locale_obj *loc, gl_wchar *area, const char *mbs, int bytes)
{
    auto convert = loc->mbstowcs_fp != nullptr ? loc->mbstowcs_fp : _gl_im_mbstowcs;
    const int n = convert(loc, area, mbs, bytes);
    if (n < 0 || n >= bytes)
        return false;
    area[n] = 0;
    return true;
}

std::atomic<bool> todayFixed{false};
std::atomic<int> fixedMonth{0}, fixedDay{0}, fixedYear{0};

} // namespace

const gl_wchar *scanModifiers(gl_locale_obj *loc, const gl_wchar *p, Modifiers *m)
{
    // Most directives have no modifiers.
    if (isLetter(*p))
        return p;
    for (; *p == '-' || *p == '0' || *p == '+' || *p == ' ' || *p == '#' || *p == '\''; ++p) {
        if (*p == '-') {
            m->left = true;
        } else if (*p == '0') {
            if (!m->left)
                m->pad = '0';
            ++p;
            break;
        }
    }
    if (*p == '*') {
        fail(loc, kErrDirective);
        return nullptr;
    }
    if (isDigit(*p)) {
        if (!readNumber(&p, &m->width) || *p == '$') {
            fail(loc, kErrDirective);
            return nullptr;
        }
        m->widthGiven = true;
    }
    if (*p == '.') {
        ++p;
        if (isDigit(*p)) {
            if (!readNumber(&p, &m->precision)) {
                fail(loc, kErrDirective);
                return nullptr;
            }
        } else if (isLetter(*p)) {
            m->precision = 0;
        } else {
            fail(loc, kErrPrecision);
            return nullptr;
        }
        m->precisionGiven = true;
    }
    return p;
}

namespace {

// Wide text of mbs (bytes long with its terminator, so at most that many characters) in a new area:
// nullptr when there is no memory, with *converted false when the text does not convert.
gl_wchar *alloc_wcs_from_mbs(gl_locale_obj *loc, const char *mbs, int bytes, bool *converted)
{
    auto *area = static_cast<gl_wchar *>(_gl_alloc_ptr(sizeof(gl_wchar) * static_cast<size_t>(bytes)));
    *converted = area != nullptr && toWide(loc, area, mbs, bytes);
    return area;
}

} // namespace

WideCopy::~WideCopy()
{
    if (heap_ != nullptr)
        _gl_free_ptr(heap_);
}

WideCopy::Status WideCopy::convert(gl_locale_obj *loc, const char *mbs)
{
    // Short text of plain bytes, the usual format and input, is widened byte by byte in one pass.
    if (const unsigned limit = mbs != nullptr ? plainByteLimit(loc) : 0; limit != 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(mbs);
        int n = 0;
        if (limit > 0xFF) {
            for (; n < kFixedArea && p[n] != 0; ++n)
                fixed_[n] = p[n];
        } else {
            for (; n < kFixedArea && p[n] != 0 && p[n] < limit; ++n)
                fixed_[n] = p[n];
        }
        if (n < kFixedArea && p[n] == 0) {
            fixed_[n] = 0;
            text_ = fixed_;
            plain_ = true;
            return kConverted;
        }
    }
    // gl_mbsbytes sets the error word of an invalid character; the bytes with the terminator bound the
    // characters, since every character takes at least one byte.
    const int bytes = gl_mbsbytes(loc, mbs);
    if (bytes <= 0)
        return kNotText;
    if (bytes <= kFixedArea) {
        if (!toWide(loc, fixed_, mbs, bytes))
            return kNotText;
        text_ = fixed_;
        return kConverted;
    }
    bool converted = false;
    heap_ = alloc_wcs_from_mbs(loc, mbs, bytes, &converted);
    if (heap_ == nullptr)
        return kNoMemory;
    if (!converted)
        return kNotText;
    text_ = heap_;
    return kConverted;
}

int checkBounds(const gl_era_entry *e, int day, int month, int year)
{
    const int64_t d = e->era_direction;
    if (d * year < d * e->start_year || (year == e->start_year && d * month < d * e->start_month) ||
        (year == e->start_year && month == e->start_month && d * day < d * e->start_day))
        return -1;
    if (e->end_open * d > 0)
        return 0;
    if (d * year < d * e->end_year || (year == e->end_year && d * month < d * e->end_month) ||
        (year == e->end_year && month == e->end_month && d * day <= d * e->end_day))
        return 0;
    return -1;
}

int currentEra(const gl_locale_obj *loc, const alt_tm *t)
{
    const int64_t year = static_cast<int64_t>(t->year) + 1900;
    for (int i = 0; i < loc->era_count; ++i)
        if (checkBounds(&loc->era_entries[i], t->mday, t->month + 1, static_cast<int>(year)) == 0)
            return i;
    return -1;
}

int eraOffset(const gl_era_entry *e, const alt_tm *t)
{
    const int64_t years = static_cast<int64_t>(t->year) + 1900 - e->start_year;
    return static_cast<int>(e->era_offset + e->era_direction * years - (beforeAnniversary(e, t) ? 1 : 0));
}

int setYearFromEra(gl_locale_obj *loc, int index, int eraYear, alt_tm *t)
{
    const gl_era_entry *chosen = &loc->era_entries[index];
    for (int i = index; i >= 0; --i) {
        const gl_era_entry *e = &loc->era_entries[i];
        if (i != index && (e->era_name == nullptr || chosen->era_name == nullptr ||
                           std::strcmp(e->era_name, chosen->era_name) != 0))
            continue;
        const int64_t year = e->start_year + static_cast<int64_t>(e->era_direction) * (eraYear - e->era_offset) +
                             (beforeAnniversary(e, t) ? e->era_direction : 0);
        if (year < -100000 || year > 100000)
            continue;
        if (checkBounds(e, t->mday, t->month + 1, static_cast<int>(year)) == 0) {
            t->year = static_cast<int32_t>(year - 1900);
            return 0;
        }
    }
    *_gl_ext_errno(loc) = kErrEraYear;
    return -1;
}

int listCount(const gl_locale_obj *loc, int list)
{
    switch (list) {
    case kDayNames:
    case kAbDayNames: return 7;
    case kMonthNames: return loc->mon_count;
    case kAbMonthNames: return loc->abmon_count;
    case kEraNames:
    case kEraAltNames: return loc->era_entries != nullptr ? loc->era_count : 0;
    case kAltDigits: return loc->alt_digits != nullptr ? loc->alt_digit_count : 0;
    case kAmPm: return 2;
    default: return 0;
    }
}

const char *listMember(const gl_locale_obj *loc, int list, int i)
{
    if (i < 0 || i >= listCount(loc, list))
        return nullptr;
    switch (list) {
    case kDayNames: return loc->day[i];
    case kAbDayNames: return loc->abday[i];
    case kMonthNames: return loc->mon != nullptr ? loc->mon[i] : nullptr;
    case kAbMonthNames: return loc->abmon != nullptr ? loc->abmon[i] : nullptr;
    case kEraNames: return loc->era_entries[i].era_name;
    case kEraAltNames: return loc->era_entries[i].era_alt_name;
    case kAltDigits: return loc->alt_digits[i];
    default: return i == 0 ? loc->am : loc->pm;
    }
}

bool fixedToday(gl_date *today)
{
    if (!todayFixed.load(std::memory_order_relaxed))
        return false;
    today->month = static_cast<int16_t>(fixedMonth.load(std::memory_order_relaxed));
    today->day = static_cast<int16_t>(fixedDay.load(std::memory_order_relaxed));
    today->year = static_cast<int16_t>(fixedYear.load(std::memory_order_relaxed));
    return true;
}

gl_wchar lowerForLookup(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc->single_byte && loc->sb_tolower != nullptr) {
        if (wc > 0xFF) {
            *_gl_ext_errno(loc) = kErrInvalidChar;
            return wc;
        }
        return loc->sb_tolower[wc];
    }
    return _gl_im_towlower(loc, wc);
}

bool wideHasClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (loc->single_byte && loc->sb_class != nullptr) {
        if (wc > 0xFF) {
            *_gl_ext_errno(loc) = kErrInvalidChar;
            return false;
        }
        return (loc->sb_class[wc] & mask) != 0;
    }
    return _gl_im_iswctype(loc, wc, mask) != 0;
}

int displayColumns(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc->single_byte || wc < 0x80)
        return 1;
    // A character the locale gives no width (not printable there) is one column; measuring it must not
    // leave the width's error word behind a call that succeeds.
    int *word = _gl_ext_errno(loc);
    const int saved = *word;
    const int width = gl_wcwidth(loc, wc);
    *word = saved;
    return width < 0 ? 1 : width;
}

} // namespace gl::dt

extern "C" {

const char *gl_get_ltime_fmts(gl_locale_obj *loc, int item)
{
    static const char empty[4] = {0, 0, 0, 0};
    if (loc == nullptr)
        return empty;
    const char *format = nullptr;
    switch (item) {
    case 0: format = loc->d_t_fmt; break;
    case 61: format = loc->d_fmt; break;
    case 62: format = loc->t_fmt; break;
    case 63: format = loc->t_fmt_ampm; break;
    case 67: format = loc->era_d_fmt; break;
    case 68: format = loc->era_d_t_fmt; break;
    case 69: format = loc->era_t_fmt; break;
    default: break;
    }
    return format != nullptr ? format : empty;
}

int gl_get_era_count(gl_locale_obj *loc)
{
    return loc == nullptr ? -1 : loc->era_count;
}

int gl_set_current_time(int day, int month, int year)
{
    gl::dt::fixedMonth.store(month, std::memory_order_relaxed);
    gl::dt::fixedDay.store(day, std::memory_order_relaxed);
    gl::dt::fixedYear.store(year, std::memory_order_relaxed);
    gl::dt::todayFixed.store(true, std::memory_order_relaxed);
    return 0;
}

int gl_reset_time(void)
{
    gl::dt::todayFixed.store(false, std::memory_order_relaxed);
    gl::dt::fixedMonth.store(0, std::memory_order_relaxed);
    gl::dt::fixedDay.store(0, std::memory_order_relaxed);
    gl::dt::fixedYear.store(0, std::memory_order_relaxed);
    return 0;
}

} // extern "C"
