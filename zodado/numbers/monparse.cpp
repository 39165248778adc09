// monparse.cpp: money amounts read back from wide or multibyte text under the locale's LC_MONETARY
// conventions. Each amount is matched against the positive and the negative layout of the formatter (the
// currency symbol optional); the digits are read by the monetary real-number reader.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/numbers/montext_internal.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

constexpr int kErrNoLayout = 9;
constexpr int kErrMismatch = 22;

using Wide = std::vector<gl_wchar>;

gl_wchar *fail(gl_locale_obj *loc, int code)
{
    *_gl_ext_errno(loc) = code;
    return nullptr;
}

bool isSpace(gl_locale_obj *loc, gl_wchar c) { return c != 0 && gl::num::hasClass(loc, c, GL_CLASS_SPACE); }

template <typename Char> size_t startsWith(const Char *text, std::span<const gl_wchar> s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (text[i] != s[i])
            return 0;
    return s.size();
}

template <typename Char> struct Match {
    bool found = false;
    double value = 0;
    const Char *end = nullptr;
};

// The monetary real number of wide text, the locale's point and separator converted once for the layouts.
class WideDigits {
public:
    WideDigits(gl_locale_obj *loc, int grouping) : loc_(loc), grouping_(grouping), texts_(loc, 1) {}
    double read(const gl_wchar *p, const gl_wchar **end)
    {
        *end = nullptr;
        return gl::num::readRealWide(loc_, p, end, grouping_, 1, texts_);
    }
    bool passedDigit(const gl_wchar *from, const gl_wchar *to) const { return gl::num::passedDigit(from, to); }

private:
    gl_locale_obj *loc_;
    int grouping_;
    gl::num::RealTexts texts_;
};

template <typename Char>
bool followsSymbol(const gl::mon::Layout &layout, int i, const Char *text, std::span<const gl_wchar> sign)
{
    if (i >= layout.count || *text == 0 || layout.items[i] == gl::mon::kDigits)
        return true;
    if (layout.items[i] == gl::mon::kClose)
        return *text == ')';
    return layout.items[i] == gl::mon::kSign && !sign.empty() && startsWith(text, sign) > 0;
}

// Where the walk of a layout stands before its digits: the elements before them read no number, so the walk
// can be taken for both layouts before either reads one.
template <typename Char> struct Walk {
    const Char *p;
    int next = 0;            // the element the walk stands at
    size_t symbolLength = 0; // the currency symbol's length in the text, 0 where it was left out
    bool failed = false;     // an element did not match: the layout finds no amount
    bool atDigits(const gl::mon::Layout &layout) const
    {
        return !failed && next < layout.count && *p != 0 && layout.items[next] == gl::mon::kDigits;
    }
};

// One element other than the digits at w.p, taken into the walk; false where the text does not match it.
// The element is tested in turn, the usual ones first, rather than by one jump through a table: the element
// changes at each step of a walk, which a single jump's prediction follows badly.
template <typename Char>
bool takeElement(gl_locale_obj *loc, const gl::mon::Layout &layout, std::span<const gl_wchar> sign,
                 std::span<const gl_wchar> currency, Walk<Char> &w)
{
    const int i = w.next;
    const Char *&p = w.p;
    const char item = layout.items[i];
    if (item == gl::mon::kCurrency) {
        w.symbolLength = startsWith(p, currency);
        p += w.symbolLength;
        return true;
    }
    if (item == gl::mon::kSign) {
        if (sign.empty())
            return true;
        const size_t n = startsWith(p, sign);
        p += n;
        return n > 0;
    }
    if (item == gl::mon::kOpen || item == gl::mon::kClose) {
        if (*p != (item == gl::mon::kOpen ? '(' : ')'))
            return false;
        ++p;
        return true;
    }
    if (item != gl::mon::kSpace)
        return true;
    // A space that separates the symbol is required only where the symbol stands in the text; where it is
    // left out, the formatter still writes the space, which is taken when it is there.
    if (i > 0 && layout.items[i - 1] == gl::mon::kCurrency && w.symbolLength == 0) {
        p += isSpace(loc, *p) ? 1 : 0;
        return true;
    }
    if (i + 1 < layout.count && layout.items[i + 1] == gl::mon::kCurrency &&
        !(isSpace(loc, *p) && startsWith(p + 1, currency) > 0) && startsWith(p, currency) == 0) {
        p += isSpace(loc, *p) && followsSymbol(layout, i + 2, p + 1, sign) ? 1 : 0;
        return true;
    }
    if (!isSpace(loc, *p))
        return false;
    ++p;
    return true;
}

