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

struct StmtBlock;

// A positioned change whose bound column gives its value at execution time leaves the statement in
// state 8 with its helper linked; SQLParamData and SQLPutData work on the helper (changeHelper), and
// once the helper's sequence ends with result rc, finishChange gives its outcome to the statement and
// takes it back to its cursor state.
StmtBlock *changeHelper(StmtBlock *stmt);
int16_t finishChange(StmtBlock *stmt, int16_t rc, int32_t &word);

}  // namespace odbc

#endif
