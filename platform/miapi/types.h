/*
 * Type descriptors, type ids and row descriptors of the client API. A type descriptor is made from what
 * the runtime's DESCRIBE tells of a column (its SQL type word and length word), so a type named by text
 * is the type the server gives an expression cast to it. Descriptors and ids are kept for the life of the
 * process, one for each type word and length (and for a distinct type, one for each name, extended id and
 * source); row descriptors belong to whoever made them.
 */
#ifndef TSN_PLATFORM_MIAPI_TYPES_H
#define TSN_PLATFORM_MIAPI_TYPES_H

#include <memory>
#include <string>
#include <vector>

#include "mi.h"
#include "sqlda.h"

struct mi_typeid {
    int code;              // the SQL type code (the low byte of the type word); a distinct type's source's
    bool distinct = false; // a distinct type: equal only to itself (its extended id is the database's own)
};

struct mi_type_desc {
    std::string name;   // "char", "decimal", "datetime year to second", ...
    const mi_typeid *id;
    int length;         // bytes of the value's binary form, -1 for a variable-length type
    int maxLength;      // most bytes a value may have
    int precision;
    int scale;
    int qualifier;      // of a datetime or interval, else 0
    bool byValue;       // passed by value: fits in a pointer-sized word
    int lengthWord;     // as DESCRIBE gave it
    const mi_type_desc *source = nullptr; // of a distinct type, the built-in type it is made over
};

// Rows share their descriptor (std::shared_ptr), so a row kept beyond its statement keeps it.
struct mi_row_desc : std::enable_shared_from_this<mi_row_desc> {
    std::vector<const mi_type_desc *> types;
    std::vector<std::string> names;
};

namespace miapi {

// The descriptor of a type word and length word as DESCRIBE gives them.
const mi_type_desc *typeDescriptor(int sqltype, int sqllen);
// The descriptor of a described item: a distinct type over a built-in type (its name, with the source
// type's descriptor), else the type of its type word and length word.
const mi_type_desc *describedType(const sqlvar_struct &item);

} // namespace miapi

#endif
