// numtext.cpp: integers and real numbers between the locale's text and the C library's. The locale's sign
// strings, decimal point and thousands separator are turned into the plain ASCII text that strtol, strtoul
// and strtod read, and integers are written back with the locale's grouping. Work text grows with the
// input; only grouped text has a length limit (256 elements, error 7).
#include "zodado/numbers/glnum.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "zodado/numbers/cnumtext.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

constexpr int kErrEmptyOrRange = 6;
constexpr int kErrGrouping = 7;
constexpr int kErrNoNumber = 46;
constexpr size_t kGroupedLimit = 256;
void setError(gl_locale_obj *loc, int code) { *_gl_ext_errno(loc) = code; }

// The locale's conventions for numeric or monetary text.
struct Conventions {
    const gl_wchar *negative;
    const gl_wchar *positive;
    const char *decimalPoint;
    const char *separator;
    const int32_t *grouping;
};

Conventions conventionsOf(const gl_locale_obj *loc, int monetary)
{
    if (monetary == 1)
        return {loc->negative_sign_w, loc->positive_sign_w, loc->mon_decimal_point, loc->mon_thousands_sep,
                loc->mon_grouping};
    return {loc->num_negative_sign_w, loc->num_positive_sign_w, loc->decimal_point, loc->thousands_sep,
            loc->grouping};
}

// A locale string as wide characters, converted from its bytes; empty when it is missing or does not convert
// whole.
class WideOf : public gl::num::LocaleText {
public:
    WideOf(gl_locale_obj *loc, const char *s) : LocaleText(loc, nullptr, s) {}
    size_t size() const { return text().size(); }
    bool empty() const { return text().empty(); }
    std::vector<gl_wchar> copy() const { return std::vector<gl_wchar>(text().begin(), text().end()); }
};

// The decimal point of the text: the locale's, or '.' where the locale has none.
std::span<const gl_wchar> pointOrDot(std::span<const gl_wchar> point)
{
    static const gl_wchar kDot[] = {'.'};
    return point.empty() ? std::span<const gl_wchar>(kDot, 1) : point;
}

size_t wideLength(const gl_wchar *ws)
{
    size_t n = 0;
    while (ws != nullptr && ws[n] != 0)
        ++n;
    return n;
}

// Whether the wide string (not empty) starts the text. The readers below take text of wide characters or
// of plain bytes (each its own wide character), with the same steps.
template <typename Char> size_t prefixLength(const Char *text, const gl_wchar *prefix)
{
    const size_t n = wideLength(prefix);
    if (n == 0)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != prefix[i])
            return 0;
    return n;
}

// Characters of pattern ending just before text[at], never reading before text[0]; 0 when it does not match.
template <typename Char> size_t endsAt(const Char *text, size_t at, std::span<const gl_wchar> pattern)
{
    const size_t n = pattern.size();
    if (n == 0 || n > at)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (text[at - n + i] != pattern[i])
            return 0;
    return n;
}

template <typename Char> size_t startsAt(const Char *text, std::span<const gl_wchar> pattern)
{
    const size_t n = pattern.size();
    if (n == 0)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != pattern[i])
            return 0;
    return n;
}

template <typename Char> size_t skipSpace(gl_locale_obj *loc, const Char *ws)
{
    size_t i = 0;
    while (ws[i] != 0 && gl::num::hasClass(loc, ws[i], GL_CLASS_SPACE))
        ++i;
    return i;
}

