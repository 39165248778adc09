// Tests of the association layer's trace dump (TESSARANASFDBG): its settings, its file and its records.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "tests/oslib/test_fifo.h"

namespace {

// Sets TESSARANASFDBG to various values, drives the layer through its request calls and compares
// what reaches standard error or the trace file. The setting takes effect at initialisation, so a
// test sets the variable first, then initialises and issues requests, and terminates before it
// reads a trace file back. The variable and the control behind getASFGLBCTL are shared by the
// whole process, so the fixture clears both after each test and gives each one its own temporary
// directory.
std::string readDump(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds expected text that contains addresses, which differ from run to run. Arguments left out
// are passed as null and ignored by snprintf when the format has no place for them.
std::string format(const char *fmt, const void *a = nullptr, const void *b = nullptr, const void *c = nullptr)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, reinterpret_cast<unsigned long>(a), reinterpret_cast<unsigned long>(b),
                  reinterpret_cast<unsigned long>(c));
    return text;
}

// Initialises and terminates the layer around each test, with TESSARANASFDBG as the test sets it.
class TraceDump : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/asfdumpXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A value inherited from the environment that runs the tests would otherwise switch
        // tracing on in the test that expects none.
        unsetenv("TESSARANASFDBG");
    }
    void TearDown() override
    {
        // Comes before the directory is removed, since the layer may still hold a trace file open
        // inside it.
        terminate();
        unsetenv("TESSARANASFDBG");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    static svcexec status()
    {
        // A new status for each call, so that an asfcode left by an earlier request cannot be
        // taken for the result of this one.
        svcexec st{};
        st.flags = 1;
        st.timeout = -1;
        return st;
    }
    // The runtime's initialisation request.
    static int32_t initialise(svcexec &st)
    {
        // Static because the request carries its address into the layer, and the entry then
        // outlives this function.
        static asfProtoEnt all{{}, -1, {}, -1};
        svcreq rq{};
        ASF_Init(ASF_REQ_INIT, &rq);
        rq.u.init.initflags = ASF_INIT_FIRST | 0x01;
        rq.u.init.limit = 10;
        rq.u.init.count2 = 100;
        rq.u.init.nproto = 1;
        rq.u.init.prototab = &all;
        return ASF_Call(&st, &rq);
    }
    static void terminate()
    {
        // There is no control after a failed initialisation or an earlier terminate, so a test may
        // terminate by itself and TearDown can still call this again.
        if (getASFGLBCTL() == nullptr)
            return;
        svcexec st = status();
        svcreq rq{};
        ASF_Init(ASF_REQ_TERMINATE, &rq);
        ASF_Call(&st, &rq);
    }
    // The status is dropped. Callers look at the trace, or at answers the layer writes into rq,
    // which is why rq is passed by reference.
    static void call(svcreq &rq, void *ascid = nullptr)
    {
        svcexec st = status();
        st.ascid = ascid;
        ASF_Call(&st, &rq);
    }
};

TEST_F(TraceDump, UnsetMeansNoTraceAndInitialisationProceeds)
{
    svcexec st = status();
    // Capturing starts before initialisation so that a message about the setting itself would be
    // noticed too.
    testing::internal::CaptureStderr();
    ASSERT_EQ(initialise(st), 0);
    EXPECT_EQ(st.asfcode, 0);
    EXPECT_FALSE(asfDbgOn(ASF_DBG_CONN | ASF_DBG_OPER | ASF_DBG_ERROR | ASF_DBG_S));
    svcreq rq{};
    ASF_Init(ASF_REQ_SALLOC, &rq);
    call(rq);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // With the control, attribute 4 points at the initialisation limit, stored twice.
    ASF_Init(ASF_REQ_ATTRIBUTE, &rq);
    rq.u.attr.code = 4;
    call(rq);
    ASSERT_NE(rq.u.attr.value, nullptr);
    EXPECT_EQ(static_cast<int32_t *>(rq.u.attr.value)[0], 10);
    EXPECT_EQ(static_cast<int32_t *>(rq.u.attr.value)[1], 10);
}

// One value of the variable and what initialisation makes of it. The categories and options are
// compared only when result is 0, because a refused setting leaves no control to read them from.
struct SettingCase {
    const char *value;
    int32_t     result;       // asfcode of the initialisation
    int32_t     categories;
    int32_t     options;
    const char *message;      // on the standard error stream
};

class TraceSetting : public TraceDump, public testing::WithParamInterface<SettingCase> {};

