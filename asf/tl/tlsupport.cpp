/*
 * Support routines shared by the transport drivers: waiting on a descriptor, blocking mode, small file
 * routines on descriptors (open, read, rewind, close), the current user, the local-host test of an
 * address text, and the multibyte-aware search for the '@' of "database@server".
 */
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/tcpdriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "oslib/locale/charclass.h"
#include "oslib/hosts/hostlookup.h"
#include "oslib/control/ostcb.h"
#include "oslib/storedforms/padstr.h"
#include "oslib/hosts/users.h"

namespace {

// Gives the drivers small helpers around system calls and address texts. They keep no state of
// their own in this code; the blocking-mode pair shares the saved file flags and the flag bit in
// the connection record, so do_non_blocking must succeed before do_blocking is called. Result
// conventions differ: the wait reports a timeout as -1, while the search for '@' reports through a
// separate error value.
constexpr size_t kAddrTextMax = 399;

short pollEvents(int32_t kind)
{
    switch (kind) {
    case TL_POLL_IN: return POLLIN;
    case TL_POLL_OUT: return POLLOUT;
    case TL_POLL_INOUTPRI: return POLLIN | POLLPRI | POLLOUT;
    case TL_POLL_INPRI: return POLLIN | POLLPRI;
    case TL_POLL_OUTPRI: return POLLPRI | POLLOUT;
    default: return 0;
    }
}

}  // namespace

extern "C" {

// Polls one descriptor and returns 0 once an event is reported, or -1 on timeout or error. Nonzero
// seconds take precedence and milliseconds are then ignored; a negative time waits without limit.
// With both zero it returns 0 without polling.
int32_t sysv_select_poll(int32_t fd, int32_t seconds, int32_t milliseconds, int32_t kind)
{
    if (seconds == 0 && milliseconds == 0)
        return 0;
    time_t start = time(nullptr);
    if (start == static_cast<time_t>(-1))
        return -1;
    int64_t timeoutMs = seconds != 0 ? static_cast<int64_t>(seconds) * 1000 : milliseconds;
    if (timeoutMs > INT_MAX)
        timeoutMs = INT_MAX;
    int64_t timeoutSec = timeoutMs / 1000;
    struct pollfd pfd = {fd, pollEvents(kind), 0};
    int64_t wait = timeoutMs;
    for (;;) {
        errno = 0;
        int n = poll(&pfd, 1, static_cast<int>(wait));
        // poll also reports errors and hang-ups that were not asked for, so 0 means that the
        // descriptor needs attention, not that data is there.
        if (n > 0)
            return 0;
        if (n == 0 || errno != EINTR)
            return -1;
        time_t now = time(nullptr);
        if (now == static_cast<time_t>(-1))
            return -1;
        int64_t elapsed = static_cast<int64_t>(now - start);
        // Only an interrupted poll gets here, and elapsed time is counted in whole seconds. With
        // 2500 ms, an interrupt after 1 second leaves 1500 ms to wait, and one after 3 seconds
        // ends the wait, since 3 is more than 2.
        if (timeoutMs >= 0 && elapsed > timeoutSec)
            return -1;
        wait = timeoutMs < 0 ? -1 : timeoutMs - elapsed * 1000;
        if (timeoutMs >= 0 && wait < 0)
            wait = 0;
    }
}

int32_t do_non_blocking(netctx *nc, int32_t fd, svcexec *st)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl == -1 || fcntl(fd, F_SETFL, fl | O_NDELAY) == -1) {
        driver_error(st, errnum::kNetworkCallFailed, errno);
        return -1;
    }
    // The old flags are kept only once the change has succeeded, so a failure leaves the record as
    // it was.
    nc->savedfl = fl;
    nc->flags |= NC_NONBLOCKING;
    return 0;
}

int32_t do_blocking(netctx *nc, int32_t fd, svcexec *st)
{
    // O_NDELAY is masked out of the saved flags too, so the descriptor ends up blocking even if it
    // was already non-blocking when they were saved.
    if (fcntl(fd, F_SETFL, nc->savedfl & ~O_NDELAY) == -1) {
        driver_error(st, errnum::kNetworkCallFailed, errno);
        return -1;
    }
    nc->flags &= ~static_cast<uint32_t>(NC_NONBLOCKING);
    return 0;
}

int32_t net_common_data(void) { return 0; }

// Shuts the association's TCP connection down so that a receive blocked on it returns at once; used by
// an abort that arrives while another service of the association waits. Safe in a signal handler.
int32_t asf_force_error(alCS *assoc)
{
    if (!assoc || assoc->magic2 != ALCS_MAGIC2 || !assoc->tlpart)
        return 0;
    const netctx &nc = assoc->tlpart->nc;
    // The endpoint record is read as a tlinetscb only for these two protocol ids; for other
    // protocols the call does nothing and still returns 0.
    if ((nc.protoid == TL_PROTO_TCP || nc.protoid == TL_PROTO_KZR) && nc.scb)
        shutdown(static_cast<const tlinetscb *>(nc.scb)->fd, SHUT_RDWR);
    return 0;
}

