// connreq_binary.cpp - the binary block of the connect exchange and its option items.
//
// Block: tag 101, presentation level, machine format "IEEEM", tag 108 and the service block, then the
// option items up to the end code 127 (written and consumed by the caller). Decoding builds every record
// in locals and hands them to the caller only when the whole block was read; on failure nothing that it
// allocated is left behind.

#include <cstring>
#include <initializer_list>
#include <memory>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"
#include "errnums.h"

namespace {

using ascwire::failWith;
using ascwire::Reader;
using ascwire::Writer;

// Sent in each block and compared again on decoding; any other text there yields ASC_FMT_OTHER.
constexpr char kMachineFormat[] = "IEEEM";
// These lengths are widths on the wire, used by both the writing and the reading side, so changing
// one changes the block's layout.
constexpr int32_t kProgLen = 12;
constexpr int32_t kNameLen = 8;
constexpr int32_t kIdentityLen = 8;
constexpr int32_t kStatusTextLen = 6;

// Owners of decoded records until they are handed to the caller.
struct BParmsFree {
    void operator()(asfBParms *p) const { ascFreeBParms(p); }
};
struct ConKindFree {
    void operator()(asfConKind *p) const { ascFreeConKind(p); }
};
struct SqlEnvFree {
    void operator()(asfSqlEnv *p) const { ascFreeSqlEnv(p); }
};
using BParmsPtr = std::unique_ptr<asfBParms, BParmsFree>;
using ConKindPtr = std::unique_ptr<asfConKind, ConKindFree>;
using SqlEnvPtr = std::unique_ptr<asfSqlEnv, SqlEnvFree>;

// A process record decoded into the caller's record: its texts are released again unless kept.
struct PInfoTexts {
    // Borrowed: the guard releases the texts inside the record but not the record itself.
    asfPInfo *info;
    // Set by ascOptBin once all items were read and the caller asked for the record.
    bool keep = false;
    ~PInfoTexts()
    {
        if (!keep) {
            ascFreePInfoTexts(info);
            ascPInfoUnknown(info);
        }
    }
};

// --- building -------------------------------------------------------------------------------------

int32_t writeRequest(Writer &w, const asfReqRec *rec)
{
    // readRequest takes the fields back in this same order, the six texts included, and nothing
    // but the order tells the texts apart.
    w.u16(ASC_TAG_REQUEST).u16(rec->kind).u32(static_cast<uint32_t>(rec->flags));
    for (const char *text : {rec->server, rec->database, rec->text2, rec->logtext, rec->grouptext, rec->groupname})
        w.string(text);
    return 0;
}

int32_t writeOpaque(Writer &w, const asfOpaque *rec)
{
    // The length travels in 16 bits, so anything outside 0 to 65535 is refused before a byte is
    // written. A null pointer is accepted only with length 0.
    if (rec->len < 0 || rec->len > 0xFFFF || (rec->len > 0 && !rec->bytes))
        return errnum::kBadAssociationRequest;
    w.u16(ASC_TAG_OPAQUE).u16(static_cast<uint32_t>(rec->len)).bytes(rec->bytes, rec->len);
    return 0;
}

// The record's own form selects the item: 1 writes a list of texts, 2 a status with its items, and
// other values are refused.
int32_t writeResponse(Writer &w, const asfRespRec *rec)
{
    if (rec->form == 1) {
        int32_t n = rec->u.list.count;
        // The count is clamped to the array's bounds before it is written, so it agrees with the
        // number of strings that follow. Texts beyond the limit are dropped.
        n = n < 0 ? 0 : n > ASF_RESP_MAXTEXTS ? ASF_RESP_MAXTEXTS : n;
        w.u16(ASC_TAG_LIST).u16(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n; ++i)
            w.string(rec->u.list.texts[i]);
        return 0;
    }
    if (rec->form != 2)
        return errnum::kBadAssociationRequest;
    const auto &s = rec->u.status;
    // The item count also has to fit 16 bits, and a positive count needs an array behind it.
    if (s.nitems < 0 || s.nitems > 0xFFFF || (s.nitems > 0 && !s.items))
        return errnum::kBadAssociationRequest;
    w.u16(ASC_TAG_STATUS).bytes(s.text, kStatusTextLen);
    // The codes go out as 16 bits and readStatus reads both error codes back as signed, so -406
    // travels as 65130 (0xFE6A) and returns as -406.
    w.u16(static_cast<uint32_t>(s.errcode)).u16(static_cast<uint32_t>(s.errcode2)).u16(static_cast<uint32_t>(s.word3));
    w.u16(static_cast<uint32_t>(s.nitems));
    for (int32_t i = 0; i < s.nitems; ++i) {
        const asfRespItem &item = s.items[i];
        // An item without bytes is sent with length 0, whatever its len says.
        const int32_t len = item.bytes ? item.len : 0;
        if (len < 0 || len > 0xFFFF)
            return errnum::kBadAssociationRequest;
        w.u16(static_cast<uint32_t>(item.code)).u16(static_cast<uint32_t>(len)).bytes(item.bytes, len);
    }
    return 0;
}

// The form tells which record type rec points to (1 request, -1 opaque bytes, 2 response), so the
// casts are right only while form and record are kept in step.
int32_t writeConKind(Writer &w, const asfConKind *kind)
{
    if (!kind->rec)
        return errnum::kBadAssociationRequest;
    switch (kind->form) {
    case 1: return writeRequest(w, static_cast<const asfReqRec *>(kind->rec));
    case -1: return writeOpaque(w, static_cast<const asfOpaque *>(kind->rec));
    case 2: return writeResponse(w, static_cast<const asfRespRec *>(kind->rec));
    default: return errnum::kBadAssociationRequest;
    }
}

void writeEnvironment(Writer &w, const evlist *evl)
{
    if (!evl || !evl->names || !evl->values)
        return;
    // The count stands ahead of the pairs, so they are counted in a pass of their own. Both passes
    // must use the same travels test, or the count would disagree with the strings.
    int32_t n = 0;
    for (int32_t i = 0; i < evl->count; ++i)
        n += ascwire::travels(evl->names[i], evl->values[i]) ? 1 : 0;
    // With nothing to send the whole item is left out, and ascOptBin then hands back a null
    // environment on decoding.
    if (n == 0)
        return;
    w.u16(ASC_TAG_ENV).u16(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < evl->count; ++i) {
        if (ascwire::travels(evl->names[i], evl->values[i]))
            w.string(evl->names[i]).string(evl->values[i]);
    }
}

void writeProcess(Writer &w, const asfPInfo *pinfo)
{
    w.u16(ASC_TAG_PROCESS).u32(static_cast<uint32_t>(pinfo->kind)).i32(pinfo->pid).i32(pinfo->tid);
    w.string(pinfo->host).string(pinfo->tty).string(pinfo->cwd);
    // The identity is a separate item with its own length, two ids of four bytes each, so that a
    // reader can step over it or find it extended.
    w.u16(ASC_TAG_IDENTITY).u16(kIdentityLen).i32(pinfo->uid).i32(pinfo->gid);
}

// --- decoding -------------------------------------------------------------------------------------

bool readRequest(Reader &r, ConKindPtr &out)
{
    auto *rec = static_cast<asfReqRec *>(meAlloc(ascwire::kMemClass, sizeof(asfReqRec)));
    // The connection kind takes over rec, so the early returns below release the record and the
    // texts read so far. Only when newConKind fails must rec be freed by hand.
    ConKindPtr kind(rec ? ascwire::newConKind(1, rec) : nullptr);
    if (!kind) {
        if (rec)
            meFree(ascwire::kMemClass, rec);
        r.fail(errnum::kNoMemory);
        return false;
    }
    uint16_t k = 0;
    uint32_t flags = 0;
    if (!r.u16(k) || !r.u32(flags))
        return false;
    rec->kind = k;
    rec->flags = static_cast<int32_t>(flags);
    // The order must match writeRequest, since the strings carry no labels.
    for (char **text : {&rec->server, &rec->database, &rec->text2, &rec->logtext, &rec->grouptext, &rec->groupname})
        if (!r.string(text))
            return false;
    // Ownership moves out only after the last field, so readItems is not given a half-read
    // request.
    out = std::move(kind);
    return true;
}

bool readOpaque(Reader &r, ConKindPtr &out)
{
    auto *rec = static_cast<asfOpaque *>(meAlloc(ascwire::kMemClass, sizeof(asfOpaque)));
    ConKindPtr kind(rec ? ascwire::newConKind(-1, rec) : nullptr);
    if (!kind) {
        if (rec)
            meFree(ascwire::kMemClass, rec);
        r.fail(errnum::kNoMemory);
        return false;
    }
    uint16_t len = 0;
    if (!r.u16(len))
        return false;
    // The copy below takes its bytes straight from the reader's position, so the stated length is
    // checked against what is left first.
    if (len > r.left()) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    rec->bytes = ascwire::dupBytes(r.pos(), len);
    if (!rec->bytes) {
        r.fail(errnum::kNoMemory);
        return false;
    }
    rec->len = len;
    // Copying from pos() does not move the reader, so the bytes have to be skipped separately
    // before the next tag is read.
    r.skip(len);
    out = std::move(kind);
    return true;
}

// Allocates a response record and puts it under owner. The pointer returned is borrowed and is
// valid while owner lives; null means that the error is already set in the reader.
asfRespRec *newResponse(Reader &r, ConKindPtr &owner, int32_t form)
{
    auto *rec = static_cast<asfRespRec *>(meAlloc(ascwire::kMemClass, sizeof(asfRespRec)));
    owner.reset(rec ? ascwire::newConKind(2, rec) : nullptr);
    if (!owner) {
        if (rec)
            meFree(ascwire::kMemClass, rec);
        r.fail(errnum::kNoMemory);
        return nullptr;
    }
    rec->form = form;
    return rec;
}

bool readList(Reader &r, ConKindPtr &out)
{
    ConKindPtr kind;
    asfRespRec *rec = newResponse(r, kind, 1);
    uint16_t n = 0;
    if (!rec || !r.u16(n))
        return false;
    // The texts go into a fixed array, so a larger count is refused before the first one is
    // stored.
    if (n > ASF_RESP_MAXTEXTS) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!r.string(&rec->u.list.texts[i]))
            return false;
        // The count grows with each text, so on a failure it covers just the texts that were read.
        rec->u.list.count = i + 1;
    }
    out = std::move(kind);
    return true;
}

