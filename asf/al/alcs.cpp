// alcs.cpp - association control blocks: the block itself, its SQL part and its transport part.
//
// A block is made zeroed in memory class 1 with its apictl inside the same allocation. The SQL part is
// one allocation holding the presentation record and, behind it, the session record; the transport part
// is the tlCS of the transport switch, owned by one association and possibly shared by others.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace {

constexpr int32_t kMemClass = 1;
constexpr int32_t kSaveSize = 2056;   // one association's data in a hand-over

void setStatus(svcexec *status, int32_t code, int32_t oserr)
{
    if (status == nullptr)
        return;
    status->asfcode = code;
    status->oserr = oserr;
}

// Rounds a part size up so that the session record behind the presentation record stays aligned.
int32_t alignedPart(int32_t size)
{
    constexpr int32_t align = alignof(std::max_align_t);
    return size <= 0 ? 0 : (size + align - 1) / align * align;
}

}  // namespace

extern "C" alCS *alCSfromId(void *ascid)
{
    return alCSfind(ascid);
}

extern "C" alCS *alCSfromId2(void *ascid)
{
    return alCSfind2(ascid);
}

extern "C" apictl *apictlOf(void *ascid)
{
    alCS *block = alCSfromId(ascid);
    return block != nullptr ? block->api : nullptr;
}

extern "C" alCS *alCSalloc(svcexec *status, int32_t role, void *ctx)
{
    auto *block = static_cast<alCS *>(meAlloc(kMemClass, sizeof(alCS)));
    if (block == nullptr) {
        setStatus(status, ASF_E_NOMEM, ENOMEM);
        return nullptr;
    }
    if (tsnOS_mutexInit(&block->lock, "asf_assoc", 0) != 0) {
        meFree(kMemClass, block);
        setStatus(status, ASF_E_NOMEM, ENOMEM);
        return nullptr;
    }
    block->magic = ALCS_MAGIC;
    block->magic2 = ALCS_MAGIC2;
    block->role = role;
    block->ctx = static_cast<char *>(ctx);
    block->api = &block->ctl;
    block->apisize = static_cast<int32_t>(sizeof(apictl));
    setStatus(status, 0, 0);
    return block;
}

extern "C" int32_t alCSfree(alCS *block)
{
    if (block == nullptr || block->magic != ALCS_MAGIC)
        return -1;
    int32_t result = 0;
    if (block->sqlpart != nullptr)
        result = sqlCSfree(block);
    // A transport part still held here would otherwise be lost with the block; its connection is the
    // transport's to close, only the memory is released.
    if (block->tlpart != nullptr && !block->tlshared)
        meFree(kMemClass, block->tlpart);
    block->tlpart = nullptr;
    block->role = 0;
    block->magic = 0;
    block->magic2 = 0;
    int32_t r = tsnOS_mutexDestroy(block->lock);
    if (result == 0)
        result = r;
    r = meFree(kMemClass, block);
    if (result == 0)
        result = r;
    return result;
}

extern "C" int32_t alCSsave(alCS *block)
{
    return block != nullptr && block->magic2 == ALCS_MAGIC2 ? kSaveSize : -1;
}

