/*
 * TCP addressing and socket options of the TCP driver.
 *
 * An address text is "host|service|protocol": the host is a name, dotted digits, or "*" (any address
 * for a listener); the service a port number or a name of the services database. The text given back
 * for an accepted connection names the peer "localhost", "WILDCARD", the local host, its name found by
 * address, or its dotted address.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asf.h"
#include "asf/net/tcpdriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "oslib/hosts/hostlookup.h"
#include "oslib/control/ostcb.h"

namespace {

// Carries a TCP address between its forms: the text of a connect or listen, the tladdr record, the
// sockaddr_in of the socket calls and the text that names a peer. The record holds the IPv4
// address in network byte order and the port in host byte order, and the conversions here rely on
// that. Failures in the text conversions go through driver_error and return -1. The option
// functions set and read socket options, noting in the connection's flags those that took effect.
constexpr size_t kAddrTextMax = 399;
constexpr uint32_t kLoopback = 0x7f000001;

void setErrText(svcexec *st, std::string_view text)
{
    if (!st)
        return;
    size_t n = text.size() < sizeof st->errstr - 1 ? text.size() : sizeof st->errstr - 1;
    memcpy(st->errstr, text.data(), n);
    st->errstr[n] = '\0';
}

// An option holds when it can be set and reads back as the value asked for.
bool setOption(int fd, int level, int name, int value)
{
    if (setsockopt(fd, level, name, &value, sizeof value) != 0)
        return false;
    int got = 0;
    socklen_t len = sizeof got;
    // Only on or off is compared, because the system may report a set flag as another non-zero
    // value.
    return getsockopt(fd, level, name, &got, &len) == 0 && (got != 0) == (value != 0);
}

bool setLinger(int fd, int seconds)
{
    struct linger lg = {1, seconds};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0)
        return false;
    struct linger got = {};
    socklen_t len = sizeof got;
    return getsockopt(fd, SOL_SOCKET, SO_LINGER, &got, &len) == 0 && got.l_onoff && got.l_linger == seconds;
}

// Parses a port number of the address text; false when it is not one.
bool parsePort(std::string_view digits, uint32_t &port)
{
    // Five digits at most keep the sum far from overflow; 65536 to 99999 then fail the next test.
    // The caller must already know that the characters are digits.
    if (digits.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535)
        return false;
    port = value;
    return true;
}

}  // namespace

extern "C" {

int32_t isipaddr(const char *text)
{
    // Tests the characters only: "1.2" and an empty text pass too, and inet_aton has the last word
    // in tcpcons2tladdr.
    if (!text)
        return 0;
    for (; *text; ++text)
        if (!qzisdigit(*text) && *text != '.')
            return 0;
    return 1;
}

// 15 is 13 with the bit of value 2 added, so the argument decides that one bit.
uint32_t net_setoptions(uint32_t keepalive) { return keepalive ? 15u : 13u; }

int32_t tcpcons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *nc)
{
    if (!text || !addr || strlen(text) > kAddrTextMax) {
        driver_error(st, errnum::kBadAddress, 0);
        return -1;
    }
    std::string_view all = text;
    // Splitting at the last and the first bar leaves the service in the middle: "db1|5000|tlitcp"
    // gives "db1" and "5000". The protocol part is not looked at.
    size_t lastBar = all.rfind('|');
    if (lastBar == std::string_view::npos) {
        driver_error(st, errnum::kBadAddress, 0);
        return -1;
    }
    std::string_view hostService = all.substr(0, lastBar);
    size_t firstBar = hostService.find('|');
    if (firstBar == std::string_view::npos) {
        driver_error(st, errnum::kBadAddress, 0);
        return -1;
    }
    std::string host(hostService.substr(0, firstBar));
    std::string service(hostService.substr(firstBar + 1));

    uint32_t port = 0;
    // An empty service is no error: binding port 0 lets the system choose one.
    if (service.empty())
        port = 0;
    else if (isstrdigit(service.c_str())) {
        if (!parsePort(service, port)) {
            driver_error(st, errnum::kNoService, 0);
            setErrText(st, service);
            return -1;
        }
    } else {
        osservent se{};
        if (_osgetservbyname(service.c_str(), "tcp", &se) != 0) {
            driver_error(st, errnum::kNoService, errno);
            setErrText(st, service);
            return -1;
        }
        port = ntohs(static_cast<uint16_t>(se.port));
    }
    // Stored before the host is resolved, so a failure below leaves the record with the new port
    // and its old address.
    addr->port = port;

    // For a listener the star means any address and the rest of the host is ignored. Otherwise
    // only the star is dropped: "*db1" is looked up as "db1".
    if (!host.empty() && host.front() == '*') {
        if (nc && (nc->flags & NC_LISTENER)) {
            addr->inaddr = 0;
            return 0;
        }
        host.erase(0, 1);
    }
    if (isipaddr(host.c_str())) {
        struct in_addr in;
        // A text of digits and dots that is no address is refused, not dialled as 255.255.255.255.
        if (inet_aton(host.c_str(), &in) == 0) {
            driver_error(st, errnum::kNoHost, 0);
            setErrText(st, host);
            return -1;
        }
        addr->inaddr = in.s_addr;
        return 0;
    }
    oshostent he{};
    // Exactly four address bytes are copied below, so a result of another length counts as host
    // not found.
    if (_osgethostbyname(host.c_str(), &he) != 0 || he.addrlen != 4) {
        driver_error(st, errnum::kNoHost, 0);
        setErrText(st, host);
        return -1;
    }
    memcpy(&addr->inaddr, he.addr, 4);
    return 0;
}

int32_t tcptladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, svcexec *st)
{
    if (!addr || !info || !nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    bool madeInfo = false;
    if (!*info) {
        *info = static_cast<tlconinfo *>(meAlloc(1, sizeof(tlconinfo)));
        if (!*info)
            return driver_error(st, ASF_E_NOMEM, errno), -1;
        madeInfo = true;
    }
    auto *rec = static_cast<tladdrrec *>(meAlloc(1, sizeof(tladdrrec)));
    if (!rec) {
        // Kept now, since meFree may change errno.
        int err = errno;
        if (madeInfo) {
            meFree(1, *info);
            *info = nullptr;
        }
        return driver_error(st, ASF_E_NOMEM, err), -1;
    }

    std::string host;
    int32_t kind = 8;
    if (ntohl(addr->inaddr) == kLoopback)
        host = "localhost";
    else if (addr->inaddr == 0)
        host = "WILDCARD";
    else if (addr->inaddr == nc->local.inaddr && addr->inaddr == nc->remote.inaddr) {
        // The address is both ends of the connection, so the peer is on this host and the host's
        // own name serves without an address lookup.
        char name[257];
        if (rhostname(name, sizeof name) != 0) {
            meFree(1, rec);
            if (madeInfo) {
                meFree(1, *info);
                *info = nullptr;
            }
            return driver_error(st, ASF_E_NOMEM, errno), -1;
        }
        host = name;
    } else {
        oshostent he{};
        if (_osgethostbyaddr(&addr->inaddr, 4, AF_INET, &he) == 0) {
            host = he.name;
        } else {
            // A failed lookup is no error; the dotted address replaces the name and the kind
            // changes with it.
            struct in_addr in;
            in.s_addr = addr->inaddr;
            char dotted[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &in, dotted, sizeof dotted);
            host = dotted;
            kind = 2;
        }
    }
    rec->kind = kind;
    snprintf(rec->text, sizeof rec->text, "%s|%d|%s", host.c_str(), static_cast<int>(addr->port & 0xffff),
             nc->protoname ? nc->protoname : "");
    // The old record is released only once the new one is complete, so a failure above leaves the
    // caller's text as it was.
    if ((*info)->addr)
        meFree(1, (*info)->addr);
    (*info)->addr = rec;
    return 0;
}

int32_t tladdr2sockaddr_in(const tladdr *addr, void *sin)
{
    if (!addr || !sin)
        return -1;
    struct sockaddr_in s;
    memset(&s, 0, sizeof s);
    s.sin_family = AF_INET;
    s.sin_port = htons(static_cast<uint16_t>(addr->port & 0xffff));
    s.sin_addr.s_addr = addr->inaddr;
    // Copied as bytes, so `sin` need not be aligned, but it must have room for a whole
    // sockaddr_in.
    memcpy(sin, &s, sizeof s);
    return 0;
}

int32_t sockaddr_in2tladdr(const void *sin, tladdr *addr)
{
    if (!sin || !addr)
        return -1;
    struct sockaddr_in s;
    memcpy(&s, sin, sizeof s);
    addr->inaddr = s.sin_addr.s_addr;
    addr->port = ntohs(s.sin_port);
    return 0;
}

int32_t tlitcp_load_addr(const tladdr *addr, tlnetbuf *addrbuf, tlnetbuf *second)
{
    if (addr) {
        struct sockaddr_in s;
        tladdr2sockaddr_in(addr, &s);
        if (addrbuf && addrbuf->buf) {
            // The former maxlen is overwritten, not consulted, so the buffer must already have
            // room for a sockaddr_in.
            addrbuf->maxlen = addrbuf->len = sizeof s;
            memcpy(addrbuf->buf, &s, sizeof s);
        }
    }
    // This one gets its sizes only, no address bytes.
    if (second)
        second->maxlen = second->len = sizeof(struct sockaddr_in);
    return 0;
}

int32_t tlitcpport_bind(const tlnetbuf *requested, const tlnetbuf *returned, const tladdr *)
{
    if (!requested || !returned || !requested->buf || !returned->buf)
        return -1;
    struct sockaddr_in want, got;
    memcpy(&want, requested->buf, sizeof want);
    memcpy(&got, returned->buf, sizeof got);
    // Port 0 asks the system for any free port: whatever it grants is the port asked for.
    if (want.sin_port == 0)
        return 0;
    // Both ports are in network order, so they compare unconverted; the addresses are not
    // compared. Asked for 5000 and granted 5001 gives -1.
    return want.sin_port == got.sin_port ? 0 : -1;
}

int32_t tlitcp_setopts(netctx *nc, int32_t fd, uint32_t mask)
{
    if (!nc)
        return 0;
    if ((mask & TLI_OPT_NODELAY) && setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1))
        nc->flags |= NC_NODELAY;
    // Set whatever the mask says, so that a listener can bind its port again while old connections
    // are in TIME_WAIT. An option that fails leaves its flag untouched but does not fail the call.
    setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    if ((mask & TLI_OPT_KEEPALIVE) && setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1))
        nc->flags |= NC_KEEPALIVE;
    if ((mask & TLI_OPT_LINGER) && setLinger(fd, TLI_LINGER_S))
        nc->flags |= NC_LINGER;
    return 0;
}

int32_t tlitcp_getopts(netctx *, int32_t fd, uint32_t which)
{
    int value = 0;
    socklen_t len = sizeof value;
    // One option per call: the first bit matched in this order wins. Linger gives its seconds, the
    // others the option's value, and -1 means the read failed.
    if (which & TLI_OPT_NODELAY)
        return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &len) == 0 ? value : -1;
    if (which & TLI_OPT_KEEPALIVE)
        return getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, &len) == 0 ? value : -1;
    if (which & TLI_OPT_LINGER) {
        struct linger lg = {};
        len = sizeof lg;
        return getsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, &len) == 0 ? lg.l_linger : -1;
    }
    return 16;
}

int32_t tcptladdr2netf(const tladdr *addr, char *out, netctx *nc)
{
    if (!addr || !out)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&addr->inaddr);
    char proto[9] = "";
    if (nc && nc->protoname)
        snprintf(proto, sizeof proto, "%s", nc->protoname);
    // The address bytes lie in network order, so printing them in memory order gives the usual
    // dotted form on any machine. The longest result is 15 + 1 + 5 + 1 + 8 characters and a
    // terminator, so `out` needs 31 bytes.
    sprintf(out, "%u.%u.%u.%u.%c%d%c%s", bytes[0], bytes[1], bytes[2], bytes[3], '|',
            static_cast<int>(addr->port & 0xffff), '|', proto);
    return 0;
}

}  // extern "C"
