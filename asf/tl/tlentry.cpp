/*
 * Transport entry points: connect, listen, accept, data transfer, attributes, hand-over and release.
 *
 * Each entry finds the association through the caller's status block and forwards the call to the
 * driver through the operation vector kept in the association's transport part. The transport states
 * move as the entries succeed or fail; a failed connect or accept leaves the part allocated (flag 0x4,
 * state 1) until `tlDiscon` frees it.
 */
#include <string.h>

#include <cerrno>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/tl/transport.h"
#include "errnums.h"

namespace {

// Carries calls on an association down to its protocol driver. Connecting and listening find a
// switch table row from the address text and call the driver through that row; later calls go
// through the vector held in the part. Once a driver has succeeded, the association gets pointers
// into its own part, and the release clears them before it frees the part. In a hand-over the save
// must come before the release, which reads the state the save leaves behind, and the restore
// rebuilds a part from the saved words.
constexpr int32_t kNoAssoc = ASF_E_NOASSOC;

alCS *assocOf(svcexec *st) { return st ? alCSfind2(st->ascid) : nullptr; }

// The transport part of an association, or null with -25546 recorded.
tlCS *partOfAssoc(svcexec *st, alCS *assoc)
{
    if (!assoc || !assoc->tlpart) {
        if (st)
            driver_error(st, kNoAssoc, 0);
        return nullptr;
    }
    return assoc->tlpart;
}

// The transport part of the caller's association, or null with -25546 recorded.
tlCS *partOf(svcexec *st) { return partOfAssoc(st, assocOf(st)); }

// Both pointers lead into the part itself and are not copies, so they hold only while the part is
// allocated. tlDiscon sets them to null before it frees the part.
void publishHandle(alCS *assoc, tlCS *part)
{
    assoc->tlhandle = &part->nc;
    assoc->opv = &part->nc.ops;
}

// Makes the transport part and the driver call common to connect and listen (mode 0).
int32_t openTransport(svcexec *st, tlconarg *args, bool listen)
{
    if (!st || !args)
        return st ? (driver_error(st, ASF_E_NULLARG, 0), -1) : -1;
    if (tlCSalloc(st) != 0)
        return -1;
    alCS *assoc = assocOf(st);
    tlCS *part = assoc ? assoc->tlpart : nullptr;
    if (!part) {
        driver_error(st, kNoAssoc, 0);
        return -1;
    }
    // TL_LISTENER is 0x11, two bits at once, so a test for a listener must compare both bits;
    // TL_REQUESTER is the single bit 0x2.
    part->flags |= listen ? TL_LISTENER : TL_REQUESTER;
    part->state = listen ? TL_ST_LISTENING : TL_ST_CONNECTING;
    // Only a text address (kind 1) names a protocol. With another kind the call succeeds without
    // reaching a driver, and the part stays in the listening or connecting state with no handle
    // published.
    if (args->addrkind != 1)
        return 0;
    int32_t idx = tlcons2inx(args->addrtext);
    if (idx < 0) {
        driver_error(st, errnum::kNoProtocol, 0);
        return -1;
    }
    const tlnetsw &row = tlnetswtab[idx];
    // load_operation_vector selects the vector by nc.protoid, so the id has to be in place before
    // the driver runs.
    part->nc.protoid = row.protoid;
    part->nc.protoname = row.name;
    part->nc.device = row.device;
    // Starting at -1 sends a row without the needed routine down the same failure path as a driver
    // that fails.
    int32_t rc = -1;
    if (listen ? !row.lisn : !row.conn)
        driver_error(st, errnum::kNoVector, 0);
    else
        rc = listen ? row.lisn(&part->nc, args, 0, st) : row.conn(&part->nc, args, st);
    if (rc == -1) {
        part->flags |= TL_FAILED;
        part->state = TL_ST_IDLE;
        return -1;
    }
    // The row index is recorded only after success; tlSave writes it out and tlRestore uses it to
    // find the driver again.
    part->protoidx = idx;
    part->state = listen ? TL_ST_LISTENING : TL_ST_CONNECTED;
    publishHandle(assoc, part);
    return 0;
}

}  // namespace

