/* numtext_internal.h: what the number and money text files share: the class test of a character (a
 * single-byte table cannot test characters above 255), directive digits, display widths, the locale's
 * strings as wide text, and the digit grouping of both directions. */
#ifndef TSN_ZODADO_NUMTEXT_INTERNAL_H
#define TSN_ZODADO_NUMTEXT_INTERNAL_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zodado/multibyte/glmb.h"
#include "zodado/gllocale.h"
#include "zodado/numbers/glnum.h"

namespace gl::num {

// Whether the character has a class of mask; a character above 255 in a single-byte locale sets error 1.
inline bool hasClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (loc->single_byte && loc->sb_class != nullptr) {
        if (wc > 0xFF) {
            *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return false;
        }
        return (loc->sb_class[wc] & mask) != 0;
    }
    return _gl_im_iswctype(loc, wc, mask) != 0;
}
// The same test where a character outside the locale is simply not of the class: the error word stays.
inline bool isOfClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    // A character of the single-byte table is looked up without touching the error word.
    if (loc->single_byte && loc->sb_class != nullptr && wc <= 0xFF)
        return (loc->sb_class[wc] & mask) != 0;
    const int saved = *_gl_ext_errno(loc);
    const bool is = hasClass(loc, wc, mask);
    *_gl_ext_errno(loc) = saved;
    return is;
}

// The value of a directive digit: a character of the locale's digit class, counted from the first digit of
// its run of code points (so the digits of any script read as 0 to 9); -1 for any other character.
inline int digitValue(gl_locale_obj *loc, gl_wchar wc)
{
    if (wc == 0 || !isOfClass(loc, wc, GL_CLASS_DIGIT))
        return -1;
    if (wc >= '0' && wc <= '9')
        return static_cast<int>(wc - '0');
    int value = 0;
    while (value < 9 && wc > 0 && isOfClass(loc, wc - 1, GL_CLASS_DIGIT)) {
        --wc;
        ++value;
    }
    return value;
}

// Display columns of a character and of a text; characters without a width take none, and leave the error
// word as it was.
inline int columns(gl_locale_obj *loc, gl_wchar wc)
{
    if (wc < 0x80)
        return 1;
    const int saved = *_gl_ext_errno(loc);
    const int w = gl_wcwidth(loc, wc);
    *_gl_ext_errno(loc) = saved;
    return w > 0 ? w : 0;
}
inline int columns(gl_locale_obj *loc, const std::vector<gl_wchar> &text)
{
    int w = 0;
    for (gl_wchar c : text)
        w += columns(loc, c);
    return w;
}

// The decimal point as written and read: the locale's, or '.' where the locale has none.
inline std::vector<gl_wchar> pointOrDot(std::vector<gl_wchar> point)
{
    return point.empty() ? std::vector<gl_wchar>{'.'} : point;
}

// A locale string as wide text: its wide copy (read in place), else its bytes converted (held in the object,
// short ones without allocation); empty when missing or not convertible.
class LocaleText {
public:
    LocaleText(gl_locale_obj *loc, const gl_wchar *wide, const char *bytes)
    {
        size_t length = 0;
        while (wide != nullptr && wide[length] != 0)
            ++length;
        if (length > 0) {
            text_ = std::span<const gl_wchar>(wide, length);
            return;
        }
        if (bytes == nullptr || *bytes == '\0' || loc->mbstowcs_fp == nullptr)
            return;
        const int saved = *_gl_ext_errno(loc);
        const size_t room = std::strlen(bytes) + 1;
        gl_wchar *area = inline_;
        if (room > kInline) {
            heap_.reset(new gl_wchar[room]());
            area = heap_.get();
        }
        const int n = loc->mbstowcs_fp(loc, area, bytes, static_cast<int>(room));
        text_ = std::span<const gl_wchar>(area, n < 0 ? 0 : static_cast<size_t>(n));
        *_gl_ext_errno(loc) = saved;
    }
    LocaleText(const LocaleText &) = delete;
    LocaleText &operator=(const LocaleText &) = delete;

    std::span<const gl_wchar> text() const { return text_; }

private:
    static constexpr size_t kInline = 32;
    gl_wchar inline_[kInline];
    std::unique_ptr<gl_wchar[]> heap_; // a vector's set-up and tear-down would cost every short string
    std::span<const gl_wchar> text_;
};

// The same as a vector of its own.
inline std::vector<gl_wchar> localeText(gl_locale_obj *loc, const gl_wchar *wide, const char *bytes)
{
    const LocaleText text(loc, wide, bytes);
    return std::vector<gl_wchar>(text.text().begin(), text.text().end());
}

// Walks the group sizes from the decimal point leftwards: each size in turn, the last one repeating; a size
// of 0 or less ends grouping.
class GroupWalk {
public:
    explicit GroupWalk(const int32_t *grouping) : grouping_(grouping)
    {
        count_ = grouping == nullptr ? 0 : grouping[0];
        if (count_ < 0 || count_ > 15)
            count_ = 0;
    }
    // Size of the current group, or 0 when no further separators stand to the left.
    int size() const
    {
        if (count_ == 0)
            return 0;
        const int s = grouping_[index_ < count_ ? index_ + 1 : count_];
        return s > 0 ? s : 0;
    }
    void next()
    {
        if (index_ < count_)
            ++index_;
    }

private:
    const int32_t *grouping_;
    int count_ = 0;
    int index_ = 0;
};

