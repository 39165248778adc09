// connreq_message.cpp - whole connect messages: the request in either form and the responses.
//
// A binary request is 100, the block and 127; a response is 100 or 110, the block and 127, or 111, a
// status word, the block and 127; anything else is an old-form response. A received request is binary
// when it starts with 100, and ASCII when it starts with a program name and a blank. A message must
// end exactly at its end code: bytes beyond it are malformed.

#include <cstring>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"
#include "errnums.h"

namespace {

using ascwire::failWith;
using ascwire::Reader;
using ascwire::Writer;

constexpr int32_t kProgramMax = 11;

void clearMessage(ascMessage *out, asfPInfo *pinfo)
{
    std::memset(out, 0, sizeof *out);
    ascPInfoUnknown(pinfo);
}

// The end code, and nothing after it; the decoded records are released when it is missing.
int32_t expectEnd(svcexec *st, asccur *cur, ascMessage *out, asfPInfo *pinfo)
{
    Reader r(cur);
    uint16_t end = 0;
    if (r.u16(end) && end == ASC_CODE_END && r.left() == 0)
        return 0;
    ascFreeMessage(out);
    ascFreePInfoTexts(pinfo);
    ascPInfoUnknown(pinfo);
    return failWith(st, errnum::kUnexpectedReply);
}

int32_t decodeBlock(svcexec *st, asccur *cur, ascMessage *out, asfPInfo *pinfo)
{
    if (ascBinary(st, ASC_DECODE, cur, &out->preslevel, &out->bparms, &out->conkind, nullptr, &out->env, pinfo,
                  &out->fmt) != 0)
        return -1;
    return expectEnd(st, cur, out, pinfo);
}

int32_t buildBlock(svcexec *st, asccur *cur, int32_t preslevel, const asfBParms *bparms, const asfConKind *conkind,
                   const evlist *evl, const asfPInfo *pinfo)
{
    asfBParms *bp = const_cast<asfBParms *>(bparms);
    asfConKind *ck = const_cast<asfConKind *>(conkind);
    if (ascBinary(st, ASC_BUILD, cur, &preslevel, &bp, &ck, evl, nullptr, const_cast<asfPInfo *>(pinfo), nullptr) != 0)
        return -1;
    Writer w(cur);
    w.u16(ASC_CODE_END);
    return w.ok() ? 0 : failWith(st, -1);
}

}  // namespace

extern "C" {

int32_t ascIsTextRequest(const char *data, int32_t n)
{
    if (!data || n <= 0)
        return n == 0 ? 0 : -1;
    const auto programChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    int32_t i = 0;
    while (i < n && i <= kProgramMax && programChar(data[i]))
        ++i;
    if (i > kProgramMax)
        return -1;
    if (i == n)
        return 0;
    return i > 0 && data[i] == ' ' ? 1 : -1;
}

int32_t ascBuildRequest(svcexec *st, int32_t form, char *buf, int32_t size, int32_t *len, int32_t preslevel,
                        const asfBParms *bparms, const asfConKind *conkind, const evlist *evl, const asfPInfo *pinfo)
{
    if (!buf || size < 0 || !len)
        return failWith(st, errnum::kAssociationInternal);
    *len = 0;
    asccur cur{buf, size};
    if (form == ASC_FORM_TEXT) {
        asfBParms *bp = const_cast<asfBParms *>(bparms);
        asfConKind *ck = const_cast<asfConKind *>(conkind);
        if (ascString(st, ASC_BUILD, &cur, &preslevel, &bp, &ck, evl, nullptr, const_cast<asfPInfo *>(pinfo),
                      nullptr) != 0)
            return -1;
    } else {
        Writer w(&cur);
        w.u16(ASC_CODE_REQUEST);
        if (!w.ok())
            return failWith(st, -1);
        if (buildBlock(st, &cur, preslevel, bparms, conkind, evl, pinfo) != 0)
            return -1;
    }
    *len = size - cur.left;
    return 0;
}

int32_t ascDecodeRequest(svcexec *st, const char *buf, int32_t len, ascMessage *out, asfPInfo *pinfo)
{
    if (!out)
        return failWith(st, errnum::kAssociationInternal);
    clearMessage(out, pinfo);
    if (!buf || len < 2)
        return failWith(st, errnum::kUnexpectedReply);
    asccur cur{const_cast<char *>(buf), len};
    if (Reader::load16(buf) == ASC_CODE_REQUEST) {
        out->code = ASC_CODE_REQUEST;
        cur.p += 2;
        cur.left -= 2;
        return decodeBlock(st, &cur, out, pinfo);
    }
    if (ascIsTextRequest(buf, len) != 1)
        return failWith(st, errnum::kUnexpectedReply);
    out->code = ASC_FORM_TEXT;
    return ascString(st, ASC_DECODE, &cur, &out->preslevel, &out->bparms, &out->conkind, nullptr, &out->env, pinfo,
                     &out->fmt);
}

int32_t ascBuildResponse(svcexec *st, int32_t code, int32_t status, int32_t reqkind, char *buf, int32_t size,
                         int32_t *len, int32_t preslevel, const asfBParms *bparms, const asfConKind *conkind,
                         const evlist *evl, const asfPInfo *pinfo)
{
    if (!buf || size < 0 || !len)
        return failWith(st, errnum::kAssociationInternal);
    *len = 0;
    asccur cur{buf, size};
    if (code == 0) {
        asfConKind *ck = const_cast<asfConKind *>(conkind);
        if (asc50resp(st, ASC_BUILD, &cur, reqkind, &preslevel, nullptr, &ck, nullptr, nullptr, nullptr) != 0)
            return -1;
    } else {
        if (code != ASC_CODE_REQUEST && code != ASC_CODE_BIND && code != ASC_CODE_FINAL)
            return failWith(st, errnum::kBadAssociationRequest);
        Writer w(&cur);
        w.u16(static_cast<uint32_t>(code));
        if (code == ASC_CODE_FINAL)
            w.u16(static_cast<uint32_t>(status));
        if (!w.ok())
            return failWith(st, -1);
        if (buildBlock(st, &cur, preslevel, bparms, conkind, evl, pinfo) != 0)
            return -1;
    }
    *len = size - cur.left;
    return 0;
}

int32_t ascDecodeResponse(svcexec *st, int32_t reqkind, const char *buf, int32_t len, ascMessage *out, asfPInfo *pinfo)
{
    if (!out || len < 0 || (len > 0 && !buf))
        return failWith(st, errnum::kAssociationInternal);
    clearMessage(out, pinfo);
    asccur cur{const_cast<char *>(buf), len};
    const uint16_t first = len >= 2 ? Reader::load16(buf) : 0;
    if (first == ASC_CODE_REQUEST || first == ASC_CODE_BIND || first == ASC_CODE_FINAL) {
        out->code = first;
        cur.p += 2;
        cur.left -= 2;
        if (first == ASC_CODE_FINAL) {
            Reader r(&cur);
            uint16_t status = 0;
            if (!r.u16(status))
                return failWith(st, errnum::kUnexpectedReply);
            out->status = status;
        }
        return decodeBlock(st, &cur, out, pinfo);
    }
    out->code = 0;
    return asc50resp(st, ASC_DECODE, &cur, reqkind, &out->preslevel, &out->bparms, &out->conkind, &out->env, pinfo,
                     &out->fmt);
}

}  // extern "C"
