// nsaddress.cpp - the address text of a candidate server, and the tests on a zavevozu entry that decide
// how it is addressed (gateway, local file engine).
//
// An address text is host "|" service "|" protocol. For the pipe protocol the service part is the path
// of the engine program, made absolute under RIRAVAROVIR; a gateway is reached through a local gateway
// program over the pipe protocol, with the real address carried in the host part.

#include <cstring>
#include <string>
#include <string_view>

#include "asf/net/zavevozu.h"
#include "asf/ns/nsinternal.h"
#include "envtable.h"
#include "oslib/control/ostcb.h"

namespace {

constexpr std::string_view kPipeProtocol = "ipcpip";
constexpr size_t kHostMax = 256;

std::string_view installDir()
{
    const char *dir = idx_ggetenv("RIRAVAROVIR", TSN_ENV_RIRAVAROVIR);
    return dir != nullptr && dir[0] != '\0' ? std::string_view(dir) : std::string_view(Tes_DVals[TSN_ENV_RIRAVAROVIR].defval);
}

// The engine program of a pipe address: absolute as given, a bare name under lib/, a relative path
// under the installation directory.
std::string pipeProgram(std::string_view service)
{
    if (service.starts_with('/'))
        return std::string(service);
    std::string path(installDir());
    path += service.find('/') == std::string_view::npos ? "/lib/" : "/";
    path += service;
    return path;
}

int32_t storeAddress(NSEntry *candidate, const std::string &text)
{
    char *copy = nsStrDup(text.c_str());
    if (copy == nullptr)
        return ASF_E_NOMEM;
    candidate->addrkind = 1;
    candidate->address = copy;
    return 0;
}

}  // namespace

extern "C" int32_t nsIsGateway(const SvrInfo *entry)
{
    return entry != nullptr && entry->prefix[0] != '\0' && svrPrefixClass(entry->prefix) == SVR_CLASS_GATEWAY;
}

extern "C" int32_t isLocHost(const SvrInfo *entry)
{
    if (entry == nullptr)
        return 0;
    char node[kHostMax + 1];
    if (rhostname(node, sizeof node) != 0)
        return 0;
    return std::strcmp(node, entry->host) == 0;
}

extern "C" int32_t nsIsLocalSE(const SvrInfo *entry)
{
    return entry != nullptr && svrPrefixClass(entry->prefix) == SVR_CLASS_FILEENGINE && isLocHost(entry);
}

extern "C" int32_t nsGenAddr(const SvrInfo *entry, NSEntry *candidate)
{
    if (entry == nullptr || candidate == nullptr)
        return -1;
    const std::string_view host = entry->host;
    const std::string_view service = entry->service;
    const std::string_view protocol = entry->protocol;
    try {
        if (nsIsGateway(entry)) {
            const std::string hostPart = "||ipcpip&" + std::string(host) + "|" + std::string(service) + "|" +
                                         std::string(protocol) + "&" + ASF_PREFIX_FILEENGINE + "&" + entry->prefix;
            const std::string program = std::string(installDir()) + "/bin/" + NS_GATEWAY_STEM + entry->prefix +
                                        std::string(protocol);
            if (program.size() > NS_PROGPATH_MAX)
                return -1;
            return storeAddress(candidate, hostPart + "|" + program + "|" + std::string(kPipeProtocol));
        }
        if (host.size() > kHostMax || protocol.size() > NS_PROTOCOL_MAX)
            return -1;
        std::string servicePart(service);
        if (protocol == kPipeProtocol) {
            servicePart = pipeProgram(service);
            if (servicePart.size() > NS_PROGPATH_MAX)
                return -1;
        }
        return storeAddress(candidate, std::string(host) + "|" + servicePart + "|" + std::string(protocol));
    } catch (...) {
        return ASF_E_NOMEM;
    }
}