extern "C" {

int32_t tlConnect(svcexec *st, tlconarg *args) { return openTransport(st, args, false); }

// Mode 0 makes a new part and starts listening, mode 1 stops the listener, and mode 2 calls the
// driver's listen routine again on the existing part. Other modes do nothing and return 0.
int32_t tlListen(svcexec *st, tlconarg *args, int32_t mode)
{
    if (mode == 0)
        return openTransport(st, args, true);
    if (mode != 1 && mode != 2)
        return 0;
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    if (mode == 1) {
        // The state goes idle before the driver is called, whatever the driver then returns. A
        // vector without a disc routine counts as success.
        part->state = TL_ST_IDLE;
        return part->nc.ops.disc ? part->nc.ops.disc(&part->nc, TL_DISC_LISTENER, st) : 0;
    }
    part->state = TL_ST_LISTENING;
    if (!part->nc.ops.lisn) {
        driver_error(st, errnum::kNoVector, 0);
        return -1;
    }
    return part->nc.ops.lisn(&part->nc, args, 2, st);
}

int32_t tlAccept(svcexec *st, alCS *newassoc, tlconinfo **info)
{
    tlCS *listener = partOf(st);
    if (!listener)
        return -1;
    void *listenerId = st->ascid;
    // tlCSalloc works on the association that the status block names, so the block points to the
    // new association for this one call. The listener's id goes back at once, before any return,
    // because the caller goes on using the block for the listener.
    st->ascid = newassoc;
    int32_t made = tlCSalloc(st);
    st->ascid = listenerId;
    if (made != 0 || !newassoc || !newassoc->tlpart)
        return 0;
    tlCS *part = newassoc->tlpart;
    // The copy gives the new part the listener's protocol id, row index, buffer size and operation
    // vector. The endpoint pointer is then cleared, or both parts would refer to the listener's
    // endpoint.
    memcpy(part, listener, sizeof *part);
    part->nc.scb = nullptr;
    part->state = TL_ST_ACCEPTING;
    if (!listener->nc.ops.accp) {
        driver_error(st, errnum::kNoVector, 0);
        listener->flags |= TL_FAILED;
        part->state = TL_ST_IDLE;
        return -1;
    }
    // The driver receives the listener's connection record and reaches the new part through
    // newassoc. On failure the listener is flagged as failed, while the new part only goes idle
    // and stays allocated.
    if (listener->nc.ops.accp(&listener->nc, newassoc, info, st) == -1) {
        listener->flags |= TL_FAILED;
        part->state = TL_ST_IDLE;
        return -1;
    }
    part->state = TL_ST_CONNECTED;
    publishHandle(newassoc, part);
    return 0;
}

int32_t tlSend(svcexec *st, rscbufctl *buf)
{
    return st ? tlSendVia(st, assocOf(st), buf) : -1;
}

int32_t tlRecv(svcexec *st, rscbufctl **buf)
{
    return st ? tlRecvVia(st, assocOf(st), buf) : -1;
}

// The transport state is not consulted here: the call goes ahead whenever the vector has a send
// routine. The driver's result is passed back unchanged.
int32_t tlSendVia(svcexec *st, alCS *assoc, rscbufctl *buf)
{
    tlCS *part = partOfAssoc(st, assoc);
    if (!part)
        return -1;
    if (!part->nc.ops.send)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.send(&part->nc, buf, st);
}

int32_t tlRecvVia(svcexec *st, alCS *assoc, rscbufctl **buf)
{
    tlCS *part = partOfAssoc(st, assoc);
    if (!part)
        return -1;
    if (!part->nc.ops.recv)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.recv(&part->nc, buf, st);
}

int32_t tlSndexpt(svcexec *st, rscbufctl *buf)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    if (!part->nc.ops.soob)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.soob(&part->nc, buf, st);
}

int32_t tlRcvexpt(svcexec *st, rscbufctl **buf)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    if (!part->nc.ops.roob)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.roob(&part->nc, buf, st);
}

int32_t tlWait(svcexec *st, int32_t timeout)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    if (!part->nc.ops.wait)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.wait(&part->nc, timeout, st);
}

// Codes 1 (TL_ATTR_HANDLE) and 257 (TL_ATTR_NONE) are answered here without the driver; other
// codes go to its attr routine. The association must have a transport part even for those two.
int32_t tlAttrib(svcexec *st, tlattr *attr)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    if (!attr)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    if (attr->code == TL_ATTR_HANDLE) {
        // The handle attribute is answered with a null pointer, and a null value pointer is
        // accepted.
        if (attr->value)
            *static_cast<void **>(attr->value) = nullptr;
        return 0;
    }
    if (attr->code == TL_ATTR_NONE)
        return 0;
    if (!part->nc.ops.attr)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return part->nc.ops.attr(&part->nc, attr, st);
}