TEST_P(TraceSetting, LettersChooseCategoriesAndOptions)
{
    const SettingCase c = GetParam();
    setenv("TESSARANASFDBG", c.value, 1);
    svcexec st = status();
    testing::internal::CaptureStderr();
    initialise(st);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(st.asfcode, c.result);
    // An empty message does not demand silence, only that no "Error:" appears; a case with a
    // message must match the whole output.
    if (c.message[0] != '\0')
        EXPECT_EQ(err, c.message);
    else
        EXPECT_EQ(err.find("Error:"), std::string::npos) << err;
    if (c.result == 0) {
        ASSERT_NE(getASFGLBCTL(), nullptr);
        EXPECT_EQ(getASFGLBCTL()->dbgcat, c.categories);
        EXPECT_EQ(getASFGLBCTL()->dbgopt, c.options);
        // None of the accepted cases names a file that can be opened, and a null stream stands for
        // standard error.
        EXPECT_EQ(getASFGLBCTL()->dbgstream, nullptr);
    } else {
        EXPECT_EQ(getASFGLBCTL(), nullptr);
    }
}

// The letters add up as bits: C is 0x02 and CO is 0x06, ES is 0x11, and A is the union of those,
// 0x17. Case matters, as A is accepted and a is refused. The options l and t together give 0x06 in
// the separate options word without touching the categories.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceSetting,
    testing::Values(SettingCase{"A:", 0, 0x17, 0, ""},
                    SettingCase{"", 0, 0, 0, ""},
                    SettingCase{"COlt", 0, 0x06, 0x06, ""},
                    SettingCase{"ES", 0, 0x11, 0, ""},
                    SettingCase{"Cx", ASF_E_TRACESETTING, 0, 0, "Error: invalid option or category - x \n"},
                    SettingCase{"a", ASF_E_TRACESETTING, 0, 0, "Error: invalid option or category - a \n"},
                    // A file that cannot be opened is reported, and the trace goes to standard error.
                    SettingCase{"C:/nonexistent-dir/dump", 0, 0x02, 0,
                                "Error: can't open file - /nonexistent-dir/dump\n"}));

TEST_F(TraceDump, RequestsTracedToAFileMatchTheGoldenText)
{
    const std::string path = dir + "/dump";
    // O and E are on and C is off, so the failing attribute request may appear in the dump while
    // the connect request must not.
    const std::string value = "OE:" + path;
    setenv("TESSARANASFDBG", value.c_str(), 1);
    svcexec st = status();
    ASSERT_EQ(initialise(st), 0);

    svcreq rq{};
    ASF_Init(ASF_REQ_SALLOC, &rq);
    call(rq);
    ASF_Init(ASF_REQ_ATTRIBUTE, &rq);
    rq.u.attr.code = 8;                                 // needs an association that is not there
    call(rq);
    ASF_Init(ASF_REQ_CONNECT, &rq);                     // a connection-category request is not traced
    call(rq);
    // Ends the trace before the file is examined, so that the dump is complete.
    terminate();

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read or write the dump; the mask drops the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string dump = readDump(path);
    // The creation time varies: replace that line.
    const size_t at = dump.find("Dump created on: ");
    ASSERT_NE(at, std::string::npos);
    // The length stops short of the newline, so the line structure still matches the golden text.
    dump.replace(at, dump.find('\n', at) - at, "Dump created on: <time>");
    const char *source = getenv("TSN_SOURCE_DIR");
    // The skip comes after the checks on the file mode and the creation line, so those still run
    // without a source tree.
    if (source == nullptr)
        GTEST_SKIP() << "TSN_SOURCE_DIR not set";
    std::string golden = readDump(std::string(source) + "/tests/asf/al_golden/asfdump_requests.txt");
    const size_t mark = golden.find("<path>");
    ASSERT_NE(mark, std::string::npos);
    // 6 is the length of "<path>", which stands in the golden text for a directory name that
    // changes on each run.
    golden.replace(mark, 6, path);
    EXPECT_EQ(dump, golden);
}

