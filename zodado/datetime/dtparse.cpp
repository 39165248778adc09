// dtparse.cpp: the date-time parser. Reads text by a format of the formatter's directives into a record of
// what the text gave (gl_wcsptime1), then turns that into a date: the hour from the 12- or 24-hour clock,
// the month from its number or name, the year from four digits, two digits and the century rule, or an
// era; converts the locale's calendar to the Gregorian one and checks the date, computing its weekday and
// day of year.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "zodado/datetime/dtcentury.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/services/libsvc.h"

namespace gl::dt {
namespace {

int monthLimit(const gl_locale_obj *loc) { return loc->mon_count - 1; }

void setMonthNumber(ptime_fields &f, int v)
{
    f.month = v;
    f.flags = (f.flags | GL_PT_MONTH) & ~static_cast<int64_t>(GL_PT_MONTH_INDEX);
}
void setMonthIndex(ptime_fields &f, int v)
{
    f.month_index = v;
    f.flags = (f.flags | GL_PT_MONTH_INDEX) & ~static_cast<int64_t>(GL_PT_MONTH);
}

constexpr NumberField kNumbers[] = {
    {'C', true, false, -1, 0, 99, kErrNoYear, kErrYear, 0,
     [](ptime_fields &f, int v) { f.century = v, f.flags |= GL_PT_CENTURY, f.year_kind = 2; }},
    {'g', true, false, -1, 0, 99, kErrNoYear, kErrYear, 0,
     [](ptime_fields &f, int v) { f.century = v, f.flags |= GL_PT_CENTURY, f.year_kind = 2; }},
    {'d', true, true, 2, 1, 31, kErrNoDay, kErrDay, kErrDay,
     [](ptime_fields &f, int v) { f.mday = v, f.flags |= GL_PT_MDAY; }},
    {'e', true, true, 2, 1, 31, kErrNoDay, kErrDay, kErrDay,
     [](ptime_fields &f, int v) { f.mday = v, f.flags |= GL_PT_MDAY; }},
    {'H', true, true, 2, 0, 23, kErrNoHour, kErrHour, kErrHour,
     [](ptime_fields &f, int v) { f.hour24 = v, f.flags |= GL_PT_HOUR24, f.hour_kind = 1; }},
    {'I', true, true, 2, 1, 12, kErrNoHour, kErrHour, kErrHour,
     [](ptime_fields &f, int v) { f.hour12 = v, f.flags |= GL_PT_HOUR12, f.hour_kind = 2; }},
    {'j', true, false, -1, 1, 366, kErrYearDay, kErrYearDay, 0,
     [](ptime_fields &f, int v) { f.yday = v - 1, f.flags |= GL_PT_YDAY; }},
    {'m', true, true, 2, 1, -1, kErrNoMonth, kErrMonth, kErrMonth,
     [](ptime_fields &f, int v) { setMonthNumber(f, v - 1); }},
    {'M', true, true, 2, 0, 59, kErrNoMinute, kErrMinute, kErrMinute,
     [](ptime_fields &f, int v) { f.minute = v, f.flags |= GL_PT_MINUTE; }},
    {'S', true, true, 2, 0, 59, kErrNoSecond, kErrSecond, kErrSecond,
     [](ptime_fields &f, int v) { f.second = v, f.flags |= GL_PT_SECOND; }},
    {'u', true, false, 1, 1, 7, kErrNoWeekday, kErrWeekday, 0,
     [](ptime_fields &f, int v) { f.wday = v % 7, f.flags |= GL_PT_WDAY; }},
    {'w', true, true, 1, 0, 6, kErrNoWeekday, kErrNoEra, kErrWeekday,
     [](ptime_fields &f, int v) { f.wday = v, f.flags |= GL_PT_WDAY; }},
    {'y', true, false, 2, 0, 99, kErrNoYear, kErrNoEra, 0,
     [](ptime_fields &f, int v) { f.year2 = v, f.flags |= GL_PT_YEAR2, f.year_kind = 2; }},
    {'Y', true, false, 4, 0, 9999, kErrNoYear, kErrNoEra, 0,
     [](ptime_fields &f, int v) { f.year = v - 1900, f.flags |= GL_PT_YEAR, f.year_kind = 1; }},
};

// The entry of kNumbers for each directive letter, plain and alternate-digit form; -1 for none.
struct FieldIndex {
    int8_t plain[128], alternate[128];
};

constexpr FieldIndex makeFieldIndex()
{
    FieldIndex x{};
    for (int c = 0; c < 128; ++c)
        x.plain[c] = x.alternate[c] = -1;
    for (int i = 0; i < static_cast<int>(std::size(kNumbers)); ++i) {
        if (kNumbers[i].plain)
            x.plain[static_cast<int>(kNumbers[i].letter)] = static_cast<int8_t>(i);
        if (kNumbers[i].alternate)
            x.alternate[static_cast<int>(kNumbers[i].letter)] = static_cast<int8_t>(i);
    }
    return x;
}

constexpr FieldIndex kFieldIndex = makeFieldIndex();

// The entry of kNumbers for a directive letter; the walk below asks it of every directive.
const NumberField *fieldOf(gl_wchar c, bool alternate)
{
    const int index = c < 128 ? (alternate ? kFieldIndex.alternate : kFieldIndex.plain)[c] : -1;
    return index >= 0 ? &kNumbers[index] : nullptr;
}

} // namespace

const NumberField *numberFieldOf(gl_wchar c, bool alternate)
{
    return fieldOf(c, alternate);
}

namespace {

// The built-in formats of %D, %R and %T.
constexpr gl_wchar kFormatD[] = {'%', 'm', '/', '%', 'd', '/', '%', 'y', 0};
constexpr gl_wchar kFormatR[] = {'%', 'H', ':', '%', 'M', 0};
constexpr gl_wchar kFormatT[] = {'%', 'H', ':', '%', 'M', ':', '%', 'S', 0};

bool isDigit(gl_wchar c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(gl_locale_obj *loc) : loc_(loc)
    {
        std::memset(asciiBlank_, -1, sizeof asciiBlank_);
        std::memset(asciiSpace_, -1, sizeof asciiSpace_);
    }

    // The input position after the text the format read, or nullptr.
    const gl_wchar *walk(const gl_wchar *in, const gl_wchar *p, ptime_fields &f, int depth)
    {
        while (*p != 0) {
            if (blank(*p)) {
                while (blank(*p))
                    ++p;
                while (blank(*in))
                    ++in;
                continue;
            }
            if (*p != '%') {
                while (blank(*in))
                    ++in;
                if (*in != *p)
                    return failed(kErrLiteral);
                ++in;
                ++p;
                continue;
            }
            Modifiers m{-1, 1};
            p = scanModifiers(loc_, p + 1, &m);
            if (p == nullptr)
                return nullptr;
            // Without eras or alternate digits the E or O is passed over and the directive read as the plain
            // one; a second E or O is then no family of its own.
            const bool family = (*p == 'E' && hasEras(loc_)) || (*p == 'O' && hasAltDigits(loc_));
            if ((*p == 'E' || *p == 'O') && !family)
                ++p;
            switch (*p) {
            case 0: return failed(kErrDirective);
            case 'E': in = !family ? failed(kErrDirective) : era(in, &++p, m, f, depth); break;
            case 'O': in = !family ? failed(kErrDirective) : alternate(in, *++p, m, f); break;
            case 'i': in = extension(in, &++p, m, f); break;
            default: in = plain(in, &p, m, f, depth); break;
            }
            if (in == nullptr)
                return nullptr;
            ++p;
        }
        return in;
    }

private:
    bool blank(gl_wchar c) { return c != 0 && classOf(c, GL_CLASS_BLANK, asciiBlank_); }
    bool space(gl_wchar c) { return c != 0 && classOf(c, GL_CLASS_SPACE, asciiSpace_); }

    // In a multibyte locale the class of an ASCII character is looked up once per parse.
    bool classOf(gl_wchar c, int mask, int8_t *memo)
    {
        if (loc_->single_byte || c >= 128)
            return hasClass(loc_, c, mask);
        if (memo[c] < 0)
            memo[c] = hasClass(loc_, c, mask) ? 1 : 0;
        return memo[c] != 0;
    }
    int columns(gl_wchar c) const { return displayColumns(loc_, c); }

    const gl_wchar *failed(int code)
    {
        fail(loc_, code);
        return nullptr;
    }

    // A decimal number through the library's integer field reader: white space first and blanks after the
    // digits, all counting against the width (a blank and a digit fill a width of 2); no digits or a sign
    // find nothing.
    const gl_wchar *findInt(const gl_wchar *in, const Modifiers &m, int *value)
    {
        uint64_t magnitude = 0;
        int negative = 0;
        if (_gl_scan_decimal(loc_, &magnitude, &negative, 10, &in, m.width, m.precision) != 0 || negative != 0)
            return nullptr;
        *value = static_cast<int>(std::min<uint64_t>(magnitude, INT32_MAX));
        return in;
    }

    // A number in alternate digits, matched one at a time through the digit trie, in base N.
    const gl_wchar *findAltInt(const gl_wchar *in, const Modifiers &m, int *value)
    {
        int used = 0;
        for (; space(*in) && (m.width < 0 || used < m.width); ++in)
            used += columns(*in);
        // The blanks took their columns of the width; the digits count one each.
        const int most = m.width < 0 ? -1 : std::max(0, m.width - used);
        int digits = 0;
        int64_t v = 0;
        for (int length = 0, digit = 0; most < 0 || digits < most; ++digits, in += length) {
            if (*in == 0 || _gl_validate_wc_string(loc_, loc_->alt_digits_cache, in, &length, &digit) != 0 ||
                length == 0)
                break;
            v = std::min<int64_t>(v * loc_->alt_digit_count + digit, INT32_MAX);
        }
        if (digits == 0 || digits < m.precision)
            return nullptr;
        *value = static_cast<int>(v);
        return in;
    }

    // The first of the tries that matches the input: the input after the match, and the member's index.
    const gl_wchar *findName(const gl_wchar *in, std::initializer_list<const gl_wc_cache *> tries, int *index)
    {
        for (const gl_wc_cache *trie : tries)
            if (int length = 0; _gl_validate_wc_string(loc_, trie, in, &length, index) == 0)
                return in + length;
        return nullptr;
    }

    const gl_wchar *nested(const gl_wchar *in, const gl_wchar *format, ptime_fields &f, int depth)
    {
        if (format == nullptr)
            return nullptr;
        if (depth + 1 > kMaxNesting)
            return failed(kErrDirective);
        return walk(in, format, f, depth + 1);
    }

    const gl_wchar *number(const gl_wchar *in, const NumberField &d, Modifiers m, ptime_fields &f, bool alternate)
    {
        if (!alternate && !m.widthGiven && !m.precisionGiven)
            m.width = d.width;
        int v = 0;
        in = alternate ? findAltInt(in, m, &v) : findInt(in, m, &v);
        if (in == nullptr)
            return failed(d.missing);
        const int most = d.most < 0 ? monthLimit(loc_) + 1 : d.most;
        if (v < d.least || v > most)
            return failed(alternate ? d.altRange : d.plainRange);
        d.store(f, v);
        return in;
    }

    // Fraction digits: the first six are significant, at least the precision many (1 unless given) are
    // needed.
    const gl_wchar *fraction(const gl_wchar *in, const gl_wchar **p, Modifiers m, ptime_fields &f, bool point)
    {
        const gl_wchar next = (*p)[1];
        if (next >= '6' && next <= '9')
            return failed(kErrDirective);
        if (next >= '0' && next <= '5') {
            ++*p;
            m.precision = static_cast<int>(next - '0');
            m.width = std::max(m.width, m.precision);
        }
        if (point) {
            if (*in != '.')
                return failed(kErrNoPoint);
            ++in;
        }
        int digits = 0;
        int64_t v = 0;
        for (; isDigit(*in) && (m.width < 0 || digits < m.width); ++in, ++digits)
            if (digits < 6)
                v = v * 10 + (*in - '0');
        // A precision of 0 (%F0, as the formatter writes it) asks for no digits.
        if (digits < m.precision)
            return failed(kErrNoFractionDigits);
        for (int i = digits; i < 6; ++i)
            v *= 10;
        f.fraction = static_cast<int32_t>(v % 1000000);
        f.flags |= GL_PT_FRACTION;
        return in;
    }

    const gl_wchar *plain(const gl_wchar *in, const gl_wchar **p, Modifiers m, ptime_fields &f, int depth)
    {
        const gl_wchar c = **p;
        if (const NumberField *d = fieldOf(c, false))
            return number(in, *d, m, f, false);
        int index = 0;
        const gl_wchar *after = nullptr;
        switch (c) {
        case '%': return *in == '%' ? in + 1 : failed(kErrDirective);
        case 'n':
        case 't':
            if (!space(*in))
                return failed(kErrLiteral);
            while (space(*in))
                ++in;
            return in;
        case 'a':
        case 'A':
            if ((after = findName(in, {loc_->day_cache, loc_->abday_cache}, &index)) == nullptr)
                return failed(kErrNoWeekday);
            f.wday = index;
            f.flags |= GL_PT_WDAY;
            return after;
        case 'b':
        case 'B':
        case 'h':
            if ((after = findName(in, {loc_->mon_cache, loc_->abmon_cache}, &index)) == nullptr)
                return failed(kErrNoMonthName);
            setMonthIndex(f, index);
            return after;
        case 'p':
            if ((after = findName(in, {loc_->ampm_cache}, &index)) == nullptr)
                return failed(kErrLiteral);
            // A locale without am/pm strings writes nothing for %p; reading nothing tells neither.
            if (after == in)
                return after;
            if (index != 0 && index != 1)
                return failed(kErrNoEra);
            f.ampm = index;
            f.flags |= GL_PT_AMPM;
            f.hour_kind = 2;
            return after;
        case 'c': return nested(in, loc_->d_t_fmt_w, f, depth);
        case 'x': return nested(in, loc_->d_fmt_w, f, depth);
        case 'X': return nested(in, loc_->t_fmt_w, f, depth);
        case 'r': return (after = nested(in, loc_->t_fmt_ampm_w, f, depth)) != nullptr ? after : failed(kErrDirective);
        case 'D': return nested(in, kFormatD, f, depth);
        case 'R': return nested(in, kFormatR, f, depth);
        case 'T': return nested(in, kFormatT, f, depth);
        case 'F': return fraction(in, p, m, f, false);
        default: return failed(kErrDirective);
        }
    }

    const gl_wchar *era(const gl_wchar *in, const gl_wchar **p, Modifiers m, ptime_fields &f, int depth)
    {
        f.year_kind = 3;
        switch (**p) {
        case 'C':
        case 'g': {
            int index = 0;
            const gl_wchar *after = findName(in, {loc_->era_name_cache, loc_->era_alt_name_cache}, &index);
            if (after == nullptr)
                return failed(kErrEraYear);
            f.era_index = index;
            f.flags |= GL_PT_ERA_INDEX;
            return after;
        }
        case 'c': return nested(in, loc_->era_d_t_fmt_w, f, depth);
        case 'x': return nested(in, loc_->era_d_fmt_w, f, depth);
        case 'X': return nested(in, loc_->era_t_fmt_w, f, depth);
        case 'Y':
            for (int i = 0; i < loc_->era_count; ++i) {
                const gl_wchar *format = loc_->era_entries[i].era_year_format_w;
                ptime_fields scratch = f;
                const int saved = *_gl_ext_errno(loc_);
                if (format == nullptr || nested(in, format, scratch, depth) == nullptr) {
                    *_gl_ext_errno(loc_) = saved;
                    continue;
                }
                return nested(in, format, f, depth);
            }
            return failed(kErrEraYear);
        case 'y': {
            int v = 0;
            if ((in = findInt(in, m, &v)) == nullptr)
                return failed(kErrNoYear);
            f.era_year = v;
            f.flags |= GL_PT_ERA_YEAR;
            return in;
        }
        default: return failed(kErrDirective);
        }
    }

    const gl_wchar *alternate(const gl_wchar *in, gl_wchar c, Modifiers m, ptime_fields &f)
    {
        if (c == 'y') {
            int v = 0;
            if ((in = findAltInt(in, m, &v)) == nullptr)
                return failed(kErrNoYear);
            if (hasEras(loc_)) {
                f.era_year = v;
                f.flags |= GL_PT_ERA_YEAR;
                f.year_kind = 3;
            } else {
                f.year2 = v;
                f.flags |= GL_PT_YEAR2;
                f.year_kind = 2;
            }
            return in;
        }
        if (const NumberField *d = fieldOf(c, true))
            return number(in, *d, m, f, true);
        return failed(kErrDirective);
    }

    const gl_wchar *extension(const gl_wchar *in, const gl_wchar **p, Modifiers m, ptime_fields &f)
    {
        if (**p == 'F')
            return fraction(in, p, m, f, true);
        if (**p != 'Y' && **p != 'y')
            return failed(kErrDirective);
        int digits = 0, v = 0;
        for (; digits < 4 && isDigit(*in); ++digits, ++in)
            v = v * 10 + static_cast<int>(*in - '0');
        if (digits == 0)
            return failed(kErrNoYear);
        if (digits <= 2) {
            f.year2 = v;
            f.flags |= GL_PT_YEAR2;
            f.year_kind = 2;
        } else {
            f.year = v - 1900;
            f.flags |= GL_PT_YEAR;
            f.year_kind = 1;
        }
        return in;
    }

    gl_locale_obj *loc_;
    int8_t asciiBlank_[128], asciiSpace_[128];
};

bool has(const ptime_fields &f, int64_t flag) { return (f.flags & flag) != 0; }

// The fields that pass from the parse record to the date as they were read.
struct CopiedField {
    int64_t flag;
    int32_t ptime_fields::*from;
    int32_t alt_tm::*to;
};

constexpr CopiedField kCopiedFields[] = {
    {GL_PT_SECOND, &ptime_fields::second, &alt_tm::second}, {GL_PT_MINUTE, &ptime_fields::minute, &alt_tm::minute},
    {GL_PT_YDAY, &ptime_fields::yday, &alt_tm::yday},       {GL_PT_MDAY, &ptime_fields::mday, &alt_tm::mday},
    {GL_PT_WDAY, &ptime_fields::wday, &alt_tm::wday},
};

void setHour(const ptime_fields &f, alt_tm &t)
{
    if (f.hour_kind == 2 && has(f, GL_PT_HOUR12) && has(f, GL_PT_AMPM))
        t.hour = f.hour12 % 12 + 12 * f.ampm;
    else if (f.hour_kind == 2 && has(f, GL_PT_HOUR12))
        t.hour = f.hour12;
    else if (has(f, GL_PT_HOUR24))
        t.hour = f.hour24;
}

void setMonth(const gl_locale_obj *loc, ptime_fields &f, alt_tm &t)
{
    const bool number = has(f, GL_PT_MONTH), name = has(f, GL_PT_MONTH_INDEX);
    if (loc->calendar != 1) {
        t.month = number ? f.month : -1;
        t.month_index = name ? f.month_index : -1;
        return;
    }
    if (number || name) {
        t.month = number ? f.month : f.month_index;
        t.month_index = name ? f.month_index : f.month;
        f.flags |= GL_PT_MONTH | GL_PT_MONTH_INDEX;
    }
}

// The year from a two-digit year and the century rule; false when the rule fails.
bool yearByRule(gl_locale_obj *loc, ptime_fields &f, alt_tm &t, const gl_date &today, int rule)
{
    const int month = has(f, GL_PT_MONTH) ? t.month + 1 : 1;
    const int day = has(f, GL_PT_MDAY) ? f.mday : 1;
    const int century =
        gl_getcentury_internal(loc, month, day, f.year2, today.month, today.day, today.year, rule);
    if (century < 0)
        return false;
    f.century = century;
    f.flags |= GL_PT_CENTURY;
    t.year = f.year2 + century * 100 - 1900;
    return true;
}

bool setYear(gl_locale_obj *loc, ptime_fields &f, alt_tm &t, const gl_date &today, int rule)
{
    if (f.year_kind == 2 && has(f, GL_PT_YEAR2)) {
        if (has(f, GL_PT_CENTURY)) {
            t.year = f.century * 100 + f.year2 - 1900;
            return true;
        }
        return yearByRule(loc, f, t, today, rule);
    }
    if (f.year_kind == 1) {
        t.year = f.year;
        return true;
    }
    if (f.year_kind == 3 && has(f, GL_PT_ERA_INDEX) && has(f, GL_PT_MDAY) && has(f, GL_PT_MONTH) &&
        hasEras(loc) && f.era_index >= 0 && f.era_index < loc->era_count) {
        if (setYearFromEra(loc, f.era_index, has(f, GL_PT_ERA_YEAR) ? f.era_year : 1, &t) != 0)
            return false;
        f.year = t.year;
        f.flags |= GL_PT_YEAR;
        return true;
    }
    if (has(f, GL_PT_YEAR))
        t.year = f.year;
    else if (has(f, GL_PT_CENTURY) && has(f, GL_PT_YEAR2))
        t.year = f.century * 100 + f.year2 - 1900;
    else if (has(f, GL_PT_YEAR2))
        return yearByRule(loc, f, t, today, rule);
    else if (has(f, GL_PT_CENTURY))
        t.year = f.century * 100 - 1900;
    return true;
}

// A date outside 1..9999, or a month or day outside its range, fails with the error word set.
bool dayNumber(gl_locale_obj *loc, int year, int month, int day, int64_t *number, int *yday)
{
    if (year < 1 || year > 9999)
        return fail(loc, kErrYear);
    if (month < 0 || month > 11)
        return fail(loc, kErrMonth);
    if (day < 1 || day > gregorianMonthLength(year, month))
        return fail(loc, kErrDay);
    *number = gregorianDayNumber(year, month, day, *yday);
    return true;
}

// The date check of a whole date (year - 1900, month 0..11, day) in the Gregorian calendar: its day number
// and day of the year, or false with the error word set.
bool checkDate(gl_locale_obj *loc, int year, int month, int day, int64_t &number, int &yday)
{
    if (year < -1900 || year > 8099)
        return fail(loc, kErrYear);
    if (month < 0 || month > monthLimit(loc) || month > 11)
        return fail(loc, kErrMonth);
    return dayNumber(loc, year + 1900, month, day, &number, &yday);
}

// The date check of a record with the Gregorian fields (the working copy, or the caller's own record).
template <typename Record> bool verify(gl_locale_obj *loc, const ptime_fields &f, Record &t)
{
    const bool year = has(f, GL_PT_YEAR) || (has(f, GL_PT_CENTURY) && has(f, GL_PT_YEAR2));
    if (!has(f, GL_PT_MDAY) || !has(f, GL_PT_MONTH | GL_PT_MONTH_INDEX) || !year)
        return true;
    int64_t number = 0;
    int yday = 0;
    if (!checkDate(loc, t.year, t.month, t.mday, number, yday))
        return false;
    if (loc->calendar != 1)
        return true;
    const int weekday = gregorianWeekday(number);
    if (has(f, GL_PT_WDAY) && f.wday != weekday)
        return fail(loc, kErrNoWeekday);
    t.wday = weekday;
    if (!has(f, GL_PT_YDAY))
        t.yday = yday;
    return true;
}

// The fields of a record that the Gregorian calendar takes as they are: numbers of the date and time, no
// names, eras, two-digit years, weekdays or 12-hour clock.
constexpr int64_t kPlainFlags =
    GL_PT_FRACTION | GL_PT_SECOND | GL_PT_MINUTE | GL_PT_HOUR24 | GL_PT_MDAY | GL_PT_MONTH | GL_PT_YEAR;

bool isPlainGregorian(const gl_locale_obj *loc, const ptime_fields &f)
{
    return loc->calendar == 1 && (f.flags & ~kPlainFlags) == 0 && f.hour_kind <= 1 && f.year_kind <= 1;
}

// What the general steps below make of a plain record in the Gregorian calendar, without them and straight
// in the caller's record: each field given replaces the caller's, and a whole date (day, month and year
// given, which verify checks) is checked and given its weekday and day of the year. Only the fields that
// change are written, the record's other fields and bytes staying as they were.
bool finishPlainGregorian(gl_locale_obj *loc, const ptime_fields &f, gl_broken_time *tm)
{
    constexpr int64_t kWholeDate = GL_PT_MDAY | GL_PT_MONTH | GL_PT_YEAR;
    int wday = tm->wday, yday = tm->yday;
    if ((f.flags & kWholeDate) == kWholeDate) {
        int64_t number = 0;
        if (!checkDate(loc, f.year, f.month, f.mday, number, yday))
            return false;
        wday = gregorianWeekday(number);
    }
    if (has(f, GL_PT_FRACTION))
        tm->fraction = f.fraction;
    if (has(f, GL_PT_SECOND))
        tm->second = f.second;
    if (has(f, GL_PT_MINUTE))
        tm->minute = f.minute;
    if (has(f, GL_PT_MDAY))
        tm->mday = f.mday;
    if (has(f, GL_PT_HOUR24))
        tm->hour = f.hour24;
    if (has(f, GL_PT_MONTH))
        tm->month = f.month;
    if (has(f, GL_PT_YEAR))
        tm->year = f.year;
    tm->wday = wday;
    tm->yday = yday;
    return true;
}

} // namespace

namespace {

// finishParse for any record: through a working copy, the century rules, eras and the locale's calendar.
// Kept out of the usual plain record's way, whose finish needs none of its room.
[[gnu::noinline]] bool finishGeneral(gl_locale_obj *loc, ptime_fields &f, gl_broken_time *tm, const gl_date *today,
                                     int rule)
{
    alt_tm t;
    tm_to_alt_tm(tm, &t, tm->month);
    if (has(f, GL_PT_FRACTION))
        t.fraction = f.fraction;
    for (const CopiedField &c : kCopiedFields)
        if (has(f, c.flag))
            t.*c.to = f.*c.from;
    setHour(f, t);
    setMonth(loc, f, t);
    const gl_date noDate{0, 0, 0};
    if (!setYear(loc, f, t, today != nullptr ? *today : noDate, rule))
        return false;
    alt_tm gregorian{};
    gregorian.mday = 1;
    if (gl_cal_local_to_gregorian(loc, &t, &gregorian) != 0 || !verify(loc, f, gregorian))
        return false;
    alt_tm_to_tm(&gregorian, tm);
    return true;
}

} // namespace

bool finishParse(gl_locale_obj *loc, ptime_fields &f, gl_broken_time *tm, const gl_date *today, int rule)
{
    if (isPlainGregorian(loc, f))
        return finishPlainGregorian(loc, f, tm);
    return finishGeneral(loc, f, tm, today, rule);
}

char *parseGeneral(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                   const gl_date *today, int rule)
{
    WideCopy wideFormat, wideInput;
    if (wideFormat.convert(loc, format) != WideCopy::kConverted || wideInput.convert(loc, input) != WideCopy::kConverted)
        return nullptr;
    const gl_wchar *end = gl_wcsptime_internal(loc, wideInput.text(), wideFormat.text(), tm, today, rule);
    if (end == nullptr)
        return nullptr;
    const char *p = input;
    if (loc->single_byte || wideInput.plainBytes())
        return const_cast<char *>(p + (end - wideInput.text()));
    for (const gl_wchar *w = wideInput.text(); w < end; ++w)
        p = gl_full_mbsnext(loc, p);
    return const_cast<char *>(p);
}

} // namespace gl::dt

