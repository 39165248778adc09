// handover_client: a program that hands its live association to the program it executes in its place.
// It prints what happened as "key=value" lines.
//   handover_client give SPEC DB [listen]
//                                  connects to SPEC ("db@server") through the association layer, asks the
//                                  server's capabilities, with "listen" also listens on a loopback port,
//                                  terminates the layer with hand-over and executes itself as "take DB PORT"
//   handover_client take DB PORT   takes the associations over at its first initialisation, finds the
//                                  listener's port (0: none) still taking connections, runs CREATE
//                                  DATABASE DB on the requester, then releases it
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "asf.h"
#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"

namespace {

constexpr int kCapabilities = 126;
constexpr int kCommand = 1;
constexpr int kExecute = 7;
constexpr int kEndOfTransmission = 12;

std::string words(std::initializer_list<int> list)
{
    std::string out;
    for (int w : list) {
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
        out.push_back(static_cast<char>(w & 0xFF));
    }
    return out;
}

int wordAt(const std::string &bytes, size_t at)
{
    if (bytes.size() < at + 2)
        return -1;
    return static_cast<int16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

// One whole reply of the server, waiting at most a minute (a loaded machine creates a database slowly).
std::string receiveReply(asftest::Assoc &assoc)
{
    svcreq call;
    std::memset(&call, 0, sizeof call);
    ASF_Init(ASF_REQ_RECEIVE, &call);
    call.u.xfer.count = -1;
    assoc.st.timeout = 60000;
    const int32_t rc = ASF_Call(&assoc.st, &call);
    assoc.st.timeout = -1;
    if (rc != 0 || call.u.xfer.buf == nullptr)
        return {};
    return std::string(call.u.xfer.buf->p, static_cast<size_t>(call.u.xfer.buf->size));
}

void report(const char *key, const std::string &value)
{
    std::printf("%s=%s\n", key, value.c_str());
    std::fflush(stdout);
}

// Whether a connection to the loopback port is taken.
bool listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return taken;
}

int give(const std::string &spec, const std::string &db, bool listen)
{
    svcexec st;
    report("init", std::to_string(asftest::initLayer(st)));
    asftest::ServiceListener listener;
    if (listen)
        report("listen", std::to_string(listener.listen()));
    asftest::Requester client;
    report("connect", std::to_string(client.connect(spec, "someone", "secret")));
    report("capabilities", std::to_string(asftest::sendMessage(
                               client.assoc, words({kCapabilities, 6}) + "\xFF\xFE\x9F\xFE\x74\xA8" +
                                                 words({kEndOfTransmission}))));
    report("answer", std::to_string(wordAt(receiveReply(client.assoc), 0)));

    svcexec termst{};
    termst.flags = 1;
    termst.timeout = -1;
    svcreq term;
    ASF_Init(ASF_REQ_TERMINATE, &term);
    term.u.termflags = 1;
    const int32_t rc = ASF_Call(&termst, &term);
    report("handover", std::to_string(rc) + "/" + std::to_string(termst.asfcode));
    for (const char *name : {"ASF_G", "ASF_C", "ASF_S", "ASF_L"})
        report(name, std::getenv(name) != nullptr ? "set" : "unset");
    if (rc != 0)
        return 1;
    const char *self = "/proc/self/exe";
    const std::string port = std::to_string(listen ? listener.port() : 0);
    execl(self, self, "take", db.c_str(), port.c_str(), static_cast<char *>(nullptr));
    report("exec", "failed");
    return 1;
}

// Whether every child of this process has ended and been collected within a few seconds: a pipe
// engine taken over from the giving program must be collected by its release here.
bool childrenGone()
{
    for (int tries = 0; tries < 100; ++tries) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
            return true;
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

int take(const std::string &db, int port)
{
    static asfProtoEnt allProtocols{{}, -1, {}, -1};
    asftest::Assoc assoc;
    assoc.ctx[0] = 1;
    char listenerCtx[2] = {1, 0};
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    svcreq init;
    ASF_Init(ASF_REQ_INIT, &init);
    init.u.init.initflags = ASF_INIT_FIRST | ASF_INIT_TAKEOVER;
    init.u.init.nproto = 1;
    init.u.init.prototab = &allProtocols;
    init.u.init.reqctx = assoc.ctx;
    init.u.init.lsnctx = listenerCtx;
    const int32_t rc = ASF_Call(&st, &init);
    report("takeover", std::to_string(rc) + "/" + std::to_string(st.asfcode));
    report("ids", std::string(init.u.init.ascids[0] ? "L" : "-") + (init.u.init.ascids[1] ? "S" : "-") +
                      (init.u.init.ascids[2] ? "C" : "-"));
    report("statusbyte", std::to_string(assoc.ctx[0]));
    if (port != 0)
        report("listening", listening(port) ? "yes" : "no");
    const bool left = std::getenv("ASF_G") || std::getenv("ASF_C") || std::getenv("ASF_S") || std::getenv("ASF_L");
    report("variables", left ? "left" : "removed");
    if (rc != 0 || init.u.init.ascids[2] == nullptr)
        return 1;
    assoc.st.ascid = init.u.init.ascids[2];

    const std::string text = "create database " + db;
    const std::string pad(text.size() % 2, '\0');
    const std::string request = words({kCommand, 0, static_cast<int>(text.size())}) + text + pad +
                                words({kExecute, kEndOfTransmission});
    report("statement", std::to_string(asftest::sendMessage(assoc, request)));
    report("reply", std::to_string(wordAt(receiveReply(assoc), 0)));
    report("release", std::to_string(asftest::release(assoc)));
    report("terminate", std::to_string(asftest::terminateLayer()));
    report("children", childrenGone() ? "collected" : "left");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "give" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "listen") == 0)))
        return give(argv[2], argv[3], argc == 5);
    if (mode == "take" && argc == 4)
        return take(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: handover_client give SPEC DB [listen] | take DB PORT\n");
    return 2;
}
