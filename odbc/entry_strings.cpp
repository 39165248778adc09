// String arguments and results of the entry points.
#include <cstring>

#include "odbc/codeset.h"
#include "odbc/connstr.h"
#include "odbc/entry.h"

namespace odbc {

std::wstring narrowArgument(const SQLCHAR *text, SQLLEN length)
{
    if (text == nullptr)
        return {};
    const char *chars = reinterpret_cast<const char *>(text);
    // SQL_NTS measures up to the terminator, and any other negative length counts as 0.
    size_t n = length == SQL_NTS ? std::strlen(chars) : static_cast<size_t>(length < 0 ? 0 : length);
    return codeset::fromClient(std::string_view(chars, n));
}

int32_t wideArgument(int32_t form, const SQLWCHAR *text, SQLLEN length, std::wstring &out)
{
    // The -1 tells fromApp to look for the terminator. Other lengths count units of the form and
    // not bytes: "abc" in form 2 is 3.
    return codeset::fromApp(form, text, length == SQL_NTS ? -1 : (length < 0 ? 0 : static_cast<long>(length)), out);
}

bool narrowResult(std::wstring_view text, SQLCHAR *buffer, SQLLEN room, SQLLEN &full)
{
    std::string narrow = narrowOf(text);
    full = static_cast<SQLLEN>(narrow.size());
    if (buffer == nullptr || room <= 0)
        return room <= static_cast<SQLLEN>(narrow.size());
    // One byte is kept for the terminator. "SELECT" with room 4 gives "SEL", full is 6 and the
    // answer is true; room 7 holds it all.
    size_t n = std::min(narrow.size(), static_cast<size_t>(room - 1));
    std::memcpy(buffer, narrow.data(), n);
    buffer[n] = '\0';
    return n < narrow.size();
}

bool wideResult(int32_t form, std::wstring_view text, void *buffer, SQLLEN room, SQLLEN &full)
{
    long whole = 0;
    bool cut = false;
    // Room and full are in bytes: "abc" in form 2 with room 6 stores "ab" and a zero unit, with
    // full 6 and cut true.
    codeset::toApp(form, text, buffer, static_cast<long>(room), whole, cut);
    full = whole;
    return cut;
}

}  // namespace odbc
