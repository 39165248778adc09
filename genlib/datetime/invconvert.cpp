/*
 * invconvert.cpp: INTERVAL values in other units and as numbers: conversion between INTERVAL
 * qualifiers, to and from a plain number in the end unit, and multiplication and division by numbers
 * and by other INTERVALs.
 *
 * Every conversion goes through one integer: the value counted in some unit (FRACTION counting
 * hundred-thousandths of a second). Year-month values count months; day-time values count from days.
 */
#include <climits>
#include <cstdint>
#include <cstring>

#include "datetime.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"
#include "oslib/locale/localeenv.h"

using namespace dt;

namespace {

using i128 = __int128;

// The fields of f (read through q) counted in unit; fields finer than unit are cut off.
i128 totalIn(const DtFields &f, const Qual &q, int unit)
{
    i128 total = 0;
    for (int u = q.first; u <= unit; ++u) {
        if (u != q.first)
            total *= kPerCoarser[u];
        if (u <= q.last)
            total += f.u[u];
    }
    return total;
}

int decimalDigits(i128 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Splits a non-negative count of q's end unit into q's fields. -1265 when the first field does not
// fit its digits or a 32-bit integer.
int splitTotal(i128 total, const Qual &q, DtFields &f)
{
    for (int u = q.last; u > q.first; --u) {
        f.u[u] = static_cast<int64_t>(total % kPerCoarser[u]);
        total /= kPerCoarser[u];
    }
    if (q.first == kFraction) {
        f.u[kFraction] = static_cast<int64_t>(total % kFractionScale);
        return 0;
    }
    if (total > INT32_MAX || decimalDigits(total) > q.firstDigits)
        return errnum::kIntervalOverflow;
    f.u[q.first] = static_cast<int64_t>(total);
    return 0;
}

// Cuts a fraction count to the digits of a FRACTION(n) end.
i128 cutFraction(i128 total, const Qual &q)
{
    if (q.last != kFraction)
        return total;
    int cut = 1;
    for (int i = q.fracDigits; i < 5; ++i)
        cut *= 10;
    return total / cut * cut;
}

int recordConversion(int rc)
{
    set_toerrno(rc);
    return rc;
}

// A qualifier of the units of q with a nine-digit first field, for products and quotients.
int widened(int qual)
{
    if (TU_START(qual) == TU_FRAC)
        return qual;
    return TU_IENCODE(9, TU_START(qual), TU_END(qual));
}

// The same arithmetic for the decimal multiply and divide.
int scaleInterval(intrvl_t *in, const dec_t *number, intrvl_t *out, int (*op)(const dec_t *, const dec_t *, dec_t *))
{
    if (!checkQual(in->in_qual, true) || !checkQual(out->in_qual, true))
        return errnum::kQualifier;
    dec_t value;
    if (const int rc = rinvcopy(&in->in_dec, in->in_qual, &value, out->in_qual); rc != 0) {
        setNull(&out->in_dec);
        return rc;
    }
    dec_t count, result;
    rinvtodec(&value, out->in_qual, &count);
    if (const int rc = op(&count, number, &result); rc != 0) {
        setNull(&out->in_dec);
        return rc;
    }
    const int wide = widened(out->in_qual);
    dec_t split;
    if (const int rc = rdectoinv(&result, &split, wide); rc != 0) {
        setNull(&out->in_dec);
        return recordConversion(rc);
    }
    return rinvcopy(&split, wide, &out->in_dec, out->in_qual);
}

} // namespace

extern "C" {

int rinvtodec(dec_t *in, int qual, dec_t *number)
{
    if (!checkQual(qual, true))
        return errnum::kQualifier;
    if (isNull(in)) {
        setNull(number);
        return 0;
    }
    const Qual q = splitQual(qual);
    const DtFields f = unpack(in, q);
    i128 total = totalIn(f, q, q.last);
    // Digits of the count, most significant first, with a point before the five fraction digits.
    char text[64];
    char *o = text + sizeof text;
    *--o = '\0';
    int written = 0;
    do {
        if (q.last == kFraction && written == 5)
            *--o = '.';
        *--o = static_cast<char>('0' + static_cast<int>(total % 10));
        total /= 10;
        ++written;
    } while (total > 0 || (q.last == kFraction && written <= 5));
    if (f.negative)
        *--o = '-';
    return deccvasc(o, static_cast<int>(std::strlen(o)), number);
}

int rdectoinv(dec_t *number, dec_t *out, int qual)
{
    if (!checkQual(qual, true))
        return errnum::kQualifier;
    if (isNull(number)) {
        setNull(out);
        return 0;
    }
    const Qual q = splitQual(qual);
    // The integer part (at most 32 digits, so that it still counts in hundred-thousandths) and five
    // fraction digits, truncated toward zero.
    if (number->ndigits > 0 && number->exponent > 16) {
        setNull(out);
        return errnum::kIntervalOverflow;
    }
    i128 whole = 0;
    int64_t fraction = 0;
    for (int k = 0; k < number->ndigits && k < DECSIZE; ++k) {
        const int pos = number->exponent - 1 - k;
        const int digit = number->digits[k];
        if (pos >= 0) {
            i128 weight = 1;
            for (int i = 0; i < pos; ++i)
                weight *= 100;
            whole += weight * digit;
        } else if (pos >= -3) {
            static constexpr int64_t kWeight[3] = {1000, 10, 0};
            fraction += pos == -3 ? digit / 10 : digit * kWeight[-pos - 1];
        }
    }
    i128 total = whole;
    if (q.last == kFraction)
        total = cutFraction(whole * kFractionScale + fraction, q);
    DtFields f;
    f.negative = number->sign == 0;
    if (const int rc = splitTotal(total, q, f); rc != 0) {
        setNull(out);
        return rc;
    }
    pack(f, q, out);
    return 0;
}

int rinvcopy(dec_t *src, int qa, dec_t *dst, int qb)
{
    if (!checkQual(qa, true) || !checkQual(qb, true))
        return recordConversion(errnum::kQualifier);
    if (qa == qb) {
        *dst = *src;
        return recordConversion(0);
    }
    const Qual a = splitQual(qa), b = splitQual(qb);
    if (a.yearMonth() != b.yearMonth() || b.last < a.first) {
        setNull(dst);
        return recordConversion(errnum::kTimeMix);
    }
    if (isNull(src)) {
        setNull(dst);
        return recordConversion(0);
    }
    const DtFields from = unpack(src, a);
    DtFields to;
    to.negative = from.negative;
    if (const int rc = splitTotal(cutFraction(totalIn(from, a, b.last), b), b, to); rc != 0) {
        setNull(dst);
        return recordConversion(rc);
    }
    pack(to, b, dst);
    return recordConversion(0);
}

int invextend(intrvl_t *src, intrvl_t *dst)
{
    return rinvcopy(&src->in_dec, src->in_qual, &dst->in_dec, dst->in_qual);
}

int invmuldec(intrvl_t *in, dec_t *number, intrvl_t *out)
{
    return scaleInterval(in, number, out, decmul);
}

int invdivdec(intrvl_t *in, dec_t *number, intrvl_t *out)
{
    return scaleInterval(in, number, out, decdiv);
}

int invmuldbl(intrvl_t *in, double number, intrvl_t *out)
{
    dec_t d;
    if (const int rc = deccvdbl(number, &d); rc != 0)
        return rc;
    return invmuldec(in, &d, out);
}

int invdivdbl(intrvl_t *in, double number, intrvl_t *out)
{
    dec_t d;
    if (const int rc = deccvdbl(number, &d); rc != 0)
        return rc;
    return invdivdec(in, &d, out);
}

int invdivinv(intrvl_t *in1, intrvl_t *in2, double *result)
{
    if (const int rc = chkglsinit(); rc < 0)
        return rc;
    if (!checkQual(in1->in_qual, true) || !checkQual(in2->in_qual, true))
        return errnum::kQualifier;
    dec_t a = in1->in_dec, b = in2->in_dec;
    int common = in1->in_qual;
    if (in1->in_qual != in2->in_qual) {
        const int s1 = TU_START(in1->in_qual), s2 = TU_START(in2->in_qual);
        const int coarser = s1 < s2 ? in1->in_qual : in2->in_qual;
        const int end = TU_END(in1->in_qual) > TU_END(in2->in_qual) ? TU_END(in1->in_qual) : TU_END(in2->in_qual);
        common = TU_IENCODE(TU_FLEN(coarser), TU_START(coarser), end);
        if (!checkQual(common, true))
            return errnum::kQualifier;
        if (const int rc = rinvcopy(&in1->in_dec, in1->in_qual, &a, common); rc != 0)
            return rc;
        if (const int rc = rinvcopy(&in2->in_dec, in2->in_qual, &b, common); rc != 0)
            return rc;
    }
    dec_t na, nb, quotient;
    rinvtodec(&a, common, &na);
    rinvtodec(&b, common, &nb);
    if (const int rc = decdiv(&na, &nb, &quotient); rc != 0)
        return rc;
    return dectodbl(&quotient, result);
}

} // extern "C"
