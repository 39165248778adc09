// Receiving one BYTE/TEXT column: the client asks for the value by its receivedBlobDescriptor (statement id,
// BLOBGET, end) and takes its segments into a memory locator (allocated by the runtime when asked), a
// named file or a file host variable; too small a buffer is refused or, for a marked value, truncated
// with the stream kept in step; NULL values; the close replies and errors that end the exchange; TEXT
// converted piece by piece.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "genlib/locale/rirenv.h"
#include "locator.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob.h"
#include "tests/sqli/support/scripted_peer.h"
#include "zodado/conversion/glcv.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

using scripted::kBlobData;
using scripted::kEot;
// The id the fixture puts in its cursor and expects back in the request; the two must agree or the
// scripted exchange does not match.
constexpr int kReceiveStatementId = 5;

// Builds the descriptor a row would carry for the value. The bounds are 1 and length, so a value
// of 300 bytes runs from 1 to 300; the NULL cases pass length 0 together with TBLOB_NULL. The same
// bytes serve twice: as the argument of the receive and as the part of the request the peer
// expects.
Bytes receivedBlobDescriptor(int32_t length, int flags = 0)
{
    tblob stored{};
    stored.tb_start = 1;
    stored.tb_end = length;
    stored.tb_flags = static_cast<int16_t>(flags);
    Bytes bytes(TBLOB_SIZE);
    tblobstore(&stored, bytes.data());
    return bytes;
}

// Letters A to W repeated with a period of 23. Neither 256 nor 1024 is a multiple of 23, so a
// second segment stored at the wrong place shows: byte 256 of the value is 'D' (256 % 23 = 3), not
// 'A'.
std::string receivedPattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    return bytes;
}

// One segment as the server sends it. The length counts the value's own bytes and not the pad
// byte, so "abc" goes out with length 3 and the receiver has to skip the padding itself.
Wire segment(const std::string &bytes)
{
    return Wire().i16(kBlobData).i16(static_cast<int>(bytes.size())).padded(bytes);
}

