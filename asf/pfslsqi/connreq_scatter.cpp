// connreq_scatter.cpp - the encoded block at the end of an ASCII connection request.
//
// The block carries what the words of the ASCII form cannot: the service block's fixed fields, the
// request kind, flags and server name, and the process items. It is a small binary block (tag 109 ...
// end code 127) written as six-bit text. A received block may instead be a whole binary block (tag 101).

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"

namespace {

using ascwire::failWith;
using ascwire::Reader;
using ascwire::Writer;

constexpr int32_t kProgLen = 12;
constexpr int32_t kNameLen = 8;

constexpr bool isSixBitChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// Length of the six-bit text of n bytes: 4 characters per 3 bytes, 2 or 3 for a last group of 1 or 2.
constexpr int32_t encodedLength(int32_t n) { return (n * 4 + 2) / 3; }

// Bytes carried by a six-bit text of n characters; -1 when no byte count gives that length.
constexpr int32_t decodedLength(int32_t n) { return n % 4 == 1 ? -1 : n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1); }

static_assert(encodedLength(3) == 4 && encodedLength(4) == 6 && encodedLength(6) == 8);
static_assert(decodedLength(4) == 3 && decodedLength(6) == 4 && decodedLength(8) == 6 && decodedLength(5) == -1);

int32_t build(svcexec *st, asccur *cur, const int32_t *preslevel, const asfBParms *bp, const asfConKind *ck,
              const asfPInfo *pinfo)
{
    if (!bp || !ck || ck->form != 1 || !ck->rec)
        return failWith(st, errnum::kAssociationInternal);
    const auto *rec = static_cast<const asfReqRec *>(ck->rec);
    std::array<char, ASC_REQBUF_SIZE> raw{};
    asccur rc{raw.data(), static_cast<int32_t>(raw.size())};
    Writer w(&rc);
    const int32_t level = preslevel && *preslevel >= 0 ? *preslevel : ASC_LEVEL_DEFAULT;
    w.u16(ASC_TAG_SCATTER).i32(level);
    w.fixed(bp->prefix, kNameLen).i32(bp->preslevel).fixed(bp->protocol, kNameLen).i32(bp->lastword);
    w.i32(bp->protolevel).i32(bp->word2).i32(bp->word3);
    w.fixed(bp->progname, kProgLen - 1).fixed(nullptr, 1);
    w.string(bp->family);
    w.u16(rec->kind).u32(static_cast<uint32_t>(rec->flags)).string(rec->server);
    if (!w.ok())
        return failWith(st, errnum::kNoMemory);
    if (pinfo && ascOptBin(st, ASC_BUILD, &rc, nullptr, nullptr, nullptr, const_cast<asfPInfo *>(pinfo)) != 0)
        return failWith(st, errnum::kNoMemory);
    w.u16(ASC_CODE_END);
    if (!w.ok())
        return failWith(st, errnum::kNoMemory);
    const int32_t n = static_cast<int32_t>(rc.p - raw.data());
    const int32_t text = encodedLength(n);
    if (text > cur->left)
        return failWith(st, errnum::kNoMemory);
    conbinto6(raw.data(), cur->p, n);
    cur->p += text;
    cur->left -= text;
    return 0;
}

struct BParmsFree {
    void operator()(asfBParms *p) const { ascFreeBParms(p); }
};
struct ConKindFree {
    void operator()(asfConKind *p) const { ascFreeConKind(p); }
};

