// Values of libpq's binary results turned into the client's host types, the way a C program reading
// binary results would: int4 into an int, bpchar into a char[21] (trailing blanks kept, as the engine
// gives them), numeric into a dec_t, date into a day number (days since 1899-12-31).
#ifndef TSN_BENCH_SUPPORT_PG_BINARY_H
#define TSN_BENCH_SUPPORT_PG_BINARY_H

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>

#include "decimal.h"

namespace bench {

// A big-endian int4 (binary int4 and date values).
int32_t pgInt4(const char *value);

// A bpchar's bytes into room bytes, NUL-terminated.
void pgText(char *into, size_t room, const PGresult *result, int row, int column);

// A binary numeric into a dec_t; false when it is NaN or has more digits than a dec_t holds.
bool pgNumeric(const char *value, int length, dec_t *out);

// A binary date (days since 2000-01-01) as a day number.
int32_t pgDate(const char *value);

// One row of (int, char, numeric, date) columns starting at column first, converted.
struct PgHostRow {
    int32_t key = 0;
    char name[21] = {};
    dec_t amount{};
    int32_t day = 0;
};
// Converts columns first.. of row into out (the key only when withKey); false when a numeric does not fit.
bool pgHostRow(const PGresult *result, int row, bool withKey, PgHostRow &out);

} // namespace bench

#endif // TSN_BENCH_SUPPORT_PG_BINARY_H
