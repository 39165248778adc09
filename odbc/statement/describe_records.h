/*
 * The server's description of a prepared statement into its implementation descriptors: the result
 * columns of the last describe reply become the IRD's records, the input parameters of the last input
 * describe the server's side of the IPD's records (what the application set with SQLBindParameter stays).
 */
#ifndef TSN_ODBC_DESCRIBE_RECORDS_H
#define TSN_ODBC_DESCRIBE_RECORDS_H

#include <cstdint>

namespace odbc {

struct StmtBlock;
struct ColumnDesc;
struct DescRecord;

// 0 or the recorded result.
int16_t describeIntoRecords(StmtBlock *stmt, int32_t &word);
// Describes IRD record n (from 1, the record existing) as a result column of the given description.
int16_t describeResultColumn(StmtBlock *stmt, int32_t n, const ColumnDesc &column, int32_t &word);
// The bookmark column (column 0 with bookmarks on) as SQLColAttribute answers for it: the row's number in
// the result set, a 32-bit integer that is never NULL.
void describeBookmarkColumn(DescRecord &rec, bool variable);

}  // namespace odbc

#endif
