// Server-driven file transfer: the FILE requests a server sends in the middle of its reply (open, read,
// write, close of a client file) and the client's answers, byte for byte; reads bounded whatever the
// server asks, sizes and offsets checked, one file open at a time, and only files the running statement
// named, created without following links and without wide permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "int8.h"
#include "sqlhdr.h"
#include "sqli/statement/filexfer.h"
#include "sqli/protocol/replyloop.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

using scripted::kEot;
constexpr int kFile = 98;
constexpr int kWriteOnlyTruncate = SQ_FMODE_WRONLY | SQ_FMODE_TRUNC;

Bytes int8_bytes(int64_t value)
{
    tsn_int8_t wide{};
    int8cvtsnm_off_t(value, &wide);
    unsigned char stored[10];
    stint8(&wide, stored);
    return Bytes(stored, stored + sizeof stored);
}

// A file contents of n bytes that tell their positions apart.
std::string filePattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    return bytes;
}

std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

Wire error_answer(int code)
{
    return Wire().i16(13).i16(code).i16(0).i16(0).i16(0).i16(kEot);
}

class FileTransfer : public ::testing::Test {
protected:
    FileTransfer()
    {
        char dir[] = "/tmp/filexferXXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    ~FileTransfer() override
    {
        sqlitcb *block = session.block();
        if (block->transfer.fd >= 0)
            ::close(block->transfer.fd);
        block->transfer.fd = -1;
        _sqfx_statement_texts(nullptr, block);
        std::system(("rm -rf " + dir_).c_str());
    }

    std::string path(const std::string &leaf) const { return dir_ + "/" + leaf; }

    // The statement now running names these files.
    void statement_names(const std::vector<std::string> &paths)
    {
        text_ = "unload to";
        for (const std::string &p : paths)
            text_ += " '" + p + "'";
        char *texts[] = {text_.data(), nullptr};
        _sqfx_statement_texts(texts, session.block());
    }

    Wire open_request(const std::string &name, int mode, int64_t offset = 0, int permissions = 0666) const
    {
        Wire w;
        w.i16(kFile).i16(SQ_FILE_OPEN).str(name).i32(permissions).i32(mode);
        if (wide_file_)
            w.raw(int8_bytes(offset));
        else
            w.i32(static_cast<int32_t>(offset));
        return w.i16(kEot);
    }
    Wire read_request(uint32_t buffer, int64_t wanted) const
    {
        Wire w;
        w.i16(kFile).i16(SQ_FILE_READ);
        if (wide_file_)
            w.i32(static_cast<int32_t>(buffer));
        else
            w.i16(static_cast<int>(buffer));
        if (wide_read_)
            w.raw(int8_bytes(wanted));
        else
            w.i32(static_cast<int32_t>(wanted));
        return w.i16(kEot);
    }
    static Wire close_request() { return Wire().i16(kFile).i16(SQ_FILE_CLOSE).i16(kEot); }
    static Wire write_request(const std::vector<std::string> &items, int end = kEot)
    {
        Wire w;
        w.i16(kFile).i16(SQ_FILE_WRITE);
        for (const std::string &item : items)
            w.i16(107).i16(static_cast<int>(item.size())).padded(item);
        return w.i16(end);
    }

    void wide(bool file, bool read)
    {
        wide_file_ = file;
        wide_read_ = read;
        session.set_capability(1, file ? 0x02 : 0);
        session.set_capability(5, read ? 0x20 : 0);
    }

    // Runs one reply made of FILE requests, each answered before the next: exchanges[i] is the i-th
    // request and the answer expected to it. The reply ends with the end of transmission.
    void run(const std::vector<std::pair<Wire, Wire>> &exchanges)
    {
        Bytes request = Wire().i16(kEot);
        for (const auto &[file_request, answer] : exchanges) {
            session.peer().expect(request).reply(file_request);
            request = answer;
        }
        session.peer().expect(request).reply(Wire().i16(kEot));
        sqcursor record{};
        _sqr_messages(&record, 0, session.block());
        EXPECT_TRUE(session.peer().done());
    }

    scripted::Session session;
    std::string dir_;
    std::string text_;
    bool wide_file_ = false;
    bool wide_read_ = false;
};

TEST_F(FileTransfer, WriteItemsOfAtMost32767BytesMakeTheWholeFile)
{
    const std::string target = path("out.unl");
    statement_names({target});
    const std::string contents = filePattern(70000);
    std::vector<std::string> items;
    for (size_t at = 0; at < contents.size(); at += 32767)
        items.push_back(contents.substr(at, 32767));
    run({{open_request(target, kWriteOnlyTruncate), Wire().i16(kEot)},
         {write_request(items), Wire().i16(107).i32(70000).i16(kEot)},
         {close_request(), Wire().i16(kEot)}});
    EXPECT_EQ(fileContents(target), contents);
    EXPECT_EQ(session.block()->transfer.fd, -1);
}

// The total is what was asked for, or what is left when the request is -1 or larger than the rest.
TEST_F(FileTransfer, ReadFromTheStartOffsetGoesOutInBufferSizedChunks)
{
    const std::string source = path("in.unl");
    const std::string contents = filePattern(5000);
    spit(source, contents);
    statement_names({source});
    struct Case {
        int64_t wanted;
        size_t total;
    } cases[] = {{-1, 4000}, {0x80000000LL, 4000}, {9999, 4000}, {1030, 1030}, {0, 0}};
    for (const Case &c : cases) {
        session.peer().reset();
        Wire answer;
        answer.i16(106).i32(static_cast<int32_t>(c.total));
        for (size_t at = 1000; at < 1000 + c.total; at += 1024) {
            std::string chunk = contents.substr(at, std::min<size_t>(1024, 1000 + c.total - at));
            answer.i16(106).i16(static_cast<int>(chunk.size())).padded(chunk);
        }
        run({{open_request(source, SQ_FMODE_RDONLY, 1000), Wire().i16(kEot)},
             {read_request(1024, c.wanted), answer.i16(kEot)}});
    }
}

TEST_F(FileTransfer, OddChunkIsPaddedAndWideFieldsFollowTheCapabilities)
{
    wide(true, true);
    const std::string source = path("odd.unl");
    spit(source, "abc");
    statement_names({source});
    run({{open_request(source, SQ_FMODE_RDONLY), Wire().i16(kEot)},
         {read_request(16, 3), Wire().i16(106).raw(int8_bytes(3)).i16(106).i32(3).padded("abc").i16(kEot)}});
}

// Whatever buffer the server names, the client reads in pieces of a bounded size.
TEST_F(FileTransfer, ReadAllocatesABoundedBufferWhateverTheServerAsks)
{
    wide(true, false);
    const std::string source = path("big.unl");
    const std::string contents = filePattern(70000);
    spit(source, contents);
    statement_names({source});
    Wire answer;
    answer.i16(106).i32(70000);
    for (size_t at = 0; at < contents.size(); at += 65536) {
        std::string chunk = contents.substr(at, 65536);
        answer.i16(106).i32(static_cast<int32_t>(chunk.size())).padded(chunk);
    }
    run({{open_request(source, SQ_FMODE_RDONLY), Wire().i16(kEot)},
         {read_request(0xFFFFFFFFu, -1), answer.i16(kEot)}});
}

// Sizes and offsets from the server are checked; a refused open leaves the file that is open as it was.
TEST_F(FileTransfer, OutOfRangeOffsetsAndSizesAreRefused)
{
    wide(true, true);
    const std::string first = path("first.unl");
    const std::string second = path("second.unl");
    spit(first, "0123456789");
    statement_names({first, second});
    // An INT8 of magnitude 2^63 (sign, low word, high word): no file offset holds it.
    const Bytes huge = Wire().i16(1).i32(0).i32(INT32_MIN);
    Wire huge_offset;
    huge_offset.i16(kFile).i16(SQ_FILE_OPEN).str(second).i32(0600).i32(kWriteOnlyTruncate).raw(huge).i16(kEot);
    Wire huge_read;
    huge_read.i16(kFile).i16(SQ_FILE_READ).i32(64).raw(huge).i16(kEot);
    run({{open_request(first, SQ_FMODE_RDONLY, 2), Wire().i16(kEot)},
         {huge_offset, error_answer(-1284)},
         {open_request(second, kWriteOnlyTruncate, -5), error_answer(EINVAL)},
         {huge_read, Wire().i16(106).i16(13).i16(-1284).i16(0).i16(0).i16(0).i16(kEot)},
         {read_request(64, -7), Wire().i16(106).i16(13).i16(-408).i16(0).i16(0).i16(0).i16(kEot)},
         {read_request(0, -1), error_answer(-408)},
         {read_request(64, 3), Wire().i16(106).raw(int8_bytes(3)).i16(106).i32(3).padded("234").i16(kEot)}});
    struct stat st {};
    EXPECT_NE(::stat(second.c_str(), &st), 0) << "a refused open creates nothing";
}

TEST_F(FileTransfer, SecondOpenClosesTheFirstAndReadsTheSecond)
{
    const std::string first = path("a.unl");
    const std::string second = path("b.unl");
    spit(first, "first file");
    spit(second, "second");
    statement_names({first, second});
    session.peer()
        .expect(Wire().i16(kEot))
        .reply(open_request(first, SQ_FMODE_RDONLY))
        .expect(Wire().i16(kEot))
        .reply(open_request(second, SQ_FMODE_RDONLY));
    session.peer().expect(Wire().i16(kEot)).reply(read_request(64, -1));
    session.peer()
        .expect(Wire().i16(106).i32(6).i16(106).i16(6).padded("second").i16(kEot))
        .reply(Wire().i16(kEot));
    sqcursor record{};
    _sqr_messages(&record, 0, session.block());
    EXPECT_TRUE(session.peer().done());
    EXPECT_GE(session.block()->transfer.fd, 0);
    EXPECT_EQ(std::string(session.block()->transfer_file), second);
    // Only one descriptor of the transfer is open: the second; the first went with its replacement.
    int open_files = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::string(target) == first || std::string(target) == second)
            ++open_files;
    }
    EXPECT_EQ(open_files, 1);
}

