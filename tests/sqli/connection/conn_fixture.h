// What the connection tests share: a fixture that starts and ends every test with no connection at all,
// and the scripted session set-up of a new connection (capability exchange, second environment list).
#ifndef TSN_TESTS_SQLI_CONN_FIXTURE_H
#define TSN_TESTS_SQLI_CONN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "envtable.h"
#include "sqlconnect.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "tests/sqli/support/scripted_peer.h"

namespace conntest {

using scripted::Bytes;
using scripted::Wire;

using scripted::kEot;
constexpr int kProtocols = 126;

// The client's side of the capability exchange at protocol level 316.
inline Bytes protocols_request()
{
    return Wire().i16(kProtocols).i16(6).raw(Bytes{0xFF, 0xFE, 0x9F, 0xFE, 0x74, 0xA8}).i16(kEot);
}

// A server's answer of the capability exchange.
inline Bytes protocols_reply(const Bytes &capabilities)
{
    Wire reply;
    reply.i16(kProtocols).i16(static_cast<int>(capabilities.size())).raw(capabilities);
    if (capabilities.size() % 2 != 0)
        reply.pad();
    return reply.i16(kEot);
}

// The second environment list as the server expects it, encoded here on its own from the after-connect
// list of this process; empty when there is nothing to send.
inline Bytes env_list_request()
{
    evlist list{};
    if (_oscsevlist(&list) != 0)
        return {};
    auto padded = [](size_t n) { return static_cast<int>((n + 1) / 2 * 2); };
    int total = 6;
    int longest_name = 0;
    int longest_value = 0;
    Wire entries;
    int count = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.names[i] == nullptr || list.values[i] == nullptr)
            continue;
        std::string name = list.names[i];
        std::string value = list.values[i];
        total += 4 + padded(name.size()) + padded(value.size());
        longest_name = std::max(longest_name, padded(name.size()));
        longest_value = std::max(longest_value, padded(value.size()));
        entries.str(name).str(value);
        ++count;
    }
    _osfreevlist(&list);
    if (count == 0)
        return {};
    return Wire().i16(81).i16(6).i16(total).i16(longest_name).i16(longest_value).raw(entries.bytes()).i16(0).i16(0).i16(
        kEot);
}

// Every test starts and ends with no connection in the process.
class Connections : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted::peer().reset();
        block_ = CheckGlobInit();
        ASSERT_NE(block_, nullptr);
        tsn_pam_callback(nullptr);
        ASSERT_EQ(_sqconlist()->head, nullptr);
        ASSERT_EQ(_sqconlist()->def, nullptr);
        ASSERT_EQ(block_->current_conn, nullptr);
    }
    void TearDown() override
    {
        block_->request_under_way = 0;
        sqlexit();
        EXPECT_EQ(_sqconlist()->head, nullptr);
        EXPECT_EQ(_sqconlist()->def, nullptr);
        EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
        block_->current_conn = nullptr;
        tsn_pam_callback(nullptr);
        scripted::peer().reset();
    }

    scripted::Peer &peer() { return scripted::peer(); }
    sqlitcb *block() { return block_; }
    connp *current() { return block_->current_conn; }

    // Scripts the set-up of a level-316 connection that answers with these capability bytes.
    void expect_setup(const Bytes &capabilities)
    {
        peer().expect(protocols_request()).reply(protocols_reply(capabilities));
        if (!capabilities.empty() && (capabilities[0] & 0x80) != 0)
            expect_env_list();
    }
    void expect_env_list()
    {
        Bytes request = env_list_request();
        if (!request.empty())
            peer().expect(request).reply(Wire().i16(kEot));
    }
    // CONNECT TO target AS name to a level-316 server with these capabilities; SQLCODE.
    int connect(const char *target, const char *name, const Bytes &capabilities = Bytes{0, 0})
    {
        expect_setup(capabilities);
        return sqli_connect_open(0, SQL_CONNECT_NAMED, target, name, nullptr, 0);
    }

private:
    sqlitcb *block_ = nullptr;
};

}  // namespace conntest

#endif
