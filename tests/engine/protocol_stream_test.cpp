// Tests of how the engine's session reads the request stream: requests split over several receives or
// sharing one, requests it does not take, and bytes it cannot read in step.
#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

constexpr int kProtocolError = -408;

// The reply to a malformed request: the protocol error, the end of transmission, nothing more.
void expectProtocolError(const std::string &bytes, const char *what)
{
    Reply r(bytes);
    ASSERT_EQ(r.code(), 13) << what;
    EXPECT_EQ(r.err().code, kProtocolError) << what;
    EXPECT_EQ(r.code(), 12) << what;
    EXPECT_TRUE(r.atEnd()) << what;
}

TEST_F(ProtocolTest, MalformedRequestsGetAnErrorAndEndTheSession)
{
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"unknown request code", Request().i16(999).eot()},
        {"unknown code after a good item", Request().i16(84).i16(-7).eot()},
        {"negative BIND count", Request().command("select 1 from t").i16(5).i16(-1).eot()},
        {"value of no known type", Request().i16(5).i16(1).i16(30).str("").str("").i16(0).i16(0).eot()},
        {"long value past the engine's limit",
         Request().i16(5).i16(1).i16(43).str("").str("").i16(0).i16(0).i32(0x7FFFFFFF).eot()},
        {"negative long value length", Request().i16(5).i16(1).i16(43).str("").str("").i16(0).i16(0).i32(-2).eot()},
        {"unknown INFO kind", Request().i16(81).i16(9).eot()},
        {"PUT rows past the engine's limit", Request().i16(17).i32(1000000).i32(1000000).eot()},
        {"negative PUT row count", Request().i16(17).i32(10).i32(-1).eot()},
        {"negative PAM response length", Request().i16(130).i16(-4).eot()},
        {"negative RETTYPE count", Request().i16(100).i16(1).i16(-3).eot()},
    };
    for (const Case &c : cases) {
        auto session = newSession();
        negotiate(session.get());
        std::string out;
        EXPECT_FALSE(session->receive(c.bytes, out)) << c.what;
        expectProtocolError(out, c.what);
        EXPECT_TRUE(session->malformed()) << c.what;
        // Nothing more is read from a stream that is out of step.
        std::string after;
        EXPECT_FALSE(session->receive(Request().i16(84).eot(), after)) << c.what;
        EXPECT_TRUE(after.empty()) << c.what;
    }
}

TEST_F(ProtocolTest, ReleaseOfACollectionHandleNeedsNothingAndTheSessionGoesOn)
{
    // The engine sends every collection with handle 0 and keeps none: RELCOLL is answered by the end alone.
    negotiate();
    Reply released(exchange(Request().i16(105).i32(7).eot()));
    EXPECT_EQ(released.code(), 12);
    EXPECT_TRUE(released.atEnd());
    Reply next(exchange(Request().i16(84).eot()));
    EXPECT_EQ(next.code(), 84);
}

TEST_F(ProtocolTest, RequestSplitOverReceivesIsAnsweredOnceWhole)
{
    negotiate();
    const std::string request =
        Request().command(" create database ?", 1).i16(22).i16(5).i16(1).charValue("split").i16(7).i16(11).eot();
    std::string out;
    for (size_t i = 0; i + 1 < request.size(); ++i) {
        ASSERT_TRUE(session_->receive(request.substr(i, 1), out));
        ASSERT_TRUE(out.empty()) << "answered after " << i + 1 << " bytes";
        ASSERT_TRUE(session_->partial());
    }
    ASSERT_TRUE(session_->receive(request.substr(request.size() - 1), out));
    EXPECT_FALSE(session_->partial());
    Reply r(out);
    ASSERT_EQ(r.code(), 8) << errorOf(out);
    r.describe();
    ASSERT_EQ(r.code(), 15);
    r.done();
    EXPECT_EQ(r.code(), 12);
    EXPECT_TRUE(r.atEnd());
}

TEST_F(ProtocolTest, RequestsSharingOneReceiveAreAnsweredInOrder)
{
    negotiate();
    Reply r(exchange(Request().i16(84).eot() + Request().i16(109).eot()));
    ASSERT_EQ(r.code(), 84);
    r.in().i16();
    ASSERT_EQ(r.code(), 12);
    ASSERT_EQ(r.code(), 109);
    r.in().string();
    EXPECT_EQ(r.code(), 12);
    EXPECT_TRUE(r.atEnd());
}

TEST_F(ProtocolTest, LengthAnnouncedBeyondTheBytesWaitsForThemWithoutAnswering)
{
    negotiate();
    std::string out;
    EXPECT_TRUE(session_->receive(Request().i16(2).i16(0).i16(60000).raw("select").bytes(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(session_->partial());
    // The listener gives up on a request that is never completed.
    session_->abandon(Status::error(kProtocolError, "incomplete request"), out);
    expectProtocolError(out, "abandoned");
    EXPECT_TRUE(session_->ended());
}

} // namespace
} // namespace tsn::engine::testing
