/*
 * dtfields.cpp: unpacking and packing DATETIME and INTERVAL values, the qualifier check, and the
 * proleptic Gregorian day count that every date computation of the library shares.
 */
#include "genlib/datetime/dtfields.h"

#include <cstring>

#include "decimal.h"
#include "errnums.h"
#include "value.h"
#include "zodado/datetime/dtcalendar.h"

namespace dt {

namespace {

// Base-100 position of each unit's byte: SECOND is the units position; YEAR's low byte is position 5.
constexpr int kUnitPos[kUnits] = {5, 4, 3, 2, 1, 0, -1};
// Position of bytes[0] in the packing buffer: room for an 18-digit first field above YEAR.
constexpr int kTop = 14;
// A first field may claim up to 20 digits in a valid qualifier; the fields keep at most 18 of them so
// that they fit an int64_t, and a value using more reads as zeros.
constexpr int kMaxFirstDigits = 18;
constexpr int kPackBytes = kTop + 4; // down to the third fraction byte

// Highest base-100 position the first field of q may occupy.
int topPosition(const Qual &q)
{
    if (q.first == kFraction)
        return -1;
    const int digits = q.firstDigits < kMaxFirstDigits ? q.firstDigits : kMaxFirstDigits;
    return kUnitPos[q.first] + (digits + 1) / 2 - 1;
}

} // namespace

Qual splitQual(int word)
{
    Qual q{};
    q.word = word;
    q.first = unitOf(TU_START(word));
    q.last = unitOf(TU_END(word));
    q.firstDigits = TU_FLEN(word);
    q.fracDigits = TU_END(word) > TU_SECOND ? TU_END(word) - TU_SECOND : 0;
    return q;
}

bool checkQual(int word, bool interval)
{
    return _chk_qual(interval ? 1 : 0, word) == 0;
}

bool isNull(const dec_t *d)
{
    return d->sign == DECPOSNULL;
}

bool plainDigits(const dec_t *d)
{
    const int count = d->ndigits < DECSIZE ? d->ndigits : DECSIZE;
    for (int k = 0; k < count; ++k)
        if (d->digits[k] >= 100)
            return false;
    return true;
}

bool packExactly(const DtFields &f, const Qual &q, dec_t *d)
{
    // The bytes from the first field's top position down, as pack lays them out.
    unsigned char bytes[kPackBytes];
    int count = 0;
    const int top = topPosition(q);
    // A qualifier whose first field claims fewer digits than its unit's byte (no DATETIME has one, but
    // the word may say so) lays its bytes out as pack alone knows.
    const bool oddFirst = q.first != kFraction && top < kUnitPos[q.first];
    if (q.first != kFraction) {
        if (f.u[q.first] < 0)
            return false;
        // Unsigned from here: a negative unit reads as a huge one, refused by the same bound.
        auto v = static_cast<uint64_t>(f.u[q.first]);
        const int span = oddFirst ? 0 : top - kUnitPos[q.first] + 1;
        for (int i = span - 1; i >= 0; --i, v /= 100)
            bytes[i] = static_cast<unsigned char>(v % 100);
        if (v != 0)
            return false;
        count = span;
        const int lastWhole = q.last < kFraction ? q.last : kSecond;
        for (int unit = q.first + 1; unit <= lastWhole; ++unit) {
            const auto u = static_cast<uint64_t>(f.u[unit]);
            if (u >= 100)
                return false;
            bytes[count++] = static_cast<unsigned char>(u);
        }
    }
    if (q.last == kFraction) {
        static constexpr int64_t kCut[6] = {100000, 10000, 1000, 100, 10, 1};
        const int64_t v = f.u[kFraction];
        if (v < 0 || v >= kFractionScale || v % kCut[q.fracDigits] != 0)
            return false;
        bytes[count++] = static_cast<unsigned char>(v / 1000);
        bytes[count++] = static_cast<unsigned char>(v / 10 % 100);
        bytes[count++] = static_cast<unsigned char>(v % 10 * 10);
    }
    if (oddFirst) {
        pack(f, q, d);
        return true;
    }
    // decload's form: no zero bytes at either end, zero as its own form.
    int first = 0;
    while (first < count && bytes[first] == 0)
        ++first;
    if (first == count) {
        d->sign = 1;
        d->exponent = DECEXPMIN;
        d->ndigits = 0;
        return true;
    }
    int last = count;
    while (bytes[last - 1] == 0)
        --last;
    if (last - first > DECSIZE)
        return false;
    d->exponent = static_cast<int16_t>(top + 1 - first);
    d->sign = static_cast<int16_t>(f.negative ? 0 : 1);
    d->ndigits = static_cast<int16_t>(last - first);
    std::memcpy(d->digits, bytes + first, static_cast<size_t>(last - first));
    return true;
}

void setNull(dec_t *d)
{
    d->exponent = 0;
    d->sign = DECPOSNULL;
    d->ndigits = 0;
}

DtFields unpack(const dec_t *d, const Qual &q)
{
    DtFields f;
    if (isNull(d) || d->ndigits <= 0)
        return f;
    f.negative = d->sign == 0;
    const int top = topPosition(q);
    if (d->exponent - 1 > top)
        return f;
    // The digits by position: bytes[kTop - pos] holds the base-100 digit at position pos (kTop .. -3). The
    // value's digits are consecutive positions from its exponent down, so they arrive in one copy.
    unsigned char bytes[kPackBytes] = {};
    const int count = d->ndigits < DECSIZE ? d->ndigits : DECSIZE;
    const int from = kTop + 1 - d->exponent;
    if (from < kPackBytes) {
        const int n = count < kPackBytes - from ? count : kPackBytes - from;
        std::memcpy(bytes + from, d->digits, static_cast<size_t>(n));
    }
    const auto at = [&bytes](int pos) -> int64_t { return bytes[kTop - pos]; };
    const int lastWhole = q.last < kFraction ? q.last : kSecond;
    for (int unit = q.first; unit <= lastWhole; ++unit) {
        if (unit != q.first) {
            f.u[unit] = at(kUnitPos[unit]);
            continue;
        }
        int64_t value = 0;
        for (int pos = top; pos >= kUnitPos[unit]; --pos)
            value = value * 100 + at(pos);
        f.u[unit] = value;
    }
    if (q.last == kFraction) {
        static constexpr int64_t kCut[6] = {100000, 10000, 1000, 100, 10, 1};
        const int64_t fraction = at(-1) * 1000 + at(-2) * 10 + at(-3) / 10;
        const int64_t cut = kCut[q.fracDigits];
        f.u[kFraction] = fraction / cut * cut;
    }
    return f;
}

void pack(const DtFields &f, const Qual &q, dec_t *d)
{
    unsigned char bytes[kPackBytes] = {};
    for (int i = q.first; i <= q.last; ++i) {
        if (i == kFraction) {
            const int64_t v = f.u[kFraction];
            bytes[kTop + 1] = static_cast<unsigned char>(v / 1000);
            bytes[kTop + 2] = static_cast<unsigned char>(v / 10 % 100);
            bytes[kTop + 3] = static_cast<unsigned char>(v % 10 * 10);
            continue;
        }
        int64_t v = f.u[i];
        int pos = kUnitPos[i];
        do {
            bytes[kTop - pos] = static_cast<unsigned char>(v % 100);
            v /= 100;
            ++pos;
        } while (i == q.first && v > 0 && pos <= kTop);
    }
    decload(d, f.negative ? 0 : 1, kTop + 1, bytes, kPackBytes);
}

int daysInMonth(int64_t year, int64_t month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && gl_gregorian_leap(year))
        return 29;
    return kDays[month];
}

// Days from 1899-12-31 by the era arithmetic of the proleptic Gregorian calendar: 400-year eras of
// 146097 days, years counted from March so that the leap day ends the year. The years 1..9999 keep every
// intermediate value positive and within 32 bits, where division is cheapest.
int64_t dayNumber(int64_t year, int month, int day)
{
    const uint32_t y = static_cast<uint32_t>(year + 400 - (month <= 2)); // one era up: never negative
    const uint32_t era = y / 400;
    const uint32_t yearOfEra = y - era * 400;
    const uint32_t dayOfYear = (153 * static_cast<uint32_t>(month + (month > 2 ? -3 : 9)) + 2) / 5 +
                               static_cast<uint32_t>(day) - 1;
    const uint32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return (static_cast<int64_t>(era) - 1) * 146097 + dayOfEra - 719468 + 25568;
}

void civilDate(int64_t dayNum, int64_t &year, int &month, int &day)
{
    const uint32_t z = static_cast<uint32_t>(dayNum - 25568 + 719468 + 146097); // one era up
    const uint32_t era = z / 146097;
    const uint32_t dayOfEra = z - era * 146097;
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int64_t>(yearOfEra) + (static_cast<int64_t>(era) - 1) * 400 + (month <= 2);
}

} // namespace dt