TEST_F(TraceDump, BufferRecordDumpsHeaderAndDataSixteenBytesALine)
{
    setenv("TESSARANASFDBG", "O", 1);
    svcexec st = status();
    ASSERT_EQ(initialise(st), 0);

    char storage[32];
    // The bytes run from 0x0a to 0x29, so each one shows its own position in the dump.
    for (int i = 0; i < 32; ++i)
        storage[i] = static_cast<char>(i + 0x0a);
    rscbufctl buf{};
    buf.buff = storage;
    // Six bytes before p form the header, 0x0a to 0x0f. The 17 data bytes are 0x10 to 0x20, one
    // more than a line holds, which forces a second line with 20 alone.
    buf.p = storage + 6;
    buf.size = 17;
    buf.type = -1;
    buf.lbuff = 32;
    buf.p_offset = 6;
    testing::internal::CaptureStderr();
    EXPECT_EQ(asfDebug(ASF_DBG_OPER, nullptr, ASF_DIR_OUT, ASF_REC_BUFFER, &buf, "x.cpp", 1), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string expected =
        "ascid: 0x0           i/o: O       cat: O       type: buffer      len: 17        \n" +
        format("rscbufctl: 0x%-8lx   p: 0x%-8lx    size: 17        type: -1      next: 0x0       \n", &buf,
               buf.p) +
        format("                      buff: 0x%-8lx    lbuff: 32        p_offset: 6   \n", storage) +
        "rscbufctl buffer header:\n"
        "   a   b   c   d   e   f\n"
        "rscbufctl buffer data:\n"
        "  10  11  12  13  14  15  16  17  18  19  1a  1b  1c  1d  1e  1f\n"
        "  20\n"
        "\n";
    EXPECT_EQ(out, expected);

    // With p back at the start there is no header to show, even though p_offset still says 6: the
    // dump goes by the pointers. Two bytes of data remain, a and b.
    buf.p = buf.buff;
    buf.size = 2;
    testing::internal::CaptureStderr();
    asfDebug(ASF_DBG_OPER, nullptr, ASF_DIR_IN, ASF_REC_BUFFER, &buf, "x.cpp", 1);
    const std::string whole = testing::internal::GetCapturedStderr();
    EXPECT_NE(whole.find("Entire rscbufctl buffer is data.\nrscbufctl buffer data:\n   a   b\n\n"), std::string::npos)
        << whole;

    // Nothing enabled for the categories: nothing written.
    testing::internal::CaptureStderr();
    // The setting enables O only, so a record of the connection category is dropped, and that
    // counts as success.
    EXPECT_EQ(asfDebug(ASF_DBG_CONN, nullptr, ASF_DIR_IN, ASF_REC_COMMENT, "x", "x.cpp", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TraceDump, ConnectRequestAndPamAnswerAreNeverHexDumped)
{
    setenv("TESSARANASFDBG", "O", 1);
    svcexec st = status();
    ASSERT_EQ(initialise(st), 0);

    // A binary connect request behind its session header (kind 1), a bare one, a PAM answer and the
    // ASCII form: each carries the password "Secret42".
    const std::string password = "Secret42";
    // The hex of "Secr" in the dump's own layout, two blanks before each pair of digits.
    const std::string hexOfS = "  53  65  63  72";
    // The binary messages contain zero bytes, so their lengths are given explicitly; without them
    // the string would end at the first zero.
    const std::string messages[] = {
        std::string("\x00\x20\x01\x3d\x00\x00", 6) + std::string("\x00\x64\x00\x65", 4) + password,
        std::string("\x00\x64\x00\x65", 4) + password,
        std::string("\x00\x82\x00\x08", 4) + password,
        "vadidez user -p" + password + " 9.280",
        "sqAAAAAAAAvadidez user -p" + password,
    };
    for (size_t i = 0; i < std::size(messages); ++i) {
        // A writable copy, because buff and p are not pointers to const.
        std::string storage = messages[i];
        rscbufctl buf{};
        buf.buff = storage.data();
        buf.p = storage.data();
        buf.size = static_cast<int32_t>(storage.size());
        buf.lbuff = buf.size;
        // The first message is presented as a sender would, with p past the 6 header bytes. Of its
        // 18 bytes 12 count as data, while lbuff keeps the full 18, so the session header can be
        // seen only by looking in front of p.
        if (i == 0) {
            buf.p += 6;
            buf.size -= 6;
            buf.p_offset = 6;
        }
        testing::internal::CaptureStderr();
        asfDebug(ASF_DBG_OPER, nullptr, ASF_DIR_OUT, ASF_REC_BUFFER, &buf, "x.cpp", 1);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.find(hexOfS), std::string::npos) << i << out;
        // Proves that a record was written at all; an empty trace would pass the check above.
        EXPECT_NE(out.find("bytes withheld"), std::string::npos) << i << out;
    }
}

TEST_F(TraceDump, FileIsNeverOpenedThroughALink)
{
    const std::string target = dir + "/target";
    const std::string link = dir + "/dump";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string value = "O:" + link;
    setenv("TESSARANASFDBG", value.c_str(), 1);
    svcexec st = status();
    testing::internal::CaptureStderr();
    // A refused trace file does not fail the initialisation; the null stream below shows that the
    // trace falls back to standard error.
    EXPECT_EQ(initialise(st), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open file"), std::string::npos);
    EXPECT_EQ(getASFGLBCTL()->dbgstream, nullptr);
    // Terminating first means that anything written through the link would be in the target by the
    // time it is read.
    terminate();
    EXPECT_EQ(readDump(target), "keep");
}

TEST_F(TraceDump, AnExistingFileOfThisUserIsEmptiedAndMadePrivate)
{
    const std::string path = dir + "/dump";
    { std::ofstream(path) << "old contents\n"; }
    // Sets the mode explicitly, since the umask affects what ofstream creates. The 0600 found
    // later must then come from the layer.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string value = "E:" + path;
    setenv("TESSARANASFDBG", value.c_str(), 1);
    svcexec st = status();
    ASSERT_EQ(initialise(st), 0);
    terminate();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string dump = readDump(path);
    EXPECT_EQ(dump.find("old contents"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this checks that the header is
    // the first thing in the file.
    EXPECT_EQ(dump.rfind("ASF Debug Dump  version 6.0\n", 0), 0u);
    EXPECT_NE(dump.find("TESSARANASFDBG = " + value + "\n\n"), std::string::npos);
}

// Terminals, /dev/null and pipes are common trace targets: each is written to as it is (a terminal also
// through a link as /dev/stderr is), while a FIFO that nobody reads, or one reached through a link, is
// refused at once and the trace goes to standard error.
TEST_F(TraceDump, CharacterDevicesAndFifosAreWrittenToAsTheyAre)
{
    const std::string nullLink = dir + "/null";
    ASSERT_EQ(symlink("/dev/null", nullLink.c_str()), 0);
    for (const std::string &path : {std::string("/dev/null"), nullLink}) {
        setenv("TESSARANASFDBG", ("O:" + path).c_str(), 1);
        svcexec st = status();
        EXPECT_EQ(initialise(st), 0) << path;
        terminate();
    }
    // Checks that tracing to the device did not replace it with a regular file.
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    tsn::test::TestFifo fifo(dir + "/fifo");
    ASSERT_TRUE(fifo.made());
    const std::string value = "E:" + fifo.path();
    const std::string fifoLink = dir + "/fifolink";
    ASSERT_EQ(symlink(fifo.path().c_str(), fifoLink.c_str()), 0);
    // The order of the paths matters: the plain FIFO is tried while nobody reads it, and the
    // reader opened at the end of that pass is there when the link is tried.
    for (const std::string &path : {fifo.path(), fifoLink}) {
        setenv("TESSARANASFDBG", ("E:" + path).c_str(), 1);
        svcexec st = status();
        testing::internal::CaptureStderr();
        EXPECT_EQ(initialise(st), 0) << path;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open file"), std::string::npos) << path;
        EXPECT_EQ(st.asfcode, 0) << path;
        EXPECT_EQ(getASFGLBCTL()->dbgstream, nullptr) << path;
        terminate();
        // The plain FIFO is refused for want of a reader; the link even with one.
        ASSERT_TRUE(fifo.openReader());
    }
    // The same plain FIFO that was refused in the loop is accepted now that it has a reader.
    setenv("TESSARANASFDBG", value.c_str(), 1);
    svcexec st = status();
    EXPECT_EQ(initialise(st), 0);
    terminate();
    const std::string dump = fifo.drain();
    EXPECT_EQ(dump.rfind("ASF Debug Dump  version 6.0\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("TESSARANASFDBG = " + value + "\n\n"), std::string::npos);
}

// The reader of a FIFO trace goes away while the program runs: the program goes on (no SIGPIPE), the
// trace says once that it stopped, and the requests after it are still served.
TEST_F(TraceDump, AFifoWhoseReaderGoesStopsTheTraceNotTheProgram)
{
    tsn::test::TestFifo fifo(dir + "/fifo");
    ASSERT_TRUE(fifo.made());
    // The reader has to be there before initialisation, or the FIFO would be refused and there
    // would be no trace to interrupt.
    ASSERT_TRUE(fifo.openReader());
    setenv("TESSARANASFDBG", ("OE:" + fifo.path()).c_str(), 1);
    svcexec st = status();
    ASSERT_EQ(initialise(st), 0);
    // Closed only after the trace has opened the FIFO, so the next write to it finds no reader.
    fifo.closeReader();

    testing::internal::CaptureStderr();
    svcreq rq{};
    for (int i = 0; i < 3; ++i) {
        ASF_Init(ASF_REQ_SALLOC, &rq);
        call(rq);
    }
    // Kept inside the capture, so the comparison also covers termination. Three requests and a
    // terminate must together yield exactly one message.
    terminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: trace to " + fifo.path() + " stopped: its reader has gone\n");
}

}  // namespace