bool readStatus(Reader &r, ConKindPtr &out)
{
    ConKindPtr kind;
    asfRespRec *rec = newResponse(r, kind, 2);
    if (!rec)
        return false;
    auto &s = rec->u.status;
    uint16_t word3 = 0, n = 0;
    if (!r.bytes(s.text, kStatusTextLen) || !r.s16(s.errcode) || !r.s16(s.errcode2) || !r.u16(word3) || !r.u16(n))
        return false;
    s.word3 = word3;
    // Two bytes of code and two of length. With 50 bytes left, a count of 100 would need at least
    // 400 and is refused before the array is allocated.
    constexpr int32_t kItemHead = 4;
    if (n > 0) {
        // Every item takes at least its code and length: a count beyond the bytes left is a lie.
        if (n * kItemHead > r.left()) {
            r.fail(errnum::kUnexpectedReply);
            return false;
        }
        s.items = static_cast<asfRespItem *>(meAlloc(ascwire::kMemClass, sizeof(asfRespItem) * n));
        if (!s.items) {
            r.fail(errnum::kNoMemory);
            return false;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        uint16_t code = 0, len = 0;
        if (!r.u16(code) || !r.u16(len))
            return false;
        // The check above covered only the item heads; each item's own bytes are checked here
        // before they are copied.
        if (len > r.left()) {
            r.fail(errnum::kUnexpectedReply);
            return false;
        }
        asfRespItem &item = s.items[i];
        item.code = code;
        item.len = len;
        item.bytes = ascwire::dupBytes(r.pos(), len);
        if (!item.bytes) {
            r.fail(errnum::kNoMemory);
            return false;
        }
        // Raised only once the item's bytes are in place, so an early return leaves a count of
        // complete items.
        s.nitems = i + 1;
        r.skip(len);
    }
    out = std::move(kind);
    return true;
}

bool readEnvironment(Reader &r, SqlEnvPtr &out)
{
    uint16_t n = 0;
    if (!r.u16(n))
        return false;
    constexpr int32_t kPairMin = 4;  // two null strings
    // Each pair takes at least four bytes, so three pairs with fewer than twelve bytes left are
    // refused before anything is allocated.
    if (n * kPairMin > r.left()) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    SqlEnvPtr env(static_cast<asfSqlEnv *>(meAlloc(ascwire::kMemClass, sizeof(asfSqlEnv))));
    // At least one slot is requested, so that an empty environment does not ask meAlloc for zero
    // bytes.
    const size_t slots = n > 0 ? n : 1;
    if (env) {
        env->names = static_cast<char **>(meAlloc(ascwire::kMemClass, sizeof(char *) * slots));
        env->values = static_cast<char **>(meAlloc(ascwire::kMemClass, sizeof(char *) * slots));
    }
    if (!env || !env->names || !env->values) {
        r.fail(errnum::kNoMemory);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        char *name = nullptr;
        if (!r.string(&name))
            return false;
        env->names[i] = name;
        // The pair is counted between its name and its value, so that the name is released too if
        // reading the value fails.
        env->count = i + 1;
        if (!r.string(&env->values[i]))
            return false;
    }
    out = std::move(env);
    return true;
}

// Reads the fields in the order of writeProcess, straight into the target record. If a later step
// fails, the PInfoTexts guard in ascOptBin releases the texts.
bool readProcess(Reader &r, asfPInfo *pinfo)
{
    uint32_t kind = 0;
    if (!r.u32(kind) || !r.i32(pinfo->pid) || !r.i32(pinfo->tid))
        return false;
    pinfo->kind = kind;
    return r.string(&pinfo->host) && r.string(&pinfo->tty) && r.string(&pinfo->cwd);
}

// The ids a peer states about itself: kept as its claim, never as an authenticated identity.
bool readIdentity(Reader &r, asfPInfo *pinfo)
{
    uint16_t len = 0;
    if (!r.u16(len))
        return false;
    // A shorter item cannot hold both ids. A longer one is accepted and its tail skipped: with
    // length 12, eight bytes are read and four passed over.
    if (len < kIdentityLen) {
        r.fail(errnum::kUnexpectedReply);
        return false;
    }
    return r.i32(pinfo->uid) && r.i32(pinfo->gid) && r.skip(len - kIdentityLen);
}

// Steps over an item with an unrecognized tag, which works only if its tag is followed by a 16-bit
// length. A new kind of item has to keep to that layout to be ignored here.
bool readUnknown(Reader &r)
{
    uint16_t len = 0;
    return r.u16(len) && r.skip(len);
}

// Reads the option items up to the end code, which stays unread.
bool readItems(Reader &r, ConKindPtr &kind, SqlEnvPtr &env, asfPInfo *pinfo)
{
    // The process record itself does not show whether an item has filled it, so these flags do. A
    // second process item would overwrite the pointers to texts already read.
    bool haveProcess = false, haveIdentity = false;
    for (;;) {
        uint16_t tag = 0;
        // Peeking leaves the end code for the caller to consume. For other tags the value is read
        // again below to move past it, so each pass uses up input and the loop ends.
        if (!r.peek16(tag)) {
            r.fail(errnum::kUnexpectedReply);  // the items end without the end code
            return false;
        }
        if (tag == ASC_CODE_END)
            return true;
        r.u16(tag);
        bool ok = false;
        switch (tag) {
        case ASC_TAG_REQUEST:
        case ASC_TAG_OPAQUE:
        case ASC_TAG_STATUS:
        case ASC_TAG_LIST:
            // One check serves all four tags, since they fill the same connection kind.
            if (kind) {
                r.fail(errnum::kUnexpectedReply);  // one connection kind per block
                return false;
            }
            ok = tag == ASC_TAG_REQUEST  ? readRequest(r, kind)
                 : tag == ASC_TAG_OPAQUE ? readOpaque(r, kind)
                 : tag == ASC_TAG_STATUS ? readStatus(r, kind)
                                         : readList(r, kind);
            break;
        case ASC_TAG_ENV:
            if (env) {
                r.fail(errnum::kUnexpectedReply);
                return false;
            }
            ok = readEnvironment(r, env);
            break;
        case ASC_TAG_PROCESS:
            if (haveProcess) {
                r.fail(errnum::kUnexpectedReply);
                return false;
            }
            haveProcess = true;
            ok = readProcess(r, pinfo);
            break;
        case ASC_TAG_IDENTITY:
            if (haveIdentity) {
                r.fail(errnum::kUnexpectedReply);
                return false;
            }
            haveIdentity = true;
            ok = readIdentity(r, pinfo);
            break;
        default: ok = readUnknown(r); break;
        }
        if (!ok) {
            r.fail(errnum::kUnexpectedReply);
            return false;
        }
    }
}

bool readServiceBlock(Reader &r, BParmsPtr &out)
{
    BParmsPtr bp(ascwire::newBParms());
    if (!bp) {
        r.fail(errnum::kNoMemory);
        return false;
    }
    uint16_t authkind = 0;
    // This chain is the wire layout of the service block and must follow the order in which
    // ascBinary writes it. It stops at the first read that fails.
    bool ok = r.bytes(bp->progname, kProgLen) && r.string(&bp->version) && r.string(&bp->family) &&
              r.i32(bp->protolevel) && r.i32(bp->word2) && r.i32(bp->word3) && r.u16(authkind) &&
              r.string(&bp->auth.user) && r.string(&bp->auth.password) && r.bytes(bp->prefix, kNameLen) &&
              r.i32(bp->preslevel) && r.bytes(bp->protocol, kNameLen) && r.i32(bp->lastword);
    // The name comes from the peer as twelve raw bytes, so its last byte is forced to NUL before
    // anyone uses it as a string.
    bp->progname[kProgLen - 1] = '\0';
    bp->auth.kind = authkind;
    if (!ok)
        return false;
    out = std::move(bp);
    return true;
}

// Clears the whole structure before setting the widths and the format, so fltcopy stays zero here.
// A null fmt means that the caller does not want it.
void setPeerFormat(asfPeerFmt *fmt, int32_t code)
{
    if (!fmt)
        return;
    std::memset(fmt, 0, sizeof *fmt);
    fmt->width[0] = fmt->width[1] = fmt->width[2] = 16;
    fmt->fltfmt = code;
}

// A wrong tag is a successful read of an unwanted value, which leaves no error in the reader;
// kUnexpectedReply then stands in.
int32_t decodeError(svcexec *st, const Reader &r)
{
    return failWith(st, r.error() != 0 ? r.error() : errnum::kUnexpectedReply);
}

}  // namespace

