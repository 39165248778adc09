/*
 * valexpr_logic.cpp: truth values of records (cvtosmint), three-valued AND, OR and NOT, IS [NOT] NULL,
 * the BOOLEAN byte comparisons and the walk along a list of parameter records.
 */
#include <climits>

#include "errnums.h"
#include "genlib/expressions/valexpr_internal.h"
#include "oslib/locale/charclass.h"

using namespace tsn::expr;

namespace {

constexpr int kBooleanXid = 5;

bool decimalNonzero(const dec_t &d)
{
    dec_t zero;
    deccvint(0, &zero);
    return deccmp(&d, &zero) != 0;
}

// Text that starts with a digit is true when its number is not 0; any other text is true.
bool textTruth(val_t *a)
{
    if (a->v_data == nullptr || a->v_len <= 0)
        return true;
    const unsigned char first = static_cast<unsigned char>(a->v_data[0]);
    // The class table is indexed one past the byte value, so byte 0 reads entry 1. The unsigned
    // char above keeps bytes over 127 from giving a negative index.
    if ((_qzctype[first + 1] & QZ_DIGIT) == 0)
        return true;
    int32_t number = 0;
    int16_t ind = 0;
    // The conversion may change the pending error. The caller's value is put back afterwards, and
    // a failed conversion shows only as false, through rc.
    const int saved = get_toerrno();
    const int rc = rvalcvar(a, reinterpret_cast<char *>(&number), CTYPE_INT, sizeof number, &ind);
    set_toerrno(saved);
    return rc == 0 && number != 0;
}

// A BOOLEAN, or a UDT that carries the boolean id or flag: its stored byte.
bool booleanTruth(const val_t *a)
{
    // Just the value 1 counts as true; a stored 2 is false, as is a record without data.
    return a->v_data != nullptr && a->v_len >= 1 && a->v_data[0] == 1;
}

bool isBooleanUdt(const val_t *a)
{
    const int t = baseType(a->v_type);
    return (t == SQLT_UDTVAR || t == SQLT_UDTFIXED) && (a->v_xid == kBooleanXid || (a->v_type & EXTYPE_BOOLUDT) != 0);
}

bool truthOf(val_t *a)
{
    switch (baseType(a->v_type)) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: return a->v_int != 0;
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR: return textTruth(a);
    case SQLT_FLOAT: return a->v_double != 0.0;
    case SQLT_SMALLFLOAT: return a->v_float != 0.0f;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME: return decimalNonzero(a->v_dec);
    case SQLT_INT8:
    case SQLT_SERIAL8: return tsn_int8cmp(&a->v_int8, &const_int8zero) != 0;
    case SQLT_BOOLEAN: return booleanTruth(a);
    // A type not listed above is false unless it is a UDT marked as boolean whose byte is 1.
    default: return isBooleanUdt(a) && booleanTruth(a);
    }
}

} // namespace

extern "C" {

// Rewrites the record in place as a truth value, so its original value is lost to the caller. The
// truth is worked out first because the type still has to tell which value field to read.
int cvtosmint(val_t *a)
{
    if (isNull(a)) {
        a->v_type = SQLT_SMALLINT;
        // v_ind stays negative, so isNull still holds for the callers that test the record after
        // conversion.
        a->v_int = 0;
        return 0;
    }
    const bool truth = truthOf(a);
    setTruth(a, truth);
    return 0;
}

int exand(val_t *a, val_t *b, val_t *out)
{
    cvtosmint(a);
    cvtosmint(b);
    const bool ua = isNull(a), ub = isNull(b);
    const bool falseA = !ua && a->v_int == 0, falseB = !ub && b->v_int == 0;
    // A false operand decides the result even beside a NULL: NULL AND 0 is false, while NULL AND 1
    // is unknown. Both operands were read into locals, so out may be one of them.
    if (falseA || falseB)
        setTruth(out, false);
    else if (ua || ub)
        setUnknown(out);
    else
        setTruth(out, true);
    return 1;
}

int exor(val_t *a, val_t *b, val_t *out)
{
    cvtosmint(a);
    cvtosmint(b);
    const bool ua = isNull(a), ub = isNull(b);
    const bool trueA = !ua && a->v_int != 0, trueB = !ub && b->v_int != 0;
    // A true operand outweighs a NULL: NULL OR 1 is true, NULL OR 0 is unknown.
    if (trueA || trueB)
        setTruth(out, true);
    else if (ua || ub)
        setUnknown(out);
    else
        setTruth(out, false);
    return 1;
}

int exnot(val_t *a, val_t *out)
{
    cvtosmint(a);
    if (isNull(a))
        setUnknown(out);
    else
        setTruth(out, a->v_int == 0);
    return 1;
}

int exnull(val_t *a, val_t *out, int oper)
{
    // Any other operator returns 1 and leaves out untouched; here 0 means success, whereas exand,
    // exor and exnot return 1 after setting a result.
    if (oper != EXOP_ISNULL && oper != EXOP_ISNOTNULL)
        return 1;
    const bool null = isNull(a);
    setTruth(out, oper == EXOP_ISNULL ? null : !null);
    return 0;
}

int boolean_equal(int a, int b)
{
    // Only the low byte counts, so 256 equals 0.
    return static_cast<signed char>(a) == static_cast<signed char>(b);
}

int boolean_notequal(int a, int b)
{
    return static_cast<signed char>(a) != static_cast<signed char>(b);
}

int boolean_compare(int a, int b)
{
    // The bytes are signed: 255 becomes -1, so comparing 255 with 1 gives -2. Callers can rely on
    // the sign, not on -1, 0 or 1.
    return static_cast<signed char>(a) - static_cast<signed char>(b);
}

// Each record begins with the pointer to the next one. With n = 0 the list head itself comes back,
// with n = 2 the third record, and a list that ends sooner gives null.
void *gtparm(int n, void *list)
{
    void *record = list;
    for (; n > 0 && record != nullptr; --n)
        record = *static_cast<void **>(record);
    return record;
}

} // extern "C"
