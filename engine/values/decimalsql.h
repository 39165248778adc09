/*
 * DECIMAL and MONEY arithmetic in statements. SQLite computes + - * / and SUM/AVG in binary floating
 * point, which gives 0.1 + 0.2 as 0.30000000000000004; the dialect layer writes arithmetic that has a
 * DECIMAL or MONEY operand (a column of those types or a number literal with a point) as calls of the
 * functions below, which compute with the client library's decimal arithmetic (decimal.h), as the
 * server does.
 *
 * A result is given to SQLite as its stored DECIMAL text (orderedtext.h), the form of a DECIMAL column's
 * values, so that results and columns compare and sort byte by byte as their values do, whatever their
 * size. A comparison, BETWEEN or IN list that has a DECIMAL or MONEY side and other numbers (literals,
 * integer or FLOAT columns, results of SQLite's own arithmetic) passes each side that is not a plain
 * DECIMAL or MONEY column through tsn_decordered, which gives a number the same stored text: every side
 * is then such a text and SQLite compares them as the numbers compare (dialect_decimal_compare.cpp). A
 * division by zero fails the statement with -1202, a result beyond the decimal range with -1226.
 */
#ifndef TSN_ENGINE_DECIMALSQL_H
#define TSN_ENGINE_DECIMALSQL_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/dialect/dialect.h"

namespace tsn::engine {

struct ConnectionContext;

inline constexpr const char *kDecimalAdd = "tsn_decadd";
inline constexpr const char *kDecimalSubtract = "tsn_decsub";
inline constexpr const char *kDecimalMultiply = "tsn_decmul";
inline constexpr const char *kDecimalDivide = "tsn_decdiv";
inline constexpr const char *kDecimalSum = "tsn_decsum";
inline constexpr const char *kDecimalAverage = "tsn_decavg";
inline constexpr const char *kDecimalOrdered = "tsn_decordered";

// Installs the functions on db; context must outlive db. An SQLite code.
int installDecimalFunctions(sqlite3 *db, ConnectionContext *context);

// Rewrites tokens (a statement ending with its End token) so that arithmetic, SUM and AVG with a
// DECIMAL or MONEY operand call the functions above; tables: the tables whose columns the statement
// names. Arithmetic on FLOAT, dates, times and intervals, and on other numbers alone, is left to SQLite.
void rewriteDecimalArithmetic(std::vector<Token> &tokens, const std::vector<TableRef> &tables);

// Passes the sides of comparisons (= <> != < > <= >=, BETWEEN, IN lists) that meet a DECIMAL or MONEY
// side through tsn_decordered, but plain DECIMAL and MONEY columns (stored in that form already) and
// sides of a type that is no number; UPDATE's assignments are no comparisons. tokens end with their End
// token and hold no empty place-holders.
void orderDecimalComparisons(std::vector<Token> &tokens, const std::vector<TableRef> &tables);

} // namespace tsn::engine

#endif // TSN_ENGINE_DECIMALSQL_H
