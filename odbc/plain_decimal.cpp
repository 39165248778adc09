// Plain number text into a decimal (see plain_decimal.h).
#include "odbc/plain_decimal.h"

#include <charconv>
#include <string>
#include <vector>

namespace odbc {

bool decimalOfPlainText(std::string_view text, dec_t &out)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::string digits;
    long pointAt = -1;  // digits before the point
    size_t at = 0;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch >= '0' && ch <= '9')
            digits += ch;
        else if (ch == '.' && pointAt < 0)
            pointAt = static_cast<long>(digits.size());
        else
            break;
    }
    if (digits.empty())
        return false;
    if (pointAt < 0)
        pointAt = static_cast<long>(digits.size());
    long exponent = 0;
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E')
            return false;
        const char *first = text.data() + at + 1;
        const char *last = text.data() + text.size();
        if (first < last && *first == '+')
            ++first;
        auto [end, error] = std::from_chars(first, last, exponent);
        if (error != std::errc() || end != last || exponent < -1000 || exponent > 1000)
            return false;
    }
    // value = 0.digits x 10^e10; base-100 digits need an even power of ten and whole digit pairs.
    long e10 = pointAt + exponent;
    if (e10 % 2 != 0) {
        digits.insert(digits.begin(), '0');
        ++e10;
    }
    if (digits.size() % 2 != 0)
        digits += '0';
    std::vector<unsigned char> pairs;
    for (size_t i = 0; i < digits.size(); i += 2)
        pairs.push_back(static_cast<unsigned char>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
    // decload drops leading zero digits (lowering the exponent) and checks the range.
    return decload(&out, negative ? 0 : 1, static_cast<int>(e10 / 2), pairs.data(), static_cast<int>(pairs.size())) == 0;
}

}  // namespace odbc
