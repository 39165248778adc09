// End-to-end tests of databases named with their server ("db@server") through demobuild, with two engines
// on loopback TCP, each with its own data folder and zavevozu entry: the default engine sends the client
// on to the named one, which does the work; a server that zavevozu does not know fails the step, and no
// engine touches a database of its own under that name.
#include <filesystem>
#include <memory>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

class TwoEngines : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        for (const char *name : {"enginea", "engineb"}) {
            const std::string folder = root_ + "/" + name;
            std::filesystem::create_directories(folder);
            Environment env = environment();
            env["TSN_ENGINE_DATA"] = folder;
            engines_.push_back(std::make_unique<TcpEngine>(env));
            ASSERT_GT(engines_.back()->port(), 0) << name << " did not announce its port";
        }
        writeServer("enginea svtlitcp 127.0.0.1 " + std::to_string(engines_[0]->port()) +
                    "\nengineb svtlitcp 127.0.0.1 " + std::to_string(engines_[1]->port()));
    }
    void TearDown() override
    {
        engines_.clear();
        EndToEndTest::TearDown();
    }

    std::string fileOf(const std::string &engine, const std::string &database) const
    {
        return root_ + "/" + engine + "/" + database + ".db";
    }

    std::vector<std::unique_ptr<TcpEngine>> engines_;
};

TEST_F(TwoEngines, DatabaseAtAnotherServerIsBuiltAndExtendedThere)
{
    // A database of the same name on the default engine must stay as it is.
    Outcome local = demobuild({"-b", "shop"}, "enginea");
    ASSERT_EQ(local.status, 0) << local.err;

    Outcome built = demobuild({"-b", "shop@engineb"}, "enginea");
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");
    ASSERT_TRUE(std::filesystem::exists(fileOf("engineb", "shop")));
    EXPECT_EQ(query(fileOf("engineb", "shop"), "select count(*) from systables where tabname = 'custview'"),
              (std::vector<std::string>{"1"}));

    Outcome extended = demobuild({"-e", "shop@engineb"}, "enginea");
    ASSERT_EQ(extended.status, 0) << extended.err;
    EXPECT_EQ(query(fileOf("engineb", "shop"), "select count(*) from systables where tabname = 'catalog'"),
              (std::vector<std::string>{"1"}));
    EXPECT_EQ(query(fileOf("enginea", "shop"), "select count(*) from systables where tabname = 'catalog'"),
              (std::vector<std::string>{"0"}));

    // Only the server that holds a database drops it; dropping it again finds nothing, which is no error.
    for (int round = 0; round < 2; ++round) {
        Outcome dropped = demobuild({"-d", "shop@engineb"}, "enginea");
        EXPECT_EQ(dropped.status, 0) << dropped.err;
        EXPECT_EQ(dropped.err, "");
        EXPECT_FALSE(std::filesystem::exists(fileOf("engineb", "shop")));
        EXPECT_TRUE(std::filesystem::exists(fileOf("enginea", "shop")));
    }
    for (const auto &engine : engines_)
        EXPECT_TRUE(engine->alive());
}

// A client whose default server is enginea names that same server: the database is the one here, and
// dropping it works, with no reconnection and no refusal.
TEST_F(TwoEngines, DatabaseAtTheDefaultServerItselfIsTheOneHere)
{
    Outcome built = demobuild({"-b", "own@enginea"}, "enginea");
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(std::filesystem::exists(fileOf("enginea", "own")));
    EXPECT_FALSE(std::filesystem::exists(fileOf("engineb", "own")));
    Outcome dropped = demobuild({"-d", "own@enginea"}, "enginea");
    EXPECT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_FALSE(std::filesystem::exists(fileOf("enginea", "own")));
}

TEST_F(TwoEngines, DatabaseAtAnUnknownServerFails)
{
    Outcome built = demobuild({"-b", "x@nosuch"}, "enginea");
    EXPECT_NE(built.status, 0);
    EXPECT_EQ(built.err, "following create database sqlcode -25555, isam code 0.\n");
    EXPECT_FALSE(std::filesystem::exists(fileOf("enginea", "x")));
    EXPECT_FALSE(std::filesystem::exists(fileOf("engineb", "x")));

    Outcome extended = demobuild({"-e", "x@nosuch"}, "enginea");
    EXPECT_NE(extended.status, 0);
    EXPECT_EQ(extended.err, "following database sqlcode -25555, isam code 0.\n");
}

// A database the default server lacks is opened on the first other server of DBPATH: DATABASE moves
// the client there, while a database the default server has stays the one there.
TEST_F(TwoEngines, DatabaseMissingHereIsOpenedOnADbpathServer)
{
    Outcome remote = demobuild({"-b", "shop"}, "engineb");
    ASSERT_EQ(remote.status, 0) << remote.err;
    Environment env = environment();
    env["TESSARANSERVER"] = "enginea";
    env["DBPATH"] = "//engineb";
    Outcome extended = run(stageDir() + "/bin/demobuild", {"-e", "shop"}, env);
    EXPECT_EQ(extended.status, 0) << extended.err;
    EXPECT_EQ(query(fileOf("engineb", "shop"), "select count(*) from systables where tabname = 'catalog'"),
              (std::vector<std::string>{"1"}));
    EXPECT_FALSE(std::filesystem::exists(fileOf("enginea", "shop")));

    Outcome local = demobuild({"-b", "mine"}, "enginea");
    ASSERT_EQ(local.status, 0) << local.err;
    Outcome own = run(stageDir() + "/bin/demobuild", {"-e", "mine"}, env);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(query(fileOf("enginea", "mine"), "select count(*) from systables where tabname = 'catalog'"),
              (std::vector<std::string>{"1"}));
    EXPECT_FALSE(std::filesystem::exists(fileOf("engineb", "mine")));
}

}  // namespace
}  // namespace e2e
