// session_pci.cpp - the session header: writing it, parsing it across transport reads, its ASCII form,
// and the recognition of the replies of old servers that send no header at all.

#include <cstring>

#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "asf/pfslsqi/session_pci.h"
#include "genlib/control/gentcb.h"

namespace {

constexpr uint16_t kOldServerMark = 15;   // an old server's reply starts with this 16-bit value

// Works only on raw, so all six header bytes must be in place first; parsed is left to the caller.
void decodeFields(slpci *pci)
{
    pci->length = slint::load16(pci->raw);
    pci->kind = pci->raw[2];
    pci->mux = pci->raw[3];
    pci->word = slint::load16(pci->raw + 4);
}

constexpr bool isSixBitChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

}  // namespace

namespace slint {

// Both 16-bit values go out high byte first, so a length of 0x0123 becomes 01 23. Bits of length
// above the low 16 are dropped, so callers check the range beforehand.
void encodeHeader(const slpci &pci, unsigned char raw[SL_HDRLEN])
{
    raw[0] = static_cast<unsigned char>(pci.length >> 8);
    raw[1] = static_cast<unsigned char>(pci.length);
    raw[2] = pci.kind;
    raw[3] = pci.mux;
    raw[4] = static_cast<unsigned char>(pci.word >> 8);
    raw[5] = static_cast<unsigned char>(pci.word);
}

void asciiHeader(const slpci &pci, char out[SL_ASCIIHDRLEN])
{
    unsigned char raw[SL_HDRLEN];
    encodeHeader(pci, raw);
    out[0] = 's';
    out[1] = 'q';
    conbinto6(reinterpret_cast<const char *>(raw), out + 2, SL_HDRLEN);
}

bool parseAsciiHeader(const char *in, int32_t n, slpci *pci)
{
    if (n < SL_ASCIIHDRLEN || in[0] != 's' || in[1] != 'q')
        return false;
    // The whole text is checked before pci is touched, so a rejected input leaves the caller's
    // record unchanged.
    for (int32_t i = 2; i < SL_ASCIIHDRLEN; ++i)
        if (!isSixBitChar(in[i]))
            return false;
    std::memset(pci, 0, sizeof *pci);
    // Eight characters of six bits each give 48 bits, exactly the six header bytes.
    con6tobin(in + 2, reinterpret_cast<char *>(pci->raw), SL_ASCIIHDRLEN - 2);
    // Marks the header complete, so a later slSQIpci call in mode 2 returns 0 without consuming
    // any bytes.
    pci->parsed = SL_HDRLEN;
    decodeFields(pci);
    return true;
}

// With n of 0 the answer is true, since nothing has ruled the header out yet.
bool maybeAsciiHeader(const char *in, int32_t n)
{
    if (n >= 1 && in[0] != 's')
        return false;
    if (n >= 2 && in[1] != 'q')
        return false;
    for (int32_t i = 2; i < n && i < SL_ASCIIHDRLEN; ++i)
        if (!isSixBitChar(in[i]))
            return false;
    return true;
}

}  // namespace slint

extern "C" {

int32_t slSQIpci(int32_t mode, rscbufctl *buf, slpci *pci)
{
    if (!buf || !pci)
        return -1;
    if (mode == 1) {
        // The header goes into free room in front of the data, so p must lie at least SL_HDRLEN
        // bytes past the start of the storage.
        if (!buf->p || !buf->buff || buf->p - SL_HDRLEN < buf->buff)
            return -1;
        unsigned char raw[SL_HDRLEN];
        slint::encodeHeader(*pci, raw);
        buf->p -= SL_HDRLEN;
        buf->size += SL_HDRLEN;
        std::memcpy(buf->p, raw, SL_HDRLEN);
        std::memcpy(pci->raw, raw, SL_HDRLEN);
        return 0;
    }
    if (mode != 2)
        return -1;
    // A finished header is not read again; parsed must be reset before the next one.
    if (pci->parsed >= SL_HDRLEN)
        return 0;
    // With 4 bytes parsed and 1 in the buffer, that byte is taken and the call returns -1; the
    // next call wants just 1 more.
    const int32_t want = SL_HDRLEN - static_cast<int32_t>(pci->parsed);
    const int32_t take = buf->size < want ? (buf->size > 0 ? buf->size : 0) : want;
    std::memcpy(pci->raw + pci->parsed, buf->p, static_cast<size_t>(take));
    pci->parsed += static_cast<uint32_t>(take);
    buf->p += take;
    buf->size -= take;
    if (pci->parsed < SL_HDRLEN)
        return -1;
    decodeFields(pci);
    return 0;
}

int32_t resp50pci(int32_t reqclass, const unsigned char *data, int32_t n, slpci *pci)
{
    if (!data || !pci || n < 2)
        return -1;
    const bool marked = slint::load16(data) == kOldServerMark;
    bool accepted = false;
    int32_t drop = 0;
    switch (reqclass) {
    case 2:
        accepted = marked;
        drop = marked ? 2 : 0;
        break;
    case 4:
        accepted = marked;
        drop = marked ? n : 0;
        break;
    default:
        // The default case reads data[3], so a marked reply needs four bytes.
        if (marked && n < 4)
            return -1;
        accepted = marked && data[3] == kOldServerMark;
        drop = accepted ? 4 : marked ? 2 : 0;
        break;
    }
    std::memset(pci, 0, sizeof *pci);
    pci->parsed = SL_HDRLEN;
    pci->kind = accepted ? SL_KIND_OLDACCEPT : SL_KIND_OLDREJECT;
    // The length counts a header that was never received: 20 bytes with 4 dropped give 16 + 6 =
    // 22.
    pci->length = static_cast<uint32_t>(n - drop + SL_HDRLEN);
    return drop;
}

}  // extern "C"
