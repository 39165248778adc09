// Tests of the hand-over of associations to an executed program: the connection manager's records written
// into a block and read back, readers that refuse truncated, misplaced and oversized records, the pipes
// named in the environment, and a termination with hand-over that has no association to hand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asf/al/assoc.h"
#include "asf/al/cmsave.h"
#include "asf/al/handover.h"
#include "asf/pfslsqi/connreq.h"
#include "asf/support/test_listener.h"

namespace {

// The readers under test give this code for a record that is cut short, misplaced or of an
// impossible size. The writer gives it for an unknown form or for records that overrun the block,
// so it need not mean that an allocation failed.
constexpr int32_t kNoMem = -406;

// ---------------------------------------------------------------------------------------------------
// A block written from records held by the test
// ---------------------------------------------------------------------------------------------------

struct Records {
    char user[8] = "someone";
    // This text is distinctive because the round-trip test searches the whole written block for it
    // and must not find it.
    char password[16] = "do-not-write-me";
    char version[8] = "9.280";
    char family[8] = "sqli";
    asfBParms bparms{};
    char bytes[3] = {'a', '\0', 'b'};   // an item's bytes may hold a NUL
    // The second item has no bytes and a null pointer, so that an empty item can be checked to
    // come back null.
    asfRespItem items[2] = {{5, 3, bytes}, {6, 0, nullptr}};
    asfRespRec resp{};
    // Both texts serve two records: a requester's list answer names them as its texts, an accepted
    // association's request as its server and database.
    char server[8] = "engine", database[8] = "stores";
    asfReqRec req{};
    asfConKind conkind{};
    char n1[8] = "DBDATE", v1[8] = "Y4MD-", n2[8] = "EMPTY";
    char *names[2] = {n1, n2};
    // The second variable has a name but no value; the null must come back as a null, not as an
    // empty text.
    char *values[2] = {v1, nullptr};
    // This initialiser and the ones above store addresses of sibling members. A copied Records
    // would point into the original, so each test builds its own and leaves it in place.
    asfSqlEnv env{2, names, values};
    char host[8] = "here", cwd[8] = "/tmp", authname[8] = "someone";

    // The role picks the connection kind: form 2 with a response for a requester, form 1 with a
    // request for the other roles, which ignore respForm. A respForm other than 1 fills the status
    // answer.
    explicit Records(int32_t role, int16_t respForm = 2)
    {
        std::strcpy(bparms.progname, "vadidez");
        bparms.version = version;
        bparms.family = family;
        bparms.protolevel = 316;
        // The password and the value are both set to something other than null and 0, so that the
        // round trip can show that they do not come back.
        bparms.auth = {1, user, password, 0x40000000, 1234};
        // Only the two letters are copied, without a NUL; the rest of the field is zero from the
        // initialiser of bparms. The protocol name and the status text below are filled the same
        // way.
        std::memcpy(bparms.prefix, "sv", 2);
        bparms.preslevel = 61;
        std::memcpy(bparms.protocol, "tlitcp", 6);
        bparms.lastword = 1;
        if (role == ASF_ROLE_REQUESTER) {
            resp.form = respForm;
            if (respForm == 1) {
                resp.u.list.count = 2;
                resp.u.list.texts[0] = database;
                resp.u.list.texts[1] = server;
            } else {
                std::memcpy(resp.u.status.text, "stat", 4);
                resp.u.status.errcode = -329;
                resp.u.status.errcode2 = -111;
                resp.u.status.word3 = 3;
                resp.u.status.nitems = 2;
                resp.u.status.items = items;
            }
            conkind = {2, &resp};
        } else {
            // The four trailing texts stay null; the reader must give back null for them.
            req = {11, 1, server, database, nullptr, nullptr, nullptr, nullptr};
            conkind = {1, &req};
        }
    }

