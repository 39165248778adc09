// The engine's answers to fast-path requests, byte for byte: a lookup with its description, a call of a
// built-in with a value and with NULL, with the handle fields after it, and the errors of a routine that
// does not exist and of a call with the wrong number of arguments.
#include <array>
#include <memory>
#include <string>

#include "engine/protocol_fixture.h"
#include "int8.h"

namespace tsn::engine::testing {
namespace {

std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

class FastPathProtocol : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
    }

    // abs(integer): the first built-in.
    static constexpr int32_t kAbs = 1;

    std::string callAbs(const std::string &values, int count, bool describe)
    {
        Request r;
        r.i16(102).i32(kAbs).i16(count).i16(describe ? 1 : 0);
        if (count > 0)
            r.i16(5).i16(count).raw(values);
        if (describe)
            r.i16(104).raw(int8Bytes(kAbs)).i32(0).raw(byte(0));
        return exchange(r.eot());
    }
};

TEST_F(FastPathProtocol, LookupAnswersTheIdAndTheDescription)
{
    const std::string reply = exchange(Request().i16(101).str("function abs(integer)").i16(1).eot());
    Request expected;
    expected.i16(101).i32(kAbs);
    expected.i16(104).raw(int8Bytes(kAbs)).i32(0).raw(byte(0));
    expected.i32(1).raw(int8Bytes(0)).i32(1);
    expected.i16(1).raw(byte(0)).i16(2).i32(4);
    expected.i16(1).raw(byte(0)).i16(2).i32(4);
    EXPECT_EQ(reply, expected.eot());

    EXPECT_EQ(exchange(Request().i16(101).str("abs").i16(0).eot()), Request().i16(101).i32(kAbs).eot());
}

// A client that learnt the engine's capabilities from the version text has byte 0 bit 0x10 and reads
// description items with three more words.
TEST_F(FastPathProtocol, DescriptionItemsAfterTheVersionTextCarryTheLongerForm)
{
    std::unique_ptr<ServerSession> session = newSession();
    exchange(Request().i16(53).eot(), session.get());
    const std::string reply = exchange(Request().i16(101).str("function mod(integer, integer)").i16(1).eot(), session.get());
    Request expected;
    expected.i16(101).i32(3);
    expected.i16(104).raw(int8Bytes(3)).i32(0).raw(byte(0));
    expected.i32(2).raw(int8Bytes(0)).i32(1);
    expected.i16(2);
    for (int i = 0; i < 2; ++i)
        expected.raw(byte(0)).i16(2).i32(4).i32(0).i16(0).i16(0);
    expected.i16(1).raw(byte(0)).i16(2).i32(4).i32(0).i16(0).i16(0);
    EXPECT_EQ(reply, expected.eot());
}

TEST_F(FastPathProtocol, CallAnswersTheResultsAndTheHandleFields)
{
    Request value;
    value.i16(2).i16(0).i16(0x0A00).i32(-5);
    Request expected;
    expected.i16(103).i16(1).i16(2).i16(0).i16(4).i32(5);
    EXPECT_EQ(callAbs(value.bytes(), 1, false), expected.eot());

    Request null;
    null.i16(2).i16(-1).i16(0);
    Request withHandle;
    withHandle.i16(103).i16(1).i16(2).i16(-1).i16(4);
    withHandle.i16(104).raw(int8Bytes(kAbs)).i32(0).raw(byte(0));
    EXPECT_EQ(callAbs(null.bytes(), 1, true), withHandle.eot());
}

TEST_F(FastPathProtocol, UnknownRoutinesAndWrongCountsAreErrorsAndTheSessionGoesOn)
{
    Reply missing(exchange(Request().i16(101).str("function nothing(integer)").i16(0).eot()));
    ASSERT_EQ(missing.code(), 13);
    ErrItem e = missing.err();
    EXPECT_EQ(e.code, -674);
    EXPECT_EQ(e.text, "function nothing(integer)");
    EXPECT_EQ(missing.code(), 12);

    Reply count(callAbs({}, 0, false));
    ASSERT_EQ(count.code(), 13);
    EXPECT_EQ(count.err().code, -254);

    Reply unknown(exchange(Request().i16(102).i32(424242).i16(0).i16(0).eot()));
    ASSERT_EQ(unknown.code(), 13);
    EXPECT_EQ(unknown.err().code, -674);

    Request value;
    value.i16(2).i16(0).i16(0x0A00).i32(3);
    Reply ok(callAbs(value.bytes(), 1, false));
    EXPECT_EQ(ok.code(), 103);
}

} // namespace
} // namespace tsn::engine::testing
