/*
 * SPX addresses and SAP datagrams: see spxcodec.h. Every reader checks what a peer sent against the
 * bytes actually received; a name field of 48 characters without a NUL is read as 48 characters.
 */
#include "asf/net/spxcodec.h"

#include <stdio.h>
#include <string.h>

#include "errnums.h"
#include "oslib/locale/charclass.h"

namespace spx {

namespace {

// Turns SPX service names, addresses and SAP datagrams into bytes or text and back, without
// touching a network or keeping state. The encoders write into zero-filled fixed arrays, while
// decodeResponse copies a received payload into entries that own their data. The two predicates
// then test such entries against a search. Text addresses are taken apart by parseAddress and put
// together by peerAddressText. The offsets and 16-bit helpers below are shared by both directions,
// so a layout change reaches writer and reader together.
constexpr size_t kAddrTextMax = 399;

// Offsets within a server entry.
constexpr size_t kEntryType = 0;
constexpr size_t kEntryName = 2;
// The offsets build on one another: type at 0, name at 2, address at 50, hops at 62, which ends
// the entry at 64 = kEntryLen.
constexpr size_t kEntryAddr = kEntryName + kNameMax;
constexpr size_t kEntryHops = kEntryAddr + kIpxAddrLen;
constexpr size_t kNetworkLen = 4;
constexpr size_t kNodeLen = 6;

// High byte first whatever the host's byte order: 0x8437 becomes 84 37.
void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The view points into the caller's bytes, so it must not outlive them. The strnlen bound keeps a
// name that fills all 48 bytes from running on into the address behind it.
std::string_view nameField(const uint8_t *p)
{
    const char *text = reinterpret_cast<const char *>(p);
    return {text, strnlen(text, kNameMax)};
}

std::string hex(const uint8_t *p, size_t n)
{
    std::string out;
    // Two digits and the NUL that snprintf adds.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

}  // namespace

const IpxAddr kSapBroadcast = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, kSapSocket >> 8, kSapSocket & 0xff};

std::string sapName(std::string_view name)
{
    std::string out;
    for (char c : name.substr(0, kNameMax)) {
        // A NUL ends the name here because a reader would stop there too.
        if (c == '\0')
            break;
        out += static_cast<char>(gtoupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::array<uint8_t, kQueryLen> encodeQuery(uint16_t serverType)
{
    std::array<uint8_t, kQueryLen> out{};
    put16(&out[0], kGeneralQuery);
    put16(&out[2], serverType);
    return out;
}

std::array<uint8_t, kAdvertisementLen> encodeAdvertisement(std::string_view name, uint16_t serverType,
                                                           const IpxAddr &addr, uint16_t hops)
{
    // The zero fill pads a short name with NULs; a name of 48 characters fills the field and has
    // no NUL.
    std::array<uint8_t, kAdvertisementLen> out{};
    uint8_t *entry = &out[2];
    put16(&out[0], kGeneralResponse);
    put16(entry + kEntryType, serverType);
    std::string upper = sapName(name);
    // sapName has cut the name to 48 bytes, so this copy cannot reach the address field.
    memcpy(entry + kEntryName, upper.data(), upper.size());
    memcpy(entry + kEntryAddr, addr.data(), kIpxAddrLen);
    put16(entry + kEntryHops, hops);
    return out;
}

std::vector<SapEntry> decodeResponse(const uint8_t *data, size_t size)
{
    std::vector<SapEntry> entries;
    // The minimum of 2 bytes also keeps the unsigned size - at below from wrapping round.
    if (!data || size < 2 || get16(data) != kGeneralResponse)
        return entries;
    if (size > kDatagramMax)
        size = kDatagramMax;
    // At most 7 entries fit: 2 + 7 * 64 = 450. A trailing piece shorter than 64 bytes is dropped.
    for (size_t at = 2; size - at >= kEntryLen; at += kEntryLen) {
        const uint8_t *entry = data + at;
        SapEntry e;
        e.serverType = get16(entry + kEntryType);
        e.name = nameField(entry + kEntryName);
        memcpy(e.addr.data(), entry + kEntryAddr, kIpxAddrLen);
        e.hops = get16(entry + kEntryHops);
        entries.push_back(std::move(e));
    }
    return entries;
}

bool entryNamesService(const SapEntry &entry, std::string_view wanted, uint16_t serverType)
{
    if (entry.serverType != serverType)
        return false;
    // With no '.', find gives npos and the whole name stays. "PROD.A#B" is compared as "PROD". The
    // comparison is case-sensitive, and hops play no part, so a withdrawal matches as well.
    std::string_view name = entry.name;
    if (serverType == kDatabaseServer)
        name = name.substr(0, name.find('.'));
    return name == wanted.substr(0, kNameMax);
}

bool entryIsFileServerOf(const SapEntry &entry, const IpxAddr &peer)
{
    return entry.serverType == kFileServer && memcmp(entry.addr.data(), peer.data(), kNetworkLen) == 0;
}

int32_t parseAddress(const char *text, tladdr *addr)
{
    // strnlen looks at no more than 400 bytes, so an over-long text is refused without being read
    // to its end.
    if (!text || !addr || strnlen(text, kAddrTextMax + 1) > kAddrTextMax)
        return errnum::kBadAddress;
    std::string_view all = text;
    size_t bar = all.find('|');
    if (bar == std::string_view::npos)
        return errnum::kBadAddress;
    std::string_view service = all.substr(bar + 1);
    // The part after the second bar is optional: "h|PROD|tlispx" and "h|PROD" both give "PROD". It
    // is not shifted to upper case here.
    service = service.substr(0, service.find('|')).substr(0, kNameMax);
    if (service.empty())
        return errnum::kBadAddress;
    // addr is first written here, so a refused text leaves it unchanged. The service field needs
    // room for 48 characters and the NUL.
    memcpy(addr->service, service.data(), service.size());
    addr->service[service.size()] = '\0';
    memset(addr->ipx, 0, sizeof addr->ipx);
    return 0;
}

std::string unknownHostText(const IpxAddr &addr)
{
    // The socket is left out: 8 digits, '-', 12 digits.
    return "<UNKNOWN-HOST>" + hex(addr.data(), kNetworkLen) + "-" + hex(addr.data() + kNetworkLen, kNodeLen);
}

std::string peerAddressText(const char *fileServer, const IpxAddr &peer, std::string_view service)
{
    std::string text;
    // "FS1" with service "PROD" gives "fs1|PROD|tlispx"; the service keeps its case.
    if (fileServer) {
        for (char c : nameField(reinterpret_cast<const uint8_t *>(fileServer)))
            text += static_cast<char>(gtolower(static_cast<unsigned char>(c)));
    } else {
        text = unknownHostText(peer);
    }
    text += '|';
    text += service.substr(0, kNameMax);
    text += "|tlispx";
    return text;
}

}  // namespace spx
