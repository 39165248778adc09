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

// 0 or the recorded result.
int16_t describeIntoRecords(StmtBlock *stmt, int32_t &word);

}  // namespace odbc

#endif
