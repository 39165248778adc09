// handover.cpp - termination with hand-over and the executed program's take-over (see handover.h): the
// global data and one association of each kind through pipes named in the environment.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "asf/al/ascsvc_internal.h"
#include "asf/al/cmsave.h"
#include "asf/al/handover.h"
#include "errnums.h"

using ascsvc::abortQuietly;

namespace {

constexpr int32_t kBlockPool = 1;

// The environment entries of the four slots. The environment keeps pointing at them, so they live as
// long as the program.
char slotEntry[4][12];

// One kind of association: its role, the slot and variable of its pipe, and the slot of the
// initialisation request's id array that receives the taken-over id.
struct Kind {
    int32_t     role;
    int32_t     slot;
    const char *name;
    int32_t     idslot;
};

constexpr Kind kKinds[] = {
    {ASF_ROLE_REQUESTER, HO_SLOT_REQUESTER, "ASF_C", 2},
    {ASF_ROLE_ACCEPTED, HO_SLOT_ACCEPTED, "ASF_S", 1},
    {ASF_ROLE_LISTENER, HO_SLOT_LISTENER, "ASF_L", 0},
};
constexpr const char *kGlobName = "ASF_G";

const Kind *kindOf(int32_t role)
{
    for (const Kind &kind : kKinds) {
        if (kind.role == role)
            return &kind;
    }
    return nullptr;
}

// The global queue of a role and its count.
struct Queue {
    alCS   **head;
    int32_t *count;
};

Queue queueOf(asfglbctl *glb, int32_t role)
{
    switch (role) {
    case ASF_ROLE_REQUESTER: return {&glb->reqhead, &glb->reqcount};
    case ASF_ROLE_ACCEPTED: return {&glb->acchead, &glb->acccount};
    default: return {&glb->lsnhead, &glb->lsncount};
    }
}

int32_t failWith(svcexec *status, int32_t code, int32_t oserr = 0)
{
    status->asfcode = code;
    status->oserr = oserr;
    return -1;
}

// The descriptor a variable names: plain decimal digits naming an open pipe, else -1.
int takeDescriptor(const char *value)
{
    long fd = 0;
    for (const char *p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || fd > INT_MAX / 10)
            return -1;
        fd = fd * 10 + (*p - '0');
    }
    struct stat st {};
    if (value[0] == '\0' || fd > INT_MAX || fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode))
        return -1;
    return static_cast<int>(fd);
}

// Reads what the pipe holds, up to capacity bytes, without waiting for a writer that might never
// write; the count, or -1.
int32_t drainPipe(int fd, char *data, int32_t capacity)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return -1;
    int32_t got = 0;
    while (got < capacity) {
        const ssize_t n = read(fd, data + got, static_cast<size_t>(capacity - got));
        if (n > 0)
            got += static_cast<int32_t>(n);
        else if (n == 0 || errno == EAGAIN)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return got;
}

// Reads the pipe that variable name names into data, closes it and removes the variable. The count;
// -1 when the variable does not name a pipe or the read or the close fails.
int32_t readHandedPipe(const char *name, const char *value, char *data, int32_t capacity)
{
    const int fd = takeDescriptor(value);
    if (fd < 0)
        return -1;
    int32_t got = drainPipe(fd, data, capacity);
    // An interrupted close has closed the descriptor all the same on this system: it is not repeated.
    if (close(fd) != 0 && errno != EINTR)
        got = -1;
    unsetenv(name);
    return got;
}

// A kind that is not taken over: its pipe is closed and its variable removed, so that no later
// program finds them.
void discardHandedPipe(const char *name, const char *value)
{
    const int fd = takeDescriptor(value);
    if (fd >= 0)
        close(fd);
    unsetenv(name);
}

}  // namespace

