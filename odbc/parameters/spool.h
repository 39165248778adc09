/*
 * Spool files: large values that the application hands over in pieces (SQLPutData) wait in a temporary
 * file of their own instead of memory. A spool file is created readable and writable by its owner only,
 * never through a link, in TMPDIR (else /tmp), and is removed as soon as its value has been sent or the
 * record is reset.
 */
#ifndef TSN_ODBC_SPOOL_H
#define TSN_ODBC_SPOOL_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace odbc {

// Appends bytes to the spool file named by path, creating it when path is empty (path then names it):
// 0, or the driver error 11061 when the file cannot be made or written.
int32_t spoolAppend(std::string &path, const void *bytes, size_t count);
// The whole content of a spool file; false when it cannot be read.
bool spoolRead(const std::string &path, std::string &out);
// Removes the spool file and forgets its name.
void spoolRemove(std::string &path);

}  // namespace odbc

#endif