    // Lends api pointers to this object's members, so the Records must outlive the use of api.
    // Such an api is not passed to cmFreeRestored, which the tests call only on what a reader
    // filled.
    void fill(apictl &api, int32_t role)
    {
        api.role = role;
        api.conndata = &bparms;
        api.conkind = &conkind;
        // Only the other roles carry an environment; for a requester the reader is expected to
        // leave sqlenv null.
        api.sqlenv = role == ASF_ROLE_REQUESTER ? nullptr : &env;
        api.peer = {0, 4711, 0, host, nullptr, cwd, 1000, 100, 1000, 100, authname};
    }
};

// A zeroed buffer made of 8-byte words, so that records with 64-bit slots start aligned. The extra
// word makes up for the division rounding down. Copying the struct copies the bytes, which lets a
// test spoil a copy and keep the original.
struct HandoverBlock {
    std::vector<int64_t> storage = std::vector<int64_t>(HO_BLOCK_MAX / 8 + 1);
    char *data() { return reinterpret_cast<char *>(storage.data()); }
    int32_t used = 0;
};

// Writes the connection manager's records of an association of role into block; the status code.
int32_t writeRecords(apictl &api, HandoverBlock &block)
{
    svcexec st{};
    opbuf *op = opInit(0, 1, block.data(), HO_BLOCK_MAX);
    // The attributes of the connection come first and those of the association second. readRecords
    // takes them in the same order, and the second call is skipped once the first has failed.
    int32_t rc = savBAttr(&st, &api, op);
    if (rc == 0)
        rc = savAlAttr(&st, &api, op);
    // The fill level has to be taken before opTerm ends the buffer; it is recorded after a failure
    // too.
    block.used = op->used;
    opTerm(op);
    return rc == 0 ? 0 : st.asfcode;
}

// Reads the first n bytes of block into api (role set), from a copy of exactly n bytes so that a read
// past them is seen by the sanitizer; the status code. What was read stays in api.
int32_t readRecords(apictl &api, HandoverBlock &block, int32_t n)
{
    // For n of 0 one byte is allocated, because malloc(0) may return null and memcpy must not be
    // given a null pointer even for no bytes.
    std::unique_ptr<char, decltype(&std::free)> copy(static_cast<char *>(std::malloc(n > 0 ? n : 1)), &std::free);
    std::memcpy(copy.get(), block.data(), static_cast<size_t>(n));
    svcexec st{};
    opbuf *op = opInit(0, 1, copy.get(), n);
    int32_t rc = resBAttr(&st, &api, op);
    if (rc == 0)
        rc = resAlAttr(&st, &api, op);
    // A reader that succeeds but stops early is reported as 1 below. That is neither 0 nor kNoMem,
    // so it fails a test that expects either.
    const bool whole = op->used == n;
    opTerm(op);
    if (rc == 0 && !whole)
        return 1;
    return rc == 0 ? 0 : st.asfcode;
}

// Makes a null text comparable, since building a std::string from a null pointer is undefined.
std::string handoverText(const char *p)
{
    return p != nullptr ? p : "(null)";
}

// Reads one 8-byte slot. Where a record in memory has a pointer, the block has the offset of the
// target from the start of the block, or -1 for a null text. The copy through memcpy works at an
// address of any alignment.
int64_t slotAt(const char *data, int64_t at)
{
    int64_t v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

TEST(HandOverRecords, RecordsOfEachKindComeBackAsTheyWereWritten)
{
    struct Case {
        const char *what;
        int32_t role;
        int16_t respForm;
    } cases[] = {
        {"requester with a status answer", ASF_ROLE_REQUESTER, 2},
        {"requester with a list answer", ASF_ROLE_REQUESTER, 1},
        {"accepted association", ASF_ROLE_ACCEPTED, 0},
        {"listener", ASF_ROLE_LISTENER, 0},
    };
    // Each case writes a fresh set of records, reads the block into an empty api with the same
    // role and compares field by field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Records recs(c.role, c.respForm);
        apictl saved{};
        recs.fill(saved, c.role);
        HandoverBlock block;
        ASSERT_EQ(writeRecords(saved, block), 0);
        // The string is built with an explicit length, so that the NULs in the block do not end
        // the search early.
        EXPECT_EQ(std::string(block.data(), static_cast<size_t>(block.used)).find(recs.password),
                  std::string::npos);

        apictl got{};
        got.role = c.role;
        ASSERT_EQ(readRecords(got, block, block.used), 0);
        ASSERT_NE(got.conndata, nullptr);
        EXPECT_STREQ(got.conndata->progname, "vadidez");
        EXPECT_EQ(handoverText(got.conndata->version), "9.280");
        EXPECT_EQ(handoverText(got.conndata->family), "sqli");
        EXPECT_EQ(handoverText(got.conndata->auth.user), "someone");
        // The credentials stay behind: the user's name comes back, but the password is null and
        // the value 0 although both were set.
        EXPECT_EQ(got.conndata->auth.password, nullptr);
        EXPECT_EQ(got.conndata->auth.value, 0);
        EXPECT_EQ(got.conndata->protolevel, 316);
        EXPECT_EQ(got.conndata->preslevel, 61);
        EXPECT_EQ(std::memcmp(got.conndata->protocol, "tlitcp", 6), 0);
        ASSERT_NE(got.conkind, nullptr);
        ASSERT_NE(got.conkind->rec, nullptr);
        if (c.role == ASF_ROLE_REQUESTER) {
            // Two forms are in play here. The connection kind's form tells a response (2) from a
            // request (1); the response's own form tells a list (1) from a status (2).
            EXPECT_EQ(got.conkind->form, 2);
            const auto *resp = static_cast<const asfRespRec *>(got.conkind->rec);
            ASSERT_EQ(resp->form, c.respForm);
            if (c.respForm == 1) {
                ASSERT_EQ(resp->u.list.count, 2);
                EXPECT_EQ(handoverText(resp->u.list.texts[0]), "stores");
                EXPECT_EQ(handoverText(resp->u.list.texts[1]), "engine");
            } else {
                EXPECT_EQ(resp->u.status.errcode, -329);
                EXPECT_EQ(resp->u.status.errcode2, -111);
                EXPECT_EQ(resp->u.status.word3, 3);
                ASSERT_EQ(resp->u.status.nitems, 2);
                EXPECT_EQ(resp->u.status.items[0].code, 5);
                // The length of 3 on both sides keeps the comparison going past the NUL in the
                // middle.
                EXPECT_EQ(std::string(resp->u.status.items[0].bytes, 3), std::string("a\0b", 3));
                EXPECT_EQ(resp->u.status.items[1].len, 0);
                EXPECT_EQ(resp->u.status.items[1].bytes, nullptr);
            }
            EXPECT_EQ(got.sqlenv, nullptr);
        } else {
            EXPECT_EQ(got.conkind->form, 1);
            const auto *req = static_cast<const asfReqRec *>(got.conkind->rec);
            EXPECT_EQ(req->kind, 11u);
            EXPECT_EQ(handoverText(req->server), "engine");
            EXPECT_EQ(handoverText(req->database), "stores");
            EXPECT_EQ(req->text2, nullptr);
            ASSERT_NE(got.sqlenv, nullptr);
            ASSERT_EQ(got.sqlenv->count, 2);
            EXPECT_EQ(handoverText(got.sqlenv->names[0]) + "=" + handoverText(got.sqlenv->values[0]), "DBDATE=Y4MD-");
            EXPECT_EQ(handoverText(got.sqlenv->names[1]) + "=" + handoverText(got.sqlenv->values[1]), "EMPTY=(null)");
        }
        EXPECT_EQ(got.peer.pid, 4711);
        EXPECT_EQ(handoverText(got.peer.host), "here");
        EXPECT_EQ(got.peer.tty, nullptr);
        EXPECT_EQ(handoverText(got.peer.cwd), "/tmp");
        EXPECT_EQ(got.peer.authuid, 1000);
        EXPECT_EQ(handoverText(got.peer.authname), "someone");
        // Gives back what the readers allocated, so it has to come after the last check of got.
        cmFreeRestored(&got);
    }
}

// A block cut anywhere short of its last byte is refused: some record or text is not where its parent says.
TEST(HandOverRecords, EveryTruncationIsRefused)
{
    for (int32_t role : {ASF_ROLE_REQUESTER, ASF_ROLE_ACCEPTED}) {
        Records recs(role);
        apictl saved{};
        recs.fill(saved, role);
        HandoverBlock block;
        ASSERT_EQ(writeRecords(saved, block), 0);
        // The last handoverText ("/tmp" and its NUL, 9 bytes) is followed by 3 bytes of padding, which a reader
        // needs no more than the writer does.
        const int32_t dataEnd = block.used - 3;
        // From dataEnd on only padding is missing, so the loop stops before it. Its last cut is
        // used - 4, which leaves 8 of the last text's 9 bytes and so takes just its NUL.
        for (int32_t n = 0; n < dataEnd; ++n) {
            apictl got{};
            got.role = role;
            EXPECT_EQ(readRecords(got, block, n), kNoMem) << "role " << role << ", " << n << " bytes";
            // Needed after a refusal as well, because whatever was read before the cut is still
            // held by got.
            cmFreeRestored(&got);
        }
    }
}

TEST(HandOverRecords, MisplacedAndOversizedRecordsAreRefused)
{
    // Offsets of a requester's block with a status answer: the pair at 0, the service block behind it.
    auto conkindAt = [](char *d) { return slotAt(d, 8); };
    // Follows two offsets: slot 8 of the block leads to the connection kind, whose own slot 8
    // leads to the response. In a status answer the item count is then at 24 and the slot of the
    // items at 32.
    auto respAt = [&](char *d) { return slotAt(d, conkindAt(d) + 8); };
    auto put32 = [](char *d, int64_t at, int32_t v) { std::memcpy(d + at, &v, sizeof v); };
    auto put64 = [](char *d, int64_t at, int64_t v) { std::memcpy(d + at, &v, sizeof v); };
    struct Case {
        const char *what;
        std::function<void(char *)> spoil;
    } cases[] = {
        {"service block recorded 4 bytes later", [&](char *d) { put64(d, 0, slotAt(d, 0) + 4); }},
        {"service block recorded before the pair", [&](char *d) { put64(d, 0, 0); }},
        {"version text of a huge length",
         [&](char *d) { put32(d, slotAt(d, 16 + offsetof(asfBParms, version)), 0x7FFFFFFF); }},
        {"version text of a negative length",
         [&](char *d) { put32(d, slotAt(d, 16 + offsetof(asfBParms, version)), -5); }},
        {"version text without its NUL",
         [&](char *d) {
             // The service block starts at 16, behind the two 8-byte slots of the pair, so a
             // field's slot is at 16 plus its offset in the struct.
             const int64_t at = slotAt(d, 16 + offsetof(asfBParms, version));
             // A text is a 4-byte length followed by its bytes. For "9.280" the five characters
             // begin at at + 4, which puts the NUL at at + 4 + 5.
             d[at + 4 + 5] = 'x';
         }},
        {"connection kind of form 1 pointing to a record", [&](char *d) { put32(d, conkindAt(d), 1); }},
        {"response of form 3", [&](char *d) { put32(d, respAt(d), 3); }},
        {"negative item count", [&](char *d) { put32(d, respAt(d) + 24, -1); }},
        {"item count beyond the block", [&](char *d) { put32(d, respAt(d) + 24, 0x10000000); }},
        {"item length other than its bytes", [&](char *d) {
             const int64_t items = slotAt(d, respAt(d) + 32);
             // The length is the second word of an item. The first item has 3 bytes, so 200
             // disagrees with what is stored for it.
             put32(d, items + 4, 200);
         }},
    };
    for (const Case &c : cases) {
        Records recs(ASF_ROLE_REQUESTER);
        apictl saved{};
        recs.fill(saved, ASF_ROLE_REQUESTER);
        HandoverBlock block;
        // The block has to be whole before it is spoiled; otherwise a refusal would prove nothing
        // about the spoiled field.
        ASSERT_EQ(writeRecords(saved, block), 0);
        c.spoil(block.data());
        apictl got{};
        got.role = ASF_ROLE_REQUESTER;
        EXPECT_EQ(readRecords(got, block, block.used), kNoMem) << c.what;
        cmFreeRestored(&got);
    }

    // An accepted association's connection kind must be a request (form 1); a listed count too large
    // for the block is refused before anything is allocated for it.
    Records recs(ASF_ROLE_ACCEPTED);
    apictl saved{};
    recs.fill(saved, ASF_ROLE_ACCEPTED);
    HandoverBlock block;
    ASSERT_EQ(writeRecords(saved, block), 0);
    // The first change sets the form of the connection kind to 2. The second follows a third slot,
    // at 16, which a requester's block does not have, to the environment and overwrites its count.
    for (const auto &spoil : std::vector<std::function<void(char *)>>{
             [&](char *d) { put32(d, slotAt(d, 8), 2); },
             [&](char *d) { put32(d, slotAt(d, 16), 0x7FFFFFFF); },
         }) {
        // Each change works on its own copy, so the second does not meet the damage of the first.
        HandoverBlock copy = block;
        spoil(copy.data());
        apictl got{};
        got.role = ASF_ROLE_ACCEPTED;
        EXPECT_EQ(readRecords(got, copy, copy.used), kNoMem);
        cmFreeRestored(&got);
    }
}

TEST(HandOverRecords, WriterRefusesWhatItCannotCarry)
{
    struct Case {
        const char *what;
        int32_t role;
        // Runs after fill. As api points into the Records, a change made to a member there is what
        // the writer sees.
        std::function<void(Records &, apictl &)> change;
        int32_t code;
    } cases[] = {
        {"negative environment count", ASF_ROLE_ACCEPTED, [](Records &r, apictl &) { r.env.count = -1; }, -25563},
        {"environment count without names", ASF_ROLE_ACCEPTED, [](Records &r, apictl &) { r.env.names = nullptr; },
         -25563},
        {"response of another form", ASF_ROLE_REQUESTER, [](Records &r, apictl &) { r.resp.form = 3; }, kNoMem},
        {"request of another form", ASF_ROLE_ACCEPTED, [](Records &r, apictl &) { r.conkind.form = -1; }, kNoMem},
        {"list of more texts than a response holds", ASF_ROLE_REQUESTER,
         [](Records &r, apictl &) {
             // The record was built as a status answer and only its form and count are changed.
             // The writer must therefore refuse by the count, before it looks at texts that were
             // not set.
             r.resp.form = 1;
             r.resp.u.list.count = ASF_RESP_MAXTEXTS + 1;
         },
         kNoMem},
        {"records beyond the block", ASF_ROLE_ACCEPTED,
         [](Records &r, apictl &) {
             // Static, because the pointer stored in r.values[0] is still used by writeRecords
             // after this function has returned.
             static std::string big(3000, 'v');
             r.values[0] = big.data();
         },
         kNoMem},
    };
    for (const Case &c : cases) {
        Records recs(c.role);
        apictl api{};
        // fill comes before the change, since some changes would otherwise be overwritten or have
        // no api to act on.
        recs.fill(api, c.role);
        c.change(recs, api);
        HandoverBlock block;
        EXPECT_EQ(writeRecords(api, block), c.code) << c.what;
    }
}

TEST(HandOverRecords, ProcessInformationWithoutItsAuthenticatedPart)
{
    char host[8] = "here", tty[16] = "/dev/pts/3", cwd[8] = "/tmp", authname[8] = "someone";
    // The authenticated ids (1001, 101) differ from the plain ones (1000, 100), so a reader that
    // filled them from the plain ids would be noticed.
    const asfPInfo pinfo = {0, 4711, 0, host, tty, cwd, 1000, 100, 1001, 101, authname};
    HandoverBlock block;
    opbuf *op = opInit(0, 1, block.data(), HO_BLOCK_MAX);
    ASSERT_EQ(savPInfo(op, &pinfo), 0);
    const int32_t used = op->used;
    opTerm(op);
    EXPECT_EQ(slotAt(block.data(), offsetof(asfPInfo, authname)), -1) << "no authenticated name is written";

    // The reader gets just the bytes written, not the whole block, and has to use up all of them.
    op = opInit(0, 1, block.data(), used);
    asfPInfo back{};
    ASSERT_EQ(resPInfo(op, &back), 0);
    EXPECT_EQ(op->used, used);
    opTerm(op);
    EXPECT_EQ(back.pid, 4711);
    EXPECT_EQ(back.uid, 1000);
    // The missing ids come back as -1 rather than 0, which would be the id of root.
    EXPECT_EQ(back.authuid, -1);
    EXPECT_EQ(back.authgid, -1);
    EXPECT_EQ(back.authname, nullptr);
    EXPECT_EQ(handoverText(back.host), "here");
    EXPECT_EQ(handoverText(back.tty), "/dev/pts/3");
    EXPECT_EQ(handoverText(back.cwd), "/tmp");
    frPInfo(&back);

    // A record cut short, or one that carries an authenticated name, is refused.
    auto refused = [&](int32_t n) {
        opbuf *in = opInit(0, 1, block.data(), n);
        asfPInfo got{};
        const int32_t rc = resPInfo(in, &got);
        opTerm(in);
        // Called whatever the result, as a refused record may have left texts in got.
        frPInfo(&got);
        return rc == -1;
    };
    EXPECT_TRUE(refused(static_cast<int32_t>(sizeof(asfPInfo))));   // the record without its texts
    EXPECT_TRUE(refused(used - 4));                                   // the last text without its NUL
    Records recs(ASF_ROLE_ACCEPTED);
    apictl api{};
    recs.fill(api, ASF_ROLE_ACCEPTED);
    op = opInit(0, 1, block.data(), HO_BLOCK_MAX);
    svcexec st{};
    // Called without savBAttr before it, so that the process information starts at offset 0, where
    // refused reads it. It replaces the record written earlier in the same block.
    ASSERT_EQ(savAlAttr(&st, &api, op), 0);
    const int32_t withAuth = op->used;
    opTerm(op);
    // The length is complete here, so the refusal comes from the authenticated name and not from a
    // cut.
    EXPECT_TRUE(refused(withAuth));
}

// ---------------------------------------------------------------------------------------------------
// The pipes
// ---------------------------------------------------------------------------------------------------

class HandOverPipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the layer starts, so that a variable inherited from the environment is
        // not taken for a pipe of this test.
        for (const char *name : {"ASF_G", "ASF_C", "ASF_S", "ASF_L"})
            unsetenv(name);
        ASSERT_EQ(asftest::initLayer(st_), 0);
    }
    void TearDown() override
    {
        for (const char *name : {"ASF_G", "ASF_C", "ASF_S", "ASF_L"})
            unsetenv(name);
        asftest::terminateLayer();
    }

    // A pipe holding bytes, its read end named by name; the read end.
    static int handedPipe(const char *name, const std::string &bytes)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return -1;
        // Nothing reads while this writes, so the bytes must fit into the pipe's buffer or the
        // test would block here.
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // With the last write end closed, a reader gets the end of file after the bytes instead of
        // waiting for more.
        close(ends[1]);
        setenv(name, std::to_string(ends[0]).c_str(), 1);
        // The reader under test is expected to close this descriptor; the number is returned so
        // that a test can check that it did.
        return ends[0];
    }

    // Packs the words in the machine's own byte order, as a process on the same host would write
    // them.
    static std::string words(std::initializer_list<int32_t> list)
    {
        std::string out;
        for (int32_t w : list)
            out.append(reinterpret_cast<const char *>(&w), sizeof w);
        return out;
    }

    svcexec st_{};
};

