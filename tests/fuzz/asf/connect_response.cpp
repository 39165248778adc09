// Fuzz target for the decoders of connect responses on the requesting side: the input's first byte is
// the kind of the request that was sent, the rest the response (100, 110, 111 or the old form). The same
// bytes also go through the recognition of an old server's reply without a session header.

#include <cstdint>
#include <vector>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4 * ASC_REQBUF_SIZE)
        return 0;
    const int32_t reqkind = data[0] % 12;
    std::vector<char> input(data + 1, data + size);
    svcexec st{};
    ascMessage msg{};
    asfPInfo pinfo{};
    ascDecodeResponse(&st, reqkind, input.data(), static_cast<int32_t>(input.size()), &msg, &pinfo);
    ascFreeMessage(&msg);
    ascFreePInfoTexts(&pinfo);

    slpci pci{};
    const int32_t reqclass = 1 << (data[0] % 3);
    resp50pci(reqclass, reinterpret_cast<const unsigned char *>(input.data()), static_cast<int32_t>(input.size()), &pci);
    return 0;
}
