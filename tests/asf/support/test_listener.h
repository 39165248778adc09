// A listening program built on the association layer, as a stand-in server builds it: the layer's
// first initialisation, a listener at "127.0.0.1|<port>|tlitcp" (port 0: any), then, for each
// incoming association, the indication (which decodes the connection request), the response, data,
// and the release or abort. Also small helpers for either side: whole-message send, receive of a
// given number of bytes, and a forked child that reports lines back to the test.
#ifndef TESTS_ASF_SUPPORT_TEST_LISTENER_H
#define TESTS_ASF_SUPPORT_TEST_LISTENER_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "asf.h"

namespace asftest {

// First initialisation of the layer (flags 0x10, a protocol table of one entry for all protocols) and
// its termination. The request's result; the status block carries the code.
int32_t initLayer(svcexec &st);
int32_t terminateLayer();

// A status block for calls on one association, with the caller context the layer writes into.
struct Assoc {
    char ctx[2] = {1, 0};   // status byte (0 established), then an out-of-band byte
    svcexec st{};
    Assoc();
    void *id() const { return st.ascid; }
};

// What an accepted association asked for: the decoded connection request and the peer's process.
struct Accepted {
    Assoc assoc;
    int32_t asfcode = 0;
    int32_t oserr = 0;
    int32_t level = 0;
    std::string program, version, user;
    uint32_t reqkind = 0;
    int32_t reqflags = 0;
    std::string server, database;
    std::vector<std::pair<std::string, std::string>> env;
    int32_t peerpid = -1;
    int32_t peeruid = -1;
    std::string peerhost, peercwd;
};

class ServiceListener {
public:
    ServiceListener() = default;
    ServiceListener(const ServiceListener &) = delete;
    ServiceListener &operator=(const ServiceListener &) = delete;

    // Listens at 127.0.0.1 on port (0: one the system chooses), with the authentication kind of the
    // listen request (0 none, 1 user and password). The protocol "sqlmux" makes the listener of the
    // multiplexed associations that arrive on the process's other connections. The listen's asfcode
    // (0: listening).
    int32_t listen(int port = 0, uint32_t authkind = 0, const char *protocol = "tlitcp");
    // Listens with communication support modules: csm is the listener's csm option, whose handshake
    // every accepted association runs at its verification (verify below). The listen's asfcode.
    int32_t listenWithModules(const char *csm, int port = 0);
    // Verifies an accepted association of such a listener: runs the modules' accept exchange with the
    // peer. The verification's asfcode.
    static int32_t verify(Assoc &assoc);
    int port() const { return port_; }
    void *id() const { return lsnid_; }
    const svcexec &status() const { return listener_.st; }

    // Waits for the next association (time-out in milliseconds, -1 none) and decodes its request into
    // out. The indication's asfcode.
    int32_t accept(Accepted &out, int32_t timeout = -1);

    // Answers an accepted association: errcode 0 accepts it; refuse sends a refusal carrying errcode.
    // protolevel is the SQLI protocol level this side announces. The response's asfcode.
    static int32_t respond(Assoc &assoc, int32_t errcode, bool refuse, int32_t protolevel = 316);

private:
    int32_t listenAtSpec(uint32_t authkind);

    Assoc listener_;
    void *lsnid_ = nullptr;
    int port_ = 0;
    char spec_[128] = {};
};

// Sends bytes as one whole message on an association (send-buffer allocation, then send).
int32_t sendMessage(Assoc &assoc, const std::string &bytes);
// Receives until n bytes have come (a long message can come in several pieces) into out.
int32_t receiveBytes(Assoc &assoc, size_t n, std::string &out);
// Orderly release (kind 0) and abort (flags as the abort request's).
int32_t release(Assoc &assoc);
int32_t abortAssoc(Assoc &assoc, int32_t flags = 0);

// A forked child that runs body with a report function; what it reports arrives in the parent as
// lines of "key=value". The child ends with _exit(0) (its status is kept).
class ChildProcess {
public:
    using Report = std::function<void(const std::string &key, const std::string &value)>;
    explicit ChildProcess(const std::function<void(const Report &)> &body);
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // The value of the next report of key, waiting at most timeoutMs; empty when none came.
    std::string await(const std::string &key, int timeoutMs = 10000);
    // Waits for the child to end (killed after timeoutMs); its exit status, or -1.
    int finish(int timeoutMs = 10000);

private:
    bool readLine(std::string &line, int timeoutMs);
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::multimap<std::string, std::string> seen_;
};

}  // namespace asftest

#endif
