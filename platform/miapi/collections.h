/*
 * Collections of the client API over the runtime's client-side collections (collection.h): an
 * mi_collection is one coll_t, also where a row's block holds a collection column; a descriptor walks it
 * by element number. Elements go between their form in the collection's data and the datum the client
 * API passes (as mi_value gives a column: by-value types in the word itself, character types as
 * variable-length data, collections as mi_collection, rows as mi_row).
 */
#ifndef TSN_PLATFORM_MIAPI_COLLECTIONS_H
#define TSN_PLATFORM_MIAPI_COLLECTIONS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "collection.h"
#include "mi.h"
#include "platform/miapi/blockword.h"
#include "platform/miapi/types.h"
#include "platform/miapi/vardata.h"

struct mi_collection {
    coll_t value; // standard layout: a row block's coll_t is handed out as the mi_collection itself
};
static_assert(sizeof(mi_collection) == sizeof(coll_t), "a collection is its coll_t");

namespace miapi {

// Where one converted element lives until the next conversion into the same place.
struct ElementPlace {
    std::vector<BlockWord> bytes;
    mi_lvarchar var{};
    mi_collection nested{};
    struct RowFree {
        void operator()(mi_row *made) const;
    };
    std::unique_ptr<mi_row, RowFree> row;

    ElementPlace() = default;
    ElementPlace(const ElementPlace &) = delete;
    ElementPlace &operator=(const ElementPlace &) = delete;
    ~ElementPlace();
    void clear();
};

// Makes `to` (zeroed, or holding nothing of its own) an own copy of `from`, description included: 0, or
// -1 when memory runs out or from is malformed.
int copyCollection(coll_t &to, coll_t &from);
// An empty, non-NULL value of the type, owning a copy of its description: 0 or -1.
int emptyValue(const mi_type_desc *type, coll_t &to);

// Element n (from 1) of owner, described by entry, as a datum of type: MI_NORMAL_VALUE or MI_NULL_VALUE
// with *datum and *length, or -1. The datum lives in place until its next use.
int elementDatum(coll_t &owner, int n, const mi_type_desc *type, char *bytes, int len, ElementPlace &place,
                 MI_DATUM *datum, int *length);
// A datum of type (NULL when isNull) as the bytes of an element of entry, the first len bytes of out
// (a nested value's reference may point into out beyond them): 0 or -1.
int elementBytes(const mi_type_desc *type, const coll_typeentry &entry, MI_DATUM datum, bool isNull,
                 std::vector<char> &out, int &len);

// A ROW value as a row of the type's fields (freed with mi_row_free), or nullptr.
mi_row *rowOfValue(coll_t &value, const mi_type_desc *rowType);
// A row as a ROW value of rowType into `to` (zeroed): 0 or -1.
int valueOfRow(mi_row *row, const mi_type_desc *rowType, coll_t &to);

} // namespace miapi

#endif
