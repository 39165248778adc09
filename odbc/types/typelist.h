/*
 * The type list that SQLGetTypeInfo answers: one numbered row per type the server has, selected by the
 * SQL type the application asks for, delivered as a result set of row images that the driver makes
 * itself (nothing goes to the server) and that the ordinary fetch code reads.
 */
#ifndef TSN_ODBC_TYPELIST_H
#define TSN_ODBC_TYPELIST_H

#include <cstdint>
#include <vector>

namespace odbc {

struct StmtBlock;

// Rows of the list are numbered 0 to 50; SQL_ALL_TYPES selects 0 to 49.
constexpr int32_t kTypeListRows = 51;

// The row numbers an SQL type selects (empty for a type the list has no row of); false when sql_type is
// not an SQL type the list knows (the caller records 11064).
bool typeListSelection(int16_t sql_type, std::vector<int32_t> &rows);

// Makes the statement's result the selected rows of the list, described with 19 columns for an ODBC 3
// application and 15 for the others; the statement is left with an open cursor (state 5). 0 or the
// recorded result.
int16_t openTypeList(StmtBlock *stmt, const std::vector<int32_t> &rows, int32_t &word);

}  // namespace odbc

#endif
