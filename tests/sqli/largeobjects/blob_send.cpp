// Sending BYTE and TEXT inputs: a statement with a locator input puts BLOBSEND and the value's segments
// between its BIND list and EXECUTE; values are cut into segments of 1024 bytes (an odd one padded, the
// last of length 0) from memory, files, the program's functions and file host variables; NULL inputs
// send nothing; a source that fails ends its value with XFERABORT.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "locator.h"
#include "sqli/largeobjects/blob.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

using scripted::kBlobData;
// Takes the place of the remaining segments and of the end segment when a value cannot be
// finished.
constexpr int kXferAbort = 40;
constexpr int kBlobSend = 41;

// Starts 1, 14, 27 and runs through all 256 byte values before it repeats, since 13 is odd. Zero
// bytes therefore occur within the longer values, and a sender that treated them as text would
// stop short.
std::string sentPattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 13 + 1);
    return bytes;
}

// The segments of a value: pieces of at most 1024 bytes, then the end segment.
Wire sentSegments(const std::string &value)
{
    // Works out the expected bytes apart from the code under test: 2500 bytes give pieces of 1024,
    // 1024 and 452, and an empty value gives the end segment alone.
    Wire w;
    for (size_t at = 0; at < value.size(); at += 1024) {
        std::string piece = value.substr(at, 1024);
        w.i16(kBlobData).i16(static_cast<int>(piece.size())).padded(piece);
    }
    return w.i16(kBlobData).i16(0);
}

// The locator points into the caller's string and copies nothing, so the string must outlive the
// send and keep its size. The size of the value and the size of the buffer are set alike; a test
// that wants them to differ changes one afterwards.
loc_t memory_locator_over(std::string &bytes)
{
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer = bytes.data();
    loc.data.mem.buffer_size = static_cast<int32_t>(bytes.size());
    loc.size = static_cast<int32_t>(bytes.size());
    loc.sql_type = SQLT_BYTE;
    return loc;
}

// The item refers to the caller's locator, which is why tests can read the results back from it
// after the send. sqlind stays null, so unless a test sets it the locator's own indicator decides
// about NULL.
sqlvar_struct locator_item(loc_t *loc)
{
    sqlvar_struct item{};
    item.sqltype = CTYPE_LOCATOR;
    item.sqllen = sizeof(loc_t);
    item.sqldata = reinterpret_cast<char *>(loc);
    return item;
}

class BlobSend : public StmtTest {
protected:
    // Sends the inputs as a statement's BYTE/TEXT values would go (count of them non-NULL), then flushes.
    int send(std::vector<sqlvar_struct> items, int count)
    {
        // The count becomes the number behind BLOBSEND. It is passed separately from the items
        // because NULL inputs are in the list but are not counted.
        block()->blob_input_count = count;
        int result = _sqs_blobs(nullptr, nullptr, block(), 0, items.data(), static_cast<int>(items.size()));
        // Pushes out what is still in the send buffer, without which the peer would miss the last
        // part. The result is taken first, so a failed value is flushed and inspected as well.
        _iflushbuff(session.pipe());
        return result;
    }
    std::string temp_file(const std::string &contents)
    {
        char name[] = "/tmp/blobsendXXXXXX";
        // mkstemp creates the file and puts its real name in the array; the descriptor is closed
        // at once because the contents are written through a stream.
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        std::ofstream(name, std::ios::binary) << contents;
        files_.push_back(name);
        return name;
    }
    // Removes the files after a failed test too, since each name is recorded as soon as its file
    // is written.
    ~BlobSend() override
    {
        for (const std::string &f : files_)
            std::remove(f.c_str());
    }
    std::vector<std::string> files_;
};

