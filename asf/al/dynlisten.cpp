// dynlisten.cpp - the dynamic listener (listen kind 3): it picks its own address, listens there and
// appends the address line to the dynamic-listener file, where clients look listeners up.
//
// A TCP listener's port comes from the clock: (seconds AND 0x4fff) + 20480. Any other protocol records
// port 0 and the server name instead of the protocol. The line is "host|port|protocol" (or
// "host|0|server") and a newline; it is written into the caller's target buffer, which must hold
// it, and the target becomes an explicit address (kind 1).
//
// The file is created with mode 0600 and is never opened through a symbolic link. An existing file is
// appended to only when it is a regular file of this user that no one else may write: a file that
// another user made, or left writable, could hand clients an address of someone else's choosing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "asf/al/ascsvc_internal.h"
#include "asf/al/dynlisten.h"
#include "asf/ns/nameservice.h"
#include "oslib/control/ostcb.h"

using namespace ascsvc;

namespace {

constexpr char kDefaultDir[] = "/TESSARANTMP";
constexpr char kFileName[] = "/.dynamic_listener";
constexpr char kDefaultProtocol[] = "ipcshm";
constexpr int32_t kHostMax = 256;
constexpr time_t kPortMask = 0x4fff;
constexpr int32_t kPortBase = 20480;
constexpr int32_t kSpecExplicit = 1;
constexpr int32_t kSpecDbenv = 3;

std::string listenerDir = kDefaultDir;
time_t (*listenerClock)(time_t *) = time;

bool isTcp(const std::string &protocol)
{
    return protocol.size() >= 6 && protocol.compare(3, 3, "tcp") == 0;
}

// Whether an opened dynamic-listener file may be trusted with the line.
bool isOwnPrivateFile(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// Appends the line to the dynamic-listener file; an interrupted open is repeated.
int32_t appendLine(svcexec *status, const std::string &line)
{
    const std::string path = listenerDir + kFileName;
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        status->oserr = errno;
        return fail(status, ASF_E_INTERNAL);
    }
    if (!isOwnPrivateFile(fd)) {
        close(fd);
        status->oserr = EPERM;
        return fail(status, ASF_E_INTERNAL);
    }
    const ssize_t written = write(fd, line.data(), line.size());
    const int err = errno;
    close(fd);
    if (written != static_cast<ssize_t>(line.size())) {
        status->oserr = written < 0 ? err : ENOSPC;
        return fail(status, ASF_E_INTERNAL);
    }
    return 0;
}

}  // namespace

namespace ascsvc {

void setDynamicListenerDir(const char *dir)
{
    listenerDir = dir != nullptr ? dir : kDefaultDir;
}

void setDynamicListenerClock(time_t (*clock)(time_t *))
{
    listenerClock = clock != nullptr ? clock : time;
}

int32_t dynamicListen(svcexec *status, alCS *block, asfListenReq &lreq)
{
    char host[kHostMax + 1] = {};
    if (rhostname(host, sizeof host) != 0) {
        status->oserr = errno;
        return fail(status, ASF_E_NOMEM);
    }
    char server[NS_SERVER_MAX + 1] = {};
    char database[NS_DATABASE_MAX + 1] = {};
    if (lreq.spec.kind == kSpecDbenv && lreq.spec.text != nullptr) {
        const int32_t parsed = parseDbenv(lreq.spec.text, server, database);
        if (parsed != 0)
            return fail(status, parsed);
    }
    std::string protocol(lreq.protocol, strnlen(lreq.protocol, sizeof lreq.protocol));
    if (protocol.empty()) {
        protocol = kDefaultProtocol;
        std::memset(lreq.protocol, 0, sizeof lreq.protocol);
        std::memcpy(lreq.protocol, kDefaultProtocol, sizeof kDefaultProtocol - 1);
    }
    std::string line = std::string(host) + "|";
    if (isTcp(protocol))
        line += std::to_string((listenerClock(nullptr) & kPortMask) + kPortBase) + "|" + protocol;
    else
        line += "0|" + std::string(server);
    line += '\n';
    if (lreq.spec.text == nullptr || lreq.specsize <= static_cast<int32_t>(line.size()))
        return fail(status, ASF_E_NULLARG);
    std::memcpy(lreq.spec.text, line.c_str(), line.size() + 1);
    lreq.spec.kind = kSpecExplicit;

    if (lreq.statusbyte != nullptr)
        block->ctx = lreq.statusbyte;
    block->api->statusbyte = statusByte(block);
    // The address is listened at without the line's newline, which only the file and the caller keep.
    lreq.spec.text[line.size() - 1] = '\0';
    const int32_t listened = queueAndListen(status, block, lreq);
    lreq.spec.text[line.size() - 1] = '\n';
    if (listened != 0) {
        *statusByte(block) |= 1;
        return -1;
    }
    if (appendLine(status, line) != 0) {
        abortQuietly(block);
        block->api->state = ASF_ST_FAILED;
        return -1;
    }
    return 0;
}

}  // namespace ascsvc
