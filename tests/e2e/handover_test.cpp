// End-to-end test of the hand-over of a live association: a program connects to the engine, terminates
// the association layer with hand-over and executes a program in its place, which takes the association
// over at its first initialisation and runs a statement on it.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

class HandOver : public EndToEndTest {};

TEST_F(HandOver, ExecutedProgramTakesOverTheConnectionAndRunsAStatement)
{
    // Over TCP the program also hands over a listener, which the executed program takes over first.
    struct Case {
        const char *transport;
        bool tcp;
        const char *line;   // the zavevozu line without a TCP engine
    } cases[] = {
        {"tcp", true, nullptr},
        {"pipe", false, "engine feipcpip &local tsnengine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transport);
        std::unique_ptr<TcpEngine> engine;
        std::vector<std::string> args = {"give", "@engine", std::string("handed_") + c.transport};
        if (c.tcp) {
            engine = std::make_unique<TcpEngine>(environment());
            ASSERT_GT(engine->port(), 0);
            writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine->port()));
            args.push_back("listen");
        } else {
            writeServer(c.line);
        }
        const Outcome out = run(TSN_HANDOVER_CLIENT, args, environment(), 60000);
        EXPECT_EQ(out.status, 0) << out.err;
        // The giving program's steps, then the taking program's, in one process.
        const std::string expected =
            c.tcp ? "init=0\nlisten=0\nconnect=0\ncapabilities=0\nanswer=126\nhandover=0/0\n"
                    "ASF_G=set\nASF_C=set\nASF_S=unset\nASF_L=set\n"
                    "takeover=0/0\nids=L-C\nstatusbyte=0\nlistening=yes\nvariables=removed\n"
                  : "init=0\nconnect=0\ncapabilities=0\nanswer=126\nhandover=0/0\n"
                    "ASF_G=set\nASF_C=set\nASF_S=unset\nASF_L=unset\n"
                    "takeover=0/0\nids=--C\nstatusbyte=0\nvariables=removed\n";
        EXPECT_EQ(out.out, expected + "statement=0\nreply=15\nrelease=0\nterminate=0\nchildren=collected\n") << out.err;
        struct stat made {};
        EXPECT_EQ(stat(databaseFile(args[2]).c_str(), &made), 0) << "the statement ran on the taken-over connection";
        if (engine) {
            EXPECT_TRUE(engine->alive());
        }
    }
}

}  // namespace
}  // namespace e2e