extern "C" {

// Building uses evl and ignores env; decoding is the reverse. The items are written as connection
// kind, environment and process, but readItems accepts them in any order.
int32_t ascOptBin(svcexec *st, int32_t dir, asccur *cur, asfConKind **conkind, const evlist *evl, asfSqlEnv **env,
                  asfPInfo *pinfo)
{
    if (!cur)
        return failWith(st, errnum::kAssociationInternal);
    if (dir == ASC_BUILD) {
        Writer w(cur);
        if (conkind && *conkind) {
            int32_t rc = writeConKind(w, *conkind);
            if (rc != 0)
                return failWith(st, rc);
        }
        writeEnvironment(w, evl);
        if (pinfo)
            writeProcess(w, pinfo);
        // The writer's state is tested once, after all items, so running out of room in any of
        // them shows up here.
        return w.ok() ? 0 : failWith(st, -1);
    }
    if (dir != ASC_DECODE || !conkind || !env)
        return failWith(st, errnum::kAssociationInternal);
    *conkind = nullptr;
    *env = nullptr;
    asfPInfo scratch;
    asfPInfo *target = pinfo ? pinfo : &scratch;
    ascPInfoUnknown(target);
    // From here on, each way out releases the process texts unless keep is set.
    PInfoTexts texts{target};
    Reader r(cur);
    ConKindPtr kind;
    SqlEnvPtr vars;
    if (!readItems(r, kind, vars, target))
        return decodeError(st, r);
    // Texts in the scratch record are released even on success, because nobody receives them.
    texts.keep = pinfo != nullptr;
    *conkind = kind.release();
    *env = vars.release();
    return 0;
}

int32_t ascBinary(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind,
                  const evlist *evl, asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt)
{
    if (!cur)
        return failWith(st, errnum::kAssociationInternal);
    if (dir == ASC_BUILD) {
        const asfBParms *bp = bparms ? *bparms : nullptr;
        if (!bp)
            return failWith(st, -1);
        // A missing or negative level is replaced by the default.
        const int32_t level = preslevel && *preslevel >= 0 ? *preslevel : ASC_LEVEL_DEFAULT;
        Writer w(cur);
        w.u16(ASC_TAG_BLOCK).i32(level).string(kMachineFormat);
        // The name gives at most eleven bytes and a separate fill byte completes the twelve that
        // readServiceBlock reads.
        w.u16(ASC_TAG_SERVICE).fixed(bp->progname, kProgLen - 1).fixed(nullptr, 1);
        w.string(bp->version).string(bp->family).i32(bp->protolevel).i32(bp->word2).i32(bp->word3);
        // With authentication kind 0 the user and password are sent as null, even when the record
        // holds them.
        const bool withAuth = bp->auth.kind != 0;
        w.u16(static_cast<uint32_t>(bp->auth.kind));
        w.string(withAuth ? bp->auth.user : nullptr).string(withAuth ? bp->auth.password : nullptr);
        w.fixed(bp->prefix, kNameLen).i32(bp->preslevel).fixed(bp->protocol, kNameLen).i32(bp->lastword);
        if (!w.ok())
            return failWith(st, -1);
        // The option items continue on the same cursor directly behind the service block.
        return ascOptBin(st, ASC_BUILD, cur, conkind, evl, nullptr, const_cast<asfPInfo *>(pinfo));
    }
    if (dir != ASC_DECODE || !bparms || !conkind || !env)
        return failWith(st, errnum::kAssociationInternal);
    *bparms = nullptr;
    *conkind = nullptr;
    *env = nullptr;
    // Reset before the first read, so that a failure ahead of the option items does not leave old
    // values in the record.
    ascPInfoUnknown(pinfo);
    Reader r(cur);
    uint16_t tag = 0;
    int32_t level = 0;
    char *format = nullptr;
    if (!r.u16(tag) || tag != ASC_TAG_BLOCK || !r.i32(level) || !r.string(&format))
        return decodeError(st, r);
    // A null format text counts as a foreign format and is not an error.
    const int32_t code = format && std::strcmp(format, kMachineFormat) == 0 ? ASC_FMT_IEEEM : ASC_FMT_OTHER;
    if (format)
        meFree(ascwire::kMemClass, format);
    // Owns the service block until the end, so it is released if the option items fail.
    BParmsPtr bp;
    if (!r.u16(tag) || tag != ASC_TAG_SERVICE || !readServiceBlock(r, bp))
        return decodeError(st, r);
    asfConKind *kind = nullptr;
    asfSqlEnv *vars = nullptr;
    // ascOptBin opens its own reader on the same cursor and goes on where this one stopped. It
    // reports its errors itself, so only -1 is passed on.
    if (ascOptBin(st, ASC_DECODE, cur, &kind, nullptr, &vars, pinfo) != 0)
        return -1;
    // The level and the format are handed out last, when the whole block has been read.
    if (preslevel)
        *preslevel = level;
    setPeerFormat(fmt, code);
    *bparms = bp.release();
    *conkind = kind;
    *env = vars;
    return 0;
}

}  // extern "C"
