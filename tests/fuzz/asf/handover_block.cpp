// Fuzz target for an association block that an executed program reads from the pipe named by ASF_C,
// ASF_S or ASF_L: the header and the connection manager's records. The first byte chooses the kind of
// association. A record is taken only where its parent says and only whole; what is taken is consistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "asf/al/cmsave.h"
#include "asf/al/handover.h"

namespace {

// Every byte of every item the reader handed out is there to be read.
void touchResponse(const asfConKind *conkind)
{
    if (conkind == nullptr || conkind->form != 2 || conkind->rec == nullptr)
        return;
    const auto *resp = static_cast<const asfRespRec *>(conkind->rec);
    if (resp->form == 1) {
        if (resp->u.list.count < 0 || resp->u.list.count > ASF_RESP_MAXTEXTS)
            abort();
        return;
    }
    volatile char sink = 0;
    for (int32_t i = 0; i < resp->u.status.nitems; ++i) {
        const asfRespItem &item = resp->u.status.items[i];
        if (item.len < 0 || (item.bytes == nullptr && item.len != 0))
            abort();
        for (int32_t b = 0; b < item.len; ++b)
            sink = static_cast<char>(sink + item.bytes[b]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size - 1 > HO_BLOCK_MAX)
        return 0;
    const int32_t role = 1 + data[0] % 3;
    const int32_t n = static_cast<int32_t>(size - 1);
    // An exact copy (malloc keeps it aligned), so that a read past the bytes is seen.
    auto *block = static_cast<char *>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
    if (block == nullptr)
        return 0;
    std::memcpy(block, data + 1, static_cast<size_t>(n));
    opbuf *area = opInit(0, 1, block, n);
    apictl api{};
    api.role = role;
    char ctx[2] = {};
    svcexec st{};
    if (area != nullptr && hoTakeHeader(area, &api, ctx) == 0 && resBAttr(&st, &api, area) == 0 &&
        resAlAttr(&st, &api, area) == 0) {
        if (area->used > n || (role != 1 && api.conkind != nullptr && api.conkind->form != 1))
            abort();
        if (role == 1)
            touchResponse(api.conkind);
    }
    cmFreeRestored(&api);
    opTerm(area);
    std::free(block);
    return 0;
}