int32_t tlSave(svcexec *st, opbuf *area)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    int32_t offset = -1;
    void *room = opAlloc(area, TL_SAVEDLEN, &offset);
    if (!room)
        return driver_error(st, -1, errno), -1;
    const netctx &nc = part->nc;
    // Seven 4-byte words fill the 28 bytes of TL_SAVEDLEN, and tlRestore reads them by position,
    // so both must change together. The state is taken before it becomes TL_ST_SAVED: a connected
    // part saves 6 and comes back as 6, not 8. The last word tells whether driver data follows.
    const uint32_t words[7] = {part->flags, static_cast<uint32_t>(part->state), static_cast<uint32_t>(part->protoidx),
                               nc.flags, static_cast<uint32_t>(nc.protoid), nc.bufsize, nc.scb ? 1u : 0u};
    memcpy(room, words, sizeof words);
    // The driver adds its own data after the seven words, and only when there is an endpoint. An
    // endpoint whose driver has no save routine makes the save fail.
    if (nc.scb && (!part->nc.ops.save || part->nc.ops.save(&part->nc, area, st) == -1)) {
        driver_error(st, -1, st->oserr);
        return -1;
    }
    // This state makes a later tlDiscon tell the driver that the connection was handed over.
    part->state = TL_ST_SAVED;
    return 0;
}

int32_t tlRestore(svcexec *st, opbuf *area)
{
    if (!st)
        return -1;
    int32_t offset = -1;
    // Taking the same length that tlSave took leads to its record, and leaves the area positioned
    // at the driver's data.
    void *saved = opAlloc(area, TL_SAVEDLEN, &offset);
    if (!saved)
        return driver_error(st, -1, errno), -1;
    uint32_t words[7];
    memcpy(words, saved, sizeof words);
    if (tlCSalloc(st) != 0)
        return -1;
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    int32_t idx = static_cast<int32_t>(words[2]);
    int32_t rows = 0;
    while (tlnetswtab[rows].name)
        ++rows;
    // The index comes from the saved area, so it is checked before it selects a row. The table has
    // seven named rows: 0 to 6 pass, and 7, the closing row, is refused.
    if (idx < 0 || idx >= rows)
        return driver_error(st, errnum::kNoProtocol, 0), -1;
    part->state = TL_ST_RESTORING;
    part->flags = words[0];
    part->protoidx = idx;
    part->nc.flags = words[3];
    part->nc.protoid = static_cast<int32_t>(words[4]);
    part->nc.bufsize = words[5];
    part->state = static_cast<int32_t>(words[1]);
    part->nc.protoname = tlnetswtab[idx].name;
    part->nc.device = tlnetswtab[idx].device;
    // No endpoint was saved, so there is nothing for a driver to rebuild; the handle and the
    // vector stay unpublished.
    if (words[6] == 0)
        return 0;
    if (!tlnetswtab[idx].rest)
        return driver_error(st, errnum::kNoVector, 0), -1;
    // The restore routine is taken from the table row, because this new part has not been given a
    // vector here.
    int32_t rc = tlnetswtab[idx].rest(&part->nc, area, st);
    if (rc == 0)
        publishHandle(assocOf(st), part);
    return rc;
}

int32_t tlDiscon(svcexec *st, int32_t kind)
{
    tlCS *part = partOf(st);
    if (!part)
        return -1;
    netctx &nc = part->nc;
    if (part->state == TL_ST_SAVED) {
        part->flags |= TL_RELEASED_SAVED;
        // The extra bit tells the driver that this is a handed-over connection: kind 0x8000
        // becomes 0x8100. Without an endpoint the driver is not called.
        if (nc.scb && nc.ops.disc)
            nc.ops.disc(&nc, kind | TL_DISC_HANDEDOVER, st);
    } else {
        part->state = TL_ST_RELEASING;
        if (nc.ops.disc)
            nc.ops.disc(&nc, kind, st);
    }
    alCS *assoc = assocOf(st);
    assoc->tlhandle = nullptr;
    assoc->opv = nullptr;
    // The driver's own result is dropped, so a failing disc routine does not keep the part from
    // being freed. The caller sees the result of tlCSfree.
    return tlCSfree(assoc);
}

}  // extern "C"
