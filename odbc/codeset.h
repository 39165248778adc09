/*
 * The driver's code-set services, all in one place: the application's wide strings (UTF-8, UTF-16 with
 * surrogate pairs, or UCS-4, by the connection's wide form), the driver's own strings (UCS-4 in wchar_t),
 * and the narrow texts of the client code set and of the database code set.
 *
 * The client's locale environment is a single-byte stand-in today: the client code set is taken as
 * ISO 8859-1 (each byte is the character of the same number), and client and database code sets are the
 * same, so the database conversion is the locale environment's client-to-database descriptor, which is
 * absent. The conversions between the client's and the database's code sets belong here when the locale
 * environment converts.
 */
#ifndef TSN_ODBC_CODESET_H
#define TSN_ODBC_CODESET_H

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc::codeset {

// Results: 0, or a code-set service number.
enum : int32_t {
    kConvFailed = -21000, kConvBadChar = -21001, kConvCut = -21002, kConvNoMemory = -21003,
    kConvPartial = -21004, kConvNone = -21005,
};

// Bytes of one unit of an application wide string in the form (1 UTF-8, 2 UTF-16, 3 UCS-4).
size_t unitSize(int32_t form);
// Units of a terminated application wide string.
long unitLength(int32_t form, const void *text);

// An application wide string of length units (SQL_NTS: terminated) as a driver string.
int32_t fromApp(int32_t form, const void *text, long length, std::wstring &out);
// Writes text in the form into buffer (room in bytes) with the form's terminator, as much as fits in
// whole characters. full receives the bytes of the whole text (without the terminator); cut tells that
// it did not fit.
int32_t toApp(int32_t form, std::wstring_view text, void *buffer, long room, long &full, bool &cut);

// Narrow text of the client code set as a driver string, and back (a character the client code set lacks
// gives kConvBadChar).
std::wstring fromClient(std::string_view text);
int32_t toClient(std::wstring_view text, std::string &out);
// A driver string in the database code set.
int32_t toDatabase(std::wstring_view text, std::string &out);

}  // namespace odbc::codeset

#endif
