// Fuzz target: the ODBC driver's readers of the server's replies at connect - the connect answer that the
// association layer hands over (refusal with its message item, or the warning bits), the PROTOCOLS reply
// with the server's capability vector, the PAM challenges up to the end of PAM, and the answer to the
// secondary environment. Stream replies sit in the message stream's receive buffer of a connection whose
// association is gone once they run out (see support/lost_stream.h). Each reader must end in a result or
// a recorded error, never a crash, a hang or a read past the bytes.
//
// The first input byte chooses the reader (low two bits) and the sizes of the application's PAM buffers
// (high bits); the rest is the reply. For the connect answer the rest is the answer's form, its error code
// and warning word (four bytes each, high byte first) and the message item's bytes.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "asf.h"
#include "fuzz/support/lost_stream.h"
#include "fuzz/support/odbc_connection.h"
#include "odbc/connection/session.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"

namespace {

odbc::DbcBlock *connection()
{
    static odbc::DbcBlock *dbc = static_cast<odbc::DbcBlock *>(fuzzDriverConnection());
    return dbc;
}

int answerPrompt(int, void *response, int size, int *length, void *, int, int *)
{
    if (response != nullptr && size > 0)
        static_cast<char *>(response)[0] = '\0';
    if (length != nullptr)
        *length = -3;
    return 0;
}

int32_t wordAt(const uint8_t *bytes)
{
    return static_cast<int32_t>((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                                bytes[3]);
}

void connectAnswer(odbc::DbcBlock *dbc, const uint8_t *data, size_t size)
{
    constexpr size_t kFixed = 9;
    if (size < kFixed)
        return;
    std::string item(reinterpret_cast<const char *>(data + kFixed), size - kFixed);
    asfRespItem items[1] = {{0, static_cast<int32_t>(item.size()), item.data()}};
    asfRespRec reply{};
    reply.form = data[0] & 0x03;
    reply.u.status.errcode = wordAt(data + 1);
    reply.u.status.word3 = wordAt(data + 5);
    reply.u.status.nitems = (data[0] & 0x04) != 0 ? 1 : 0;
    reply.u.status.items = items;
    asfConKind answer{static_cast<int16_t>((data[0] >> 4) & 0x03), &reply};
    int32_t word = 0;
    odbc::readConnectReply(dbc, (data[0] & 0x80) != 0 ? nullptr : &answer, word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    const uint8_t choice = input.header[0];
    odbc::DbcBlock *dbc = connection();
    if (dbc == nullptr)
        return 0;

    LostStream stream(input);
    connp *ownConn = dbc->conn;
    currpipe *ownPipe = dbc->pipe;
    dbc->conn = &stream.conn;
    dbc->pipe = &stream.pipe;
    dbc->codesets = &odbc::codeset::defaultCodeSets();
    dbc->broken = 0;

    char response[16] = {};
    char challenge[24] = {};
    int32_t responseLength = 0, challengeLength = 0;
    const int32_t sizes[] = {0, 1, 8, 24};
    dbc->pam.callback = answerPrompt;
    dbc->pam.response = (choice & 0x10) != 0 ? response : nullptr;
    dbc->pam.response_size = (choice & 0x10) != 0 ? static_cast<int32_t>(sizeof response) : 0;
    dbc->pam.response_length = (choice & 0x20) != 0 ? &responseLength : nullptr;
    dbc->pam.challenge_size = sizes[(choice >> 6) & 0x03];
    dbc->pam.challenge = dbc->pam.challenge_size > 0 ? challenge : nullptr;
    dbc->pam.challenge_length = &challengeLength;

    int32_t word = 0;
    switch (choice & 0x03) {
    case 0:
        connectAnswer(dbc, input.replies, input.reply_size);
        break;
    case 1:
        odbc::readCapabilityReply(dbc, word);
        break;
    case 2:
        odbc::readPamExchange(dbc, word);
        break;
    default:
        odbc::readEndOfReply(dbc, word);
        break;
    }

    odbc::clearDiagnostics(dbc);
    dbc->pam = odbc::PamSettings{};
    dbc->conn = ownConn;
    dbc->pipe = ownPipe;
    dbc->state = 2;
    dbc->broken = 0;
    return 0;
}
