// The PAM exchange of CONNECT: challenges answered through the program's callback, informational
// challenges that get no answer, refusals and unexpected codes that end in -1809, answers bounded by
// their buffer, and answers that never show in the wire trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/protocol/wiretrace.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;

// Codes the scripted server sends: kChallenge opens a challenge and kPamDone ends the exchange
// successfully. The tests connect to such a server, the runtime hands each challenge to
// answer_challenge, and the callback records it in g_log and supplies the answer that the peer
// then expects on the wire.
constexpr int kPamDone = 127;
constexpr int kChallenge = 129;

// What the callback saw and how it answers.
struct CallbackLog {
    std::vector<std::pair<int16_t, std::string>> calls;
    std::string answer = "hunter2";
    int result = 0;
    bool fill_buffer = false;  // writes 512 bytes without a terminator
};
// The callback's parameters have no room for a context pointer, so its log is global and has to be
// reset before each use.
CallbackLog g_log;

int answer_challenge(char *challenge, char *response, int16_t type)
{
    g_log.calls.emplace_back(type, challenge);
    // The first branch fills the response to its last byte with no terminator; the second cuts a
    // long answer and terminates it.
    if (g_log.fill_buffer)
        std::memset(response, 'z', TSN_PAM_RESPONSE_MAX);
    else
        std::snprintf(response, TSN_PAM_RESPONSE_MAX, "%s", g_log.answer.c_str());
    // Zero lets the exchange go on; a nonzero result makes CONNECT fail with -1809.
    return g_log.result;
}

Wire challenge(int type, const std::string &text)
{
    return Wire().i16(kChallenge).i16(type).str(text).i16(0);
}

class Pam : public conntest::Connections {
protected:
    void SetUp() override
    {
        Connections::SetUp();
        g_log = CallbackLog{};
        tsn_pam_callback(answer_challenge);
    }
    // A server that asks for PAM: the client's start of the exchange; the caller scripts the rest.
    void expect_pam_start()
    {
        peer().expect(conntest::protocols_request()).reply(conntest::protocols_reply(Bytes{0, 0, 0, 0, 0, 0x08}));
        // No reply is attached to this expectation, so a test must follow the call with
        // peer().reply.
        peer().expect(Wire().i16(SQLI_PAM_START).i16(kEot));
    }
    int connect_pam() { return sqli_connect_open(0, SQL_CONNECT_NAMED, "db@srv", "pam", nullptr, 0); }
};

TEST_F(Pam, ChallengesOfTypeOneAndTwoAreAnsweredOthersOnlyShown)
{
    expect_pam_start();
    // Two challenges arrive in one reply. The type 3 one reaches the callback but gets no answer,
    // so a single response is expected before the type 2 challenge comes.
    peer().reply(challenge(3, "Welcome").raw(challenge(1, "Password: ").bytes()));
    peer().expect(Wire().i16(SQLI_PAM_RESPONSE).str("hunter2").i16(kEot)).reply(challenge(2, "Token: "));
    peer().expect(Wire().i16(SQLI_PAM_RESPONSE).str("hunter2").i16(kEot)).reply(Wire().i16(kPamDone).i16(0));
    ASSERT_EQ(connect_pam(), 0);
    EXPECT_TRUE(peer().done());
    const std::vector<std::pair<int16_t, std::string>> seen = {{3, "Welcome"}, {1, "Password: "}, {2, "Token: "}};
    EXPECT_EQ(g_log.calls, seen);
    EXPECT_STREQ(tsn_getcur_conn_name(), "pam");
}

