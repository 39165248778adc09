// monparse_plain.cpp: the digits of an amount read straight from text of plain bytes, by the steps of the
// locale's real-number reader (white space, sign strings, grouped digits, point, fraction, exponent) with
// the C library's form of the number built on the stack. A number of at most 19 digits whose value and
// power of ten are exact doubles is converted by one division, which rounds as std::from_chars does; any
// other goes to the reader's own conversion. A point or separator that is not plain bytes, and a number too
// long for the stack, are read by the general reader from the start.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "zodado/numbers/cnumtext.h"
#include "zodado/numbers/montext_internal.h"

namespace gl::mon {
namespace {

constexpr int kErrGrouping = 7;
constexpr int kErrNoNumber = 46;
constexpr size_t kGroupedLimit = 256;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the wide string (not empty) where the text starts with it, else 0; stops at the first
// difference, so never reads past the text's terminator.
size_t prefixLength(const unsigned char *text, const gl_wchar *prefix)
{
    if (prefix == nullptr || prefix[0] == 0)
        return 0;
    size_t i = 0;
    for (; prefix[i] != 0; ++i)
        if (text[i] != prefix[i])
            return 0;
    return i;
}

size_t startsAt(const unsigned char *text, const unsigned char *pattern, size_t length)
{
    if (length == 0)
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != pattern[i])
            return 0;
    return length;
}

// 'E' or 'e', an optional sign, then a digit: the length before the digit; else 0.
size_t exponentAt(const unsigned char *p)
{
    if (p[0] != 'E' && p[0] != 'e')
        return 0;
    const size_t n = p[1] == '+' || p[1] == '-' ? 2 : 1;
    return isDigit(p[n]) ? n : 0;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;

// The conversion of a form without digits ("", "-", ".", "-."), which finds no number: the C library's
// answer, errno included, asked once, as it does not change.
double noDigits(const char *text, size_t length, bool *none)
{
    struct Answer {
        double value;
        int error;
        bool none;
    };
    static const auto answers = [] {
        std::array<Answer, 4> all{};
        const char *const forms[] = {"", ".", "-", "-."};
        for (size_t i = 0; i < all.size(); ++i) {
            const int saved = errno;
            errno = 0;
            all[i].value = gl::cnum::readNumber(forms[i], std::strlen(forms[i]), &all[i].none);
            all[i].error = errno;
            errno = saved;
        }
        return all;
    }();
    const size_t index = (length > 0 && text[0] == '-' ? 2 : 0) + (length > 0 && text[length - 1] == '.' ? 1 : 0);
    const Answer &a = answers[index];
    errno = a.error;
    *none = a.none;
    return a.value;
}

// The number of the C library's form: "-"? digits ("." digits)? converted by one correctly rounded division
// where both operands are exact, else by the reader's conversion (with its errno and error 46).
double convert(gl_locale_obj *loc, const char *text, size_t length)
{
    const char *p = text, *const stop = text + length;
    const bool negative = p < stop && *p == '-';
    p += negative ? 1 : 0;
    uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (; p < stop; ++p) {
        if (*p == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!isDigit(static_cast<unsigned char>(*p)) || ++digits > 19)
            break;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        fraction += fraction >= 0 ? 1 : 0;
    }
    if (p == stop && digits > 0 && mantissa <= kExactMantissa && fraction <= 22) {
        const double magnitude = static_cast<double>(mantissa) / kExactPowers[fraction < 0 ? 0 : fraction];
        return negative ? -magnitude : magnitude;
    }
    bool none = false;
    const double value = digits == 0 && p == stop ? noDigits(text, length, &none)
                                                  : gl::cnum::readNumber(text, length, &none);
    if (none && length > 0)
        *_gl_ext_errno(loc) = kErrNoNumber;
    return value;
}

} // namespace

PlainDigits::PlainDigits(gl_locale_obj *loc, int grouping, unsigned limit)
    : loc_(loc), classes_(loc->single_byte && loc->sb_class != nullptr ? loc->sb_class : nullptr),
      groups_(loc->mon_grouping), grouping_(grouping)
{
    // The point and separator as the general reader widens them: plain bytes are their own wide characters.
    const auto plainString = [limit](const char *s, unsigned char *out, size_t *length) {
        size_t n = 0;
        for (; s != nullptr && s[n] != '\0'; ++n) {
            const auto c = static_cast<unsigned char>(s[n]);
            if (n + 1 == kStringArea || c >= limit)
                return false;
            out[n] = c;
        }
        *length = n;
        return true;
    };
    plain_ = plainString(loc->mon_decimal_point, point_, &pointLength_) &&
             plainString(loc->mon_thousands_sep, separator_, &separatorLength_);
    separatorDigit_ = separatorLength_ > 0 && is(separator_[0], GL_CLASS_DIGIT);
    if (classes_ != nullptr) {
        // The ten entries from '0' in three loads, each entry's digit bit kept where all of them have it.
        static_assert(sizeof(classes_[0]) == 2 && GL_CLASS_DIGIT <= 0xFFFF);
        uint64_t low = 0, high = 0;
        uint32_t last = 0;
        std::memcpy(&low, classes_ + '0', sizeof low);
        std::memcpy(&high, classes_ + '4', sizeof high);
        std::memcpy(&last, classes_ + '8', sizeof last);
        constexpr uint64_t kDigitBits = uint64_t{GL_CLASS_DIGIT} * 0x0001000100010001u;
        const uint64_t all = low & high & (last | (uint64_t{last} << 32));
        plainDigitsOfClass_ = (all & kDigitBits) == kDigitBits;
    }
    // The group walk repeats the rule's last size, so one size throughout is each listed size the same.
    if (const int count = groups_ != nullptr ? groups_[0] : 0; grouping_ && count > 0 && count <= kMostSeparators) {
        sameGroups_ = groups_[1] > 0 ? groups_[1] : 0;
        for (int i = 2; i <= count; ++i)
            sameGroups_ = groups_[i] == sameGroups_ ? sameGroups_ : 0;
        oneByteGroups_ = sameGroups_ > 0 && separatorLength_ == 1 && !separatorDigit_ && plainDigitsOfClass_;
    }
    if (pointLength_ == 0) {
        point_[0] = '.';
        pointLength_ = 1;
    }
}

double PlainDigits::general(const unsigned char *text, const unsigned char **end)
{
    if (!texts_)
        texts_.emplace(loc_, 1);
    *end = nullptr;
    return gl::num::readRealBytes(loc_, text, end, grouping_, 1, *texts_);
}

bool PlainDigits::integerDigits(const unsigned char **p, Number *text) const
{
    const unsigned char *at = *p;
    if (!grouping_) {
        const unsigned char *start = at;
        while (isDigit(*at))
            text->put(*at++);
        *p = at;
        return at != start;
    }
    return groupedDigits(p, text);
}

bool PlainDigits::groupedDigits(const unsigned char **p, Number *text) const
{
    const unsigned char *at = *p;
    size_t run = 0;
    while (at[run] != 0) {
        if (is(at[run], GL_CLASS_DIGIT)) {
            ++run;
        } else if (const size_t n = startsAt(at + run, separator_, separatorLength_); n > 0) {
            run += n;
        } else {
            break;
        }
        if (run > kGroupedLimit) {
            *_gl_ext_errno(loc_) = kErrGrouping;
            return false;
        }
    }
    // The digits are met from the right, a separator due after each full group, and fill the area from
    // its end.
    char area[kGroupedLimit];
    char *first = area + kGroupedLimit;
    gl::num::GroupWalk walk(groups_);
    int inGroup = 0;
    for (size_t left = run; left > 0;) {
        const int size = walk.size();
        if (size > 0 && inGroup == size) {
            const size_t n = separatorLength_;
            if (n == 0 || n > left || std::memcmp(at + left - n, separator_, n) != 0) {
                *_gl_ext_errno(loc_) = kErrGrouping;
                return false;
            }
            left -= n;
            inGroup = 0;
            walk.next();
            continue;
        }
        const unsigned char c = at[left - 1];
        if (!isDigit(c))
            return false;
        *--first = static_cast<char>(c);
        ++inGroup;
        --left;
    }
    text->append(first, static_cast<size_t>(area + kGroupedLimit - first));
    *p = at + run;
    return true;
}

void PlainDigits::fractionDigits(const unsigned char **p, Number *text) const
{
    const unsigned char *at = *p;
    if (const size_t n = startsAt(at, point_, pointLength_); n > 0) {
        text->put('.');
        at += n;
        for (;;) {
            if (isDigit(*at)) {
                text->put(*at++);
            } else if (const size_t e = exponentAt(at); e > 0) {
                for (size_t i = 0; i < e; ++i)
                    text->put(*at++);
            } else {
                break;
            }
        }
    } else if (const size_t e = exponentAt(at); e > 0) {
        for (size_t i = 0; i < e; ++i)
            text->put(*at++);
        while (isDigit(*at))
            text->put(*at++);
    }
    *p = at;
}

inline bool PlainDigits::sameSizeGroups(const unsigned char **at, uint64_t *mantissa, int *digits) const
{
    // As the general walk checks them: a leading run of at most the size, then groups of exactly the size.
    // A separator is never a digit here, so a group followed by a digit is one too long.
    const unsigned char *p = *at, *const start = p;
    const unsigned char separator = separator_[0];
    const int size = sameGroups_;
    uint64_t value = *mantissa;
    unsigned c = 0;
    for (; (c = static_cast<unsigned>(*p) - '0') <= 9; ++p)
        value = value * 10 + c;
    if (p - start > size)
        return false;
    // Every group holds a digit, so more than 19 separators fail on the digit count, well within the general
    // walk's run limit.
    int separators = 0;
    for (; *p == separator; ++separators) {
        ++p;
        if (size == 3) {
            // The usual group, its bytes tested in turn so that none past a terminator is read.
            const unsigned d0 = static_cast<unsigned>(p[0]) - '0';
            if (d0 > 9)
                return false;
            const unsigned d1 = static_cast<unsigned>(p[1]) - '0';
            if (d1 > 9)
                return false;
            const unsigned d2 = static_cast<unsigned>(p[2]) - '0';
            if (d2 > 9)
                return false;
            value = value * 1000 + (d0 * 100 + d1 * 10 + d2);
            p += 3;
            continue;
        }
        for (int i = 0; i < size; ++i, ++p) {
            if ((c = static_cast<unsigned>(*p) - '0') > 9)
                return false;
            value = value * 10 + c;
        }
    }
    if (*p != 0 && is(*p, GL_CLASS_DIGIT))
        return false;
    *at = p;
    *mantissa = value;
    *digits = static_cast<int>(p - start) - separators;
    return true;
}

bool PlainDigits::quickNumber(const unsigned char *p, bool negative, double *value,
                              const unsigned char **end) const
{
    if (*p == point_[0])
        return false;
    uint64_t mantissa = 0;
    int digits = 0;
    const unsigned short *const table = classes_;
    const auto digitClass = [this, table](unsigned char c) {
        return table != nullptr ? (table[c] & GL_CLASS_DIGIT) != 0 : gl::num::hasClass(loc_, c, GL_CLASS_DIGIT);
    };
    if (oneByteGroups_) {
        if (!sameSizeGroups(&p, &mantissa, &digits))
            return false;
    } else if (grouping_) {
        // Plain digits and whole separators, as the run of the general walk, the digits counted at each
        // separator; sizes that differ are checked against the rule afterwards, from the right. At most 19
        // digits and 15 separators of at most 15 bytes stay within the general walk's run limit.
        constexpr int kSeparators = kMostSeparators;
        int ends[kSeparators];
        int separators = 0;
        // Where every group has one size, each run is checked as it ends: the leftmost holds at most that
        // many digits, every other exactly that many.
        const int longest = sameGroups_ > 0 ? sameGroups_ : std::numeric_limits<int>::max();
        int shortest = 0;
        for (;;) {
            // A run of digits, then a separator or the end of the grouped run.
            const unsigned char *const run = p;
            if (plainDigitsOfClass_) {
                for (unsigned c; (c = static_cast<unsigned>(*p) - '0') <= 9; ++p)
                    mantissa = mantissa * 10 + c;
            } else {
                for (unsigned c; (c = static_cast<unsigned>(*p) - '0') <= 9 && digitClass(*p); ++p)
                    mantissa = mantissa * 10 + c;
            }
            const int length = static_cast<int>(p - run);
            if (length > longest || length < shortest)
                return false;
            digits += length;
            if (*p == separator_[0] && separatorLength_ > 0 && !separatorDigit_ &&
                startsAt(p, separator_, separatorLength_) > 0) {
                if (separators == kSeparators)
                    return false;
                shortest = sameGroups_;
                ends[separators++] = digits;
                p += separatorLength_;
                continue;
            }
            if (*p != 0 && digitClass(*p))
                return false;
            break;
        }
        if (digits > 19)
            return false;
        if (sameGroups_ == 0) {
            gl::num::GroupWalk walk(groups_);
            for (int i = separators, right = digits; i >= 0; --i) {
                const int left = i > 0 ? ends[i - 1] : 0, size = walk.size();
                if (size == 0) {
                    // No separator stands further left: the rest must be digits alone.
                    if (i != 0)
                        return false;
                    break;
                }
                if (i > 0 ? right - left != size : right - left > size)
                    return false;
                right = left;
                walk.next();
            }
        }
    } else {
        for (; isDigit(*p) && digits <= 19; ++p, ++digits)
            mantissa = mantissa * 10 + (*p - '0');
    }
    if (digits == 0 || digits > 19)
        return false;
    int fraction = 0;
    if (*p == point_[0] && (pointLength_ == 1 || startsAt(p, point_, pointLength_) > 0)) {
        // Past 19 digits in all the number is not the usual one, however many more there are.
        const unsigned char *const first = p + pointLength_;
        unsigned c = 0;
        for (p = first; (c = static_cast<unsigned>(*p) - '0') <= 9; ++p)
            mantissa = mantissa * 10 + c;
        if (p - first > 19 - digits)
            return false;
        fraction = static_cast<int>(p - first);
        digits += fraction;
    }
    if (digits > 19 || exponentAt(p) > 0 || mantissa > kExactMantissa || fraction > 22)
        return false;
    const double magnitude = static_cast<double>(mantissa) / kExactPowers[fraction];
    *value = negative ? -magnitude : magnitude;
    *end = p;
    return true;
}

inline PlainDigits::Start PlainDigits::start(const unsigned char *text) const
{
    Start s{text, false, false};
    const unsigned char *&p = s.p;
    while (*p != 0 && is(*p, GL_CLASS_SPACE))
        ++p;
    if (const size_t n = prefixLength(p, loc_->negative_sign_w); n > 0) {
        s.negative = true;
        p += n;
    } else if (const size_t m = prefixLength(p, loc_->positive_sign_w); m > 0) {
        p += m;
    } else if (*p == '-') {
        s.negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // No digit, point, separator or exponent where the number starts, as where a layout tries the digits
    // at a sign or symbol: the general steps read no digit, and convert an empty form or the sign alone.
    const unsigned char c = *p;
    s.digitless = !isDigit(c) && c != point_[0] && c != 'e' && c != 'E' &&
                  !(grouping_ && (c == separator_[0] || is(c, GL_CLASS_DIGIT)));
    return s;
}

bool PlainDigits::findsNoDigitsAt(const unsigned char *text) const
{
    if (!plain_)
        return false;
    const Start s = start(text);
    return s.digitless && !gl::num::passedDigit(text, grouping_ ? s.p : text);
}

double PlainDigits::read(const unsigned char *text, const unsigned char **end)
{
    quickDigits_ = false;
    if (!plain_)
        return general(text, end);
    errno = 0;
    const Start s = start(text);
    const unsigned char *p = s.p;
    const bool negative = s.negative;
    if (s.digitless) {
        if (!grouping_) {
            *end = text;
            return 0.0;
        }
        bool none = false;
        const double value = noDigits(negative ? "-" : "", negative ? 1 : 0, &none);
        if (none && negative)
            *_gl_ext_errno(loc_) = kErrNoNumber;
        *end = p;
        return value;
    }
    // The usual amount, plain digits whose value and power of ten are exact doubles, is converted as it is
    // read; the general steps below give the same.
    if (double value = 0; quickNumber(p, negative, &value, end)) {
        quickDigits_ = true;
        return value;
    }
    Number number;
    if (negative)
        number.put('-');
    if (*p != point_[0] && !integerDigits(&p, &number)) {
        *end = text;
        return 0.0;
    }
    fractionDigits(&p, &number);
    if (number.full)
        return general(text, end);
    number.bytes[number.length] = '\0';
    errno = 0;
    const double value = convert(loc_, number.bytes, number.length);
    *end = p;
    return value;
}

} // namespace gl::mon
