/*
 * Collection and row column types: SET, MULTISET and LIST of an element type, ROW of named fields, nested
 * to any depth, over the built-in types.
 *
 * A column of such a type is a ColumnType of code SET, MULTISET, LIST or ROW whose `extended` holds the
 * type's declaration: the canonical text below, which is also the SQLite declaration of the column
 * (double-quoted), so that the declared type of a result column brings the whole tree back:
 *
 *   set(integer not null)   list(varchar(20,0))   multiset(decimal_text(8,2) not null)
 *   row(a integer, b char(5) not null)   set(row(n int8) not null)
 *
 * Scalars are written as their own SQLite declarations (coltypes.h); a row type's name, when it has one,
 * follows "row". From the tree the engine builds the client's type description (coll_typeinfo, collection.h),
 * which travels at the head of every collection value on the wire.
 */
#ifndef TSN_ENGINE_COLLTYPE_H
#define TSN_ENGINE_COLLTYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collection.h"
#include "engine/sqlcore.h"
#include "engine/dialect/sqltokens.h"

namespace tsn::engine {

struct CollType {
    int16_t code = 0;      // SQL type code: a built-in type, BOOLEAN, SET, MULTISET, LIST or ROW
    int32_t length = 0;    // length word of a built-in type
    bool notNull = false;
    std::string field;     // the field's name, for a field of a ROW
    std::string rowName;   // a named row type's name
    std::vector<CollType> members; // the element type of a collection; the fields of a ROW

    bool isCollection() const;  // SET, MULTISET, LIST
    bool isNested() const;      // a collection or a ROW
};

bool isCollectionCode(int16_t code);

// Row types named by CREATE ROW TYPE, looked up while a type is read (may be null: none known), and the
// distinct types of CREATE DISTINCT TYPE, which only a cast names.
class RowTypes {
public:
    virtual ~RowTypes() = default;
    // The fields of the named row type; false when there is none of that name.
    virtual bool find(const std::string &name, CollType &type) = 0;
    // The source type of the named distinct type with its name, owner and id set; false when none.
    virtual bool findDistinct(const std::string &, ColumnType &) { return false; }
};

// Reads a SET, MULTISET, LIST or ROW type of the dialect at the cursor (the type word next); element and
// field types are the dialect's column types (parseColumnType) or nested collections and rows; a name
// that is no type is looked up in rowTypes. 0, or -201.
int parseCollType(TokenCursor &cursor, RowTypes *rowTypes, CollType &type);
// Whether the word at the cursor starts a collection or row type.
bool startsCollType(const TokenCursor &cursor);

// The canonical declaration of a type, and its reading; false for a text that is not one.
std::string collDeclaration(const CollType &type);
bool collTypeOfDeclaration(std::string_view declaration, CollType &type);

// The column type of a collection or row type, and the type tree of such a column (false when its
// declaration cannot be read).
ColumnType collColumnType(const CollType &type, bool notNull);
bool collTypeOf(const ColumnType &column, CollType &type);

// The client's type description of a type (entry 0 the type itself, then its subtree in order).
struct TypeinfoDeleter {
    void operator()(coll_typeinfo *ti) const;
};
using Typeinfo = std::unique_ptr<coll_typeinfo, TypeinfoDeleter>;
Typeinfo makeTypeinfo(const CollType &type);

// The type's text as the client writes it ("set(integer not null)"), for the describe reply.
std::string collTypeText(const CollType &type);

// The bytes an element of a scalar type takes in a collection's data (the element size rule of the
// client's collections): packed decimals, 5 + length for LVARCHAR and BOOLEAN, 1 + max for VARCHAR.
int32_t scalarElementSize(const CollType &type);

} // namespace tsn::engine

#endif // TSN_ENGINE_COLLTYPE_H
