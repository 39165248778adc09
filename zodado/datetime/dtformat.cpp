// dtformat.cpp: the date-time formatter. Walks a wide format and writes a date and time with the locale's
// names, formats, eras and alternate digits, after converting the date to the locale's calendar; or, in
// its size-bound mode, writes nothing and adds to the caller's counters the longest output each
// directive can give.

#include <algorithm>
#include <cstring>
#include <iterator>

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

// The error word of a field out of its range, 0 when it is in range.
int fieldError(const gl_locale_obj *loc, const alt_tm &t, Field f)
{
    switch (f) {
    case kFractionField: return t.fraction < 0 || t.fraction > 999999 ? kErrFraction : 0;
    case kSecond: return t.second < 0 || t.second > 59 ? kErrSecond : 0;
    case kMinute: return t.minute < 0 || t.minute > 59 ? kErrMinute : 0;
    case kHour: return t.hour < 0 || t.hour > 23 ? kErrHour : 0;
    case kMday: return t.mday < 1 || t.mday > 99 ? kErrDay : 0;
    case kWday: return t.wday < 0 || t.wday > 6 ? kErrWeekday : 0;
    case kYday: return t.yday < 0 || t.yday > 365 ? kErrYearDay : 0;
    case kMonth: return t.month < 0 || t.month > monthLimit(loc) ? kErrMonth : 0;
    case kYear: return t.year < -1900 || t.year > 8099 ? kErrYear : 0;
    default: return 0;
    }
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

// A plain format compiled into steps: runs of literal bytes, numbers, the extension's years and the other
// directives, with the format's highest byte for the locale's plain limit. Formats that could never be
// written plain (a directive cut off, an unknown extension) compile unusable.
constexpr int kShortRun = 8;

struct PlainPlan {
    static constexpr int kMaxSteps = 48;
    struct Step {
        enum Kind : unsigned char { kLiterals, kNumber, kExtensionYear, kOther } kind;
        unsigned char letter; // kExtensionYear: 'Y' or 'y'; kOther: the directive
        int width;            // the zero-padded width given, 0 for none
        int from, length;     // kLiterals: the bytes in text
        const NumberDirective *number;
    };
    char text[kMaxKeptFormat + 1 + kShortRun]; // the format, and room to read a short run as a word
    Step steps[kMaxSteps];
    int count = 0;
    unsigned char highest = 0;
    bool usable = false;
};

PlainPlan compilePlain(const char *format)
{
    PlainPlan plan;
    std::memset(plan.text, 0, sizeof plan.text);
    const size_t length = std::strlen(format);
    if (length > kMaxKeptFormat)
        return plan;
    std::memcpy(plan.text, format, length + 1);
    const auto *base = reinterpret_cast<const unsigned char *>(plan.text);
    for (const unsigned char *p = base; *p != 0; ++p) {
        if (*p > plan.highest)
            plan.highest = *p;
        if (plan.count == PlainPlan::kMaxSteps)
            return plan;
        PlainPlan::Step &step = plan.steps[plan.count];
        if (*p != '%') {
            if (plan.count > 0 && plan.steps[plan.count - 1].kind == PlainPlan::Step::kLiterals) {
                ++plan.steps[plan.count - 1].length;
                continue;
            }
            step = {PlainPlan::Step::kLiterals, 0, 0, static_cast<int>(p - base), 1, nullptr};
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
            step = {PlainPlan::Step::kExtensionYear, year, width, 0, 0, nullptr};
        } else if (letter == 0 || letter >= 128) {
            return plan;
        } else if (const int index = directiveOf(letter, false); index >= 0) {
            step = {PlainPlan::Step::kNumber, letter, std::max(width, kNumbers[index].precision), 0, 0,
                    &kNumbers[index]};
        } else {
            step = {PlainPlan::Step::kOther, letter, width, 0, 0, nullptr};
        }
        if (*p > plan.highest)
            plan.highest = *p;
        ++plan.count;
    }
    plan.usable = true;
    return plan;
}

// The bytes of a plain format written straight from the record, as the wide engine would write them:
// formats of bytes below plainByteLimit whose directives take no modifiers, eras, alternate digits or
// nested locale formats, in the Gregorian calendar, with every field they read in range. Anything else
// (and text too long for the caller's buffer) is left to the wide engine, which also gives the errors.
class PlainFormat {
public:
    PlainFormat(const gl_locale_obj *loc, unsigned limit) : loc_(loc), limit_(limit) {}

    // The byte count written to out with its terminator, or -1 when the wide engine must decide.
    int write(char *out, int size, const char *format, const alt_tm &t)
    {
        thread_local KeptPlan<PlainPlan> kept;
        const PlainPlan &plan = kept.of(format, compilePlain);
        if (!plan.usable || plan.highest >= limit_)
            return -1;
        for (int i = 0; i < plan.count; ++i) {
            const PlainPlan::Step &s = plan.steps[i];
            switch (s.kind) {
            case PlainPlan::Step::kLiterals:
                if (n_ + s.length > static_cast<int>(sizeof text_))
                    return -1;
                // Short runs, the usual separators, are moved as one word (the room after them is spare).
                if (s.length <= kShortRun && n_ + kShortRun <= static_cast<int>(sizeof text_))
                    std::memcpy(text_ + n_, plan.text + s.from, kShortRun);
                else
                    std::memcpy(text_ + n_, plan.text + s.from, static_cast<size_t>(s.length));
                n_ += s.length;
                break;
            case PlainPlan::Step::kNumber:
                if (!inRange(t, s.number->check) || !number(s.number->value(t), s.width))
                    return -1;
                break;
            case PlainPlan::Step::kExtensionYear: {
                // The extension's years: %iY checked and four digits, %iy two.
                const bool full = s.letter == 'Y';
                if ((full && !inRange(t, kYear)) ||
                    !number(full ? fullYear(t) : fullYear(t) % 100, std::max(s.width, full ? 4 : 2)))
                    return -1;
                break;
            }
            case PlainPlan::Step::kOther:
                if (!directive(s.letter, t, s.width))
                    return -1;
                break;
            }
        }
        if (n_ + 1 > size)
            return -1;
        std::memcpy(out, text_, static_cast<size_t>(n_));
        out[n_] = '\0';
        return n_;
    }

private:
    bool put(char c)
    {
        if (n_ >= static_cast<int>(sizeof text_))
            return false;
        text_[n_++] = c;
        return true;
    }

    // value in decimal with at least precision digits (none below 0 or above 9999, nor more than nine
    // digits of padding, come here).
    bool number(int64_t value, int precision)
    {
        if (value < 0 || value > 9999 || n_ + 13 > static_cast<int>(sizeof text_))
            return false;
        const int v = static_cast<int>(value);
        const int digits = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
        const int width = std::max(digits, precision);
        char *out = text_ + n_;
        n_ += width;
        // The usual widths, two and four digits, a pair of digits at a time.
        if (width == 2) {
            std::memcpy(out, kTwoDigits + 2 * v, 2);
            return true;
        }
        if (width == 4) {
            std::memcpy(out, kTwoDigits + 2 * (v / 100), 2);
            std::memcpy(out + 2, kTwoDigits + 2 * (v % 100), 2);
            return true;
        }
        for (int i = width - 1, rest = v; i >= 0; --i, rest /= 10)
            out[i] = static_cast<char>('0' + rest % 10);
        return true;
    }

    // A name whose bytes are plain and the same as the wide copy the engine would write.
    bool name(const char *text, const gl_wchar *wide)
    {
        if (text == nullptr)
            return false;
        int i = 0;
        for (; text[i] != '\0'; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= limit_ || (wide != nullptr && wide[i] != c) || !put(static_cast<char>(c)))
                return false;
        }
        return wide == nullptr || wide[i] == 0;
    }

    bool inRange(const alt_tm &t, Field f) const { return fieldError(loc_, t, f) == 0; }

    // A directive with the zero-padded width given (0 for none): numbers are padded to the larger of it
    // and their precision; other directives take no width here.
    bool directive(unsigned char c, const alt_tm &t, int width)
    {
        if (c == 0 || c >= 128)
            return false;
        if (const int index = directiveOf(c, false); index >= 0) {
            const NumberDirective &d = kNumbers[index];
            return inRange(t, d.check) && number(d.value(t), std::max(width, d.precision));
        } else if (index < -1) {
            const CompoundDirective &d = kCompounds[-2 - index];
            for (Field f : d.checks)
                if (!inRange(t, f))
                    return false;
            for (int i = 0; i < 3 && d.parts[i] != nullptr; ++i)
                if ((i > 0 && !put(d.separator)) || !number(d.parts[i](t), std::max(width, d.precision)))
                    return false;
            return true;
        }
        if (width != 0)
            return false;
        switch (c) {
        case '%': return put('%');
        case 'n': return put('\n');
        case 't': return put('\t');
        case 'a': return inRange(t, kWday) && name(loc_->abday[t.wday], loc_->abday_w[t.wday]);
        case 'A': return inRange(t, kWday) && name(loc_->day[t.wday], loc_->day_w[t.wday]);
        case 'b':
        case 'h':
        case 'B': {
            const bool full = c == 'B';
            char **names = full ? loc_->mon : loc_->abmon;
            gl_wchar **wide = full ? loc_->mon_w : loc_->abmon_w;
            const int count = full ? loc_->mon_count : loc_->abmon_count;
            if (t.month < 0 || t.month > monthLimit(loc_) || t.month_index < 0 || t.month_index > monthLimit(loc_) ||
                t.month_index >= count || names == nullptr)
                return false;
            return name(names[t.month_index], wide != nullptr ? wide[t.month_index] : nullptr);
        }
        case 'p':
            return inRange(t, kHour) && (t.hour < 12 ? name(loc_->am, loc_->am_w) : name(loc_->pm, loc_->pm_w));
        case 'e':
            return inRange(t, kMday) && (t.mday >= 10 || put(' ')) && number(t.mday, 0);
        default: return false;
        }
    }

    const gl_locale_obj *loc_;
    unsigned limit_;
    char text_[2 * kFixedArea];
    int n_ = 0;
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