TEST_F(HandOverPipes, GlobalDataComesBackThroughItsPipe)
{
    asfglbctl *glb = getASFGLBCTL();
    ASSERT_NE(glb, nullptr);
    // Four different values, so that two swapped fields would show.
    glb->limit[0] = 7;
    glb->limit[1] = 8;
    glb->count1 = 11;
    glb->count2 = 12;
    svcexec st{};
    ASSERT_EQ(saveGlobData(&st), 0) << st.asfcode;
    const char *value = std::getenv("ASF_G");
    ASSERT_NE(value, nullptr);
    const int fd = std::atoi(value);
    // If the descriptor were already closed, fcntl would give -1, whose bits include FD_CLOEXEC,
    // and the check would fail as well.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the read end must survive the exec";
    // Wiped so that the values checked below can only have come from the pipe.
    glb->limit[0] = glb->limit[1] = glb->count1 = glb->count2 = 0;

    ASSERT_EQ(getGlobData(&st), 0) << st.asfcode;
    EXPECT_EQ(glb->limit[0], 7);
    EXPECT_EQ(glb->limit[1], 8);
    EXPECT_EQ(glb->count1, 11);
    EXPECT_EQ(glb->count2, 12);
    EXPECT_EQ(std::getenv("ASF_G"), nullptr) << "a later child must not see the variable";
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the pipe is closed once read";
}

