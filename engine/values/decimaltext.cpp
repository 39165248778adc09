/*
 * Exact decimal numbers as text (see decimaltext.h).
 */
#include "engine/values/decimaltext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tsn::engine {
namespace {

// Holds a number as a sign, a string of significant digits and the position of the decimal point,
// and works on those characters directly. Text, integers and doubles are brought into that form
// and pass through normalise, which gives equal values equal fields; isZero and compareDecimal
// depend on this. Rounding to a scale or to a digit count, fitting to a type and printing share
// roundAt. Stored text can skip the digit form: shortestFits checks its shape in one pass and
// padShortestText then appends zeros.
constexpr int kMaxExponent = 400; // far beyond any DECIMAL; keeps the digit strings small

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Dropping a leading zero moves the point down by one, while dropping a trailing zero leaves it
// alone. 0.0120 arrives as digits 00120 with point 1 and becomes 12 with point -1, that is 0.12 x
// 10^-1.
void normalise(DecimalNumber &n)
{
    size_t lead = 0;
    while (lead < n.digits.size() && n.digits[lead] == '0')
        ++lead;
    n.digits.erase(0, lead);
    n.point -= static_cast<int>(lead);
    while (!n.digits.empty() && n.digits.back() == '0')
        n.digits.pop_back();
    // Zero has a single form, so -0 and 0.00 lose their sign and point here.
    if (n.digits.empty()) {
        n.negative = false;
        n.point = 0;
    }
}

// Keeps the first keep digits of n, rounding half away from zero on the digit after them.
void roundAt(DecimalNumber &n, long keep)
{
    if (n.isZero() || keep >= static_cast<long>(n.digits.size()))
        return;
    // A negative keep means the value is below a tenth of the last kept place, so it rounds to
    // zero. A keep of 0 goes on, because the first digit can still round up: 0.05 at scale 1
    // becomes 0.1.
    if (keep < 0) {
        n = DecimalNumber{};
        return;
    }
    bool up = n.digits[static_cast<size_t>(keep)] >= '5';
    n.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        for (; i >= 0; --i) {
            char &d = n.digits[static_cast<size_t>(i)];
            if (d != '9') {
                ++d;
                break;
            }
            d = '0';
        }
        // The carry ran through nothing but nines, so the number gains a digit in front: 9.99 at
        // scale 1 goes from 99 to 00 to 100, and point rises from 1 to 2.
        if (i < 0) {
            n.digits.insert(n.digits.begin(), '1');
            ++n.point;
        }
    }
    // The cut or the carry can leave zeros at the end, which the digit form does not allow.
    normalise(n);
}

} // namespace

std::optional<DecimalNumber> parseDecimal(std::string_view text)
{
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    DecimalNumber n;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        n.negative = text[i++] == '-';
    // Each run of digits is taken at once.
    const size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const size_t before = i - wholeStart;
    n.digits.assign(text.substr(wholeStart, before));
    size_t after = 0;
    if (i < text.size() && text[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        after = i - fractionStart;
        n.digits.append(text.substr(fractionStart, after));
    }
    // A point or sign without digits is refused, but "5." and ".5" both pass.
    if (before + after == 0)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i >= text.size() || !isDigit(text[i]))
            return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            // Testing inside the loop keeps a long run of exponent digits from overflowing the
            // accumulator.
            if (exponent > kMaxExponent)
                return std::nullopt;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    skipBlanks();
    if (i != text.size())
        return std::nullopt;
    // The point stands after the whole digits, shifted by the exponent: 12.5e2 has digits 125 and
    // point 2 + 2 = 4, which is 1250.
    n.point = static_cast<int>(before) + static_cast<int>(exponent);
    normalise(n);
    // This follows normalise because stripping leading zeros moves the point.
    if (!n.isZero() && (n.point > kMaxExponent || n.point < -kMaxExponent))
        return std::nullopt;
    return n;
}

DecimalNumber decimalFromInteger(int64_t value)
{
    DecimalNumber n;
    n.negative = value < 0;
    // Negating in unsigned arithmetic gives 2^63 for INT64_MIN, whose magnitude an int64_t cannot
    // hold.
    uint64_t magnitude = n.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    n.digits = std::to_string(magnitude);
    n.point = static_cast<int>(n.digits.size());
    normalise(n);
    return n;
}

std::optional<DecimalNumber> decimalFromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char buffer[64];
    // Fifteen digits are enough for 0.1, whereas 0.1 + 0.2 needs seventeen. Seventeen digits
    // identify any IEEE double, so the last round is taken without reading it back.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (precision == 17 || std::strtod(buffer, nullptr) == value)
            break;
    }
    return parseDecimal(buffer);
}

