// The pipe driver: the engine's address and argument vector, starting the engine with only the
// descriptors it needs, message exchange, the engine ending, the interrupt, release and hand-over.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asf/net/handedoutcome.h"
#include "pipe_fixture.h"

using pipetest::enginePath;
using pipetest::nodeName;
using pipetest::PipeClient;

namespace {

// A folder of the test's own, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir()
    {
        char templ[] = "/tmp/pipe_driver_XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // The temporary stream is closed at the end of its statement, before the mode is set. This
    // matters for a program that is started next, since Linux refuses to execute a file still open
    // for writing. The explicit chmod also makes the mode independent of the umask.
    std::string file(const std::string &name, const std::string &content, mode_t mode) const
    {
        std::string p = path + "/" + name;
        std::ofstream(p) << content;
        chmod(p.c_str(), mode);
        return p;
    }
};

std::string readPipeFile(const std::string &path)
{
    // Reads up to the end of the file without asking for its size, which files under /proc report
    // as 0. A file that cannot be opened gives an empty text.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The children of this process that the kernel lists for the calling thread.
std::string childrenListed()
{
    // The kernel keeps this list per thread, so two listings can be compared only if the same
    // thread took both and also did the forking.
    return readPipeFile("/proc/self/task/" + std::to_string(gettid()) + "/children");
}

// One address text and what it must become: the path to execute, argv[0] and argv[2].
struct AddressCase {
    const char *text;
    const char *program;
    const char *base;
    const char *host;
};

TEST(PipeAddress, SplitsProgramBaseNameAndHost)
{
    const std::string gatewayHost = "||ipcpip&gw|7000|tlitcp&fe&gwd";
    const AddressCase cases[] = {
        {"h|/opt/x/bin/engine|ipcpip", "/opt/x/bin/engine", "engine", "h"},
        {"h|engine|ipcpip", "engine", "engine", "h"},
        // A gateway's host part holds bars of its own; it reaches the gateway program whole.
        {"||ipcpip&gw|7000|tlitcp&fe&gwd|/opt/t/bin/tsngwgwdtlitcp|ipcpip", "/opt/t/bin/tsngwgwdtlitcp",
         "tsngwgwdtlitcp", "||ipcpip&gw|7000|tlitcp&fe&gwd"},
    };
    // The last two bars are the separators, and what stands left of them is the host, whatever
    // bars it holds. Splitting the gateway's text from the left would give an empty host.
    for (const AddressCase &c : cases) {
        // Fresh records for each case, so nothing left by the case before can satisfy a check.
        netctx nc{};
        svcexec st{};
        tladdr addr{};
        ASSERT_EQ(pipecons2tladdr(c.text, &addr, &st, &nc), 0) << c.text;
        EXPECT_STREQ(nc.progpath, c.program);
        EXPECT_STREQ(nc.argv[0], c.base);
        EXPECT_STREQ(nc.argv[2], c.host);
        // exec needs the vector to end in a null pointer, here after three entries.
        EXPECT_EQ(nc.argv[3], nullptr);
    }
}

TEST(PipeAddress, RefusesMissingFieldsAndOverlongTexts)
{
    // The program is 287 characters long, one more than a program path may have. In the next text
    // the program has only 101, but the host of 300 brings the whole address to 409, so a short
    // program alone does not make an address acceptable.
    const std::string longProgram = "h|/" + std::string(286, 'p') + "|ipcpip";
    const std::string longAddress = std::string(300, 'h') + "|/" + std::string(100, 'p') + "|ipcpip";
    const char *refused[] = {nullptr,           "",     "h||ipcpip",          "|/p|ipcpip", "h|/p",
                             "h/p",             "|||",  longProgram.c_str(), longAddress.c_str()};
    for (const char *text : refused) {
        netctx nc{};
        svcexec st{};
        tladdr addr{};
        EXPECT_EQ(pipecons2tladdr(text, &addr, &st, &nc), -1) << (text ? text : "(null)");
        EXPECT_EQ(st.asfcode, -25591);
        // A refused address leaves no program path behind in the context.
        EXPECT_EQ(nc.progpath, nullptr);
    }
}

TEST(PipeAddress, LocalAddressIsTheNodeNameAndTheProtocol)
{
    tlconinfo *info = nullptr;
    svcexec st{};
    netctx nc{};
    ASSERT_EQ(pipetladdr2cons(nullptr, &info, &nc, &st), 0);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->addr, nullptr);
    EXPECT_EQ(info->addr->kind, 1);
    // The service field between the two bars is empty, because a pipe's local end has none.
    EXPECT_EQ(std::string(info->addr->text), nodeName() + "||ipcpip");
    // The address is reached through info, so it is released before info itself.
    meFree(1, info->addr);
    meFree(1, info);
}

TEST(PipeConnect, StartsTheEngineWithItsBaseNameServerAndHost)
{
    PipeClient client("echo");
    ASSERT_EQ(client.connect(enginePath()), 0) << client.st.asfcode << " " << client.st.oserr;
    const std::string identity = "pipe_engine|echo|" + nodeName() + "|";
    // The engine puts its argv[0], server and host before each answer. The second exchange shows
    // that one engine process serves the whole connection and is not started anew for each
    // message.
    EXPECT_EQ(client.exchange("hello"), identity + "hello");
    EXPECT_EQ(client.exchange("again"), identity + "again");
    // The caller provides room for two descriptors and gets the reading end first, then the
    // writing end.
    int32_t fds[2] = {-1, -1};
    tlattr attr{2, fds};
    ASSERT_EQ(tlAttrib(&client.st, &attr), 0);
    EXPECT_EQ(fds[0], client.scb()->rfd);
    EXPECT_EQ(fds[1], client.scb()->wfd);
}

TEST(PipeConnect, RefusesAHostThatIsNotThisOne)
{
    PipeClient client("echo");
    // The engine is started as a child process on this machine, so another host cannot be served.
    // The code is the one for a bad address, not the one for a program that cannot be run.
    EXPECT_EQ(client.connect(enginePath(), "elsewhere.invalid"), -1);
    EXPECT_EQ(client.st.asfcode, -25591);
    EXPECT_EQ(client.scb(), nullptr);
}

TEST(PipeConnect, ProgramThatCannotBeExecutedIsRefusedWithItsPathAndNoChild)
{
    TempDir dir;
    // No execute bit is set for anyone, so the file is refused even when the tests run as root.
    const std::string notExecutable = dir.file("engine", "#!/bin/sh\n", 0644);
    const std::string missing = dir.path + "/absent";
    for (const std::string &program : {notExecutable, missing}) {
        // Children left from earlier tests may be listed too, so the list is compared with its own
        // earlier state and not with an empty one.
        const std::string before = childrenListed();
        PipeClient client("echo");
        EXPECT_EQ(client.connect(program), -1);
        EXPECT_EQ(client.st.asfcode, -25584);
        EXPECT_NE(client.st.oserr, 0);
        EXPECT_EQ(std::string(client.st.errstr), program);
        EXPECT_EQ(client.scb(), nullptr);
        EXPECT_EQ(childrenListed(), before);
    }
}

// Redirects standard output and error into files for the life of the object.
struct CapturedOutput {
    // The order of the members matters: the two paths are built from dir, and both descriptors are
    // duplicated before the constructor's body redirects them. On destruction the body calls
    // restore() first, and the folder with the captured files goes after it.
    TempDir dir;
    int savedOut = dup(STDOUT_FILENO);
    int savedErr = dup(STDERR_FILENO);
    std::string outPath = dir.path + "/out";
    std::string errPath = dir.path + "/err";