TEST_F(HandOverPipes, TakeOverAtInitialisationKeepsTheSavedGlobalData)
{
    // SetUp has already initialised the layer; the take-over has to happen in a first
    // initialisation, so that one is ended before the pipe is made.
    ASSERT_EQ(asftest::terminateLayer(), 0);
    // Seven words of 4 bytes make the 28 that the first word states. The limits, the termination
    // flag and the two counts follow it.
    handedPipe("ASF_G", words({28, 7, 8, 1, 11, 12, 0}));
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    svcreq init;
    ASF_Init(ASF_REQ_INIT, &init);
    static asfProtoEnt allProtocols{{}, -1, {}, -1};
    init.u.init.initflags = ASF_INIT_FIRST | ASF_INIT_TAKEOVER;
    init.u.init.nproto = 1;
    init.u.init.prototab = &allProtocols;
    ASSERT_EQ(ASF_Call(&st, &init), 0) << st.asfcode;
    const asfglbctl *glb = getASFGLBCTL();
    ASSERT_NE(glb, nullptr);
    EXPECT_EQ(glb->limit[0], 7);
    EXPECT_EQ(glb->limit[1], 8);
    EXPECT_EQ(glb->terminated, 1) << "the saved termination flag stands";
    EXPECT_EQ(glb->count1, 11);
    EXPECT_EQ(glb->count2, 12);
}

