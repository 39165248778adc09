// Trace outputs that are FIFOs, for each trace of the client: a FIFO without a reader never makes the
// program wait and gets nothing, and a reader that goes while the trace runs stops the trace with one
// message, never the program with SIGPIPE; the same for a standard error stream whose reader has gone.
// Each case runs in a child process with SIGPIPE at its default and an alarm, so that a hang or the
// signal shows as the child's end. Outputs another user could have planted are never written to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "oslib/files/traceoutput.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"
#include "tests/oslib/scratchdir.h"
#include "tests/oslib/test_fifo.h"

namespace {

// Exit codes of the child beside 0.
constexpr int kStartFailed = 3;
constexpr int kFifoGotBytes = 4;
constexpr unsigned kAlarmSeconds = 20;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The association layer's dump, TESSARANASFDBG.
svcexec asfStatus()
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    return st;
}

// value: the setting's letters and output; "OE:" and path unless given.
void asfStart(const std::string &path, const std::string &value = {})
{
    setenv("TESSARANASFDBG", (value.empty() ? "OE:" + path : value).c_str(), 1);
    static asfProtoEnt all{{}, -1, {}, -1};
    svcexec st = asfStatus();
    svcreq rq{};
    ASF_Init(ASF_REQ_INIT, &rq);
    rq.u.init.initflags = ASF_INIT_FIRST | 0x01;
    rq.u.init.limit = 10;
    rq.u.init.count2 = 100;
    rq.u.init.nproto = 1;
    rq.u.init.prototab = &all;
    if (ASF_Call(&st, &rq) != 0)
        _exit(kStartFailed);
}

void asfWrite()
{
    svcexec st = asfStatus();
    svcreq rq{};
    ASF_Init(ASF_REQ_SALLOC, &rq);
    ASF_Call(&st, &rq);
}

void asfStop()
{
    svcexec st = asfStatus();
    svcreq rq{};
    ASF_Init(ASF_REQ_TERMINATE, &rq);
    ASF_Call(&st, &rq);
}

// The wire trace, SQLIDEBUG: the file name gets the process id.
std::string wirePath(const std::string &dir) { return dir + "/wire_" + std::to_string(getpid()); }

void wireStart(const std::string &dir)
{
    setenv("SQLIDEBUG", ("1:" + dir + "/wire").c_str(), 1);
    _sqdbgsetup();
}

void wireWrite() { trace_connect(1, "target", "name", 1); }

void wireStop() {}

// The cursor trace, CURSOR_TRACE: the file "cursor_trace" of the working folder.
FILE *g_cursorTrace = nullptr;

void cursorStart(const std::string &dir)
{
    if (chdir(dir.c_str()) != 0)
        _exit(kStartFailed);
    setenv("CURSOR_TRACE", "1", 1);
    _sqcurtrace_refresh();
    g_cursorTrace = _sqcurtrace_open();
}

void cursorWrite() { _sqcurtrace_line(g_cursorTrace, "In _sqr_messages() \n"); }

void cursorStop()
{
    if (g_cursorTrace != nullptr)
        std::fclose(g_cursorTrace);
}

struct TraceCase {
    const char *name;
    std::string (*path)(const std::string &dir);  // the FIFO the trace writes to
    void (*start)(const std::string &dir);        // switches the trace on to path
    void (*write)();                              // makes the trace write a record
    void (*stop)();
    const char *shownAs;  // the name the trace's message gives the FIFO; nullptr: its path
};

const TraceCase kTraces[] = {
    {"association layer", [](const std::string &dir) { return dir + "/asf"; },
     [](const std::string &dir) { asfStart(dir + "/asf"); }, asfWrite, asfStop, nullptr},
    {"wire", wirePath, wireStart, wireWrite, wireStop, nullptr},
    {"cursor", [](const std::string &dir) { return dir + "/cursor_trace"; }, cursorStart, cursorWrite, cursorStop,
     "cursor_trace"},
};

