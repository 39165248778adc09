/*
 * dtarith.cpp: DATETIME arithmetic: a DATETIME plus or minus an INTERVAL, and the INTERVAL between two
 * DATETIMEs. Days are counted on the calendar (day numbers), months carry into years, the other units
 * carry in their bases.
 */
#include <cstdint>
#include <utility>

#include "datetime.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"

using namespace dt;

namespace {

// The year of a DATETIME's date: its own, or the current year when it has none.
int64_t yearOf(const DtFields &f, const Qual &q)
{
    return q.first == kYear ? f.u[kYear] : currentFields().u[kYear];
}

// The day number of the MONTH and DAY of f in year.
int dateOf(const DtFields &f, int64_t year, int32_t &date)
{
    if (year < 1 || year > 9999)
        return errnum::kYear;
    int16_t mdy[3] = {static_cast<int16_t>(f.u[kMonth]), static_cast<int16_t>(f.u[kDay]),
                      static_cast<int16_t>(year)};
    return rmdyjul(mdy, &date);
}

// Adds the day count days to the date fields of d (a DATETIME that starts at YEAR or MONTH). A value
// without a YEAR must stay in its year.
int addDays(DtFields &d, const Qual &q, int64_t days)
{
    const int64_t year = yearOf(d, q);
    int32_t date = 0;
    if (const int rc = dateOf(d, year, date); rc != 0)
        return rc;
    const int64_t moved = date + days;
    if (moved < TSN_DATE_MIN || moved > TSN_DATE_MAX)
        return errnum::kYear;
    int64_t newYear;
    int month, day;
    civilDate(moved, newYear, month, day);
    if (q.first == kMonth && newYear != year)
        return errnum::kDatetimeRange;
    d.u[kDay] = day;
    d.u[kMonth] = month;
    if (q.first == kYear)
        d.u[kYear] = newYear;
    return 0;
}

// sum normalised into 0 .. base - 1, with the carry into the next unit taken by floor division; a sum
// already in range (the usual case) needs no division.
int64_t carryInto(int64_t sum, int64_t base, int64_t &carry)
{
    if (sum >= 0 && sum < base) {
        carry = 0;
        return sum;
    }
    carry = floorDiv(sum, base);
    return sum - carry * base;
}

// d + the INTERVAL fields v (both read through their qualifiers), in place.
int addFields(DtFields &d, const Qual &dq, const DtFields &v, const Qual &vq)
{
    const int64_t sign = v.negative ? -1 : 1;
    int64_t carry = 0;
    for (int unit = vq.last; unit >= dq.first; --unit) {
        const int64_t delta = unit >= vq.first && unit <= vq.last ? sign * v.u[unit] : 0;
        switch (unit) {
        case kYear:
            d.u[kYear] += delta + carry;
            carry = 0;
            break;
        case kMonth:
            d.u[kMonth] = carryInto(d.u[kMonth] - 1 + delta + carry, 12, carry) + 1;
            break;
        case kDay:
            if (dq.first <= kMonth) {
                if (const int rc = addDays(d, dq, delta + carry); rc != 0)
                    return rc;
            } else {
                d.u[kDay] += delta + carry;
                if (d.u[kDay] < 1 || d.u[kDay] > 31)
                    return errnum::kDatetimeRange;
            }
            carry = 0;
            break;
        default:
            d.u[unit] = carryInto(d.u[unit] + delta + carry, kPerCoarser[unit], carry);
            break;
        }
    }
    if (carry != 0)
        return errnum::kDatetimeRange;
    if (dq.first == kYear && (d.u[kYear] < 1 || d.u[kYear] > 9999))
        return errnum::kDatetimeRange;
    // Months added to a value with a day: the day must exist in the new month; no clamping.
    if (vq.yearMonth() && dq.first <= kDay && dq.last >= kDay) {
        const int64_t limit = dq.first == kYear ? daysInMonth(d.u[kYear], d.u[kMonth])
                                                : daysInMonth(2000, d.u[kMonth]);
        if (d.u[kDay] > limit)
            return errnum::kDatetimeRange;
    }
    return 0;
}

// The qualifier of the INTERVAL between two DATETIMEs of qualifier q1: counted in days from DAY when
// q1 holds a date, else q1 itself.
int differenceQual(int q1)
{
    if (TU_START(q1) <= TU_MONTH && TU_END(q1) >= TU_DAY)
        return TU_ENCODE(TU_LEN(q1), TU_DAY, TU_END(q1));
    return q1;
}

bool lessThan(const DtFields &a, const DtFields &b, const Qual &q)
{
    for (int unit = q.first; unit <= q.last; ++unit) {
        if (a.u[unit] != b.u[unit])
            return a.u[unit] < b.u[unit];
    }
    return false;
}

} // namespace

