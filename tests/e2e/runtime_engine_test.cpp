// End-to-end tests of the runtime on the engine: an embedded-SQL program (support/runtime_client.cpp)
// inserts with host variables, selects into them, fetches a cursor, puts rows through an insert cursor and
// runs a prepared statement; moves a scroll cursor; puts TEXT and BYTE values through an insert cursor
// and fetches them back; connects to databases of the server; passes the engine's PAM challenge; and has
// the engine read and write its files; over the pipe to the engine it starts, and the statements and the
// insert cursor also over a stream pipe the engine publishes.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

std::map<std::string, std::string> linesOf(const std::string &out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

class RuntimeOnEngine : public EndToEndTest {
protected:
    Outcome client(const std::vector<std::string> &args, const Environment &extra = {})
    {
        writeServer(serverLine_);
        Environment env = environment();
        env["TESSARANSERVER"] = "engine";
        for (const auto &[name, value] : extra)
            env[name] = value;
        return run(TSN_RUNTIME_CLIENT, args, env);
    }

    std::string serverLine_ = "engine feipcpip &local tsnengine";
};

// The same client through a stream pipe that the engine publishes.
class RuntimeOnStreamPipe : public RuntimeOnEngine {
protected:
    void SetUp() override
    {
        RuntimeOnEngine::SetUp();
        if (IsSkipped())
            return;
        engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-s", "rt"});
        ASSERT_TRUE(engine_->alive()) << "the engine did not publish its stream pipe";
        serverLine_ = "engine svipcstr localhost rt";
    }
    void TearDown() override
    {
        engine_.reset();
        RuntimeOnEngine::TearDown();
    }

    std::unique_ptr<TcpEngine> engine_;
};

void expectStatementsRoundTrip(const Outcome &outcome, const std::string &databaseFile);
void expectBlobsRoundTrip(const Outcome &outcome, const std::string &databaseFile);

TEST_F(RuntimeOnEngine, StatementsCursorsAndHostVariablesRoundTrip)
{
    expectStatementsRoundTrip(client({"statements"}), databaseFile("rt"));
}

TEST_F(RuntimeOnStreamPipe, StatementsCursorsAndHostVariablesRoundTrip)
{
    expectStatementsRoundTrip(client({"statements"}), databaseFile("rt"));
}

void expectStatementsRoundTrip(const Outcome &outcome, const std::string &databaseFile)
{
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"create_table", "0"},
        {"insert", "0 serial 1 rows 1"},
        {"insert_null", "0 serial 2"},
        {"select", "0 7 123456 12.34 [hello     ] [world] 45000 2.500000"},
        {"select_null", "0 indicator -1"},
        {"select_none", "100"},
        {"put_open", "0"},
        {"put", "0"},
        {"put_close", "0"},
        {"open", "0"},
        {"fetch", "1:7:hello     ;2:7:null;3:10:put       ;4:11:put       ;5:12:put       ;"},
        {"fetch_end", "100"},
        {"close", "0"},
        {"prepare", "0"},
        {"execute", "0 rows 1"},
        {"missing_table", "-206 [nosuch]"},
        {"close_database", "0"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
    EXPECT_EQ(query(databaseFile, "select s from t where n = 1"), (std::vector<std::string>{"42"}));
}

TEST_F(RuntimeOnEngine, InsertCursorPutsTextAndByteValuesThatFetchBackWhole)
{
    expectBlobsRoundTrip(client({"blobs"}), databaseFile("bl"));
}

TEST_F(RuntimeOnStreamPipe, InsertCursorPutsTextAndByteValuesThatFetchBackWhole)
{
    expectBlobsRoundTrip(client({"blobs"}), databaseFile("bl"));
}

void expectBlobsRoundTrip(const Outcome &outcome, const std::string &databaseFile)
{
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"create_table", "0"},
        {"put_open", "0"},
        {"put", "0;0;0;0;"},
        {"put_close", "0"},
        {"open", "0"},
        // Values of 0 bytes, 1 byte and 3 MB arrive whole; NULLs stay NULL.
        {"fetch", "1:0:0;2:1:1;3:3145728:3145728;4:null:null;"},
        {"close", "0"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
    EXPECT_EQ(query(databaseFile, "select n, length(t), length(b), t is null from docs order by n"),
              (std::vector<std::string>{"1|0|0|0", "2|1|1|0", "3|3145728|3145728|0", "4|||1"}));
}

TEST_F(RuntimeOnEngine, ConnectOpensTheDatabaseNamedOrReportsItMissing)
{
    const Outcome outcome = client({"connections"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"disconnect_all", "0"},
        {"connect", "0"},
        {"srvinfo", "0 928 Tessaran stand-in engine"},
        {"serowner", "0 named"},
        {"create_table", "0"},
        {"connect_missing", "-329 -111"},
        {"disconnect", "0"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
    EXPECT_EQ(query(databaseFile("cx"), "select count(*) from systables where tabname = 'u'"),
              (std::vector<std::string>{"1"}));
}

TEST_F(RuntimeOnEngine, ConnectToTheServerAloneNeedsNoDefaultServer)
{
    // The target names the server: the default server, absent or naming another, plays no part.
    writeServer("engine feipcpip &local tsnengine");
    const struct {
        const char *defaultServer;  // empty: not set
        const char *database;
    } cases[] = {{"", "unset"}, {"elsewhere", "unknown"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("TESSARANSERVER=") + c.defaultServer);
        Environment env = environment();
        if (c.defaultServer[0] != '\0')
            env["TESSARANSERVER"] = c.defaultServer;
        const Outcome outcome = run(TSN_RUNTIME_CLIENT, {"server", c.database}, env);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::map<std::string, std::string> expected = {
            {"connect", "0"},
            {"create_database", "0"},
            {"disconnect", "0"},
        };
        EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
        struct stat made;
        EXPECT_EQ(stat(databaseFile(c.database).c_str(), &made), 0) << "the database was created on the server";
    }
}

TEST_F(RuntimeOnEngine, ScrollCursorMovesThroughRowsTheEngineKeeps)
{
    const Outcome outcome = client({"scroll"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"insert", "0"},
        {"open", "0"},
        {"first", "1:row 1"},
        {"last", "7:row 7"},
        {"prior", "6:row 6"},
        {"absolute_3", "3:row 3"},
        {"relative_2", "5:row 5"},
        {"relative_-1", "4:row 4"},
        {"next_a", "5:row 5"},
        {"next_b", "6:row 6"},
        {"next_c", "7:row 7"},
        {"next_d", "100"},
        // The runtime keeps its position on the last row it delivered.
        {"prior_after_end", "6:row 6"},
        {"absolute_0", "100"},
        {"absolute_9", "100"},
        {"current", "6:row 6"},
        {"close", "0"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
}

TEST_F(RuntimeOnEngine, PamChallengeTakesOnlyTheConfiguredAnswer)
{
    const std::string answerFile = root_ + "/pam_answer";
    std::ofstream(answerFile) << "open sesame\n";
    ASSERT_EQ(chmod(answerFile.c_str(), 0600), 0);
    const Outcome passed = client({"pam", "open sesame"}, {{"TSN_ENGINE_PAM", answerFile}});
    EXPECT_EQ(linesOf(passed.out),
              (std::map<std::string, std::string>{{"create_database", "0"}, {"challenge", "Password:  type 1"}}))
        << passed.err;
    const Outcome refused = client({"pam", "guess"}, {{"TSN_ENGINE_PAM", answerFile}});
    EXPECT_EQ(linesOf(refused.out).at("create_database"), "-1809");

    // A file that others may read is no place for the answer: the engine does not start.
    ASSERT_EQ(chmod(answerFile.c_str(), 0644), 0);
    const Outcome unsafe = client({"pam", "open sesame"},
                                  {{"TSN_ENGINE_PAM", answerFile}, {"TESSARANCONTIME", "2"}, {"TESSARANCONRETRY", "1"}});
    EXPECT_NE(linesOf(unsafe.out).at("create_database"), "0");
    EXPECT_NE(unsafe.err.find("TSN_ENGINE_PAM"), std::string::npos) << unsafe.err;
}

std::string fileContent(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RuntimeOnEngine, ServerReadsAndWritesTheClientsFilesNamedByTheStatement)
{
    std::string data(200001, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31 + i / 509) & 0xFF);
    const std::string in = root_ + "/in.bin";
    const std::string out = root_ + "/out.bin";
    std::ofstream(in, std::ios::binary) << data;

    const Outcome outcome = client({"files", in, out});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"create_table", "0"},
        {"filetoblob", "0 rows 1"},
        {"lotofile", "0 [" + out + "]"},
        {"server_file", "-461"},
        {"missing_file", "-461 -2"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out << outcome.err;
    EXPECT_EQ(query(databaseFile("fx"), "select length(b) from f"), (std::vector<std::string>{"200001"}));
    EXPECT_TRUE(fileContent(out) == data) << "the file written back differs from the one read";
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
} // namespace e2e
