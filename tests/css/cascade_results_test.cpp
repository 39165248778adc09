// The cascade driven by a module whose answers follow a script: a message whose output comes in two
// parts followed by a private exchange, a close that has more to say, failed creations, and answers
// outside the module contract.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "css_fixture.h"
#include "loopback.h"

using csstest::End;
using csstest::Library;
using csstest::Queue;

namespace {

Library scripted(const std::string &script)
{
    return Library("SCRIPT(\"" TSN_CSM_SCRIPT "\", \"" + script + "\")\n");
}

// What the scripted module was called with: "slot(in or -)=result" for each call.
std::string scriptLog()
{
    void *handle = dlopen(TSN_CSM_SCRIPT, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return "not loaded";
    auto log = reinterpret_cast<const char *(*)()>(dlsym(handle, "csm_test_log"));
    std::string text = log != nullptr ? log() : "no log";
    dlclose(handle);
    return text;
}

TEST(CssCascadeResults, OutputInPartsThenPrivateExchangeEndsTheMessage)
{
    // The module hands out part of the message (2), then, called again for the rest, first sends a
    // message of its own to its peer (4: more follows, 3: the peer's answer is its next input).
    struct Case {
        const char *script;
        std::vector<std::string> fromPeer;
        std::vector<std::string> wire;
        const char *log;
    } cases[] = {
        {"out=2,4,1", {}, {"m", "priv", "m"}, "create(-)=1 out(in)=2 out(in)=4 out(in)=1 "},
        {"out=2,3,1", {"pong"}, {"m", "priv", "pong"}, "create(-)=1 out(in)=2 out(in)=3 out(in)=1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        Library lib = scripted(c.script);
        ASSERT_EQ(lib.code, 0);
        Queue toPeer, fromPeer;
        for (const std::string &m : c.fromPeer)
            fromPeer.push(m);
        End end(&fromPeer, &toPeer);
        cssctx *ctx = nullptr;
        css_status st{};
        int flags = 0;
        ASSERT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "SCRIPT", 0, &flags, &st), 0) << st.code;
        ASSERT_TRUE(end.sendMessage(ctx, "m", st)) << st.code;
        EXPECT_EQ(st.result, CSS_RESULT_DONE);
        EXPECT_EQ(end.wire, c.wire);
        EXPECT_EQ(scriptLog(), c.log);
        EXPECT_EQ(end.received, 0);
        EXPECT_EQ(css_release_context(&ctx, &st), 0);
        EXPECT_EQ(csstest::outstanding(TSN_CSM_SCRIPT), 0);
    }
}

TEST(CssCascadeResults, ReleaseWithMoreOutputCallsTheModuleAgainWithoutInput)
{
    Library lib = scripted("rel=3,4,1");
    ASSERT_EQ(lib.code, 0);
    Queue toPeer, fromPeer;
    fromPeer.push("reply");
    End end(&fromPeer, &toPeer);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "SCRIPT", 0, &flags, &st), 0) << st.code;
    EXPECT_EQ(css_release_context(&ctx, &st), 0) << st.code;
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(end.wire, (std::vector<std::string>{"priv", "priv"}));
    EXPECT_EQ(scriptLog(), "create(-)=1 rel(-)=3 rel(in)=4 rel(-)=1 ");
    EXPECT_EQ(end.received, 0);
    EXPECT_EQ(csstest::outstanding(TSN_CSM_SCRIPT), 0);
}

TEST(CssCascadeResults, FailedCreationLeavesNoContextAndAbortsNoModule)
{
    struct Case {
        const char *script;
        int code;
        const char *log;
    } cases[] = {
        {"fail=-5003", -5003, "create(-)=-5003 "},
        // The peer's answer was the module's input when it failed: it goes back.
        {"create=3,9", CSS_E_RESULT, "create(-)=3 create(in)=9 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        Library lib = scripted(c.script);
        ASSERT_EQ(lib.code, 0);
        Queue toPeer, fromPeer;
        fromPeer.push("answer");
        End end(&fromPeer, &toPeer);
        cssctx *ctx = nullptr;
        css_status st{};
        int flags = 0;
        EXPECT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "SCRIPT", 0, &flags, &st), -1);
        EXPECT_EQ(st.code, c.code);
        EXPECT_EQ(ctx, nullptr);
        EXPECT_EQ(scriptLog(), c.log);
        EXPECT_EQ(end.received, 0);
    }
}

TEST(CssCascadeResults, MessageResultOutsideTheContractIsTheModulesFailure)
{
    Library lib = scripted("out=9");
    ASSERT_EQ(lib.code, 0);
    Queue q;
    End end(&q, &q);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, &end.io, nullptr, "SCRIPT", 0, &flags, &st), 0) << st.code;
    EXPECT_FALSE(end.sendMessage(ctx, "m", st));
    EXPECT_EQ(st.code, -5000);
    EXPECT_EQ(st.modcode, 0);
    EXPECT_EQ(css_abort_context(&ctx, nullptr, &st), 0);
}

}  // namespace
