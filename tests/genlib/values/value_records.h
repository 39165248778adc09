// Value records the value tests start from: text the record points at, or a number of a type.
#ifndef TSN_TESTS_GENLIB_VALUE_RECORDS_H
#define TSN_TESTS_GENLIB_VALUE_RECORDS_H

#include <cstdint>
#include <cstring>

#include "value.h"

// A record of type pointing at text (not copied: the text must outlive it).
inline val_t charValue(int type, const char *text)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_data = const_cast<char *>(text);
    v.v_len = static_cast<int32_t>(std::strlen(text));
    return v;
}

inline val_t charValue(const char *text) { return charValue(SQLT_CHAR, text); }

// A SMALLINT, INTEGER or other integer record, with the precision its type has in a column.
inline val_t intValue(int type, int32_t i)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_int = i;
    v.v_prec = type == SQLT_SMALLINT ? 0x500 : 0xA00;
    return v;
}

inline val_t floatValue(double x)
{
    val_t v{};
    v.v_type = SQLT_FLOAT;
    v.v_double = x;
    return v;
}

#endif