extern "C" {

int rdtaddinv(dec_t *dt, int qdt, dec_t *in, int qin, dec_t *out)
{
    if (!checkQual(qdt, false) || !checkQual(qin, true))
        return errnum::kQualifier;
    if (isNull(dt) || isNull(in)) {
        setNull(out);
        return 0;
    }
    const Qual dq = splitQual(qdt), vq = splitQual(qin);
    const bool endTooFine = TU_END(qin) > TU_END(qdt);
    const bool startTooCoarse = TU_START(qin) < TU_START(qdt) && TU_START(qin) != TU_SECOND;
    if (endTooFine || startTooCoarse) {
        setNull(out);
        return errnum::kTimeMix;
    }
    DtFields d = unpack(dt, dq);
    if (const int rc = addFields(d, dq, unpack(in, vq), vq); rc != 0) {
        setNull(out);
        return rc;
    }
    d.negative = false;
    pack(d, dq, out);
    return 0;
}

int dtaddinv(dtime_t *dt, intrvl_t *in, dtime_t *out)
{
    out->dt_qual = dt->dt_qual;
    return rdtaddinv(&dt->dt_dec, dt->dt_qual, &in->in_dec, in->in_qual, &out->dt_dec);
}

int dtsubinv(dtime_t *dt, intrvl_t *in, dtime_t *out)
{
    intrvl_t flipped = *in;
    if (!isNull(&flipped.in_dec))
        flipped.in_dec.sign = flipped.in_dec.sign == 0 ? 1 : 0;
    return dtaddinv(dt, &flipped, out);
}

int rdtsub(dec_t *d1, int q1, dec_t *d2, int q2, dec_t *out, int qout)
{
    if (!checkQual(q1, false) || !checkQual(q2, false))
        return errnum::kQualifier;
    if (isNull(d1) || isNull(d2)) {
        setNull(out);
        return 0;
    }
    dec_t extended;
    if (const int rc = rdtextend(d2, q2, &extended, q1); rc != 0)
        return rc;
    const Qual q = splitQual(q1);
    DtFields a = unpack(d1, q), b = unpack(&extended, q);
    DtFields r;
    r.negative = lessThan(a, b, q);
    if (r.negative)
        std::swap(a, b);
    int64_t borrow = 0;
    for (int unit = q.last; unit >= q.first; --unit) {
        if (unit == kDay && q.first <= kMonth) {
            const int64_t year = yearOf(a, q);
            int32_t da = 0, db = 0;
            int rc = dateOf(a, q.first == kYear ? a.u[kYear] : year, da);
            if (rc == 0)
                rc = dateOf(b, q.first == kYear ? b.u[kYear] : year, db);
            if (rc != 0) {
                setNull(out);
                return rc;
            }
            r.u[kDay] = da - db - borrow;
            break;
        }
        int64_t diff = a.u[unit] - b.u[unit] - borrow;
        borrow = 0;
        if (unit != q.first && diff < 0) {
            diff += kPerCoarser[unit];
            borrow = 1;
        }
        r.u[unit] = diff;
    }
    pack(r, splitQual(qout), out);
    return 0;
}

int dtsub(dtime_t *d1, dtime_t *d2, intrvl_t *in)
{
    const int natural = differenceQual(d1->dt_qual);
    dec_t difference;
    if (const int rc = rdtsub(&d1->dt_dec, d1->dt_qual, &d2->dt_dec, d2->dt_qual, &difference, natural); rc != 0) {
        setNull(&in->in_dec);
        return rc;
    }
    return rinvcopy(&difference, natural, &in->in_dec, in->in_qual);
}

} // extern "C"
