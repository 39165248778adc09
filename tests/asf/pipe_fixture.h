// A requester association of the test's own that starts the test engine (support/pipe_engine.cpp) over
// the pipe driver, and a forked subprocess for checks that change how the process handles signals.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/pipedriver.h"
#include "asf/tl/transport.h"
#include "oslib/control/ostcb.h"

namespace pipetest {

inline std::string nodeName()
{
    char node[257] = {};
    rhostname(node, sizeof node);
    return node;
}

inline std::string enginePath() { return TSN_PIPE_ENGINE; }

inline void pause(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Waits up to ms for a child to end and collects it: its exit status, -2 when someone else collected it,
// or -1 when it had to be killed.
inline int reapWithin(pid_t pid, int ms = 10000)
{
    for (int waited = 0;; waited += 10) {
        int status = 0;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (got < 0)
            return -2;
        if (waited >= ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        pause(10);
    }
}

// A requester association whose running connect request names the server (the engine's mode).
struct PipeClient {
    char ctx[2] = {0, 0};
    alCS *assoc = nullptr;
    svcexec st{};
    asfReqRec rec{};
    asfConKind kind{};
    svcreq connectRequest{};
    std::string address;
    pid_t engine = -1;

    explicit PipeClient(const char *server)
    {
        st.flags = 1;
        st.timeout = -1;
        assoc = alCSalloc(&st, ASF_ROLE_REQUESTER, ctx);
        assoc->hdrroom = ASF_HEADER_ROOM;
        st.ascid = assoc;
        rec.server = const_cast<char *>(server);
        kind.form = 1;
        kind.rec = &rec;
        connectRequest.svctype = ASF_REQ_CONNECT;
        connectRequest.u.conn.conkind = &kind;
        assoc->api->outq.request = &connectRequest;
    }
    PipeClient(const PipeClient &) = delete;
    PipeClient &operator=(const PipeClient &) = delete;
    ~PipeClient()
    {
        release(0);
        alCSfree(assoc);
        if (engine > 0)
            reapWithin(engine);
    }

    int32_t connect(const std::string &program, const std::string &host = nodeName())
    {
        address = host + "|" + program + "|ipcpip";
        tlconarg args{1, address.c_str(), nullptr};
        int32_t rc = tlConnect(&st, &args);
        if (rc == 0)
            engine = scb()->peerpid;
        return rc;
    }
    int32_t release(int32_t discKind)
    {
        return assoc->tlpart ? tlDiscon(&st, discKind) : 0;
    }
    netctx &nc() { return assoc->tlpart->nc; }
    pipenetscb *scb() { return assoc->tlpart ? static_cast<pipenetscb *>(assoc->tlpart->nc.scb) : nullptr; }

    int32_t send(const std::string &bytes)
    {
        rscbufctl *buf = nullptr;
        if (bufGet(assoc, ASF_BUF_SEND, &buf) != 0)
            return -1;
        memcpy(buf->p, bytes.data(), bytes.size());
        buf->size = static_cast<int32_t>(bytes.size());
        return tlSend(&st, buf);
    }
    int32_t receive(std::string &out)
    {
        rscbufctl *buf = nullptr;
        int32_t rc = tlRecv(&st, &buf);
        if (rc == 0) {
            out.assign(buf->p, static_cast<size_t>(buf->size));
            bufReg(assoc, ASF_BUF_RECV, buf);
        }
        return rc;
    }
    std::string exchange(const std::string &bytes)
    {
        std::string reply;
        if (send(bytes) != 0)
            return "send failed: " + std::to_string(st.asfcode);
        if (receive(reply) != 0)
            return "receive failed: " + std::to_string(st.asfcode);
        return reply;
    }
};

// Runs body in a forked child and returns what it reported: empty when every check held.
inline std::string inSubprocess(const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report = body();
        if (write(fds[1], report.data(), report.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char chunk[256];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            report.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    if (reapWithin(pid, 60000) != 0)
        report += " (the subprocess ended abnormally)";
    return report;
}

}  // namespace pipetest
