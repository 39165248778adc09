/*
 * Exact decimal numbers as text, for the engine's DECIMAL and MONEY columns: parsing, numeric comparison,
 * rounding to a scale, precision checks and the canonical text the engine stores and returns.
 *
 * The engine keeps such values as text so that no digit is lost to binary floating point; these routines
 * work on the digit strings directly (no arithmetic beyond rounding is needed).
 */
#ifndef TSN_ENGINE_DECIMALTEXT_H
#define TSN_ENGINE_DECIMALTEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsn::engine {

// value = (negative ? -1 : 1) x 0.digits x 10^point; digits hold no leading or trailing zeros, and are
// empty for zero (which is never negative).
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    int point = 0;

    bool isZero() const { return digits.empty(); }
    // Digits before the decimal point (0 for values below 1).
    int integerDigits() const { return digits.empty() || point < 0 ? 0 : point; }
};

constexpr int kFloatingScale = 255;

// Parses "[blanks][+|-]digits[.digits][e[+|-]digits][blanks]" (a number may also start with the point).
std::optional<DecimalNumber> parseDecimal(std::string_view text);
DecimalNumber decimalFromInteger(int64_t value);
// The shortest decimal that reads back as value; nullopt for infinities and NaN.
std::optional<DecimalNumber> decimalFromDouble(double value);

int compareDecimal(const DecimalNumber &a, const DecimalNumber &b);

// Rounds half away from zero to scale digits after the point.
void roundDecimal(DecimalNumber &n, int scale);
// Keeps at most count significant digits, rounding half away from zero.
void roundSignificant(DecimalNumber &n, int count);

// Fits n to DECIMAL(precision, scale) (scale kFloatingScale: a floating decimal of precision significant
// digits): rounds it, and gives false when its integer part needs more digits than the type has.
bool fitDecimal(DecimalNumber &n, int precision, int scale);

// Text of n: with exactly scale digits after the point, or for kFloatingScale the shortest plain text
// (never an exponent).
std::string formatDecimal(const DecimalNumber &n, int scale = kFloatingScale);

// The text formatDecimal(n, scale) gives for the n whose shortest text (formatDecimal(n)) is shortest, made
// by padding that text's fraction with zeros, into text: false, text untouched, when shortest is not such a
// text, would need rounding to scale, or has more than wholeDigits digits before the point. A stored value
// is so read without its digits parsed.
bool padShortestText(std::string_view shortest, int scale, int wholeDigits, std::string &text);
// Whether padShortestText takes shortest: the text it gives then holds the same number.
bool shortestFits(std::string_view shortest, int scale, int wholeDigits);

// The integer part (the fraction dropped toward zero); false when it does not fit 64 bits.
bool decimalToInt64(const DecimalNumber &n, int64_t &value);
double decimalToDouble(const DecimalNumber &n);

} // namespace tsn::engine

#endif // TSN_ENGINE_DECIMALTEXT_H
