/*
 * Values of collection and row columns, built and checked with the client library's own collection code
 * (collection.h), so that what the engine stores is what a client builds and reads.
 *
 * A column keeps a value's data: the contiguous data of the client's collections (elements in their
 * row-buffer forms, nested collections and rows as inline nested references), as a SQLite blob; NULL is
 * SQL NULL. The type description is the column's and is not stored with each value. On the wire a value
 * is the collection stored form (type description with identifiers of 18 bytes, handle 0, length, flags,
 * data), which a row carries after its 32-bit length.
 *
 * Literals: SET{...}, MULTISET{...}, LIST{...} and ROW(...), nested, with NULL, numbers, quoted texts
 * (converted to the element type as a client converts text) and 't' / 'f' for BOOLEAN; the same text in
 * a quoted string ('SET{1, 2}') reads alike.
 */
#ifndef TSN_ENGINE_COLLVALUE_H
#define TSN_ENGINE_COLLVALUE_H

#include <string>
#include <string_view>
#include <vector>

#include "engine/extendedtypes/colltype.h"
#include "engine/dialect/sqltokens.h"
#include "engine/values/valueconv.h"

namespace tsn::engine {

// The data of the literal at tokens[begin] of a value of type; next receives the index after it.
// 0, -201 for a literal of the wrong shape, -1818 for one of another collection kind or ROW arity, or
// the conversion error of an element.
int collDataOfLiteral(const std::vector<Token> &tokens, size_t begin, const CollType &type, std::string &data,
                      size_t &next);
// The same for a whole text ("SET{1, 2}").
int collDataOfText(std::string_view text, const CollType &type, std::string &data);
// Whether tokens[begin] starts a collection or row literal.
bool startsCollLiteral(const std::vector<Token> &tokens, size_t begin);
// The element bytes of a scalar of type given as text (null: NULL), converted as the client converts
// text; -1225 for NULL where the type is NOT NULL, or the conversion error.
int collElementBytes(const CollType &type, const std::string *text, std::string &out);
// Whether data holds values of type (NOT NULL marks included); 0, -9986 or -1225.
int collCheckData(const CollType &type, const std::string &data);

// The data of a value in its wire stored form (without the 32-bit length before it); null is set for
// the NULL form. -1818 when its type description is not the column's, -9986 for data that does not
// hold values of the type, -1225 for a NULL element, field or nested value where the type is NOT NULL.
int collDataOfStoredForm(std::string_view stored, const CollType &type, std::string &data, bool &null);
// The wire stored form of data of type (null: the NULL form), without the 32-bit length; 0 or the
// error of data that does not hold values of the type.
int collStoredForm(const CollType &type, const std::string *data, std::string &out);

// The SQLite form of a value written into a collection or row column (a Bytes value of its data or, with
// kCollectionStoredForm, its stored form; a Text literal), and the value of that form.
int collToStored(const Value &value, const ColumnType &column, StoredValue &stored);
int collFromStored(sqlite3_value *stored, const ColumnType &column, Value &value);

} // namespace tsn::engine

#endif // TSN_ENGINE_COLLVALUE_H