// Reads in binary mode so that each byte is compared as stored. A file that cannot be opened also
// gives an empty string, so a result of "" does not by itself show that the file exists.
std::string receivedFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test its own scripted session, cursor and temporary directory. A test scripts the
// peer first, then receives, then checks the locator, the indicator and sqlca; the script has to
// be in place before the receive because the reply is read within that call.
class BlobReceive : public ::testing::Test {
protected:
    BlobReceive()
    {
        cursor.stmt_id = kReceiveStatementId;
        char dir[] = "/tmp/blobrecvXXXXXX";
        // mkdtemp writes the chosen name over the X's, so the array must be writable and is copied
        // to dir_ only after the call.
        EXPECT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    // Runs even when an ASSERT has left the test early, so files made under dir_ go away with it.
    ~BlobReceive() override { std::system(("rm -rf " + dir_).c_str()); }

    // The descriptor goes back to the server byte for byte as the row delivered it, between code
    // 38 and the end marker.
    Wire request(const Bytes &desc) const { return Wire().i16(4).i16(kReceiveStatementId).i16(38).raw(desc).i16(kEot); }

    // The descriptor is taken by value because _sqg_blob wants a writable pointer: the call works
    // on a copy, and the caller's bytes stay as they were for the expected request. Its length is
    // passed as it is, which lets a test hand over a descriptor of the wrong size.
    int receive(Bytes desc, loc_t &loc, int type = SQLT_BYTE)
    {
        return _sqg_blob(reinterpret_cast<char *>(desc.data()), type, static_cast<int>(desc.size()), &loc,
                         &indicator, session.block(), &cursor);
    }

    std::string path(const std::string &leaf) const { return dir_ + "/" + leaf; }

    scripted::Session session;
    sqcursor cursor{};
    // Starts at 99, which none of the expected outcomes uses (0 for a whole value, 1 for a
    // truncated one, -1 for NULL), so an indicator the receive did not touch can be told apart.
    int16_t indicator = 99;
    std::string dir_;
};

TEST_F(BlobReceive, RuntimeAllocatesTheMemoryBufferWhenAskedTo)
{
    const std::string value = receivedPattern(300);
    const Bytes desc = receivedBlobDescriptor(300);
    // The 300 bytes come as segments of 256 and 44; the segment of length 0 ends the value and
    // kEot ends the reply.
    session.peer().expect(request(desc)).reply(
        Wire().raw(segment(value.substr(0, 256))).raw(segment(value.substr(256))).i16(kBlobData).i16(0).i16(kEot));
    loc_t loc{};
    loc.kind = LOCMEMORY;
    // LOC_ALLOC in buffer_size is the request to allocate; after the receive the same field holds
    // the real size, 300.
    loc.data.mem.buffer_size = LOC_ALLOC;
    // ASSERT and not EXPECT, because the checks below read through the buffer pointer, which a
    // failed receive need not have set.
    ASSERT_EQ(receive(desc, loc), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(loc.indicator, 0);
    EXPECT_EQ(loc.size, 300);
    EXPECT_EQ(loc.sql_type, SQLT_BYTE);
    EXPECT_EQ(loc.data.mem.buffer_size, 300);
    // The flag tells the program that the buffer came from the runtime; here the test takes it
    // over and frees it at the end.
    EXPECT_EQ(loc.data.mem.memory_flags & LOC_RTALLOC, static_cast<uint32_t>(LOC_RTALLOC));
    EXPECT_EQ(std::string(loc.data.mem.buffer, 300), value);
    EXPECT_EQ(session.block()->request_under_way, 0);
    std::free(loc.data.mem.buffer);
}

TEST_F(BlobReceive, TooSmallABufferIsRefusedWithTheSizeNeeded)
{
    char buffer[100];
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer = buffer;
    loc.data.mem.buffer_size = sizeof buffer;
    // No exchange is scripted, since the size in the descriptor already decides: 300 bytes do not
    // fit in 100. The locator's indicator then reports the size needed, while sqlcode carries the
    // error.
    EXPECT_EQ(receive(receivedBlobDescriptor(300), loc), -1);
    EXPECT_EQ(sqlca.sqlcode, -451);
    EXPECT_EQ(loc.indicator, 300);
    EXPECT_TRUE(session.peer().sends().empty()) << "nothing is asked for";
}

// A value the server marked may go into a buffer of 112 bytes or more: what does not fit is cut, and
// the rest of the value is read off so that the reply stays in step.
TEST_F(BlobReceive, MarkedValueIsTruncatedIntoASmallerBufferAndTheStreamStaysInStep)
{
    const std::string value = receivedPattern(300);
    const Bytes desc = receivedBlobDescriptor(300, TBLOB_BLOBFLAG);
    // The first segment of 200 bytes already overflows the 120-byte buffer, so the cut falls
    // inside it and the whole second segment has to be read and dropped before the end segment and
    // the code 10 can be reached.
    session.peer().expect(request(desc)).reply(
        Wire().raw(segment(value.substr(0, 200))).raw(segment(value.substr(200))).i16(kBlobData).i16(0).i16(10).i16(kEot));
    char buffer[120] = {};
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer = buffer;
    loc.data.mem.buffer_size = sizeof buffer;
    // Truncation counts as success here: the result is 0 and the indicator is 1, though sqlcode is
    // still -451. The refusal of an unmarked value gives the same sqlcode with a result of -1, so
    // the sqlcode alone does not tell the two apart.
    EXPECT_EQ(receive(desc, loc), 0);
    EXPECT_EQ(indicator, 1);
    EXPECT_EQ(sqlca.sqlcode, -451);
    EXPECT_NE(loc.open_flags & LOC_DESCFLAG, 0u);
    EXPECT_TRUE(session.peer().done());
    // The code 10 behind the end segment sets this flag, which shows that the reply was read in
    // step beyond the part that was cut.
    EXPECT_NE(cursor.flags & SQC_SERVERCLOSED, 0u);
}

// Program functions that cut the value short after its first piece (they lower the size the value may
// reach), and that can or cannot close.
int write_then_shrink(loc_t *loc, char *, int length)
{
    // Returning the full length says that the piece was taken, so the write itself is no failure.
    // It is the lowered size that makes the value count as truncated: after the first 100 of 200
    // bytes the limit is 1.
    loc->size = 1;
    return length;
}
// A negative result from the close function surfaces as sqlcode -453.
int close_fails(loc_t *) { return -3; }
int close_succeeds(loc_t *) { return 0; }
int open_succeeds(loc_t *, int, int) { return 0; }

// A truncated value counts only when its locator closes: a close that fails fails the receive.
TEST_F(BlobReceive, TruncatedValueWhoseLocatorCannotCloseFails)
{
    // Both cases cut the value in the same way and differ only in the close function. When the
    // close fails, the expected indicator is still 99: the receive leaves it unset, and -453 takes
    // the place of -451.
    struct Case {
        int (*close_fn)(loc_t *);
        int result;
        int16_t indicator;
        int32_t sqlcode;
    } cases[] = {
        {close_succeeds, 0, 1, -451},
        {close_fails, -1, 99, -453},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, so the script, the session and the indicator are put back
        // before each; otherwise a result left by the first case could satisfy the second.
        session.peer().reset();
        session.clear();
        indicator = 99;
        const std::string value = receivedPattern(200);
        const Bytes desc = receivedBlobDescriptor(200);
        session.peer().expect(request(desc)).reply(Wire()
                                                       .raw(segment(value.substr(0, 100)))
                                                       .raw(segment(value.substr(100)))
                                                       .i16(kBlobData)
                                                       .i16(0)
                                                       .i16(kEot));
        loc_t loc{};
        // With LOCUSER the value passes through the program's own open, write and close functions,
        // so the locator needs no buffer.
        loc.kind = LOCUSER;
        loc.open_fn = open_succeeds;
        loc.write_fn = write_then_shrink;
        loc.close_fn = c.close_fn;
        EXPECT_EQ(receive(desc, loc), c.result) << c.sqlcode;
        EXPECT_EQ(indicator, c.indicator) << c.sqlcode;
        EXPECT_EQ(sqlca.sqlcode, c.sqlcode);
        EXPECT_TRUE(session.peer().done()) << c.sqlcode;
    }
}

}  // namespace

// A database-to-client conversion for these tests: two-byte sequences (lead byte 0xC0 or above) become
// one byte, every other byte stays; a sequence cut off by the end of the input is reported as such.
extern "C" int gl_miconv(gl_cv_desc *converter, char **input, int *input_left, char **output, int *output_left,
                         int *)
{
    // Moves both pointers and both counts on by one character at a time. When it stops early they
    // describe exactly what was consumed and produced, which is what a caller needs to carry the
    // rest over to its next call.
    while (*input_left > 0) {
        // Read as unsigned, because where char is signed 0xC3 would be negative and would never
        // reach the 0xC0 limit.
        const auto lead = static_cast<unsigned char>(**input);
        const int length = lead >= 0xC0 ? 2 : 1;
        // Tested before the second byte is read. The input still points at the lead byte, with one
        // byte left, so the caller can put it in front of the next segment.
        if (*input_left < length) {
            converter->error = GL_ERR_CHAR_CUT;
            return -1;
        }
        // Also tested before anything moves, so a character is either converted whole or left in
        // the input. For the pair C3 A9 the next step gives (0x03 << 6) | 0x29 = 0xE9.
        if (*output_left < 1) {
            converter->error = GL_ERR_OUTPUT_FULL;
            return -1;
        }
        **output = length == 2 ? static_cast<char>(((lead & 0x1F) << 6) | ((*input)[1] & 0x3F)) : **input;
        *output += 1;
        *output_left -= 1;
        *input += length;
        *input_left -= length;
    }
    return 0;
}

namespace {

// Installs the test converter in the runtime's shared settings for the length of one test.
// RirEnvChanged follows each change of the pointer, on the way in and on the way out.
class TextConversion : public BlobReceive {
protected:
    TextConversion()
    {
        settings_ = CheckRirEnv()->settings;
        // A factor of 1 fits this conversion, whose output is never longer than its input.
        converter_.expansion = 1.0f;
        // Without settings nothing is installed or restored; the test asserts on the pointer
        // before it goes on.
        if (settings_ != nullptr) {
            saved_ = settings_->cv_db_to_client;
            settings_->cv_db_to_client = &converter_;
            RirEnvChanged();
        }
    }
    // The old pointer must be put back here: converter_ is a member and dies with the fixture, and
    // the settings would otherwise keep pointing at it.
    ~TextConversion() override
    {
        if (settings_ != nullptr) {
            settings_->cv_db_to_client = saved_;
            RirEnvChanged();
        }
    }
    RirEnvSettings *settings_ = nullptr;
    gl_cv_desc *saved_ = nullptr;
    gl_cv_desc converter_{};
};

// A character whose bytes arrive in two segments is carried over and converted whole; the size follows
// the converted value. One cut off by the end of the value cannot be finished and fails the receive.
TEST_F(TextConversion, CharacterSplitAcrossSegmentsIsConvertedWhole)
{
    ASSERT_NE(settings_, nullptr);
    const Bytes desc = receivedBlobDescriptor(7);
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // c and d are hex digits.
    session.peer().expect(request(desc)).reply(
        Wire().raw(segment("ab\xC3")).raw(segment("\xA9" "cd")).i16(kBlobData).i16(0).i16(kEot));
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer_size = LOC_ALLOC;
    ASSERT_EQ(receive(desc, loc, SQLT_TEXT), 0);
    EXPECT_EQ(indicator, 0);
    // Six bytes arrive and C3 A9 becomes one, so the size is 5: it follows the converted value and
    // not the length in the descriptor.
    EXPECT_EQ(loc.size, 5);
    EXPECT_EQ(std::string(loc.data.mem.buffer, 5), "ab\xE9" "cd");
    EXPECT_TRUE(session.peer().done());
    std::free(loc.data.mem.buffer);

    session.peer().reset();
    session.clear();
    // Here the end segment comes straight after the lone lead byte, so no second byte can complete
    // the character.
    session.peer().expect(request(desc)).reply(Wire().raw(segment("abcd\xC3")).i16(kBlobData).i16(0).i16(kEot));
    loc_t cut{};
    cut.kind = LOCMEMORY;
    cut.data.mem.buffer_size = LOC_ALLOC;
    EXPECT_EQ(receive(desc, cut, SQLT_TEXT), -1);
    EXPECT_EQ(sqlca.sqlcode, -408);
    std::free(cut.data.mem.buffer);
}

TEST_F(BlobReceive, NamedFileGetsTheSegmentsAndTheCloseReplyMarksTheCursor)
{
    const std::string name = path("value.bin");
    // 1027 bytes: an odd segment of 3 followed by a full one of 1024. The comparison below also
    // shows that the pad byte after "abc" does not end up in the file.
    std::string value = "abc" + receivedPattern(1024);
    const Bytes desc = receivedBlobDescriptor(static_cast<int32_t>(value.size()));
    session.peer().expect(request(desc)).reply(
        Wire().raw(segment("abc")).raw(segment(value.substr(3))).i16(kBlobData).i16(0).i16(10).i16(kEot));
    loc_t loc{};
    loc.kind = LOCFNAME;
    loc.data.file.file_name = const_cast<char *>(name.c_str());
    ASSERT_EQ(receive(desc, loc, SQLT_TEXT), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(receivedFile(name), value);
    EXPECT_EQ(loc.size, static_cast<int32_t>(value.size()));
    // The receive closes the file it opened and leaves -1 in the locator.
    EXPECT_EQ(loc.data.file.file_descriptor, -1);
    EXPECT_NE(cursor.flags & SQC_SERVERCLOSED, 0u);
}

TEST_F(BlobReceive, NullLeavesMemoryAloneAndANamedFileEmpty)
{
    char buffer[8] = "keep";
    loc_t memory{};
    memory.kind = LOCMEMORY;
    memory.data.mem.buffer = buffer;
    memory.data.mem.buffer_size = sizeof buffer;
    // A NULL is settled from the descriptor's flag, with no request; the check on sends() at the
    // end covers the three receives of this test.
    EXPECT_EQ(receive(receivedBlobDescriptor(0, TBLOB_NULL), memory), 0);
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(memory.indicator, -1);
    EXPECT_STREQ(buffer, "keep");

    const std::string name = path("was_full");
    // The temporary stream closes at the end of this statement, so the old contents are in the
    // file before the receive replaces them with nothing.
    std::ofstream(name) << "old contents";
    loc_t file{};
    file.kind = LOCFNAME;
    file.data.file.file_name = const_cast<char *>(name.c_str());
    EXPECT_EQ(receive(receivedBlobDescriptor(0, TBLOB_NULL), file), 0);
    EXPECT_EQ(receivedFile(name), "");

    std::string host_file = path("host_null");
    EXPECT_EQ(_sqg_fblob(reinterpret_cast<char *>(receivedBlobDescriptor(0, TBLOB_NULL).data()), TBLOB_SIZE, host_file.data(), 0,
                         &indicator, SQLT_BYTE, session.block(), &cursor),
              0);
    struct stat st {};
    // stat proves that the file was created even for a NULL, which reading it could not show; its
    // mode gives access to the owner alone.
    ASSERT_EQ(::stat(host_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(session.peer().sends().empty());
}

TEST_F(BlobReceive, FileHostVariableTakesTheValueAndLongNamesAreRefused)
{
    std::string name = path("host.bin");
    const Bytes desc = receivedBlobDescriptor(5);
    session.peer().expect(request(desc)).reply(Wire().raw(segment("hello")).i16(kBlobData).i16(0).i16(kEot));
    EXPECT_EQ(_sqg_fblob(reinterpret_cast<char *>(const_cast<uint8_t *>(desc.data())), TBLOB_SIZE, name.data(), 0,
                         &indicator, SQLT_BYTE, session.block(), &cursor),
              0);
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(receivedFile(name), "hello");

    // One character over the limit of 260. The name is refused before the server is asked, so no
    // second exchange is scripted.
    std::string too_long(261, 'n');
    EXPECT_EQ(_sqg_fblob(reinterpret_cast<char *>(const_cast<uint8_t *>(desc.data())), TBLOB_SIZE, too_long.data(), 0,
                         &indicator, SQLT_BYTE, session.block(), &cursor),
              -1);
    EXPECT_EQ(sqlca.sqlcode, -461);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(BlobReceive, ErrorsInPlaceOfTheSegmentsEndTheReceive)
{
    // An error the server reports passes through with its own code, -612, while a reply that
    // breaks the protocol becomes -408.
    struct Case {
        const char *what;
        Bytes reply;
        int32_t sqlcode;
    } cases[] = {
        {"error reply", Wire().i16(13).i16(-612).i16(0).i16(0).str("no such blob").i16(kEot), -612},
        {"negative segment length", Wire().i16(kBlobData).i16(-2), -408},
        {"unexpected code", Wire().i16(14), -408},
    };
    for (const Case &c : cases) {
        session.peer().reset();
        session.clear();
        const Bytes desc = receivedBlobDescriptor(10);
        session.peer().expect(request(desc)).reply(c.reply);
        // 16 bytes are enough for the 10 of the descriptor, so the failure can only come from the
        // reply.
        char buffer[16];
        loc_t loc{};
        loc.kind = LOCMEMORY;
        loc.data.mem.buffer = buffer;
        loc.data.mem.buffer_size = sizeof buffer;
        EXPECT_EQ(receive(desc, loc), -1) << c.what;
        EXPECT_EQ(sqlca.sqlcode, c.sqlcode) << c.what;
        // The request must count as finished after a bad reply too.
        EXPECT_EQ(session.block()->request_under_way, 0) << c.what;
    }
    session.clear();
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer_size = LOC_ALLOC;
    // Refused for its length of 40, before a value could be asked for.
    EXPECT_EQ(receive(Bytes(40), loc), -1);
    EXPECT_EQ(sqlca.sqlcode, -408) << "a descriptor is 56 bytes";
}

// The locator operations on their own: the file name limits and appending.
TEST_F(BlobReceive, LocatorFileNamesAndAppending)
{
    // path() adds the directory and a slash, so the leaf lengths are reckoned back from the full
    // name: 260 characters in all are accepted and 261 are not. A name of blanks alone is refused
    // as well.
    struct Case {
        std::string name;
        int result;
    } cases[] = {
        {path(std::string(260 - dir_.size() - 1, 'f')), 0},
        {path(std::string(261 - dir_.size() - 1, 'f')), -1},
        {"    ", -1},
        {path("blanks") + "   ", 0},
    };
    // Not const, because the locator takes a writable pointer into the case's own string.
    for (Case &c : cases) {
        session.clear();
        loc_t loc{};
        loc.kind = LOCFNAME;
        loc.data.file.file_name = c.name.data();
        EXPECT_EQ(_sqlocopen(&loc, LOC_OPEN_WRITE, 0), c.result) << c.name.size();
        if (c.result == 0)
            EXPECT_EQ(_sqlocclose(&loc), 0);
        else
            EXPECT_EQ(sqlca.sqlcode, -461);
    }
    EXPECT_EQ(receivedFile(path("blanks")), "") << "trailing blanks are not part of the name";

    std::string name = path("appended");
    loc_t loc{};
    loc.kind = LOCFNAME;
    loc.data.file.file_name = name.data();
    loc.open_flags = LOC_APPEND;
    loc.size = -1;
    for (const char *piece : {"one", "two"}) {
        ASSERT_EQ(_sqlocopen(&loc, LOC_OPEN_WRITE, 0), 0) << "a missing file is created";
        ASSERT_EQ(_sqlocwrite(&loc, piece, 3), 0);
        ASSERT_EQ(_sqlocclose(&loc), 0);
    }
    EXPECT_EQ(receivedFile(name), "onetwo");
    // The second open starts where "one" ended, at 3; the field holds that starting offset and not
    // the end of the file, which is 6 by then.
    EXPECT_EQ(loc.data.file.file_position, 3);
}

}  // namespace
