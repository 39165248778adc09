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
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char *whole = p;
    while (p != end && isDigitChar(*p))
        ++p;
    const char *wholeEnd = p;
    const char *fraction = p;
    if (p != end && *p == '.')
        fraction = ++p;
    while (p != end && isDigitChar(*p))
        ++p;
    const char *fractionEnd = p;
    if (p != end || (whole == wholeEnd && fraction == fractionEnd))
        return false;
    // Zeros before the whole part and after the fraction change nothing; the digits left pair up on
    // both sides of the point, an odd whole part giving its first base-100 digit one decimal digit.
    while (whole != wholeEnd && *whole == '0')
        ++whole;
    while (fractionEnd != fraction && fractionEnd[-1] == '0')
        --fractionEnd;
    const int room = size - 1;
    if ((wholeEnd - whole) + (fractionEnd - fraction) > 2 * std::clamp(room, 0, DECSIZE))
        return false;
    unsigned char pairs[DECSIZE + 2];
    int count = 0;
    if (((wholeEnd - whole) & 1) != 0)
        pairs[count++] = static_cast<unsigned char>(*whole++ - '0');
    for (; whole != wholeEnd; whole += 2)
        pairs[count++] = static_cast<unsigned char>((whole[0] - '0') * 10 + (whole[1] - '0'));
    int exponent = count;
    for (; fraction < fractionEnd; fraction += 2) {
        const int low = fraction + 1 < fractionEnd ? fraction[1] - '0' : 0;
        pairs[count++] = static_cast<unsigned char>((fraction[0] - '0') * 10 + low);
    }
    int first = 0;
    while (first < count && pairs[first] == 0) {
        ++first;
        --exponent;
    }
    while (count > first && pairs[count - 1] == 0)
        --count;
    // Zero, a number with more digits than the field and one out of the exponent's range take the
    // general road, as does the one form decstore refuses (it would read as NULL).
    if (first == count || count - first > std::min(room, DECSIZE) || exponent < DECEXPMIN || exponent > DECEXPMAX)
        return false;
    auto *out = reinterpret_cast<unsigned char *>(field);
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out + 1, pairs + first, static_cast<size_t>(count - first));
    const auto head = static_cast<unsigned char>((exponent + kPackedExponentBias) & 0x7F);
    if (negative) {
        deccomplement(out + 1, room);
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