TEST_F(HandOverPipes, GlobalDataReaderTakesOnlyOneWholeRecordFromAPipe)
{
    const std::string good = words({28, 1, 2, 0, 3, 4, 0});
    struct Case {
        const char *what;
        std::string bytes;
        int32_t code;
    } cases[] = {
        {"whole record", good, 0},
        {"one byte short", good.substr(0, 27), -25597},
        {"one byte more", good + "x", -25597},
        {"empty pipe", "", -25597},
        {"other length word", words({24, 1, 2, 0, 3, 4, 0}), -25597},
    };
    for (const Case &c : cases) {
        // Overwrites the variable for each case; the reader must remove it after a refusal too, as
        // checked below.
        handedPipe("ASF_G", c.bytes);
        svcexec st{};
        EXPECT_EQ(getGlobData(&st), c.code == 0 ? 0 : -1) << c.what;
        EXPECT_EQ(st.asfcode, c.code) << c.what;
        EXPECT_EQ(std::getenv("ASF_G"), nullptr) << c.what;
    }

    // A variable that names no pipe is refused, and a descriptor that is not a pipe is left open.
    char path[] = "/tmp/tsn-handover-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // The name goes at once, while the open descriptor keeps the file usable until it is closed.
    unlink(path);
    // In turn: an open descriptor of a regular file, a number with a letter behind it, a negative
    // number, one too large for an int, and a descriptor number not expected to be open.
    for (const std::string &value : {std::to_string(file), std::string("3x"), std::string("-1"),
                                     std::string("99999999999"), std::string("999")}) {
        setenv("ASF_G", value.c_str(), 1);
        svcexec st{};
        EXPECT_EQ(getGlobData(&st), -1) << value;
        EXPECT_EQ(st.asfcode, -25597) << value;
    }
    // The reader may close only what it has recognised as a pipe; this descriptor belongs to
    // someone else in the process.
    EXPECT_NE(fcntl(file, F_GETFD), -1);
    close(file);
    unsetenv("ASF_G");
    svcexec st{};
    EXPECT_EQ(getGlobData(&st), 0) << "no variable: nothing to take";
}