// Copies the grouped digits text[0..length) to out (low bytes, most significant first), dropping the
// separator at every group boundary. Returns the separator elements dropped, or -1 on a missing separator.
template <typename Char>
long ungroup(const Char *text, size_t length, std::span<const gl_wchar> separator, const int32_t *grouping,
             bool asciiDigitsOnly, std::string *out, bool *notDigit)
{
    // The digits are met from the right: they fill the area from its end, and leave it in one piece.
    char shortArea[kGroupedLimit];
    std::string longArea;
    char *area = shortArea;
    if (length > kGroupedLimit) {
        longArea.resize(length);
        area = longArea.data();
    }
    char *first = area + (length > kGroupedLimit ? length : kGroupedLimit);
    const char *const last = first;
    gl::num::GroupWalk walk(grouping);
    long dropped = 0;
    int inGroup = 0;
    size_t at = length;
    while (at > 0) {
        const int size = walk.size();
        if (size > 0 && inGroup == size) {
            const size_t n = endsAt(text, at, separator);
            if (n == 0)
                return -1;
            at -= n;
            dropped += static_cast<long>(n);
            inGroup = 0;
            walk.next();
            continue;
        }
        const gl_wchar c = text[at - 1];
        if (asciiDigitsOnly && (c > 0xFF || (c & 0xFF) < '0' || (c & 0xFF) > '9')) {
            *notDigit = true;
            return -1;
        }
        *--first = static_cast<char>(c & 0xFF);
        ++inGroup;
        --at;
    }
    out->append(first, static_cast<size_t>(last - first));
    return dropped;
}

// The integer of the text; *failed tells a malformed text (errors 2 and 7) from a value.
template <typename Number>
Number integerFrom(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int base, int grouping, bool *failed)
{
    constexpr bool sign = std::is_signed_v<Number>;
    *failed = true;
    if (ws == nullptr) {
        setError(loc, GL_ERR_NULL_ARG);
        return static_cast<Number>(LONG_MAX);
    }
    const size_t spaces = skipSpace(loc, ws);
    const gl_wchar *p = ws + spaces;
    std::string text;
    size_t signLength = 0;
    if (sign) {
        if (size_t n = prefixLength(p, loc->num_negative_sign_w); n > 0) {
            text.push_back('-');
            signLength = n;
        } else if (size_t m = prefixLength(p, loc->num_positive_sign_w); m > 0) {
            text.push_back('+');
            signLength = m;
        } else if (*p == '-' || *p == '+') {
            text.push_back(static_cast<char>(*p));
            signLength = 1;
        }
        p += signLength;
    } else if (wideLength(p) > kGroupedLimit) {
        setError(loc, kErrGrouping);
        return static_cast<Number>(LONG_MAX);
    }
    long dropped = 0;
    if (grouping) {
        const size_t length = wideLength(p);
        if (length >= kGroupedLimit) {
            setError(loc, kErrGrouping);
            return static_cast<Number>(LONG_MAX);
        }
        bool notDigit = false;
        dropped = ungroup(p, length, WideOf(loc, loc->thousands_sep).text(), loc->grouping, false, &text, &notDigit);
        if (dropped < 0) {
            setError(loc, kErrGrouping);
            return static_cast<Number>(LONG_MAX);
        }
    } else {
        for (; *p != 0 && *p <= 0xFF; ++p)
            text.push_back(static_cast<char>(*p));
    }
    *failed = false;
    errno = 0;
    char *used = nullptr;
    Number value;
    if constexpr (sign)
        value = std::strtol(text.c_str(), &used, base);
    else
        value = std::strtoul(text.c_str(), &used, base);
    if (end != nullptr && used != nullptr) {
        size_t consumed = static_cast<size_t>(used - text.c_str());
        // The sign string stands for one character of the text; the separators are gone from it. With
        // nothing converted the end stays after the white space skipped.
        if (consumed > 0 && sign && signLength > 0)
            consumed += signLength - 1;
        *end = const_cast<gl_wchar *>(ws + spaces + dropped + consumed);
    }
    return value;
}

// Wide copy of a multibyte argument; false (error 1) when a character does not convert.
bool wideInput(gl_locale_obj *loc, const char *s, std::vector<gl_wchar> *out)
{
    out->assign(std::strlen(s) + 1, 0);
    if (loc->mbstowcs_fp == nullptr || loc->mbstowcs_fp(loc, out->data(), s, static_cast<int>(out->size())) < 0) {
        setError(loc, GL_ERR_INVALID_CHAR);
        return false;
    }
    return true;
}

