// Association services without a peer: the queues of live associations, the send service's buffer
// checks, the dynamic listener and its file, and the presentation part's state checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/al/assoc.h"
#include "asf/al/dynlisten.h"
#include "asf/pfslsqi/present.h"
#include "asf/support/test_listener.h"
#include "oslib/control/ostcb.h"

namespace {

// Owns one association for a test: the constructor allocates it and links it to st, so a call
// given st reaches it, and the destructor frees it. The association is handed a pointer to ctx,
// which lives in the same object and so lasts until after the free. The constructor only sets the
// role; a test that needs a state, a parent or a presentation part adds it itself.
struct ServiceBlock {
    char ctx[2] = {1, 0};
    svcexec st{};
    alCS *block = nullptr;
    explicit ServiceBlock(int32_t role)
    {
        st.flags = 1;
        st.timeout = -1;
        block = alCSalloc(&st, role, ctx);
        block->api->role = role;
        st.ascid = block;
    }
    // Copying is ruled out because two copies would hold the same block and both free it.
    ServiceBlock(const ServiceBlock &) = delete;
    ServiceBlock &operator=(const ServiceBlock &) = delete;
    ~ServiceBlock() { alCSfree(block); }
};

// Brings the layer up afresh for each test. If initLayer fails, the fatal assertion keeps the test
// body from running, but TearDown still runs.
class LayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        svcexec st;
        ASSERT_EQ(asftest::initLayer(st), 0) << st.asfcode;
    }
    void TearDown() override { asftest::terminateLayer(); }
};

TEST_F(LayerTest, UnqueueingAnAcceptedAssociationHandsItsRequestersToTheGlobalQueueInOrder)
{
    asfglbctl *glb = getASFGLBCTL();
    ASSERT_NE(glb, nullptr);
    ServiceBlock accepted(ASF_ROLE_ACCEPTED);
    ServiceBlock older(ASF_ROLE_REQUESTER), newer(ASF_ROLE_REQUESTER), global(ASF_ROLE_REQUESTER);
    ASSERT_EQ(addAssoc2Q(accepted.block, glb->lock, &glb->acchead, &glb->acccount), 0);
    ASSERT_EQ(addAssoc2Q(global.block, glb->lock, &glb->reqhead, &glb->reqcount), 0);
    // Each add puts the association at the head, so older then newer gives newer, older. The
    // parent link is set by hand, since addAssoc2Q is given just a lock, a head and a counter.
    for (ServiceBlock *child : {&older, &newer}) {
        child->block->api->parent = accepted.block;
        ASSERT_EQ(addAssoc2Q(child->block, accepted.block->lock, &accepted.block->api->childhead,
                             &accepted.block->api->childcount),
                  0);
    }

    svcexec st{};
    ASSERT_EQ(unqueueAssoc(&st, accepted.block), 0);
    EXPECT_EQ(glb->acchead, nullptr);
    EXPECT_EQ(glb->acccount, 0);
    // The one association already queued plus the two children make three. The children go in
    // front as a block and keep their own order: newer, older, global.
    EXPECT_EQ(glb->reqcount, 3);
    ASSERT_EQ(glb->reqhead, newer.block);
    EXPECT_EQ(newer.block->api->next, older.block);
    EXPECT_EQ(older.block->api->next, global.block);
    EXPECT_EQ(global.block->api->prev, older.block);
    EXPECT_EQ(newer.block->api->parent, nullptr);
    EXPECT_EQ(accepted.block->api->childhead, nullptr);

    // An association in no queue is left alone; the others leave theirs.
    EXPECT_EQ(unqueueAssoc(&st, accepted.block), 0);
    // This order removes from the middle of the queue, then from its tail, then the single one
    // left, so the different ways of relinking are exercised. It also empties the global queue
    // before the blocks are freed at the end of the test.
    for (ServiceBlock *b : {&older, &global, &newer})
        EXPECT_EQ(unqueueAssoc(&st, b->block), 0);
    EXPECT_EQ(glb->reqhead, nullptr);
    EXPECT_EQ(glb->reqcount, 0);
}