using namespace gl::dt;

extern "C" {

gl_wchar *gl_wcsptime1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ptime_fields *fields,
                       int)
{
    if (loc == nullptr)
        return nullptr;
    if (format == nullptr) {
        fail(loc, kErrNoFormat);
        return nullptr;
    }
    if (input == nullptr || fields == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return nullptr;
    }
    return const_cast<gl_wchar *>(Parser(loc).walk(input, format, *fields, 0));
}

gl_wchar *gl_wcsptime_internal(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format,
                               gl_broken_time *tm, const gl_date *today, int rule)
{
    if (loc == nullptr)
        return nullptr;
    if (tm == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return nullptr;
    }
    ptime_fields f{};
    gl_wchar *end = gl_wcsptime1(loc, input, format, &f, rule);
    return end != nullptr && finishParse(loc, f, tm, today, rule) ? end : nullptr;
}

gl_wchar *gl_wcsptime(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, gl_broken_time *tm,
                      int rule)
{
    return gl_wcsptime_internal(loc, input, format, tm, nullptr, rule);
}

} // extern "C"

namespace {

// gl_mbsptime_internal past the fixed shape: the arguments' errors, the plain reader and the general one.
// Kept out of the shape's way, whose calls need none of its room.
[[gnu::noinline]] char *parseBeyondShape(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                                         const gl_date *today, int rule)
{
    if (loc == nullptr)
        return nullptr;
    if (format == nullptr || input == nullptr || tm == nullptr) {
        fail(loc, format == nullptr ? static_cast<int>(kErrNoFormat) : GL_ERR_NULL_ARG);
        return nullptr;
    }
    if (const PlainParse plain = parsePlain(loc, input, format, tm, today, rule); plain.taken)
        return const_cast<char *>(plain.end);
    return parseGeneral(loc, input, format, tm, today, rule);
}

} // namespace

extern "C" {

char *gl_mbsptime_internal(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                           const gl_date *today, int rule)
{
    if (loc != nullptr && format != nullptr && input != nullptr && tm != nullptr && shapesPayIn(loc))
        if (const PlainParse shaped = parseShape(loc, input, format, tm, today, rule); shaped.taken)
            return const_cast<char *>(shaped.end);
    return parseBeyondShape(loc, input, format, tm, today, rule);
}

char *gl_mbsptime(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm, int rule)
{
    return gl_mbsptime_internal(loc, input, format, tm, nullptr, rule);
}

} // extern "C"