// The multibyte end matching a wide end: s advanced by as many characters; false when stepping fails.
bool multibyteEnd(gl_locale_obj *loc, const char *s, const gl_wchar *wide, const gl_wchar *wideEnd, char **end)
{
    if (end == nullptr)
        return true;
    if (wideEnd == nullptr) {
        *end = nullptr;
        return true;
    }
    const char *p = s;
    for (const gl_wchar *w = wide; w < wideEnd; ++w) {
        if (loc->single_byte) {
            ++p;
            continue;
        }
        p = gl_full_mbsnext(loc, p);
        if (p == nullptr)
            return false;
    }
    *end = const_cast<char *>(p);
    return true;
}

template <typename Number>
Number integerFromBytes(gl_locale_obj *loc, const char *s, char **end, int base, int grouping, Number errorValue)
{
    if (s == nullptr || *s == '\0') {
        setError(loc, kErrEmptyOrRange);
        return errorValue;
    }
    std::vector<gl_wchar> wide;
    if (!wideInput(loc, s, &wide))
        return errorValue;
    gl_wchar *wideEnd = nullptr;
    bool failed = false;
    const Number value = integerFrom<Number>(loc, wide.data(), &wideEnd, base, grouping, &failed);
    if (failed) // malformed grouping: the wide reader's LONG_MAX, for the unsigned form as well
        return value;
    if (errno == ERANGE) {
        setError(loc, kErrEmptyOrRange);
        return errorValue;
    }
    if (!multibyteEnd(loc, s, wide.data(), wideEnd, end))
        return static_cast<Number>(-1);
    return value;
}

// Digits of the magnitude in base 2..36, most significant first.
std::string digitsOf(unsigned long value, int base)
{
    std::string reversed;
    do {
        const int d = static_cast<int>(value % static_cast<unsigned long>(base));
        reversed.push_back(static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        value /= static_cast<unsigned long>(base);
    } while (value != 0);
    return std::string(reversed.rbegin(), reversed.rend());
}

int integerToWide(gl_locale_obj *loc, gl_wchar *out, size_t size, unsigned long magnitude, bool negative,
                  int base, int grouping)
{
    if (out != nullptr && size > 0)
        out[0] = 0;
    if (base < 2 || base > 36)
        return 0;
    const std::string digits = digitsOf(magnitude, base);
    std::vector<gl_wchar> text;
    if (negative)
        text.push_back('-');
    if (grouping) {
        const std::vector<gl_wchar> grouped =
            gl::num::groupedDigits(digits, WideOf(loc, loc->thousands_sep).copy(), loc->grouping);
        text.insert(text.end(), grouped.begin(), grouped.end());
    } else {
        text.insert(text.end(), digits.begin(), digits.end());
    }
    // The grouped form tells the length it needs even when it writes nothing.
    const size_t needed = text.size() + 1;
    if (out == nullptr || needed > size)
        return grouping ? static_cast<int>(needed) : 0;
    std::memcpy(out, text.data(), text.size() * sizeof(gl_wchar));
    out[text.size()] = 0;
    return static_cast<int>(needed);
}

// Room for the longest integer text: a sign, 64 binary digits each followed by the locale's thousands
// separator when grouped, and the terminator.
size_t wideTextRoom(gl_locale_obj *loc, int grouping)
{
    const size_t separator = grouping ? WideOf(loc, loc->thousands_sep).size() : 0;
    return 1 + 64 * (1 + separator) + 1;
}

unsigned long magnitudeOf(long value)
{
    return value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
}

// The wide text in the code set into out of size bytes: whole or, when it does not fit with its terminator,
// as an empty string with error 14, so that no character is ever cut.
void wideToBytes(gl_locale_obj *loc, char *out, size_t size, const gl_wchar *wide)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    size_t length = 0;
    while (wide[length] != 0)
        ++length;
    std::vector<char> scratch(length * 8 + 8, '\0');
    const int room = static_cast<int>(scratch.size());
    const int n = loc->single_byte ? _gl_is_wcstombs(loc, scratch.data(), wide, room)
                                   : gl_full_wcstombs(loc, scratch.data(), wide, room);
    const size_t terminator = static_cast<size_t>(std::max(1, gl_mb_loc_min(loc)));
    if (n < 0)
        return;
    if (static_cast<size_t>(n) + terminator > size) {
        setError(loc, GL_ERR_OUTPUT_FULL);
        return;
    }
    std::memcpy(out, scratch.data(), static_cast<size_t>(n));
    std::memset(out + n, 0, terminator);
}