TEST(AssocQueue, RemovingTheHeadWithoutTheQueueIsRefused)
{
    ServiceBlock a(ASF_ROLE_REQUESTER);
    alCS *head = nullptr;
    int32_t count = 0;
    ASSERT_EQ(addAssoc2Q(a.block, nullptr, &head, &count), 0);
    // The first association has no predecessor, so taking it out means changing the head pointer.
    // Without a pointer to the head that cannot be done, and the call must fail before it changes
    // anything.
    EXPECT_EQ(delAssocInQ(nullptr, nullptr, a.block, &count), -1);
    EXPECT_EQ(head, a.block);
    EXPECT_EQ(delAssocInQ(nullptr, &head, a.block, &count), 0);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(delAssocInQ(nullptr, &head, nullptr, &count), -1);
}

TEST(AssocRecords, CandidateCopiesOwnTheirTexts)
{
    // The source texts are literals, which must not be freed. The copy therefore needs its own
    // storage for each text, and frNSEntry is called on the copy alone.
    NSEntry entry{};
    std::memcpy(entry.prefix, "sv", 2);
    entry.server = const_cast<char *>("srv1");
    entry.database = const_cast<char *>("db");
    entry.address = const_cast<char *>("h|1|tlitcp");
    entry.user = const_cast<char *>("alice");
    entry.options.csm = const_cast<char *>("c");
    NSEntry *copy = dupNSEntry(1, &entry);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->address, "h|1|tlitcp");
    EXPECT_NE(copy->address, entry.address);
    // A text that is absent in the source stays a null pointer in the copy and does not become an
    // empty string.
    EXPECT_EQ(copy->password, nullptr);
    EXPECT_STREQ(copy->options.csm, "c");
    EXPECT_EQ(frNSEntry(1, copy, 1), 0);
    EXPECT_EQ(dupNSEntry(1, nullptr), nullptr);
}

// A send names the buffer of the association's send slot; any other is refused and the slot's buffer
// is reset. A buffer of size 0 is not sent: it is reset and stays registered.
TEST(AssocSend, OnlyTheRegisteredBufferIsSentAndAnEmptyOneIsReset)
{
    ServiceBlock a(ASF_ROLE_REQUESTER);
    a.block->api->state = ASF_ST_ESTABLISHED;
    char storage[64];
    // The first 6 of the 64 bytes are kept free in front of the data, so the reset position is
    // storage + 6 and the reset size is 64 - 6 = 58.
    rscbufctl registered{storage + 6, 58, -1, nullptr, storage, 64, 6};
    ASSERT_EQ(bufReg(a.block, ASF_BUF_SEND, &registered), 0);
    char other_storage[16];
    rscbufctl other{other_storage, 5, -1, nullptr, other_storage, 16, 0};

    svcreq send;
    ASF_Init(ASF_REQ_SEND, &send);
    send.u.xfer.count = -1;
    send.u.xfer.buf = &other;
    // Moves the registered buffer away from its reset values, to storage + 9 and size 7. The
    // checks after the call can then show that the refused send reset this buffer, although the
    // request named the other one.
    registered.p += 3;
    registered.size = 7;
    EXPECT_EQ(ASF_Call(&a.st, &send), -1);
    EXPECT_EQ(a.st.asfcode, ASF_E_NULLARG);
    EXPECT_EQ(registered.p, storage + 6);
    EXPECT_EQ(registered.size, 58);

    registered.p += 2;
    registered.size = 0;
    send.u.xfer.buf = &registered;
    EXPECT_EQ(ASF_Call(&a.st, &send), 0) << a.st.asfcode;
    rscbufctl *inslot = nullptr;
    // The peek flag leaves the buffer in its slot, so this proves that the empty send did not
    // unregister it.
    ASSERT_EQ(bufGet(a.block, ASF_BUF_SEND | ASF_BUF_PEEK, &inslot), 0);
    EXPECT_EQ(inslot, &registered);
    EXPECT_EQ(registered.p, storage + 6);
    EXPECT_EQ(a.block->api->state, ASF_ST_ESTABLISHED);
    // The buffer and its storage are declared after the association and so end before it is freed.
    // This get, without the peek flag, takes the buffer out of the slot first.
    bufGet(a.block, ASF_BUF_SEND, &inslot);
}

