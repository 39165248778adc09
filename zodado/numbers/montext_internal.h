/* montext_internal.h: what the money formatter and parser share: the layouts of a formatted amount and the
 * sign strings that stand in them. */
#ifndef TSN_ZODADO_MONTEXT_INTERNAL_H
#define TSN_ZODADO_MONTEXT_INTERNAL_H

#include <cstdarg>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/numbers/numtext_internal.h"

namespace gl::mon {

// The parts of a formatted amount, in the order a layout lists them.
enum Element : char {
    kOpen = 1,     // "("
    kCurrency = 2, // the currency symbol
    kDigits = 3,   // the amount's digits
    kSign = 4,     // the sign string
    kSpace = 5,    // one space
    kClose = 6     // ")"
};

struct Layout {
    char items[6] = {};
    int count = 0;
};

// The layout for cs_precedes, sign_posn and sep_by_space: 0, or -1 with an empty layout for values the
// table does not list.
int mon_mask(int csPrecedes, int signPosn, int sepBySpace, Layout *layout);

// The layout an amount is written and read in. A combination mon_mask does not know (the conventions of a
// locale without monetary data) takes the sign before the currency symbol and the digits, so that the digits
// and the sign of an amount are never dropped.
// Every amount read and written asks for two layouts: the table's rows are looked up once, at the first
// call.
struct LayoutTable {
    static constexpr int kPositions = 5, kSeparations = 3;
    LayoutTable();
    Layout known[2][kPositions][kSeparations];
    Layout fallback;
};

inline const Layout &layoutOf(int csPrecedes, int signPosn, int sepBySpace)
{
    static const LayoutTable table;
    if (csPrecedes < 0 || csPrecedes > 1 || signPosn < 0 || signPosn >= LayoutTable::kPositions ||
        sepBySpace < 0 || sepBySpace >= LayoutTable::kSeparations)
        return table.fallback;
    return table.known[csPrecedes][signPosn][sepBySpace];
}

// The fraction digits of a conversion ('i' international, else national): the locale's, 2 where it gives
// none.
int fractionDigits(const gl_locale_obj *loc, gl_wchar conversion);

// The negative sign string; an empty one stands as "-", so that a negative amount keeps its sign.
std::vector<gl_wchar> negativeSign(gl_locale_obj *loc);
// The same rule over a sign string already read.
inline std::span<const gl_wchar> orMinus(std::span<const gl_wchar> negative)
{
    static constexpr gl_wchar kMinus[] = {'-'};
    return negative.empty() ? std::span<const gl_wchar>(kMinus, 1) : negative;
}
std::vector<gl_wchar> positiveSign(gl_locale_obj *loc);

// gl_mbspmon through the general reader alone (wide copies of the text and the format).
const char *readGeneral(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// What the plain money reader did: taken false when it declined (nothing changed, no argument read); else
// the position after the amount, nullptr when the read failed as the general reader fails.
struct PlainRead {
    bool taken;
    const char *end;
};

// The usual read, one %n or %i directive with nothing but the grouping flag ("%n", "%'n", "%i"), from text
// of plain bytes, by the general reader's own steps over the bytes: no wide copy of the text or the format.
PlainRead readPlain(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// The digits of an amount in text of plain bytes (each its own wide character), read as the monetary
// real-number reader reads them (gl::num::readRealBytes with the locale's money point and separator): the
// same value, end, errno and error word, without the wide copies of the point and separator or the
// reader's work string.
class PlainDigits {
public:
    // limit: the locale's plain byte limit, above 0.
    PlainDigits(gl_locale_obj *loc, int grouping, unsigned limit);
    PlainDigits(const PlainDigits &) = delete;
    PlainDigits &operator=(const PlainDigits &) = delete;

    // The number at text, and in *end the position after what the text gave (text itself when its
    // digits are malformed).
    double read(const unsigned char *text, const unsigned char **end);
    // Whether the last read, from `from` to `to`, passed a decimal digit (known when it took the usual road).
    bool passedDigit(const unsigned char *from, const unsigned char *to) const
    {
        return quickDigits_ || gl::num::passedDigit(from, to);
    }
    // Whether the locale's point and separator are plain bytes, every read then starting afresh (errno set
    // to 0), so that its outcome depends on the text alone.
    bool plain() const { return plain_; }
    // Whether a read at text would pass no digit, known without reading (false where it is not known).
    bool findsNoDigitsAt(const unsigned char *text) const;

private:
    static constexpr size_t kStringArea = 16;
    static constexpr int kMostSeparators = 15; // in the usual amount

    static constexpr size_t kNumberArea = 320;
    // The number in the C library's form, room kept for its terminator (the C library reads it to there);
    // full when it did not fit, the general reader then reading it.
    struct Number {
        char bytes[kNumberArea];
        size_t length = 0;
        bool full = false;
        void put(unsigned char c)
        {
            if (length + 1 < kNumberArea)
                bytes[length++] = static_cast<char>(c);
            else
                full = true;
        }
        void append(const char *from, size_t n)
        {
            if (n < kNumberArea - length) {
                std::memcpy(bytes + length, from, n);
                length += n;
            } else {
                full = true;
            }
        }
    };
    // Where the number starts after its white space and sign, and whether no digit can follow.
    struct Start {
        const unsigned char *p;
        bool negative;
        bool digitless;
    };
    Start start(const unsigned char *text) const;
    bool is(unsigned char c, int mask) const
    {
        return classes_ != nullptr ? (classes_[c] & mask) != 0 : gl::num::hasClass(loc_, c, mask);
    }
    // The usual number after its sign: plain digits (grouped as the rule asks) and fraction digits, no
    // exponent, a value and power of ten that are exact doubles; false, leaving all as it was, for any other.
    bool quickNumber(const unsigned char *p, bool negative, double *value, const unsigned char **end) const;
    // The integer digits where every group has one size and the separator is one byte: false where the
    // usual road does not take them, else they are added to *mantissa and counted in *digits.
    bool sameSizeGroups(const unsigned char **p, uint64_t *mantissa, int *digits) const;
    bool integerDigits(const unsigned char **p, Number *text) const;
    bool groupedDigits(const unsigned char **p, Number *text) const;
    void fractionDigits(const unsigned char **p, Number *text) const;
    double general(const unsigned char *text, const unsigned char **end);

    gl_locale_obj *loc_;
    const unsigned short *classes_; // the single-byte class table, else null (the locale is asked)
    const int32_t *groups_;
    int grouping_;
    bool plain_ = false; // point and separator are plain bytes; else the general reader reads every number
    bool separatorDigit_ = false; // the separator starts with a character of the digit class
    bool quickDigits_ = false;    // the last read took the usual road, which reads digits
    bool plainDigitsOfClass_ = false; // '0' to '9' are all of the digit class in the single-byte table
    bool oneByteGroups_ = false; // grouped, every group of one size, a one-byte separator that is no digit
    int sameGroups_ = 0; // the size of every group the usual amount can hold, where the rule gives one; else 0
    unsigned char point_[kStringArea] = {};
    unsigned char separator_[kStringArea] = {};
    size_t pointLength_ = 0, separatorLength_ = 0;
    std::optional<gl::num::RealTexts> texts_; // the general reader's point and separator, made when needed
};

// gl_mbsfmon through the general formatter alone (wide text, the C library's digits).
int formatGeneral(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

// The usual format, one %n or %i directive with no width or left precision ("%n", "%!n", "%.3n",
// "%(n"), written straight to bytes: -1, changing nothing, for anything it does not write whole (other
// formats, amounts that are not finite, locale strings it cannot take as bytes, an area too small).
int formatPlain(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

} // namespace gl::mon

#endif
