/*
 * Host, service and netgroup lookup with retries of transient resolver failures.
 *
 * A resolver that answers "try again" is called up to 31 times, with a one-second pause before each of
 * the 18th to 31st calls (14 seconds in all). A clean "not found" is final at once.
 */
#include "oslib/hosts/hostlookup.h"

#include <netdb.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "oslib/control/hookdefaults.h"
#include "oslib/control/ostcb.h"

namespace {

struct hostent *systemGetHostByName(const char *name, int *herr)
{
    struct hostent *he = gethostbyname(name);
    if (!he && herr)
        *herr = h_errno;
    return he;
}

struct hostent *systemGetHostByAddr(const void *addr, socklen_t len, int type)
{
    return gethostbyaddr(addr, len, type);
}

unsigned systemSleep(unsigned seconds) { return static_cast<unsigned>(tsnOS_sleep(static_cast<int>(seconds))); }

struct servent *systemGetServByPort(int port, const char *proto) { return getservbyport(port, proto); }

osresolver systemResolver()
{
    osresolver r{};
    r.gethostbyname = systemGetHostByName;
    r.gethostbyaddr = systemGetHostByAddr;
    r.getservbyname = getservbyname;
    r.getservbyport = systemGetServByPort;
    r.innetgr = innetgr;
    r.sleep = systemSleep;
    return r;
}

osresolver &currentResolver()
{
    static osresolver r = systemResolver();
    return r;
}

template <size_t N> void copyField(char (&dst)[N], const char *src)
{
    std::string_view text = src ? src : "";
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Calls `attempt` until it succeeds, it reports a failure that is not transient, or 31 calls are made;
// the 18th to 31st calls are each preceded by a one-second pause.
template <typename Attempt> bool withRetries(Attempt attempt)
{
    for (int call = 1; call <= OS_LOOKUPCALLS; ++call) {
        if (call >= OS_LOOKUPFIRSTPAUSE)
            _osresolver()->sleep(1);
        bool transient = false;
        if (attempt(transient))
            return true;
        if (!transient)
            return false;
    }
    return false;
}

// Looks the host up and copies what fits of the first address; false when the lookup fails for good or
// the address does not fit the record.
bool resolveHost(const char *name, oshostent *he, bool withName)
{
    struct hostent *found = nullptr;
    bool ok = withRetries([&](bool &transient) {
        int herr = 0;
        found = tsn_gethostbyname(name, nullptr, nullptr, &herr);
        transient = !found && herr == TRY_AGAIN;
        return found != nullptr;
    });
    if (!ok || !found->h_addr_list || !found->h_addr_list[0])
        return false;
    if (found->h_length < 0 || found->h_length > OS_HOSTADDRLEN)
        return false;
    if (withName)
        copyField(he->name, found->h_name);
    he->addrtype = found->h_addrtype;
    he->addrlen = found->h_length;
    memcpy(he->addr, found->h_addr_list[0], static_cast<size_t>(found->h_length));
    return true;
}

// The services database answers "not found" with errno left at 0; only a resolver that reports EAGAIN
// is asked again.
bool resolveService(const char *name, const char *proto, osservent *se, bool withNames)
{
    struct servent *found = nullptr;
    bool ok = withRetries([&](bool &transient) {
        errno = 0;
        found = tsn_getservbyname(name, proto, nullptr, nullptr);
        transient = !found && errno == EAGAIN;
        return found != nullptr;
    });
    if (!ok)
        return false;
    se->port = found->s_port;
    if (withNames) {
        copyField(se->name, found->s_name);
        copyField(se->proto, found->s_proto);
    }
    return true;
}

const char *anyIfEmpty(const char *field) { return field && *field ? field : nullptr; }

}  // namespace

extern "C" {

void _ossetresolver(const osresolver *r)
{
    currentResolver() = tsn::os::withSystemDefaults(r, systemResolver(), &osresolver::gethostbyname,
                                                    &osresolver::gethostbyaddr, &osresolver::getservbyname,
                                                    &osresolver::getservbyport, &osresolver::innetgr,
                                                    &osresolver::sleep);
}

const osresolver *_osresolver(void) { return &currentResolver(); }

struct hostent *tsn_gethostbyname(const char *name, struct hostent *, char *, int *herr)
{
    if (!name)
        return nullptr;
    return _osresolver()->gethostbyname(name, herr);
}

struct hostent *tsn_gethostbyaddr(const void *addr, int len, int type, struct hostent *, char *)
{
    if (!addr || len < 0)
        return nullptr;
    return _osresolver()->gethostbyaddr(addr, static_cast<socklen_t>(len), type);
}

struct servent *tsn_getservbyname(const char *name, const char *proto, struct servent *, char *)
{
    if (!name)
        return nullptr;
    return _osresolver()->getservbyname(name, proto);
}

struct servent *tsn_getservbyport(int port, const char *proto) { return _osresolver()->getservbyport(port, proto); }

char *tsn_strtok(char *s, const char *delim, char **save)
{
    // The reentrant form when the caller gives a save pointer: nothing here may share hidden state.
    if (save)
        return strtok_r(s, delim, save);
    return strtok(s, delim);
}

int _osgethostbyname(const char *name, oshostent *he)
{
    if (!name || !he)
        return -1;
    return resolveHost(name, he, true) ? 0 : -1;
}

int __osgethostbyname(oshostent *he)
{
    if (!he)
        return -1;
    return resolveHost(he->name, he, false) ? 0 : -1;
}

int _osgethostbyaddr(const void *addr, int len, int type, oshostent *he)
{
    if (!addr || !he || len < 0 || len > OS_HOSTADDRLEN)
        return -1;
    memcpy(he->addr, addr, static_cast<size_t>(len));
    he->addrlen = len;
    he->addrtype = type;
    return __osgethostbyaddr(he);
}

int __osgethostbyaddr(oshostent *he)
{
    if (!he || he->addrlen < 0 || he->addrlen > OS_HOSTADDRLEN)
        return -1;
    struct hostent *found = tsn_gethostbyaddr(he->addr, he->addrlen, he->addrtype, nullptr, nullptr);
    if (!found || !found->h_name)
        return -1;
    copyField(he->name, found->h_name);
    return 0;
}

int _osgetservbyname(const char *name, const char *proto, osservent *se)
{
    if (!name || !se)
        return -1;
    return resolveService(name, proto, se, true) ? 0 : -1;
}

int __osgetservbyname(osservent *se)
{
    if (!se)
        return -1;
    return resolveService(se->name, anyIfEmpty(se->proto), se, false) ? 0 : -1;
}

int _osinnetgr(const char *netgroup, const char *host, const char *user, const char *domain, osnetgr *ng)
{
    if (!ng)
        return 0;
    errno = 0;
    ng->result = (netgroup && _osresolver()->innetgr(netgroup, host, user, domain)) ? 1 : 0;
    return 0;
}

int __osinnetgr(osnetgr *ng)
{
    if (!ng)
        return 0;
    return _osinnetgr(ng->netgroup, anyIfEmpty(ng->host), anyIfEmpty(ng->user), anyIfEmpty(ng->domain), ng);
}

}  // extern "C"