bool isAsciiDigit(gl_wchar c) { return c >= '0' && c <= '9'; }

// Integer digits of a real number; false on failure (error 7 for malformed grouping).
template <typename Char>
bool integerDigits(gl_locale_obj *loc, const Char **p, int grouping, const int32_t *groups,
                   std::span<const gl_wchar> separator, std::string *text)
{
    const Char *at = *p;
    if (!grouping) {
        const Char *start = at;
        while (isAsciiDigit(*at))
            text->push_back(static_cast<char>(*at++));
        *p = at;
        return at != start;
    }
    size_t run = 0;
    while (at[run] != 0) {
        if (gl::num::hasClass(loc, at[run], GL_CLASS_DIGIT)) {
            ++run;
        } else if (size_t n = startsAt(at + run, separator); n > 0) {
            run += n;
        } else {
            break;
        }
        if (run > kGroupedLimit) {
            setError(loc, kErrGrouping);
            return false;
        }
    }
    bool notDigit = false;
    if (ungroup(at, run, separator, groups, true, text, &notDigit) < 0) {
        if (!notDigit)
            setError(loc, kErrGrouping);
        return false;
    }
    *p = at + run;
    return true;
}

// Length of an exponent marker whose digits follow, else 0.
// Length of an exponent marker ('e' or 'E', and a sign), 0 when there is none.
template <typename Char> int exponentMarker(const Char *p)
{
    if (p[0] != 'E' && p[0] != 'e')
        return 0;
    return p[1] == '+' || p[1] == '-' ? 2 : 1;
}

template <typename Char> size_t exponentAt(const Char *p)
{
    const int n = exponentMarker(p);
    return n > 0 && isAsciiDigit(p[n]) ? static_cast<size_t>(n) : 0;
}

template <typename Char> void fractionDigits(const Char **p, std::span<const gl_wchar> point, std::string *text)
{
    const Char *at = *p;
    if (size_t n = startsAt(at, point); n > 0) {
        text->push_back('.');
        at += n;
        for (;;) {
            if (isAsciiDigit(*at)) {
                text->push_back(static_cast<char>(*at++));
            } else if (size_t e = exponentAt(at); e > 0) {
                for (size_t i = 0; i < e; ++i)
                    text->push_back(static_cast<char>(*at++));
            } else {
                break;
            }
        }
    } else if (size_t e = exponentAt(at); e > 0) {
        for (size_t i = 0; i < e; ++i)
            text->push_back(static_cast<char>(*at++));
        while (isAsciiDigit(*at))
            text->push_back(static_cast<char>(*at++));
    }
    *p = at;
}

int symbolAt(gl_locale_obj *loc, const gl_wchar *ws, int direction, const char *symbol)
{
    if (loc == nullptr || ws == nullptr || (direction != 0 && direction != 1))
        return 0;
    const WideOf wide(loc, symbol);
    if (wide.empty())
        return 0;
    if (direction == 0)
        return static_cast<int>(startsAt(ws, wide.text()));
    return static_cast<int>(endsAt(ws - static_cast<long>(wide.size()) + 1, wide.size(), wide.text()));
}

