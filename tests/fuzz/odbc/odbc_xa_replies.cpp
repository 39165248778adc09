// Fuzz target: the ODBC driver's reader of the replies to its XA requests - the XA code, a recover's list
// of transaction identifiers, server errors, and anything else in their place. The replies sit in the
// message stream's receive buffer of a connection whose association is gone once they run out (see
// support/lost_stream.h). The reader must end in an answer or a recorded error, never a crash, a hang, a
// read past the bytes or a write past the caller's array of identifiers.
//
// The first input byte chooses the reply: 0 the reply of an XID request, n > 0 a recover's reply into an
// array of n - 1 identifiers (sized exactly, so that a write past it is caught); the rest is the reply.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support/lost_stream.h"
#include "fuzz/support/odbc_connection.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"

namespace {

odbc::DbcBlock *connection()
{
    static odbc::DbcBlock *dbc = static_cast<odbc::DbcBlock *>(fuzzDriverConnection());
    return dbc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    odbc::DbcBlock *dbc = connection();
    LostStream stream(input);
    dbc->pipe = &stream.pipe;
    dbc->broken = 0;
    dbc->state = 4;
    int32_t word = 0;
    const long capacity = input.header[0] - 1;
    if (capacity < 0) {
        odbc::readXaReplies(dbc, nullptr, odbc::kNotRecover, word);
    } else {
        auto xids = std::make_unique<XID[]>(static_cast<size_t>(capacity));
        odbc::readXaReplies(dbc, xids.get(), capacity, word);
    }
    dbc->pipe = nullptr;
    odbc::clearDiagnostics(dbc);
    return 0;
}