// Runs body in a child process whose standard error stream goes to err (a descriptor dup'ed onto it);
// the child's wait status.
template <typename Body>
int inChild(int err, Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        alarm(kAlarmSeconds);
        if (err < 0 || dup2(err, 2) < 0)
            _exit(kStartFailed);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class TraceToAFifo : public testing::TestWithParam<TraceCase> {
protected:
    // body runs in a child with its standard error stream in errPath(), given the FIFO the trace writes to.
    template <typename Body>
    int inChildWithFifo(Body body)
    {
        const TraceCase &trace = GetParam();
        const std::string dir = dir_.path();
        return inChild(open(errPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), [&] {
            tsn::test::TestFifo fifo(trace.path(dir));
            if (!fifo.made())
                _exit(kStartFailed);
            body(trace, dir, fifo);
        });
    }
    std::string errPath() const { return dir_.file("stderr"); }

    tsn::test::ScratchDir dir_;
};

TEST_P(TraceToAFifo, WithoutAReaderTheOpenDoesNotWaitAndTheFifoGetsNothing)
{
    const int status = inChildWithFifo([](const TraceCase &trace, const std::string &dir, tsn::test::TestFifo &fifo) {
        trace.start(dir);
        trace.write();
        trace.write();
        // No writer holds the FIFO and nothing waits in it: a reader sees its end at once.
        bool ended = false;
        if (!fifo.openReader() || !fifo.drain(&ended).empty() || !ended)
            _exit(kFifoGotBytes);
        trace.stop();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(errPath());
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(errPath());
}

TEST_P(TraceToAFifo, AReaderThatGoesStopsTheTraceWithOneMessageNotTheProgram)
{
    const int status = inChildWithFifo([](const TraceCase &trace, const std::string &dir, tsn::test::TestFifo &fifo) {
        fifo.openReader();
        trace.start(dir);
        trace.write();
        fifo.closeReader();
        for (int i = 0; i < 3; ++i)
            trace.write();
        trace.stop();
        // The wire trace's file name has the child's process id.
        std::ofstream(dir + "/fifo_name") << (trace.shownAs != nullptr ? trace.shownAs : fifo.path());
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(errPath());
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(errPath());
    EXPECT_EQ(readFile(errPath()),
              "Error: trace to " + readFile(dir_.file("fifo_name")) + " stopped: its reader has gone\n");
}

// The cursor trace opens its output for each call: a reader that goes between two calls stops it there
// with the one message, and for good, so a reader that comes back later gets nothing.
TEST(CursorTrace, AReaderThatGoesBetweenCallsStopsTheTraceForGood)
{
    tsn::test::ScratchDir dir;
    const std::string err = dir.file("stderr");
    const int status = inChild(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), [&] {
        tsn::test::TestFifo fifo(dir.file("cursor_trace"));
        if (!fifo.made() || !fifo.openReader())
            _exit(kStartFailed);
        auto oneCall = [] {
            FILE *trace = _sqcurtrace_open();
            _sqcurtrace_line(trace, "In _sqr_messages() \n");
            if (trace != nullptr)
                std::fclose(trace);
        };
        cursorStart(dir.path());
        cursorStop();
        oneCall();
        if (fifo.drain() != "In _sqr_messages() \n")
            _exit(kStartFailed);
        fifo.closeReader();
        oneCall();
        oneCall();
        fifo.openReader();
        oneCall();
        if (!fifo.drain().empty())
            _exit(kFifoGotBytes);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(err);
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(err);
    EXPECT_EQ(readFile(err), "Error: trace to cursor_trace stopped: its reader has gone\n");
}

// A trace written to the standard error stream (the association layer's dump without a file, or any
// trace whose file cannot be opened) goes on without SIGPIPE when that stream's reader has gone.
struct StandardErrorCase {
    const char *name;
    void (*start)(const std::string &dir);
    void (*write)();
    void (*stop)();
};

const StandardErrorCase kStandardErrorTraces[] = {
    {"association layer without a file", [](const std::string &dir) { asfStart(dir, "OE"); }, asfWrite, asfStop},
    {"association layer, file not opened", [](const std::string &dir) { asfStart(dir, "OE:" + dir + "/none/asf"); },
     asfWrite, asfStop},
    {"wire, file not opened",
     [](const std::string &dir) {
         setenv("SQLIDEBUG", ("1:" + dir + "/none/wire").c_str(), 1);
         _sqdbgsetup();
     },
     wireWrite, wireStop},
};

TEST(TraceToStandardError, AReaderThatHasGoneDoesNotEndTheProgram)
{
    for (const StandardErrorCase &trace : kStandardErrorTraces) {
        tsn::test::ScratchDir dir;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const int status = inChild(ends[1], [&] {
            trace.start(dir.path());
            for (int i = 0; i < 3; ++i)
                trace.write();
            trace.stop();
        });
        close(ends[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << trace.name << ": " << (WIFSIGNALED(status) ? "ended by signal " : "exit ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
}

// Names another user could have planted in a shared folder: a hard link to a file of ours, or a
// symbolic link to one. Neither way of opening a trace writes through them, and the file stays as it was.
TEST(TraceOutput, PlantedLinksAreNeverWrittenThrough)
{
    using tsn::oslib::TraceOpen;
    for (const TraceOpen how : {TraceOpen::Replace, TraceOpen::Append}) {
        tsn::test::ScratchDir dir;
        const std::string target = dir.write("secret", "kept\n");
        const std::string hard = dir.file("hard");
        const std::string soft = dir.file("soft");
        ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), soft.c_str()), 0);
        for (const std::string &planted : {hard, soft}) {
            const int fd = tsn::oslib::openTraceOutput(planted.c_str(), how);
            EXPECT_LT(fd, 0) << planted << (how == TraceOpen::Append ? " appended" : " replaced");
            if (fd >= 0)
                close(fd);
        }
        EXPECT_EQ(readFile(target), "kept\n");
    }
}

INSTANTIATE_TEST_SUITE_P(EachTrace, TraceToAFifo, testing::ValuesIn(kTraces),
                         [](const testing::TestParamInfo<TraceCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c != '\0'; ++c)
                                 name += *c == ' ' ? '_' : *c;
                             return name;
                         });

}  // namespace