TEST_F(HandOverPipes, AssociationReaderRefusesABlockThatIsNotWhole)
{
    asfglbctl *glb = getASFGLBCTL();
    // The header is 8 + 16 + 4 = 28 bytes, and its first word states that length. Cases that spoil
    // the length or the state put two new words in front of header.substr(8).
    std::string header = words({28, ASF_ST_ESTABLISHED}) + std::string(16, '\0') + std::string("\0\0\0\0", 4);
    struct Case {
        const char *what;
        std::string bytes;
        int32_t code;
    } cases[] = {
        {"shorter than a header", header.substr(0, 20), -25597},
        {"header of another length", words({24, 1}) + header.substr(8), -25597},
        {"header with a state out of range", words({28, 9}) + header.substr(8), -25597},
        {"larger than a block", header + std::string(HO_BLOCK_MAX, '\0'), -25597},
        {"header alone", header, kNoMem},
        {"records cut short", header + words({44, 0, -1, -1}), kNoMem},
    };
    // The first four cases fail on the header or the total size with -25597. The last two have a
    // good header and fail on the records behind it with kNoMem; there 44 is the 28 bytes of
    // header plus the 16 of the pair of slots.
    for (const Case &c : cases) {
        handedPipe("ASF_C", c.bytes);
        char ctx[2] = {1, 1};
        svcexec st{};
        asfInitReq body{};
        // Without this context the reader would skip the kind and return 0, as the end of this
        // test shows, and none of the blocks would be examined.
        body.reqctx = ctx;
        EXPECT_EQ(getAssocData(ASF_ROLE_REQUESTER, &st, &body), -1) << c.what;
        EXPECT_EQ(st.asfcode, c.code) << c.what;
        EXPECT_EQ(body.ascids[2], nullptr) << c.what;
        // A refused association must not stay in the layer's queue half restored.
        EXPECT_EQ(glb->reqhead, nullptr) << c.what;
        EXPECT_EQ(std::getenv("ASF_C"), nullptr) << c.what;
    }

    // Without a caller context the kind is not taken over, whatever the variable says; a pipe it names
    // is closed and the variable removed, so that no later program takes them.
    setenv("ASF_C", "12345", 1);
    svcexec st{};
    asfInitReq body{};
    // The variable names a descriptor that is not a usable pipe, yet this is no error, because
    // reqctx is null and the kind is not wanted.
    EXPECT_EQ(getAssocData(ASF_ROLE_REQUESTER, &st, &body), 0);
    const int fd = handedPipe("ASF_C", header);
    EXPECT_EQ(getAssocData(ASF_ROLE_REQUESTER, &st, &body), 0);
    EXPECT_EQ(body.ascids[2], nullptr);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(HandOverPipes, HandOverWithoutAssociationsWritesOnlyTheGlobalData)
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    svcreq term;
    ASF_Init(ASF_REQ_TERMINATE, &term);
    // This flag asks the termination to hand over instead of only ending the layer.
    term.u.termflags = 1;
    ASSERT_EQ(ASF_Call(&st, &term), 0) << st.asfcode;
    const char *value = std::getenv("ASF_G");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    EXPECT_EQ(std::getenv("ASF_S"), nullptr);
    EXPECT_EQ(std::getenv("ASF_L"), nullptr);
    const int fd = std::atoi(value);
    // Larger than the record, so that surplus bytes would show up in the count read.
    char data[64];
    const ssize_t n = read(fd, data, sizeof data);
    // No reader of the layer takes this pipe, so the test closes it itself.
    close(fd);
    ASSERT_EQ(n, 28);
    int32_t length;
    std::memcpy(&length, data, sizeof length);
    EXPECT_EQ(length, 28);
    // The layer is gone; the fixture's termination finds nothing to do.
    ASSERT_EQ(asftest::initLayer(st_), 0);
}