// The walk of a layout from text up to its digits, or to where the text or the layout ends or fails.
template <typename Char>
Walk<Char> walkToDigits(gl_locale_obj *loc, const gl::mon::Layout &layout, std::span<const gl_wchar> sign,
                        std::span<const gl_wchar> currency, const Char *text)
{
    Walk<Char> w{text};
    for (; w.next < layout.count && *w.p != 0 && layout.items[w.next] != gl::mon::kDigits; ++w.next)
        if (!takeElement(loc, layout, sign, currency, w)) {
            w.failed = true;
            break;
        }
    return w;
}

// The amount of a layout from where its walk stands: its elements are taken in order while input remains,
// the currency symbol and an empty sign string matching without input.
template <typename Char, typename Digits>
Match<Char> finishLayout(gl_locale_obj *loc, const gl::mon::Layout &layout, std::span<const gl_wchar> sign,
                         std::span<const gl_wchar> currency, Walk<Char> w, Digits &digits)
{
    if (w.failed)
        return Match<Char>();
    Match<Char> m;
    for (; w.next < layout.count && *w.p != 0; ++w.next) {
        if (layout.items[w.next] != gl::mon::kDigits) {
            if (!takeElement(loc, layout, sign, currency, w))
                return Match<Char>();
            continue;
        }
        const Char *end = nullptr;
        const double v = digits.read(w.p, &end);
        if (end != nullptr && digits.passedDigit(w.p, end)) {
            m.found = true;
            m.value = v;
            w.p = end;
        }
    }
    m.found = m.found && !(m.value < 0);
    m.end = w.p;
    return m;
}

// The amount at text in one layout.
template <typename Char, typename Digits>
Match<Char> matchLayout(gl_locale_obj *loc, const gl::mon::Layout &layout, std::span<const gl_wchar> sign,
                        std::span<const gl_wchar> currency, const Char *text, Digits &digits)
{
    return finishLayout(loc, layout, sign, currency, walkToDigits(loc, layout, sign, currency, text), digits);
}

// The strings and layouts an amount of one directive is matched against.
class AmountConventions {
public:
    AmountConventions(gl_locale_obj *loc, gl_wchar conversion)
        : loc_(loc),
          currencyText_(loc, conversion == 'i' ? loc->int_curr_symbol_w : loc->currency_symbol_w,
                        conversion == 'i' ? loc->int_curr_symbol : loc->currency_symbol),
          positiveSign_(loc, loc->positive_sign_w, loc->positive_sign),
          negativeSign_(loc, loc->negative_sign_w, loc->negative_sign),
          positive_(gl::mon::layoutOf(loc->p_cs_precedes, loc->p_sign_posn, loc->p_sep_by_space)),
          negative_(gl::mon::layoutOf(loc->n_cs_precedes, loc->n_sign_posn, loc->n_sep_by_space))
    {
    }

    template <typename Char, typename Digits> Match<Char> positive(const Char *text, Digits &digits) const
    {
        return matchLayout(loc_, positive_, positiveSign_.text(), currencyText_.text(), text, digits);
    }
    template <typename Char, typename Digits> Match<Char> negative(const Char *text, Digits &digits) const
    {
        return matchLayout(loc_, negative_, negativeSign(), currencyText_.text(), text, digits);
    }
    // The positive layout without its sign string, tried when neither layout holds the amount.
    template <typename Char, typename Digits> Match<Char> withoutSign(const Char *text, Digits &digits) const
    {
        return matchLayout(loc_, positive_, std::span<const gl_wchar>(), currencyText_.text(), text, digits);
    }
    template <typename Char> Walk<Char> positiveWalk(const Char *text) const
    {
        return walkToDigits(loc_, positive_, positiveSign_.text(), currencyText_.text(), text);
    }
    template <typename Char> Walk<Char> negativeWalk(const Char *text) const
    {
        return walkToDigits(loc_, negative_, negativeSign(), currencyText_.text(), text);
    }
    template <typename Char, typename Digits> Match<Char> negativeFrom(Walk<Char> w, Digits &digits) const
    {
        return finishLayout(loc_, negative_, negativeSign(), currencyText_.text(), w, digits);
    }
    const gl::mon::Layout &positiveLayout() const { return positive_; }
    const gl::mon::Layout &negativeLayout() const { return negative_; }

private:
    std::span<const gl_wchar> negativeSign() const { return gl::mon::orMinus(negativeSign_.text()); }

    gl_locale_obj *loc_;
    const gl::num::LocaleText currencyText_, positiveSign_, negativeSign_;
    const gl::mon::Layout &positive_, &negative_;
};

