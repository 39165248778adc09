// String arguments and results of the entry points.
#include <cstring>
#include <vector>

#include "odbc/connection/connstr.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/entry.h"

namespace odbc {

namespace {

// The result is a view of the application's own memory, not a copy. A null pointer or a negative
// length other than SQL_NTS gives empty text.
std::string_view narrowText(const SQLCHAR *text, SQLLEN length)
{
    if (text == nullptr)
        return {};
    const char *chars = reinterpret_cast<const char *>(text);
    return {chars, length == SQL_NTS ? std::strlen(chars) : static_cast<size_t>(length < 0 ? 0 : length)};
}

}  // namespace

int32_t narrowArgument(const codeset::CodeSets &sets, const SQLCHAR *text, SQLLEN length, std::wstring &out)
{
    return codeset::fromClient(sets, narrowText(text, length), out);
}

std::wstring narrowBytes(const SQLCHAR *text, SQLLEN length) { return codeset::fromBytes(narrowText(text, length)); }

int32_t wideArgument(int32_t form, const SQLWCHAR *text, SQLLEN length, std::wstring &out)
{
    // Other negative lengths become 0, so only SQL_NTS reaches fromApp as a negative number.
    return codeset::fromApp(form, text, length == SQL_NTS ? -1 : (length < 0 ? 0 : static_cast<long>(length)), out);
}

bool narrowResult(const codeset::CodeSets &sets, std::wstring_view text, SQLCHAR *buffer, SQLLEN room, SQLLEN &full)
{
    // Character by character, so that a cut falls between characters and an unmapped one costs only itself.
    std::vector<char> narrow;
    std::string one;
    size_t fits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (codeset::toClient(sets, text.substr(i, 1), one) != 0)
            one.assign(1, '?');
        narrow.insert(narrow.end(), one.begin(), one.end());
        // One byte is kept for the terminator. With room 4 and three characters of 2 bytes, the
        // sizes 2, 4 and 6 meet a limit of 3, so fits stays at 2 while full becomes 6.
        if (room > 0 && narrow.size() <= static_cast<size_t>(room - 1))
            fits = narrow.size();
    }
    full = static_cast<SQLLEN>(narrow.size());
    // Nothing can be written, but full is already set. The answer still counts the terminator: 5
    // bytes of text are cut at room 5 and not at room 6.
    if (buffer == nullptr || room <= 0)
        return room <= static_cast<SQLLEN>(narrow.size());
    if (fits > 0)
        std::memcpy(buffer, narrow.data(), fits);
    buffer[fits] = '\0';
    return fits < narrow.size();
}

bool wideResult(int32_t form, std::wstring_view text, void *buffer, SQLLEN room, SQLLEN &full)
{
    long whole = 0;
    bool cut = false;
    codeset::toApp(form, text, buffer, static_cast<long>(room), whole, cut);
    full = whole;
    return cut;
}

}  // namespace odbc
