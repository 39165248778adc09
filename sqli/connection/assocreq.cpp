// The runtime's small requests to the association layer: initialisation once per process, the
// attribute query that names the server reached, release, abort, interrupt and termination. Each builds
// its status and request blocks afresh; a failed call is recorded with the layer's code, system error
// and text.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errnums.h"
#include "sqli/connection/assocreq.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/wiretrace.h"

namespace {

constexpr int32_t kServerEntryAttribute = 7;
constexpr int32_t kTextAddress = 1;
constexpr int32_t kInitLimit = 10;
constexpr int32_t kInitCount2 = 100;
constexpr int32_t kInitAlways = 0x01 | 0x10;

// Set once the layer is started, under the global lock; read without it by every CONNECT.
std::atomic<bool> g_initialised{false};

struct AbortMode {
    int32_t mode;
    int32_t flags;
};
constexpr AbortMode kAbortModes[] = {
    {1, ASF_ABORT_HARD},
    {2, ASF_ABORT_NORMAL},
    {3, ASF_ABORT_FORCE},
};

int32_t abort_flags(int32_t mode)
{
    for (const AbortMode &entry : kAbortModes) {
        if (entry.mode == mode)
            return entry.flags;
    }
    return ASF_ABORT_HARD;
}

}  // namespace

svcexec asf_status(void *ascid)
{
    svcexec status;
    std::memset(&status, 0, sizeof status);
    status.flags = 1;
    status.timeout = -1;
    status.ascid = ascid;
    return status;
}

svcreq asf_request(int32_t type)
{
    svcreq request;
    std::memset(&request, 0, sizeof request);
    request.svctype = type;
    return request;
}

bool asf_started()
{
    return g_initialised;
}

int32_t asf_failed(const svcexec &status)
{
    _iqset2err(status.asfcode, status.oserr, status.errstr);
    return -1;
}

extern "C" {

int32_t asf_init(sqlitcb *block)
{
    if (g_initialised)
        return 0;
    int32_t result = 0;
    // Without the lock another thread could be starting the layer at the same time: nothing is started.
    if (_sqLockGlobal() != 0)
        return -1;
    if (!g_initialised) {
        svcexec status = asf_status(nullptr);
        svcreq request = asf_request(ASF_REQ_INIT);
        asfProtoEnt everything{};
        everything.num = -1;
        everything.num2 = -1;
        asfInitReq &init = request.u.init;
        init.initflags = static_cast<int32_t>(block->signal_flags) | kInitAlways;
        init.callerflags = static_cast<int32_t>(block->signal_flags);
        init.limit = kInitLimit;
        init.count1 = 0;
        init.count2 = kInitCount2;
        init.nproto = 1;
        init.prototab = &everything;
        if (ASF_Call(&status, &request) != 0) {
            result = asf_failed(status);
        } else {
            // The OS control block may have set the trace up already: a second set-up would find its
            // own file in the way (trace files are never opened over an existing one).
            if (_sqdbg == SQDBG_OFF)
                _sqdbgsetup();
            g_initialised = true;
        }
    }
    if (_sqUnlockGlobal() != 0)
        result = -1;
    return result;
}

int32_t asf_getattribute(void *ascid, char **server, char **host, char *kind)
{
    svcexec status = asf_status(ascid);
    svcreq request = asf_request(ASF_REQ_ATTRIBUTE);
    request.u.attr.code = kServerEntryAttribute;
    if (ASF_Call(&status, &request) != 0)
        return asf_failed(status);
    auto **slot = static_cast<NSEntry **>(request.u.attr.value);
    const NSEntry *entry = slot != nullptr ? *slot : nullptr;
    if (entry == nullptr || entry->addrkind != kTextAddress) {
        _iqseterr(errnum::kBadRecordKind);
        return -1;
    }
    std::string_view address = entry->address != nullptr ? entry->address : "";
    address = address.substr(0, address.find('|'));
    char *server_copy = strdup(entry->server != nullptr ? entry->server : "");
    char *host_copy = strndup(address.data(), address.size());
    if (server_copy == nullptr || host_copy == nullptr) {
        std::free(server_copy);
        std::free(host_copy);
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    std::free(*server);
    std::free(*host);
    *server = server_copy;
    *host = host_copy;
    std::string_view prefix(entry->prefix, strnlen(entry->prefix, sizeof entry->prefix));
    *kind = prefix == ASF_PREFIX_FILEENGINE ? 's' : 'o';
    return 0;
}

int32_t asf_disconnect(void *ascid)
{
    svcexec status = asf_status(ascid);
    svcreq request = asf_request(ASF_REQ_RELEASE);
    request.u.rel.kind = 0;
    request.u.rel.parms = nullptr;
    if (ASF_Call(&status, &request) == 0)
        return 0;
    asf_failed(status);
    asf_abort(ascid, 1);
    return -1;
}

// An abort is the clean-up after something else went wrong, or the end a program asked for: its own
// failure is reported in the result only, so the error that led to it stays the one recorded.
int32_t asf_abort(void *ascid, int32_t mode)
{
    svcexec status = asf_status(ascid);
    svcreq request = asf_request(ASF_REQ_ABORT);
    request.u.abortflags = abort_flags(mode);
    return ASF_Call(&status, &request) != 0 ? -1 : 0;
}

int32_t asf_resync(void *ascid, sqlitcb *)
{
    svcexec status = asf_status(ascid);
    svcreq request = asf_request(ASF_REQ_RESYNC);
    request.u.resync = 0;
    if (ASF_Call(&status, &request) != 0)
        return asf_failed(status);
    return 0;
}

void asf_term(void)
{
    svcexec status = asf_status(nullptr);
    svcreq request = asf_request(ASF_REQ_TERMINATE);
    request.u.termflags = 0;
    ASF_Call(&status, &request);
}

}  // extern "C"
