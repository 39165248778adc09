// Stands in for the runtime of another host language (a COBOL-like one) that the non-C host-language
// variant of the embedded-SQL runtime calls: its host variables of type 200 and up into and out of value
// records, and their SQL types.
//
// The language has two host types, each numbered 200 plus the SQL type it holds:
//   200 text: a field of len bytes, blank-padded, without terminator (SQL CHAR);
//   205 fixed point: a tsn_hl_fixed, a 64-bit count of units with its scale, the number of decimal
//       places the program declared (SQL DECIMAL).
#include "platform/hostlang/hostlang_types.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decimal.h"
#include "errnums.h"
#include "sqli/hostvars/hostlang.h"
#include "sqltypes.h"

namespace {

constexpr int kMostScale = 18;

bool fixedUsable(const char *host, int len)
{
    if (host == nullptr || len < static_cast<int>(sizeof(tsn_hl_fixed)))
        return false;
    tsn_hl_fixed fixed;
    std::memcpy(&fixed, host, sizeof fixed);
    return fixed.scale >= 0 && fixed.scale <= kMostScale;
}

// "-123.45" for 12345 units at scale 2.
std::string fixedText(const tsn_hl_fixed &fixed)
{
    const bool negative = fixed.units < 0;
    std::string digits = std::to_string(negative ? -(fixed.units + 1) + 1ULL : static_cast<unsigned long long>(fixed.units));
    if (fixed.scale > 0) {
        if (digits.size() <= static_cast<size_t>(fixed.scale))
            digits.insert(0, static_cast<size_t>(fixed.scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(fixed.scale), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

int fixedToValue(const char *host, int len, val_t *val, int16_t *ind)
{
    if (!fixedUsable(host, len))
        return errnum::kNoConversion;
    tsn_hl_fixed fixed;
    std::memcpy(&fixed, host, sizeof fixed);
    const std::string text = fixedText(fixed);
    dec_t number{};
    if (deccvasc(text.c_str(), static_cast<int>(text.size()), &number) != 0)
        return errnum::kNoConversion;
    return rcvarval(reinterpret_cast<char *>(&number), CTYPE_DECIMAL, val, sizeof number, ind);
}

// The value rounded to the field's scale, as units; a value that does not fit is a conversion error.
int valueToFixed(val_t *val, char *host, int len, int16_t *ind)
{
    if (!fixedUsable(host, len))
        return errnum::kNoConversion;
    tsn_hl_fixed fixed;
    std::memcpy(&fixed, host, sizeof fixed);
    dec_t number{};
    if (int r = rvalcvar(val, reinterpret_cast<char *>(&number), CTYPE_DECIMAL, sizeof number, ind); r != 0)
        return r;
    if (ind != nullptr && *ind < 0)
        return 0;
    decround(&number, fixed.scale);
    char text[64] = {};
    if (dectoasc(&number, text, sizeof text - 1, fixed.scale) != 0)
        return errnum::kNoConversion;
    std::string digits;
    for (const char c : std::string(text)) {
        if (c != '.' && c != ' ')
            digits += c;
    }
    errno = 0;
    char *end = nullptr;
    const long long units = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || errno == ERANGE)
        return errnum::kNoConversion;
    fixed.units = units;
    std::memcpy(host, &fixed, sizeof fixed);
    return 0;
}

}  // namespace

extern "C" {

int rhlvarval(char *host, int type, val_t *val, int len, int16_t *ind)
{
    switch (type & 0xFF) {
    case TSN_HL_TEXT:
        return rcvarval(host, CTYPE_FIXCHAR, val, len, ind);
    case TSN_HL_FIXED:
        return fixedToValue(host, len, val, ind);
    default:
        return errnum::kNoConversion;
    }
}

int rvalhlvar(val_t *val, char *host, int type, int len, int16_t *ind)
{
    switch (type & 0xFF) {
    case TSN_HL_TEXT:
        return rvalcvar(val, host, CTYPE_FIXCHAR, len, ind);
    case TSN_HL_FIXED:
        return valueToFixed(val, host, len, ind);
    default:
        return errnum::kNoConversion;
    }
}

int cob_to_sql(int type)
{
    switch (type & 0xFF) {
    case TSN_HL_TEXT:
        return SQLT_CHAR;
    case TSN_HL_FIXED:
        return SQLT_DECIMAL;
    default:
        return -1;
    }
}

}  // extern "C"
