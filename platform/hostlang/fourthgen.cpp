// Stands in for the runtime of a fourth-generation language whose program variables are value records,
// which the fourth-generation-language variant of the embedded-SQL runtime calls: a fetched column into a
// program variable, and the switch that says how a program hands over the values of an insert cursor's row.
//
// A program variable of a character type is a value record whose v_data is the program's own field of
// v_len bytes: the column's text is copied into it, blank-padded, and a text that does not fit is cut,
// with its length before the cut in the indicator and -1207 as the conversion error (a warning to the
// caller). A variable of any other type takes the column's value as the value library decodes it; one of
// another type than the column's is a conversion error (-1260).
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "sqli/hostvars/hostlang.h"
#include "sqltypes.h"

namespace {


bool character(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR || low == SQLT_NVARCHAR;
}

// The text without its trailing blanks into the program's field.
void copyText(const val_t &column, val_t *target, int16_t *ind)
{
    int32_t length = column.v_len;
    while (length > 0 && column.v_data[length - 1] == ' ')
        --length;
    const int32_t room = target->v_len;
    const int32_t copied = length < room ? length : room;
    std::memcpy(target->v_data, column.v_data, static_cast<size_t>(copied));
    std::memset(target->v_data + copied, ' ', static_cast<size_t>(room - copied));
    target->v_ind = 0;
    if (copied < length) {
        *ind = static_cast<int16_t>(length);
        set_toerrno(errnum::kTruncatedValue);
    }
}

}  // namespace

extern "C" {

int hostvar_input_flag = 1;

int rowtodata(char *data, int sqltype, int len, val_t *val, int16_t *ind)
{
    *ind = 0;
    val_t column{};
    if (rdataval(data, sqltype, len, &column) != 0)
        return get_toerrno();
    set_toerrno(0);
    if (column.v_ind < 0) {
        val->v_ind = -1;
        *ind = -1;
        return 0;
    }
    if (character(sqltype) && character(val->v_type) && val->v_data != nullptr) {
        copyText(column, val, ind);
        return get_toerrno();
    }
    if ((val->v_type & SQLT_TYPEMASK) != (sqltype & SQLT_TYPEMASK)) {
        set_toerrno(errnum::kNoConversion);
        return errnum::kNoConversion;
    }
    *val = column;
    return 0;
}

}  // extern "C"