TEST_F(HandOverPipes, OnlyOneAssociationOfAKindIsHandedOver)
{
    asfglbctl *glb = getASFGLBCTL();
    alCS *first = alCSalloc(nullptr, ASF_ROLE_REQUESTER, nullptr);
    alCS *second = alCSalloc(nullptr, ASF_ROLE_REQUESTER, nullptr);
    ASSERT_TRUE(first && second);
    // The role is set by hand, since no connect has filled in these associations.
    first->api->role = second->api->role = ASF_ROLE_REQUESTER;
    ASSERT_EQ(addAssoc2Q(first, glb->lock, &glb->reqhead, &glb->reqcount), 0);
    ASSERT_EQ(addAssoc2Q(second, glb->lock, &glb->reqhead, &glb->reqcount), 0);
    svcexec st{};
    // A kind has a single variable, ASF_C for requesters, so two queued requesters cannot both be
    // passed on. The call must fail before it sets the variable.
    EXPECT_EQ(saveAssocData(ASF_ROLE_REQUESTER, &st), -1);
    EXPECT_EQ(st.asfcode, -25548);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    // Each association leaves the queue before it is freed; otherwise the termination in TearDown
    // would find freed memory in the queue.
    for (alCS *assoc : {second, first}) {
        ASSERT_EQ(delAssocInQ(glb->lock, &glb->reqhead, assoc, &glb->reqcount), 0);
        alCSfree(assoc);
    }
}

}  // namespace
