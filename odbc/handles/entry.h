/*
 * What the ODBC entry points share: the export mark (the linker version script decides what the driver
 * library shows; the mark keeps the names visible to it), and the conversions of string arguments and
 * results between the application's forms and the driver's strings.
 */
#ifndef TSN_ODBC_ENTRY_H
#define TSN_ODBC_ENTRY_H

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "odbc/handles/codeset.h"

#define TSN_ODBC_EXPORT __attribute__((visibility("default")))

namespace odbc {

struct HandleHeader;

// A narrow argument in the client code set of sets, of length bytes or SQL_NTS, as a driver string: 0 or
// a code-set service number.
int32_t narrowArgument(const codeset::CodeSets &sets, const SQLCHAR *text, SQLLEN length, std::wstring &out);
// The same as a byte carrier (a file name, text taken as it stands).
std::wstring narrowBytes(const SQLCHAR *text, SQLLEN length);
// A wide argument in the form (units or SQL_NTS) as a driver string: 0 or a code-set service number.
int32_t wideArgument(int32_t form, const SQLWCHAR *text, SQLLEN length, std::wstring &out);

// Copies text in the client code set of sets into a narrow buffer of room bytes: whole with its
// terminator when it fits, else the whole characters that fit in room - 1 bytes and a terminator. A
// character the code set lacks stands as '?'. Answers whether it was cut; full receives the bytes of the
// whole text.
bool narrowResult(const codeset::CodeSets &sets, std::wstring_view text, SQLCHAR *buffer, SQLLEN room, SQLLEN &full);
// The same in the form into a buffer of room bytes (full in bytes).
bool wideResult(int32_t form, std::wstring_view text, void *buffer, SQLLEN room, SQLLEN &full);

}  // namespace odbc

#endif
