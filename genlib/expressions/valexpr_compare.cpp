/*
 * valexpr_compare.cpp: comparison of two value records (excmp) in the type extype chooses for them.
 *
 * Both operands are converted to that type first; character values compare blank-padded byte by byte,
 * national character values by the collation of the environment's locale, DATETIME and INTERVAL values
 * in a qualifier that covers both.
 */
#include <climits>

#include "errnums.h"
#include "genlib/expressions/valexpr_internal.h"
#include "oslib/locale/charclass.h"
#include "oslib/locale/localeenv.h"
#include "oslib/storedforms/padstr.h"

using namespace tsn::expr;

namespace {

int sign(double x)
{
    return (x > 0) - (x < 0);
}

template <typename T> int order(T x, T y)
{
    return (x > y) - (x < y);
}

bool holds(int oper, int c)
{
    switch (oper) {
    case EXOP_EQ: return c == 0;
    case EXOP_NE: return c != 0;
    case EXOP_LE: return c <= 0;
    case EXOP_LT: return c < 0;
    case EXOP_GE: return c >= 0;
    case EXOP_GT: return c > 0;
    default: return false;
    }
}

// The outcome of ordering two values: their order, or that it is unknown, or a conversion error.
struct Order {
    int c = 0;
    bool unknown = false;
    int error = 0;
};

Order failed(int error)
{
    return {0, false, error};
}

int nationalOrder(val_t *a, val_t *b, Order &r)
{
    gl_locale_obj *loc = chkglsinit() == 0 ? CheckRirEnv()->locale : nullptr;
    int err = 0;
    r.c = osglsbycmpr(loc, a->v_data, textLength(a), b->v_data, textLength(b), &err);
    // A byte that is no character of the locale makes the pair equal rather than failing the query.
    if (err == errnum::kBadCharacter) {
        r.c = 0;
        return 0;
    }
    if (err != 0)
        set_toerrno(err);
    return err;
}

Order floatOrder(val_t *a, val_t *b, bool narrow)
{
    // One NULL flag for both sides: it is the right operand's blankness that makes the order unknown.
    int isnull = 0;
    double x = todblnull(a, &isnull);
    if (const int e = get_toerrno(); e != 0)
        return failed(e);
    double y = todblnull(b, &isnull);
    if (const int e = get_toerrno(); e != 0)
        return failed(e);
    if (isnull)
        return {0, true, 0};
    if (narrow)
        return {order(static_cast<float>(x), static_cast<float>(y))};
    return {order(x, y)};
}

Order decimalOrder(val_t *a, val_t *b, int (*convert)(val_t *, dec_t *))
{
    dec_t x, y;
    if (const int e = convert(a, &x); e != 0)
        return failed(e);
    if (const int e = convert(b, &y); e != 0)
        return failed(e);
    return {deccmp(&x, &y)};
}

Order timeOrder(val_t *a, val_t *b, bool interval)
{
    const int q = exprec(a->v_prec, b->v_prec, EXOP_EQ, a->v_type, b->v_type);
    if (interval) {
        // Months and days have no fixed ratio: a year-month interval never meets a day-time one.
        if (TU_START(q) <= TU_MONTH && TU_END(q) >= TU_DAY)
            return failed(errnum::kTimeMix);
        intrvl_t x, y;
        if (const int e = tointerval(a, &x, q); e != 0)
            return failed(e);
        if (const int e = tointerval(b, &y, q); e != 0)
            return failed(e);
        return {deccmp(&x.in_dec, &y.in_dec)};
    }
    dtime_t x, y;
    if (const int e = todatetime(a, &x, q); e != 0)
        return failed(e);
    if (const int e = todatetime(b, &y, q); e != 0)
        return failed(e);
    return {deccmp(&x.dt_dec, &y.dt_dec)};
}

template <typename Convert> Order integerOrder(val_t *a, val_t *b, Convert convert)
{
    const auto x = convert(a);
    if (const int e = get_toerrno(); e != 0)
        return failed(e);
    const auto y = convert(b);
    if (const int e = get_toerrno(); e != 0)
        return failed(e);
    return {order(x, y)};
}

Order valueOrder(val_t *a, val_t *b)
{
    switch (extype(a->v_type, b->v_type, EXOP_EQ)) {
    case SQLT_CHAR: return {sign(charcmp(a->v_data, textLength(a), b->v_data, textLength(b)))};
    case SQLT_NCHAR: {
        Order r;
        r.error = nationalOrder(a, b, r);
        return r;
    }
    case SQLT_SMALLINT: return integerOrder(a, b, toint);
    case SQLT_INTEGER:
    case SQLT_SERIAL: return integerOrder(a, b, tolong);
    case SQLT_DATE: return integerOrder(a, b, todate);
    case SQLT_INT8: {
        tsn_int8_t x, y;
        if (const int e = toint8(a, &x); e != 0)
            return failed(e);
        if (const int e = toint8(b, &y); e != 0)
            return failed(e);
        return {tsn_int8cmp(&x, &y)};
    }
    case SQLT_FLOAT: return floatOrder(a, b, false);
    case SQLT_SMALLFLOAT: return floatOrder(a, b, true);
    case SQLT_DECIMAL: return decimalOrder(a, b, todecimal);
    case SQLT_MONEY: return decimalOrder(a, b, todecimalmon);
    case SQLT_DATETIME: return timeOrder(a, b, false);
    case SQLT_INTERVAL: return timeOrder(a, b, true);
    default: return {};
    }
}

} // namespace

extern "C" int excmp(int oper, val_t *a, val_t *b, val_t *out)
{
    if (out != a && out != b)
        setTruth(out, false);
    if (oper == EXOP_MATCHES || oper == EXOP_NOTMATCHES || oper == EXOP_LIKE || oper == EXOP_NOTLIKE)
        return exmatch(oper, a, b, out);
    if (isNull(a) || isNull(b)) {
        setUnknown(out);
        return 0;
    }
    const Order r = valueOrder(a, b);
    if (r.error != 0) {
        setTruth(out, false);
        return r.error;
    }
    if (r.unknown)
        setUnknown(out);
    else
        setTruth(out, holds(oper, r.c));
    return 0;
}