TEST_F(FileTransfer, WithoutAnOpenFileReadAndWriteAnswerNineAndStayInStep)
{
    run({{read_request(64, -1), error_answer(9)},
         {write_request({"dropped", "bytes"}), error_answer(9)},
         {close_request(), Wire().i16(kEot)},
         {Wire().i16(kFile).i16(7), Wire().i16(0).i16(kEot)}});
    EXPECT_EQ(session.block()->transfer.fd, -1);

    // A caller that has read the FILE code itself gets the same answer through the public entry.
    session.peer().reset();
    session.peer().reply(read_request(64, -1));
    _iputint(kEot, session.pipe());
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    ASSERT_EQ(_igetint(session.pipe()), kFile);
    pl_sqli_file_to_file(session.block());
    EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(Wire().i16(kEot).raw(error_answer(9))));
}

TEST_F(FileTransfer, OnlyFilesTheStatementNamedAreOpened)
{
    const std::string named = path("named.unl");
    const std::string other = path("other.unl");
    statement_names({named});
    run({{open_request(other, kWriteOnlyTruncate), error_answer(EACCES)},
         {open_request("/etc/passwd", SQ_FMODE_RDONLY), error_answer(EACCES)},
         {open_request(named + std::string(1, '\0') + "x", kWriteOnlyTruncate), error_answer(EACCES)}});
    struct stat st {};
    EXPECT_NE(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(session.block()->transfer.fd, -1);
}

TEST_F(FileTransfer, CreatedFilesAreOwnerOnlyAndLinksAreNotFollowed)
{
    const std::string created = path("new.unl");
    const std::string victim = path("victim");
    const std::string link = path("link.unl");
    spit(victim, "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    statement_names({created, link});
    run({{open_request(link, kWriteOnlyTruncate), error_answer(ELOOP)},
         {open_request(created, kWriteOnlyTruncate, 0, 0666), Wire().i16(kEot)}});
    EXPECT_EQ(fileContents(victim), "keep me");
    struct stat st {};
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTransfer, RequestWithoutItsClosingCodeIsMalformed)
{
    const std::string target = path("x.unl");
    statement_names({target});
    Wire missing_end;
    missing_end.i16(kFile).i16(SQ_FILE_OPEN).str(target).i32(0600).i32(kWriteOnlyTruncate).i32(0).i16(kEot + 2);
    run({{missing_end, error_answer(-408)}});
    EXPECT_EQ(session.block()->transfer.fd, -1);
}

TEST_F(FileTransfer, ServerStatusEndingAWriteIsItsAnswer)
{
    const std::string target = path("w.unl");
    statement_names({target});
    run({{open_request(target, kWriteOnlyTruncate), Wire().i16(kEot)},
         {Wire().raw(write_request({"abc"}, 13)).i16(-77), error_answer(-77)},
         {write_request({"defg"}), Wire().i16(107).i32(7).i16(kEot)}});
    EXPECT_EQ(fileContents(target), "abcdefg");
}

TEST(FileTransferModes, ModeBitsBecomeLocalOpenFlags)
{
    struct Case {
        int mode;
        int flags;
    } cases[] = {
        {0, O_RDONLY},
        {SQ_FMODE_RDONLY, O_RDONLY},
        {SQ_FMODE_WRONLY, O_WRONLY | O_CREAT},
        {SQ_FMODE_RDWR, O_RDWR | O_CREAT},
        {SQ_FMODE_RDONLY | SQ_FMODE_WRONLY, O_RDONLY},
        {SQ_FMODE_WRONLY | SQ_FMODE_TRUNC, O_WRONLY | O_CREAT | O_TRUNC},
        {SQ_FMODE_RDWR | SQ_FMODE_APPEND, O_RDWR | O_CREAT | O_APPEND},
        {SQ_FMODE_WRONLY | SQ_FMODE_EXCL, O_WRONLY | O_CREAT | O_EXCL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conv_to_system(c.mode), c.flags) << "mode " << c.mode;
}

}  // namespace