    CapturedOutput()
    {
        // Text buffered so far belongs to the real output, so it is written out before the
        // descriptors change.
        fflush(stdout);
        fflush(stderr);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Descriptors 1 and 2 now refer to the files by themselves, so the originals are not
        // needed.
        close(out);
        close(err);
    }
    void restore()
    {
        // A negative savedOut marks output that is already restored, so the destructor does
        // nothing after an explicit call.
        if (savedOut < 0)
            return;
        // Flushed while descriptor 1 still leads to the file; after the dup2 below the buffered
        // text would land in the real output.
        fflush(stdout);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        savedOut = savedErr = -1;
    }
    ~CapturedOutput() { restore(); }
};

TEST(PipeConnect, FailedExecIsReportedOnStandardErrorAndTheChildLeavesWithStatus1)
{
    TempDir programs;
    // The execute bits let the file pass the check made before the child is started, but the
    // kernel knows no such format. So connect succeeds and the failure shows only in the child.
    const std::string notAProgram = programs.file("engine", "neither a program nor a script\n", 0755);
    CapturedOutput captured;
    // Output the application still holds in its buffer must not be written by the child as well.
    fputs("pending", stdout);
    // The results are carried out of the block and checked after restore(), so that their failure
    // messages reach the real output and not the captured files.
    int32_t receiveCode = 0;
    int status = 0;
    {
        PipeClient client("echo");
        ASSERT_EQ(client.connect(notAProgram), 0);
        std::string reply;
        // The child has left and its end of the pipe is closed, so the receive meets the end of
        // the data.
        EXPECT_EQ(client.receive(reply), -1);
        receiveCode = client.st.asfcode;
        status = pipetest::reapWithin(client.engine);
        // The child is already collected and its number may be given to another process, so the
        // client must not hold on to it.
        client.engine = -1;
    }
    captured.restore();
    EXPECT_EQ(receiveCode, -25587);
    EXPECT_EQ(status, 1);
    // One copy only: a child that flushed the stdio buffer it inherited through fork would add a
    // second "pending".
    EXPECT_EQ(readPipeFile(captured.outPath), "pending");
    EXPECT_EQ(readPipeFile(captured.errPath), "_pipe connect: Error execing '" + notAProgram + "'\n");
}

TEST(PipeConnect, EngineHoldsOnlyStandardInputOutputAndError)
{
    // Descriptors of the application without close-on-exec, inside and beyond the first twenty.
    int low = open("/dev/null", O_RDONLY);
    // F_DUPFD takes the lowest free number from 40 up and leaves close-on-exec off, so an ordinary
    // exec would pass this descriptor on.
    int high = fcntl(low, F_DUPFD, 40);
    ASSERT_GE(low, 3);
    ASSERT_GE(high, 40);
    {
        PipeClient client("fds");
        ASSERT_EQ(client.connect(enginePath()), 0);
        // In this mode the engine answers with the numbers of the descriptors it holds open.
        EXPECT_EQ(client.exchange("which"), "0,1,2");
    }
    close(low);
    close(high);
}

TEST(PipeTransfer, EngineEndingMidSessionEndsTheReceiveAtOnce)
{
    // -1 waits without limit and 0 does not wait at all. Neither may take the end of the data for
    // an idle pipe: with 0 the code must be -25587, not ASF_AGAIN.
    for (int32_t timeout : {-1, 0}) {
        PipeClient client("exit");
        ASSERT_EQ(client.connect(enginePath()), 0);
        ASSERT_EQ(client.send("hello"), 0);
        // Once the engine is collected, its writing end is certainly closed. Without this wait the
        // receive with a zero time-out could come too early and find the pipe merely idle.
        ASSERT_EQ(pipetest::reapWithin(client.engine), 0);
        client.engine = -1;
        // The writer is gone: a zero-length read is the end, not a reason to ask again.
        client.st.timeout = timeout;
        std::string reply;
        EXPECT_EQ(client.receive(reply), -1) << "time-out " << timeout;
        EXPECT_EQ(client.st.asfcode, -25587) << "time-out " << timeout;
        // Peeking for a receive buffer shows that the failed receive did not keep the one it used.
        rscbufctl *slot = nullptr;
        EXPECT_EQ(bufGet(client.assoc, ASF_BUF_RECV | ASF_BUF_PEEK, &slot), 0) << "the buffer is back";
    }
}

TEST(PipeTransfer, WritingToAnEngineThatEndedFailsWithoutSignal)
{
    PipeClient client("exit");
    ASSERT_EQ(client.connect(enginePath()), 0);
    ASSERT_EQ(client.send("hello"), 0);
    // The engine must be gone before the next send; while it still held its reading end, the write
    // could succeed.
    ASSERT_EQ(pipetest::reapWithin(client.engine), 0);
    client.engine = -1;
    EXPECT_EQ(client.send("anyone?"), -1);
    EXPECT_EQ(client.st.asfcode, -25586);
    EXPECT_EQ(client.st.oserr, EPIPE);
    // Had the signal been merely blocked during the write, it would still be pending here and
    // would strike as soon as it was unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// The connection's descriptors are plain to a caller that makes the calls itself while the connection is
// a blocking requester's with no outcome handed over waiting; the driver takes a handed outcome as its
// first call's: a send goes on after the bytes it says went, or again after an interruption, or fails as
// that call would have; a receive fails as its call would have, or reads after an interruption.
TEST(PipeTransfer, DriverTakesAHandedOutcomeAsItsFirstCall)
{
    struct Handed {
        const char *name;
        bool send;        // a send of the message, else the receive of its answer
        // The result as read or write would return it: a count of bytes, 0 for the end of the
        // data, or -1 with the error number in err.
        long n;
        int err;
        int32_t asfcode;  // the call's outcome
        int32_t oserr;
        const char *echoed;  // what the engine got, as its answer shows it
    };
    // In the first row the driver is told that 3 bytes of "hello there" went, though none did. It
    // sends only the rest, so the engine echoes "lo there". An interrupted call counts as nothing
    // done, and the whole message goes through.
    const Handed cases[] = {
        {"send, part of the message went", true, 3, 0, 0, 0, "lo there"},
        {"send interrupted", true, -1, EINTR, 0, 0, "hello there"},
        {"send, engine gone", true, -1, EPIPE, -25586, EPIPE, nullptr},
        {"receive, engine closed its end", false, 0, 0, -25587, 0, nullptr},
        {"receive failed", false, -1, EIO, -25587, EIO, nullptr},
        {"receive interrupted", false, -1, EINTR, 0, 0, "hello there"},
    };
    for (const Handed &h : cases) {
        SCOPED_TRACE(h.name);
        PipeClient client("echo");
        ASSERT_EQ(client.connect(enginePath()), 0);
        int32_t wfd = -1;
        // The reading end is the return value and the writing end comes back through the pointer.
        // A negative value means that the caller may not use them itself.
        ASSERT_EQ(pipePlainEnds(&client.nc(), &wfd), client.scb()->rfd);
        EXPECT_EQ(wfd, client.scb()->wfd);

        // For the receive rows the message has to go out before the outcome is handed over, or
        // this send would take the outcome meant for the receive.
        if (!h.send) {
            ASSERT_EQ(client.send("hello there"), 0);
        }
        tsn::asf::net::handOutcome(&client.nc(), h.n, h.err);
        EXPECT_LT(pipePlainEnds(&client.nc(), &wfd), 0) << "an outcome waits";
        if (h.send) {
            EXPECT_EQ(client.send("hello there"), h.asfcode == 0 ? 0 : -1);
        }
        std::string reply;
        // After a failed send no answer will come, so a receive would wait for ever; it would also
        // overwrite the codes checked below.
        const int32_t received = h.send && h.asfcode != 0 ? -1 : client.receive(reply);
        EXPECT_EQ(client.st.asfcode, h.asfcode);
        EXPECT_EQ(client.st.oserr, h.oserr);
        if (h.echoed != nullptr) {
            EXPECT_EQ(received, 0);
            EXPECT_EQ(reply, "pipe_engine|echo|" + nodeName() + "|" + h.echoed);
        }
        EXPECT_FALSE(tsn::asf::net::outcomeWaiting());
        // The waiting outcome is not tied to a connection in these calls, so one left over by a
        // failed case would be taken by the next case's first call.
        tsn::asf::net::dropOutcome();
    }
}

TEST(PipeTransfer, ZeroTimeOutOnAnIdlePipeAsksToRepeatAndLeavesTheConnectionUsable)
{
    PipeClient client("echo");
    ASSERT_EQ(client.connect(enginePath()), 0);
    // A time-out of zero makes the driver switch the connection to non-blocking, which the flag
    // below shows.
    client.st.timeout = 0;
    std::string reply;
    EXPECT_EQ(client.receive(reply), -1);
    EXPECT_EQ(client.st.asfcode, ASF_AGAIN);
    EXPECT_TRUE(client.nc().flags & NC_NONBLOCKING);
    // With an unlimited wait the next exchange has to switch the connection back to blocking, or
    // it could give up before the engine has answered.
    client.st.timeout = -1;
    EXPECT_EQ(client.exchange("late"), "pipe_engine|echo|" + nodeName() + "|late");
    EXPECT_FALSE(client.nc().flags & NC_NONBLOCKING);
}

TEST(PipeInterrupt, InterruptReachesTheEngineAsByte42)
{
    // The run without an interrupt shows that the engine reports 42 only when one was sent.
    for (bool interrupt : {true, false}) {
        PipeClient client("interrupt");
        ASSERT_EQ(client.connect(enginePath()), 0);
        // The answer "ready" shows that the engine is up and serving before the interrupt goes
        // out.
        ASSERT_EQ(client.exchange("hello"), "ready");
        if (interrupt) {
            rscbufctl *xsend = nullptr;
            ASSERT_EQ(bufGet(client.assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, &xsend), 0);
            // 'B' is the byte 0x42, which the engine reports in hexadecimal as "oob:42".
            xsend->buff[0] = 'B';
            xsend->size = 1;
            EXPECT_EQ(tlSndexpt(&client.st, xsend), 0);
            // The expedited send buffer is available again once tlSndexpt has returned.
            EXPECT_EQ(bufGet(client.assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xsend), 0);
        }
        EXPECT_EQ(client.exchange("after"), interrupt ? "oob:42" : "oob:none");
    }
}

// Whether a descriptor number still names the pipe it named before: after a close, another thread of
// the test program (the engine's collector among them) may already have been given the same number.
struct PipeEnd {
    int fd;
    ino_t inode;
    explicit PipeEnd(int descriptor) : fd(descriptor), inode(inodeOf(descriptor)) {}
    // An inode of 0 stands for a descriptor that could not be examined. Without the first test,
    // one that was closed from the start would compare 0 with 0 and pass for open.
    bool stillOpen() const { return inode != 0 && inodeOf(fd) == inode; }
    static ino_t inodeOf(int fd)
    {
        struct stat st {};
        return fstat(fd, &st) == 0 ? st.st_ino : 0;
    }
};

TEST(PipeRelease, HandedOverReleaseLeavesBothDescriptorsOpen)
{
    for (int32_t kind : {0, static_cast<int>(TL_DISC_HANDEDOVER)}) {
        PipeClient client("echo");
        ASSERT_EQ(client.connect(enginePath()), 0);
        // Both ends are noted before the release, while the endpoint can still be read.
        const PipeEnd readEnd(client.scb()->rfd);
        const PipeEnd writeEnd(client.scb()->wfd);
        const int rfd = readEnd.fd;
        const int wfd = writeEnd.fd;
        EXPECT_EQ(client.release(kind), 0);
        const bool open = kind == TL_DISC_HANDEDOVER;
        EXPECT_EQ(readEnd.stillOpen(), open) << "kind " << kind;
        EXPECT_EQ(writeEnd.stillOpen(), open) << "kind " << kind;
        // After a hand-over the driver no longer closes the descriptors, so the test does it.
        if (open) {
            close(rfd);
            close(wfd);
        }
    }
}

TEST(PipeHandOver, RestoredConnectionCarriesOnWithTheSameEngine)
{
    // Restoring arms the engine-side interrupt signal, so the process that does it is a subprocess.
    std::string report = pipetest::inSubprocess([] {
        PipeClient client("echo");
        if (client.connect(enginePath()) != 0)
            return std::string("no connection");
        alignas(8) char storage[128] = {};
        opbuf *area = opInit(OPBUF_PACKED, 1, storage, sizeof storage);
        if (tlSave(&client.st, area) != 0)
            return std::string("save failed");
        // A copy by value, since the client's endpoint is not to be relied on after the release
        // below.
        const pipenetscb saved = *client.scb();
        // The descriptors must outlive this release, because the taker goes on with the same
        // numbers. It is tlSave that makes the difference: without it, a release of kind 0 closes
        // both ends.
        client.release(0);

        PipeClient taker("echo");
        // Rewinds the area, so that the restore starts with the first item that tlSave wrote.
        area->used = 0;
        // Failed expectations inside the subprocess would not reach this process, so problems are
        // gathered as text, and an empty text means success.
        std::string problems;
        if (tlRestore(&taker.st, area) != 0)
            problems += "restore failed " + std::to_string(taker.st.asfcode) + "; ";
        opTerm(area);
        const pipenetscb *scb = taker.scb();
        if (!scb || memcmp(scb, &saved, sizeof saved) != 0)
            return problems + "endpoint differs";
        if (!(taker.nc().flags & NC_SIGEXPEDITED))
            problems += "interrupts not armed; ";
        const std::string reply = taker.exchange("handed");
        if (reply != "pipe_engine|echo|" + nodeName() + "|handed")
            problems += "reply " + reply;
        return problems;
    });
    EXPECT_EQ(report, "");
}

// An accepted pipe connection's endpoint over descriptors of the test's own, and a receive buffer.
struct PacketReader {
    pipenetscb scb{};
    netctx nc{};
    char storage[16] = {};
    rscbufctl buf{};
    svcexec st{};
    // The context and the buffer point into this same object, so a copy would still refer to the
    // original. The room may be less than the 16 bytes of storage, to try a short buffer, but
    // never more. There is no writing end, as these tests only read.
    PacketReader(int rfd, int32_t room)
    {
        scb = pipenetscb{rfd, -1, 0, 0};
        nc.scb = &scb;
        buf.buff = storage;
        buf.lbuff = room;
    }
    std::string packet() const { return std::string(buf.p, static_cast<size_t>(buf.size)); }
};

TEST(PipeAccept, ConnectionPacketIsOneReadOfTheEngineInput)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Five bytes arrive for a buffer of 16 and the writing end stays open, so a reader that tried
    // to fill its buffer would hang here.
    ASSERT_EQ(write(fds[1], "first", 5), 5);
    PacketReader reader(fds[0], 16);
    EXPECT_EQ(get_con_pkt(&reader.nc, &reader.buf, &reader.st), 0);
    EXPECT_EQ(reader.packet(), "first");
    // With the only writer closed, the next read returns 0 bytes, which is an error for a
    // connection packet.
    close(fds[1]);
    EXPECT_EQ(get_con_pkt(&reader.nc, &reader.buf, &reader.st), -1);
    EXPECT_EQ(reader.st.asfcode, -25591);
    EXPECT_STREQ(reader.st.errstr, "read");
    close(fds[0]);
}

TEST(PipeAccept, ConnectionPacketJoinsAnInitialisationArgumentVectorOfFour)
{
    // The initialisation affects the whole process, so it is done in a subprocess and leaves the
    // other tests as they were.
    EXPECT_EQ(pipetest::inSubprocess([] {
                  char *argv[] = {const_cast<char *>("eng"), const_cast<char *>("s1"),
                                  const_cast<char *>("host"), const_cast<char *>("more"), nullptr};
                  asfProtoEnt all{};
                  svcreq request{};
                  svcexec st{};
                  st.flags = 1;
                  st.timeout = -1;
                  request.svctype = ASF_REQ_INIT;
                  request.u.init.initflags = ASF_INIT_FIRST;
                  request.u.init.nproto = 1;
                  request.u.init.prototab = &all;
                  // The count and the vector go together: these four arguments become the packet,
                  // in place of input read from a descriptor.
                  request.u.init.lowernum = 4;
                  request.u.init.lowerptr[0] = argv;
                  if (ASF_Call(&st, &request) != 0)
                      return "initialisation failed: " + std::to_string(st.asfcode);
                  std::string problems;
                  // Descriptor -1 cannot be read, so the packet can come only from the arguments.
                  // Joined by single spaces they make 3+1+2+1+4+1+4 = 16 characters, which fill
                  // the buffer exactly and leave no room for a terminator.
                  PacketReader fits(-1, 16);
                  if (get_con_pkt(&fits.nc, &fits.buf, &fits.st) != 0 || fits.packet() != "eng s1 host more")
                      problems += "packet '" + fits.packet() + "'; ";
                  // With room for 8 of the 16 characters the packet is refused, not cut.
                  PacketReader tooSmall(-1, 8);
                  if (get_con_pkt(&tooSmall.nc, &tooSmall.buf, &tooSmall.st) != -1 || tooSmall.st.asfcode != -25591)
                      problems += "a packet longer than the buffer was not refused; ";
                  return problems;
              }),
              "");
}

TEST(PipeDriver, WaitIsNotSupported)
{
    netctx nc{};
    svcexec st{};
    // The context has no endpoint at all, so the refusal does not depend on an open connection.
    EXPECT_EQ(waitpip(&nc, 0, &st), -1);
    EXPECT_EQ(st.asfcode, -25592);
}

}  // namespace