// The presentation part refuses what its state does not allow.
TEST(PresentationState, OperationsOutsideTheirStatesAreRefused)
{
    struct Case {
        uint32_t state;
        int32_t (*call)(svcexec *);
        int32_t code;
    };
    // The first two rows make the same call with the same arguments and differ just in the state,
    // so the differing codes come from the state alone.
    static const Case cases[] = {
        {PF_ST_FAILED, [](svcexec *st) { return pfDiscon(st, 0, nullptr); }, ASF_ABORTED},
        {PF_ST_LISTENING, [](svcexec *st) { return pfDiscon(st, 0, nullptr); }, ASF_E_NULLARG},
        {PF_ST_ANSWERONLY, [](svcexec *st) { return pfConBind(st, nullptr, nullptr); }, ASF_E_LISTENKIND},
        {PF_ST_CONNECTED, [](svcexec *st) { return pfConBind(st, nullptr, nullptr); }, ASF_E_NOASSOC},
        {PF_ST_CONNECTED, [](svcexec *st) { return pfConRes(st, nullptr, nullptr); }, ASF_E_NOASSOC},
        {PF_ST_BOUND, [](svcexec *st) {
             asfXferReq x{-1, nullptr};
             return pfRecv(st, &x);
         },
         ASF_E_NOASSOC},
        {PF_ST_REQSENDING, [](svcexec *st) { return pfConGetResp(st, nullptr, nullptr, nullptr, nullptr); },
         ASF_E_NOASSOC},
    };
    for (const Case &c : cases) {
        // A new association and part for each row, so that a state changed by one call cannot
        // affect the next.
        ServiceBlock a(ASF_ROLE_ACCEPTED);
        ASSERT_EQ(sqlCSalloc(&a.st, 0, "sv", "tlitcp"), 0);
        pfPart *part = pfPartOf(a.block);
        ASSERT_NE(part, nullptr);
        // The state is written straight into the part, which puts it in states that would
        // otherwise need a peer.
        part->state = c.state;
        EXPECT_EQ(c.call(&a.st), -1) << "state " << c.state;
        EXPECT_EQ(a.st.asfcode, c.code) << "state " << c.state;
    }
}

TEST(PresentationState, WithoutAPartAnAbortSucceedsAndAReleaseFails)
{
    ServiceBlock a(ASF_ROLE_REQUESTER);
    int32_t flags = 0;
    // Reason 10 is the abort and reason 0 the release. An abort with nothing to tear down has
    // reached its goal, while a release needs a part to work with.
    EXPECT_EQ(pfDiscon(&a.st, 10, &flags), 0);
    EXPECT_EQ(pfDiscon(&a.st, 0, nullptr), -1);
    EXPECT_EQ(a.st.asfcode, ASF_E_LOCK);
}

