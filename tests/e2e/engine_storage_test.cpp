// End-to-end test of the engine's storage under a file-size limit, as its client sees it: the engine that
// a client starts inherits the limit, and the write that crosses it fails with the disk-full error instead
// of ending the engine, every acknowledged row stays, and the stock sqlite3 tool finds the database whole.
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

class EngineStorage : public EndToEndTest {};

TEST_F(EngineStorage, AnInsertPastTheFileSizeLimitGetsTheDiskFullErrorAndLosesNothing)
{
    writeServer("engine feipcpip &local tsnengine");
    Environment env = environment();
    env["TESSARANSERVER"] = "engine";
    // 2 MB in the shell's blocks of 512 bytes; the engine started over the pipe inherits the limit.
    const Outcome filled = run("/bin/sh", {"-c", "ulimit -f 4096 && exec \"$0\" fill full", TSN_RUNTIME_CLIENT}, env);
    ASSERT_EQ(filled.status, 0) << filled.err;
    std::map<std::string, std::string> said = keyValueLines(filled.out);
    ASSERT_EQ(said["create_table"], "0") << filled.out;
    EXPECT_EQ(said["failed"], "-271 isam -28") << "not the disk-full error: the engine was lost";
    const int acknowledged = std::atoi(said["acknowledged"].c_str());
    EXPECT_GT(acknowledged, 0);
    EXPECT_LT(acknowledged, 1000000) << "the limit was never reached";

    const Outcome counted = run(TSN_RUNTIME_CLIENT, {"queries", "full", "select count(*) from f"}, env);
    EXPECT_EQ(keyValueLines(counted.out)["0"], std::to_string(acknowledged)) << counted.out << counted.err;
    EXPECT_EQ(stockSqlite(databaseFile("full"), "pragma integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(stockSqlite(databaseFile("full"), "select count(*) from f"),
              (std::vector<std::string>{std::to_string(acknowledged)}));
}

} // namespace
} // namespace e2e
