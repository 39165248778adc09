/*
 * valexpr_arith.cpp: the four arithmetic operators and unary minus on value records.
 *
 * Each operator computes in the type extype chooses and writes its result with the precision word or
 * qualifier exprec gives: integers and character numbers compute in DECIMAL, FLOAT operands in FLOAT
 * (in DECIMAL under the decimal calculation mode), DATE values as day numbers, and DATETIME and INTERVAL
 * values through the interval arithmetic. The result is built apart and written to out at the end, so
 * out may be an operand.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "errnums.h"
#include "genlib/expressions/valexpr_internal.h"

using namespace tsn::expr;

namespace {

struct Operation {
    int oper;
    int type; // computation type
    int prec; // precision word or qualifier of the result
};

bool isPointInTime(const val_t *v)
{
    return (getkind(v->v_type) & (EXKIND_DATE | EXKIND_DATETIME)) != 0;
}

bool isDateOrText(const val_t *v)
{
    return (getkind(v->v_type) & (EXKIND_DATE | EXKIND_CHAR | EXKIND_NCHAR)) != 0;
}

// The type of a DATE computation's result: a difference of two dates, and every quotient, count days.
int dateResultType(int oper, const val_t *a, const val_t *b)
{
    if (oper == EXOP_DIV || (oper == EXOP_SUB && isDateOrText(a) && isDateOrText(b)))
        return SQLT_INTEGER;
    return SQLT_DATE;
}

void flipSign(dec_t &d)
{
    if (d.sign != DECPOSNULL && !dec_is_zero(&d))
        d.sign = d.sign == 0 ? 1 : 0;
}

int floatArith(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    const double x = todouble(a);
    if (const int e = get_toerrno(); e != 0)
        return e;
    const double y = todouble(b);
    if (const int e = get_toerrno(); e != 0)
        return e;
    double z = 0.0;
    switch (op.oper) {
    case EXOP_ADD: z = x + y; break;
    case EXOP_SUB: z = x - y; break;
    case EXOP_MUL: z = x * y; break;
    default:
        if (y == 0.0)
            return errnum::kDivideByZero;
        z = x / y;
        break;
    }
    if (!(std::fabs(z) < DBL_MAX))
        return errnum::kFloatRange;
    r.v_double = z;
    return 0;
}

// A character divisor or dividend ends at its first NUL byte. A length below 1 is an empty text: the
// data of a record is not NUL-terminated, and an empty value's pointer may lead into the next one.
val_t shortenedText(const val_t *v)
{
    val_t copy = *v;
    copy.v_len = textLength(v);
    if (const void *nul = copy.v_len > 0 ? std::memchr(v->v_data, '\0', static_cast<size_t>(copy.v_len)) : nullptr)
        copy.v_len = static_cast<int32_t>(static_cast<const char *>(nul) - v->v_data);
    return copy;
}

int operandDecimal(const Operation &op, val_t *v, dec_t &d)
{
    const int type = baseType(v->v_type);
    if (type == SQLT_DECIMAL || type == SQLT_MONEY) {
        d = v->v_dec;
        return 0;
    }
    val_t text;
    if (op.oper == EXOP_DIV && (getkind(type) & (EXKIND_CHAR | EXKIND_NCHAR)) != 0) {
        text = shortenedText(v);
        v = &text;
    }
    return op.type == SQLT_MONEY ? todecimalmon(v, &d) : todecimal(v, &d);
}

int decimalOperator(int oper, const dec_t &x, const dec_t &y, dec_t &z)
{
    switch (oper) {
    case EXOP_ADD: return decadd(&x, &y, &z);
    case EXOP_SUB: return decsub(&x, &y, &z);
    case EXOP_MUL: return decmul(&x, &y, &z);
    default: return decdiv(&x, &y, &z);
    }
}

int decimalArith(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    dec_t x, y, z;
    if (const int e = operandDecimal(op, a, x); e != 0)
        return e;
    if (const int e = operandDecimal(op, b, y); e != 0)
        return e;
    if (const int e = decimalOperator(op.oper, x, y, z); e != 0)
        return e;
    if (op.oper == EXOP_MUL || op.oper == EXOP_DIV)
        chkprec(&z, op.prec); // rounds to the result's scale; extra integer digits are kept
    r.v_dec = z;
    // Blank text converts to a NULL number, and so makes the result NULL.
    if (z.sign == DECPOSNULL)
        r.v_ind = -1;
    return 0;
}

int dateArith(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    const int64_t x = todate(a);
    if (const int e = get_toerrno(); e != 0)
        return e;
    const int64_t y = todate(b);
    if (const int e = get_toerrno(); e != 0)
        return e;
    int64_t z = 0;
    switch (op.oper) {
    case EXOP_ADD: z = x + y; break;
    case EXOP_SUB: z = x - y; break;
    case EXOP_MUL: z = x * y; break;
    default:
        if (y == 0)
            return errnum::kDivideByZero;
        z = x / y;
        break;
    }
    r.v_type = static_cast<int16_t>(dateResultType(op.oper, a, b));
    // A day number outside the calendar is no DATE; a day count always fits an INTEGER here.
    if (r.v_type == SQLT_DATE && (z < TSN_DATE_MIN || z > TSN_DATE_MAX))
        return errnum::kDateRange;
    r.v_int = static_cast<int32_t>(z);
    return 0;
}

// DATETIME plus or minus an INTERVAL; the point in time may stand on either side of a sum.
int datetimeArith(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    if (op.oper == EXOP_MUL || op.oper == EXOP_DIV)
        return errnum::kNoConversion;
    val_t *point = a, *span = b;
    if (!isPointInTime(a)) {
        // An interval minus a point in time has no value.
        if (op.oper == EXOP_SUB)
            return errnum::kNoConversion;
        point = b;
        span = a;
    }
    dtime_t dt;
    intrvl_t iv;
    if (const int e = todatetime(point, &dt, op.prec); e != 0)
        return e;
    if (const int e = tointerval(span, &iv, 0); e != 0)
        return e;
    if (op.oper == EXOP_SUB)
        flipSign(iv.in_dec);
    return rdtaddinv(&dt.dt_dec, op.prec, &iv.in_dec, iv.in_qual, &r.v_dec);
}

// The interval operand as a count of its last unit.
int intervalNumber(val_t *v, int qual, dec_t &n)
{
    intrvl_t iv;
    if (const int e = tointerval(v, &iv, qual); e != 0)
        return e;
    return rinvtodec(&iv.in_dec, qual, &n);
}

int pointDifference(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    dtime_t x, y;
    if (const int e = todatetime(a, &x, baseType(a->v_type) == SQLT_DATE ? kYearToDay : 0); e != 0)
        return e;
    if (const int e = todatetime(b, &y, baseType(b->v_type) == SQLT_DATE ? kYearToDay : 0); e != 0)
        return e;
    return rdtsub(&x.dt_dec, x.dt_qual, &y.dt_dec, y.dt_qual, &r.v_dec, op.prec);
}

int intervalArith(const Operation &op, val_t *a, val_t *b, val_t &r)
{
    if (op.oper == EXOP_SUB && isPointInTime(a) && isPointInTime(b))
        return pointDifference(op, a, b, r);
    dec_t x, y, z;
    if (op.oper == EXOP_ADD || op.oper == EXOP_SUB) {
        if (const int e = intervalNumber(a, op.prec, x); e != 0)
            return e;
        if (const int e = intervalNumber(b, op.prec, y); e != 0)
            return e;
    } else {
        // A product takes the interval from either side; a quotient divides the left operand.
        const bool leftIsInterval = op.oper == EXOP_DIV || baseType(a->v_type) == SQLT_INTERVAL;
        if (const int e = intervalNumber(leftIsInterval ? a : b, op.prec, x); e != 0)
            return e;
        if (const int e = todecimal(leftIsInterval ? b : a, &y); e != 0)
            return e;
    }
    if (const int e = decimalOperator(op.oper, x, y, z); e != 0)
        return e;
    return rdectoinv(&z, &r.v_dec, op.prec);
}

int arithmetic(int oper, val_t *a, val_t *b, val_t *out)
{
    const Operation op{oper, extype(a->v_type, b->v_type, oper),
                       exprec(a->v_prec, b->v_prec, oper, a->v_type, b->v_type)};
    const int resultType = op.type == SQLT_DATE ? dateResultType(oper, a, b) : op.type;
    if (isNull(a) || isNull(b)) {
        setNullResult(out, resultType, op.prec);
        return 0;
    }
    val_t r = *out;
    r.v_type = static_cast<int16_t>(resultType);
    r.v_ind = 0;
    int rc = 0;
    switch (op.type) {
    case SQLT_FLOAT: rc = floatArith(op, a, b, r); break;
    case SQLT_DECIMAL:
    case SQLT_MONEY: rc = decimalArith(op, a, b, r); break;
    case SQLT_DATE: rc = dateArith(op, a, b, r); break;
    case SQLT_DATETIME: rc = datetimeArith(op, a, b, r); break;
    case SQLT_INTERVAL: rc = intervalArith(op, a, b, r); break;
    default: return 0;
    }
    if (rc != 0) {
        // The result of a failed operation is NULL rather than a half-written value.
        setNullResult(out, resultType, op.prec);
        return rc;
    }
    r.v_prec = static_cast<int16_t>(op.prec);
    *out = r;
    return 0;
}

int negate(val_t *a, int type, val_t &r)
{
    switch (type) {
    case SQLT_SMALLINT: r.v_int = -toint(a); return get_toerrno();
    case SQLT_INTEGER:
    case SQLT_SERIAL: {
        const int32_t x = tolong(a);
        r.v_int = x == INT32_MIN ? x : -x;
        return get_toerrno();
    }
    case SQLT_FLOAT: r.v_double = -todouble(a); return get_toerrno();
    case SQLT_SMALLFLOAT: r.v_float = -static_cast<float>(todouble(a)); return get_toerrno();
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
        const int e = type == SQLT_MONEY ? todecimalmon(a, &r.v_dec) : todecimal(a, &r.v_dec);
        flipSign(r.v_dec);
        return e;
    }
    case SQLT_DATE: {
        const int32_t x = todate(a);
        r.v_int = x == INT32_MIN ? x : -x;
        return get_toerrno();
    }
    case SQLT_INTERVAL: r.v_dec = a->v_dec; flipSign(r.v_dec); return 0;
    case SQLT_INT8: {
        const int e = toint8(a, &r.v_int8);
        if (e == 0 && !tsn_int8iszero(&r.v_int8))
            r.v_int8.sign = static_cast<int16_t>(-r.v_int8.sign);
        return e;
    }
    default: return errnum::kTimeMix;
    }
}

} // namespace

extern "C" {

int exadd(val_t *a, val_t *b, val_t *out)
{
    return arithmetic(EXOP_ADD, a, b, out);
}

int exsub(val_t *a, val_t *b, val_t *out)
{
    return arithmetic(EXOP_SUB, a, b, out);
}

int exmul(val_t *a, val_t *b, val_t *out)
{
    return arithmetic(EXOP_MUL, a, b, out);
}

int exdiv(val_t *a, val_t *b, val_t *out)
{
    return arithmetic(EXOP_DIV, a, b, out);
}

int exneg(val_t *a, val_t *out)
{
    const int type = extype(a->v_type, a->v_type, EXOP_NEG);
    const int resultType = type == SQLT_DATE ? SQLT_INTEGER : type;
    const int prec = a->v_prec;
    if (isNull(a)) {
        setNullResult(out, resultType, prec);
        return 0;
    }
    val_t r = *out;
    if (const int e = negate(a, type, r); e != 0) {
        setNullResult(out, resultType, prec);
        return e;
    }
    r.v_type = static_cast<int16_t>(resultType);
    r.v_ind = 0;
    r.v_prec = static_cast<int16_t>(prec);
    *out = r;
    return 0;
}

} // extern "C"
