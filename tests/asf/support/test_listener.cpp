// The test listener and its helpers (see test_listener.h).
#include "asf/support/test_listener.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "asf/al/alcs.h"
#include "asf/pfslsqi/connreq.h"

namespace asftest {

namespace {

// Drives associations through the layer's request interface: each association helper builds a
// cleared request, fills the union member for its type, and takes the outcome from a status block.
// A ServiceListener is used in the order listen, accept, then verify or respond, because accept
// puts the new association's id into the Accepted's own status block, where the later calls find
// it. ChildProcess stands apart: it runs one side of a test in a fork and carries its reports back
// over a pipe.
constexpr int32_t kAttrPeerInfo = 3;
// The listen's authentication kind that leaves the choice to verification, where modules run.
constexpr uint32_t kAuthDecidedAtVerification = 0x1000000;

// The whole union is cleared before ASF_Init, so a field the caller leaves alone doesn't start out
// as stack bytes.
svcreq makeRequest(int32_t type)
{
    svcreq request;
    std::memset(&request, 0, sizeof request);
    ASF_Init(type, &request);
    return request;
}

// Building a std::string from null is undefined, so an absent text becomes an empty one; a test
// can't tell the two apart.
std::string listenerText(const char *s)
{
    return s != nullptr ? s : "";
}

// When the attribute call fails, the peer fields keep their defaults (-1 and empty) and the accept
// still counts: the failure shows only in out.assoc.st, not in out.asfcode.
void readPeer(Accepted &out)
{
    svcreq attr = makeRequest(ASF_REQ_ATTRIBUTE);
    attr.u.attr.code = kAttrPeerInfo;
    if (ASF_Call(&out.assoc.st, &attr) != 0 || attr.u.attr.value == nullptr)
        return;
    const auto *peer = static_cast<const asfPInfo *>(attr.u.attr.value);
    out.peerpid = peer->pid;
    out.peeruid = peer->uid;
    out.peerhost = listenerText(peer->host);
    out.peercwd = listenerText(peer->cwd);
}

// Texts are copied into strings, so the result doesn't depend on how long the indication's
// pointers last. An absent part leaves its fields as they were, and env is appended to, so give
// each accept a fresh Accepted.
void readRequest(Accepted &out, const asfIndReq &ind)
{
    out.level = ind.level;
    if (ind.bparms != nullptr) {
        // The length is capped at 12 because a name that fills the field has no terminator;
        // "vadidez" gives 7.
        out.program = std::string(ind.bparms->progname, strnlen(ind.bparms->progname, 12));
        out.version = listenerText(ind.bparms->version);
        out.user = listenerText(ind.bparms->auth.user);
    }
    // rec is untyped, so form must be checked before the cast: 1 marks a request record, while
    // respond sends its response record as form 2.
    if (ind.conkind != nullptr && ind.conkind->form == 1 && ind.conkind->rec != nullptr) {
        const auto *rec = static_cast<const asfReqRec *>(ind.conkind->rec);
        out.reqkind = rec->kind;
        out.reqflags = rec->flags;
        out.server = listenerText(rec->server);
        out.database = listenerText(rec->database);
    }
    if (ind.env != nullptr)
        for (int32_t i = 0; i < ind.env->count; ++i)
            out.env.emplace_back(listenerText(ind.env->names[i]), listenerText(ind.env->values[i]));
}

}  // namespace

Assoc::Assoc()
{
    st.flags = 1;
    st.timeout = -1;
}

int32_t initLayer(svcexec &st)
{
    st = svcexec{};
    st.flags = 1;
    st.timeout = -1;
    // Static, so the pointer handed to the layer stays valid after this function returns.
    static asfProtoEnt allProtocols{{}, -1, {}, -1};
    svcreq init = makeRequest(ASF_REQ_INIT);
    init.u.init.initflags = ASF_INIT_FIRST;
    init.u.init.limit = 10;
    init.u.init.count2 = 100;
    init.u.init.nproto = 1;
    init.u.init.prototab = &allProtocols;
    return ASF_Call(&st, &init);
}

int32_t terminateLayer()
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    svcreq term = makeRequest(ASF_REQ_TERMINATE);
    return ASF_Call(&st, &term);
}

