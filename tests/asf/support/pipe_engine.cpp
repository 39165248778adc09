// A local engine for the pipe driver's tests: the program a client starts over two pipes. It takes the
// connection on its standard input and output through the transport switch (listen and accept on
// "<host>|x|ipcpip"), and its server name (the second argument) says what it does:
//   echo       answers the first message with "<argv0>|<server>|<host>|" and the message, then answers
//              every further message the same way until the client goes;
//   exit       reads the first message and ends without answering;
//   interrupt  answers the first message with "ready", then answers the next one with the expedited
//              byte it holds by then ("oob:42" after an interrupt, "oob:none" without one);
//   fds        answers the first message with the descriptors it holds open, as "0,1,2";
//   finish     answers the first message with "ready", reads to the end of its input, then works on
//              until the file named by TSN_PIPE_ENGINE_GATE exists, and leaves "<that name>.done" behind
//              as it ends with status 0 (status 8 when the file never comes).
// It refuses (exit status 2) any argument vector but {base name of its program, server, host}.
#include <dirent.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace {

constexpr std::string_view kProgram = "pipe_engine";

struct Side {
    char ctx[2] = {0, 0};
    alCS *assoc = nullptr;
    svcexec st{};

    explicit Side(int role)
    {
        st.flags = 1;
        st.timeout = -1;
        assoc = alCSalloc(&st, role, role == ASF_ROLE_ACCEPTED ? ctx : nullptr);
        if (assoc)
            assoc->hdrroom = ASF_HEADER_ROOM;
        st.ascid = assoc;
    }
    ~Side()
    {
        if (assoc && assoc->tlpart)
            tlDiscon(&st, 0);
        if (assoc)
            alCSfree(assoc);
    }
};

bool receive(Side &side, std::string &out)
{
    rscbufctl *buf = nullptr;
    if (tlRecv(&side.st, &buf) != 0)
        return false;
    out.assign(buf->p, static_cast<size_t>(buf->size));
    bufReg(side.assoc, ASF_BUF_RECV, buf);
    return true;
}

bool send(Side &side, const std::string &bytes)
{
    rscbufctl *buf = nullptr;
    if (bufGet(side.assoc, ASF_BUF_SEND, &buf) != 0 || bytes.size() > static_cast<size_t>(buf->size))
        return false;
    memcpy(buf->p, bytes.data(), bytes.size());
    buf->size = static_cast<int32_t>(bytes.size());
    return tlSend(&side.st, buf) == 0;
}

std::string expeditedByte(Side &side)
{
    rscbufctl *buf = nullptr;
    if (tlRcvexpt(&side.st, &buf) != 0)
        return "no buffer";
    std::string seen = "none";
    if (buf->size == 1) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(buf->p[0]));
        seen = hex;
    }
    bufReg(side.assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, buf);
    return seen;
}

std::string openDescriptors()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return "unknown";
    std::vector<int> open;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(dir))
            open.push_back(atoi(entry->d_name));
    }
    closedir(dir);
    std::sort(open.begin(), open.end());
    std::string list;
    for (int fd : open)
        list.append(list.empty() ? "" : ",").append(std::to_string(fd));
    return list;
}

// Works on after the client has gone, until the test opens the gate.
int finishAfterInputEnds(Side &accepted)
{
    std::string message;
    if (!send(accepted, "ready"))
        return 6;
    while (receive(accepted, message)) {
    }
    const char *gate = getenv("TSN_PIPE_ENGINE_GATE");
    if (!gate)
        return 8;
    struct stat sb;
    for (int waited = 0; stat(gate, &sb) != 0; waited += 10) {
        if (waited > 30000)
            return 8;
        struct timespec nap = {0, 10000000L};
        nanosleep(&nap, nullptr);
    }
    FILE *done = fopen((std::string(gate) + ".done").c_str(), "w");
    if (!done)
        return 9;
    fclose(done);
    return 0;
}

int serve(std::string_view mode, const std::string &identity, Side &accepted)
{
    std::string message;
    if (!receive(accepted, message))
        return 5;
    if (mode == "exit")
        return 0;
    if (mode == "fds")
        return send(accepted, openDescriptors()) ? 0 : 6;
    if (mode == "echo") {
        do {
            if (!send(accepted, identity + message))
                return 6;
        } while (receive(accepted, message));
        return 0;
    }
    if (mode == "finish")
        return finishAfterInputEnds(accepted);
    if (mode == "interrupt") {
        if (!send(accepted, "ready") || !receive(accepted, message))
            return 6;
        if (!send(accepted, "oob:" + expeditedByte(accepted)))
            return 6;
        while (receive(accepted, message)) {
        }
        return 0;
    }
    return 7;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || argv[0] != kProgram)
        return 2;
    const std::string identity = std::string(argv[0]) + "|" + argv[1] + "|" + argv[2] + "|";
    const std::string spec = std::string(argv[2]) + "|x|ipcpip";

    int rc;
    {
        Side listener(ASF_ROLE_LISTENER);
        Side accepted(ASF_ROLE_ACCEPTED);
        tlconarg args{1, spec.c_str(), nullptr};
        tlconinfo *info = nullptr;
        if (!listener.assoc || !accepted.assoc)
            return 3;
        if (tlListen(&listener.st, &args, 0) != 0 || tlAccept(&listener.st, accepted.assoc, &info) != 0)
            return 4;
        if (info) {
            meFree(1, info->addr);
            meFree(1, info);
        }
        rc = serve(argv[1], identity, accepted);
    }
    return rc;
}