extern "C" int32_t save2pipe(int32_t slot, const void *data, int32_t length, const char *name, svcexec *status)
{
    if (slot < 0 || slot >= static_cast<int32_t>(std::size(slotEntry)) || data == nullptr || length < 0)
        return failWith(status, errnum::kHandoverFailed);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return failWith(status, errnum::kHandoverFailed, errno);
    // Only the read end goes to the executed program.
    const int readFlags = fcntl(ends[0], F_GETFD);
    bool ok = readFlags != -1 && fcntl(ends[0], F_SETFD, readFlags & ~FD_CLOEXEC) == 0;
    const char *bytes = static_cast<const char *>(data);
    for (int32_t put = 0; ok && put < length;) {
        const ssize_t n = write(ends[1], bytes + put, static_cast<size_t>(length - put));
        if (n > 0)
            put += static_cast<int32_t>(n);
        else if (n < 0 && errno != EINTR)
            ok = false;
    }
    int oserr = ok ? 0 : errno;
    if (close(ends[1]) != 0 && errno != EINTR && ok) {
        ok = false;
        oserr = errno;
    }
    char *entry = slotEntry[slot];
    const int written = ok ? std::snprintf(entry, sizeof slotEntry[slot], "%s=%d", name, ends[0]) : -1;
    if (!ok || written < 0 || written >= static_cast<int>(sizeof slotEntry[slot]) || putenv(entry) != 0) {
        close(ends[0]);
        return failWith(status, errnum::kHandoverFailed, oserr != 0 ? oserr : errno);
    }
    return 0;
}

extern "C" int32_t hoTakeGlob(const char *data, int32_t n, asfglbctl *glb)
{
    int32_t words[HO_GLOB_LEN / 4];
    if (data == nullptr || glb == nullptr || n != HO_GLOB_LEN)
        return -1;
    std::memcpy(words, data, sizeof words);
    if (words[0] != HO_GLOB_LEN)
        return -1;
    glb->limit[0] = words[1];
    glb->limit[1] = words[2];
    glb->terminated = words[3];
    glb->count1 = words[4];
    glb->count2 = words[5];
    return 0;
}

extern "C" int32_t hoTakeHeader(opbuf *area, apictl *api, char *ctx)
{
    const auto *header = static_cast<const char *>(opAlloc(area, HO_HEADER_LEN, nullptr));
    if (header == nullptr || api == nullptr || ctx == nullptr)
        return -1;
    int32_t length = 0;
    int32_t state = 0;
    std::memcpy(&length, header, sizeof length);
    std::memcpy(&state, header + 4, sizeof state);
    if (length != HO_HEADER_LEN || state < ASF_ST_NEW || state > ASF_ST_FAILED)
        return -1;
    api->state = state;
    std::memcpy(api->text1, header + 8, sizeof api->text1);
    std::memcpy(api->text2, header + 16, sizeof api->text2);
    ctx[0] = header[24];
    ctx[1] = header[25];
    return 0;
}

extern "C" int32_t saveGlobData(svcexec *status)
{
    const asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return failWith(status, errnum::kHandoverFailed);
    const int32_t words[HO_GLOB_LEN / 4] = {HO_GLOB_LEN, glb->limit[0], glb->limit[1], glb->terminated,
                                            glb->count1,  glb->count2,   glb->word0};
    return save2pipe(HO_SLOT_GLOB, words, sizeof words, kGlobName, status);
}