// The amount's match in the positive or the negative layout, whichever holds it (the longer, the positive
// one where both end together), else in the positive layout without its sign.
template <typename Char, typename Digits>
Match<Char> tryBothLayouts(const AmountConventions &c, const Char *text, Digits &digits)
{
    const Match<Char> pos = c.positive(text, digits);
    const Match<Char> neg = c.negative(text, digits);
    if (pos.found && (!neg.found || pos.end >= neg.end))
        return pos;
    if (neg.found) {
        Match<Char> chosen = neg;
        chosen.value = -chosen.value;
        return chosen;
    }
    return c.withoutSign(text, digits);
}

// The same match with one layout's digits read where the text's first bytes rule the other out. A layout
// whose walk fails before its digits reads nothing, so leaving it out changes nothing. The positive layout
// also finds nothing where its digits start without a digit; its read is then left out only when the
// negative layout finds the amount, whose read comes after it and leaves errno as both reads would. Any
// other text takes both tries in turn.
template <typename Char, typename Digits>
Match<Char> chooseLayout(const AmountConventions &c, const Char *text, Digits &digits)
{
    const Walk<Char> negative = c.negativeWalk(text);
    if (!negative.atDigits(c.negativeLayout())) {
        const Match<Char> pos = c.positive(text, digits);
        return pos.found ? pos : c.withoutSign(text, digits);
    }
    if (const Walk<Char> positive = c.positiveWalk(text);
        !positive.atDigits(c.positiveLayout()) || digits.findsNoDigitsAt(positive.p)) {
        Match<Char> neg = c.negativeFrom(negative, digits);
        if (neg.found) {
            neg.value = -neg.value;
            return neg;
        }
    }
    return tryBothLayouts(c, text, digits);
}

// The amount of one directive at text, its digits read by digits; false (error 9) when it stands in neither
// layout. The reader straight from plain bytes chooses its layout from the text's first bytes.
template <typename Char, typename Digits>
bool readAmount(gl_locale_obj *loc, gl_wchar conversion, Digits &digits, const Char *text, double *value,
                const Char **end)
{
    const AmountConventions conventions(loc, conversion);
    // A layout that fails leaves the digit reader's error behind; only the outcome of the whole read counts.
    int *const word = _gl_ext_errno(loc);
    const int saved = *word;
    Match<Char> chosen;
    if constexpr (std::is_same_v<Digits, gl::mon::PlainDigits>)
        chosen = digits.plain() ? chooseLayout(conventions, text, digits) : tryBothLayouts(conventions, text, digits);
    else
        chosen = tryBothLayouts(conventions, text, digits);
    *word = saved;
    if (!chosen.found)
        return false;
    *value = chosen.value;
    *end = chosen.end;
    return true;
}

// The format as one %n or %i directive with nothing but the grouping flag, read as the general reader reads
// it (its literals, flags and width in the locale's classes): the conversion, or 0 for any other format.
gl_wchar loneDirective(gl_locale_obj *loc, const unsigned char *f, bool *group)
{
    // The shape first: '%', quotes, the letter and the end are ASCII, below any plain limit, so the classes
    // below are only asked of bytes that are their own character.
    const unsigned char *letter = f + 1;
    while (*letter == '\'')
        ++letter;
    if (f[0] != '%' || (*letter != 'n' && *letter != 'i') || letter[1] != 0)
        return 0;
    if (isSpace(loc, f[0]) || gl::num::digitValue(loc, f[1]) >= 0 || gl::num::digitValue(loc, *letter) >= 0)
        return 0;
    *group = letter != f + 1;
    return *letter;
}

} // namespace

namespace gl::mon {

PlainRead readPlain(gl_locale_obj *loc, const char *input, const char *format, va_list *args)
{
    constexpr PlainRead declined{false, nullptr};
    const unsigned limit = loc->mbstowcs_fp != nullptr ? gl::dt::plainByteLimit(loc) : 0;
    bool group = false;
    const gl_wchar conversion =
        limit != 0 ? loneDirective(loc, reinterpret_cast<const unsigned char *>(format), &group) : 0;
    if (conversion == 0)
        return declined;
    const auto *text = reinterpret_cast<const unsigned char *>(input);
    if (limit <= 0xFF)
        for (const unsigned char *p = text; *p != 0; ++p)
            if (*p >= limit)
                return declined;
    const unsigned char *in = text;
    while (isSpace(loc, *in))
        ++in;
    double value = 0;
    const unsigned char *end = nullptr;
    PlainDigits digits(loc, group ? GL_FMT_GROUP : 0, limit);
    if (!readAmount(loc, conversion, digits, in, &value, &end)) {
        fail(loc, kErrNoLayout);
        return PlainRead{true, nullptr};
    }
    *va_arg(*args, double *) = value;
    return PlainRead{true, reinterpret_cast<const char *>(end)};
}

} // namespace gl::mon