// A real number of the locale's text into the C library's reader: white space, a sign string or sign, the
// digits (grouped or not), the point, fraction digits and an exponent. *end (when given) is after what the
// locale's text gave, ws itself when the digits were malformed.
template <typename Char>
double readReal(gl_locale_obj *loc, const Char *ws, const Char **end, int grouping, int monetary,
                const gl::num::RealTexts &texts)
{
    errno = 0;
    const Conventions c = conventionsOf(loc, monetary);
    const Char *p = ws + skipSpace(loc, ws);
    std::string text;
    if (size_t n = prefixLength(p, c.negative); n > 0) {
        text.push_back('-');
        p += n;
    } else if (size_t m = prefixLength(p, c.positive); m > 0) {
        p += m;
    } else if (*p == '-') {
        text.push_back('-');
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    const std::span<const gl_wchar> point = pointOrDot(texts.point());
    if (*p != point[0]) {
        if (!integerDigits(loc, &p, grouping, c.grouping, texts.separator(), &text)) {
            if (end != nullptr)
                *end = ws;
            return 0.0;
        }
    }
    fractionDigits(&p, point, &text);

    // The text holds '.' for the locale's point, which the C locale's reader takes whatever the program's.
    errno = 0;
    bool none = false;
    const double value = gl::cnum::readNumber(text.c_str(), text.size(), &none);
    if (none && !text.empty())
        setError(loc, kErrNoNumber);
    // The end follows what the locale's text gave (white space, sign, digits), also when the C library
    // found no number in it.
    if (end != nullptr)
        *end = p;
    return value;
}

} // namespace

namespace gl::num {

std::vector<gl_wchar> groupedDigits(const std::string &digits, const std::vector<gl_wchar> &separator,
                                    const int32_t *grouping)
{
    std::vector<gl_wchar> reversed;
    GroupWalk walk(grouping);
    int inGroup = 0;
    for (size_t i = digits.size(); i > 0; --i) {
        const int size = walk.size();
        if (size > 0 && inGroup == size) {
            reversed.insert(reversed.end(), separator.rbegin(), separator.rend());
            inGroup = 0;
            walk.next();
        }
        reversed.push_back(static_cast<unsigned char>(digits[i - 1]));
        ++inGroup;
    }
    return std::vector<gl_wchar>(reversed.rbegin(), reversed.rend());
}

RealTexts::RealTexts(gl_locale_obj *loc, int monetary)
    : point_(loc, nullptr, conventionsOf(loc, monetary).decimalPoint),
      separator_(loc, nullptr, conventionsOf(loc, monetary).separator)
{
}

double readRealBytes(gl_locale_obj *loc, const unsigned char *text, const unsigned char **end, int grouping,
                     int monetary, const RealTexts &texts)
{
    return readReal(loc, text, end, grouping, monetary, texts);
}

double readRealWide(gl_locale_obj *loc, const gl_wchar *text, const gl_wchar **end, int grouping, int monetary,
                    const RealTexts &texts)
{
    return readReal(loc, text, end, grouping, monetary, texts);
}

int separatorCount(const int32_t *grouping, int digits)
{
    GroupWalk walk(grouping);
    int count = 0;
    for (int left = digits; walk.size() > 0 && left > walk.size(); walk.next()) {
        left -= walk.size();
        ++count;
    }
    return count;
}

} // namespace gl::num

