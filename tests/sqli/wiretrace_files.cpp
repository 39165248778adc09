// The SQLIDEBUG wire trace: the text form against a golden file, the binary records, a file per process
// after a fork, and files that are made safely (0600, never through a planted link, a stale file of this
// user replaced, secrets masked).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/wiretrace.h"
#include "support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

// Gives the whole file as raw bytes, zeros and carriage returns included. A file that can't be
// opened yields an empty string, not an error, and the golden-file test relies on that to detect a
// missing file.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh session and a private directory. Tests switch tracing on with start(),
// push traffic through the session's pipe and read the trace file while tracing is still on, so
// records must reach the file without a close.
class WireTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char dir[] = "/tmp/sqlidebugXXXXXX";
        dir_ = mkdtemp(dir);
        base_ = dir_ + "/t";
        // The name a trace is expected to get: the configured path, an underscore and the process
        // id.
        own_ = base_ + "_" + std::to_string(getpid());
        set_forkflag(1);
        // A fixed association id makes the text trace reproducible, since it is printed there as
        // "(0x1234)".
        session.pipe()->status.ascid = reinterpret_cast<void *>(0x1234);
    }
    void TearDown() override
    {
        // The trace switch and the environment variable belong to the process, so they are reset
        // here to keep one test's setting out of the next.
        _sqdbg = SQDBG_OFF;
        unsetenv("SQLIDEBUG");
        set_forkflag(0);
        std::string command = "rm -rf " + dir_;
        std::system(command.c_str());
    }
    void start(const std::string &setting)
    {
        setenv("SQLIDEBUG", setting.c_str(), 1);
        _sqdbgsetup();
    }
    // A request of three codes and a reply of one 12-byte row.
    void exchange()
    {
        _iputint(4, session.pipe());
        _iputint(7, session.pipe());
        _iputint(12, session.pipe());
        ASSERT_EQ(_iflushbuff(session.pipe()), 0);
        // Three 2-byte codes and 12 bytes of text make the 18 bytes that row holds. No expect() is
        // queued, so the peer doesn't compare the request.
        session.peer().reply(Wire().i16(14).i16(0).i16(12).raw("abcdefghijkl"));
        char row[18];
        _iread(row, sizeof row, session.pipe());
    }

    scripted::Session session;
    std::string dir_, base_, own_;
};

TEST_F(WireTrace, TextTraceOfAShortExchangeMatchesTheGoldenFile)
{
    start("1:" + base_);
    exchange();
    trace_connect(1, "targe", nullptr, 1);
    // The golden file lies beside this source: found through TSN_SOURCE_DIR, else through the path the
    // compiler recorded for this file.
    const char *source = std::getenv("TSN_SOURCE_DIR");
    std::string folder = source != nullptr ? std::string(source) + "/tests/sqli"
                                           : std::filesystem::path(__FILE__).parent_path().string();
    std::string golden = read_file(folder + "/golden/sqlidebug_text.golden");
    if (golden.empty())
        GTEST_SKIP() << "the golden file is not at " << folder;
    EXPECT_EQ(read_file(own_), golden);
}

TEST_F(WireTrace, BinaryTraceHasTheHeaderAndOneRecordPerBuffer)
{
    start("2:" + base_);
    exchange();
    std::string bytes = read_file(own_);
    // An 8-byte header, then per buffer a 2-byte tag, a 4-byte length, 8 bytes not checked here
    // and the data: 8 + 20 + 32 = 60 bytes.
    ASSERT_EQ(bytes.size(), 8u + (2 + 4 + 8 + 6) + (2 + 4 + 8 + 18));
    EXPECT_EQ(bytes.substr(0, 8), std::string("SQLI\0\0\0\1", 8));
    EXPECT_EQ(bytes.substr(8, 6), std::string("CS\0\0\0\6", 6));
    // The request's data starts at 8 + 14 = 22. The escapes are octal (\14 is 12, \22 below is
    // 18), and the explicit lengths keep the embedded zeros.
    EXPECT_EQ(bytes.substr(22, 6), std::string("\0\4\0\7\0\14", 6));
    EXPECT_EQ(bytes.substr(28, 6), std::string("SC\0\0\0\22", 6));
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "abcdefghijkl");
}

