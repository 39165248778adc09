// Contexts end to end in one process: a client context created and a server context accepted over
// in-memory queues, messages both ways through the test modules, private exchanges, and the return of
// every buffer to its owner.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "css/cssint.h"
#include "css_fixture.h"
#include "loopback.h"

using csstest::End;
using csstest::Library;
using csstest::Queue;

namespace {

// Each line has a label that the tests pass as the option, a library, and up to two parameter
// strings. The first string reaches the module's csm_init ("out-only"), the second its create and
// accept slots ("ping"), which is why PINGING keeps an empty string in between.
std::string config()
{
    return std::string("XOR(\"") + TSN_CSM_XOR + "\", \"77\")\n" + "CKSUM(\"" + TSN_CSM_CKSUM + "\")\n" +
           "OUTONLY(\"" + TSN_CSM_CKSUM + "\", \"out-only\")\n" + "HELLO(\"" + TSN_CSM_HELLO + "\")\n" +
           "PINGING(\"" + TSN_CSM_HELLO + "\", \"\", \"ping\")\n";
}

// Byte i is (i * 7 + seed) modulo 256, so payload(576, 2) starts 2, 9, 16. As 7 is odd, any 256
// bytes in a row hold every value once, zero bytes included, and text-style handling of a message
// would show.
std::string payload(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    return s;
}

// The codes stay 0 unless a call fails. The server's thread writes only serverCode, the client's
// side writes the other two, and they are read after the join, so no lock is needed.
struct Outcome {
    int clientCode = 0;
    int serverCode = 0;
    std::vector<std::string> echoed;
};

// The client sends each message, the server echoes it back; both then release their contexts. Each
// side reads the configuration for itself, as two processes would.
Outcome roundTrip(const char *option, const std::vector<std::string> &messages, End &client,
                  End &server)
{
    Outcome outcome;
    std::thread serverSide([&] {
        Library lib(config());
        cssctx *ctx = nullptr;
        css_status st{};
        int flags = 0;
        if (css_accept_context(&ctx, lib.ctx, &server.io, nullptr, option, &flags, &st) != 0) {
            outcome.serverCode = st.code;
            return;
        }
        // Nothing on the wire marks the end of the conversation: the server counts messages from
        // the same list the client sends, so both loops must run over the same number.
        for (size_t i = 0; i < messages.size(); ++i) {
            std::string msg;
            if (!server.receiveMessage(ctx, msg, st) || !server.sendMessage(ctx, msg, st)) {
                outcome.serverCode = st.code;
                break;
            }
        }
        css_release_context(&ctx, &st);
    });
    Library lib(config());
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    if (css_create_context(&ctx, lib.ctx, &client.io, nullptr, option, 0, &flags, &st) != 0) {
        outcome.clientCode = st.code;
        client.out->push("");   // lets the server's wait end
    } else {
        for (const std::string &m : messages) {
            std::string back;
            // A failed send skips the receive, since no echo would come for a message that never
            // left.
            if (!client.sendMessage(ctx, m, st) || !client.receiveMessage(ctx, back, st)) {
                outcome.clientCode = st.code;
                break;
            }
            outcome.echoed.push_back(back);
        }
        css_release_context(&ctx, &st);
    }
    // The thread holds references to outcome, messages and server, so it must have ended before
    // the outcome is returned and the caller's objects go.
    serverSide.join();
    return outcome;
}

TEST(CssLoopback, PayloadSurvivesEveryModuleAndEveryBufferComesBack)
{
    struct Case {
        const char *option;
        const char *module;
        size_t wireExtra;      // bytes the module adds to each message on the wire
        bool scrambled;        // the wire must not show the payload
    } cases[] = {
        {"XOR", TSN_CSM_XOR, 0, true},
        {"CKSUM", TSN_CSM_CKSUM, 4, false},
        {"HELLO", TSN_CSM_HELLO, 0, false},
        {"PINGING", TSN_CSM_HELLO, 0, false},
    };
    // The readable text comes last on purpose: the checks below look for "select" on the wire and
    // take wire.back() to be this message.
    const std::vector<std::string> messages = {payload(1, 1), payload(576, 2), payload(32000, 3), "select * from t"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        // Fresh queues and ends for each case keep the wire records and buffer counts of one
        // module out of the next one's checks. The ends are crossed: what one writes is what the
        // other reads.
        Queue toServer, toClient;
        End client(&toClient, &toServer), server(&toServer, &toClient);
        const Outcome o = roundTrip(c.option, messages, client, server);
        ASSERT_EQ(o.clientCode, 0);
        ASSERT_EQ(o.serverCode, 0);
        EXPECT_TRUE(o.echoed == messages) << o.echoed.size() << " messages came back";
        EXPECT_EQ(client.received, 0);
        EXPECT_EQ(server.received, 0);
        EXPECT_EQ(csstest::outstanding(c.module), 0);
        for (const std::string &w : client.wire) {
            if (c.scrambled) {
                EXPECT_EQ(w.find("select"), std::string::npos);
            }
        }
        if (c.wireExtra != 0) {
            // "select * from t" has 15 bytes, so with the four-byte sum the last message on the
            // wire must have 19.
            EXPECT_EQ(client.wire.back().size(), messages.back().size() + c.wireExtra);
        }
    }
}

TEST(CssLoopback, HandshakeAndPrivateExchangeTravelOnTheWire)
{
    Queue toServer, toClient;
    End client(&toClient, &toServer), server(&toServer, &toClient);
    const Outcome o = roundTrip("PINGING", {"first", "second"}, client, server);
    ASSERT_EQ(o.clientCode, 0);
    ASSERT_EQ(o.serverCode, 0);
    // Each side pings before its first message; the peer's module answers within its receive.
    EXPECT_EQ(client.wire, (std::vector<std::string>{"HELLO", "PING", "first", "PONG", "second"}));
    // The server's "PONG" answers the client's ping inside the server's first receive. Its own
    // "PING" goes out when it echoes "first", which the module holds back until the client's
    // "PONG" is in. The second echo goes straight out, because a connection pings once.
    EXPECT_EQ(server.wire, (std::vector<std::string>{"OK", "PONG", "PING", "first", "second"}));
}

TEST(CssLoopback, PrivateExchangeStalledGoesOnWhenCalledAgain)
{
    // A module's own exchange in the middle of an application message stalls: the connection takes
    // nothing for a moment while the client's ping or the server's pong goes out, or the pong's arrival
    // outlasts the client's or the server's receive time-out. The processing call fails (short send,
    // failed receive), and the same call made again goes on where the exchange stopped and ends it, with
    // nothing sent twice or lost.
    struct Case {
        const char *name;
        bool client;
        // Counts this end's sends from 0, with -1 for no stall. The client sends "HELLO" as 0 and
        // "PING" as 1; the server sends "OK" as 0 and "PONG" as 1.
        int stallAt;
        // Counts this end's receives from 0, with -1 for no delay. The client reads "OK" as 0 and
        // "PONG" as 1; the server reads "HELLO", "PING" and "first" before its "PONG", which is
        // therefore 3.
        int lateAt;
    } cases[] = {
        {"client's ping unsent", true, 1, -1},
        {"server's pong unsent", false, 1, -1},
        {"client's pong late", true, -1, 1},
        {"server's pong late", false, -1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Queue toServer, toClient;
        End client(&toClient, &toServer), server(&toServer, &toClient);
        // This must be a reference: the stall has to be set on the very end that roundTrip uses,
        // not on a copy.
        End &stalling = c.client ? client : server;
        stalling.stallAt = c.stallAt;
        stalling.lateAt = c.lateAt;
        const Outcome o = roundTrip("PINGING", {"first", "second"}, client, server);
        ASSERT_EQ(o.clientCode, 0);
        ASSERT_EQ(o.serverCode, 0);
        EXPECT_EQ(o.echoed, (std::vector<std::string>{"first", "second"}));
        // One resumption proves that the stall really happened; without this check a case whose
        // index missed the exchange would pass unnoticed.
        EXPECT_EQ(stalling.resumed, 1);
        // The wire must read exactly as in the undisturbed run, so a ping or pong sent twice after
        // the repeated call would show here.
        EXPECT_EQ(client.wire, (std::vector<std::string>{"HELLO", "PING", "first", "PONG", "second"}));
        EXPECT_EQ(server.wire, (std::vector<std::string>{"OK", "PONG", "PING", "first", "second"}));
        EXPECT_EQ(client.received, 0);
        EXPECT_EQ(server.received, 0);
        EXPECT_EQ(csstest::outstanding(TSN_CSM_HELLO), 0);
    }
}

TEST(CssLoopback, StalledExchangeGivenUpByReleaseReturnsEveryBuffer)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    Queue toServer, toClient;
    End client(&toClient, &toServer);
    // No server runs in this test, so its answer is queued beforehand; the creation sends "HELLO"
    // and finds "OK" waiting.
    toClient.push("OK");
    // Send 0 is the "HELLO" of the creation, which must succeed; send 1 is the "PING" that the
    // first outgoing message sets off.
    client.stallAt = 1;
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, &client.io, nullptr, "PINGING", 0, &flags, &st), 0);
    std::string text = "first";
    // The buffer points into text without copying it, so text must outlive the calls and must not
    // be resized.
    csm_buffer message{text.data(), static_cast<uint32_t>(text.size())};
    csm_buffer *out = nullptr;
    ASSERT_EQ(css_process_out_message(ctx, &message, &out, &st), -1);
    EXPECT_EQ(st.code, CSS_E_SEND);
    // The other direction waits until the exchange is over.
    EXPECT_EQ(css_process_in_message(ctx, &message, &out, &st), -1);
    EXPECT_EQ(st.code, CSS_E_LOCK);
    EXPECT_EQ(css_release_context(&ctx, &st), 0);
    EXPECT_EQ(ctx, nullptr);
    // The module made two buffers for the stalled call, its held copy of "first" and the "PING".
    // The release slot frees the held copy, and the count is zero only if the other went back too.
    EXPECT_EQ(csstest::outstanding(TSN_CSM_HELLO), 0);
}

