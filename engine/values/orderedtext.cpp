/*
 * Order keys of stored numbers (see orderedtext.h).
 */
#include "engine/values/orderedtext.h"

#include <array>

namespace tsn::engine {
namespace {

// The key's alphabet, in byte order: the characters SQLite skips before a number.
constexpr char kSymbols[6] = {'\t', '\n', '\v', '\f', '\r', ' '};

constexpr int kNegative = 0, kZero = 1, kPositive = 2;
constexpr int kExponentPlaces = 4;
constexpr int kExponentBias = 648; // half of 6^4: exponents from -648 to 647
constexpr int kExponentTop = 1295;
// Digit places start with 1 or 2, so a positive key's end mark (0) sorts below any further digit and a
// negative key's (3) above it.
constexpr int kPositiveEnd = 0, kNegativeEnd = 3;

// Each byte's place in the alphabet, or -1: every stored number read is walked through its key.
constexpr std::array<signed char, 256> kSymbolIndex = [] {
    std::array<signed char, 256> index{};
    index.fill(-1);
    for (int i = 0; i < 6; ++i)
        index[static_cast<unsigned char>(kSymbols[i])] = static_cast<signed char>(i);
    return index;
}();

int symbolIndex(char c)
{
    return kSymbolIndex[static_cast<unsigned char>(c)];
}

} // namespace

std::string orderedText(const DecimalNumber &number, std::string_view text)
{
    std::string out;
    if (number.isZero()) {
        out += kSymbols[kZero];
    } else {
        const bool negative = number.negative;
        out += kSymbols[negative ? kNegative : kPositive];
        int exponent = number.point + kExponentBias;
        exponent = exponent < 0 ? 0 : (exponent > kExponentTop ? kExponentTop : exponent);
        if (negative)
            exponent = kExponentTop - exponent;
        for (int place = kExponentPlaces - 1; place >= 0; --place) {
            int divisor = 1;
            for (int i = 0; i < place; ++i)
                divisor *= 6;
            out += kSymbols[(exponent / divisor) % 6];
        }
        for (char c : number.digits) {
            int digit = c - '0';
            if (negative)
                digit = 9 - digit;
            out += kSymbols[1 + digit / 6];
            out += kSymbols[digit % 6];
        }
        out += kSymbols[negative ? kNegativeEnd : kPositiveEnd];
    }
    out += text;
    return out;
}

std::string_view textAfterKey(std::string_view stored)
{
    if (!hasOrderKey(stored))
        return stored;
    const int kind = symbolIndex(stored[0]);
    if (kind == kZero)
        return stored.substr(1);
    if (kind != kNegative && kind != kPositive)
        return stored;
    const int end = kind == kNegative ? kNegativeEnd : kPositiveEnd;
    for (size_t at = 1 + kExponentPlaces; at < stored.size(); at += 2) {
        const int symbol = symbolIndex(stored[at]);
        if (symbol == end)
            return stored.substr(at + 1);
        if ((symbol != 1 && symbol != 2) || at + 1 >= stored.size() || symbolIndex(stored[at + 1]) < 0)
            return stored;
    }
    return stored;
}

bool hasOrderKey(std::string_view stored)
{
    return !stored.empty() && symbolIndex(stored[0]) >= 0;
}

} // namespace tsn::engine
