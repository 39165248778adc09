// End-to-end tests of the runtime on the engine: an embedded-SQL program (support/runtime_client.cpp)
// inserts with host variables, selects into them, fetches a cursor, puts rows through an insert cursor and
// runs a prepared statement; moves a scroll cursor; puts TEXT and BYTE values through an insert cursor
// and fetches them back; connects to databases of the server; passes the engine's PAM challenge; and has
// the engine read and write its files; over the pipe to the engine it starts, and the statements and the
// insert cursor also over a stream pipe and over shared memory the engine publishes, and the statements over
// SPX to the engine's advertised service; an engine killed in
// the middle of a fetch over shared memory fails the client and leaves no segment or semaphore behind.
#include <dirent.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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

// The same client through shared memory that the engine publishes.
class RuntimeOnSharedMemory : public RuntimeOnEngine {
protected:
    void SetUp() override
    {
        RuntimeOnEngine::SetUp();
        if (IsSkipped())
            return;
        engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-m", "rt"});
        ASSERT_TRUE(engine_->alive()) << "the engine did not publish its shared memory";
        serverLine_ = "engine svipcshm localhost rt";
    }
    void TearDown() override
    {
        engine_.reset();
        RuntimeOnEngine::TearDown();
    }

    std::unique_ptr<TcpEngine> engine_;
};

// The same client over SPX to the engine that advertises its service, on an IPX network of the test's own.
class RuntimeOnSpx : public RuntimeOnEngine {
protected:
    void SetUp() override
    {
        RuntimeOnEngine::SetUp();
        if (IsSkipped())
            return;
        Environment env = environment();
        network_ = {{"TSN_IPX_NET", env["HOME"] + "/ipx"}};
        env.insert(network_.begin(), network_.end());
        engine_ = std::make_unique<TcpEngine>(env, std::vector<std::string>{"-x", "rt"});
        ASSERT_TRUE(engine_->alive()) << "the engine did not advertise its service";
        // The host part is not used: the client asks the network for the service.
        serverLine_ = "engine svtlispx anyhost rt";
    }
    void TearDown() override
    {
        engine_.reset();
        RuntimeOnEngine::TearDown();
    }

    Environment network_;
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

// An engine that stops takes its stream pipe's name with it: a later client finds no pipe at once instead
// of one that sessions still being served hold open and nobody answers.
TEST_F(RuntimeOnStreamPipe, EngineThatStopsRemovesItsPipe)
{
    struct stat st {};
    ASSERT_EQ(lstat((root_ + "/rt.str").c_str(), &st), 0);
    engine_.reset();
    EXPECT_NE(lstat((root_ + "/rt.str").c_str(), &st), 0);
}

TEST_F(RuntimeOnSharedMemory, StatementsCursorsAndHostVariablesRoundTrip)
{
    expectStatementsRoundTrip(client({"statements"}), databaseFile("rt"));
}

TEST_F(RuntimeOnSpx, StatementsCursorsAndHostVariablesRoundTrip)
{
    expectStatementsRoundTrip(client({"statements"}, network_), databaseFile("rt"));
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

TEST_F(RuntimeOnSharedMemory, InsertCursorPutsTextAndByteValuesThatFetchBackWhole)
{
    expectBlobsRoundTrip(client({"blobs"}), databaseFile("bl"));
}

// The system's ids of an area the engine published: its segment, the area's semaphores and the slots'.
struct AreaIds {
    int shm = -1;
    int areaSems = -1;
    int slotSems = -1;
};

AreaIds areaIdsOf(const std::string &messageFile)
{
    AreaIds ids;
    std::ifstream in(messageFile, std::ios::binary);
    unsigned char bytes[60] = {};
    if (!in.read(reinterpret_cast<char *>(bytes), sizeof bytes))
        return ids;
    int64_t slotArray = 0;
    std::memcpy(&ids.shm, bytes + 4, 4);
    std::memcpy(&ids.areaSems, bytes + 8, 4);
    std::memcpy(&slotArray, bytes + 4 + 40, 8);
    void *base = shmat(ids.shm, nullptr, SHM_RDONLY);
    if (base != reinterpret_cast<void *>(-1)) {
        std::memcpy(&ids.slotSems, static_cast<char *>(base) + slotArray + 532, 4);
        shmdt(base);
    }
    return ids;
}

// Kills pid and every process it started, at once.
void killTree(pid_t pid)
{
    std::vector<pid_t> tree = {pid};
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
                continue;
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == pid)
                tree.push_back(std::atoi(entry->d_name));
        }
        closedir(proc);
    }
    for (pid_t p : tree)
        kill(p, SIGKILL);
}

TEST_F(RuntimeOnSharedMemory, EngineKilledMidFetchFailsTheClientAndLeavesNoSegmentOrSemaphore)
{
    const AreaIds ids = areaIdsOf(root_ + "/.tes.rt");
    ASSERT_GE(ids.shm, 0);
    ASSERT_GE(ids.areaSems, 0);
    ASSERT_GE(ids.slotSems, 0);
    writeServer(serverLine_);
    Environment env = environment();
    env["TESSARANSERVER"] = "engine";
    int outFd = -1;
    const pid_t client = start(TSN_RUNTIME_CLIENT, {"rows", "kf", "20000"}, env, outFd);
    ASSERT_GT(client, 0);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char chunk[256];
    while (out.find("open=") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = read(outFd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        out.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_NE(out.find("open=0"), std::string::npos) << out;
    killTree(engine_->pid());
    // The client notices within its wait's second and ends by itself.
    int status = -1;
    const auto killedAt = std::chrono::steady_clock::now();
    while (waitpid(client, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(client, &status, WNOHANG) == 0) {
        kill(client, SIGKILL);
        waitpid(client, &status, 0);
        FAIL() << "the client hung after the engine was killed";
    }
    for (ssize_t n; (n = read(outFd, chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<size_t>(n));
    close(outFd);
    const auto lines = linesOf(out);
    ASSERT_TRUE(lines.count("fetch_end")) << out;
    EXPECT_LT(std::stoi(lines.at("fetch_end")), 0) << out;
    EXPECT_NE(lines.at("rows"), "20000 intact");
    struct shmid_ds segment {};
    EXPECT_EQ(shmctl(ids.shm, IPC_STAT, &segment), -1) << "the segment is left";
    EXPECT_EQ(semctl(ids.areaSems, 0, GETVAL), -1) << "the area's semaphores are left";
    EXPECT_EQ(semctl(ids.slotSems, 0, GETVAL), -1) << "the slots' semaphores are left";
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

TEST_F(RuntimeOnEngine, PositionedChangesReachTheCursorRowOnly)
{
    const Outcome outcome = client({"positioned"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"insert", "0"},
        {"update_before_fetch", "-266"},
        {"fetch_1", "1:row"},
        {"fetch_2", "2:row"},
        {"update", "0 rows 1"},
        {"fetch_3", "3:row"},
        {"delete", "0 rows 1"},
        {"delete_after_close", "-259"},
        {"rows", "1:row;2:changed;4:row;"},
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