int32_t ServiceListener::listen(int port, uint32_t authkind, const char *protocol)
{
    std::snprintf(spec_, sizeof spec_, "127.0.0.1|%d|%s", port, protocol);
    return listenAtSpec(authkind);
}

int32_t ServiceListener::listenWithModules(const char *csm, int port)
{
    std::snprintf(spec_, sizeof spec_, "127.0.0.1|%d|tlitcp|csm=(%s)", port, csm);
    return listenAtSpec(kAuthDecidedAtVerification);
}

// The outcome is read from the listener's status block, and lsnid_ and port_ are taken over even
// when the listen fails. With port 0 in the spec, port_ is where the test learns which port to
// connect to.
int32_t ServiceListener::listenAtSpec(uint32_t authkind)
{
    svcreq request = makeRequest(ASF_REQ_LISTEN);
    asfListenReq &lreq = request.u.listen;
    lreq.kind = 0;
    lreq.statusbyte = listener_.ctx;
    lreq.authkind = authkind;
    lreq.spec.kind = 1;
    lreq.spec.text = spec_;
    // This is the size of the whole buffer, 128, not the length of the text.
    lreq.specsize = sizeof spec_;
    lreq.minlevel = 61;
    ASF_Call(&listener_.st, &request);
    lsnid_ = lreq.lsnid;
    listener_.st.ascid = lsnid_;
    port_ = lreq.port;
    return listener_.st.asfcode;
}

// Needs only the accepted association's status block, not the listener's, so it can be static.
int32_t ServiceListener::verify(Assoc &assoc)
{
    asfBParms own{};
    own.preslevel = -1;
    own.lastword = -1;
    svcreq request = makeRequest(ASF_REQ_VERIFY);
    request.u.conn.bparms = &own;
    ASF_Call(&assoc.st, &request);
    return assoc.st.asfcode;
}

int32_t ServiceListener::accept(Accepted &out, int32_t timeout)
{
    svcreq request = makeRequest(ASF_REQ_INDICATION);
    asfIndReq &ind = request.u.ind;
    // The layer writes into this context, so the Accepted must stay at its address while the
    // association is open.
    ind.ctx = out.assoc.ctx;
    // The wait must name the listener, so its id is set again each time, whatever an earlier call
    // left in the block.
    listener_.st.ascid = lsnid_;
    listener_.st.timeout = timeout;
    ASF_Call(&listener_.st, &request);
    out.asfcode = listener_.st.asfcode;
    out.oserr = listener_.st.oserr;
    out.assoc.st.ascid = ind.newascid;
    // Without a new id there is nothing to decode. An id can also come with a nonzero code; the
    // request is then still decoded, but the peer isn't asked.
    if (ind.newascid == nullptr)
        return out.asfcode;
    readRequest(out, ind);
    if (out.asfcode == 0)
        readPeer(out);
    return out.asfcode;
}

int32_t ServiceListener::respond(Assoc &assoc, int32_t errcode, bool refuse, int32_t protolevel)
{
    asfBParms bparms{};
    std::strncpy(bparms.progname, "vadidez", sizeof bparms.progname);
    bparms.version = const_cast<char *>("9.280");
    bparms.family = const_cast<char *>("sqli");
    bparms.protolevel = protolevel;
    bparms.preslevel = -1;
    bparms.lastword = -1;
    asfRespRec record{};
    record.form = 2;
    record.u.status.errcode = errcode;
    asfConKind conkind{2, &record};

    svcreq request = makeRequest(ASF_REQ_RESPONSE);
    asfRespReq &resp = request.u.resp;
    // The refuse flag alone picks the kind; errcode travels in the record either way.
    resp.kind = refuse ? ASF_REFUSED : 0;
    resp.level = -1;
    resp.lastword = -1;
    resp.bparms = &bparms;
    resp.conkind = &conkind;
    ASF_Call(&assoc.st, &request);
    return assoc.st.asfcode;
}

