// Stream pipes: the local-socket stand-in (whole messages, the high-priority kind, publishing a name
// without touching other files) and the stream-pipe driver on it (addresses, connect failures, data,
// the interrupt and the peer's close), with associations of the test's own on both sides.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asf/net/strpipedriver.h"
#include "local_dir_fixture.h"
#include "platform/stropts.h"
#include "tcp_fixture.h"

namespace {

class StreamPipeTest : public asftest::LocalDirTest {
protected:
    // The driver has to build the same name from an address: service s1 must give dir_/s1.str,
    // which the address test compares with strpipe_path.
    std::string path(const std::string &service) const { return dir_ + "/" + service + ".str"; }
};

int put(int fd, const std::string &bytes, int flags = 0)
{
    tsn_strbuf data = {0, static_cast<int>(bytes.size()), const_cast<char *>(bytes.data())};
    return tsn_putmsg(fd, nullptr, &data, flags);
}

// The next message: its bytes, and its kind in flags; "!" and errno when the call failed.
std::string get(int fd, int &flags, int room = 64)
{
    std::string storage(static_cast<size_t>(room), '\0');
    tsn_strbuf ctl = {0, 0, nullptr};
    tsn_strbuf data = {room, 0, storage.data()};
    if (tsn_getmsg(fd, &ctl, &data, &flags) != 0)
        return "!";
    // A length of -1 means the message had no control part; put never sends one.
    EXPECT_EQ(ctl.len, -1);
    return storage.substr(0, static_cast<size_t>(data.len));
}

TEST_F(StreamPipeTest, MessagesArriveWholeWithTheirKindAndTheCloseAsAnEmptyMessage)
{
    int server = tsn_strpublish(path("s").c_str());
    ASSERT_GE(server, 0) << errno;
    struct stat st;
    ASSERT_EQ(lstat(path("s").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int client = tsn_stropen(path("s").c_str());
    // The open completes before the accept below because the connection waits in the listener's
    // queue, which lets one thread play both sides.
    ASSERT_GE(client, 0) << errno;
    int peer = tsn_straccept(server);
    ASSERT_GE(peer, 0) << errno;
    EXPECT_EQ(tsn_isastream(client), 1);

    ASSERT_EQ(put(client, "first"), 0);
    ASSERT_EQ(put(client, "B", TSN_RS_HIPRI), 0);
    ASSERT_EQ(put(client, "second message"), 0);
    ASSERT_EQ(put(client, std::string(65, 'x')), 0);
    int flags = -1;
    EXPECT_EQ(get(peer, flags), "first");
    EXPECT_EQ(flags, 0);
    // The high-priority message keeps its place: sent second, it comes second and does not
    // overtake "first".
    EXPECT_EQ(get(peer, flags), "B");
    EXPECT_EQ(flags, TSN_RS_HIPRI);
    // flags still holds TSN_RS_HIPRI from the previous read, and the ordinary message must come
    // all the same, so the value passed in does not select a kind.
    EXPECT_EQ(get(peer, flags), "second message");
    EXPECT_EQ(get(peer, flags), "!");
    EXPECT_EQ(errno, EMSGSIZE) << "a message longer than the room is refused, never cut";

    close(client);
    // Empty text is a successful read of no bytes, distinct from "!". The refused 65-byte message
    // must be gone from the queue, or this read would fail on it again.
    EXPECT_EQ(get(peer, flags), "");
    close(peer);
    close(server);
}

TEST_F(StreamPipeTest, OnlyLocalSeqpacketSocketsAreStreams)
{
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(tsn_isastream(pipes[0]), 0);
    EXPECT_EQ(tsn_isastream(pair[0]), 0);
    EXPECT_EQ(tsn_isastream(-1), -1);
    for (int fd : {pipes[0], pipes[1], pair[0], pair[1]})
        close(fd);
}

TEST_F(StreamPipeTest, PublishingReplacesOnlyAStalePipeOfThisUser)
{
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), path("link").c_str()), 0);
    std::ofstream(path("file")) << "keep";
    EXPECT_EQ(tsn_strpublish(path("link").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(tsn_strpublish(path("file").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    std::string kept;
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");

    int live = tsn_strpublish(path("s").c_str());
    ASSERT_GE(live, 0);
    EXPECT_EQ(tsn_strpublish(path("s").c_str()), -1) << "a served pipe stays";
    EXPECT_EQ(errno, EEXIST);
    // Closing the descriptor leaves the socket file behind with nobody listening; the next publish
    // has to tell this from the served pipe above, which has the same name.
    close(live);
    int again = tsn_strpublish(path("s").c_str());
    EXPECT_GE(again, 0) << "a pipe nobody serves is replaced";
    close(again);
}

TEST_F(StreamPipeTest, AddressNamesAPipeInTheFolderOrIsRefused)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"h|s1|ipcstr", true}, {"h|s1", true},       {"|s1|ipcstr", false}, {"h||ipcstr", false},
        {"h", false},          {"h|a/b|ipcstr", false}, {"h|..|ipcstr", false},
    };
    // The third part may be missing, but host and service may not be empty. The service becomes
    // part of a file name, so a/b is refused because its slash would lead into another folder, and
    // .. is refused as well.
    for (const Case &c : cases) {
        svcexec st{};
        tladdr addr{};
        int32_t rc = unixcons2tladdr(c.text, &addr, &st, nullptr);
        EXPECT_EQ(rc, c.ok ? 0 : -1) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(strpipe_path()), path("s1")) << c.text;
            EXPECT_STREQ(addr.service, "s1");
        } else {
            EXPECT_EQ(st.asfcode, -25591) << c.text;
        }
    }
    svcexec st{};
    std::string longService(400, 's');
    EXPECT_EQ(unixcons2tladdr(("h|" + longService + "|ipcstr").c_str(), nullptr, &st, nullptr), -1);
    EXPECT_EQ(unixcons2tladdr(nullptr, nullptr, &st, nullptr), -1);
    EXPECT_EQ(st.asfcode, -25591);
}

