/*
 * The client API's word for a by-value column or element of a row or collection value: the signed
 * integer of the value's bytes (1, 2 or 4), or, for a SMALLFLOAT value, which keeps its number as a
 * double, the bits of that number as a 4-byte float, the form the client API reads in the word.
 */
#ifndef TSN_OBJIF_ROWS_BYVALUEWORD_H
#define TSN_OBJIF_ROWS_BYVALUEWORD_H

#include <cstdint>
#include <cstring>

#include "mi.h"
#include "objif/public/ittypeinfo.h"

namespace objif_rows {

// The word of the value at address of length bytes under type: true, with the bytes the word stands
// for in length; false for a length no word takes.
inline bool byValueWord(const ITTypeInfo *type, const void *address, long &length, MI_DATUM &word)
{
    int32_t value = 0;
    const char *name = type != nullptr ? type->Name().Data() : nullptr;
    const bool smallFloat = name != nullptr && (std::strcmp(name, "smallfloat") == 0 || std::strcmp(name, "real") == 0);
    if (smallFloat && length == 8) {
        double wide;
        std::memcpy(&wide, address, sizeof wide);
        const auto narrow = static_cast<float>(wide);
        std::memcpy(&value, &narrow, sizeof value);
        length = 4;
    } else if (length == 1) {
        value = *static_cast<const int8_t *>(address);
    } else if (length == 2) {
        int16_t v;
        std::memcpy(&v, address, sizeof v);
        value = v;
    } else if (length == 4) {
        std::memcpy(&value, address, sizeof value);
    } else {
        return false;
    }
    word = reinterpret_cast<MI_DATUM>(static_cast<intptr_t>(value));
    return true;
}

} // namespace objif_rows

#endif