int32_t sendMessage(Assoc &assoc, const std::string &bytes)
{
    svcreq alloc = makeRequest(ASF_REQ_SENDBALLOC);
    if (ASF_Call(&assoc.st, &alloc) != 0 || alloc.u.sendbuf == nullptr)
        return assoc.st.asfcode != 0 ? assoc.st.asfcode : -1;
    rscbufctl *buf = alloc.u.sendbuf;
    // The message is never split, so it must fit into one buffer.
    if (buf->size < static_cast<int32_t>(bytes.size()))
        return -1;
    std::memcpy(buf->p, bytes.data(), bytes.size());
    // Up to here size is the buffer's capacity; from here on it is the message's length.
    buf->size = static_cast<int32_t>(bytes.size());
    svcreq send = makeRequest(ASF_REQ_SEND);
    send.u.xfer.count = -1;
    send.u.xfer.buf = buf;
    ASF_Call(&assoc.st, &send);
    return assoc.st.asfcode;
}

// Whole pieces are appended, so out can end up longer than n: with n 10 and two pieces of 6 bytes
// it holds 12. With n 0 nothing is received.
int32_t receiveBytes(Assoc &assoc, size_t n, std::string &out)
{
    out.clear();
    while (out.size() < n) {
        svcreq recv = makeRequest(ASF_REQ_RECEIVE);
        recv.u.xfer.count = -1;
        if (ASF_Call(&assoc.st, &recv) != 0)
            return assoc.st.asfcode;
        const rscbufctl *buf = recv.u.xfer.buf;
        // An empty piece brings the loop no nearer to n, so it ends the receive with -1.
        if (buf == nullptr || buf->size <= 0)
            return -1;
        out.append(buf->p, static_cast<size_t>(buf->size));
    }
    return 0;
}

int32_t release(Assoc &assoc)
{
    svcreq request = makeRequest(ASF_REQ_RELEASE);
    ASF_Call(&assoc.st, &request);
    return assoc.st.asfcode;
}

int32_t abortAssoc(Assoc &assoc, int32_t flags)
{
    svcreq request = makeRequest(ASF_REQ_ABORT);
    request.u.abortflags = flags;
    ASF_Call(&assoc.st, &request);
    return assoc.st.asfcode;
}

ChildProcess::ChildProcess(const std::function<void(const Report &)> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int out = fds[1];
        const Report report = [out](const std::string &key, const std::string &value) {
            const std::string line = key + "=" + value + "\n";
            ssize_t ignored = write(out, line.data(), line.size());
            (void)ignored;
        };
        body(report);
        close(out);
        // _exit skips the exit handlers and stdio flushing inherited from the test program, which
        // would otherwise run a second time in the child.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or the child's exit would never show as end
    // of file on fd_.
    close(fds[1]);
    fd_ = fds[0];
    // After a failed fork pid_ is negative and fd_ is -1, so readLine and finish return at once.
    if (pid_ < 0) {
        close(fd_);
        fd_ = -1;
    }
}

ChildProcess::~ChildProcess()
{
    finish(2000);
    if (fd_ >= 0)
        close(fd_);
}

// One read can bring several lines: after "a=1\nb=2\n" the first call returns "a=1" and the next
// takes "b=2" from pending_ without touching the pipe.
bool ChildProcess::readLine(std::string &line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (fd_ < 0 || left.count() <= 0)
            return false;
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[256];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

std::string ChildProcess::await(const std::string &key, int timeoutMs)
{
    auto it = seen_.find(key);
    std::string line;
    // Reports under other keys are stored in seen_ on the way, so a test may await keys in another
    // order than the child sent them.
    while (it == seen_.end() && readLine(line, timeoutMs)) {
        // Splits at the first '=', so a value may itself contain one: "opt=a=b" gives key "opt"
        // and value "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        seen_.emplace(line.substr(0, eq), line.substr(eq + 1));
        it = seen_.find(key);
    }
    if (it == seen_.end())
        return "";
    std::string value = it->second;
    // Each report is handed out once; a further await of the same key needs another report.
    seen_.erase(it);
    return value;
}

int ChildProcess::finish(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        // The second waitpid blocks, which is fine after SIGKILL, and reaps the child so that no
        // zombie stays.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    // Forgetting the pid keeps a later call, such as the destructor's, from waiting for or killing
    // a process that has since got the same number. The exit status can therefore be had only
    // once.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace asftest
