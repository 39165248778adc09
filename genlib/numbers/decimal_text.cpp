// Decimal numbers to and from text in the numeric conventions of the current locale environment:
// parsing (sign strings, separators with their grouping, an exponent, hexadecimal), the ecvt- and
// fcvt-like digit strings, and the fixed-width display with its fall-back to exponent form.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "decimal.h"
#include "errnums.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_limbs.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"

namespace {

using namespace tsn::decimal;

constexpr int MaxKeptDigits = 2 * DECSIZE;
constexpr size_t KeptRoom = MaxKeptDigits + 8; // the digits and the zeros that pairing reads past them
constexpr int DecimalExponentMin = -129;
constexpr int DecimalExponentMax = 125;
constexpr int TextBufferMin = 80;
constexpr int RightLimit = 256; // more places than any value can show before the exponent test

enum class DigitKind { Ecvt = 0, Fcvt = 1, Display = 2 };

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view text, size_t pos, const char *token, int tokenLen)
{
    if (tokenLen == 1)
        return pos < text.size() && text[pos] == token[0];
    return tokenLen > 0 && pos <= text.size() && text.size() - pos >= static_cast<size_t>(tokenLen)
        && text.compare(pos, static_cast<size_t>(tokenLen), token, static_cast<size_t>(tokenLen)) == 0;
}

std::string_view decimalPoint(const tsn_numconv &conv)
{
    return {conv.decimal_point, static_cast<size_t>(conv.decimal_point_len)};
}

// The locale's negative sign; a locale that leaves it empty still shows a negative value as one.
std::string_view minusSign(const tsn_numconv &conv)
{
    if (conv.negative_sign_len == 0)
        return "-";
    return {conv.negative_sign, static_cast<size_t>(conv.negative_sign_len)};
}

void setZero(dec_t *d)
{
    decload(d, 1, 0, nullptr, 0);
}

// Whether the separators of the integer part follow the grouping. The integer part runs from after
// the leading blanks and signs to the first byte of the decimal point (or the end).
bool groupingValid(std::string_view text, const tsn_numconv &conv)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '-' || text[start] == '+'))
        ++start;
    size_t end = conv.decimal_point_len > 0 ? text.find(conv.decimal_point[0], start) : std::string_view::npos;
    if (end == std::string_view::npos)
        end = text.size();
    const std::string_view part = text.substr(start, end - start);
    const size_t sepLen = static_cast<size_t>(conv.thousands_sep_len);
    const std::string_view sep(conv.thousands_sep, sepLen);

    size_t remaining = part.size();
    // Consumes one group of size digits and the separator before it; false at a missing separator.
    auto consumeGroup = [&](size_t size) {
        if (remaining < size + sepLen || part.substr(remaining - size - sepLen, sepLen) != sep)
            return false;
        remaining -= size + sepLen;
        return true;
    };
    int lastSize = 0;
    for (int g = 0;; ++g) {
        const int entry = g < 3 ? static_cast<signed char>(conv.grouping[g]) : 0;
        if (entry > 0) {
            if (remaining <= static_cast<size_t>(entry))
                return true;
            if (!consumeGroup(static_cast<size_t>(entry)))
                return false;
            lastSize = entry;
            continue;
        }
        if (g == 0)
            return false;
        if (entry < 0)
            return part.substr(0, remaining).find(sep) == std::string_view::npos;
        // 0: the last size repeats to the end.
        while (remaining > static_cast<size_t>(lastSize))
            if (!consumeGroup(static_cast<size_t>(lastSize)))
                return false;
        return true;
    }
}

// Only blanks, then the end or a newline.
bool onlyBlanksFollow(std::string_view text, size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos == text.size() || text[pos] == '\n';
}

int parseHex(std::string_view text, size_t pos, bool negative, dec_t *d)
{
    uint32_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        int digit;
        if (isDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint32_t>(digit); // a 32-bit integer that wraps
    }
    bool newlineSeen = false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] == '\n' && !newlineSeen)
            newlineSeen = true;
        else if (text[pos] != ' ')
            return DEC_E_NOTNUMBER;
    }
    if (negative)
        value = 0 - value;
    return deccvlong(static_cast<int32_t>(value), d);
}