extern "C" int32_t sqlCSalloc(svcexec *status, int32_t reuse, const char *prefix, const char *protocol)
{
    if (status == nullptr)
        return -1;
    alCS *block = alCSfromId2(status->ascid);
    if (block == nullptr) {
        setStatus(status, ASF_E_NOASSOC, 0);
        return -1;
    }
    // Fixed fields of eight bytes, zero-filled, without a terminator when a name takes all eight.
    char newprefix[8] = {};
    char newprotocol[8] = {};
    if (prefix != nullptr)
        std::memcpy(newprefix, prefix, strnlen(prefix, sizeof newprefix));
    if (protocol != nullptr)
        std::memcpy(newprotocol, protocol, strnlen(protocol, sizeof newprotocol));

    if (block->sqlpart != nullptr) {
        if (reuse == 0) {
            setStatus(status, -1, 0);
            return -1;
        }
        const bool same = std::memcmp(block->prefix, newprefix, 8) == 0 &&
                          std::memcmp(block->protocol, newprotocol, 8) == 0;
        if (!same && sqlCSfree(block) != 0) {
            setStatus(status, ASF_E_NOASSOC, 0);
            return -1;
        }
    }
    if (block->sqlpart == nullptr) {
        const int32_t pfsize = alignedPart(pfPartSize());
        const int32_t slsize = slPartSize() > 0 ? slPartSize() : 0;
        const int32_t total = pfsize + slsize > 0 ? pfsize + slsize : 1;
        void *part = meAlloc(kMemClass, static_cast<size_t>(total));
        if (part == nullptr) {
            setStatus(status, ASF_E_NOMEM, ENOMEM);
            return -1;
        }
        block->sqlpart = part;
        block->pfpart = part;
        block->pfsize = pfsize;
        block->slpart = static_cast<char *>(part) + pfsize;
        block->slsize = slsize;
    }
    block->tlpart = nullptr;
    block->tlsize = 0;
    block->tlshared = 0;
    std::memset(block->slot, 0, sizeof block->slot);
    std::memcpy(block->prefix, newprefix, 8);
    std::memcpy(block->protocol, newprotocol, 8);
    block->hdrroom = ASF_HEADER_ROOM;
    block->sqlstate = ASF_SQLPART_PRESENT;
    return 0;
}

extern "C" int32_t sqlCSfree(alCS *block)
{
    if (block == nullptr || block->magic2 != ALCS_MAGIC2)
        return -1;
    int32_t result = -1;
    if (block->sqlstate == ASF_SQLPART_PRESENT) {
        result = meFree(kMemClass, block->sqlpart);
        block->sqlpart = block->pfpart = block->slpart = nullptr;
        block->pfsize = block->slsize = 0;
        std::memset(block->prefix, 0, sizeof block->prefix);
        std::memset(block->protocol, 0, sizeof block->protocol);
    }
    block->sqlstate = 0;
    return result;
}

extern "C" int32_t tlCSalloc(svcexec *status)
{
    if (status == nullptr)
        return -1;
    alCS *block = alCSfromId2(status->ascid);
    if (block == nullptr) {
        setStatus(status, ASF_E_NOASSOC, 0);
        return -1;
    }
    auto *part = static_cast<tlCS *>(meAlloc(kMemClass, sizeof(tlCS)));
    if (part == nullptr) {
        setStatus(status, ASF_E_NOMEM, ENOMEM);
        return -1;
    }
    if (block->tlpart != nullptr && !block->tlshared)
        meFree(kMemClass, block->tlpart);
    block->tlpart = part;
    block->tlsize = static_cast<int32_t>(sizeof(tlCS));
    block->tlshared = 0;
    return 0;
}

extern "C" int32_t tlCSfree(alCS *block)
{
    if (block == nullptr || block->magic2 != ALCS_MAGIC2)
        return -1;
    int32_t result = 0;
    if (block->tlpart != nullptr && !block->tlshared)
        result = meFree(kMemClass, block->tlpart);
    block->tlpart = nullptr;
    block->tlsize = 0;
    block->tlshared = 0;
    // The handle and the vector pointed into the part just released.
    block->tlhandle = nullptr;
    block->opv = nullptr;
    return result;
}

extern "C" int32_t tlCSlink(alCS *from, alCS *to)
{
    if (from == nullptr || to == nullptr || from->magic2 != ALCS_MAGIC2 || to->magic2 != ALCS_MAGIC2 ||
        from->tlpart == nullptr)
        return -1;
    if (to->tlpart != nullptr && !to->tlshared && to->tlpart != from->tlpart)
        meFree(kMemClass, to->tlpart);
    to->tlpart = from->tlpart;
    to->tlsize = from->tlsize;
    to->tlshared = 1;
    to->tlhandle = from->tlhandle;
    to->opv = from->opv;
    return 0;
}

extern "C" char *meStrDup(int32_t pool, const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(meAlloc(pool, n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}