int compareDecimal(const DecimalNumber &a, const DecimalNumber &b)
{
    int signA = a.isZero() ? 0 : (a.negative ? -1 : 1);
    int signB = b.isZero() ? 0 : (b.negative ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    // The first digit is not zero, so a larger point means a larger magnitude. With equal points
    // plain string order works, as a prefix such as 12 sorts before 123.
    int magnitude = 0;
    if (a.point != b.point)
        magnitude = a.point < b.point ? -1 : 1;
    else if (int c = a.digits.compare(b.digits); c != 0)
        magnitude = c < 0 ? -1 : 1;
    return signA < 0 ? -magnitude : magnitude;
}

void roundDecimal(DecimalNumber &n, int scale)
{
    // Digits kept are those before the point plus scale: 123.456 has point 3, so scale 2 keeps
    // five.
    roundAt(n, static_cast<long>(n.point) + scale);
}

void roundSignificant(DecimalNumber &n, int count)
{
    roundAt(n, count);
}

bool fitDecimal(DecimalNumber &n, int precision, int scale)
{
    if (scale == kFloatingScale) {
        roundSignificant(n, precision);
        return n.point <= 128;
    }
    roundDecimal(n, scale);
    // The test comes after rounding because a carry can add a whole digit: 99.995 in DECIMAL(4,2)
    // becomes 100.00 and needs three where two are allowed. On false, n stays rounded.
    return n.integerDigits() <= precision - scale;
}

std::string formatDecimal(const DecimalNumber &value, int scale)
{
    DecimalNumber n = value;
    if (scale != kFloatingScale)
        roundDecimal(n, scale);
    std::string out;
    if (n.negative && !n.isZero())
        out += '-';
    const long length = static_cast<long>(n.digits.size());
    // Positions outside the digit string read as zero. This supplies the end of 1500 (digits 15,
    // point 4) and the zero after the point in 0.05 (digits 5, point -1).
    auto digitAt = [&](long index) { return index >= 0 && index < length ? n.digits[static_cast<size_t>(index)] : '0'; };
    if (n.point <= 0)
        out += '0';
    else
        for (long i = 0; i < n.point; ++i)
            out += digitAt(i);
    long fraction = scale;
    // For 0.05 this is 1 - (-1) = 2 places; a number whose digits end before the point gets none.
    if (scale == kFloatingScale)
        fraction = length > n.point ? length - n.point : 0;
    if (fraction > 0) {
        out += '.';
        for (long i = 0; i < fraction; ++i)
            out += digitAt(n.point + i);
    }
    return out;
}

bool shortestFits(std::string_view shortest, int scale, int wholeDigits)
{
    if (scale < 0 || scale == kFloatingScale || wholeDigits < 0)
        return false;
    // One pass over the text (every stored DECIMAL read passes here): the shortest text is a whole part
    // of 0 or without leading zeros, then maybe a point and a fraction that does not end in 0; never -0.
    const char *p = shortest.data();
    const char *const end = p + shortest.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char *const whole = p;
    while (p != end && isDigit(*p))
        ++p;
    const auto wholeCount = static_cast<size_t>(p - whole);
    if (wholeCount == 0 || (wholeCount > 1 && *whole == '0'))
        return false;
    size_t fractionCount = 0;
    if (p != end) {
        if (*p != '.')
            return false;
        const char *const fraction = ++p;
        while (p != end && isDigit(*p))
            ++p;
        fractionCount = static_cast<size_t>(p - fraction);
        // "1." and "1.50" are refused, as formatDecimal would print 1 and 1.5.
        if (p != end || fractionCount == 0 || end[-1] == '0')
            return false;
    }
    const bool belowOne = wholeCount == 1 && *whole == '0';
    if (negative && belowOne && fractionCount == 0)
        return false;
    // A whole part of 0 takes no digit, so 0.5 fits even with wholeDigits 0.
    return fractionCount <= static_cast<size_t>(scale) && (belowOne || wholeCount <= static_cast<size_t>(wholeDigits));
}

bool padShortestText(std::string_view shortest, int scale, int wholeDigits, std::string &text)
{
    if (!shortestFits(shortest, scale, wholeDigits))
        return false;
    const size_t point = shortest.find('.');
    const size_t fractionDigits = point == std::string_view::npos ? 0 : shortest.size() - point - 1;
    text.assign(shortest);
    if (scale > 0) {
        if (fractionDigits == 0)
            text += '.';
        // The count cannot go below zero, since shortestFits has bounded the fraction by scale. At
        // scale 4, 1.5 gains three zeros.
        text.append(static_cast<size_t>(scale) - fractionDigits, '0');
    }
    return true;
}

bool decimalToInt64(const DecimalNumber &n, int64_t &value)
{
    uint64_t magnitude = 0;
    const long length = static_cast<long>(n.digits.size());
    for (long i = 0; i < n.point; ++i) {
        unsigned digit = i < length ? static_cast<unsigned>(n.digits[static_cast<size_t>(i)] - '0') : 0;
        // Testing before the multiplication detects overflow without causing it.
        if (magnitude > (UINT64_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    if (n.negative) {
        // The negative side reaches one further, to 2^63, which the unsigned negation below turns
        // into INT64_MIN.
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
            return false;
        value = static_cast<int64_t>(0 - magnitude);
        return true;
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX))
        return false;
    value = static_cast<int64_t>(magnitude);
    return true;
}

double decimalToDouble(const DecimalNumber &n)
{
    if (n.isZero())
        return 0.0;
    // The fields are written out as they stand, so 1250 becomes 0.125e4 and strtod does the
    // rounding to binary.
    std::string text = n.negative ? "-0." : "0.";
    text += n.digits;
    text += 'e';
    text += std::to_string(n.point);
    return std::strtod(text.c_str(), nullptr);
}

} // namespace tsn::engine
