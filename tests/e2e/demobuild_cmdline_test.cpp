// Tests of demobuild's command line, run as the staged program: the faults it refuses before any
// statement is sent (no server is configured, so a run that reached the runtime would fail otherwise).
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr char kUsage[] = "usage: -{d|b|e|i|l|L} [dbname [logpath]]\n";
constexpr int kRefused = 255; // status -1

std::string tooLong(const std::string &name)
{
    return "database name '" + name + "' too long, maximum allowed is 40\n";
}

using DemobuildCommandLine = EndToEndTest;

TEST_F(DemobuildCommandLine, FaultsAreRefusedWithTheirMessageAndStatusMinusOne)
{
    const std::string name41(41, 'n');
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, kUsage},
        {{"-b", "db", "log", "dbs", "extra"}, kUsage},
        {{"b"}, kUsage},
        {{"b", "db"}, kUsage},
        {{"-x"}, "unknown function code -x\n"},
        {{"-X", "db"}, "unknown function code -X\n"},
        // The name is checked before the function letter.
        {{"-x", name41}, tooLong(name41)},
        {{"-b", name41}, tooLong(name41)},
        // -L builds its statement from a log path, which only three arguments give.
        {{"-L"}, kUsage},
        {{"-L", "db"}, kUsage},
        {{"-L", "db", "log", "dbs"}, kUsage},
        // Buffers of 128 and 20 bytes: a longer log path or dbspace name is refused.
        {{"-L", "db", "/" + std::string(127, 'p')}, kUsage},
        {{"-b", "db", "x", std::string(20, 's')}, kUsage},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += ' ' + a.substr(0, 12);
        Outcome outcome = run(stageDir() + "/bin/demobuild", c.args, environment());
        EXPECT_EQ(outcome.err, c.message) << shown;
        EXPECT_EQ(outcome.status, kRefused) << shown;
        EXPECT_EQ(outcome.out, "") << shown;
    }
}

} // namespace
} // namespace e2e
