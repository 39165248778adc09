// Tests of the protocol part that the presentation layer writes into a candidate's address before it
// connects or listens.
#include <gtest/gtest.h>

#include <string>

#include "asf/pfslsqi/present_internal.h"

namespace {

TEST(PresentAddress, ProtocolPartIsReplacedBehindTheHostAndService)
{
    const struct {
        const char *address;
        const char *protocol;
        bool ok;
        const char *result;
    } cases[] = {
        {"host|svc|tlitcp", "sotcp", true, "host|svc|sotcp"},
        {"host|svc|tlitcp|more", "sotcp", true, "host|svc|sotcp|more"},
        {"host|svc|", "sotcp", true, "host|svc|sotcp"},
        {"host|svc|tlitcp", "", true, "host|svc|tlitcp"},
        {"host|svc", "sotcp", false, ""},
        {"host", "sotcp", false, ""},
        // A gateway's host part carries bars of its own and stays whole.
        {"||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/tsngwgwdtlitcp|ipcpip", "ipcpip", true,
         "||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/tsngwgwdtlitcp|ipcpip"},
        {"||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/gw|old", "ipcpip", true,
         "||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/gw|ipcpip"},
        {"||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/gw", "ipcpip", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        char protocol[8] = {};
        std::string(c.protocol).copy(protocol, sizeof protocol);
        std::string out;
        ASSERT_EQ(pfsvc::withProtocol(c.address, protocol, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.result);
        }
    }
}

}  // namespace
