// connreq_oldform.cpp - the old response form, for peers below presentation level 60.
//
// Three answers in SQLI reply codes:
//   list       per text: 16-bit length, the bytes, a pad byte for an odd length; 0xFFFF an empty text;
//   refusal    13, error code, second code, item code, item length + 1, the bytes, NUL, pad, 12
//              (without an item: code and length 0);
//   acceptance 15, third word, three 32-bit zeros, 12 (nothing at all for request kind 6).
// The reader also takes 15 ... 56 (status 7) and 15 ... 55, two words, 12 or 56. A peer's 0xFFFF is an
// empty text, never a length.

#include <cstring>
#include <memory>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"
#include "errnums.h"

namespace {

using ascwire::failWith;
using ascwire::Reader;
using ascwire::Writer;

constexpr uint16_t kCodeRefusal = 13;
constexpr uint16_t kCodeAccept = 15;
constexpr uint16_t kCodeEnd = 12;
constexpr uint16_t kCodeEndRefused = 56;
constexpr uint16_t kCodeMore = 55;
constexpr uint16_t kEmptyText = 0xFFFF;
constexpr int32_t kStatusRefused = ASF_REFUSED;

// --- building -------------------------------------------------------------------------------------

void writeList(Writer &w, const asfRespRec *rec)
{
    int32_t n = rec->u.list.count;
    n = n < 0 ? 0 : n > ASF_RESP_MAXTEXTS ? ASF_RESP_MAXTEXTS : n;
    for (int32_t i = 0; i < n; ++i) {
        const char *text = rec->u.list.texts[i];
        const int32_t len = ascwire::textLength(text);
        if (len == 0 || len >= kEmptyText) {
            w.u16(kEmptyText);
            continue;
        }
        w.u16(static_cast<uint32_t>(len)).bytes(text, len);
        if (len % 2)
            w.fixed(nullptr, 1);
    }
}

void writeRefusal(Writer &w, const asfRespRec *rec)
{
    const auto &s = rec->u.status;
    w.u16(kCodeRefusal).u16(static_cast<uint32_t>(s.errcode)).u16(static_cast<uint32_t>(s.errcode2));
    if (s.nitems > 0 && s.items) {
        const asfRespItem &item = s.items[0];
        const int32_t len = item.bytes && item.len > 0 ? item.len : 0;
        const int32_t withNul = len + 1;
        w.u16(static_cast<uint32_t>(item.code)).u16(static_cast<uint32_t>(withNul)).bytes(item.bytes, len).fixed(nullptr, 1);
        if (withNul % 2)
            w.fixed(nullptr, 1);
    } else {
        w.u16(0).u16(0);
    }
    w.u16(kCodeEnd);
}

int32_t build(svcexec *st, asccur *cur, int32_t reqkind, const asfConKind *ck)
{
    if (!ck || ck->form != 2 || !ck->rec)
        return failWith(st, errnum::kNoResponseRecord);
    const auto *rec = static_cast<const asfRespRec *>(ck->rec);
    Writer w(cur);
    if (rec->form == 1)
        writeList(w, rec);
    else if (rec->form != 2)
        return failWith(st, errnum::kNoResponseRecord);
    else if (rec->u.status.errcode != 0)
        writeRefusal(w, rec);
    else if (reqkind != ASC_REQ_P)
        w.u16(kCodeAccept).u16(static_cast<uint32_t>(rec->u.status.word3)).u32(0).u32(0).u32(0).u16(kCodeEnd);
    return w.ok() ? 0 : failWith(st, -1);
}

// --- decoding -------------------------------------------------------------------------------------

struct ConKindFree {
    void operator()(asfConKind *p) const { ascFreeConKind(p); }
};
using ConKindPtr = std::unique_ptr<asfConKind, ConKindFree>;

asfRespRec *newResponse(ConKindPtr &owner, int32_t form)
{
    auto *rec = static_cast<asfRespRec *>(meAlloc(ascwire::kMemClass, sizeof(asfRespRec)));
    owner.reset(rec ? ascwire::newConKind(2, rec) : nullptr);
    if (!owner) {
        if (rec)
            meFree(ascwire::kMemClass, rec);
        return nullptr;
    }
    rec->form = form;
    return rec;
}

// Up to 120 texts; a zero length (or the end of the data) ends the list.
bool readList(Reader &r, asfRespRec *rec)
{
    while (rec->u.list.count < ASF_RESP_MAXTEXTS && r.left() >= 2) {
        uint16_t len = 0;
        r.u16(len);
        if (len == 0)
            break;
        char **slot = &rec->u.list.texts[rec->u.list.count];
        if (len == kEmptyText) {
            *slot = ascwire::dupText("");
        } else {
            if (len > r.left()) {
                r.fail(errnum::kUnexpectedReply);
                return false;
            }
            *slot = ascwire::dupBytes(r.pos(), len);
            r.skip(len);
            if (len % 2 && r.left() > 0)
                r.skip(1);
        }
        if (!*slot) {
            r.fail(errnum::kNoMemory);
            return false;
        }
        ++rec->u.list.count;
    }
    return true;
}

// 15, the third word, three words, then 12 (accepted), 56 (refused) or 55, two words and 12 or 56.
bool readAcceptance(Reader &r, asfRespRec *rec, bool *refused)
{
    uint16_t word3 = 0, code = 0;
    uint32_t skip = 0;
    if (!r.u16(word3) || !r.u32(skip) || !r.u32(skip) || !r.u32(skip) || !r.u16(code))
        return false;
    rec->u.status.word3 = word3;
    if (code == kCodeMore && !(r.u32(skip) && r.u32(skip) && r.u16(code)))
        return false;
    if (code != kCodeEnd && code != kCodeEndRefused) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    *refused = code == kCodeEndRefused;
    return true;
}

bool readRefusal(Reader &r, asfRespRec *rec)
{
    auto &s = rec->u.status;
    uint16_t code = 0, len = 0;
    if (!r.s16(s.errcode) || !r.s16(s.errcode2) || !r.u16(code) || !r.u16(len))
        return false;
    if (code == 0 && len == 0)
        return true;
    if (len > r.left()) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    s.items = static_cast<asfRespItem *>(meAlloc(ascwire::kMemClass, sizeof(asfRespItem)));
    if (!s.items) {
        r.fail(errnum::kNoMemory);
        return false;
    }
    // The length counts the NUL that ends the bytes; the item keeps the bytes without it.
    const int32_t kept = len > 0 && r.pos()[len - 1] == '\0' ? len - 1 : len;
    s.items[0].code = code;
    s.items[0].len = kept;
    s.items[0].bytes = ascwire::dupBytes(r.pos(), kept);
    s.nitems = 1;
    if (!s.items[0].bytes) {
        r.fail(errnum::kNoMemory);
        return false;
    }
    r.skip(len);
    return true;
}

asfBParms *madeUpServiceBlock()
{
    asfBParms *bp = ascwire::newBParms();
    if (!bp)
        return nullptr;
    std::memcpy(bp->progname, ASC_PROG_OWNCLIENT, sizeof ASC_PROG_OWNCLIENT);
    bp->version = ascwire::dupText("");
    bp->family = ascwire::dupText("");
    bp->preslevel = 0;
    bp->lastword = 1;
    if (!bp->version || !bp->family) {
        ascFreeBParms(bp);
        return nullptr;
    }
    return bp;
}

int32_t decode(svcexec *st, asccur *cur, int32_t reqkind, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind)
{
    std::unique_ptr<asfBParms, void (*)(asfBParms *)> bp(madeUpServiceBlock(), ascFreeBParms);
    if (!bp)
        return failWith(st, errnum::kNoMemory);
    ConKindPtr kind;
    Reader r(cur);
    bool refused = false;
    if (reqkind == ASC_REQ_P || (reqkind == ASC_REQ_CONNECT && cur->left == 0)) {
        if (!newResponse(kind, 2))
            return failWith(st, errnum::kNoMemory);
        r.skip(r.left());
    } else {
        uint16_t first = 0;
        if (!r.peek16(first))
            return failWith(st, errnum::kUnexpectedReply);
        const bool listAnswer =
            reqkind == ASC_REQ_L &&
            (first != kCodeRefusal || (cur->left >= 10 && Reader::load16(cur->p + 6) != 0 && Reader::load16(cur->p + 8) != 0));
        asfRespRec *rec = newResponse(kind, listAnswer ? 1 : 2);
        if (!rec)
            return failWith(st, errnum::kNoMemory);
        bool ok = false;
        if (listAnswer) {
            ok = readList(r, rec);
            refused = true;  // a list answer completes the exchange and ends the association
        } else if (first == kCodeAccept) {
            r.u16(first);
            ok = readAcceptance(r, rec, &refused);
        } else if (first == kCodeRefusal) {
            r.u16(first);
            ok = readRefusal(r, rec);
            refused = true;
            if (ok && st)
                st->oserr = rec->u.status.errcode;
        } else {
            r.fail(errnum::kUnexpectedReply);
        }
        if (!ok)
            return failWith(st, r.error() ? r.error() : errnum::kUnexpectedReply);
    }
    if (preslevel)
        *preslevel = 0;
    *bparms = bp.release();
    *conkind = kind.release();
    if (refused && st)
        st->asfcode = kStatusRefused;
    return 0;
}

}  // namespace

extern "C" int32_t asc50resp(svcexec *st, int32_t dir, asccur *cur, int32_t reqkind, int32_t *preslevel,
                             asfBParms **bparms, asfConKind **conkind, asfSqlEnv **env, asfPInfo *pinfo,
                             asfPeerFmt *fmt)
{
    if (!cur || !conkind)
        return failWith(st, errnum::kAssociationInternal);
    if (dir == ASC_BUILD)
        return build(st, cur, reqkind, *conkind);
    if (dir != ASC_DECODE || !bparms)
        return failWith(st, errnum::kAssociationInternal);
    *bparms = nullptr;
    *conkind = nullptr;
    if (env)
        *env = nullptr;
    ascPInfoUnknown(pinfo);
    if (fmt) {
        std::memset(fmt, 0, sizeof *fmt);
        fmt->width[0] = fmt->width[1] = fmt->width[2] = 16;
        fmt->fltfmt = ASC_FMT_NONE;
    }
    return decode(st, cur, reqkind, preslevel, bparms, conkind);
}