int32_t change_netscb_owner(alCS *) { return -1; }

int32_t is_kzr(void) { return 0; }

// An empty string gives 1, because no character fails the test; null gives 0.
int32_t isstrdigit(const char *text)
{
    if (!text)
        return 0;
    for (; *text; ++text)
        if (!qzisdigit(*text))
            return 0;
    return 1;
}

int32_t asf_fopen(const char *path, const char *mode)
{
    if (!path || !mode)
        return -1;
    std::string_view m = mode;
    int flags = m == "r" ? O_RDONLY : m == "w" ? O_WRONLY : m == "a" ? O_APPEND : O_RDWR;
    // O_CLOEXEC keeps the descriptor from passing to a program that this process later executes.
    return tsn_open(path, flags | O_CLOEXEC, 0);
}

int32_t asf_fclose(int32_t fd) { return tsn_close(fd); }

int32_t asf_rewind(int32_t fd) { return tsn_lseek(fd, 0, SEEK_SET) == -1 ? -1 : 0; }

// Returns the number of bytes read, not of items: size 4 and count 10 ask for 40 bytes, and the
// result may be smaller. End of file gives 0. The product is formed in 64 bits so that it cannot
// overflow before the range check.
int32_t asf_fread(void *buf, int32_t size, int32_t count, int32_t fd)
{
    if (!buf || size < 0 || count < 0)
        return -1;
    int64_t total = static_cast<int64_t>(size) * count;
    if (total > INT32_MAX)
        return -1;
    ssize_t n;
    do
        n = tsn_read(fd, buf, static_cast<size_t>(total));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

// The caller's buffer must hold the whole name field of ospwent, because all of it is copied
// whatever the name's length. A failed lookup leaves an empty string.
int32_t getCurUser(char *out)
{
    if (!out)
        return -1;
    out[0] = '\0';
    ospwent pw{};
    if (_osgetpwuid(static_cast<int>(getuid()), &pw) != 0)
        return -1;
    memcpy(out, pw.name, sizeof pw.name);
    _oswipe(pw.password, sizeof pw.password);
    return 0;
}

// Returns the byte offset of the first '@', so "db@srv" gives 2 with *err set to 0. A result of 0
// can also mean not found, so callers must look at *err, which is then nonzero.
int32_t scan_for_at(const char *text, int32_t *err)
{
    int32_t dummy = 0;
    if (!err)
        err = &dummy;
    int rc = chkglsinit();
    if (rc != 0) {
        *err = rc;
        return 0;
    }
    if (!text) {
        *err = -1;
        return 0;
    }
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (!loc || loc->single_byte) {
        const char *at = strchr(text, '@');
        *err = at ? 0 : -1;
        return at ? static_cast<int32_t>(at - text) : 0;
    }
    int limit = static_cast<int>(strlen(text));
    for (int i = 0; i < limit;) {
        // Moving by whole characters matters because in some character sets, such as Shift-JIS,
        // the second byte of a character can have the value of '@'.
        int n = gl_full_mblen(loc, text + i, limit - i);
        if (n <= 0)
            break;
        if (n == 1 && text[i] == '@') {
            *err = 0;
            return i;
        }
        i += n;
    }
    *err = loc->error ? loc->error : -1;
    return 0;
}

int32_t islocalhost(const char *addrtext, svcexec *st)
{
    // The limit of 399 characters plus the terminator matches the 400 bytes of an address record's
    // text.
    if (!addrtext || strlen(addrtext) > kAddrTextMax) {
        driver_error(st, errnum::kBadAddress, 0);
        return -1;
    }
    std::string copy = addrtext;
    char *save = nullptr;
    const char *token = tsn_strtok(copy.data(), "|", &save);
    // Tokenising skips leading separators, so in "|service|protocol" the service would be taken
    // for the host; testing the first character refuses such an address. The work is done on a
    // copy because tokenising writes into the text.
    if (!token || addrtext[0] == '|') {
        driver_error(st, errnum::kBadAddress, 0);
        return -1;
    }
    if (token[0] == '&')
        return 0;
    char host[257];
    if (rhostname(host, sizeof host) != 0) {
        driver_error(st, ASF_E_NOMEM, errno);
        return -1;
    }
    if (stcmpr(token, host) == 0)
        return 0;
    // An address on another host is reported as an error, so -1 covers both a remote address and a
    // failed check.
    driver_error(st, errnum::kBadAddress, 0);
    return -1;
}

}  // extern "C"