// Eight digit values (0..9, first in the lowest byte) paired into four base-100 bytes, first in the lowest.
uint32_t pairsOfEight(uint64_t w)
{
    uint64_t t = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull; // no lane exceeds 99: nothing carries
    t = (t | (t >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(t | (t >> 16));
}

// The value of up to 32 kept digit values (kept has room for KeptRoom) with the decimal point
// decimalExponent places after the first of them.
int loadKeptDigits(char *kept, int keptCount, int decimalExponent, bool negative, dec_t *d)
{
    if (decimalExponent < DecimalExponentMin || decimalExponent > DecimalExponentMax)
        return DEC_E_NOTNUMBER;
    const int odd = decimalExponent & 1;
    if (odd && keptCount > MaxKeptDigits - 1)
        keptCount = MaxKeptDigits - 1;
    // Pair the digits into base-100 bytes; an odd decimal exponent gives the first byte one digit.
    std::memset(kept + keptCount, 0, KeptRoom - static_cast<size_t>(keptCount));
    unsigned char bytes[DECSIZE + 4];
    int count = 0;
    int i = 0;
    if (odd && keptCount > 0) {
        bytes[count++] = static_cast<unsigned char>(kept[0]);
        i = 1;
    }
    const int pairs = count + (keptCount - i + 1) / 2;
    if constexpr (std::endian::native == std::endian::little) {
        for (; count < pairs; i += 8, count += 4) {
            uint64_t w;
            std::memcpy(&w, kept + i, 8);
            const uint32_t four = pairsOfEight(w);
            std::memcpy(bytes + count, &four, 4);
        }
    } else {
        for (; count < pairs; i += 2)
            bytes[count++] = static_cast<unsigned char>(kept[i] * 10 + kept[i + 1]);
    }
    const int exponent = (decimalExponent + 1 - (decimalExponent + 1 < 0 ? 1 : 0)) / 2;
    // Exponent 63 (a decimal exponent of 125) is reported by decload but the value is kept.
    const int rc = decload(d, negative ? 0 : 1, exponent, bytes, pairs);
    return rc == DEC_E_OVERFLOW ? 0 : rc;
}

// Whether the eight characters at p are all ASCII digits.
bool eightDigits(const char *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return ((w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4))
        == 0x3333333333333333ull;
}

// Whether the conventions read a leading '-' as the minus sign, a '.' as the decimal point and nothing
// else at the start of a number: then plain text can be read by readPlain.
bool plainFormReadsAlike(const tsn_numconv &conv)
{
    const bool minusIsDash = conv.negative_sign_len == 0 || (conv.negative_sign_len == 1 && conv.negative_sign[0] == '-');
    const bool plusIsNoDigitOrDash = conv.positive_sign_len == 0
        || !(conv.positive_sign[0] == '-' || conv.positive_sign[0] == '.' || isDigit(conv.positive_sign[0]));
    return minusIsDash && plusIsNoDigitOrDash && conv.decimal_point_len == 1 && conv.decimal_point[0] == '.';
}

// The common form of number text: an optional '-', then digits with at most one '.', to the end. Reads
// it as parse does and returns true with *rc set; false for any other text, which parse then reads.
bool readPlain(std::string_view text, dec_t *d, int *rc)
{
    const char *p = text.data();
    const size_t size = text.size();
    size_t pos = 0;
    const bool negative = size > 0 && p[0] == '-';
    pos += negative ? 1 : 0;
    if (pos == size || !(isDigit(p[pos]) || p[pos] == '.'))
        return false;
    char kept[KeptRoom];
    int keptCount = 0;
    int decimalExponent = 0;
    bool pointSeen = false;
    // Zeros before the first significant digit only move the point (those after it lower the exponent).
    while (pos < size && p[pos] == '0')
        ++pos;
    if (pos < size && p[pos] == '.') {
        pointSeen = true;
        for (++pos; pos < size && p[pos] == '0'; ++pos)
            --decimalExponent;
    }
    // Then every digit counts: eight at a time where eight follow, one at a time elsewhere; digits
    // past 32 are dropped (kept has room for the last eight to land whole).
    while (pos < size) {
        if (size - pos >= 8 && eightDigits(p + pos)) {
            uint64_t w;
            std::memcpy(&w, p + pos, 8);
            w &= 0x0F0F0F0F0F0F0F0Full; // each digit character's value
            std::memcpy(kept + keptCount, &w, 8);
            keptCount = std::min(keptCount + 8, MaxKeptDigits);
            decimalExponent += pointSeen ? 0 : 8;
            pos += 8;
            continue;
        }
        const char c = p[pos++];
        if (isDigit(c)) {
            kept[keptCount] = static_cast<char>(c - '0');
            keptCount += keptCount < MaxKeptDigits ? 1 : 0;
            decimalExponent += pointSeen ? 0 : 1;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            return false;
        }
    }
    *rc = loadKeptDigits(kept, keptCount, decimalExponent, negative, d);
    return true;
}

int parse(std::string_view text, dec_t *d)
{
    const tsn_numconv &conv = *tsn_numeric_conventions();
    if (int rc = 0; plainFormReadsAlike(conv) && readPlain(text, d, &rc))
        return rc;
    size_t pos = 0;
    bool negative = false;
    if (startsWith(text, pos, conv.negative_sign, conv.negative_sign_len)) {
        negative = true;
        pos += static_cast<size_t>(conv.negative_sign_len);
    } else if (startsWith(text, pos, conv.positive_sign, conv.positive_sign_len)) {
        pos += static_cast<size_t>(conv.positive_sign_len);
    } else if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    } else if (pos < text.size() && text[pos] == '+' && conv.positive_sign_len == 0) {
        ++pos;
    }
    if (pos == text.size() || !(isDigit(text[pos]) || startsWith(text, pos, conv.decimal_point, conv.decimal_point_len)))
        return DEC_E_NOTNUMBER;
    if (text.size() - pos >= 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
        return parseHex(text, pos + 2, negative, d);

    char kept[KeptRoom];
    int keptCount = 0;
    int decimalExponent = 0;
    bool pointSeen = false;
    bool groupingChecked = false;
    const bool blankSeparator = conv.thousands_sep_len == 1 && conv.thousands_sep[0] == ' ';
    // Digits come first: they are what a number is made of, and no separator begins with one.
    const char pointLead = conv.decimal_point_len > 0 ? conv.decimal_point[0] : '\0';
    const char sepLead = conv.thousands_sep_len > 0 ? conv.thousands_sep[0] : '\0';
    while (pos < text.size()) {
        const char c = text[pos];
        if (isDigit(c)) {
            // A run of digits at once. Zeros before the first significant digit are skipped (after
            // the point they lower the exponent); digits past 32 are dropped without rounding.
            size_t end = pos + 1;
            while (end < text.size() && isDigit(text[end]))
                ++end;
            if (keptCount == 0) {
                const size_t start = pos;
                while (pos < end && text[pos] == '0')
                    ++pos;
                if (pointSeen)
                    decimalExponent -= static_cast<int>(pos - start);
            }
            const int run = static_cast<int>(end - pos);
            if (!pointSeen)
                decimalExponent += run;
            const int take = std::min(run, MaxKeptDigits - keptCount);
            for (int i = 0; i < take; ++i)
                kept[keptCount + i] = static_cast<char>(text[pos + static_cast<size_t>(i)] - '0');
            keptCount += take;
            pos = end;
            continue;
        }
        if (c == pointLead && startsWith(text, pos, conv.decimal_point, conv.decimal_point_len)) {
            if (pointSeen)
                return DEC_E_NOTNUMBER;
            pointSeen = true;
            pos += static_cast<size_t>(conv.decimal_point_len);
            continue;
        }
        if (c == sepLead && startsWith(text, pos, conv.thousands_sep, conv.thousands_sep_len)) {
            if (pointSeen && !blankSeparator)
                return DEC_E_NOTNUMBER;
            if (!groupingChecked) {
                if (!groupingValid(text, conv))
                    return DEC_E_NOTNUMBER;
                groupingChecked = true;
            }
            pos += static_cast<size_t>(conv.thousands_sep_len);
            continue;
        }
        break;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool expNegative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            expNegative = text[pos++] == '-';
        long exponent = 0;
        for (; pos < text.size() && isDigit(text[pos]); ++pos)
            exponent = std::min(exponent * 10 + (text[pos] - '0'), 1000000L); // far beyond any valid one
        decimalExponent += static_cast<int>(expNegative ? -exponent : exponent);
    }
    if (!onlyBlanksFollow(text, pos))
        return DEC_E_NOTNUMBER;
    return loadKeptDigits(kept, keptCount, decimalExponent, negative, d);
}

// Digit characters of a value, held inline up to the length that any display of a value in a field of
// ordinary width needs, and on the heap beyond it (ecvt-like strings of many places, very wide fields).
// Only the operations the digit-string builder and the writers use.
class DigitText {
  public:
    DigitText() = default;
    DigitText(const DigitText &) = delete;
    DigitText &operator=(const DigitText &) = delete;

    // Room for n characters without moving; the contents are kept.
    void reserve(size_t n)
    {
        if (n <= capacity_)
            return;
        auto grown = std::make_unique<char[]>(n);
        std::memcpy(grown.get(), data_, size_);
        heap_ = std::move(grown);
        data_ = heap_.get();
        capacity_ = n;
    }
    void assign(std::string_view text)
    {
        size_ = 0;
        append(text);
    }
    void assign(size_t count, char c)
    {
        size_ = 0;
        append(count, c);
    }
    void append(std::string_view text)
    {
        reserve(size_ + text.size());
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }
    void append(size_t count, char c)
    {
        reserve(size_ + count);
        std::memset(data_ + size_, c, count);
        size_ += count;
    }
    void push_back(char c) { append(1, c); }
    void pop_back() { --size_; }
    char &operator[](size_t i) { return data_[i]; }
    char back() const { return data_[size_ - 1]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

  private:
    static constexpr size_t InlineCapacity = 2 * DECSIZE + TextBufferMin;
    char inline_[InlineCapacity];
    char *data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = InlineCapacity;
    std::unique_ptr<char[]> heap_;
};

// The digit string of a non-NULL value (see deccvt): out receives the digits, decpt and sign are set.
void digitString(const dec_t &d, int ndigit, DigitKind kind, DigitText &out, int *decpt, int *sign)
{
    if (ndigit < 0)
        ndigit = 0;
    const int n = clampedDigitCount(d);
    *sign = d.sign == 0 ? 1 : 0;
    char all[2 * DECSIZE + 1];
    dec1to2(d.digits, n, all);
    std::string_view digits(all, static_cast<size_t>(2 * n));
    int point = n == 0 ? 0 : 2 * d.exponent;
    if (!digits.empty() && digits[0] == '0') {
        digits.remove_prefix(1);
        --point;
    }
    long wanted;
    switch (kind) {
    case DigitKind::Ecvt:
        wanted = ndigit;
        break;
    case DigitKind::Fcvt:
        wanted = static_cast<long>(ndigit) + point;
        if (wanted < 0) {
            out.assign(1, '0');
            *decpt = 0;
            return;
        }
        break;
    default:
        wanted = static_cast<long>(ndigit) + point;
        if (wanted < 0)
            wanted = static_cast<long>(ndigit) - point;
        break;
    }
    const size_t length = static_cast<size_t>(wanted);
    out.reserve(length + 1);
    out.assign(digits.substr(0, std::min(length, digits.size())));
    if (out.size() < length)
        out.append(length - out.size(), '0');
    if (digits.size() > length && digits[length] >= '5') {
        size_t i = length;
        while (i > 0 && out[i - 1] == '9')
            out[--i] = '0';
        if (i > 0) {
            ++out[i - 1];
        } else {
            // The carry ran out of the first digit: 1 followed by zeros, one place further left.
            if (!out.empty())
                out[0] = '1';
            ++point;
            if (kind != DigitKind::Ecvt)
                out.push_back(out.empty() ? '1' : '0');
        }
    }
    if (kind == DigitKind::Display && out.empty())
        out.assign(1, '0');
    *decpt = point;
}

// Writes text into the shared text buffer of the control block, growing it; NULL when that fails.
char *sharedText(std::string_view text, int ndigit)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return nullptr;
    const size_t need = std::max<size_t>({static_cast<size_t>(TextBufferMin), static_cast<size_t>(std::max(ndigit, 0)), text.size()}) + 2;
    if (block->dec_text == nullptr || static_cast<size_t>(block->dec_text_size) < need) {
        char *grown = static_cast<char *>(std::realloc(block->dec_text, need));
        if (grown == nullptr) {
            block->dec_text_size = 0;
            return nullptr;
        }
        block->dec_text = grown;
        block->dec_text_size = static_cast<int32_t>(need);
    }
    std::memcpy(block->dec_text, text.data(), text.size());
    block->dec_text[text.size()] = '\0';
    return block->dec_text;
}

char *deccvt(const dec_t *d, int ndigit, int *decpt, int *sign, DigitKind kind)
{
    try {
        DigitText digits;
        if (isNull(*d))
            digits.append(static_cast<size_t>(std::max(ndigit, 0)), ' ');
        else
            digitString(*d, ndigit, kind, digits, decpt, sign);
        return sharedText(digits.view(), ndigit);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int copyDigits(const dec_t *d, int ndigit, int *decpt, int *sign, char *buf, int buflen, DigitKind kind)
{
    if (CheckGenInit() == nullptr)
        return errnum::kNoMemory;
    if (buflen <= 0)
        return DEC_E_BUFFER;
    const char *text = deccvt(d, ndigit, decpt, sign, kind);
    if (text == nullptr)
        return DEC_E_BUFFER;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(buflen - 1))
        return DEC_E_BUFFER;
    std::memcpy(buf, text, length + 1);
    return 0;
}

// The field writer shared by dectoasc (plain) and dbltoasc (floating display).
class FieldWriter {
  public:
    FieldWriter(const dec_t &d, char *buf, int len, bool floating)
        : d_(d), buf_(buf), len_(len), floating_(floating), conv_(*tsn_numeric_conventions())
    {
    }

    int write(int right)
    {
        std::memset(buf_, ' ', static_cast<size_t>(len_));
        const bool negative = d_.sign == 0;
        const std::string_view minus = floating_ ? minusSign(conv_) : std::string_view("-");
        right = std::min(right, std::max(len_, RightLimit));
        for (;;) {
            DigitText digits;
            int decpt = 0, sign = 0;
            digitString(d_, right, DigitKind::Display, digits, &decpt, &sign);
            const long width = (negative ? static_cast<long>(minus.size()) : 0) + std::max(decpt, 1)
                + (right > 0 ? conv_.decimal_point_len + right : 0);
            if (width <= len_) {
                writeFixed(digits, decpt, right, negative, minus);
                return 0;
            }
            if (decpt <= -4 || decpt <= -right)
                return writeExponent();
            const long excess = width - len_;
            if (right >= excess) {
                right -= static_cast<int>(excess);
            } else if (excess == right + 1 && right > 0) {
                right = 0;
            } else {
                return writeExponent();
            }
        }
    }

  private:
    // Writes the fixed form into the field, which the caller has checked it fits.
    void writeFixed(DigitText &digits, int decpt, int right, bool negative, std::string_view minus)
    {
        if (floating_ && decpt <= 0) {
            // Below 1 the visible text ends after the last significant digit.
            while (!digits.empty() && digits.back() == '0')
                digits.pop_back();
            if (digits.empty())
                digits.assign("00");
        }
        const std::string_view shown = digits.view();
        char *p = buf_;
        if (negative) {
            bool shownAsZero = false;
            if (!floating_ && decpt <= 0) {
                const long places = static_cast<long>(right) + decpt;
                shownAsZero = places <= 0
                    || shown.find_first_not_of('0', 0) >= static_cast<size_t>(std::min<long>(places, static_cast<long>(shown.size())));
            }
            if (!shownAsZero)
                p = put(p, minus);
        }
        if (decpt > 0)
            p = put(p, shown.substr(0, static_cast<size_t>(decpt)));
        else
            *p++ = '0';
        if (right <= 0)
            return;
        p = put(p, decimalPoint(conv_));
        // The fraction: zeros up to the first digit below 1, then the digits after the point, cut at right.
        size_t room = static_cast<size_t>(right);
        if (decpt < 0) {
            const size_t zeros = std::min(room, static_cast<size_t>(-decpt));
            std::memset(p, '0', zeros);
            p += zeros;
            room -= zeros;
        }
        const std::string_view after = decpt > 0 ? shown.substr(static_cast<size_t>(decpt)) : shown;
        p = put(p, after.substr(0, room));
        room -= std::min(room, after.size());
        // Places without a digit: NUL bytes in the floating display, zeros otherwise.
        std::memset(p, floating_ ? '\0' : '0', room);
    }

    static char *put(char *p, std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }

    int writeExponent()
    {
        const bool negative = d_.sign == 0;
        const int negLen = negative ? static_cast<int>(minusSign(conv_).size()) : 0;
        DigitText digits;
        int decpt = 0, sign = 0;
        digitString(d_, 2 * DECSIZE, DigitKind::Ecvt, digits, &decpt, &sign); // all digits: no rounding
        const int e = decpt - 1;
        const int overhead = negLen + 4 + (e < 0 ? 1 : 0) + (std::abs(e) > 99 ? 1 : 0) + (conv_.decimal_point_len - 1);
        if (overhead >= len_)
            return stars();
        // Rounding may lengthen the exponent (99 to 100): keep one digit fewer until the text fits.
        for (int count = len_ - overhead; count >= 1; --count) {
            digitString(d_, count, DigitKind::Ecvt, digits, &decpt, &sign);
            while (digits.size() > 1 && digits.back() == '0')
                digits.pop_back();
            std::string text;
            if (negative)
                text.append(minusSign(conv_));
            text.push_back(digits[0]);
            if (digits.size() > 1) {
                text.append(decimalPoint(conv_));
                text.append(digits.view().substr(1));
            }
            text.push_back('e');
            int shown = decpt - 1;
            if (shown < 0) {
                text.push_back('-');
                shown = -shown;
            }
            if (shown > 99)
                text.push_back(static_cast<char>('0' + shown / 100));
            text.push_back(static_cast<char>('0' + shown / 10 % 10));
            text.push_back(static_cast<char>('0' + shown % 10));
            if (text.size() <= static_cast<size_t>(len_)) {
                std::memcpy(buf_, text.data(), text.size());
                return 0;
            }
        }
        return stars();
    }

    int stars()
    {
        std::memset(buf_, '*', static_cast<size_t>(len_));
        return -1;
    }

    const dec_t &d_;
    char *buf_;
    int len_;
    bool floating_;
    const tsn_numconv &conv_;
};

int writeField(const dec_t *d, char *buf, int len, int right, bool floating)
{
    if (len <= 0)
        return 0;
    if (isNull(*d)) {
        std::memset(buf, ' ', static_cast<size_t>(len));
        return 0;
    }
    if (!floating) {
        if (const int rc = chkglsinit(); rc < 0)
            return rc;
    }
    if (right < 0) {
        const int word = dec2prec(d);
        right = std::max(PRECDEC(word), 1);
    }
    try {
        return FieldWriter(*d, buf, len, floating).write(right);
    } catch (const std::bad_alloc &) {
        std::memset(buf, '*', static_cast<size_t>(len));
        return -1;
    }
}

} // namespace

extern "C" int deccvasc(const char *text, int len, dec_t *d)
{
    const size_t n = len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
    std::string_view view(text, n);
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    if (view.empty())
        return decload(d, DECPOSNULL, 0, nullptr, 0);
    if (const int rc = chkglsinit(); rc < 0)
        return rc;
    const int rc = parse(view, d);
    if (rc == DEC_E_NOTNUMBER)
        setZero(d);
    return rc;
}

extern "C" int dectoasc(const dec_t *d, char *buf, int len, int right)
{
    return writeField(d, buf, len, right, false);
}

extern "C" int dbltoasc(const dec_t *d, char *buf, int len, int right)
{
    return writeField(d, buf, len, right, true);
}

extern "C" char *dececvt(const dec_t *d, int ndigit, int *decpt, int *sign)
{
    return deccvt(d, ndigit, decpt, sign, DigitKind::Ecvt);
}

extern "C" char *decfcvt(const dec_t *d, int ndigit, int *decpt, int *sign)
{
    return deccvt(d, ndigit, decpt, sign, DigitKind::Fcvt);
}

extern "C" int tsn_dececvt(const dec_t *d, int ndigit, int *decpt, int *sign, char *buf, int buflen)
{
    return copyDigits(d, ndigit, decpt, sign, buf, buflen, DigitKind::Ecvt);
}

extern "C" int tsn_decfcvt(const dec_t *d, int ndigit, int *decpt, int *sign, char *buf, int buflen)
{
    return copyDigits(d, ndigit, decpt, sign, buf, buflen, DigitKind::Fcvt);
}
