// ConfigDSN and ConfigDSNW: add, change or remove a data source for the installer.
#include <odbcinst.h>

#include <memory>
#include <string>

#include "odbc/connection/dsn.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/handles/codeset.h"

using namespace odbc;

namespace {

constexpr WORD kAdd = ODBC_ADD_DSN, kRemove = ODBC_REMOVE_DSN;

// The attribute list (pairs ended by NUL, the list by a second NUL) as one ';'-separated string; false
// when it is longer than a connection string may be.
bool joinAttributes(const std::wstring &list, std::wstring &out)
{
    out.clear();
    size_t at = 0;
    while (at < list.size() && list[at] != L'\0') {
        size_t end = list.find(L'\0', at);
        if (end == std::wstring::npos)
            end = list.size();
        out.append(list, at, end - at);
        out += L';';
        at = end + 1;
    }
    return out.size() <= kConnStringMax;
}

BOOL configure(WORD request, const std::wstring &driver, const std::wstring &attributes)
{
    std::wstring joined;
    if (!joinAttributes(attributes, joined))
        return 0;
    std::wstring dsn;
    int32_t word = 0;
    getDlgValue(nullptr, joined, L"DSN", dsn, word);
    if (request == kRemove)
        return !dsn.empty() && removeDsnSection(dsn) ? 1 : 0;
    auto info = std::make_unique<ConnInfo>();
    if (!dsn.empty())
        loadDsn(nullptr, *info, dsn, word);
    if (processDlgString(nullptr, *info, joined, word) < 0)
        return 0;
    if (!setField(info->dsn, dsn))
        return 0;
    if (request == kAdd) {
        info->optimize_autocommit = 1;
        info->fetch_buffer_size = kDefaultFetchBufferSize;
    }
    const wchar_t *required[] = {info->dsn, info->database, info->server, info->host, info->service, info->protocol};
    for (const wchar_t *value : required) {
        if (value[0] == L'\0')
            return 0;
    }
    if (!writeDsnSection(dsn, driver))
        return 0;
    storeDsn(*info, dsn);
    return 1;
}

// A NUL-separated list of narrow or wide texts, up to its closing double NUL.
template <typename Char>
size_t listLength(const Char *list)
{
    if (list == nullptr)
        return 0;
    size_t n = 0;
    while (!(list[n] == 0 && (n == 0 || list[n - 1] == 0)))
        ++n;
    return n;
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes)
{
    std::string list(attributes != nullptr ? attributes : "", listLength(attributes));
    return configure(request, codeset::fromBytes(driver != nullptr ? driver : ""), codeset::fromBytes(list));
}

TSN_ODBC_EXPORT BOOL INSTAPI ConfigDSNW(HWND, WORD request, LPCWSTR driver, LPCWSTR attributes)
{
    std::wstring d, a;
    if (driver != nullptr && codeset::fromApp(kFormUcs2, driver, -1, d) != 0)
        return 0;
    if (attributes != nullptr && codeset::fromApp(kFormUcs2, attributes, static_cast<long>(listLength(attributes)), a) != 0)
        return 0;
    return configure(request, d, a);
}

}  // extern "C"
