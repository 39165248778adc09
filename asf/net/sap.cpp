/*
 * The Service Advertising Protocol exchange over IPX datagram endpoints: a listener advertises its
 * service (and re-advertises every 59 seconds on the alarm signal, withdraws on the termination
 * signal); a requester broadcasts a query and reads responses until a server of the name answers.
 *
 * The two handlers only send the prepared datagram, re-arm the timer, and close the endpoint: all of it
 * async-signal-safe (the IPX layer's datagram send and close are).
 */
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "asf/net/spxcodec.h"
#include "asf/net/spxdriver.h"
#include "platform/tli.h"

namespace {

constexpr int32_t kSearchWaitMs = 10000;
constexpr unsigned kReadvertiseSeconds = 59;

// The one advertisement of this process, kept from the first broadcast to the withdrawal.
struct SapDInfo {
    int fd = -1;
    spx::IpxAddr dest{};
    unsigned char option = 0;
    std::array<uint8_t, spx::kAdvertisementLen> payload{};
    volatile sig_atomic_t failedSends = 0;
};
SapDInfo sapDInfo;

// A datagram endpoint bound at a free socket, or -1.
int openDatagramEndpoint()
{
    int fd = tsn_t_open("/dev/mipx", 2, nullptr);
    if (fd < 0)
        return -1;
    char want[spx::kIpxAddrLen] = {}, got[spx::kIpxAddrLen] = {};
    struct tsn_t_bind req = {{spx::kIpxAddrLen, spx::kIpxAddrLen, want}, 0};
    struct tsn_t_bind ret = {{spx::kIpxAddrLen, spx::kIpxAddrLen, got}, 0};
    if (tsn_t_bind(fd, &req, &ret) != 0) {
        tsn_t_close(fd);
        return -1;
    }
    return fd;
}

void closeDatagramEndpoint(int fd)
{
    tsn_t_unbind(fd);
    tsn_t_close(fd);
}

int sendTo(int fd, const spx::IpxAddr &dest, const uint8_t *data, size_t size, unsigned char *option)
{
    tsn_t_unitdata ud = {};
    ud.addr = {spx::kIpxAddrLen, spx::kIpxAddrLen, reinterpret_cast<char *>(const_cast<uint8_t *>(dest.data()))};
    ud.opt = {1, 1, reinterpret_cast<char *>(option)};
    ud.udata = {static_cast<unsigned>(size), static_cast<unsigned>(size),
                reinterpret_cast<char *>(const_cast<uint8_t *>(data))};
    return tsn_t_sndudata(fd, &ud);
}

long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Broadcasts a query for the server type and reads responses until `matches` accepts an entry or the
// time-out passes. An interrupted wait goes on with the time left when `restartOnSignal`.
template <typename Match>
int32_t search(uint16_t servertype, int32_t timeoutms, bool restartOnSignal, Match matches)
{
    int fd = openDatagramEndpoint();
    if (fd < 0)
        return -1;
    unsigned char option = 0;
    auto query = spx::encodeQuery(servertype);
    if (sendTo(fd, spx::kSapBroadcast, query.data(), query.size(), &option) != 0) {
        closeDatagramEndpoint(fd);
        return -1;
    }
    long long start = nowMs();
    int32_t found = -1;
    for (;;) {
        long long left = timeoutms - (nowMs() - start);
        if (left < 0)
            break;
        pollfd pfd = {fd, POLLIN | POLLPRI, 0};
        int n = poll(&pfd, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR && restartOnSignal)
            continue;
        if (n <= 0 || pfd.revents != POLLIN)
            break;
        uint8_t data[spx::kDatagramMax];
        char from[spx::kIpxAddrLen];
        tsn_t_unitdata ud = {};
        ud.addr = {sizeof from, 0, from};
        ud.udata = {sizeof data, 0, reinterpret_cast<char *>(data)};
        int flags = 0;
        if (tsn_t_rcvudata(fd, &ud, &flags) != 0)
            break;
        bool matched = false;
        for (const spx::SapEntry &entry : spx::decodeResponse(data, ud.udata.len)) {
            if (matches(entry)) {
                matched = true;
                break;
            }
        }
        if (matched) {
            found = 0;
            break;
        }
    }
    closeDatagramEndpoint(fd);
    return found;
}

void onAlarm(int) { sap_readvertise(); }

void setHandler(int sig, void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void armReadvertising()
{
    setHandler(SIGALRM, onAlarm);
    alarm(kReadvertiseSeconds);
}

}  // namespace

extern "C" {

int32_t sap_broadcast(const char *name, uint16_t servertype, const unsigned char *ipx, uint16_t hops, int32_t first)
{
    if (first) {
        if (!name || !*name || !ipx)
            return -1;
        if (sapDInfo.fd >= 0)
            closeDatagramEndpoint(sapDInfo.fd);
        sapDInfo.fd = -1;   // a timer signal until the new endpoint is open finds nothing to send
        sapDInfo.fd = openDatagramEndpoint();
        if (sapDInfo.fd < 0)
            return -1;
        sapDInfo.dest = spx::kSapBroadcast;
        sapDInfo.option = 0;
        spx::IpxAddr addr;
        memcpy(addr.data(), ipx, addr.size());
        sapDInfo.payload = spx::encodeAdvertisement(name, servertype, addr, hops);
    }
    // Without an endpoint (never advertised, or withdrawn) there is nothing to send.
    if (sapDInfo.fd < 0)
        return 0;
    sapDInfo.payload[spx::kAdvertisementLen - 2] = static_cast<uint8_t>(hops >> 8);
    sapDInfo.payload[spx::kAdvertisementLen - 1] = static_cast<uint8_t>(hops);
    if (sendTo(sapDInfo.fd, sapDInfo.dest, sapDInfo.payload.data(), sapDInfo.payload.size(), &sapDInfo.option) != 0)
        sapDInfo.failedSends = sapDInfo.failedSends + 1;
    if (hops == spx::kHopsWithdrawing) {
        closeDatagramEndpoint(sapDInfo.fd);
        sapDInfo.fd = -1;
    }
    return 0;
}

int32_t sap_advertise(const char *name, uint16_t servertype, const unsigned char *ipx)
{
    if (!name)
        return -1;
    char taken[spx::kNameMax + 1] = {};
    strncpy(taken, name, spx::kNameMax);
    if (sap_getaddress(taken, servertype, kSearchWaitMs, nullptr) == 0)
        return -1;
    return sap_resume(name, servertype, ipx);
}

int32_t sap_resume(const char *name, uint16_t servertype, const unsigned char *ipx)
{
    if (sap_broadcast(name, servertype, ipx, spx::kHopsAdvertising, 1) != 0)
        return -1;
    armReadvertising();
    setHandler(SIGTERM, deadver_sighand);
    return 0;
}

void sap_suspend(void)
{
    alarm(0);
}

int32_t sap_readvertise(void)
{
    int saved = errno;
    sap_broadcast(nullptr, 0, nullptr, spx::kHopsAdvertising, 0);
    armReadvertising();
    errno = saved;
    return 0;
}

int32_t sap_deadvertise(void)
{
    setHandler(SIGALRM, SIG_IGN);
    alarm(0);
    if (sapDInfo.fd < 0)
        return -1;
    return sap_broadcast(nullptr, 0, nullptr, spx::kHopsWithdrawing, 0);
}

void deadver_sighand(int)
{
    sap_deadvertise();
    _exit(0);
}

int32_t sap_getaddress(char *name, uint16_t servertype, int32_t timeoutms, unsigned char *out)
{
    if (!name)
        return -1;
    std::string wanted = spx::sapName(name);
    // The caller's name is shifted to upper case in place, as the search compares it.
    memcpy(name, wanted.c_str(), wanted.size());
    return search(servertype, timeoutms, true, [&](const spx::SapEntry &entry) {
        if (!spx::entryNamesService(entry, wanted, servertype))
            return false;
        if (out)
            memcpy(out, entry.addr.data(), entry.addr.size());
        return true;
    });
}

int32_t sap_fsname(const unsigned char *ipx, int32_t timeoutms, char *out)
{
    if (!ipx || !out)
        return -1;
    spx::IpxAddr peer;
    memcpy(peer.data(), ipx, peer.size());
    return search(spx::kFileServer, timeoutms, false, [&](const spx::SapEntry &entry) {
        if (!spx::entryIsFileServerOf(entry, peer))
            return false;
        memcpy(out, entry.name.c_str(), entry.name.size() + 1);
        return true;
    });
}

}  // extern "C"
