/*
 * valexpr_type.cpp: the type in which an operator computes (extype), the precision word or qualifier of
 * its result (exprec), and the kind masks behind both; also the results shared by the operator files.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "errnums.h"
#include "genlib/expressions/valexpr_internal.h"
#include "oslib/locale/localeenv.h"

namespace {

constexpr int kFloating = DECUNKNOWN;
constexpr int kMaxDigits = 32;

int decimalCalc()
{
    const gentcb *block = CheckGenInit();
    return block != nullptr ? block->decimal_calc : 0;
}

bool isTimeType(int t)
{
    return t == SQLT_DATETIME || t == SQLT_INTERVAL;
}

// A qualifier from start to end whose digit count is the first field's digits plus one per unit after it.
int qualifier(int firstDigits, int start, int end)
{
    return TU_ENCODE(firstDigits + end - start, start, end);
}

// The qualifier both DATETIME operands of a comparison are brought to: the wider range of units, the
// first field at its default width.
int commonDatetime(int pa, int pb)
{
    const int start = std::min(TU_START(pa), TU_START(pb));
    const int end = std::max(TU_END(pa), TU_END(pb));
    return TU_DTENCODE(start, end);
}

// The same for two INTERVAL operands: the first field keeps the digits of the operand that starts there.
int commonInterval(int pa, int pb)
{
    const int start = std::min(TU_START(pa), TU_START(pb));
    const int end = std::max(TU_END(pa), TU_END(pb));
    int first = 0;
    if (TU_START(pa) == start)
        first = TU_FLEN(pa);
    if (TU_START(pb) == start)
        first = std::max(first, TU_FLEN(pb));
    return qualifier(first, start, end);
}

// DATETIME minus DATETIME: an interval counts days at most, so a range over YEAR or MONTH starts at DAY.
int differenceQualifier(int pa)
{
    if (TU_END(pa) >= TU_DAY && TU_START(pa) < TU_DAY)
        return TU_ENCODE(TU_LEN(pa), TU_DAY, TU_END(pa));
    return pa;
}

// An interval times a number may grow to nine digits in its first field.
int productQualifier(int pa)
{
    const int start = TU_START(pa) == TU_FRAC ? TU_SECOND : TU_START(pa);
    const int end = TU_END(pa);
    return TU_ENCODE(9 + end - start, start, end);
}

struct Digits {
    int total;
    int scale; // kFloating for a floating scale
};

Digits numberDigits(int prec, int type)
{
    const int kind = getkind(type);
    if ((kind & EXKIND_SMALLFLOAT) != 0)
        return {8, kFloating};
    if ((kind & (EXKIND_CHAR | EXKIND_NCHAR | EXKIND_FLOAT)) != 0)
        return {16, kFloating};
    return {PRECTOT(prec), PRECDEC(prec)};
}

int numberPrecision(int pa, int pb, int oper, int ta, int tb)
{
    const Digits a = numberDigits(pa, ta), b = numberDigits(pb, tb);
    int digits = 0;
    int scale = 0;
    if (oper == EXOP_DIV) {
        digits = std::min(a.total + b.total, kMaxDigits);
        scale = kFloating;
    } else {
        const bool floating = a.scale == kFloating || b.scale == kFloating;
        const int ia = a.scale == kFloating ? a.total : a.total - a.scale;
        const int ib = b.scale == kFloating ? b.total : b.total - b.scale;
        const int sa = floating ? 0 : a.scale, sb = floating ? 0 : b.scale;
        int whole = ia, fraction = sa;
        if (oper == EXOP_ADD || oper == EXOP_SUB) {
            whole = std::max(ia, ib) + 1;
            fraction = std::max(sa, sb);
        } else if (oper == EXOP_MUL) {
            whole = ia + ib;
            fraction = sa + sb;
        }
        whole = std::min(whole, kMaxDigits);
        digits = whole;
        scale = floating ? kFloating : fraction;
        if (fraction != 0) {
            if (whole + fraction < kMaxDigits) {
                digits = whole + fraction;
            } else {
                digits = kMaxDigits;
                scale = kFloating;
            }
        }
    }
    // A product or quotient with a fraction keeps at least sixteen digits.
    if ((oper == EXOP_MUL || oper == EXOP_DIV) && digits < 16 && scale != 0)
        digits = 16;
    return PRECMAKE(digits, scale);
}

} // namespace

namespace tsn::expr {

void setTruth(val_t *out, bool value)
{
    out->v_type = SQLT_SMALLINT;
    out->v_ind = 0;
    out->v_int = value ? 1 : 0;
}

void setUnknown(val_t *out)
{
    out->v_type = SQLT_SMALLINT;
    out->v_ind = -1;
    out->v_int = INT16_MIN;
}

void setNullResult(val_t *out, int type, int prec)
{
    out->v_type = static_cast<int16_t>(type);
    out->v_ind = -1;
    out->v_prec = static_cast<int16_t>(prec);
    switch (type) {
    case SQLT_SMALLINT: out->v_int = INT16_MIN; break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: out->v_int = INT32_MIN; break;
    case SQLT_FLOAT: std::memset(&out->v_double, 0xFF, sizeof out->v_double); break;
    case SQLT_SMALLFLOAT: std::memset(&out->v_float, 0xFF, sizeof out->v_float); break;
    case SQLT_INT8:
    case SQLT_SERIAL8: out->v_int8 = const_int8null; break;
    default:
        out->v_dec.sign = DECPOSNULL;
        out->v_dec.exponent = 0;
        out->v_dec.ndigits = 0;
        break;
    }
}

bool datesFollowLocale()
{
    if (chkglsinit() != 0)
        return false;
    const RirEnvSettings *s = CheckRirEnv()->settings;
    return s != nullptr && (s->date_era != 0 || s->gregorian != 1);
}

} // namespace tsn::expr

extern "C" {

const int32_t get_kind_table[SQLT_NTYPES] = {
    EXKIND_CHAR,       // CHAR
    EXKIND_SMALLINT,   // SMALLINT
    EXKIND_INTEGER,    // INTEGER
    EXKIND_FLOAT,      // FLOAT
    EXKIND_SMALLFLOAT | EXKIND_FLOAT, // SMALLFLOAT
    EXKIND_DECIMAL,    // DECIMAL
    EXKIND_INTEGER,    // SERIAL
    EXKIND_DATE,       // DATE
    EXKIND_MONEY,      // MONEY
    0,                 // NULL
    EXKIND_DATETIME,   // DATETIME
    0, 0,              // BYTE, TEXT
    EXKIND_CHAR,       // VARCHAR
    EXKIND_INTERVAL,   // INTERVAL
    EXKIND_NCHAR,      // NCHAR
    EXKIND_NCHAR,      // NVARCHAR
    EXKIND_INT8,       // INT8
    EXKIND_INT8,       // SERIAL8
};

int getkind(int type)
{
    const int code = type & SQLT_TYPEMASK;
    return code < SQLT_NTYPES ? get_kind_table[code] : 0;
}

int extype(int ta, int tb, int oper)
{
    const int ka = getkind(ta), kb = getkind(tb), k = ka | kb;
    if (oper == EXOP_EQ) {
        if ((ka & EXKIND_CHAR) != 0 && (kb & EXKIND_CHAR) != 0)
            return SQLT_CHAR;
        if (((ka & EXKIND_NCHAR) != 0 && (kb & EXKIND_NCHAR) != 0) || k == (EXKIND_NCHAR | EXKIND_CHAR))
            return SQLT_NCHAR;
        if ((k & EXKIND_FLOAT) != 0)
            return (k & EXKIND_SMALLFLOAT) != 0 ? SQLT_SMALLFLOAT : SQLT_FLOAT;
    }
    if ((k & EXKIND_DATETIME) != 0) {
        constexpr int pointInTime = EXKIND_DATE | EXKIND_DATETIME;
        const bool difference = oper == EXOP_SUB && (ka & pointInTime) != 0 && (kb & pointInTime) != 0;
        return difference ? SQLT_INTERVAL : SQLT_DATETIME;
    }
    if ((k & EXKIND_MONEY) != 0) {
        const bool ratio = oper == EXOP_DIV && (ka & EXKIND_MONEY) != 0 && (kb & EXKIND_MONEY) != 0;
        return ratio ? SQLT_DECIMAL : SQLT_MONEY;
    }
    if ((k & EXKIND_INTERVAL) != 0)
        return (k & EXKIND_DATE) != 0 ? SQLT_DATETIME : SQLT_INTERVAL;
    if ((k & EXKIND_DATE) != 0)
        return SQLT_DATE;
    if (decimalCalc() == 0) {
        if ((k & EXKIND_SMALLFLOAT) != 0 && oper == EXOP_NEG)
            return SQLT_SMALLFLOAT;
        if ((k & (EXKIND_FLOAT | EXKIND_SMALLFLOAT)) != 0)
            return SQLT_FLOAT;
    }
    if (oper >= EXOP_ADD && oper <= EXOP_DIV)
        return SQLT_DECIMAL;
    if ((k & (EXKIND_DECIMAL | EXKIND_NCHAR | EXKIND_CHAR)) != 0)
        return SQLT_DECIMAL;
    if ((k & EXKIND_FLOAT) != 0)
        return SQLT_FLOAT;
    if ((k & EXKIND_INT8) != 0)
        return SQLT_INT8;
    if ((k & EXKIND_INTEGER) != 0)
        return SQLT_INTEGER;
    return SQLT_SMALLINT;
}

int exprec(int pa, int pb, int oper, int ta, int tb)
{
    ta &= SQLT_TYPEMASK;
    tb &= SQLT_TYPEMASK;
    pa &= 0xFFFF;
    pb &= 0xFFFF;
    if (ta == SQLT_DATE && isTimeType(tb)) {
        ta = SQLT_DATETIME;
        pa = tsn::expr::kYearToDay;
    }
    if (tb == SQLT_DATE && isTimeType(ta)) {
        tb = SQLT_DATETIME;
        pb = tsn::expr::kYearToDay;
    }
    const bool compare = tsn::expr::isCompare(oper);
    if (ta == SQLT_DATETIME) {
        if (tb != SQLT_DATETIME)
            return pa;
        if (oper == EXOP_SUB)
            return differenceQualifier(pa);
        return compare ? commonDatetime(pa, pb) : pa;
    }
    if (tb == SQLT_DATETIME)
        return pb;
    if (ta == SQLT_INTERVAL) {
        if (compare && tb == SQLT_INTERVAL)
            return commonInterval(pa, pb);
        return oper == EXOP_MUL ? productQualifier(pa) : pa;
    }
    if (tb == SQLT_INTERVAL)
        return pb;
    return numberPrecision(pa, pb, oper, ta, tb);
}

int exdtqual(val_t *a, val_t *b)
{
    return isTimeType(a->v_type & SQLT_TYPEMASK) ? a->v_prec : b->v_prec;
}

int tsn_ex_decimal_calc(int mode)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    const int previous = block->decimal_calc;
    block->decimal_calc = mode;
    return previous;
}

} // extern "C"
