// zerocopy.cpp - moving a caller's buffer through the association's driver directly, piece by piece,
// without the session layer and without copying the data.

#include <cstring>

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace {

constexpr int32_t kSpxPiece = 534;

enum class Direction { Send, Receive };

// The piece size of the association's protocol, or 0 when the protocol is not served.
int32_t pieceSize(const tlCS *part)
{
    switch (part->nc.protoid) {
    case TL_PROTO_TCP:
    case TL_PROTO_PIPE:
    case TL_PROTO_STRPIPE:
    case TL_PROTO_KZR:
        return static_cast<int32_t>(part->nc.bufsize);
    case TL_PROTO_SPX:
        return kSpxPiece;
    default:
        return 0;
    }
}

int32_t zeroCopy(svcexec *status, svcreq *request, Direction dir)
{
    if (status == nullptr)
        return -1;
    if (request == nullptr || request->u.xfer.buf == nullptr) {
        status->asfcode = ASF_E_NULLARG;
        return -1;
    }
    alCS *block = alCSfromId2(status->ascid);
    if (block == nullptr || block->tlpart == nullptr) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    netctx *nc = &block->tlpart->nc;
    const int32_t piece = pieceSize(block->tlpart);
    tl_send_fn *send = nc->ops.send;
    tl_recv_fn *recv = nc->ops.recv;
    if (piece <= 0 || (dir == Direction::Send ? send == nullptr : recv == nullptr)) {
        status->asfcode = ASF_E_NOTSUPPORTED;
        return -1;
    }
    // The SPX driver writes its own header byte in front of each piece: that byte is the caller's and
    // is put back after the call.
    const bool spx = nc->protoid == TL_PROTO_SPX;
    const int32_t room = spx ? 1 : 0;

    rscbufctl *whole = request->u.xfer.buf;
    char *p = whole->p;
    int32_t left = whole->size;
    while (left > 0) {
        const int32_t n = left < piece ? left : piece;
        rscbufctl part{};
        part.p = p;
        part.size = n;
        part.type = -2;
        part.buff = p - room;
        part.lbuff = n + room;
        part.p_offset = room;
        char saved = 0;
        if (spx)
            saved = p[-1];
        rscbufctl *partp = &part;
        const int32_t r = dir == Direction::Send ? send(nc, &part, status) : recv(nc, &partp, status);
        if (spx)
            p[-1] = saved;
        if (r == -1)
            return -1;
        // A receive advances by what the driver delivered; one that delivers nothing ends the transfer
        // rather than spinning.
        const int32_t done = dir == Direction::Send ? n : part.size;
        if (done <= 0 || done > n)
            return -1;
        p += done;
        left -= done;
    }
    return 0;
}

}  // namespace

extern "C" int32_t ASFZeroCopySend(svcexec *status, svcreq *request)
{
    return zeroCopy(status, request, Direction::Send);
}

extern "C" int32_t ASFZeroCopyRecv(svcexec *status, svcreq *request)
{
    return zeroCopy(status, request, Direction::Receive);
}
