// Plain number text into a decimal (see plain_decimal.h).
#include "odbc/types/plain_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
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
    // The pairs of the usual numbers stay on the stack: every parameter's number passes through here.
    const size_t count = digits.size() / 2;
    unsigned char shortPairs[32];
    std::vector<unsigned char> longPairs;
    unsigned char *pairs = shortPairs;
    if (count > sizeof shortPairs) {
        longPairs.resize(count);
        pairs = longPairs.data();
    }
    for (size_t i = 0; i < count; ++i)
        pairs[i] = static_cast<unsigned char>((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'));
    // decload drops leading zero digits (lowering the exponent) and checks the range.
    return decload(&out, negative ? 0 : 1, static_cast<int>(e10 / 2), pairs, static_cast<int>(count)) == 0;
}

std::string plainTextOfDecimal(const dec_t &value, int scale)
{
    if (value.sign == DECPOSNULL)
        return "0";
    if (scale < 0)
        scale = std::max(PRECDEC(dec2prec(&value)), 1);
    dec_t rounded = value;
    decround(&rounded, scale);
    // rounded = 0.d1 d2 ... (decimal digits) x 10^point
    const long point = 2L * rounded.exponent;
    const long count = 2L * rounded.ndigits;
    const auto digit = [&](long at) -> char {
        if (at < 0 || at >= count)
            return '0';
        const unsigned pair = rounded.digits[at / 2];
        return static_cast<char>('0' + (at % 2 == 0 ? pair / 10 : pair % 10));
    };
    std::string whole, fraction;
    for (long at = 0; at < point; ++at)
        if (!whole.empty() || digit(at) != '0')
            whole += digit(at);
    for (long at = point; at < point + scale; ++at)
        fraction += digit(at);
    const bool shownAsZero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    std::string text(rounded.sign == 0 && !shownAsZero ? "-" : "");
    text.append(whole.empty() ? std::string_view("0") : std::string_view(whole));
    if (scale > 0)
        text.append(".").append(fraction);
    return text;
}

namespace {

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Whether text (without blanks around it) has the shape of a numeric literal.
bool literalShape(std::string_view text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && isDigit(text[at]); ++at)
            ++digits;
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const size_t first = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at == first)
            return false;
    }
    return at == text.size();
}

}  // namespace

PlainNumberRead numberOfLiteral(std::string_view text, PlainNumber &out)
{
    out = PlainNumber{};
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return PlainNumberRead::NotANumber;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (!literalShape(text))
        return PlainNumberRead::NotANumber;
    if (text.front() == '+')
        text.remove_prefix(1);
    if (decimalOfPlainText(text, out.decimal)) {
        out.form = PlainNumber::Form::Decimal;
        return PlainNumberRead::Number;
    }
    // Beyond the decimal range (or an exponent the decimal reader does not take): a double, when one
    // holds it. from_chars reads '.' whatever the process's locale says.
    double real = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(real))
        return PlainNumberRead::OutOfRange;
    out.form = PlainNumber::Form::Float;
    out.real = real;
    return PlainNumberRead::Number;
}

}  // namespace odbc