extern "C" int32_t saveAssocData(int32_t role, svcexec *status)
{
    const Kind *kind = kindOf(role);
    asfglbctl *glb = getASFGLBCTL();
    if (kind == nullptr || glb == nullptr)
        return failWith(status, errnum::kHandoverFailed);
    alCS *assoc = *queueOf(glb, role).head;
    if (assoc == nullptr)
        return 0;
    apictl *api = apictlOf(assoc);
    if (api == nullptr)
        return failWith(status, ASF_E_NOASSOC);
    if (api->next != nullptr)
        return failWith(status, errnum::kHandoverMany);

    const int32_t size = alCSsave(assoc);
    auto *storage = size > 0 ? static_cast<char *>(meAlloc(kBlockPool, static_cast<size_t>(size))) : nullptr;
    opbuf *area = storage != nullptr ? opInit(0, kBlockPool, storage, size) : nullptr;
    auto *header = static_cast<char *>(opAlloc(area, HO_HEADER_LEN, nullptr));
    if (header == nullptr) {
        opTerm(area);
        meFree(kBlockPool, storage);
        return failWith(status, ASF_E_NOMEM, ENOMEM);
    }
    std::memset(header, 0, HO_HEADER_LEN);
    const int32_t words[2] = {HO_HEADER_LEN, api->state};
    std::memcpy(header, words, sizeof words);
    const char *ctx = ascsvc::statusByte(assoc);
    header[24] = ctx[0];
    header[25] = assoc->ctx != nullptr ? ctx[1] : 0;

    // The lower layers find the association through the status block's id.
    void *callerid = status->ascid;
    status->ascid = assoc;
    int32_t result = cmSave(status, area);
    status->ascid = callerid;
    if (result == 0)
        result = save2pipe(kind->slot, storage, area->used, kind->name, status);
    if (result == 0) {
        // The connection now belongs to the program to come: the abort leaves its descriptors open.
        abortQuietly(assoc);
        alCSfree(assoc);
    }
    opTerm(area);
    meFree(kBlockPool, storage);
    return result;
}

extern "C" int32_t getGlobData(svcexec *status)
{
    const char *value = std::getenv(kGlobName);
    if (value == nullptr || value[0] == '\0')
        return 0;
    char data[HO_GLOB_LEN + 1];
    const int32_t got = readHandedPipe(kGlobName, value, data, sizeof data);
    if (got < 0 || hoTakeGlob(data, got, getASFGLBCTL()) != 0)
        return failWith(status, errnum::kHandoverFailed);
    return 0;
}

extern "C" int32_t getAssocData(int32_t role, svcexec *status, asfInitReq *body)
{
    const Kind *kind = kindOf(role);
    if (kind == nullptr || body == nullptr)
        return failWith(status, ASF_E_NULLARG);
    void *ctx = role == ASF_ROLE_REQUESTER ? body->reqctx : role == ASF_ROLE_LISTENER ? body->lsnctx : body->ascids[1];
    const char *value = std::getenv(kind->name);
    if (value == nullptr || value[0] == '\0')
        return 0;
    if (ctx == nullptr) {
        discardHandedPipe(kind->name, value);
        return 0;
    }
    alignas(8) char data[HO_BLOCK_MAX + 1];
    const int32_t got = readHandedPipe(kind->name, value, data, sizeof data);
    if (got < HO_HEADER_LEN || got > HO_BLOCK_MAX)
        return failWith(status, errnum::kHandoverFailed);

    svcexec made{};
    alCS *assoc = alCSalloc(&made, role, ctx);
    if (assoc == nullptr)
        return failWith(status, errnum::kHandoverFailed, made.oserr);
    apictl *api = assoc->api;
    if (api == nullptr) {
        alCSfree(assoc);
        return failWith(status, ASF_E_NOASSOC);
    }
    api->role = role;
    api->prev = api->next = api->parent = nullptr;
    api->statusbyte = ascsvc::statusByte(assoc);
    opbuf *area = opInit(0, kBlockPool, data, got);
    if (area == nullptr || hoTakeHeader(area, api, assoc->ctx) != 0) {
        opTerm(area);
        alCSfree(assoc);
        return failWith(status, area == nullptr ? ASF_E_NOMEM : errnum::kHandoverFailed);
    }

    void *callerid = status->ascid;
    status->ascid = assoc;
    int32_t result = cmRestore(status, area);
    status->ascid = callerid;
    opTerm(area);
    asfglbctl *glb = getASFGLBCTL();
    if (result == 0) {
        const Queue queue = glb != nullptr ? queueOf(glb, role) : Queue{nullptr, nullptr};
        if (queue.head == nullptr || addAssoc2Q(assoc, glb->lock, queue.head, queue.count) != 0)
            result = failWith(status, ASF_E_NOASSOC);
    }
    if (result != 0) {
        // What was restored of the connection is closed; the records go with the block.
        abortQuietly(assoc);
        alCSfree(assoc);
        return -1;
    }
    body->ascids[kind->idslot] = assoc;
    return 0;
}
