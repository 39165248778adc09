// bufslots.cpp - the four buffer slots of an association and the services that hand them out.
//
// The presentation and session layers make the message buffers; the association keeps one in each of
// its receive, send, expedited-receive and expedited-send slots, and callers borrow them by pointer.

#include <cstdio>

#include "asf/al/alcs.h"

namespace {

// The slot named by bufReg/bufGet flags, or -1 when neither side is named.
int slotIndex(int32_t flags)
{
    const bool expedited = (flags & ASF_BUF_EXPEDITE) != 0;
    if (flags & ASF_BUF_SEND)
        return expedited ? ASF_SLOT_XSEND : ASF_SLOT_SEND;
    if (flags & ASF_BUF_RECV)
        return expedited ? ASF_SLOT_XRECV : ASF_SLOT_RECV;
    return -1;
}

void resetSendBuffer(rscbufctl *buf)
{
    buf->p = buf->buff + buf->p_offset;
    buf->size = buf->lbuff - buf->p_offset;
}

}  // namespace

extern "C" int32_t bufReg(alCS *block, int32_t flags, rscbufctl *buf)
{
    const int slot = slotIndex(flags);
    if (block == nullptr || block->magic != ALCS_MAGIC || slot < 0 || buf == nullptr)
        return -1;
    if (block->slot[slot] != nullptr)
        return -1;
    if (flags & ASF_BUF_SEND)
        resetSendBuffer(buf);
    block->slot[slot] = buf;
    return 0;
}

extern "C" int32_t bufGet(alCS *block, int32_t flags, rscbufctl **out)
{
    const int slot = slotIndex(flags);
    if (block == nullptr || block->magic != ALCS_MAGIC || slot < 0 || block->slot[slot] == nullptr)
        return -1;
    if (out != nullptr)
        *out = block->slot[slot];
    if (!(flags & ASF_BUF_PEEK))
        block->slot[slot] = nullptr;
    return 0;
}

extern "C" int32_t bufStateGet(alCS *block, void **ctx)
{
    if (block == nullptr || block->magic != ALCS_MAGIC)
        return -1;
    if (ctx != nullptr)
        *ctx = block->ctx;
    return block->role;
}

extern "C" void bufFuncFailed(int32_t which)
{
    std::fprintf(stderr, "buf%s  Failed!...\n", which != 0 ? "Reg" : "Get");
}

extern "C" int32_t ASF_BufferHeader(int *out)
{
    if (out == nullptr)
        return -1;
    *out = ASF_BUFFER_HEADER;
    return 0;
}

// The send buffer of the association's send slot, left in the slot and marked whole-message. An empty
// slot returns no buffer and reports that the association has none.
extern "C" int32_t sendBAlloc(svcexec *status, apictl *, svcreq *request)
{
    request->u.sendbuf = nullptr;
    alCS *block = alCSfromId(status->ascid);
    rscbufctl *buf = nullptr;
    if (block == nullptr || bufGet(block, ASF_BUF_SEND | ASF_BUF_PEEK, &buf) != 0) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    buf->type = ASF_BUF_WHOLE;
    request->u.sendbuf = buf;
    return 0;
}

// Receive buffers stay with the layer: releasing one is nothing to do.
extern "C" int32_t recvBFree(svcexec *, apictl *, svcreq *)
{
    return 0;
}
