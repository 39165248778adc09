// svrinfo.cpp - a zavevozu entry: its network type, its server-kind prefix and its validity.
//
// A network type is a server-kind prefix followed by a six-letter protocol ("sv" + "tlitcp"). The nine
// prefixes fall into four classes:
//
//   file engine     fe                  a local engine working on database files
//   server engine   sv, svd             a database server reached over a transport
//   direct          dr, drs             a server reached directly at its address
//   gateway         gw, gwd, gwo, gwx   a gateway, started as a local program

#include <array>
#include <cstring>
#include <string_view>

#include "asf/net/zavevozu.h"

namespace {

struct PrefixRow {
    std::string_view prefix;
    svr_prefix_class cls;
};

constexpr std::array<PrefixRow, 9> kPrefixes{{
    {ASF_PREFIX_FILEENGINE, SVR_CLASS_FILEENGINE},
    {"sv", SVR_CLASS_SERVERENGINE},
    {"svd", SVR_CLASS_SERVERENGINE},
    {"dr", SVR_CLASS_DIRECT},
    {"drs", SVR_CLASS_DIRECT},
    {"gw", SVR_CLASS_GATEWAY},
    {"gwd", SVR_CLASS_GATEWAY},
    {"gwo", SVR_CLASS_GATEWAY},
    {"gwx", SVR_CLASS_GATEWAY},
}};

bool isDash(const char *field)
{
    return std::strcmp(field, "-") == 0;
}

}  // namespace

extern "C" svr_prefix_class svrPrefixClass(const char *prefix)
{
    if (prefix == nullptr)
        return SVR_CLASS_NONE;
    const std::string_view p(prefix, strnlen(prefix, SVR_PREFIX_LEN));
    for (const PrefixRow &row : kPrefixes)
        if (row.prefix == p)
            return row.cls;
    return SVR_CLASS_NONE;
}

extern "C" void initSvrInfo(SvrInfo *entry)
{
    if (entry != nullptr)
        std::memset(entry, 0, sizeof *entry);
}

extern "C" int chkSvrInfo(const SvrInfo *entry)
{
    if (entry == nullptr || entry->name[0] == '\0')
        return -1;
    if (isDash(entry->nettype) || isDash(entry->host) || isDash(entry->service))
        return 0;
    if (entry->nettype[0] == '\0' || entry->prefix[0] == '\0' || entry->protocol[0] == '\0' ||
        entry->host[0] == '\0' || entry->service[0] == '\0')
        return -1;
    switch (svrPrefixClass(entry->prefix)) {
    case SVR_CLASS_DIRECT:
    case SVR_CLASS_GATEWAY:
        return 0;
    case SVR_CLASS_FILEENGINE:
    case SVR_CLASS_SERVERENGINE:
        return std::strcmp(entry->protocol, "applu6") == 0 ? -1 : 0;
    default:
        return -1;
    }
}

extern "C" int ASF_ChkSvrInfo(const SvrInfo *entry)
{
    return chkSvrInfo(entry);
}
