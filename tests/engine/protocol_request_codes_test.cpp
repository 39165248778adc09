// Every request code the runtime and the ODBC driver send, each with the least fields a client writes for
// it, is served: no request is answered as one the engine does not support, and none ends the session
// except EXIT.
#include <gtest/gtest.h>

#include <string>

#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

// The fields after a request code, as the client's builders write them in the negotiated forms.
struct CodeCase {
    int code;
    std::string fields;
};

std::string fields(Request r)
{
    return r.bytes();
}

std::string xid()
{
    Request r;
    r.i32(1).i32(1).i32(0).raw(std::string(128, 'x')).i32(0).i32(0);
    return r.bytes();
}

TEST_F(ProtocolTest, EveryRequestCodeOfTheClientsIsServed)
{
    negotiate();
    run("create database codes with log");
    run("create table t (a integer)");
    const CodeCase cases[] = {
        {1, fields(Request().i16(0).i16(8).raw("select 1"))},
        {2, fields(Request().i16(0).str("select a from t"))},
        {3, fields(Request().str("c1"))},
        {4, fields(Request().i16(0))},
        {22, ""},
        {5, fields(Request().i16(0))},
        {24, ""},
        {6, ""},
        {100, fields(Request().i16(1).i16(0))},
        {9, fields(Request().i32(4096))},
        {23, fields(Request().i16(1).i32(0).i32(4096))},
        {10, ""},
        {108, ""},
        {43, ""},
        {87, ""},
        {111, ""},
        {124, ""},
        {49, ""},
        {7, ""},
        {16, ""},
        {59, ""},
        {17, fields(Request().i32(0).i32(0))},
        {38, std::string(56, '\0')},
        {92, fields(Request().i16(0))},
        {41, fields(Request().i16(0))},
        {39, fields(Request().i16(0))},
        {40, ""},
        {32, fields(Request().i16(0).i16(0))},
        {33, fields(Request().i16(0).i16(0))},
        {105, fields(Request().i32(0))},
        {11, ""},
        {35, ""},
        {19, ""},
        {115, ""},
        {20, fields(Request().i16(0))},
        {26, ""},
        {84, ""},
        {109, ""},
        {81, fields(Request().i16(6).i16(0).i16(0).i16(0).i16(0).i16(0))},
        {101, fields(Request().str("abs").i16(0))},
        {102, fields(Request().i32(1).i16(0).i16(0))},
        {104, std::string(15, '\0')}, // the INT8 handle, the handle word and byte, no pad
        {82, fields(Request().str("").i32(0).i32(0))},
        {72, xid()},
        {68, xid()},
        {70, xid()},
        {67, xid()},
        {65, xid()},
        {69, xid()},
        {71, fields(Request().i32(1).i32(0).i32(0))},
        {66, fields(Request().str("").i32(0).i32(0))},
        {37, ""},
        {36, fields(Request().str("codes").i16(0))},
        {128, ""},
        {130, fields(Request().i16(0))},
        {53, ""},
        {126, fields(Request().i16(6).raw("\xFF\xFE\x9F\xFE\x74\xA8"))},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.code);
        const std::string reply = exchange(Request().i16(c.code).raw(c.fields).eot());
        EXPECT_EQ(reply.find("is not supported"), std::string::npos);
        EXPECT_FALSE(session_->malformed()) << errorOf(reply);
        ASSERT_FALSE(session_->ended());
    }
    exchange(Request().i16(56).bytes());
    EXPECT_TRUE(session_->ended());
    EXPECT_FALSE(session_->malformed());
}

} // namespace
} // namespace tsn::engine::testing
