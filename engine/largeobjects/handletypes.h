/*
 * Column types whose value is a smart large object's handle: BLOB and CLOB. Both are the client's fixed-size
 * user-defined type (code 41) of the handle's 72 bytes, told apart by their extended ids (10 BLOB, 11 CLOB)
 * and named "blob" and "clob" in DESCRIBE. A value is the handle as a SQLite blob of 72 bytes; statement
 * texts write it as the handle's 144 hexadecimal digits (the client's text form), bound values bring the
 * bytes. The object itself lives apart (largeobjects.h): a column only names it.
 */
#ifndef TSN_ENGINE_HANDLETYPES_H
#define TSN_ENGINE_HANDLETYPES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/largeobjects/largeobjects.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

// The handle's size as the column types and the wire carry it.
constexpr int32_t kHandleSize = static_cast<int32_t>(lo::kHandleSize);

// The BLOB or CLOB type of a type word of CREATE TABLE ("blob", "clob"); false for any other word.
bool handleTypeNamed(std::string_view word, ColumnType &type);
// The type of an extended id (10, 11); false for any other id.
bool handleTypeOfId(int32_t extendedId, ColumnType &type);
// The type of a SQLite declaration the engine wrote for one ("blob_handle", "clob_handle").
bool handleTypeOfDeclaration(std::string_view declaration, ColumnType &type);
bool isHandleType(const ColumnType &type);
// "blob" or "clob" (DESCRIBE's type name); empty for other types.
std::string_view handleTypeName(const ColumnType &type);
// The SQLite declaration of a handle type; empty for other types.
std::string_view handleDeclaration(const ColumnType &type);
// The 72 bytes of a handle from a value: bytes of that length as they are, or a text of 144 hexadecimal
// digits in either case; 0, or kLoBadHandle for anything else.
int handleBytes(const Value &value, std::string &bytes);

} // namespace tsn::engine

#endif // TSN_ENGINE_HANDLETYPES_H
