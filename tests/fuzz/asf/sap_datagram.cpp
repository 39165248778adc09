// Fuzz target for the SAP datagram reader and the SPX address reader: any received payload is read
// within its bytes (and the first 450 of them), every entry's name fits 48 characters without a NUL,
// and any address text is parsed into a terminated service name or refused.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "asf/net/spxcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto entries = spx::decodeResponse(data, size);
    if (entries.size() * spx::kEntryLen + 2 > (size < spx::kDatagramMax ? size : spx::kDatagramMax) &&
        !entries.empty())
        abort();
    spx::IpxAddr peer{};
    for (const spx::SapEntry &e : entries) {
        if (e.name.size() > spx::kNameMax || e.name.find('\0') != std::string::npos)
            abort();
        (void)spx::entryNamesService(e, "MYSERV", spx::kDatabaseServer);
        (void)spx::entryIsFileServerOf(e, peer);
        if (spx::peerAddressText(e.name.c_str(), e.addr, e.name).size() >= TL_ADDRTEXTLEN)
            abort();
    }

    std::string text(reinterpret_cast<const char *>(data), size);
    tladdr addr{};
    int32_t rc = spx::parseAddress(text.c_str(), &addr);
    if (rc == 0 ? addr.service[sizeof addr.service - 1] != '\0' : rc != -25591)
        abort();
    return 0;
}
