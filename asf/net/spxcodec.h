/*
 * SPX addresses and the datagrams of the Service Advertising Protocol (SAP), as pure codecs.
 *
 * A server of the SPX transport is found by its service name: a requester broadcasts a general service
 * query for a server type and reads general service responses, each a list of 64-byte server entries; a
 * listener broadcasts a one-entry response (an advertisement) with hops 0 while it serves and with hops 16
 * when it withdraws. Every number travels big-endian; the IPX address is 12 bytes (network 4, node 6,
 * socket 2) exactly as on the network. Nothing here opens an endpoint: the SAP exchange and the SPX driver
 * call these to build and read the bytes.
 */
#ifndef ASF_NET_SPXCODEC_H
#define ASF_NET_SPXCODEC_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "asf/tl/transport.h"

namespace spx {

constexpr uint16_t kSapSocket = 0x0452;
constexpr uint16_t kDatabaseServer = 0x8437;
constexpr uint16_t kFileServer = 4;
constexpr uint16_t kGeneralQuery = 1;
constexpr uint16_t kGeneralResponse = 2;
constexpr uint16_t kHopsAdvertising = 0;
constexpr uint16_t kHopsWithdrawing = 16;

constexpr size_t kNameMax = 48;
constexpr size_t kIpxAddrLen = 12;
constexpr size_t kQueryLen = 4;
constexpr size_t kEntryLen = 64;
constexpr size_t kAdvertisementLen = 2 + kEntryLen;
constexpr size_t kDatagramMax = 450;  // the most a SAP reader receives per datagram

using IpxAddr = std::array<uint8_t, kIpxAddrLen>;

// Where queries and advertisements go: network 0, every node, the SAP socket.
extern const IpxAddr kSapBroadcast;

// One server entry of a response: its name is at most 48 characters and never holds a NUL.
struct SapEntry {
    uint16_t    serverType;
    std::string name;
    IpxAddr     addr;
    uint16_t    hops;
};

// The service name as SAP carries it: cut to 48 characters, lower-case letters shifted up.
std::string sapName(std::string_view name);

// A general service query for one server type.
std::array<uint8_t, kQueryLen> encodeQuery(uint16_t serverType);

// A one-entry advertisement of `name` (shifted and cut by sapName) at `addr` with the given hops.
std::array<uint8_t, kAdvertisementLen> encodeAdvertisement(std::string_view name, uint16_t serverType,
                                                           const IpxAddr &addr, uint16_t hops);

// Reads a received datagram payload. Returns the entries of a general service response, read while 64
// bytes remain within the first 450 bytes; empty for any other datagram or a response without an entry.
std::vector<SapEntry> decodeResponse(const uint8_t *data, size_t size);

// True when the entry answers a search for `wanted` (already in SAP form) of `serverType`. A database
// server may advertise "name.more#more": only the part before the first '.' is compared.
bool entryNamesService(const SapEntry &entry, std::string_view wanted, uint16_t serverType);

// True when the entry is a file server on the network (the first 4 address bytes) of `peer`.
bool entryIsFileServerOf(const SapEntry &entry, const IpxAddr &peer);

// Parses the text address "host|service|protocol" of the SPX transport: the host is not used; the
// service name (cut to 48 characters) is stored in `addr`, whose IPX address is cleared. Returns 0, or
// -25591 for a null or over-long text or one without a service part.
int32_t parseAddress(const char *text, tladdr *addr);

// "<UNKNOWN-HOST>" and the address in hexadecimal: network, '-', node.
std::string unknownHostText(const IpxAddr &addr);

// The address text of an accepted connection: the peer's file server name in lower case when one was
// found (`fileServer` not null), else unknownHostText of the peer; then "|service|tlispx".
std::string peerAddressText(const char *fileServer, const IpxAddr &peer, std::string_view service);

}  // namespace spx

#endif