TEST_F(StreamPipeTest, ConnectToNoPipeOrToAnotherFileFails)
{
    std::ofstream(path("plain")) << "x";
    for (const char *address : {"localhost|none|ipcstr", "localhost|plain|ipcstr"}) {
        TestAssoc requester(ASF_ROLE_REQUESTER);
        tlconarg args{1, address, nullptr};
        EXPECT_EQ(tlConnect(&requester.st, &args), -1) << address;
        EXPECT_EQ(requester.st.asfcode, -908) << address;
    }
}

// The shared folder lets any user plant a pipe at a service's name: a client opens only a pipe that this
// user or root serves, so another user cannot take its connect request with the password in it.
TEST_F(StreamPipeTest, PipeServedByAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "serving as another user needs root";
    // After giving up root the child must still be able to create its socket file in this folder;
    // the sticky bit keeps users from removing each other's files.
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    const pid_t other = asftest::forkHolder([&] {
        // The group goes first: after setuid the process no longer has the right to change it.
        return setgid(65534) == 0 && setuid(65534) == 0 && tsn_strpublish(path("planted").c_str()) >= 0;
    });
    ASSERT_GT(other, 0);

    EXPECT_EQ(tsn_stropen(path("planted").c_str()), -1);
    // The client runs as root, which file modes do not hold back, so the refusal has to come from
    // a check of who serves the pipe.
    EXPECT_EQ(errno, EACCES);
    {
        TestAssoc requester(ASF_ROLE_REQUESTER);
        tlconarg args{1, "localhost|planted|ipcstr", nullptr};
        EXPECT_EQ(tlConnect(&requester.st, &args), -1);
        EXPECT_EQ(requester.st.asfcode, -908);
        EXPECT_EQ(requester.st.oserr, EACCES);
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// The name of a released listener goes, so a client finds no pipe rather than one nobody answers; a
// process forked from the publisher that releases its copy or ends leaves the name to the publisher.
TEST_F(StreamPipeTest, ReleasedListenerWithdrawsItsPipeInThePublishingProcessOnly)
{
    TestAssoc listener(ASF_ROLE_LISTENER);
    tlconarg largs{1, "localhost|gone|ipcstr", nullptr};
    ASSERT_EQ(tlListen(&listener.st, &largs, 0), 0) << listener.st.asfcode << " " << listener.st.oserr;
    struct stat st;
    ASSERT_EQ(lstat(path("gone").c_str(), &st), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tlDiscon(&listener.st, TL_DISC_LISTENER);
        // exit rather than _exit runs the exit handlers and static destructors, so cleanup at
        // process end is put to the test as well as the explicit release.
        exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(lstat(path("gone").c_str(), &st), 0) << "a forked process leaves the name";

    // The third argument 1, with no address, releases the listener instead of binding one.
    ASSERT_EQ(tlListen(&listener.st, nullptr, 1), 0);
    EXPECT_NE(lstat(path("gone").c_str(), &st), 0) << "the released listener's name is gone";
    TestAssoc requester(ASF_ROLE_REQUESTER);
    tlconarg args{1, "localhost|gone|ipcstr", nullptr};
    EXPECT_EQ(tlConnect(&requester.st, &args), -1);
    EXPECT_EQ(requester.st.asfcode, -908);
    // ENOENT shows that the file itself is gone; connecting to a socket file left without a
    // listener would give ECONNREFUSED.
    EXPECT_EQ(requester.st.oserr, ENOENT);
}

std::string receiveOn(TestAssoc &side)
{
    std::string storage(4096, '\0');
    rscbufctl buf = callerBuffer(storage, 0);
    rscbufctl *p = &buf;
    // p goes in pointing at buf and the result is read from buf, so this helper depends on tlRecv
    // filling the caller's buffer rather than handing back another. A failure comes back as "!"
    // and the code.
    if (tlRecv(&side.st, &p) != 0)
        return "!" + std::to_string(side.st.asfcode);
    return std::string(buf.p, static_cast<size_t>(buf.size));
}

// Taking the bytes by value gives callerBuffer writable storage that lives until tlSend returns.
bool sendOn(TestAssoc &side, std::string bytes)
{
    rscbufctl buf = callerBuffer(bytes, bytes.size());
    return tlSend(&side.st, &buf) == 0;
}

TEST_F(StreamPipeTest, DriverCarriesMessagesTheInterruptAndTheRelease)
{
    LocalConnection c("localhost|svc|ipcstr");
    ASSERT_TRUE(c.established);
    ASSERT_TRUE(sendOn(c.requester, "request"));
    EXPECT_EQ(receiveOn(c.accepted), "request");
    ASSERT_TRUE(sendOn(c.accepted, "reply"));
    EXPECT_EQ(receiveOn(c.requester), "reply");

    // Nothing waiting: a receive that may not wait says so and leaves the connection usable.
    c.accepted.st.timeout = 0;
    EXPECT_EQ(receiveOn(c.accepted), "!" + std::to_string(ASF_AGAIN));
    c.accepted.st.timeout = -1;

    std::string interrupt = "B";
    rscbufctl oob = callerBuffer(interrupt, 1);
    ASSERT_EQ(tlSndexpt(&c.requester.st, &oob), 0) << c.requester.st.asfcode;
    ASSERT_TRUE(sendOn(c.requester, "after"));
    // The interrupt was sent first, so this receive meets it before "after", sets it aside in the
    // expedited buffer and goes on to the ordinary message.
    EXPECT_EQ(receiveOn(c.accepted), "after") << "the interrupt is taken aside";
    rscbufctl *xrecv = nullptr;
    ASSERT_EQ(bufGet(c.accepted.assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv), 0);
    ASSERT_EQ(xrecv->size, 1);
    EXPECT_EQ(xrecv->p[0], 'B');

    ASSERT_EQ(tlDiscon(&c.requester.st, 0), 0);
    // The stream layer reports the close as an empty message; the driver turns it into an error
    // code, so a caller cannot take it for a message of no bytes.
    EXPECT_EQ(receiveOn(c.accepted), "!-25582");
}

} // namespace