// The dynamic listener picks its TCP port from the clock and records its line in the file.
class DynamicListener : public LayerTest {
protected:
    std::string dir;
    char status = 1;   // the listener's status byte lives as long as the layer
    // The layer comes up first, then the listener is pointed at a new private directory and a
    // fixed clock, so no real listener file is touched and the port is known in advance.
    void SetUp() override
    {
        LayerTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/dynlistenXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ascsvc::setDynamicListenerDir(dir.c_str());
        // 0x71234 AND 0x4fff keeps 0x234, which is 564, and 564 + 20480 gives port 21044. In
        // general the mask leads to ports 20480 to 24575 or 36864 to 40959.
        ascsvc::setDynamicListenerClock([](time_t *) -> time_t { return 0x71234; });
    }
    // The directory setting is cleared while dir still holds its text, and the files are removed
    // after the layer has ended.
    void TearDown() override
    {
        ascsvc::setDynamicListenerDir(nullptr);
        ascsvc::setDynamicListenerClock(nullptr);
        LayerTest::TearDown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Gives an empty string for a missing file as well as for an empty one; a test that must tell
    // them apart has to look at the file itself.
    std::string fileText() const
    {
        std::ifstream in(dir + "/.dynamic_listener");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string host()
    {
        char name[257] = {};
        rhostname(name, sizeof name);
        return name;
    }
};

TEST_F(DynamicListener, TcpListenerTakesItsPortFromTheClockAndRecordsItsLine)
{
    char spec[300] = {};
    svcreq request;
    ASF_Init(ASF_REQ_LISTEN, &request);
    asfListenReq &lreq = request.u.listen;
    lreq.kind = 3;
    lreq.statusbyte = &status;
    lreq.spec.kind = 0;
    lreq.spec.text = spec;
    lreq.specsize = sizeof spec;
    // Six bytes are copied without a terminator. The rest of the field is zero because ASF_Init
    // cleared the listen body.
    std::memcpy(lreq.protocol, "tlitcp", 6);
    lreq.minlevel = 61;
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    const int32_t result = ASF_Call(&st, &request);
    // (0x71234 AND 0x4fff) + 20480
    const std::string line = host() + "|21044|tlitcp\n";
    // Checked before the result, because the line reaches the caller's buffer even when the port
    // cannot be taken.
    EXPECT_EQ(std::string(spec), line);
    EXPECT_EQ(lreq.spec.kind, 1);
    if (result != 0)
        GTEST_SKIP() << "port 21044 is not free here: " << st.asfcode << "/" << st.oserr;
    EXPECT_EQ(lreq.port, 21044);
    EXPECT_EQ(fileText(), line);
    EXPECT_EQ(status, 1) << "a dynamic listener leaves the status byte as it is";
    // A listener that never accepted is stopped, and its block freed, by the termination.
    asftest::terminateLayer();
}

TEST_F(DynamicListener, OtherProtocolsRecordPortZeroAndTheServerName)
{
    // The buffer is both input and output: the part after the @ supplies the last field of the
    // line, which then replaces the text. No protocol is set in the request, and the call fills in
    // ipcshm.
    char spec[300] = "db@myserver";
    svcreq request;
    ASF_Init(ASF_REQ_LISTEN, &request);
    asfListenReq &lreq = request.u.listen;
    lreq.kind = 3;
    lreq.spec.kind = 3;
    lreq.spec.text = spec;
    lreq.specsize = sizeof spec;
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    // The result is not checked; the test is about the line and the protocol, whether or not the
    // listener starts.
    ASF_Call(&st, &request);
    EXPECT_EQ(std::string(spec), host() + "|0|myserver\n");
    EXPECT_EQ(std::string(lreq.protocol, strnlen(lreq.protocol, 8)), "ipcshm");
}

TEST_F(DynamicListener, ALineThatDoesNotFitTheCallersBufferIsRefused)
{
    // Even without the host name, the rest of the line, |21044|tlitcp and the newline, takes 14
    // characters, so 8 bytes are too few on any machine.
    char spec[8] = {};
    svcreq request;
    ASF_Init(ASF_REQ_LISTEN, &request);
    asfListenReq &lreq = request.u.listen;
    lreq.kind = 3;
    lreq.spec.text = spec;
    lreq.specsize = sizeof spec;
    std::memcpy(lreq.protocol, "tlitcp", 6);
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    EXPECT_EQ(ASF_Call(&st, &request), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NULLARG);
    // Compares all 8 bytes, so a partly copied line would fail the test too.
    EXPECT_EQ(std::string(spec, sizeof spec), std::string(sizeof spec, '\0'));
    EXPECT_EQ(fileText(), "");
}

// The line goes only into a file this user owns and no one else may write; anything else is left as it is.
TEST_F(DynamicListener, TheFileIsWrittenOnlyWhenItIsTheUsersOwnPrivateFile)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &)> prepare; // makes the file (absent: none)
        bool written;
    };
    // Builds a step that creates a file with old text, a mode and an owner. chmod sets the mode
    // explicitly because the umask would otherwise affect it; a group of -1 leaves the group
    // unchanged.
    const auto existing = [](mode_t mode, uid_t owner) {
        return [mode, owner](const std::string &path) {
            std::ofstream(path) << "old\n";
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            if (owner != geteuid()) {
                ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
            }
        };
    };
    // Mode 0640 is accepted while 0620 and 0602 are not: others may read the file but not write
    // it. The symbolic link points to a target that does not exist, so opening it with creation
    // would make that target.
    const Case cases[] = {
        {"fresh", [](const std::string &) {}, true},
        {"own, 0600", existing(0600, geteuid()), true},
        {"own, group readable", existing(0640, geteuid()), true},
        {"a symbolic link", [](const std::string &path) { ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0); }, false},
        {"another user's", existing(0600, geteuid() + 4242), false},
        {"another user's, 0666", existing(0666, geteuid() + 4242), false},
        {"group writable", existing(0620, geteuid()), false},
        {"world writable", existing(0602, geteuid()), false},
        {"a folder", [](const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, false},
        {"a fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
    };
    const std::string path = dir + "/.dynamic_listener";
    // The file's text; a fifo or folder is not opened (a fifo would wait for a writer).
    const auto contents = [&] {
        // lstat looks at the link itself, so a symbolic link counts as (none), like a missing
        // file.
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? fileText() : std::string("(none)");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + path + "' '" + path + ".target'").c_str());
        if (geteuid() != 0 && std::string(c.what).find("another user") != std::string::npos)
            continue; // only root can give a file away
        c.prepare(path);
        const std::string before = contents();
        char spec[300] = {};
        svcreq request;
        ASF_Init(ASF_REQ_LISTEN, &request);
        asfListenReq &lreq = request.u.listen;
        lreq.kind = 3;
        lreq.statusbyte = &status;
        lreq.spec.text = spec;
        lreq.specsize = sizeof spec;
        std::memcpy(lreq.protocol, "tlitcp", 6);
        lreq.minlevel = 61;
        svcexec st{};
        st.flags = 1;
        st.timeout = -1;
        const int32_t result = ASF_Call(&st, &request);
        if (result != 0 && st.oserr == EADDRINUSE)
            GTEST_SKIP() << "port 21044 is not free here";
        if (c.written) {
            EXPECT_EQ(result, 0) << st.asfcode << "/" << st.oserr;
            // The line is appended: a file holding old ends up with old followed by the new line.
            // For the fresh case, (none) is turned into an empty text first.
            EXPECT_EQ(contents(), (before == "(none)" ? "" : before) + host() + "|21044|tlitcp\n");
        } else {
            // A file that may not be written fails the whole listen request, not just the
            // recording.
            EXPECT_EQ(result, -1);
            EXPECT_EQ(contents(), before);
            struct stat target {};
            EXPECT_NE(stat((path + ".target").c_str(), &target), 0) << "nothing is made through the link";
        }
        // The clock is fixed, so each case listens on port 21044 again. Ending the layer stops
        // this case's listener, and the new start serves the next case or TearDown.
        asftest::terminateLayer();
        svcexec init{};
        ASSERT_EQ(asftest::initLayer(init), 0) << init.asfcode;
    }
}

}  // namespace
