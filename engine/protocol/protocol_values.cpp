/*
 * Stored forms of values against the SQL core's values (see protocol_values.h).
 */
#include "engine/protocol/protocol_values.h"

#include <algorithm>

#include "engine/sqlcore.h"

namespace tsn::engine {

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
