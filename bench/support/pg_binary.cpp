/*
 * Decodes PostgreSQL's big-endian binary values into host types. pgHostRow walks a row's columns
 * in order and hands each to its converter; the numeric one is the only one that can report
 * failure.
 */
#include "support/pg_binary.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// Days from 1899-12-31 (day 0 of a day number) to 2000-01-01 (day 0 of PostgreSQL's dates).
constexpr int32_t kPgDateOffset = 36525;

uint16_t pgUint2(const char *value)
{
    // Unsigned bytes keep a value of 0x80 or more from being sign-extended before the shift.
    const auto *bytes = reinterpret_cast<const unsigned char *>(value);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace

int32_t pgInt4(const char *value)
{
    // The copy avoids a misaligned read, and the swap assumes a little-endian host.
    uint32_t raw;
    std::memcpy(&raw, value, sizeof raw);
    return static_cast<int32_t>(__builtin_bswap32(raw));
}

void pgText(char *into, size_t room, const PGresult *result, int row, int column)
{
    // room must be at least 1, or room - 1 wraps round. Longer values are cut, so a char[21] takes
    // 20 bytes.
    const size_t length = std::min(static_cast<size_t>(PQgetlength(result, row, column)), room - 1);
    std::memcpy(into, PQgetvalue(result, row, column), length);
    into[length] = '\0';
}

// Binary numeric: ndigits, weight, sign, dscale (int16 each), then ndigits base-10000 digits, the first
// worth 10000^weight. Each becomes two base-100 digits; leading and trailing zero digits are dropped.
bool pgNumeric(const char *value, int length, dec_t *out)
{
    // A null column has length 0 and is turned away here too.
    if (length < 8)
        return false;
    const int count = pgUint2(value);
    const int weight = static_cast<int16_t>(pgUint2(value + 2));
    const uint16_t sign = pgUint2(value + 4);
    if (sign == 0xC000 || length < 8 + 2 * count)
        return false;
    uint8_t digits[2 * 64];
    if (count > 64)
        return false;
    for (int i = 0; i < count; ++i) {
        const int d = pgUint2(value + 8 + 2 * i);
        digits[2 * i] = static_cast<uint8_t>(d / 100);
        digits[2 * i + 1] = static_cast<uint8_t>(d % 100);
    }
    int first = 0;
    int end = 2 * count;
    while (first < end && digits[first] == 0)
        ++first;
    while (end > first && digits[end - 1] == 0)
        --end;
    out->sign = sign == 0x4000 ? 0 : 1;
    if (first == end) {
        // Zero has one form, whatever sign or scale was sent.
        out->exponent = DECEXPMIN;
        out->sign = 1;
        out->ndigits = 0;
        return true;
    }
    if (end - first > DECSIZE)
        return false;
    // For 5.5 the base-10000 digits 5 and 5000 with weight 0 become 00 05 50 00; first is 1 and
    // end 3, so the exponent is 1 and the digits are 05 50, meaning 0.0550 times 100.
    out->exponent = static_cast<int16_t>(2 * (weight + 1) - first);
    out->ndigits = static_cast<int16_t>(end - first);
    std::memcpy(out->digits, digits + first, static_cast<size_t>(end - first));
    return true;
}

int32_t pgDate(const char *value)
{
    // Dates before 2000 arrive negative: -1 gives 36524, which is 1999-12-31.
    return pgInt4(value) + kPgDateOffset;
}

bool pgHostRow(const PGresult *result, int row, bool withKey, PgHostRow &out)
{
    int column = 0;
    if (withKey)
        out.key = pgInt4(PQgetvalue(result, row, column++));
    pgText(out.name, sizeof out.name, result, row, column++);
    // A failed numeric does not stop the row: the day is still converted, and the result is
    // returned at the end.
    const bool fits = pgNumeric(PQgetvalue(result, row, column), PQgetlength(result, row, column), &out.amount);
    ++column;
    out.day = pgDate(PQgetvalue(result, row, column));
    return fits;
}

} // namespace bench
