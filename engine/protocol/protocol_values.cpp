/*
 * Stored forms of values against the SQL core's values (see protocol_values.h).
 */
#include "engine/protocol/protocol_values.h"

#include <algorithm>
#include <cstring>

#include "engine/sqlcore.h"
#include "genlib/numbers/decimal_internal.h"

namespace tsn::engine {
namespace {

constexpr int kPackedExponentBias = 64;
constexpr unsigned char kPackedPositive = 0x80;

bool isDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string decimalText(const dec_t &d)
{
    // value = 0.d1 d2 ... x 100^exponent: lay the base-100 digits out as decimal digits with the point
    // after 2 * exponent of them.
    std::string digits;
    int n = std::clamp<int>(d.ndigits, 0, DECSIZE);
    for (int i = 0; i < n; ++i) {
        digits.push_back(static_cast<char>('0' + d.digits[i] / 10));
        digits.push_back(static_cast<char>('0' + d.digits[i] % 10));
    }
    if (digits.empty())
        return "0";
    int point = 2 * d.exponent;
    std::string whole;
    std::string fraction;
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        whole = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string text;
    if (d.sign == 0 && !(whole == "0" && fraction.empty()))
        text = "-";
    text += whole;
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

bool decimalOf(std::string_view text, dec_t &d)
{
    if (text.empty())
        return false;
    return deccvasc(text.data(), static_cast<int>(text.size()), &d) == 0 && d.sign != -1;
}

bool packPlainDecimal(std::string_view text, char *field, int size)
{
    const int room = std::min(size - 1, DECSIZE);
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char *point = end;
    for (const char *at = p; at != end; ++at) {
        if (isDigitChar(*at))
            continue;
        if (*at != '.' || point != end)
            return false;
        point = at;
    }
    // Zeros before the whole part and after the fraction change nothing; the digits left pair up on
    // both sides of the point, an odd whole part giving its first base-100 digit one decimal digit.
    const char *whole = p;
    while (whole != point && *whole == '0')
        ++whole;
    const char *fraction = point == end ? end : point + 1;
    const char *fractionEnd = end;
    while (fractionEnd != fraction && fractionEnd[-1] == '0')
        --fractionEnd;
    auto wholeDigits = static_cast<int>(point - whole);
    int exponent = (wholeDigits + 1) / 2;
    if (wholeDigits == 0) {
        // A number below one starts at its first pair that is not 00.
        while (fractionEnd - fraction >= 2 && fraction[0] == '0' && fraction[1] == '0') {
            fraction += 2;
            --exponent;
        }
    } else if (fraction == fractionEnd) {
        // A whole number ends at its last pair that is not 00.
        while (wholeDigits >= 2 && whole[wholeDigits - 1] == '0' && whole[wholeDigits - 2] == '0')
            wholeDigits -= 2;
    }
    const auto fractionDigits = static_cast<int>(fractionEnd - fraction);
    const int count = (wholeDigits + 1) / 2 + (fractionDigits + 1) / 2;
    // Zero, a number with more digits than the field and one out of the exponent's range take the
    // general road.
    if (count == 0 || count > room || exponent < DECEXPMIN || exponent > DECEXPMAX)
        return false;
    auto *out = reinterpret_cast<unsigned char *>(field);
    std::memset(out, 0, static_cast<size_t>(size));
    unsigned char *pair = out + 1;
    int at = 0;
    if ((wholeDigits & 1) != 0)
        *pair++ = static_cast<unsigned char>(whole[at++] - '0');
    for (; at < wholeDigits; at += 2)
        *pair++ = static_cast<unsigned char>((whole[at] - '0') * 10 + (whole[at + 1] - '0'));
    for (at = 0; at + 1 < fractionDigits; at += 2)
        *pair++ = static_cast<unsigned char>((fraction[at] - '0') * 10 + (fraction[at + 1] - '0'));
    if (at < fractionDigits)
        *pair = static_cast<unsigned char>((fraction[at] - '0') * 10);
    const auto head = static_cast<unsigned char>((exponent + kPackedExponentBias) & 0x7F);
    if (negative) {
        deccomplement(out + 1, size - 1);
        out[0] = static_cast<unsigned char>(head ^ 0x7F);
    } else {
        out[0] = static_cast<unsigned char>(head | kPackedPositive);
    }
    return true;
}

int64_t int8Value(const tsn_int8_t &v)
{
    uint64_t magnitude = (static_cast<uint64_t>(v.words[1]) << 32) | v.words[0];
    magnitude &= ~(uint64_t{1} << 63);
    auto value = static_cast<int64_t>(magnitude);
    return v.sign < 0 ? -value : value;
}

tsn_int8_t int8Of(int64_t value)
{
    tsn_int8_t v{};
    // The stored form holds magnitudes below 2^63: the most negative number has none.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    magnitude = std::min<uint64_t>(magnitude, (uint64_t{1} << 63) - 1);
    v.words[0] = static_cast<uint32_t>(magnitude & 0xFFFFFFFFu);
    v.words[1] = static_cast<uint32_t>(magnitude >> 32);
    v.sign = value < 0 ? -1 : 1;
    return v;
}

bool timeTextOf(const dec_t &d, int32_t qualifier, bool interval, std::string &text)
{
    return timeDigitsToText(decimalText(d), qualifier, interval, text);
}

bool timeDecimalOf(std::string_view text, int32_t qualifier, bool interval, dec_t &d)
{
    std::string digits;
    return timeTextToDigits(text, qualifier, interval, digits) && decimalOf(digits, d);
}

} // namespace tsn::engine
