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
#include "sqlhdr.h"

struct coll_typeinfo;

struct mi_typeid {
    int code;              // the SQL type code (the low byte of the type word); a distinct type's source's
    bool distinct = false; // a distinct type: equal only to itself (its extended id is the database's own)
    // A collection or row type's id names the whole type: its descriptor (null for a built-in type).
    const mi_type_desc *complex = nullptr;
    int extendedId = 0; // BLOB (10) and CLOB (11), both code 41: the server's large-object handle types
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
    // A collection or row type: its description (entry 0 the type itself), the element type of a
    // collection, the fields of a row, and the id of this very type.
    std::shared_ptr<const coll_typeinfo> typeinfo;
    const mi_type_desc *element = nullptr;
    std::shared_ptr<mi_row_desc> fields;
    mi_typeid complexId{};
};

// Rows share their descriptor (std::shared_ptr), so a row kept beyond its statement keeps it.
struct mi_row_desc : std::enable_shared_from_this<mi_row_desc> {
    std::vector<const mi_type_desc *> types;
    std::vector<std::string> names;
};

namespace miapi {

// The descriptor of a type word and length word as DESCRIBE gives them (a built-in type).
const mi_type_desc *typeDescriptor(int sqltype, int sqllen);
// The descriptor of an item described on conn: a distinct type over a built-in type (its name, with the
// source type's descriptor; one per database the connection reaches), else the type of its type word and
// length word.
const mi_type_desc *describedType(const mi_connection *conn, const sqlvar_struct &item);
// The descriptor of BLOB (extended id 10) or CLOB (11), named "blob" and "clob": a fixed binary form of
// the 72 bytes of an mi_lo; nullptr for another id.
const mi_type_desc *handleDescriptor(int extendedId);
// The descriptor of a collection or row type from its description (entry 0 the type): one per type text
// for the process; nullptr when the description holds no such type.
const mi_type_desc *complexDescriptor(const coll_typeinfo *typeinfo);
// The descriptor of entry e of a description: its subtree's for a collection or row, else the built-in
// type's.
const mi_type_desc *entryDescriptor(const coll_typeinfo *typeinfo, int e);
// The text the server reads as the type of d: its name with the length a character type has and the
// precision and scale of a DECIMAL or MONEY ("varchar(12)", "decimal(6,2)"); a collection's, row's,
// DATETIME's or INTERVAL's name holds its whole type already.
std::string fullTypeText(const mi_type_desc *d);
// A malloc'd copy of entry e's subtree as a description of its own (entry 0 the subtree's head).
coll_typeinfo *subtreeTypeinfo(const coll_typeinfo *typeinfo, int e);
// The descriptor of a type text the server describes (DESCRIBE's type name of a collection or row
// column, or a program's text): nullptr, with the error raised when report is set, when the server knows
// no such type.
const mi_type_desc *namedDescriptor(mi_connection *conn, const char *text, bool report = true);
// The descriptor of a collection or row type text, from the description the server sends with a value
// of the type; nullptr when that fails.
const mi_type_desc *fetchedDescriptor(const char *text);

} // namespace miapi

#endif
