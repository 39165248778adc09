/*
 * Positioned changes and bulk operations (SQLSetPos, SQLBulkOperations): the statement texts the driver
 * generates over the cursor's table, and the columns of a row that take part in them.
 *
 * A change is not sent as such: the driver writes an INSERT, or an UPDATE or DELETE with WHERE CURRENT
 * OF the statement's cursor, binds the application's bound column buffers of the row as its parameters
 * and runs it on a helper statement of the same connection.
 */
#ifndef TSN_ODBC_SETPOS_H
#define TSN_ODBC_SETPOS_H

#include <string>
#include <vector>

namespace odbc {

enum class ChangeForm { Insert, Update, Delete };

// The generated text: "INSERT INTO t (a, b) VALUES (?, ?)", "UPDATE t SET a = ?, b = ? WHERE CURRENT
// OF c" or "DELETE FROM t WHERE CURRENT OF c". The names are written as they are given.
std::string changeText(ChangeForm form, const std::string &table, const std::vector<std::string> &columns,
                       const std::string &cursor);

}  // namespace odbc

#endif
