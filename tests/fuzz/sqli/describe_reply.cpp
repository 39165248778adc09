// Fuzz target: the describe-reply readers fed arbitrary bytes, then DESCRIBE building an sqlda from
// whatever description they kept. The bytes sit in the message stream's receive buffer as if the
// association layer had delivered them, on a stream whose association is gone once they run out (see
// support/lost_stream.h), so that the readers read the column items the bytes hold. A description must
// be dropped with an error or kept whole: every name the built sqlda points to lies inside its one
// allocation and is terminated there.
//
// The first input byte chooses the server's capability bits (extended column items, big buffers, input
// describe) and whether the input-describe reader runs instead of the column reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sqlhdr.h"
#include "fuzz/support/lost_stream.h"
#include "sqli/connection/connrec.h"
#include "sqli/descriptors/describe.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    const uint8_t shape = input.header[0];

    LostStream stream(input);
    stream.conn.capabilities[0] = static_cast<unsigned char>(shape & 0x20);
    stream.conn.capabilities[2] = static_cast<unsigned char>(shape & 0x20);
    stream.conn.capabilities[4] = 0x20;
    stream.conn.pad_varchar = (shape & 0x02) != 0 ? 1 : 0;
    _sqclrca(block);

    sqcursor record{};
    record.stmt_id = -1;
    if ((shape & 0x01) != 0)
        _sqg_idesc(&record, block);
    else
        _sqg_desc(&record, block);

    const bool described = (shape & 0x01) != 0 ? record.in_desc != nullptr : record.stmt_id != -1;
    if (described) {
        sqlda *built = (shape & 0x01) != 0 ? _iqnormdescinput(&record, block) : _iqnormdesc(&record, block);
        if (built != nullptr) {
            const char *low = reinterpret_cast<const char *>(built);
            for (int i = 0; i < built->sqld; ++i) {
                const sqlvar_struct &item = built->sqlvar[i];
                for (const char *name : {item.sqlname, item.sqltypename, item.sqlownername}) {
                    if (name != nullptr && (name < low || std::strlen(name) > 0x20000))
                        std::abort();
                }
            }
            std::free(built);
        }
    }
    _sqfrcmem(&record);
    _sqfrcmdtxt(record.cmd_text);
    return 0;
}
