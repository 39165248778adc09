/*
 * Whole-value operations on the data of collection and row values (as columns keep them, collvalue.h):
 * equality, the IN test, the conversion of a value to another collection or row type, and its text. Equality and
 * the IN test are the client library's own (collection.h): SET and MULTISET without regard to order,
 * MULTISET with multiplicities, LIST and ROW in order, elements compared with the SQL equality operator.
 *
 * Every value is checked against its type before the library reads it, so data that do not hold values
 * of the type give -9986 and are never walked.
 */
#ifndef TSN_ENGINE_COLLCOMPARE_H
#define TSN_ENGINE_COLLCOMPARE_H

#include <string>

#include "engine/extendedtypes/colltype.h"

namespace tsn::engine {

// Whether values of the two types can be compared: the same kinds and element codes at every level
// (lengths, field names and NOT NULL marks aside).
bool collComparable(const CollType &a, const CollType &b);

// Equality of a (data of type ta) and b (data of tb): 0 with equal set; -9602 for types that cannot be
// compared, -9986 for data that do not hold values of their type, or the comparison's error.
int collEqual(const CollType &ta, const std::string &a, const CollType &tb, const std::string &b, bool &equal);

// The IN test of a scalar probe given as text among the elements of data (of a SET, MULTISET or LIST
// type): 0 with found set, or the probe's conversion error. LVARCHAR and BOOLEAN elements are never
// found (the library's rule).
int collContainsText(const CollType &type, const std::string &data, const std::string &probe, bool &found);
// The same for a collection or row probe (data of probeType) among nested elements.
int collContainsValue(const CollType &type, const std::string &data, const CollType &probeType,
                      const std::string &probe, bool &found);

// Whether a value of type from can be cast to type to: the same shape (collection, or ROW of as many
// fields) at every level, scalars of any built-in types.
bool collCastable(const CollType &from, const CollType &to);
// The data of a value of type from converted to type to, element by element (a SET keeps one of equal
// elements); -1225 for a NULL where to is NOT NULL, or an element's conversion error.
int collConvert(const CollType &from, const std::string &data, const CollType &to, std::string &out);

// The text of a value (data of type) as a literal that reads back as the same value: SET{1,2},
// LIST{'a','b''c'}, ROW(1,NULL,SET{'x'}): numbers as they are, every other scalar quoted, NULL elements
// as NULL. -9986 for data that do not hold values of type, or an element's conversion error.
int collText(const CollType &type, const std::string &data, std::string &out);

} // namespace tsn::engine

#endif // TSN_ENGINE_COLLCOMPARE_H
