/*
 * The driver's code-set services, all in one place: the application's wide strings (UTF-8, UTF-16 with
 * surrogate pairs, or UCS-4, by the connection's wide form), the driver's own strings (UCS-4 in wchar_t),
 * and the narrow texts of the client code set and of the database code set.
 *
 * Narrow text crosses to and from the application in the client code set and to and from the server in
 * the database code set of the connection's locales (CodeSets: conversions through UTF-8, opened once per
 * pair of locales and kept for the life of the process). Inside the driver, a few narrow values (the
 * kept and stored forms of a password, section and file names) travel as byte carriers: fromBytes and
 * toBytes map each byte to the character of the same number and back, so that no byte is lost.
 */
#ifndef TSN_ODBC_CODESET_H
#define TSN_ODBC_CODESET_H

#include <cstdint>
#include <string>
#include <string_view>

#include "zodado/conversion/glcv.h"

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
// Appends text in the form to out, without terminator (kConvBadChar for a value that is no character).
int32_t appendApp(int32_t form, std::wstring_view text, std::string &out);

// Byte carriers: each byte as the character of the same number, and back (a character above 0xFF gives
// kConvBadChar).
std::wstring fromBytes(std::string_view text);
int32_t toBytes(std::wstring_view text, std::string &out);

// UTF-8 of a driver string (characters that are none are left out), and a driver string of UTF-8 text
// (a byte that starts no valid character stands for the character of its number).
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// The conversions of one pair of client and database locales; a null descriptor: the code sets are the same.
struct CodeSets {
    gl_cv_desc *client_to_utf8 = nullptr;
    gl_cv_desc *utf8_to_client = nullptr;
    gl_cv_desc *db_to_utf8 = nullptr;
    gl_cv_desc *utf8_to_db = nullptr;
    bool by_bytes = false;  // no locale files: narrow text is taken byte by byte (ISO 8859-1)
};
constexpr std::string_view kDefaultLocale = "en_US.8859-1";
// The conversions for the locale names: 0 with *out (valid for the life of the process), or kConvNone
// when a name gives no code set or a conversion is missing.
int32_t codeSetsFor(std::string_view client, std::string_view db, const CodeSets **out);
// The conversions of the default locales, for text that no connection's locales govern yet.
const CodeSets &defaultCodeSets();

// Narrow text of the client code set as a driver string, and back; a character the target lacks gives
// kConvBadChar, text that ends inside a character kConvPartial.
int32_t fromClient(const CodeSets &sets, std::string_view text, std::wstring &out);
int32_t toClient(const CodeSets &sets, std::wstring_view text, std::string &out);
// A driver string in the database code set, and text of the database code set as a driver string.
int32_t toDatabase(const CodeSets &sets, std::wstring_view text, std::string &out);
int32_t fromDatabase(const CodeSets &sets, std::string_view text, std::wstring &out);
// The same two with the UTF-8 step in the caller's work string, for callers that keep one: the thread's
// own work string is found anew on each call (a look-up in a library loaded at run time).
int32_t toClient(const CodeSets &sets, std::wstring_view text, std::string &out, std::string &work);
int32_t fromDatabase(const CodeSets &sets, std::string_view text, std::wstring &out, std::string &work);
// Text of the client code set in the database code set, and whether text of the database code set reads
// as the same bytes in the client code set (so that it needs no conversion).
int32_t clientToDatabase(const CodeSets &sets, std::string_view text, std::string &out);
bool databaseTextIsClientText(const CodeSets &sets, std::string_view text);

}  // namespace odbc::codeset

#endif