// Digits with the separator at each group boundary counted from the right, by the grouping rule of integer
// text: each size in turn, the last one repeating, a size of 0 or less ending grouping.
std::vector<gl_wchar> groupedDigits(const std::string &digits, const std::vector<gl_wchar> &separator,
                                    const int32_t *grouping);
// The separators that many digits get under the same rule.
int separatorCount(const int32_t *grouping, int digits);

// The locale's decimal point and thousands separator of number (monetary 0) or money (1) text, converted from
// their bytes once for the reads that share them.
class RealTexts {
public:
    RealTexts(gl_locale_obj *loc, int monetary);
    std::span<const gl_wchar> point() const { return point_.text(); }
    std::span<const gl_wchar> separator() const { return separator_.text(); }

private:
    LocaleText point_, separator_;
};

// gl_wcstod_num_mon over text of plain bytes (each its own wide character), by the same steps, the point and
// separator given: the value, and in *end the position after what the text gave.
double readRealBytes(gl_locale_obj *loc, const unsigned char *text, const unsigned char **end, int grouping,
                     int monetary, const RealTexts &texts);
// The same over wide text (gl_wcstod_num_mon with the point and separator given).
double readRealWide(gl_locale_obj *loc, const gl_wchar *text, const gl_wchar **end, int grouping, int monetary,
                    const RealTexts &texts);

// The multibyte form of what a failing formatter wrote before its failing directive, terminated; the
// failure's error word stays. Always -1.
inline int keepWrittenText(gl_locale_obj *loc, char *out, const gl_wchar *written, int size)
{
    const int error = *_gl_ext_errno(loc);
    _gl_get_mbstring(loc, out, written, size);
    *_gl_ext_errno(loc) = error;
    return -1;
}

// Whether [from, to) passed a decimal digit: a reader's end past signs and spaces alone converted nothing.
template <typename Char> bool passedDigit(const Char *from, const Char *to)
{
    for (; from != nullptr && from < to; ++from)
        if (*from >= '0' && *from <= '9')
            return true;
    return false;
}

// The conversions of the number formatter and parser: integer letters with their base and signedness,
// floating letters, c and s.
struct Conversion {
    char letter;
    int base; // 0: not an integer
    bool isSigned;
};

inline const Conversion *conversionOf(gl_wchar c)
{
    static constexpr Conversion kConversions[] = {
        {'d', 10, true}, {'i', 10, true}, {'u', 10, false}, {'o', 8, true}, {'x', 16, true},
        {'X', 16, true}, {'b', 2, true},  {'q', 4, true},   {'e', 0, false}, {'E', 0, false},
        {'f', 0, false}, {'g', 0, false}, {'G', 0, false},  {'c', 0, false}, {'s', 0, false},
    };
    for (const auto &k : kConversions)
        if (static_cast<gl_wchar>(k.letter) == c)
            return &k;
    return nullptr;
}

// The size letter of a directive (L or l: 64 bits, H or h: short), passed when present.
enum class Size { Int, Short, Long };
inline Size sizeLetter(const gl_wchar **p)
{
    switch (**p) {
    case 'L':
    case 'l': ++*p; return Size::Long;
    case 'H':
    case 'h': ++*p; return Size::Short;
    default: return Size::Int;
    }
}

// Passes the format's text before its next directive against the input: a run of spaces in the format
// passes the spaces of both, any other character, and "%%" for '%', must equal the next input character.
// 1 with *format just after the directive's '%', 0 at the end of the format, -1 at a mismatch.
inline int passLiterals(gl_locale_obj *loc, const gl_wchar **format, const gl_wchar **input)
{
    const auto space = [loc](gl_wchar c) { return c != 0 && hasClass(loc, c, GL_CLASS_SPACE); };
    const gl_wchar *&f = *format;
    const gl_wchar *&in = *input;
    while (*f != 0) {
        if (space(*f)) {
            while (space(*f))
                ++f;
            while (space(*in))
                ++in;
            continue;
        }
        if (*f == '%' && f[1] != '%') {
            ++f;
            return 1;
        }
        if (*in != *f)
            return -1;
        ++in;
        f += *f == '%' ? 2 : 1;
    }
    return 0;
}

// A format that is one fixed-point directive with no width ("%.2f", "%'f", "%+f", "% .0f"), written straight
// to bytes from a copy of the arguments: the length written, or -1 when it declines (changing nothing, the
// error word and the arguments included) for the general formatter, which writes the same text, to take it.
int formatFixed(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

// gl_mbspnum's usual format, a lone floating directive ("%f", "%lf", "%e", "%g") on text of plain bytes, read
// straight from the bytes: the count stored (0 or 1), or kDeclined, changing nothing (the arguments
// included), for the general reader, which gives the same result, error word, errno and value, to take it.
constexpr int kDeclined = -2;
int scanLoneFloat(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// gl_mbspnum through the general reader alone (wide copies, the locale's real-number reader).
int scanGeneral(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// gl_mbsfnum through the general formatter alone (wide text, the C library's digits).
int formatGeneral(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

// The sizes of the groups that a separator follows among digits integer digits, rightmost first, under the
// formatter's reading of a grouping list (count, then sizes): the listed sizes in turn, the last repeating;
// a last size of 0 repeats the one before it, -1 (or any other size below 1) ends grouping. The leftmost
// group, which no separator follows, is not listed.
std::vector<int> groupSizes(const int32_t *grouping, int digits);

} // namespace gl::num

#endif
