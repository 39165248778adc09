// Fuzz target for the decoder of received connection requests: the input is a request as the session
// layer hands it to the listening side (binary or ASCII form). A request that decodes is built again in
// the binary form, which must decode as well.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "asf/pfslsqi/connreq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * ASC_REQBUF_SIZE)
        return 0;
    // An exact copy, so that reading one byte past the input is caught.
    std::vector<char> input(data, data + size);
    svcexec st{};
    ascMessage msg{};
    asfPInfo pinfo{};
    if (ascDecodeRequest(&st, input.data(), static_cast<int32_t>(input.size()), &msg, &pinfo) == 0 && msg.bparms) {
        std::vector<char> out(ASC_REQBUF_SIZE);
        int32_t len = 0;
        if (ascBuildRequest(&st, ASC_FORM_BINARY, out.data(), static_cast<int32_t>(out.size()), &len, msg.preslevel,
                            msg.bparms, msg.conkind, nullptr, &pinfo) == 0) {
            ascMessage again{};
            asfPInfo pinfo2{};
            if (ascDecodeRequest(&st, out.data(), len, &again, &pinfo2) != 0)
                std::abort();
            ascFreeMessage(&again);
            ascFreePInfoTexts(&pinfo2);
        }
    }
    ascFreeMessage(&msg);
    ascFreePInfoTexts(&pinfo);
    return 0;
}