// The whole road: the value goes out after the BIND list and before EXECUTE, in a fresh send buffer.
TEST_F(BlobSend, StatementWithALocatorInputSendsItsSegmentsBeforeExecute)
{
    const std::string text = "insert into t values (?)";
    std::string value = sentPattern(2500);
    loc_t loc = memory_locator_over(value);
    sqlvar_struct item = locator_item(&loc);
    Wire bind;
    // The BIND list holds 56 zero bytes in place of the value, the size of a descriptor; the bytes
    // of the value come only after BLOBSEND.
    bind.i16(5).i16(1).i16(SQLT_BYTE).i16(0).i16(0).zeros(56);
    // A single request with one end marker at its close: the value travels inside it, and no reply
    // is awaited between BIND and EXECUTE.
    peer()
        .expect(Wire()
                    .raw(command_item(text, 1))
                    .i16(22)
                    .raw(bind)
                    .i16(kBlobSend)
                    .i16(1)
                    .raw(sentSegments(value))
                    .i16(7)
                    .i16(11)
                    .i16(kEot))
        .reply(Wire().raw(describe_item(6, 7, 0, {}, "")).raw(done_item(0, 1)).i16(kEot));
    sqstmt record{};
    char *texts[] = {const_cast<char *>(text.c_str()), nullptr};
    EXPECT_EQ(sqli_stmt(1, &record, texts, 1, &item, nullptr, nullptr, nullptr, nullptr, -1, 0, 0), 0);
    EXPECT_TRUE(peer().done());
    // 1024 + 1024 + 452: the bytes of the value, without segment headers or the end segment.
    EXPECT_EQ(loc.transfer_count, 2500);
    EXPECT_EQ(loc.size, 2500);
    EXPECT_EQ(block()->request_under_way, 0);
}

TEST_F(BlobSend, MemoryValuesAreCutIntoSegmentsOf1024Bytes)
{
    // The lengths include the closing 0. A value of exactly 1024 bytes gives one full segment and
    // no empty one besides the end, and an empty value still sends its end segment.
    struct Case {
        size_t size;
        std::vector<int> lengths;
    } cases[] = {
        {2500, {1024, 1024, 452, 0}},
        {1024, {1024, 0}},
        {3, {3, 0}},
        {0, {0}},
    };
    for (const Case &c : cases) {
        peer().reset();
        std::string value = sentPattern(c.size);
        loc_t loc = memory_locator_over(value);
        ASSERT_EQ(send({locator_item(&loc)}, 1), 0) << c.size;
        Wire expected;
        expected.i16(kBlobSend).i16(1);
        size_t at = 0;
        for (int length : c.lengths) {
            // For the closing length 0, at equals the size of the value; substr allows that
            // position and returns an empty string.
            expected.i16(kBlobData).i16(length).padded(value.substr(at, static_cast<size_t>(length)));
            at += static_cast<size_t>(length);
        }
        EXPECT_EQ(scripted::hex(peer().sent()), scripted::hex(expected)) << c.size;
    }
}

// The segments start in a fresh buffer, and a full segment is flushed at once.
TEST_F(BlobSend, FullSegmentIsFlushedBeforeTheEndSegment)
{
    std::string value = sentPattern(1024);
    loc_t loc = memory_locator_over(value);
    ASSERT_EQ(send({locator_item(&loc)}, 1), 0);
    // sends() keeps the buffers apart, where sent() joins them, so the flush points can be
    // checked: the header alone, the full segment, then the end segment.
    const auto &buffers = peer().sends();
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(scripted::hex(buffers[0]), scripted::hex(Wire().i16(kBlobSend).i16(1)));
    EXPECT_EQ(scripted::hex(buffers[1]), scripted::hex(Wire().i16(kBlobData).i16(1024).raw(value)));
    EXPECT_EQ(scripted::hex(buffers[2]), scripted::hex(Wire().i16(kBlobData).i16(0)));
}

TEST_F(BlobSend, NullInputsSendNothingAndNoCountSendsNoHeader)
{
    // Shows the two ways to mark an input NULL, by the indicator inside the locator and by the
    // item's sqlind. Both of these have a usable buffer, so only the mark keeps them from being
    // sent.
    std::string value = "abc";
    loc_t null_loc = memory_locator_over(value);
    null_loc.indicator = -1;
    loc_t indicated = memory_locator_over(value);
    int16_t minus_one = -1;
    sqlvar_struct indicated_item = locator_item(&indicated);
    indicated_item.sqlind = &minus_one;
    loc_t present = memory_locator_over(value);
    ASSERT_EQ(send({locator_item(&null_loc), indicated_item, locator_item(&present)}, 1), 0);
    EXPECT_EQ(scripted::hex(peer().sent()), scripted::hex(Wire().i16(kBlobSend).i16(1).raw(sentSegments(value))));

    peer().reset();
    // With a count of 0 not even the BLOBSEND header goes out.
    ASSERT_EQ(send({locator_item(&null_loc)}, 0), 0);
    EXPECT_TRUE(peer().sent().empty());
}