TEST(CssLoopback, OnlyTheHandedOutBufferGoesBack)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, "XOR", 0, &flags, &st), 0);
    char text[] = "scrambled";
    // The size leaves out the terminating zero, so the message is the 9 bytes of the word.
    csm_buffer in{text, sizeof text - 1};
    csm_buffer *out = nullptr;
    ASSERT_EQ(css_process_in_message(ctx, &in, &out, &st), 0);
    ASSERT_NE(out, nullptr);
    // The rest of the test depends on this: only when the module hands out a buffer of its own are
    // there two owners to tell apart.
    ASSERT_NE(out, &in);
    // The caller's own buffer was never the module's: giving it back would have the module free it.
    EXPECT_EQ(css_buffer_done(ctx, &in, 0, &st), -1);
    EXPECT_EQ(st.code, CSS_E_BUFOWNER);
    // The refused call must leave the module's buffer out, so that the proper return after it
    // still has something to give back.
    EXPECT_EQ(csstest::outstanding(TSN_CSM_XOR), 1);
    EXPECT_EQ(css_buffer_done(ctx, out, 0, &st), 0);
    EXPECT_EQ(csstest::outstanding(TSN_CSM_XOR), 0);
    EXPECT_EQ(css_release_context(&ctx, &st), 0);
}