extern "C" {

long gl_wcstol(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int base, int grouping)
{
    bool failed = false;
    return integerFrom<long>(loc, ws, end, base, grouping, &failed);
}

unsigned long gl_wcstoul(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int base, int grouping)
{
    bool failed = false;
    return integerFrom<unsigned long>(loc, ws, end, base, grouping, &failed);
}

long gl_mbstol(gl_locale_obj *loc, const char *s, char **end, int base, int grouping)
{
    return integerFromBytes<long>(loc, s, end, base, grouping, LONG_MAX);
}

unsigned long gl_mbstoul(gl_locale_obj *loc, const char *s, char **end, int base, int grouping)
{
    return integerFromBytes<unsigned long>(loc, s, end, base, grouping, ULONG_MAX);
}

int gl_ltowcs(gl_locale_obj *loc, gl_wchar *out, size_t size, long value, int base, int grouping)
{
    return integerToWide(loc, out, size, magnitudeOf(value), value < 0, base, grouping);
}

int gl_ultowcs(gl_locale_obj *loc, gl_wchar *out, size_t size, unsigned long value, int base, int grouping)
{
    return integerToWide(loc, out, size, value, false, base, grouping);
}

// The wide text is built whole (its length bounded by the digits and separators, not by size) and then
// converted; a result that does not fit size bytes is written as an empty string.
void gl_ltombs(gl_locale_obj *loc, char *out, size_t size, long value, int base, int grouping)
{
    std::vector<gl_wchar> wide(wideTextRoom(loc, grouping), 0);
    gl_ltowcs(loc, wide.data(), wide.size(), value, base, grouping);
    wideToBytes(loc, out, size, wide.data());
}

void gl_ultombs(gl_locale_obj *loc, char *out, size_t size, unsigned long value, int base, int grouping)
{
    std::vector<gl_wchar> wide(wideTextRoom(loc, grouping), 0);
    gl_ultowcs(loc, wide.data(), wide.size(), value, base, grouping);
    wideToBytes(loc, out, size, wide.data());
}

double gl_wcstod_num_mon(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int grouping, int monetary)
{
    if (ws == nullptr) {
        setError(loc, GL_ERR_NULL_ARG);
        return 0.0;
    }
    const gl::num::RealTexts texts(loc, monetary);
    const gl_wchar *after = nullptr;
    const double value = readReal(loc, ws, &after, grouping, monetary, texts);
    if (end != nullptr && after != nullptr)
        *end = const_cast<gl_wchar *>(after);
    return value;
}

double gl_wcstod(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int grouping)
{
    return gl_wcstod_num_mon(loc, ws, end, grouping, 0);
}

double gl_mbstod(gl_locale_obj *loc, const char *s, char **end, int grouping)
{
    constexpr double kErrorValue = 2147483647.0;
    if (s == nullptr || *s == '\0') {
        setError(loc, kErrEmptyOrRange);
        return kErrorValue;
    }
    std::vector<gl_wchar> wide;
    if (!wideInput(loc, s, &wide))
        return kErrorValue;
    gl_wchar *wideEnd = nullptr;
    const double value = gl_wcstod(loc, wide.data(), &wideEnd, grouping);
    if (errno == ERANGE) {
        setError(loc, kErrEmptyOrRange);
        return kErrorValue;
    }
    if (!multibyteEnd(loc, s, wide.data(), wideEnd, end))
        return -1.0;
    return value;
}

int gl_getDecimalCharIndex(const char *s)
{
    if (s == nullptr)
        return -1;
    int i = 0;
    while (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v')
        ++i;
    if (s[i] == '-' || s[i] == '+')
        ++i;
    while (s[i] >= '0' && s[i] <= '9')
        ++i;
    return s[i] == '.' || s[i] == ',' ? i : -1;
}

int gl_iswgrpsymb(gl_locale_obj *loc, const gl_wchar *ws, int direction, int monetary)
{
    if (monetary != 0 && monetary != 1)
        return 0;
    return symbolAt(loc, ws, direction, monetary ? loc->mon_thousands_sep : loc->thousands_sep);
}

int gl_iswcdecml(gl_locale_obj *loc, const gl_wchar *ws, int direction, int monetary)
{
    if (monetary != 0 && monetary != 1)
        return 0;
    return symbolAt(loc, ws, direction, monetary ? loc->mon_decimal_point : loc->decimal_point);
}

int gl_iswcexponent(const gl_wchar *ws)
{
    return ws == nullptr ? 0 : exponentMarker(ws);
}

} // extern "C"
