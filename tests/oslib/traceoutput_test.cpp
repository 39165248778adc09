// Trace outputs that are FIFOs, for each trace of the client: a FIFO without a reader never makes the
// program wait and gets nothing, and a reader that goes while the trace runs stops the trace with one
// message, never the program with SIGPIPE. Each case runs in a child process with SIGPIPE at its
// default and an alarm, so that a hang or the signal shows as the child's end.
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
#include "sqli/replyloop.h"
#include "sqli/wiretrace.h"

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

void asfStart(const std::string &path)
{
    setenv("TESSARANASFDBG", ("OE:" + path).c_str(), 1);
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

class TraceToAFifo : public testing::TestWithParam<TraceCase> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tracefifoXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs body in a child whose standard error stream goes to a file; the child's wait status.
    template <typename Body>
    int inChild(Body body)
    {
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGPIPE, SIG_DFL);
            alarm(kAlarmSeconds);
            const int err = open(errPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(kStartFailed);
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    std::string errPath() const { return dir_ + "/stderr"; }

    std::string dir_;
};

TEST_P(TraceToAFifo, WithoutAReaderTheOpenDoesNotWaitAndTheFifoGetsNothing)
{
    const TraceCase &trace = GetParam();
    const std::string dir = dir_;
    const int status = inChild([&] {
        const std::string fifo = trace.path(dir);
        if (mkfifo(fifo.c_str(), 0600) != 0)
            _exit(kStartFailed);
        trace.start(dir);
        trace.write();
        trace.write();
        // No writer holds the FIFO and nothing waits in it: a reader sees its end at once.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char byte;
        if (reader < 0 || read(reader, &byte, 1) != 0)
            _exit(kFifoGotBytes);
        trace.stop();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(errPath());
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(errPath());
}

TEST_P(TraceToAFifo, AReaderThatGoesStopsTheTraceWithOneMessageNotTheProgram)
{
    const TraceCase &trace = GetParam();
    const std::string dir = dir_;
    const int status = inChild([&] {
        const std::string fifo = trace.path(dir);
        if (mkfifo(fifo.c_str(), 0600) != 0)
            _exit(kStartFailed);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        trace.start(dir);
        trace.write();
        close(reader);
        for (int i = 0; i < 3; ++i)
            trace.write();
        trace.stop();
        std::ofstream(dir + "/fifo_name") << (trace.shownAs != nullptr ? trace.shownAs : fifo);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(errPath());
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(errPath());
    const std::string fifo = readFile(dir_ + "/fifo_name");
    EXPECT_EQ(readFile(errPath()), "Error: trace to " + fifo + " stopped: its reader has gone\n");
}

INSTANTIATE_TEST_SUITE_P(EachTrace, TraceToAFifo, testing::ValuesIn(kTraces),
                         [](const testing::TestParamInfo<TraceCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c != '\0'; ++c)
                                 name += *c == ' ' ? '_' : *c;
                             return name;
                         });

}  // namespace