TEST(CssLoopback, DataPrintShowsOneChainElement)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, "OUTONLY", 0, &flags, &st), 0);
    testing::internal::CaptureStdout();
    // The chain starts with a virtual head that belongs to no module, so the configured module is
    // element 1. A null title leaves out the title line, and a null element prints as "CSM: null".
    css_csm_data_print("chain", ctx->chain.front());
    css_csm_data_print(nullptr, ctx->chain[1]);
    css_csm_data_print(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\nchain\nCSM: VIRTUAL (HEAD)\nobj: DONE out: NO in: NO\n") + "\nCSM: OUTONLY \"" +
                  TSN_CSM_CKSUM + "\" (1 states)\nobj: DONE out: NO in: NO\n" + "\nCSM: null\n");
    EXPECT_EQ(css_release_context(&ctx, &st), 0);
}

TEST(CssLoopback, ChecksumMismatchIsTheModulesError)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    Queue q;
    // Both directions use one queue, so this end receives what it sent itself and one context
    // checks its own sum.
    End end(&q, &q);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "CKSUM", 0, &flags, &st), 0);
    EXPECT_EQ(flags, CSM_CONN_OUTGOING | CSM_CONN_INCOMING);
    ASSERT_TRUE(end.sendMessage(ctx, "abcdef", st));
    // Turns the 'c' of "abcdef" into 'b' and leaves the appended sum alone. That byte weighs 31 to
    // the third power in the sum, so the module computes a value 29791 lower than the one it
    // reads.
    q.items.front()[2] ^= 1;
    std::string msg;
    EXPECT_FALSE(end.receiveMessage(ctx, msg, st));
    // The CKSUM line sets no "code=", so this is the module's default, and it must reach the
    // caller unchanged together with the module's text.
    EXPECT_EQ(st.code, -5001);
    EXPECT_STREQ(st.text, "checksum mismatch");
    EXPECT_EQ(end.received, 0);
    ASSERT_EQ(css_release_context(&ctx, &st), 0);
    EXPECT_EQ(ctx, nullptr);
}