// The fields of a tag-109 block, then its process items and the end code.
int32_t decodeScatter(svcexec *st, asccur *bc, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind,
                      asfPInfo *pinfo)
{
    std::unique_ptr<asfBParms, BParmsFree> bp(ascwire::newBParms());
    auto *rec = static_cast<asfReqRec *>(meAlloc(ascwire::kMemClass, sizeof(asfReqRec)));
    std::unique_ptr<asfConKind, ConKindFree> ck(rec ? ascwire::newConKind(1, rec) : nullptr);
    if (!ck && rec)
        meFree(ascwire::kMemClass, rec);
    if (!bp || !ck)
        return failWith(st, errnum::kNoMemory);
    Reader r(bc);
    uint16_t tag = 0, kind = 0;
    uint32_t flags = 0;
    int32_t level = 0;
    const bool ok = r.u16(tag) && r.i32(level) && r.bytes(bp->prefix, kNameLen) && r.i32(bp->preslevel) &&
                    r.bytes(bp->protocol, kNameLen) && r.i32(bp->lastword) && r.i32(bp->protolevel) &&
                    r.i32(bp->word2) && r.i32(bp->word3) && r.bytes(bp->progname, kProgLen) &&
                    r.string(&bp->family) && r.u16(kind) && r.u32(flags) && r.string(&rec->server);
    bp->progname[kProgLen - 1] = '\0';
    if (!ok)
        return failWith(st, r.error() ? r.error() : errnum::kUnexpectedReply);
    rec->kind = kind;
    rec->flags = static_cast<int32_t>(flags);
    // The request record and the environment travel in the words; items for them here are ignored.
    asfConKind *extraKind = nullptr;
    asfSqlEnv *extraEnv = nullptr;
    if (ascOptBin(st, ASC_DECODE, bc, &extraKind, nullptr, &extraEnv, pinfo) != 0)
        return -1;
    ascFreeConKind(extraKind);
    ascFreeSqlEnv(extraEnv);
    uint16_t end = 0;
    if (!r.u16(end) || end != ASC_CODE_END || r.left() != 0) {
        ascFreePInfoTexts(pinfo);
        ascPInfoUnknown(pinfo);
        return failWith(st, errnum::kUnexpectedReply);
    }
    if (preslevel)
        *preslevel = level;
    *bparms = bp.release();
    *conkind = ck.release();
    return 0;
}

// A whole binary block sent in the place of the encoded block.
int32_t decodeWholeBlock(svcexec *st, asccur *bc, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind,
                         asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt)
{
    if (ascBinary(st, ASC_DECODE, bc, preslevel, bparms, conkind, nullptr, env, pinfo, fmt) != 0)
        return -1;
    Reader r(bc);
    uint16_t end = 0;
    if (r.u16(end) && end == ASC_CODE_END && r.left() == 0)
        return 0;
    ascFreeBParms(*bparms);
    ascFreeConKind(*conkind);
    ascFreeSqlEnv(*env);
    *bparms = nullptr;
    *conkind = nullptr;
    *env = nullptr;
    ascFreePInfoTexts(pinfo);
    ascPInfoUnknown(pinfo);
    return failWith(st, errnum::kUnexpectedReply);
}

}  // namespace

extern "C" int32_t ascScatter(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms,
                              asfConKind **conkind, asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt)
{
    if (!cur || !bparms || !conkind)
        return failWith(st, errnum::kAssociationInternal);
    if (dir == ASC_BUILD)
        return build(st, cur, preslevel, *bparms, *conkind, pinfo);
    if (dir != ASC_DECODE || !env)
        return failWith(st, errnum::kAssociationInternal);
    *bparms = nullptr;
    *conkind = nullptr;
    *env = nullptr;
    asfPInfo scratch;
    asfPInfo *target = pinfo ? pinfo : &scratch;
    ascPInfoUnknown(target);
    const int32_t chars = cur->left;
    const int32_t n = decodedLength(chars);
    if (chars <= 0 || n < 2)
        return failWith(st, errnum::kUnexpectedReply);
    for (int32_t i = 0; i < chars; ++i)
        if (!isSixBitChar(cur->p[i]))
            return failWith(st, errnum::kUnexpectedReply);
    std::vector<char> bin(static_cast<size_t>(n));
    con6tobin(cur->p, bin.data(), chars);
    asccur bc{bin.data(), n};
    const uint16_t tag = Reader::load16(bin.data());
    int32_t rc = -1;
    if (tag == ASC_TAG_SCATTER)
        rc = decodeScatter(st, &bc, preslevel, bparms, conkind, target);
    else if (tag == ASC_TAG_BLOCK)
        rc = decodeWholeBlock(st, &bc, preslevel, bparms, conkind, env, target, fmt);
    else
        rc = failWith(st, errnum::kUnexpectedReply);
    if (target == &scratch)
        ascFreePInfoTexts(&scratch);
    if (rc == 0) {
        cur->p += chars;
        cur->left = 0;
    }
    return rc;
}
