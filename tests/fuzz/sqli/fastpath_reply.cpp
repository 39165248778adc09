// Fuzz target: the readers of the fast-path replies (routine id 101, results 103, description 104) fed
// arbitrary bytes in the message stream's receive buffer (support/lost_stream.h), as the reply loop
// dispatches them, into result items of assorted host types, some without data area. Whatever the bytes,
// a reader keeps to its items and lists, and a description is either kept whole or cleared.
//
// Header: byte 0 the server's capability bits (0x10 extended description items, 0x20 extended types,
// 0x40 lookup instead of call, 0x80 a description is filled), byte 1 the result item count (low 3 bits)
// and byte 2 the host types chosen for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collection.h"
#include "fastpath.h"
#include "fuzz/support/lost_stream.h"
#include "sqli/fastpath/fastpath_internal.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqltypes.h"
#include "sqlvarlen.h"

namespace {

constexpr int kHostTypes[] = {CTYPE_INT, CTYPE_CHAR, CTYPE_STRING, CTYPE_DOUBLE, CTYPE_DECIMAL,
                              CTYPE_INT8, CTYPE_VARBINARY, CTYPE_COLLECTION, CTYPE_LVARCHARPTR};
constexpr int kMaxItems = 8;
constexpr int kMaxReplyItems = 64;

void freeLists(fproutine_desc &desc)
{
    std::free(desc.first_items);
    std::free(desc.first_flags);
    std::free(desc.second_items);
    std::free(desc.second_flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 3);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    const uint8_t caps = input.header[0];
    const int count = input.header[1] & 0x07;

    LostStream stream(input);
    stream.conn.capabilities[0] = static_cast<unsigned char>(caps & 0x30);
    _sqclrca(block);

    // Result items: every second one of the character and var-length kinds without a data area.
    std::vector<sqlvar_struct> items(kMaxItems);
    std::vector<std::vector<char>> storage(kMaxItems);
    for (int i = 0; i < count; ++i) {
        const int type = kHostTypes[(input.header[2] + i) % (sizeof kHostTypes / sizeof kHostTypes[0])];
        items[i].sqltype = static_cast<int16_t>(type);
        const bool bare = (type == CTYPE_CHAR || type == CTYPE_VARBINARY || type == CTYPE_LVARCHARPTR) && (i % 2) == 1;
        if (!bare) {
            storage[i].assign(256, 0);
            items[i].sqldata = storage[i].data();
            items[i].sqllen = type == CTYPE_VARBINARY ? 0 : 64;
        }
    }
    fproutine_desc desc{};
    fproutine_call call{(caps & 0x80) != 0 ? &desc : nullptr, 0, static_cast<int16_t>((caps & 0x40) != 0 ? 0 : 1)};
    sqcursor record{};
    record.fp_call = &call;
    record.nout = static_cast<int16_t>(count);
    record.out_vars = count > 0 ? items.data() : nullptr;

    currpipe *pipe = &stream.pipe;
    for (int n = 0; n < kMaxReplyItems && pipe->recv_failed == 0; ++n) {
        const int code = _igetint(pipe);
        if (code == SQLI_GETROUTINE)
            _sqg_getroutine(&record, block);
        else if (code == SQLI_FPROUTINE)
            _sqg_fproutine(&record, block);
        else if (code == SQLI_FPARAM)
            _sqg_fparam(&record, block);
        else
            break;
    }
    if (desc.marker != 0 && desc.marker != FPROUTINE_FILLED)
        std::abort();
    if ((desc.first_count > 0) != (desc.first_items != nullptr) || (desc.second_count > 0) != (desc.second_items != nullptr))
        std::abort();
    freeLists(desc);
    for (int i = 0; i < count; ++i) {
        if (items[i].sqldata == nullptr || items[i].sqldata == storage[i].data())
            continue;
        if (items[i].sqltype == CTYPE_VARBINARY || items[i].sqltype == CTYPE_LVARCHARPTR) {
            auto *record_var = reinterpret_cast<tsn_var_t *>(items[i].sqldata);
            std::free(record_var->data);
        }
        std::free(items[i].sqldata);
    }
    for (int i = 0; i < count; ++i)
        if (items[i].sqltype == CTYPE_COLLECTION && items[i].sqldata == storage[i].data())
            tsn_coll_free(reinterpret_cast<coll_t *>(items[i].sqldata));
    return 0;
}