TEST(CssLoopback, OutgoingOnlyModuleLeavesIncomingMessagesAlone)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, "OUTONLY", 0, &flags, &st), 0);
    EXPECT_EQ(flags, CSM_CONN_OUTGOING);
    char text[] = "unchanged";
    csm_buffer in{text, sizeof text - 1};
    csm_buffer *out = nullptr;
    ASSERT_EQ(css_process_in_message(ctx, &in, &out, &st), 0);
    // With no module working on incoming messages, the caller gets its own buffer back instead of
    // a copy, and handing that buffer to css_buffer_done is accepted.
    EXPECT_EQ(out, &in);
    EXPECT_EQ(st.result, CSS_RESULT_DONE);
    EXPECT_EQ(css_buffer_done(ctx, out, 0, &st), 0);
    EXPECT_EQ(css_buffer_done(ctx, out, 2, &st), -1);
    EXPECT_EQ(st.code, CSS_E_LOCK);
    // No release slot: the context simply goes.
    EXPECT_EQ(css_release_context(&ctx, &st), 0);
    EXPECT_EQ(ctx, nullptr);
    // The first release set ctx to null, so a second one is reported as an error and does not
    // touch freed memory.
    EXPECT_EQ(css_release_context(&ctx, &st), -1);
    EXPECT_EQ(st.code, CSS_E_NOCONTEXT);
}

TEST(CssLoopback, ShortSendFailsTheCreation)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    Queue q;
    End end(&q, &q);
    end.shortBy = 1;
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    EXPECT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "HELLO", 0, &flags, &st), -1);
    EXPECT_EQ(st.code, CSS_E_SEND);
    EXPECT_EQ(ctx, nullptr);
    // The module had already allocated its connection state and the "HELLO" buffer when the send
    // failed; the buffer must go back although no context comes of it.
    EXPECT_EQ(csstest::outstanding(TSN_CSM_HELLO), 0);
}

TEST(CssLoopback, AbortDeletesTheContext)
{
    Library lib(config());
    ASSERT_EQ(lib.code, 0);
    Queue toServer, toClient;
    End client(&toClient, &toServer);
    // Queued before the creation, which reads the answer in the same call that sends the greeting.
    toClient.push("OK");
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, &client.io, nullptr, "HELLO", 0, &flags, &st), 0);
    EXPECT_EQ(client.received, 0);
    EXPECT_EQ(css_abort_context(&ctx, nullptr, &st), 0);
    EXPECT_EQ(ctx, nullptr);
}

}  // namespace
