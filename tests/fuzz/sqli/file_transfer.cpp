// Fuzz target: the server-driven file transfer fed arbitrary FILE requests. The bytes sit in the
// message stream's receive buffer as if the association layer had delivered them (a lost stream past
// them); each request that starts with the FILE code is served. The running statement names one file in
// the folder the target runs in, so the requests can open, read, write and close that file and no other;
// every request must end in an answer, never a crash, a hang, a read past the bytes or an allocation the
// request's sizes dictate.
//
// The first input byte chooses the connection's 64-bit file and read capabilities.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/lost_stream.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/filexfer.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr int kMaxRequests = 32;

// The one file the requests may reach: a relative name, so that it lies in the folder the target runs
// in (the build folder under CTest) and seed requests can name it.
constexpr const char *kNamedFile = "fuzz_filexfer.unl";
// The file may not grow past this (a write beyond fails with EFBIG), so that a request to write at a far
// offset followed by a read to the end stays a short run.
constexpr rlim_t kFileSizeLimit = 1 << 20;

void limit_file_size()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = kFileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    limit_file_size();
    const uint8_t caps = input.header[0];

    LostStream stream(input);
    stream.conn.capabilities[1] = static_cast<unsigned char>(caps & 0x02);
    stream.conn.capabilities[5] = static_cast<unsigned char>(caps & 0x20);
    // Without a send buffer every answer is dropped: nothing reaches an association layer.

    // Each run starts from an empty file, so that runs do not pile data up.
    int reset = ::open(kNamedFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reset >= 0)
        ::close(reset);
    std::string text = std::string("unload to '") + kNamedFile + "'";
    char *texts[] = {text.data(), nullptr};
    _sqfx_statement_texts(texts, block);
    _sqclrca(block);
    for (int requests = 0; requests < kMaxRequests && stream.pipe.recv_left > 0; ++requests) {
        if (_igetint(&stream.pipe) != SQLI_FILE)
            break;
        _sqg_file_to_file(block);
    }
    if (block->transfer.fd >= 0)
        ::close(block->transfer.fd);
    block->transfer.fd = -1;
    _sqfx_statement_texts(nullptr, block);
    return 0;
}
