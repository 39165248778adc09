// MOD of two value records for the expression evaluator: both operands as INT8, the remainder of the
// truncated division (carrying the dividend's sign) as an INT8 record.
#include "genlib/numbers/int8_internal.h"
#include "int8.h"
#include "sqltypes.h"
#include "value.h"

using namespace tsn::int8;

namespace {

int storeResult(val_t *result, const tsn_int8_t &value)
{
    result->v_type = SQLT_INT8;
    result->v_ind = 0;
    result->v_int8 = value;
    return 0;
}

} // namespace

extern "C" int exmod(struct value *a, struct value *b, struct value *result)
{
    tsn_int8_t nullValue;
    setNull(&nullValue);
    if (a->v_ind < 0 || b->v_ind < 0)
        return storeResult(result, nullValue);
    tsn_int8_t dividend, divisor;
    if (const int rc = toint8(a, &dividend); rc != 0)
        return rc;
    if (const int rc = toint8(b, &divisor); rc != 0)
        return rc;
    if (isNull(dividend) || isNull(divisor))
        return storeResult(result, nullValue);
    if (magnitude(divisor) == 0)
        return INT8_E_MODZERO;
    tsn_int8_t quotient, remainder;
    if (const int rc = gint8div(&dividend, &divisor, &quotient, &remainder); rc != 0)
        return rc;
    return storeResult(result, remainder);
}
