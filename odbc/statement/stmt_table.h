/*
 * The one table a statement works on, as its text names it: the table of an INSERT, UPDATE or DELETE,
 * and of a SELECT whose rows are rows of a single table (so that a positioned change can name them).
 * The literal retry and the positioned changes build their statements over this name.
 */
#ifndef TSN_ODBC_STMT_TABLE_H
#define TSN_ODBC_STMT_TABLE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc {

// The table name as the text writes it (owner, database and server parts and delimited parts kept), or
// "" when the statement of that kind (the parser's: 2 SELECT, 4 UPDATE, 5 DELETE, 6 INSERT) does not
// work on exactly one table: a join, a UNION, grouping, DISTINCT, or a kind without a table.
std::string tableOfStatement(std::string_view text, int16_t kind);

// A name (in the database code set) as a generated statement writes it: a plain identifier (letters,
// digits, _ and $, bytes above 127 counting as letters) as it stands, any other name in
// double quotes (doubled inside) when the connection reads those as delimited identifiers; "" when the
// name cannot be written safely (empty, or not plain without delimited identifiers).
std::string sqlName(std::string_view name, bool delimident);

}  // namespace odbc

#endif
