/*
 * What the sub-operations of the server-driven file transfer share: the request being served (control
 * block, message stream and the connection's field widths) and the writers of the answers.
 */
#ifndef TSN_SQLI_FILEXFER_INTERNAL_H
#define TSN_SQLI_FILEXFER_INTERNAL_H

#include <cstdint>

#include "errnums.h"
#include "sqli/statement/filexfer.h"
#include "sqli/protocol/msgstream.h"

namespace sqfx {

// Error codes of answers that are not system error numbers.
constexpr int32_t kNoFileOpen = 9;

struct Request {
    sqlitcb *block;
    currpipe *pipe;
    bool wide_file;  // 64-bit file sizes and offsets, 32-bit buffer and chunk sizes
    bool wide_read;  // 64-bit read lengths
};

// Answers: the error item (13, code, three zero words); the end (12) and the flush.
void put_error(const Request &request, int32_t code);
void end_answer(const Request &request);

// The sub-operations; each reads its fields and writes its answer (not the end).
void read_file(const Request &request);
void write_file(const Request &request);

}  // namespace sqfx

#endif