TEST_F(WireTrace, FilesAreOwnerOnlyAndNeverFollowALink)
{
    start("2:" + base_);
    struct stat info{};
    ASSERT_EQ(stat(own_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "keep";
    // symlink() fails on an existing name, so the first trace file has to go before the link is
    // planted.
    unlink(own_.c_str());
    ASSERT_EQ(symlink(victim.c_str(), own_.c_str()), 0);
    testing::internal::CaptureStderr();
    start("2:" + base_);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "SQLIDEBUG: Can't open file " + own_ + ".\n");
    EXPECT_EQ(_sqdbg, SQDBG_OFF);
    EXPECT_EQ(read_file(victim), "keep");
}

// A file of the trace's name left by an earlier process with the same id is replaced in both modes; a
// text trace that cannot have its file says so before it goes to the standard error stream.
TEST_F(WireTrace, StaleFileOfThisUserIsReplacedAndNoTraceFallsBackSilently)
{
    for (const char *mode : {"1:", "2:"}) {
        std::ofstream(own_) << "stale trace";
        // Merely truncating the old file would keep mode 0644, so finding 0600 afterwards shows
        // more than emptied contents.
        ASSERT_EQ(chmod(own_.c_str(), 0644), 0);
        start(mode + base_);
        exchange();
        const std::string trace = read_file(own_);
        EXPECT_EQ(trace.find("stale"), std::string::npos) << mode;
        EXPECT_EQ(trace.substr(0, 4), mode[0] == '1' ? "\r\n C" : "SQLI") << mode;
        struct stat info {};
        ASSERT_EQ(stat(own_.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << mode;
        unlink(own_.c_str());
    }

    std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), own_.c_str()), 0);
    testing::internal::CaptureStderr();
    start("1:" + base_);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "SQLIDEBUG: Can't open file " + own_ + ".\n");
    // Unlike binary mode, which switches off when its file is refused, text mode stays on.
    EXPECT_EQ(_sqdbg, SQDBG_TEXT);
    EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(WireTrace, BareOneTracesIntoUnderscorePidInTheCurrentDirectory)
{
    char *previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    start("1");
    EXPECT_EQ(_sqdbg, SQDBG_TEXT);
    exchange();
    // The working directory is shared by the whole process, so it is restored before the trace is
    // checked by its absolute path.
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(read_file(dir_ + "/_" + std::to_string(getpid())).substr(0, 16), "\r\n C->S (0x1234)");
}

TEST_F(WireTrace, SettingsThatTraceNothing)
{
    // Binary mode needs a colon and a path, whereas a bare "1" is accepted.
    for (const char *setting : {"2", "2:", "2x"}) {
        testing::internal::CaptureStderr();
        start(setting);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid syntax for SQLIDEBUG environment variable.\n");
        EXPECT_EQ(_sqdbg, SQDBG_OFF);
    }
    start("9:" + base_);
    EXPECT_EQ(_sqdbg, SQDBG_OFF);
}

TEST_F(WireTrace, ForkedChildGetsItsOwnFileAndTheParentFileShowsTheFork)
{
    start("2:" + base_);
    set_sqdbg_level(316);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsigned char code[2] = {0, 12};
        dump_write_buffer(code, 2, nullptr, nullptr);
        // _exit keeps the child from returning into the test framework, where TearDown would
        // delete the directory the parent still has to read.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::string parent = read_file(own_);
    // The process id is written high byte first: 0x1234 becomes 00 00 12 34.
    unsigned char pid_bytes[4] = {static_cast<unsigned char>(child >> 24), static_cast<unsigned char>(child >> 16),
                                  static_cast<unsigned char>(child >> 8), static_cast<unsigned char>(child)};
    EXPECT_EQ(parent.substr(8), "SF" + std::string(reinterpret_cast<char *>(pid_bytes), 4));
    std::string own_child = read_file(own_ + "_" + std::to_string(child));
    ASSERT_GE(own_child.size(), 12u + 14u + 2u);
    // The child's header carries the level set before the fork: 316 is 0x013c, its last two bytes.
    EXPECT_EQ(own_child.substr(0, 12), std::string("SQLI\0\0\0\1\0\x6e\x01\x3c", 12));
    EXPECT_EQ(own_child.substr(12, 6), std::string("CS\0\0\0\2", 6));
}

TEST_F(WireTrace, SecretBytesAreMaskedInTheTraceOnly)
{
    start("2:" + base_);
    _iputint(130, session.pipe());
    _iputint(6, session.pipe());
    // The mark covers the next 6 bytes, so it comes after the length has been put and right before
    // the secret.
    _sqdbg_secret(session.pipe(), 6);
    _iputpbuf("hunter", 6, session.pipe());
    _iputint(12, session.pipe());
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    std::string bytes = read_file(own_);
    // Codes and length stay readable (130 is 0x82); only the six secret bytes turn into asterisks,
    // while the peer below still receives the real ones.
    EXPECT_EQ(bytes.substr(8 + 14), std::string("\0\x82\0\6******\0\14", 12));
    EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(Wire().i16(130).str("hunter").i16(12)));
}

}  // namespace
