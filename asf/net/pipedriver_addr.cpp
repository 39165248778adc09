/*
 * Addresses of the pipe driver: the text "host|program|ipcpip" parsed into the program path and the
 * engine's argument vector, and the local address text of a pipe connection.
 */
#include <string.h>

#include <cerrno>
#include <string_view>

#include "asf.h"
#include "asf/net/localaddr.h"
#include "asf/net/pipedriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"

namespace {

constexpr size_t kAddrTextMax = TL_ADDRTEXTLEN - 1;
constexpr size_t kProgramMax = 286;
constexpr size_t kServerMax = SVR_NAME_LEN;
constexpr std::string_view kLocalSuffix = "||ipcpip";

// The driver's address form: texts long enough for any address the layer accepts, and the argument
// vector that points into them.
struct PipeAddress {
    char host[kAddrTextMax + 1];
    char program[kProgramMax + 1];
    char server[kServerMax + 1];
    char *argv[4];
};

thread_local PipeAddress current;

void copyText(char *out, std::string_view text)
{
    memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

std::string_view baseName(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" {

int32_t pipecons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *nc)
{
    if (addr)
        memset(addr, 0, sizeof *addr);
    if (!text)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view address = text;
    // The protocol follows the last '|', the program the one before; the host is everything in front.
    size_t protoBar = address.rfind('|');
    if (address.size() > kAddrTextMax || protoBar == std::string_view::npos || protoBar == 0)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    size_t programBar = address.rfind('|', protoBar - 1);
    if (programBar == std::string_view::npos)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view host = address.substr(0, programBar);
    std::string_view program = address.substr(programBar + 1, protoBar - programBar - 1);
    if (host.empty() || program.empty() || program.size() > kProgramMax)
        return driver_error(st, errnum::kBadAddress, 0), -1;

    copyText(current.host, host);
    copyText(current.program, program);
    current.server[0] = '\0';
    // The base name is the tail of the program path; it stays valid as long as the path does.
    current.argv[0] = current.program + (program.size() - baseName(program).size());
    current.argv[1] = current.server;
    current.argv[2] = current.host;
    current.argv[3] = nullptr;
    if (nc) {
        nc->progpath = current.program;
        nc->argv = current.argv;
    }
    return 0;
}

int32_t pipetladdr2cons(const tladdr *, tlconinfo **info, netctx *, svcexec *st)
{
    return tsn::asf::net::localAddressRecord(info, kLocalSuffix, st);
}

}  // extern "C"

// The candidate's server name, the second argument of the engine (cut to a server name's length).
namespace pipedriver {
void setServerName(netctx *nc, std::string_view server)
{
    if (!nc || nc->argv != current.argv)
        return;
    copyText(current.server, server.substr(0, kServerMax));
}
}  // namespace pipedriver