TEST_F(Pam, FailuresEndInMinus1809AndTheConnectionStays)
{
    struct FailCase {
        const char *title;
        Bytes reply;
        // Just the row in which the server ends the exchange fills this in: the client
        // acknowledges with its own SQLI_EXIT.
        Bytes client_answer;  // what the client sends afterwards, if anything
        int callback_result;
        bool callback;
    };
    const FailCase cases[] = {
        {"callback refuses", challenge(1, "Password: "), {}, 1, true},
        {"no callback", challenge(1, "Password: "), {}, 0, false},
        {"server ends the exchange", Wire().i16(SQLI_EXIT).i16(0), Wire().i16(SQLI_EXIT).i16(kEot), 0, true},
        {"challenge longer than its buffer", challenge(1, std::string(600, 'c')), {}, 0, true},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.title);
        // The peer, the log and the callback all carry state from the previous row, so they are
        // set anew before the exchange is scripted.
        peer().reset();
        g_log = CallbackLog{};
        g_log.result = c.callback_result;
        tsn_pam_callback(c.callback ? answer_challenge : nullptr);
        expect_pam_start();
        peer().reply(c.reply);
        EXPECT_EQ(connect_pam(), -1809);
        EXPECT_TRUE(peer().done());
        Bytes sent = peer().sent();
        // The start message is two 16-bit words, 4 bytes, so the tail compared is 4 bytes, or 8
        // when the client answers with SQLI_EXIT. Any response sent after a failure would shift
        // the tail and fail the comparison.
        Bytes start_and_after(sent.end() - static_cast<std::ptrdiff_t>(4 + c.client_answer.size()), sent.end());
        EXPECT_EQ(start_and_after, Wire().i16(SQLI_PAM_START).i16(kEot).raw(c.client_answer).bytes());
        // A failed exchange leaves the connection in the list, so sqlexit below is needed before
        // the next row can use the name "pam" again.
        EXPECT_NE(srch_connection("pam"), nullptr);
        EXPECT_EQ(block()->request_under_way, 0);
        sqlexit();
    }
}

TEST_F(Pam, AnswerIsBoundedByItsBuffer)
{
    g_log.fill_buffer = true;
    expect_pam_start();
    peer().reply(challenge(1, "Password: "));
    // The unterminated answer must go out as exactly TSN_PAM_RESPONSE_MAX characters, with nothing
    // read past the buffer.
    peer().expect(Wire().i16(SQLI_PAM_RESPONSE).str(std::string(TSN_PAM_RESPONSE_MAX, 'z')).i16(kEot))
        .reply(Wire().i16(kPamDone).i16(0));
    EXPECT_EQ(connect_pam(), 0);
    EXPECT_TRUE(peer().done());
}

TEST(PamTrace, AnswerIsMaskedInTheWireTrace)
{
    char dir[] = "/tmp/pamtraceXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = std::string(dir) + "/t";
    scripted::Session session;
    // There is no Pam fixture here, so the log and callback are set by hand, and the callback and
    // trace settings are undone afterwards.
    g_log = CallbackLog{};
    tsn_pam_callback(answer_challenge);
    // Has to be set before _sqdbgsetup, which takes the trace file base from it; the process
    // number is appended to the file name.
    setenv("SQLIDEBUG", ("2:" + base).c_str(), 1);
    _sqdbgsetup();
    session.peer().expect(Wire().i16(SQLI_PAM_START).i16(kEot)).reply(challenge(1, "Password: "));
    session.peer().expect(Wire().i16(SQLI_PAM_RESPONSE).str("hunter2").i16(kEot)).reply(Wire().i16(kPamDone).i16(0));
    EXPECT_EQ(_sqpamverify(session.block(), nullptr, nullptr), 0);
    _sqdbg = SQDBG_OFF;
    unsetenv("SQLIDEBUG");
    tsn_pam_callback(nullptr);
    std::ifstream in(base + "_" + std::to_string(getpid()), std::ios::binary);
    std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("Password: "), std::string::npos);
    EXPECT_EQ(trace.find("hunter2"), std::string::npos);
    // The masked record is the code 0x0082, the length 7, seven asterisks, a pad byte and the word
    // 12: 2 + 2 + 7 + 1 + 2 = 14 bytes. The length is passed explicitly because the literal
    // contains zero bytes. Masking keeps the answer's true length visible.
    EXPECT_NE(trace.find(std::string("\0\x82\0\7*******\0\0\14", 14)), std::string::npos);
    EXPECT_TRUE(session.peer().done());
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
