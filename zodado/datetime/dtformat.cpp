// dtformat.cpp: the date-time formatter. Walks a wide format and writes a date and time with the locale's
// names, formats, eras and alternate digits, after converting the date to the locale's calendar; or, in
// its size-bound mode, writes nothing and adds to the caller's counters the longest output each
// directive can give.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::dt {
namespace {

// Which field a directive checks before it writes.
enum Field { kNone, kFractionField, kSecond, kMinute, kHour, kMday, kWday, kYday, kMonth, kYear };

int64_t fullYear(const alt_tm &t) { return static_cast<int64_t>(t.year) + 1900; }
int monthLimit(const gl_locale_obj *loc) { return loc->mon_count - 1; }

// The range of each field a directive checks, in Field's order, with the error word of a value outside it.
// The fraction is the one 64-bit field; the month's upper bound is the locale's last month (-1 here).
struct FieldRange {
    int32_t alt_tm::*member;
    int32_t low, high;
    int error;
};

constexpr FieldRange kFieldRanges[] = {
    {nullptr, 0, 0, 0},
    {nullptr, 0, 999999, kErrFraction},
    {&alt_tm::second, 0, 59, kErrSecond},
    {&alt_tm::minute, 0, 59, kErrMinute},
    {&alt_tm::hour, 0, 23, kErrHour},
    {&alt_tm::mday, 1, 99, kErrDay},
    {&alt_tm::wday, 0, 6, kErrWeekday},
    {&alt_tm::yday, 0, 365, kErrYearDay},
    {&alt_tm::month, 0, -1, kErrMonth},
    {&alt_tm::year, -1900, 8099, kErrYear},
};
static_assert(std::size(kFieldRanges) == kYear + 1);

inline bool fieldInRange(const gl_locale_obj *loc, const alt_tm &t, Field f)
{
    const FieldRange &r = kFieldRanges[f];
    if (f == kNone)
        return true;
    const int64_t value = f == kFractionField ? t.fraction : t.*r.member;
    const int64_t high = f == kMonth ? monthLimit(loc) : r.high;
    // Unsigned: a value below low wraps above any span. The span of a locale without month names is below
    // zero, and would wrap to the widest of all, so it is asked apart.
    const int64_t span = high - r.low;
    return (span >= 0) & (static_cast<uint64_t>(value - r.low) <= static_cast<uint64_t>(span));
}

// The error word of a field out of its range, 0 when it is in range.
int fieldError(const gl_locale_obj *loc, const alt_tm &t, Field f)
{
    return fieldInRange(loc, t, f) ? 0 : kFieldRanges[f].error;
}

// One bit a field (kNone has none), and the set of fields of a record out of range, worked out for all of
// them at once without a branch: what a writer that reads several fields asks once.
constexpr unsigned fieldBit(Field f) { return f == kNone ? 0 : 1u << f; }

inline unsigned fieldsOutOfRange(const gl_locale_obj *loc, const alt_tm &t)
{
    unsigned out = 0;
#pragma GCC unroll 16
    for (int f = kFractionField; f <= kYear; ++f)
        out |= static_cast<unsigned>(!fieldInRange(loc, t, static_cast<Field>(f))) << f;
    return out;
}

int hour12(const alt_tm &t) { return t.hour % 12 == 0 ? 12 : t.hour % 12; }

// The single numbers, written in decimal (plain) or in alternate digits (%O).
struct NumberDirective {
    char letter;
    bool plain, alternate;
    int precision; // default precision, -1 none
    int largest;   // the largest value, for the size bound (-1: the month limit)
    Field check;
    int64_t (*value)(const alt_tm &);
};

constexpr NumberDirective kNumbers[] = {
    {'C', true, true, -1, 99, kYear, [](const alt_tm &t) -> int64_t { return fullYear(t) / 100; }},
    {'g', true, false, -1, 99, kYear, [](const alt_tm &t) -> int64_t { return fullYear(t) / 100; }},
    {'d', true, true, 2, 99, kMday, [](const alt_tm &t) -> int64_t { return t.mday; }},
    {'H', true, true, 2, 23, kHour, [](const alt_tm &t) -> int64_t { return t.hour; }},
    {'I', true, true, 2, 12, kHour, [](const alt_tm &t) -> int64_t { return hour12(t); }},
    {'j', true, true, 3, 365, kYday, [](const alt_tm &t) -> int64_t { return t.yday + 1; }},
    {'m', true, true, 2, -1, kMonth, [](const alt_tm &t) -> int64_t { return t.month + 1; }},
    {'M', true, true, 2, 59, kMinute, [](const alt_tm &t) -> int64_t { return t.minute; }},
    {'S', true, true, 2, 59, kSecond, [](const alt_tm &t) -> int64_t { return t.second; }},
    {'u', true, true, 2, 6, kWday, [](const alt_tm &t) -> int64_t { return t.wday == 0 ? 7 : t.wday; }},
    {'w', true, true, 2, 6, kWday, [](const alt_tm &t) -> int64_t { return t.wday; }},
    {'y', true, true, 2, 99, kNone, [](const alt_tm &t) -> int64_t { return fullYear(t) % 100; }},
    {'Y', true, false, 4, 8099, kYear, [](const alt_tm &t) -> int64_t { return fullYear(t); }},
};

// The runs of numbers with separators: %D, %T, %R and their %O forms.
struct CompoundDirective {
    char letter;
    bool alternate;
    int precision;
    Field checks[3];
    char separator;
    int64_t (*parts[3])(const alt_tm &);
    int largest[3]; // for the size bound (-1: the month limit)
};

int64_t monthOf(const alt_tm &t) { return t.month + 1; }
int64_t dayOf(const alt_tm &t) { return t.mday; }
int64_t yearOf(const alt_tm &t) { return fullYear(t) % 100; }
int64_t hourOf(const alt_tm &t) { return t.hour; }
int64_t minuteOf(const alt_tm &t) { return t.minute; }
int64_t secondOf(const alt_tm &t) { return t.second; }

constexpr CompoundDirective kCompounds[] = {
    {'D', false, 2, {kMonth, kMday, kYear}, '/', {monthOf, dayOf, yearOf}, {-1, 99, 99}},
    {'T', false, -1, {kSecond, kMinute, kHour}, ':', {hourOf, minuteOf, secondOf}, {23, 59, 59}},
    {'R', false, -1, {kHour, kMinute, kNone}, ':', {hourOf, minuteOf, nullptr}, {23, 59, 0}},
    {'D', true, -1, {kMonth, kMday, kYear}, '/', {monthOf, dayOf, yearOf}, {-1, 99, 99}},
    {'T', true, -1, {kHour, kMinute, kSecond}, ':', {hourOf, minuteOf, secondOf}, {23, 59, 59}},
    {'R', true, -1, {kMinute, kHour, kNone}, ':', {hourOf, minuteOf, nullptr}, {23, 59, 0}},
};

// The entry of each directive letter in the tables above, for the plain and the alternate-digit forms:
// an index into kNumbers (0 and up), into kCompounds (-2 and down: -2 - index), or -1 for neither.
struct DirectiveIndex {
    int8_t plain[128], alternate[128];
};

constexpr DirectiveIndex makeDirectiveIndex()
{
    DirectiveIndex x{};
    for (int c = 0; c < 128; ++c)
        x.plain[c] = x.alternate[c] = -1;
    for (int i = 0; i < static_cast<int>(std::size(kNumbers)); ++i) {
        const NumberDirective &d = kNumbers[i];
        if (d.plain)
            x.plain[static_cast<int>(d.letter)] = static_cast<int8_t>(i);
        if (d.alternate)
            x.alternate[static_cast<int>(d.letter)] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < static_cast<int>(std::size(kCompounds)); ++i) {
        const CompoundDirective &d = kCompounds[i];
        (d.alternate ? x.alternate : x.plain)[static_cast<int>(d.letter)] = static_cast<int8_t>(-2 - i);
    }
    return x;
}

constexpr DirectiveIndex kDirectiveIndex = makeDirectiveIndex();

int directiveOf(gl_wchar c, bool alternate)
{
    if (c >= 128)
        return -1;
    return (alternate ? kDirectiveIndex.alternate : kDirectiveIndex.plain)[c];
}

int decimalDigits(int64_t v)
{
    if (v < 0)
        return 0;
    int n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

// The longest member of an LC_TIME list, in characters or in bytes without the terminator; 0 for a list
// the locale does not have.
int max_loc_strlen(gl_locale_obj *loc, int list)
{
    int longest = 0;
    for (int i = 0; i < listCount(loc, list); ++i)
        if (const char *s = listMember(loc, list, i); s != nullptr)
            longest = std::max(longest, loc->single_byte ? static_cast<int>(std::strlen(s)) : _gl_im_mbslen(loc, s));
    return longest;
}

int max_loc_bytelen(gl_locale_obj *loc, int list)
{
    int longest = 0;
    for (int i = 0; i < listCount(loc, list); ++i)
        if (const char *s = listMember(loc, list, i); s != nullptr)
            longest = std::max(longest, gl_mbsbytes(loc, s) - terminatorBytes(loc));
    return longest;
}

// The longest member of each list, for the size-bound mode: the halves the caller's counters want.
struct max_struct {
    int chars[kListCount + 1] = {};
    int bytes[kListCount + 1] = {};
};

void init_max_struct(gl_locale_obj *loc, max_struct *longest, bool wantChars, bool wantBytes)
{
    for (int list = 1; list <= kListCount; ++list) {
        if (wantChars)
            longest->chars[list] = max_loc_strlen(loc, list);
        if (wantBytes)
            longest->bytes[list] = max_loc_bytelen(loc, list);
    }
}

class Formatter {
public:
    Formatter(gl_locale_obj *loc, gl_wchar *out, int size, int *chars, int *bytes, const max_struct *longest)
        : loc_(loc), out_(out), size_(out != nullptr ? size : 0), chars_(chars), bytes_(bytes), longest_(longest)
    {
    }

    int count() const { return count_; }
    bool sizing() const { return sizing_; }

    // Writes (or sizes) the format; false on failure, the error word set by the failing step.
    bool walk(const gl_wchar *p, const alt_tm &t, int depth)
    {
        while (*p != 0) {
            if (*p != '%') {
                if (!putChar(*p++))
                    return false;
                continue;
            }
            Modifiers m{0, -1};
            p = scanModifiers(loc_, p + 1, &m);
            if (p == nullptr)
                return false;
            // Without eras or alternate digits the E or O is passed over and the directive read as the plain
            // one; a second E or O is then no family of its own.
            const bool family = (*p == 'E' && hasEras(loc_)) || (*p == 'O' && hasAltDigits(loc_));
            if ((*p == 'E' || *p == 'O') && !family)
                ++p;
            bool ok = false;
            switch (*p) {
            case 0: return fail(loc_, kErrDirective);
            case 'E': ok = !family ? fail(loc_, kErrDirective) : era(&++p, m, t, depth); break;
            case 'O': ok = !family ? fail(loc_, kErrDirective) : alternate(*++p, m, t); break;
            case 'i': ok = extension(&++p, m, t); break;
            default: ok = plain(&p, m, t, depth); break;
            }
            if (!ok)
                return false;
            ++p;
        }
        return true;
    }

private:

    // The bound of a directive: c characters and b bytes.
    void addBound(int c, int b)
    {
        if (chars_ != nullptr)
            *chars_ += c;
        if (bytes_ != nullptr)
            *bytes_ += b;
    }
    void addBound(int n) { addBound(n, n); }
    void addListBound(int width, int list)
    {
        addBound(std::max(width, longest_->chars[list]), std::max(width, longest_->bytes[list]));
    }
    // max(W, P * A, k * A) over the longest alternate digit A.
    void addAltBound(int a, int b, int k)
    {
        const int c = longest_->chars[kAltDigits], y = longest_->bytes[kAltDigits];
        addBound(std::max({a, b * c, k * c}), std::max({a, b * y, k * y}));
    }

    bool room(int64_t n)
    {
        if (count_ + n > size_)
            return fail(loc_, kErrFull);
        return true;
    }
    void emit(gl_wchar c) { out_[count_++] = c; }
    void emitRun(gl_wchar c, int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            emit(c);
    }
    void emitText(const gl_wchar *s)
    {
        for (; *s != 0; ++s)
            emit(*s);
    }

    bool putChar(gl_wchar c)
    {
        if (sizing()) {
            addBound(1, std::max(1, gl_wclen(loc_, c)));
            return true;
        }
        if (!room(1))
            return false;
        emit(c);
        return true;
    }

    bool putInt(int64_t value, const Modifiers &m, int overflowError = kErrFull)
    {
        // The digits of the magnitude, written from the right.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        gl_wchar text[24];
        int digits = 0;
        do {
            text[23 - digits++] = static_cast<gl_wchar>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        const int64_t zeros = std::max(0, m.precision - digits);
        const int64_t fill = std::max<int64_t>(0, m.width - zeros - digits);
        if (count_ + zeros + digits + fill > size_)
            return fail(loc_, overflowError);
        if (!m.left)
            emitRun(m.pad, fill);
        emitRun('0', zeros);
        for (int i = 24 - digits; i < 24; ++i)
            emit(text[i]);
        if (m.left)
            emitRun(' ', fill);
        return true;
    }

    // A name from the wide copy the locale keeps of it, else from its multibyte form; a name the locale
    // lacks is written as an empty one. Display columns are measured only for a width or precision.
    bool putName(const char *name, const gl_wchar *wideForm, const Modifiers &m)
    {
        static constexpr gl_wchar kEmpty[1] = {0};
        WideCopy wide;
        const gl_wchar *s = wideForm;
        if (s == nullptr && name != nullptr) {
            if (wide.convert(loc_, name) != WideCopy::kConverted)
                return false;
            s = wide.text();
        }
        if (s == nullptr)
            s = kEmpty;
        int length = 0, width = 0;
        if (m.width <= 0 && m.precision <= 0) {
            while (s[length] != 0)
                ++length;
        } else {
            for (; s[length] != 0; ++length) {
                const int w = columns(s[length]);
                if (m.precision > 0 && width + w > m.precision)
                    break;
                width += w;
            }
        }
        const int fill = std::max(0, m.width - width);
        if (!room(static_cast<int64_t>(length) + fill))
            return false;
        if (!m.left)
            emitRun(m.pad, fill);
        for (int i = 0; i < length; ++i)
            emit(s[i]);
        if (m.left)
            emitRun(m.pad, fill);
        return true;
    }

    bool putFraction(int64_t value, bool point, const Modifiers &m)
    {
        if (value < 0 || value > 999999)
            return fail(loc_, kErrFraction);
        const int p = m.precision < 0 ? 6 : m.precision;
        const int body = p + (point ? 1 : 0);
        const int field = std::max(body, m.width);
        if (!room(field))
            return false;
        if (!m.left)
            emitRun(m.pad, field - body);
        if (point)
            emit('.');
        int64_t scale = 100000;
        for (int i = 0; i < p; ++i, scale /= 10)
            emit(static_cast<gl_wchar>('0' + (i < 6 ? value / scale % 10 : 0)));
        if (m.left)
            emitRun(m.pad, field - body);
        return true;
    }

    int columns(gl_wchar c) const { return displayColumns(loc_, c); }
    int displayWidth(const gl_wchar *s) const
    {
        int width = 0;
        for (; *s != 0; ++s)
            width += columns(*s);
        return width;
    }

    bool putAltInt(int64_t value, const Modifiers &m)
    {
        const int base = loc_->alt_digit_count;
        const gl_wchar *const *digit = loc_->alt_digits_w;
        if (value < 0)
            value = -value;
        int places[64];
        int n = 0;
        do {
            places[n++] = static_cast<int>(value % base);
            value /= base;
        } while (value > 0);
        const int64_t zeros = std::max(0, m.precision - n);
        const int64_t zeroLength = gl_wcslen(digit[0]), zeroWidth = displayWidth(digit[0]);
        int64_t length = zeros * zeroLength, width = zeros * zeroWidth;
        for (int i = 0; i < n; ++i) {
            length += gl_wcslen(digit[places[i]]);
            width += displayWidth(digit[places[i]]);
        }
        const int64_t fillColumns = std::max<int64_t>(0, m.width - width);
        const int64_t zeroCopies = m.pad == '0' && zeroWidth > 0 ? fillColumns / zeroWidth : 0;
        const int64_t blanks = fillColumns - zeroCopies * zeroWidth;
        if (!room(length + zeroCopies * zeroLength + blanks))
            return false;
        auto fill = [&] {
            for (int64_t i = 0; i < zeroCopies; ++i)
                emitText(digit[0]);
            emitRun(' ', blanks);
        };
        if (!m.left)
            fill();
        for (int64_t i = 0; i < zeros; ++i)
            emitText(digit[0]);
        for (int i = n - 1; i >= 0; --i)
            emitText(digit[places[i]]);
        if (m.left)
            fill();
        return true;
    }

    // A locale format inside this one, on the record as already converted to the locale's calendar.
    bool putNested(const gl_wchar *format, const alt_tm &t, int depth)
    {
        if (format == nullptr || *format == 0)
            return true;
        if (depth + 1 > kMaxNesting)
            return fail(loc_, kErrDirective);
        const int before = count_;
        if (!walk(format, t, depth + 1))
            return false;
        if (sizing())
            return true;
        return count_ != before && room(1);
    }

    bool check(const alt_tm &t, Field f)
    {
        if (const int code = fieldError(loc_, t, f); code != 0)
            return fail(loc_, code);
        return true;
    }
    bool checkDate(const alt_tm &t) { return check(t, kYear) && check(t, kMonth) && check(t, kMday); }

    int largestOf(int largest) const { return largest < 0 ? monthLimit(loc_) : largest; }

    bool number(const NumberDirective &d, Modifiers m, const alt_tm &t, bool alternate)
    {
        if (m.precision < 0)
            m.precision = d.precision;
        if (sizing()) {
            if (alternate)
                addAltBound(m.width, m.precision, 10);
            else
                addBound(std::max({m.width, m.precision, decimalDigits(largestOf(d.largest))}));
            return true;
        }
        if (!check(t, d.check))
            return false;
        if (alternate)
            return putAltInt(d.value(t), m);
        return putInt(d.value(t), m, d.letter == 'Y' ? kErrNoYear : kErrFull);
    }

    bool compound(const CompoundDirective &d, Modifiers m, const alt_tm &t)
    {
        const int parts = d.parts[2] != nullptr ? 3 : 2;
        if (m.precision < 0)
            m.precision = d.precision;
        if (sizing()) {
            const int seps = parts - 1;
            if (d.alternate) {
                // Every part may take ten of the longest alternate digits (the digits of the largest int).
                const int widths = d.letter == 'T' ? m.width : parts * m.width + seps;
                const int c = longest_->chars[kAltDigits], y = longest_->bytes[kAltDigits];
                addBound(std::max({widths, parts * 10 * m.precision + seps, parts * 10 * c + seps}),
                         std::max({widths, parts * 10 * m.precision + seps, parts * 10 * y + seps}));
                return true;
            }
            int digits = seps;
            for (int i = 0; i < parts; ++i)
                digits += decimalDigits(largestOf(d.largest[i]));
            if (d.letter == 'R')
                addBound(std::max(2 * std::max(m.precision, m.width) + 1, digits));
            else
                addBound(std::max({3 * m.precision + 2, 3 * m.width + 2, digits}));
            return true;
        }
        for (Field f : d.checks)
            if (!check(t, f))
                return false;
        for (int i = 0; i < parts; ++i) {
            if (i > 0 && !putChar(static_cast<gl_wchar>(d.separator)))
                return false;
            if (!(d.alternate ? putAltInt(d.parts[i](t), m) : putInt(d.parts[i](t), m)))
                return false;
        }
        return true;
    }

    // %F and %iF: an optional digit 0..5 after the letter sets the precision and the least width.
    bool fraction(const gl_wchar **p, Modifiers m, const alt_tm &t, bool point)
    {
        const gl_wchar next = (*p)[1];
        if (next >= '6' && next <= '9')
            return fail(loc_, kErrDirective);
        if (next >= '0' && next <= '5') {
            ++*p;
            m.precision = static_cast<int>(next - '0');
            m.width = std::max(m.width, m.precision);
        }
        if (m.precision < 0)
            m.precision = point ? 2 : 6;
        if (sizing()) {
            addBound(std::max({m.width, m.precision, 6}));
            return true;
        }
        return putFraction(t.fraction, point, m);
    }

    bool name(int list, const char *text, const gl_wchar *wide, Modifiers m, const alt_tm &t, Field f)
    {
        if (sizing()) {
            addListBound(m.width, list);
            return true;
        }
        return check(t, f) && putName(text, wide, m);
    }

    bool plain(const gl_wchar **p, Modifiers m, const alt_tm &t, int depth)
    {
        const gl_wchar c = **p;
        if (const int index = directiveOf(c, false); index >= 0)
            return number(kNumbers[index], m, t, false);
        else if (index < -1)
            return compound(kCompounds[-2 - index], m, t);
        const bool dayOk = t.wday >= 0 && t.wday <= 6;
        const bool monthOk = t.month >= 0 && t.month <= monthLimit(loc_) && t.month_index >= 0 &&
                             t.month_index <= monthLimit(loc_);
        switch (c) {
        case '%': return putChar('%');
        case 'n': return putChar('\n');
        case 't': return putChar('\t');
        case 'a':
            return name(kAbDayNames, dayOk ? loc_->abday[t.wday] : nullptr, dayOk ? loc_->abday_w[t.wday] : nullptr, m,
                        t, kWday);
        case 'A':
            return name(kDayNames, dayOk ? loc_->day[t.wday] : nullptr, dayOk ? loc_->day_w[t.wday] : nullptr, m, t,
                        kWday);
        case 'b':
        case 'h':
        case 'B': {
            if (!sizing() && !monthOk)
                return fail(loc_, kErrMonth);
            const bool full = c == 'B';
            char **names = full ? loc_->mon : loc_->abmon;
            gl_wchar **wide = full ? loc_->mon_w : loc_->abmon_w;
            const int count = full ? loc_->mon_count : loc_->abmon_count;
            const bool known = monthOk && t.month_index < count && names != nullptr;
            const char *text = known ? names[t.month_index] : nullptr;
            if (!sizing() && text == nullptr)
                return fail(loc_, kErrMonth);
            return name(full ? kMonthNames : kAbMonthNames, text,
                        known && wide != nullptr ? wide[t.month_index] : nullptr, m, t, kNone);
        }
        case 'p':
            return name(kAmPm, t.hour < 12 ? loc_->am : loc_->pm, t.hour < 12 ? loc_->am_w : loc_->pm_w, m, t, kHour);
        case 'c': return putNested(loc_->d_t_fmt_w, t, depth);
        case 'r': return putNested(loc_->t_fmt_ampm_w, t, depth);
        case 'x': return putNested(loc_->d_fmt_w, t, depth);
        case 'X': return putNested(loc_->t_fmt_w, t, depth);
        case 'F': return fraction(p, m, t, false);
        case 'e': {
            if (sizing()) {
                addBound(std::max({m.width, m.precision, 2}));
                return true;
            }
            if (!check(t, kMday))
                return false;
            if (t.mday < 10 && m.precision < 2) {
                if (!putChar(' '))
                    return false;
                if (m.width > 0)
                    --m.width;
            }
            return putInt(t.mday, m);
        }
        default: return fail(loc_, kErrDirective);
        }
    }

    // The era holding the record's date, after the date checks; -1 with the error word set.
    int eraOf(const alt_tm &t)
    {
        if (!checkDate(t))
            return -1;
        const int index = currentEra(loc_, &t);
        if (index < 0)
            fail(loc_, kErrNoEra);
        return index;
    }

    bool era(const gl_wchar **p, Modifiers m, const alt_tm &t, int depth)
    {
        switch (**p) {
        case 'C':
        case 'g': {
            const int list = **p == 'C' ? kEraNames : kEraAltNames;
            if (sizing()) {
                addListBound(m.width, list);
                return true;
            }
            const int index = eraOf(t);
            if (index < 0)
                return false;
            const char *text = listMember(loc_, list, index);
            return text == nullptr || *text == 0 || putName(text, nullptr, m);
        }
        case 'c': return putNested(loc_->era_d_t_fmt_w, t, depth);
        case 'x': return putNested(loc_->era_d_fmt_w, t, depth);
        case 'X': return putNested(loc_->era_t_fmt_w, t, depth);
        case 'Y': {
            if (sizing())
                return boundEraFormats(t, depth);
            const int index = currentEra(loc_, &t);
            if (index < 0)
                return fail(loc_, kErrNoEra);
            return putNested(loc_->era_entries[index].era_year_format_w, t, depth);
        }
        case 'y': {
            if (m.precision < 0)
                m.precision = 2;
            if (sizing()) {
                addBound(std::max(m.width, m.precision));
                return true;
            }
            const int index = eraOf(t);
            return index >= 0 && putInt(eraOffset(&loc_->era_entries[index], &t), m);
        }
        default: return fail(loc_, kErrDirective);
        }
    }

    // %EY in the size-bound mode: the largest bound among the era formats, for each counter apart.
    bool boundEraFormats(const alt_tm &t, int depth)
    {
        if (depth + 1 > kMaxNesting)
            return fail(loc_, kErrDirective);
        int mostChars = 0, mostBytes = 0;
        for (int i = 0; i < loc_->era_count; ++i) {
            const gl_wchar *format = loc_->era_entries[i].era_year_format_w;
            if (format == nullptr)
                continue;
            int c = 0, b = 0;
            Formatter inner(loc_, nullptr, 0, chars_ != nullptr ? &c : nullptr, bytes_ != nullptr ? &b : nullptr,
                            longest_);
            if (!inner.walk(format, t, depth + 1))
                return false;
            mostChars = std::max(mostChars, c);
            mostBytes = std::max(mostBytes, b);
        }
        addBound(mostChars, mostBytes);
        return true;
    }

    bool alternate(gl_wchar c, Modifiers m, const alt_tm &t)
    {
        // Without eras %Oy is the year of the century, checked unlike %y.
        if (c == 'y' && !hasEras(loc_) && !sizing() && !check(t, kYear))
            return false;
        if (c == 'y' && hasEras(loc_)) {
            if (m.precision < 0)
                m.precision = 2;
            if (sizing()) {
                addAltBound(m.width, m.precision, 10);
                return true;
            }
            const int index = eraOf(t);
            return index >= 0 && putAltInt(eraOffset(&loc_->era_entries[index], &t), m);
        }
        if (const int index = directiveOf(c, true); index >= 0)
            return number(kNumbers[index], m, t, true);
        else if (index < -1)
            return compound(kCompounds[-2 - index], m, t);
        if (c != 'e')
            return fail(loc_, kErrDirective);
        if (sizing()) {
            addAltBound(m.width, m.precision, 10);
            return true;
        }
        if (!check(t, kMday))
            return false;
        const int base = loc_->alt_digit_count;
        auto places = [base](int64_t v) {
            int n = 1;
            for (; v >= base; v /= base)
                ++n;
            return n;
        };
        const int blanks = std::max(0, places(31) - places(t.mday));
        for (int i = 0; i < blanks; ++i)
            if (!putChar(' '))
                return false;
        return putAltInt(t.mday, m);
    }

    bool extension(const gl_wchar **p, Modifiers m, const alt_tm &t)
    {
        switch (**p) {
        case 'F': return fraction(p, m, t, true);
        case 'Y':
        case 'y': {
            const bool full = **p == 'Y';
            if (m.precision < 0)
                m.precision = full ? 4 : 2;
            if (sizing()) {
                addBound(std::max({m.width, m.precision, full ? 4 : 2}));
                return true;
            }
            if (full && !check(t, kYear))
                return false;
            return putInt(full ? fullYear(t) : fullYear(t) % 100, m);
        }
        default: return fail(loc_, kErrDirective);
        }
    }

    gl_locale_obj *loc_;
    gl_wchar *out_;
    int size_;
    int *chars_;
    int *bytes_;
    const max_struct *longest_;
    const bool sizing_ = chars_ != nullptr || bytes_ != nullptr;
    int count_ = 0;
};


// The two digits of 0..99, for numbers written without the wide engine.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A plain format compiled into steps: runs of literal bytes (in the plan's copy of the format), numbers,
// names, the extension's years and the other directives it can write, with the format's highest byte for
// the locale's plain limit, the fields the steps read and the longest text the steps other than names can
// give. Formats that could never be written plain (a directive cut off, an unknown extension or directive,
// a width on a name) compile unusable.

// The names a plain step writes, each from one LC_TIME list and the field that picks its member.
enum NameList : unsigned char { kAbbreviatedDay, kFullDay, kAbbreviatedMonth, kFullMonth, kMeridian };

struct PlainPlan {
    static constexpr int kMaxSteps = 48;
    struct Step {
        enum Kind : unsigned char { kLiterals, kNumber, kName, kExtensionYear, kOther } kind;
        unsigned char letter; // kExtensionYear: 'Y' or 'y'; kName: its NameList; kOther: the directive
        int width;            // the zero-padded width given, 0 for none
        int from, length;     // kLiterals: the bytes in text
        const NumberDirective *number;
    };
    char text[kMaxKeptFormat + 1];
    Step steps[kMaxSteps];
    int count = 0;
    int longest = 0;     // the most bytes the other steps write
    unsigned checks = 0; // the fields the steps read
    unsigned char highest = 0;
    bool usable = false;
};

// The field each name list is picked by.
constexpr Field kNameField[] = {kWday, kWday, kMonth, kMonth, kHour};

// The list a name directive reads, -1 for other letters.
int nameListOf(unsigned char letter)
{
    switch (letter) {
    case 'a': return kAbbreviatedDay;
    case 'A': return kFullDay;
    case 'b':
    case 'h': return kAbbreviatedMonth;
    case 'B': return kFullMonth;
    case 'p': return kMeridian;
    default: return -1;
    }
}

// The most digits a number step writes: its precision, or the four of the largest value a checked field
// gives.
int numberBytes(int precision) { return std::max(precision, 4); }

// What an other directive writes at most, or -1 for one the plain writer leaves to the engine: the
// compounds (with any width), and without a width '%', 'n', 't' and 'e'.
int otherBytes(unsigned char letter, int width, unsigned *checks)
{
    if (const int index = directiveOf(letter, false); index < -1) {
        const CompoundDirective &d = kCompounds[-2 - index];
        int bytes = 0;
        for (int i = 0; i < 3 && d.parts[i] != nullptr; ++i)
            bytes += (i > 0 ? 1 : 0) + numberBytes(std::max(width, d.precision));
        for (Field f : d.checks)
            *checks |= fieldBit(f);
        return bytes;
    }
    if (width != 0)
        return -1;
    switch (letter) {
    case '%':
    case 'n':
    case 't': return 1;
    case 'e': *checks |= fieldBit(kMday); return 2;
    default: return -1;
    }
}

PlainPlan compilePlain(const char *format)
{
    PlainPlan plan;
    std::memset(plan.text, 0, sizeof plan.text);
    const size_t length = std::strlen(format);
    if (length > kMaxKeptFormat)
        return plan;
    std::memcpy(plan.text, format, length + 1);
    using Step = PlainPlan::Step;
    const auto *base = reinterpret_cast<const unsigned char *>(plan.text);
    for (const unsigned char *p = base; *p != 0; ++p) {
        if (*p > plan.highest)
            plan.highest = *p;
        if (plan.count == PlainPlan::kMaxSteps)
            return plan;
        Step &step = plan.steps[plan.count];
        if (*p != '%') {
            ++plan.longest;
            if (plan.count > 0 && plan.steps[plan.count - 1].kind == Step::kLiterals) {
                ++plan.steps[plan.count - 1].length;
                continue;
            }
            step = {Step::kLiterals, 0, 0, static_cast<int>(p - base), 1, nullptr};
            ++plan.count;
            continue;
        }
        // The one modifier taken here: '0' and a one-digit width, which pads a number with zeros.
        int width = 0;
        if (p[1] == '0' && p[2] >= '1' && p[2] <= '9') {
            width = p[2] - '0';
            p += 2;
        }
        const unsigned char letter = *++p;
        if (letter == 'i') {
            const unsigned char year = *++p;
            if (year != 'Y' && year != 'y')
                return plan;
            step = {Step::kExtensionYear, year, width, 0, 0, nullptr};
            plan.checks |= fieldBit(kYear); // %iy too: see kNumber's
            plan.longest += numberBytes(width);
        } else if (letter == 0 || letter >= 128) {
            return plan;
        } else if (const int index = directiveOf(letter, false); index >= 0) {
            const int precision = std::max(width, kNumbers[index].precision);
            step = {Step::kNumber, letter, precision, 0, 0, &kNumbers[index]};
            // %y reads the year unchecked; the years taken here are those %Y takes, whose last two
            // digits are never negative.
            plan.checks |= fieldBit(kNumbers[index].check == kNone ? kYear : kNumbers[index].check);
            plan.longest += numberBytes(precision);
        } else if (const int list = nameListOf(letter); list >= 0 && width == 0) {
            step = {Step::kName, static_cast<unsigned char>(list), 0, 0, 0, nullptr};
            plan.checks |= fieldBit(kNameField[list]);
        } else if (const int bytes = otherBytes(letter, width, &plan.checks); bytes >= 0) {
            step = {Step::kOther, letter, width, 0, 0, nullptr};
            plan.longest += bytes;
        } else {
            return plan;
        }
        if (*p > plan.highest)
            plan.highest = *p;
        ++plan.count;
    }
    plan.usable = true;
    return plan;
}

// A few bytes (literal runs, names, the finished text) copied exactly: up to 32 by two moves of the
// widest size that fits, which overlap when the length is no power of two, without the call and the size
// classes of a library copy; longer ones by the library. The sizes are asked from the shortest up: most
// literal runs are a byte or two (a separator) and most names under eight.
inline char *copyBytes(char *p, const char *from, size_t length)
{
    if (length < 4) {
        if (length >= 2) {
            std::memcpy(p, from, 2);
            std::memcpy(p + length - 2, from + length - 2, 2);
        } else if (length == 1) {
            *p = *from;
        }
    } else if (length < 8) {
        std::memcpy(p, from, 4);
        std::memcpy(p + length - 4, from + length - 4, 4);
    } else if (length <= 16) {
        std::memcpy(p, from, 8);
        std::memcpy(p + length - 8, from + length - 8, 8);
    } else if (length <= 32) {
        std::memcpy(p, from, 16);
        std::memcpy(p + length - 16, from + length - 16, 16);
    } else {
        std::memcpy(p, from, length);
    }
    return p + length;
}

// value (0 to 9999, as the checked fields give) in decimal with at least precision digits.
[[gnu::always_inline]] inline char *writeNumber(char *p, int value, int precision)
{
    // The usual widths, two and four digits, when the value fills no more: a pair of digits at a time,
    // without counting the digits, which would branch on the value.
    if (precision == 2 && value < 100) {
        std::memcpy(p, kTwoDigits + 2 * value, 2);
        return p + 2;
    }
    if (precision == 4) {
        std::memcpy(p, kTwoDigits + 2 * (value / 100), 2);
        std::memcpy(p + 2, kTwoDigits + 2 * (value % 100), 2);
        return p + 4;
    }
    const int digits = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    const int width = std::max(digits, precision);
    for (int i = width - 1, rest = value; i >= 0; --i, rest /= 10)
        p[i] = static_cast<char>('0' + rest % 10);
    return p + width;
}

// The bytes of a plain format written straight from the record, as the wide engine would write them:
// formats of bytes below plainByteLimit whose directives take no modifiers, eras, alternate digits or
// nested locale formats, in the Gregorian calendar, with every field they read in range. Anything else
// (and text too long for the caller's buffer) is left to the wide engine, which also gives the errors.
// The text is made in an area of its own and copied out whole, so that a failure leaves the caller's
// buffer as it was.
class PlainFormat {
public:
    PlainFormat(const gl_locale_obj *loc, unsigned limit) : loc_(loc), limit_(limit) {}

    // The byte count written to out with its terminator, or -1 when the wide engine must decide.
    int write(char *out, int size, const char *format, const alt_tm &t)
    {
        thread_local KeptPlan<PlainPlan> kept;
        const PlainPlan &plan = kept.of(format, compilePlain);
        // Every number it writes has at most four digits: a month past them (a locale of so many months)
        // is the engine's.
        if (!plan.usable || plan.highest >= limit_ || (fieldsOutOfRange(loc_, t) & plan.checks) != 0 ||
            loc_->mon_count > 9999)
            return -1;
        // The steps other than names write at most plan.longest bytes in all: with that much room kept
        // after each name, they need no check of their own.
        if (room(text_) < plan.longest)
            return -1;
        // The end of the text is a local pointer each step takes and gives back (a name gives nullptr when
        // the wide engine must decide), never a member: the bytes written through it could alias a member,
        // which would then be stored and read again around every byte.
        char *p = text_;
        using Step = PlainPlan::Step;
        for (const Step &s : std::span(plan.steps, static_cast<size_t>(plan.count))) {
            switch (s.kind) {
            case Step::kLiterals: p = copyBytes(p, plan.text + s.from, static_cast<size_t>(s.length)); break;
            case Step::kNumber: p = writeNumber(p, static_cast<int>(s.number->value(t)), s.width); break;
            case Step::kName:
                p = name(p, static_cast<NameList>(s.letter), t);
                if (p == nullptr || room(p) < plan.longest)
                    return -1;
                break;
            case Step::kExtensionYear:
                // The extension's years: %iY four digits, %iy two.
                p = s.letter == 'Y' ? writeNumber(p, static_cast<int>(fullYear(t)), std::max(s.width, 4))
                                    : writeNumber(p, static_cast<int>(fullYear(t) % 100), std::max(s.width, 2));
                break;
            case Step::kOther: p = directive(p, s.letter, t, s.width); break;
            default: __builtin_unreachable(); // every step is of a kind above: no test of the kind's range
            }
        }
        // Signed: a negative size is no room at all, never a large count.
        const ptrdiff_t n = p - text_;
        if (n + 1 > size)
            return -1;
        copyBytes(out, text_, static_cast<size_t>(n));
        out[n] = '\0';
        return static_cast<int>(n);
    }

private:
    // The bytes left in the text's area.
    ptrdiff_t room(const char *p) const { return text_ + sizeof text_ - p; }

    // The member of a name list the record picks (its field checked), when the locale has it.
    char *name(char *p, NameList list, const alt_tm &t)
    {
        switch (list) {
        case kAbbreviatedDay: return name(p, loc_->abday[t.wday], loc_->abday_w[t.wday]);
        case kFullDay: return name(p, loc_->day[t.wday], loc_->day_w[t.wday]);
        case kAbbreviatedMonth:
        case kFullMonth: {
            const bool full = list == kFullMonth;
            char **names = full ? loc_->mon : loc_->abmon;
            gl_wchar **wide = full ? loc_->mon_w : loc_->abmon_w;
            const int count = full ? loc_->mon_count : loc_->abmon_count;
            if (t.month_index < 0 || t.month_index > monthLimit(loc_) || t.month_index >= count || names == nullptr)
                return nullptr;
            return name(p, names[t.month_index], wide != nullptr ? wide[t.month_index] : nullptr);
        }
        case kMeridian: return t.hour < 12 ? name(p, loc_->am, loc_->am_w) : name(p, loc_->pm, loc_->pm_w);
        }
        return nullptr;
    }

    // A name whose bytes are plain and the same as the wide copy the engine would write (as far as that
    // copy goes): measured and checked in one walk, then copied.
    char *name(char *p, const char *text, const gl_wchar *wide)
    {
        if (text == nullptr)
            return nullptr;
        const auto *bytes = reinterpret_cast<const unsigned char *>(text);
        unsigned seen = 0; // every byte or'ed: below the limit, a power of two, when each byte is
        size_t length = 0;
        if (wide == nullptr) {
            for (; bytes[length] != 0; ++length)
                seen |= bytes[length];
        } else {
            // The letters of the wide copy, which the engine writes, each the same as the name's byte: the
            // bytes copied are then the engine's text, also where the wide copy is only the name's start.
            // Stops at the first difference, so that neither is read past its end (a name shorter than its
            // wide copy differs at its terminator).
            gl_wchar c;
            for (; (c = wide[length]) != 0; ++length) {
                if (c != bytes[length])
                    return nullptr;
                seen |= c;
            }
        }
        if (seen >= limit_ || static_cast<ptrdiff_t>(length) > room(p))
            return nullptr;
        return copyBytes(p, text, length);
    }

    // A directive the plan took (otherBytes), its fields checked: compounds are padded to the larger of
    // the width given and their precision.
    static char *directive(char *p, unsigned char c, const alt_tm &t, int width)
    {
        if (const int index = directiveOf(c, false); index < -1) {
            const CompoundDirective &d = kCompounds[-2 - index];
            for (int i = 0; i < 3 && d.parts[i] != nullptr; ++i) {
                if (i > 0)
                    *p++ = d.separator;
                p = writeNumber(p, static_cast<int>(d.parts[i](t)), std::max(width, d.precision));
            }
            return p;
        }
        switch (c) {
        case '%': *p = '%'; return p + 1;
        case 'n': *p = '\n'; return p + 1;
        case 't': *p = '\t'; return p + 1;
        default: // 'e'
            if (t.mday < 10)
                *p++ = ' ';
            return writeNumber(p, t.mday, 0);
        }
    }

    const gl_locale_obj *loc_;
    unsigned limit_;
    char text_[2 * kFixedArea];
};

} // namespace
} // namespace gl::dt

using namespace gl::dt;

extern "C" {

} // extern "C"

namespace {

// The engine: the count written, or -1 on failure (also 0 in the size-bound mode, which writes nothing).
int formatWide(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, const alt_tm *alt,
               int *char_counter, int *byte_counter)
{
    if (loc == nullptr)
        return -1;
    if (alt == nullptr)
        return fail(loc, GL_ERR_NULL_ARG) - 1;
    // The longest names are measured only for the size-bound mode.
    max_struct longest;
    if (char_counter != nullptr || byte_counter != nullptr)
        init_max_struct(loc, &longest, char_counter != nullptr, byte_counter != nullptr);
    if (format == nullptr)
        return fail(loc, kErrNoFormat) - 1;
    alt_tm local = *alt;
    if (loc->calendar != 1) {
        alt_tm fresh{};
        fresh.mday = 1;
        if (gl_cal_gregorian_to_local(loc, alt, &fresh) != 0)
            return -1;
        local = fresh;
    }
    Formatter engine(loc, out, size, char_counter, byte_counter, &longest);
    if (!engine.walk(format, local, 0))
        return -1;
    if (engine.sizing())
        return 0;
    if (engine.count() + 1 > size || out == nullptr)
        return fail(loc, kErrFull) - 1;
    out[engine.count()] = 0;
    return engine.count();
}

// A result of plain characters (plainByteLimit) is its own multibyte form: copied into out when it fits
// with its terminator (else error 14 and 0); -1 when some character needs the locale's conversion.
int plainResult(gl_locale_obj *loc, char *out, int size, const gl_wchar *wide, int count)
{
    const unsigned limit = plainByteLimit(loc);
    if (limit == 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (wide[i] >= limit)
            return -1;
    if (out == nullptr || count + 1 > size)
        return fail(loc, kErrFull);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(wide[i]);
    out[count] = '\0';
    return count;
}

// Runs a formatter on the working record of tm (its month-name index the month). The formatters only read
// the record (the locale's calendar works on a copy of its own), so nothing is copied back.
template <typename Run> int onRecord(const gl_broken_time *tm, Run run)
{
    alt_tm alt;
    tm_to_alt_tm(tm, &alt, tm->month);
    return run(&alt);
}

} // namespace

extern "C" {

int gl_wcsftime1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, alt_tm *alt,
                 int *char_counter, int *byte_counter)
{
    return std::max(0, formatWide(loc, out, size, format, alt, char_counter, byte_counter));
}

int gl_wcsftime(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, gl_broken_time *tm)
{
    if (tm == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    return onRecord(tm, [&](alt_tm *alt) { return gl_wcsftime1(loc, out, size, format, alt, nullptr, nullptr); });
}

int gl_mbsftime1(gl_locale_obj *loc, char *out, int size, const char *format, alt_tm *alt, int *char_counter,
                 int *byte_counter)
{
    if (loc == nullptr || format == nullptr)
        return 0;
    if (alt != nullptr && out != nullptr && char_counter == nullptr && byte_counter == nullptr && loc->calendar == 1) {
        if (const unsigned limit = plainByteLimit(loc); limit != 0) {
            if (const int written = PlainFormat(loc, limit).write(out, size, format, *alt); written >= 0)
                return written;
        }
    }
    WideCopy wideFormat;
    if (const WideCopy::Status status = wideFormat.convert(loc, format); status != WideCopy::kConverted)
        return status == WideCopy::kNoMemory ? 0 : -1;
    gl_wchar fixed[kFixedArea];
    gl_wchar *wide = fixed;
    if (size > kFixedArea) {
        wide = static_cast<gl_wchar *>(_gl_alloc_ptr(sizeof(gl_wchar) * (static_cast<size_t>(size) + 1)));
        if (wide == nullptr)
            return 0;
    }
    int result = formatWide(loc, wide, size, wideFormat.text(), alt, char_counter, byte_counter);
    if (result < 0 || char_counter != nullptr || byte_counter != nullptr) {
        result = 0;
    } else if (const int written = plainResult(loc, out, size, wide, result); written >= 0) {
        result = written;
    } else {
        // The multibyte form may be longer than the wide one: it must fit with its terminator.
        int64_t bytes = gl::terminatorBytes(loc);
        for (int i = 0; i < result; ++i)
            bytes += loc->single_byte ? 1 : std::max(1, gl_wclen(loc, wide[i]));
        if (out == nullptr || bytes > size) {
            result = fail(loc, kErrFull);
        } else {
            result = loc->single_byte ? _gl_is_wcstombs(loc, out, wide, size) : gl_full_wcstombs(loc, out, wide, size);
            if (result < 0)
                result = 0;
        }
    }
    if (wide != fixed)
        _gl_free_ptr(wide);
    return result;
}

int gl_mbsftime(gl_locale_obj *loc, char *out, int size, const char *format, gl_broken_time *tm)
{
    if (tm == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    return onRecord(tm, [&](alt_tm *alt) { return gl_mbsftime1(loc, out, size, format, alt, nullptr, nullptr); });
}

} // extern "C"
