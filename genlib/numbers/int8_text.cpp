// INT8 values to and from text: signed decimal (or 0x hexadecimal) input with the numeric conventions'
// separators and an optional decimal exponent, and decimal output into a terminated or a blank-padded
// fixed-width field.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/int8_internal.h"
#include "int8.h"
#include "oslib/storedforms/hexdigit.h"

using namespace tsn::int8;

namespace {

constexpr int MaxText = 24; // '-' and 19 digits, with room to spare

bool isBlank(char c)
{
    return c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view text, size_t pos, const char *token, int tokenLen)
{
    return tokenLen > 0 && text.size() - pos >= static_cast<size_t>(tokenLen)
        && text.compare(pos, static_cast<size_t>(tokenLen), token, static_cast<size_t>(tokenLen)) == 0;
}

// A signed 32-bit decimal exponent: blanks, one sign, digits, then only the end, a blank or a newline.
// Blank text is no exponent (0), so "7E" is 7: the general 32-bit reader would answer blank text with
// its NULL value, whose use as a scale would divide any number down to 0. False when the text is not
// such a number or does not fit.
bool parseExponent(std::string_view text, int *exponent)
{
    size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos == text.size()) {
        *exponent = 0;
        return true;
    }
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+')
        negative = text[pos++] == '-';
    if (pos == text.size() || !isDigit(text[pos]))
        return false;
    int64_t value = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > 2147483647)
            return false;
    }
    if (pos < text.size() && !isBlank(text[pos]) && text[pos] != '\n')
        return false;
    *exponent = static_cast<int>(negative ? -value : value);
    return true;
}

// The integer digits of text read from the right: separators skipped, every position counted.
int accumulate(std::string_view digits, int base, const tsn_numconv &conv, uint64_t *out)
{
    uint64_t value = 0;
    uint64_t place = 1;
    bool firstPosition = true;
    size_t end = digits.size();
    while (end > 0) {
        const int sepLen = conv.thousands_sep_len;
        if (sepLen > 0 && end >= static_cast<size_t>(sepLen)
            && startsWith(digits, end - static_cast<size_t>(sepLen), conv.thousands_sep, sepLen)) {
            end -= static_cast<size_t>(sepLen);
            continue;
        }
        const int dv = tsn::oslib::hexDigitValue(digits[end - 1]);
        if (dv < 0 || dv >= base)
            return INT8_E_NOTNUMBER;
        if (!firstPosition) {
            // The place value is tested in both bases: a 20th decimal or 17th hexadecimal position
            // overflows even when its digit is 0.
            const unsigned __int128 next = static_cast<unsigned __int128>(place) * static_cast<unsigned>(base);
            if (next >= MagnitudeLimit)
                return INT8_E_OVERFLOW;
            place = static_cast<uint64_t>(next);
        }
        firstPosition = false;
        if (base == 10) {
            const unsigned __int128 sum = value + static_cast<unsigned __int128>(place) * static_cast<unsigned>(dv);
            if (sum >= MagnitudeLimit)
                return INT8_E_OVERFLOW;
            value = static_cast<uint64_t>(sum);
        } else {
            value += place * static_cast<uint64_t>(dv); // two's complement digits: wraps by design
        }
        --end;
    }
    *out = value;
    return 0;
}

int parse(std::string_view text, tsn_int8_t *v)
{
    const tsn_numconv &conv = *tsn_numeric_conventions();
    size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    if (pos == text.size()
        || !(isDigit(text[pos]) || startsWith(text, pos, conv.decimal_point, conv.decimal_point_len)))
        return INT8_E_NOTNUMBER;

    int base = 10;
    if (text.size() - pos >= 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    size_t digitsEnd = text.size();
    int exponent = 0;
    if (base == 10) {
        const size_t e = text.find_first_of("eE", pos);
        if (e != std::string_view::npos) {
            if (!parseExponent(text.substr(e + 1), &exponent))
                return INT8_E_NOTNUMBER;
            digitsEnd = e;
        }
    }
    while (digitsEnd > pos && isBlank(text[digitsEnd - 1]))
        --digitsEnd;
    // The last decimal point ends the integer digits; the fraction is dropped unread.
    std::string_view digits = text.substr(pos, digitsEnd - pos);
    if (conv.decimal_point_len > 0) {
        const size_t point = digits.rfind(std::string_view(conv.decimal_point, static_cast<size_t>(conv.decimal_point_len)));
        if (point != std::string_view::npos)
            digits = digits.substr(0, point);
    }

    uint64_t value = 0;
    if (const int rc = accumulate(digits, base, conv, &value); rc != 0)
        return rc;
    if (base == 16) {
        // Read as a 64-bit two's complement number; a sign in front has no effect.
        negative = false;
        if (value & MagnitudeLimit) {
            value = 0 - value;
            if (value & MagnitudeLimit)
                return INT8_E_OVERFLOW;
            negative = true;
        }
    }
    // The exponent scales by whole powers of ten; once the value is 0 nothing more can change.
    for (; exponent > 0 && value != 0; --exponent) {
        if (value >= MagnitudeLimit / 10 + (MagnitudeLimit % 10 != 0 ? 1 : 0))
            return INT8_E_OVERFLOW;
        value *= 10;
    }
    for (; exponent < 0 && value != 0; ++exponent)
        value /= 10;
    *v = make(value, negative);
    return 0;
}

// The decimal text of a non-NULL value into out (MaxText bytes); returns its length.
int format(const tsn_int8_t &v, char *out)
{
    uint64_t m = magnitude(v);
    if (m == 0) {
        out[0] = '0';
        return 1;
    }
    char digits[MaxText];
    int n = 0;
    while (m != 0) {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    int len = 0;
    if (isNegative(v))
        out[len++] = '-';
    while (n > 0)
        out[len++] = digits[--n];
    return len;
}

} // namespace

extern "C" int tsn_int8cvasc(const char *text, int len, tsn_int8_t *v)
{
    const size_t n = len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
    if (n == 0) {
        setNull(v);
        return 0;
    }
    tsn_int8_t result;
    const int rc = parse(std::string_view(text, n), &result);
    if (rc == 0)
        *v = result;
    return rc;
}

extern "C" int tsn_int8tostr(const tsn_int8_t *v, char *buf, int len)
{
    if (len <= 0)
        return 0;
    if (isNull(*v)) {
        std::memset(buf, ' ', static_cast<size_t>(len));
        buf[len] = '\0';
        return 0;
    }
    char text[MaxText];
    const int n = format(*v, text);
    if (n > len) {
        std::memset(buf, '*', static_cast<size_t>(len));
        return INT8_E_TOOLONG;
    }
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    return 0;
}

extern "C" int tsn_int8toasc(const tsn_int8_t *v, char *buf, int len)
{
    // Exactly len bytes are written: the field has no terminator and no byte after it is touched.
    if (len <= 0)
        return 0;
    if (isNull(*v)) {
        std::memset(buf, ' ', static_cast<size_t>(len));
        return 0;
    }
    char text[MaxText];
    const int n = format(*v, text);
    if (n > len) {
        std::memset(buf, '*', static_cast<size_t>(len));
        return INT8_E_TOOLONG;
    }
    std::memcpy(buf, text, static_cast<size_t>(n));
    std::memset(buf + n, ' ', static_cast<size_t>(len - n));
    return 0;
}
