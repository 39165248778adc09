// A scripted database server for the runtime's tests: a test implementation of the association layer's
// ASF_Call that records every buffer the client sends and answers with canned reply buffers, with
// injectable failures (time-outs, association errors, a failed buffer allocation, running out of
// replies part-way through an item).
//
// Typical use:
//   scripted::Session session;                 // control block, connection, message stream
//   session.peer().expect(scripted::Wire().i16(4).i16(7).i16(12).bytes())   // the request, checked
//                 .reply(scripted::Wire().i16(15).i16(0).i32(1).i32(0).i32(0).i16(12).bytes());
//   ... run the statement ...
//   EXPECT_TRUE(session.peer().done());        // every expected request came, every reply was read
//
// The peer checks a request when the client asks for the first buffer of its reply: the bytes sent
// since the previous exchange must equal the expected request exactly (a mismatch fails the test with
// both byte strings in hex). Tests that want to look at the sent buffers themselves use sends()/sent().
//
// The peer also answers the association requests of connections: initialisation, directory (the
// candidate servers of DBPATH), connect (a scripted answer per connect: protocol level, warnings, a
// refusal or an error of the server, and the server entry of attribute 7), release, abort, interrupt
// and termination. Each connect opens a numbered association; tests read what the runtime put into
// each connect request and which associations were released or aborted.
#ifndef TSN_TESTS_SQLI_SCRIPTED_PEER_H
#define TSN_TESTS_SQLI_SCRIPTED_PEER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asf.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/outcomes/sqlitcb.h"

namespace scripted {

using Bytes = std::vector<uint8_t>;

// Message codes the scripted replies use: the end of a reply, and a piece of a BYTE/TEXT value.
constexpr int kEot = 12;
constexpr int kBlobData = 39;

// Builds SQLI items: big-endian integers, strings with their length and pad byte.
class Wire {
public:
    Wire &i16(int value);
    Wire &i32(int32_t value);
    Wire &byte(int value);
    Wire &raw(const Bytes &bytes);
    Wire &raw(const std::string &bytes);
    Wire &pad();                               // one zero byte
    Wire &padded(const std::string &bytes);    // bytes and a pad byte when their count is odd
    Wire &str(const std::string &bytes);       // uint16 length, bytes, pad when odd
    Wire &zeros(size_t n);
    Bytes bytes() const { return out_; }
    operator Bytes() const { return out_; }

private:
    Bytes out_;
};

// Hex text of bytes, for failure messages.
std::string hex(const Bytes &bytes);

// How an association request fails.
struct Failure {
    int32_t asfcode = -25582;
    int32_t oserr = 0;
    std::string errstr;
};

// How the peer answers a connect request (ASF_Call type 3), and the server entry of the association it
// opens (attribute 7).
struct ConnectAnswer {
    int32_t protocol_level = 316;      // the server's service block
    int32_t warnings = 0;              // third word of the response record
    int32_t error = 0;                 // non-zero: the response record reports this error
    int32_t error2 = 0;
    int32_t item_code = 0;             // with item_text: the response record's first item
    std::string item_text;
    bool refused = false;              // the call ends with status 7 (the response is still given)
    bool fails = false;                // the call fails with `failure`
    Failure failure;
    std::string server = "peer_server";
    std::string address = "peerhost|peerservice|tcp";
    std::string prefix = "on";
    int32_t address_kind = 1;
};

// What the runtime put into a connect request.
struct ConnectRequest {
    int32_t spec_kind = 0;
    std::string spec_text;
    bool has_spec_text = false;
    int32_t retries = 0;
    int32_t timeout = 0;
    std::string program;
    std::string version;
    std::string family;
    int32_t protocol_level = 0;
    int32_t auth_kind = 0;
    std::string user;
    std::string password;
    std::vector<std::pair<std::string, std::string>> env;  // entries that have a value, in list order
    uint32_t kind = 0;                 // the request record
    int32_t flags = 0;
    std::string server;
    std::string database;
    bool has_statusbyte = false;
    std::string env_value(const std::string &name) const;
};

// A release (9), abort (10) or interrupt (8) request: the association it named (1 = the first one
// the peer opened since reset, 0 = the session's) and the abort flags.
struct AssociationEvent {
    int32_t type = 0;
    int32_t association = 0;
    int32_t flags = 0;
};

class Peer {
public:
    // Forget everything; send buffers get this many data bytes.
    void reset(int32_t send_buffer_size = 4096);
    void set_send_buffer_size(int32_t size) { send_size_ = size; }

    // One exchange: the client's next request must be these bytes; then the replies are delivered.
    Peer &expect(const Bytes &request);
    // A reply buffer delivered by one receive (several calls give several buffers).
    Peer &reply(const Bytes &buffer);
    // The next receive times out (asfcode 6) once.
    Peer &receive_timeout();
    // The next receive fails.
    Peer &receive_failure(const Failure &failure);
    // The next send times out once, after the layer accepted `accepted` bytes of it.
    Peer &send_timeout(int32_t accepted = 0);
    // The next send fails.
    Peer &send_failure(const Failure &failure);
    // The next send-buffer allocation fails.
    Peer &sendballoc_failure(const Failure &failure);
    // What a receive gets when the script has nothing left (default: asfcode -25582).
    void set_end_of_script(const Failure &failure) { end_ = failure; }