TEST_F(BlobSend, FilesAndFileHostVariablesSendTheirContents)
{
    const std::string contents = sentPattern(1500);
    std::string name = temp_file(contents);
    loc_t by_name{};
    by_name.kind = LOCFNAME;
    by_name.data.file.file_name = name.data();
    by_name.size = 0;
    by_name.open_flags = LOC_USEALL;  // the whole file, whatever size says
    std::string host_name = temp_file("host variable file");
    sqlvar_struct file_item{};
    file_item.sqltype = CTYPE_FILE;
    // The length includes the terminating zero of the name.
    file_item.sqllen = static_cast<int32_t>(host_name.size() + 1);
    file_item.sqldata = host_name.data();
    ASSERT_EQ(send({locator_item(&by_name), file_item}, 2), 0);
    // One header covers both values. They follow in the order of the items, each closed by its own
    // end segment; the 1500 bytes go as 1024 and 476.
    EXPECT_EQ(scripted::hex(peer().sent()),
              scripted::hex(Wire().i16(kBlobSend).i16(2).raw(sentSegments(contents)).raw(sentSegments("host variable file"))));
    EXPECT_EQ(by_name.data.file.file_descriptor, -1);
    // The size, 0 before the send, now holds the number of bytes found in the file.
    EXPECT_EQ(by_name.size, 1500);
}

// A plain function pointer carries no state of its own, so the number of reads is kept here and
// each test that uses it must set it back to 0.
int g_reads = 0;
int read_twice_then_fail(loc_t *, char *buffer, int length)
{
    // Two reads fill their buffers completely and the third fails, so the failure comes when
    // segments are already on their way.
    if (++g_reads > 2)
        return -7;
    std::string(static_cast<size_t>(length), 'x').copy(buffer, static_cast<size_t>(length));
    return length;
}
int open_ok(loc_t *, int, int) { return 0; }
int close_ok(loc_t *) { return 0; }

TEST_F(BlobSend, FailingSourceEndsItsValueWithXferAbort)
{
    g_reads = 0;
    loc_t user{};
    user.kind = LOCUSER;
    user.size = -1;
    user.open_fn = open_ok;
    user.read_fn = read_twice_then_fail;
    user.close_fn = close_ok;
    // The send returns -454 for the failed read function, and the function's own result, -7, is
    // kept in sqlerrd[1].
    EXPECT_EQ(send({locator_item(&user)}, 1), -454);
    EXPECT_EQ(sqlca.sqlcode, -454);
    EXPECT_EQ(sqlca.sqlerrd[1], -7);
    const std::string full(1024, 'x');
    // Segments already sent cannot be taken back. XFERABORT follows them directly, with no end
    // segment, so a value cut short cannot pass for a complete one.
    EXPECT_EQ(scripted::hex(peer().sent()),
              scripted::hex(Wire()
                                .i16(kBlobSend)
                                .i16(1)
                                .i16(kBlobData)
                                .i16(1024)
                                .raw(full)
                                .i16(kBlobData)
                                .i16(1024)
                                .raw(full)
                                .i16(kXferAbort)));

    peer().reset();
    session.clear();
    sqlvar_struct missing{};
    missing.sqltype = CTYPE_FILE;
    std::string nowhere = "/nonexistent/dir/file";
    missing.sqldata = nowhere.data();
    // This source fails before its first byte, but the header is out by then, so the abort follows
    // it at once.
    EXPECT_EQ(send({missing}, 1), -461);
    EXPECT_EQ(scripted::hex(peer().sent()), scripted::hex(Wire().i16(kBlobSend).i16(1).i16(kXferAbort)));
    EXPECT_EQ(block()->request_under_way, 0);
}

TEST_F(BlobSend, BadLocatorKindAndMemorySizeAreRefused)
{
    std::string value = "abc";
    loc_t bad_kind = memory_locator_over(value);
    bad_kind.kind = 9;
    EXPECT_EQ(send({locator_item(&bad_kind)}, 1), -450);
    peer().reset();
    session.clear();
    loc_t too_long = memory_locator_over(value);
    // Four bytes claimed from a buffer of three: the value is refused before any of it is sent,
    // and its place is closed with XFERABORT.
    too_long.size = 4;  // more than the buffer holds
    EXPECT_EQ(send({locator_item(&too_long)}, 1), -451);
    EXPECT_EQ(scripted::hex(peer().sent()), scripted::hex(Wire().i16(kBlobSend).i16(1).i16(kXferAbort)));
}

}  // namespace
}  // namespace stmttest