extern "C" {

gl_wchar *gl_wcspmon1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, va_list *args)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    const gl_wchar *in = input;
    for (const gl_wchar *f = format;;) {
        if (const int step = gl::num::passLiterals(loc, &f, &in); step <= 0) {
            if (step < 0)
                return fail(loc, kErrMismatch);
            break;
        }
        int justify = 1, width = 0, precision = -1, flags = 0;
        gl_wchar pad = ' ';
        if (_gl_scan_format_modifiers(loc, &f, &justify, &pad, &width, &precision, &flags, nullptr, nullptr) != 0)
            return nullptr;
        if (*f == 0)
            return fail(loc, kErrMismatch);
        if ((flags & (GL_FMT_LEFT | GL_FMT_ZERO)) == 0)
            while (isSpace(loc, *in))
                ++in;
        const gl_wchar conversion = *f++;
        if (conversion != 'i' && conversion != 'n')
            return fail(loc, kErrMismatch);
        if (args == nullptr)
            return fail(loc, GL_ERR_NULL_ARG);
        double value = 0;
        const gl_wchar *end = nullptr;
        try {
            // A width limits the amount to the characters whose columns reach it.
            Wide copy;
            const gl_wchar *text = in;
            if (width > 0) {
                for (int taken = 0; in[copy.size()] != 0 && taken < width;) {
                    taken += gl::num::columns(loc, in[copy.size()]);
                    copy.push_back(in[copy.size()]);
                }
                copy.push_back(0);
                text = copy.data();
            }
            WideDigits digits(loc, flags & GL_FMT_GROUP);
            if (!readAmount(loc, conversion, digits, text, &value, &end))
                return fail(loc, kErrNoLayout);
            in += end - text;
        } catch (const std::bad_alloc &) {
            return fail(loc, GL_ERR_NOMEM);
        }
        *va_arg(*args, double *) = value;
    }
    return const_cast<gl_wchar *>(in);
}

gl_wchar *gl_wcspmon(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ...)
{
    va_list args;
    va_start(args, format);
    gl_wchar *end = gl_wcspmon1(loc, input, format, &args);
    va_end(args);
    return end;
}

char *gl_mbspmon(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG), nullptr;
    va_list args;
    va_start(args, format);
    const gl::mon::PlainRead plain = gl::mon::readPlain(loc, input, format, &args);
    const char *end = plain.taken ? plain.end : gl::mon::readGeneral(loc, input, format, &args);
    va_end(args);
    return const_cast<char *>(end);
}

} // extern "C"

namespace gl::mon {

const char *readGeneral(gl_locale_obj *loc, const char *input, const char *format, va_list *args)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG), nullptr;
    // The wide copies of the usual short text and format stay on the stack.
    constexpr size_t kShort = 128;
    gl_wchar shortInput[kShort], shortFormat[kShort];
    Wide longInput, longFormat;
    const size_t inputRoom = std::strlen(input) + 1, formatRoom = std::strlen(format) + 1;
    gl_wchar *wideInput = shortInput, *wideFormat = shortFormat;
    try {
        if (inputRoom > kShort) {
            longInput.assign(inputRoom, 0);
            wideInput = longInput.data();
        }
        if (formatRoom > kShort) {
            longFormat.assign(formatRoom, 0);
            wideFormat = longFormat.data();
        }
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM), nullptr;
    }
    std::fill(wideInput, wideInput + inputRoom, 0);
    std::fill(wideFormat, wideFormat + formatRoom, 0);
    if (loc->mbstowcs_fp == nullptr ||
        loc->mbstowcs_fp(loc, wideInput, input, static_cast<int>(inputRoom)) < 0 ||
        loc->mbstowcs_fp(loc, wideFormat, format, static_cast<int>(formatRoom)) < 0)
        return nullptr; // the error word is the conversion's, as the number parser leaves it
    const gl_wchar *end = gl_wcspmon1(loc, wideInput, wideFormat, args);
    if (end == nullptr)
        return nullptr;
    const char *p = input;
    for (const gl_wchar *w = wideInput; w < end && p != nullptr; ++w)
        p = loc->single_byte ? p + 1 : gl_full_mbsnext(loc, p);
    return p;
}

} // namespace gl::mon
