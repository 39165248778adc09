/*
 * Collection and row values in statement texts beyond the values INSERT and UPDATE write into their
 * columns (those are stored by storeTypedValues, dialect.h): casts (expression::type), collection and row
 * literals wherever a value may stand, the comparison of whole values (=, <>) and the IN test with a
 * collection on the right (3 IN SET{1, 2, 3}, k NOT IN c).
 *
 * Each form becomes a call of one of the engine's SQL functions, whose type arguments are SQLite
 * declarations (coltypes.h; empty: a value of no known type, taken as SQLite holds it):
 *   tsn_cast(value, 'from', 'to')                 the value in the stored form of type to
 *   tsn_coll_equal(a, b, 'ta', 'tb', negate)      1 or 0 (the other way round when negate is 1), NULL
 *                                                 when either value is NULL
 *   tsn_coll_in(probe, c, 'tprobe', 'tc', negate) the IN test, NULL for a NULL probe or collection
 * Equality and the IN test are the collection library's (collcompare.h). Literals are converted when
 * the statement is prepared, so a literal that does not read in its type fails the prepare with the
 * conversion's error; a literal with no type around it (a select item, a function's argument) takes the
 * type its elements suggest (see inferLiteralType).
 */
#ifndef TSN_ENGINE_COLLSQL_H
#define TSN_ENGINE_COLLSQL_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/extendedtypes/colltype.h"
#include "engine/dialect/dialect.h"
#include "engine/session/sqlfunctions.h"

namespace tsn::engine {

// An expression the rewriting typed: from the text offset of its first token to that of its last.
struct TypedRange {
    size_t first = 0;
    size_t last = 0;
    ColumnType type;
};

// Rewrites the forms above in a statement's tokens (the stored forms of written values already in
// place). tables: the statement's tables, for the types of column references; kind and body: the
// statement's kind and first token after its words (UPDATE's SET assignments are not comparisons).
// typed receives the casts and literals made, for the description of a SELECT's columns. -201 for a
// malformed form, -9634 for a cast that cannot be made, -9602 for values that cannot be compared, -1818
// for a literal of another shape than its context's type, or a literal's conversion error.
Status rewriteCollectionForms(std::vector<Token> &tokens, const std::vector<TableRef> &tables, RowTypes *rowTypes,
                              StatementKind kind, size_t body, std::vector<TypedRange> &typed);

// tables with the known tables of the SELECTs in tokens[begin, end) after its first word (subqueries, a
// UNION's later branches, INSERT's SELECT) added after them, so that the collection columns of their
// tables have their types in the rewriting (an outer table's column comes first where names are alike).
std::vector<TableRef> withNestedSelectTables(TableLookup &catalog, const std::vector<Token> &tokens, size_t begin,
                                             size_t end, std::vector<TableRef> tables);

// Gives the described columns of a SELECT whose items are typed ranges the types of those ranges.
void describeTypedItems(const std::vector<Token> &tokens, const SelectOutline &outline,
                        const std::vector<TypedRange> &typed, std::vector<ColumnInfo> &columns);

// The type a collection or row literal at tokens[begin] suggests: integers INTEGER (INT8 beyond its
// range), numbers with a point DECIMAL of their digits, with an exponent FLOAT, quoted texts VARCHAR of
// their length (LVARCHAR beyond 255), the widest of each element position; elements NOT NULL unless
// a NULL is among them; ROW fields named field1, field2, ...; an empty collection's element INTEGER.
// next receives the index after the literal. 0, -201 or -1818 (elements of different shapes).
int inferLiteralType(const std::vector<Token> &tokens, size_t begin, CollType &type, size_t &next);

// Installs tsn_cast, tsn_coll_equal and tsn_coll_in on db (context: where they report errors).
int installCollectionFunctions(sqlite3 *db, ConnectionContext *context);

} // namespace tsn::engine

#endif // TSN_ENGINE_COLLSQL_H