    // Association requests. Connects are answered in the order queued, then with the default answer.
    Peer &on_connect(const ConnectAnswer &answer);
    void set_default_connect(const ConnectAnswer &answer) { default_connect_ = answer; }
    const std::vector<ConnectRequest> &connects() const { return connects_; }
    // Candidate servers {server, database directory} that a directory request returns.
    void set_candidates(const std::vector<std::pair<std::string, std::string>> &candidates)
    {
        candidates_ = candidates;
    }
    // Directory requests fail with this until reset (asfcode 0: they succeed).
    void set_directory_failure(const Failure &failure) { directory_failure_ = failure; }
    // The next release fails (the peer answers further releases again).
    Peer &release_failure(const Failure &failure);
    // The next abort fails (the peer answers further aborts again).
    Peer &abort_failure(const Failure &failure);
    const std::vector<AssociationEvent> &association_events() const { return association_events_; }
    // The association layer marks association n (1 = first opened) unusable in its caller's status byte.
    void lose_association(int32_t n);
    // Number of the association an id names (0 for the session's, -1 for an unknown one).
    int32_t association_number(const void *ascid) const;
    // Modes handed to the child-signal switch.
    std::vector<int32_t> &sigswitches() { return sigswitches_; }

    // Every buffer handed over by a send, in order, and all of them joined.
    const std::vector<Bytes> &sends() const { return sends_; }
    Bytes sent() const;
    // The status block's time-out at each receive, in order.
    const std::vector<int32_t> &receive_timeouts() const { return receive_timeouts_; }
    // Counts of requests by type.
    int calls(int32_t type) const;
    // True when every expected request came and every scripted reply was taken.
    bool done() const;

    int32_t call(svcexec *status, svcreq *request);

private:
    struct Event {
        enum Kind { Request, Data, RecvTimeout, RecvFail, SendTimeout, SendFail, AllocFail } kind;
        Bytes bytes;
        Failure failure;
        int32_t accepted = 0;
    };

    int32_t fail(svcexec *status, const Failure &failure);
    int32_t send(svcexec *status, svcreq *request);
    int32_t receive(svcexec *status, svcreq *request);
    int32_t sendballoc(svcexec *status, svcreq *request);
    int32_t connect(svcexec *status, svcreq *request);
    int32_t directory(svcexec *status, svcreq *request);
    int32_t attribute(svcexec *status, svcreq *request);
    int32_t association_event(svcexec *status, svcreq *request);
    void check_request();

    // What one opened association keeps alive for the runtime to read.
    struct Association {
        ConnectAnswer answer;
        asfBParms service{};
        asfRespItem item{};
        asfRespRec response{};
        asfConKind kind{};
        NSEntry entry{};
        NSEntry *entry_slot = nullptr;
        char *statusbyte = nullptr;
        std::string server_text;
        std::string address_text;
        std::string item_bytes;
    };
    std::deque<ConnectAnswer> connect_script_;
    ConnectAnswer default_connect_;
    std::vector<ConnectRequest> connects_;
    std::deque<Association> associations_;
    std::vector<std::pair<std::string, std::string>> candidates_;
    Failure directory_failure_{0, 0, ""};
    std::deque<Failure> release_failures_;
    std::deque<Failure> abort_failures_;
    std::vector<AssociationEvent> association_events_;
    std::vector<int32_t> sigswitches_;

    int32_t send_size_ = 4096;
    std::deque<Event> recv_script_;   // requests expected, replies, receive failures
    std::deque<Event> send_script_;   // send failures
    std::deque<Event> alloc_script_;  // allocation failures
    std::vector<Bytes> sends_;
    std::vector<int32_t> receive_timeouts_;
    size_t checked_ = 0;  // bytes of sent() already compared with an expected request
    std::vector<int> calls_ = std::vector<int>(ASF_REQ_MAX + 1, 0);
    Failure end_;
    rscbufctl send_buf_{};
    std::unique_ptr<char[]> send_storage_;
    rscbufctl recv_buf_{};
    std::vector<std::unique_ptr<uint8_t[]>> recv_storage_;
};

// The peer behind this process's ASF_Call.
Peer &peer();

// A control block with a current connection whose message stream talks to the peer. Clears sqlca as a
// public entry point does. One per test; the connection is removed again at the end.
class Session {
public:
    explicit Session(int32_t send_buffer_size = 4096);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Peer &peer() { return scripted::peer(); }
    sqlitcb *block() { return block_; }
    connp *conn() { return &conn_; }
    currpipe *pipe() { return &pipe_; }
    // Sets capability byte `index` of the connection.
    void set_capability(int index, uint8_t value) { conn_.capabilities[index] = value; }
    // Starts a new statement: _sqclrca as every entry point does.
    int32_t clear();

private:
    sqlitcb *block_ = nullptr;
    connp conn_{};
    currpipe pipe_{};
};

}  // namespace scripted

#endif
