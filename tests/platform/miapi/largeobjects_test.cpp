// Smart large objects of the client API on the engine: an object of 20 MB written in pieces of odd sizes
// and read back after a new connection, positions past the end, sizes, limits, handles and their text
// form, and the errors the engine and the library raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "mi.h"
#include "mi_support.h"

namespace {

using mitest::Errors;

// Exercises the mi_lo_* calls against a running engine, on a connection that SetUp opens to the
// database made by prepare. create yields an open descriptor and fills a handle; seek, size and
// readAll turn the library's eight-byte integers and buffers into plain values a test can compare.
// A handle outlives the connection it was made on, so several tests carry its bytes or its text
// across a close and open the object again. errors_ gathers error and warning messages along the
// way, and a test that expects none ends by checking that it is still empty.
tsn_int8_t int8(int64_t value)
{
    tsn_int8_t v{};
    int8cvtsnm_off_t(value, &v);
    return v;
}

int64_t int64(const tsn_int8_t &value)
{
    // If the conversion stores nothing, -1 comes back, which is no valid size or position, so a
    // comparison with the expected number fails.
    int64_t v = -1;
    int8totsnm_off_t(&value, &v);
    return v;
}

// Bytes that differ from place to place, so that a piece written or read at the wrong place shows.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    // The start value must not be 0, because shifts and exclusive-ors of 0 stay 0. The sequence is
    // the same on every call, so a test can build the expected bytes again.
    uint32_t state = 2463534242u;
    for (char &c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low byte of the 32-bit state. The first round turns 0x92D68CA2 into
        // 0x2B1F4D63, so every pattern begins with the byte 0x63.
        c = static_cast<char>(state);
    }
    return bytes;
}

// Does not use mitest::OpenDatabaseSuite, whose database is unlogged and whose connection has no
// callback: here the database is logged, by makeDatabase's default, and each connection made by
// open reports to errors_.
class MiLargeObjects : public e2e::InProcessSuite<MiLargeObjects> {
public:
    static void prepare()
    {
        setupError_ = mitest::makeDatabase("mi_lobs");
        if (!setupError_.empty())
            return;
    }

protected:
    void SetUp() override
    {
        e2e::InProcessSuite<MiLargeObjects>::SetUp();
        // A skip or a fatal failure in the base's SetUp leaves only that function, so it has to be
        // looked for here before a connection is tried.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn_ = open();
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test closed its connection and could not open
        // another.
        if (conn_ != nullptr)
            mi_close(conn_);
    }

    mi_connection *open()
    {
        // The callback is registered after the connection exists, so errors of mi_open itself do
        // not reach errors_. The library keeps the address of errors_, which is why the connection
        // is closed in TearDown, while the fixture still lives.
        mi_connection *conn = mi_open("mi_lobs", nullptr, nullptr);
        if (conn != nullptr)
            mi_register_callback(conn, MI_EVENT_ALL, Errors::callback, &errors_, nullptr);
        return conn;
    }

    // A new object open for reading and writing; its handle into handle.
    MI_LO_FD create(mi_lo &handle, const tsn_lo_create_spec_s *spec = nullptr, int flags = MI_LO_RDWR)
    {
        // The call wants the address of a pointer. Pointing it at the caller's mi_lo has the
        // handle written there, and the caller has nothing to free.
        mi_lo *target = &handle;
        return mi_lo_create(conn_, spec, flags, &target);
    }

    // Gives the object's size in bytes, or -1 when the status cannot be had. The size is copied
    // out before the status is freed.
    int64_t size(MI_LO_FD fd)
    {
        tsn_lo_stat_s *status = nullptr;
        if (mi_lo_stat(conn_, fd, &status) != MI_OK)
            return -1;
        tsn_int8_t bytes{};
        EXPECT_EQ(tsn_lo_stat_size(status, &bytes), MI_OK);
        mi_lo_stat_free(conn_, status);
        return int64(bytes);
    }

    // Gives the new position counted from the start, or -1 when the seek is refused. Positions are
    // never negative, so a test can expect -1 for a refusal.
    int64_t seek(MI_LO_FD fd, int64_t offset, int whence)
    {
        tsn_int8_t from = int8(offset);
        tsn_int8_t to{};
        if (mi_lo_seek(conn_, fd, &from, whence, &to) != MI_OK)
            return -1;
        return int64(to);
    }

    // Reads from the given position until a read returns 0 or an error; an error therefore shows
    // as contents that are too short. The position is left where reading stopped, not put back.
    std::string readAll(MI_LO_FD fd, int64_t from = 0)
    {
        seek(fd, from, MI_LO_SEEK_SET);
        std::string all;
        char buffer[4096];
        for (int n; (n = mi_lo_read(conn_, fd, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(n));
        return all;
    }

    // Null or open, never closed: a test that closes it must assign the result of open at once,
    // since TearDown closes whatever is here.
    mi_connection *conn_ = nullptr;
    Errors errors_;
};

TEST_F(MiLargeObjects, TwentyMegabytesWrittenInOddPiecesReadBackWholeOnANewConnection)
{
    constexpr size_t kSize = 20u << 20;
    const std::string data = pattern(kSize);
    // Several sizes lie just beside a power of two (4093, 65537, 1048577), so pieces keep
    // straddling such boundaries instead of lining up with them. One round of the nine sizes is
    // 4484390 bytes.
    const std::vector<size_t> pieces = {1, 7, 4093, 65537, 1048577, 333331, 32768, 2999999, 77};

    mi_lo handle{};
    MI_LO_FD fd = create(handle);
    ASSERT_GE(fd, 0) << errors_.text;
    size_t written = 0;
    for (size_t i = 0; written < kSize; ++i) {
        // The last piece is cut to what is left. Four rounds write 17937560 of the 20971520 bytes,
        // seven more pieces write 1484314, and the next, 2999999 long, is cut to 1549646.
        const size_t n = std::min(pieces[i % pieces.size()], kSize - written);
        ASSERT_EQ(mi_lo_write(conn_, fd, data.data() + written, static_cast<int>(n)), static_cast<int>(n))
            << errors_.text;
        written += n;
    }
    EXPECT_EQ(size(fd), static_cast<int64_t>(kSize));
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);
    char *text = mi_lo_to_string(&handle);
    ASSERT_NE(text, nullptr);
    // The library's string is copied so that it can be freed here; this text is all that is
    // carried over to the new connection.
    const std::string handleText = text;
    mi_free(text);

    ASSERT_EQ(mi_close(conn_), 0);
    conn_ = open();
    ASSERT_NE(conn_, nullptr);
    mi_lo *again = mi_lo_from_string(handleText.c_str());
    ASSERT_NE(again, nullptr);
    fd = mi_lo_open(conn_, again, MI_LO_RDONLY);
    mi_free(again);
    ASSERT_GE(fd, 0) << errors_.text;
    EXPECT_EQ(size(fd), static_cast<int64_t>(kSize));

    std::string back;
    // One buffer serves every read, so it must be longer than the largest piece, 2999999.
    std::vector<char> buffer(3000001);
    for (size_t i = 0;; ++i) {
        // Starts three places further on in the list, so reads do not match the writes: the first
        // read, of 65537 bytes, spans the first three writes, 4101 bytes in all, and part of the
        // fourth.
        const int want = static_cast<int>(pieces[(i + 3) % pieces.size()]);
        const int n = mi_lo_read(conn_, fd, buffer.data(), want);
        ASSERT_GE(n, 0) << errors_.text;
        // Only 0 ends the loop. A read that gives fewer bytes than wanted is fine, as just the n
        // bytes received are appended.
        if (n == 0)
            break;
        back.append(buffer.data(), static_cast<size_t>(n));
    }
    ASSERT_EQ(back.size(), kSize);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 20 MB.
    EXPECT_TRUE(back == data) << "the bytes read back differ from those written";
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);
    EXPECT_EQ(errors_.text, "");
}

TEST_F(MiLargeObjects, SeekPastTheEndLeavesAGapOfZerosAndTruncateSetsTheSize)
{
    mi_lo handle{};
    MI_LO_FD fd = create(handle);
    ASSERT_GE(fd, 0) << errors_.text;
    ASSERT_EQ(mi_lo_write(conn_, fd, "abc", 3), 3);
    // Moving by 0 from the current position changes nothing and reports where the write left off.
    EXPECT_EQ(seek(fd, 0, MI_LO_SEEK_CUR), 3);
    EXPECT_EQ(seek(fd, 10, MI_LO_SEEK_SET), 10);
    EXPECT_EQ(size(fd), 3) << "a seek alone does not grow the object";
    EXPECT_EQ(mi_lo_write(conn_, fd, "", 0), 0);
    EXPECT_EQ(size(fd), 3) << "nor does a write of nothing";
    char none[4];
    EXPECT_EQ(mi_lo_read(conn_, fd, none, 4), 0) << "past the end nothing is read";
    // Lands at position 10, which neither the empty write nor the empty read has moved. The object
    // becomes 11 bytes long: abc, seven zeros and z.
    ASSERT_EQ(mi_lo_write(conn_, fd, "z", 1), 1);
    EXPECT_EQ(size(fd), 11);
    EXPECT_EQ(readAll(fd), std::string("abc\0\0\0\0\0\0\0z", 11));
    EXPECT_EQ(seek(fd, -1, MI_LO_SEEK_END), 10);

    struct Case {
        int64_t size;
        std::string contents;
    };
    // The order matters, as each case starts from the object the one before left: 11 bytes are cut
    // to 2, grown to 5, then to 70000, and cut to 0.
    const Case cases[] = {
        {2, "ab"},                                   // bytes past the size are dropped
        {5, std::string("ab\0\0\0", 5)},            // growing again reads zeros, not the old bytes
        {70000, "ab" + std::string(69998, '\0')},   // across pieces
        {0, ""},
    };
    for (const Case &c : cases) {
        tsn_int8_t to = int8(c.size);
        ASSERT_EQ(mi_lo_truncate(conn_, fd, &to), MI_OK) << errors_.text;
        EXPECT_EQ(size(fd), c.size);
        EXPECT_EQ(readAll(fd), c.contents) << "size " << c.size;
    }
    const std::string far = pattern(100);
    // The object is empty at this point, so everything before position 100000 is a gap. Reading
    // from 99990 must give its last ten zeros and then the 100 bytes written.
    EXPECT_EQ(seek(fd, 100000, MI_LO_SEEK_SET), 100000);
    ASSERT_EQ(mi_lo_write(conn_, fd, far.data(), 100), 100);
    EXPECT_EQ(readAll(fd, 99990), std::string(10, '\0') + far);
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);
    EXPECT_EQ(errors_.text, "");
}

TEST_F(MiLargeObjects, AccessFlagsAppendAndTheLargestSizeHold)
{
    tsn_lo_create_spec_s *spec = nullptr;
    ASSERT_EQ(mi_lo_spec_init(conn_, &spec), MI_OK);
    tsn_int8_t limit = int8(10);
    ASSERT_EQ(mi_lo_specset_maxbytes(spec, &limit), MI_OK);
    tsn_int8_t kept{};
    EXPECT_EQ(mi_lo_specget_maxbytes(spec, &kept), MI_OK);
    EXPECT_EQ(int64(kept), 10);

    mi_lo handle{};
    MI_LO_FD fd = create(handle, spec, MI_LO_WRONLY | MI_LO_APPEND);
    // The spec is freed before anything is written, so the limit checked below has to be held by
    // the object itself.
    mi_lo_spec_free(conn_, spec);
    ASSERT_GE(fd, 0) << errors_.text;
    ASSERT_EQ(mi_lo_write(conn_, fd, "12345", 5), 5);
    // The seek is accepted and reports 0, yet the next write still goes to the end.
    EXPECT_EQ(seek(fd, 0, MI_LO_SEEK_SET), 0);
    ASSERT_EQ(mi_lo_write(conn_, fd, "678", 3), 3) << "appends whatever the position";
    char byte;
    EXPECT_EQ(mi_lo_read(conn_, fd, &byte, 1), MI_ERROR) << "opened for writing only";
    // Eight bytes are stored, so three more would make 11, over the limit of 10. The whole write
    // is refused: the object read back below still has eight bytes.
    EXPECT_EQ(mi_lo_write(conn_, fd, "abc", 3), MI_ERROR) << "past the largest size";
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);

    fd = mi_lo_open(conn_, &handle, MI_LO_RDONLY);
    ASSERT_GE(fd, 0) << errors_.text;
    EXPECT_EQ(readAll(fd), "12345678");
    EXPECT_EQ(mi_lo_write(conn_, fd, "x", 1), MI_ERROR) << "opened for reading only";
    tsn_int8_t zero = int8(0);
    EXPECT_EQ(mi_lo_truncate(conn_, fd, &zero), MI_ERROR);
    EXPECT_EQ(seek(fd, -1, MI_LO_SEEK_SET), -1) << "no position before the start";
    EXPECT_EQ(seek(fd, 0, 7), -1) << "no such whence";
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_ERROR) << "closed already";
    EXPECT_EQ(mi_lo_open(conn_, &handle, MI_LO_RDONLY | 0x40), MI_ERROR) << "unknown access bits";

    // Each number has to turn up somewhere in the gathered messages; which call raised it, and in
    // what order, is not checked.
    const std::string seen = errors_.text;
    for (const char *number : {"-9823: ", "-9824: ", "-9822: ", "-9821: "})
        EXPECT_NE(seen.find(number), std::string::npos) << number << " in\n" << seen;
}

TEST_F(MiLargeObjects, HandlesOfNoObjectAreRefusedAndTheTextFormIsExact)
{
    mi_lo handle{};
    MI_LO_FD fd = create(handle);
    ASSERT_GE(fd, 0);
    mi_lo_close(conn_, fd);

    // One bit of a copy is changed, so the rest of the handle still matches a real object and the
    // refusal must come from that bit.
    mi_lo forged = handle;
    forged.lo_bytes[20] ^= 1; // the token
    EXPECT_EQ(mi_lo_open(conn_, &forged, MI_LO_RDONLY), MI_ERROR);
    mi_lo zeros{};
    EXPECT_EQ(mi_lo_open(conn_, &zeros, MI_LO_RDONLY), MI_ERROR);
    EXPECT_NE(errors_.text.find("-9820: "), std::string::npos) << errors_.text;

    char *text = mi_lo_to_string(&handle);
    ASSERT_NE(text, nullptr);
    std::string upper = text;
    mi_free(text);
    ASSERT_EQ(upper.size(), 144u);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mi_lo *read = mi_lo_from_string(upper.c_str());
    ASSERT_NE(read, nullptr) << "either case is read";
    EXPECT_EQ(std::memcmp(read, &handle, sizeof handle), 0);
    mi_free(read);

    // The empty text, the one cut to 143 characters and the one of 145 fail by length. The other
    // three keep the length of 144, so they can fail only by a character: a leading space, a g,
    // and a plus sign, the first and last of which common number parsers would let through.
    const std::string refused[] = {"", upper.substr(1), upper + "0", std::string(" ").append(upper, 1),
                                   upper.substr(0, 143) + "g", upper.substr(0, 142) + "+1"};
    for (const std::string &t : refused)
        EXPECT_EQ(mi_lo_from_string(t.c_str()), nullptr) << t;
    EXPECT_EQ(mi_lo_from_string(nullptr), nullptr);
}

TEST_F(MiLargeObjects, AnObjectIsReadWhileAQueryStillHasRowsToRead)
{
    ASSERT_EQ(mi_exec(conn_, "create table lo_rows (k integer)", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_DML);
    ASSERT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS);
    ASSERT_EQ(mi_exec(conn_, "insert into lo_rows values (1)", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_DML);
    ASSERT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS);

    mi_lo handle{};
    MI_LO_FD fd = create(handle);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(mi_lo_write(conn_, fd, "while", 5), 5);

    ASSERT_EQ(mi_exec(conn_, "select k from lo_rows", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_ROWS);
    // The select has its rows pending here, so the object calls must work on the same connection
    // without disturbing it; mi_query_finish afterwards still succeeds.
    EXPECT_EQ(readAll(fd), "while");
    EXPECT_EQ(mi_query_finish(conn_), 0);
    EXPECT_EQ(mi_lo_close(conn_, fd), MI_OK);
    EXPECT_EQ(errors_.text, "");
}

// BLOB and CLOB columns hold handles: written as parameters of those types (the handle itself, length 0, as
// the object interface binds a large-object value), read back by mi_value as the mi_lo, which opens the
// object again.
TEST_F(MiLargeObjects, BlobAndClobColumnsHoldHandlesThatOpenTheirObjects)
{
    ASSERT_EQ(mi_exec(conn_, "create table lo_docs (k integer, b blob, c clob)", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_DML);
    ASSERT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS);
    const std::string picture = pattern(70000), story = "once upon a time";
    mi_lo b{}, c{};
    // Each object is written and closed before its handle is bound, so the columns receive handles
    // of finished objects.
    for (auto [handle, bytes] : {std::pair{&b, &picture}, std::pair{&c, &story}}) {
        MI_LO_FD fd = create(*handle);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(mi_lo_write(conn_, fd, bytes->data(), static_cast<int>(bytes->size())), static_cast<int>(bytes->size()));
        ASSERT_EQ(mi_lo_close(conn_, fd), MI_OK);
    }
    mi_statement *insert = mi_prepare(conn_, "insert into lo_docs values (?, ?, ?)", nullptr);
    ASSERT_NE(insert, nullptr) << errors_.text;
    // A handle's given length, when not 0, must hold the whole handle, which is what is read.
    struct Row {
        int k;
        mi_lo *b;
        mi_lo *c;
        int cLength;
        bool refused;
    };
    // Two rows go in: one with both handles and length 0, one with a NULL blob and the picture's
    // handle, at its full length, in the clob column. The last two are refused because 10 and one
    // less than the handle's size are neither 0 nor enough.
    for (const Row &row : {Row{1, &b, &c, 0, false}, Row{2, nullptr, &b, static_cast<int>(sizeof(mi_lo)), false},
                           Row{3, &b, &c, 10, true}, Row{3, &b, &c, static_cast<int>(sizeof(mi_lo)) - 1, true}}) {
        int k = row.k;
        MI_DATUM values[] = {&k, row.b, row.c};
        int lengths[] = {4, 0, row.cLength};
        int nulls[] = {0, row.b == nullptr ? 1 : 0, 0};
        char *types[] = {const_cast<char *>("integer"), const_cast<char *>("blob"), const_cast<char *>("clob")};
        const int rc = mi_exec_prepared_statement(insert, 0, 1, 3, values, lengths, nulls, types, 0, nullptr);
        if (row.refused) {
            EXPECT_NE(rc, 0) << "length " << row.cLength;
            EXPECT_NE(errors_.text, "") << "length " << row.cLength;
            // Emptied so that the next refusal has to raise its own message and the check at the
            // end of the test sees only unexpected ones.
            errors_.text.clear();
            continue;
        }
        ASSERT_EQ(rc, 0) << errors_.text;
        ASSERT_EQ(mi_get_result(conn_), MI_DML);
        ASSERT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS);
    }
    mi_drop_prepared_statement(insert);

    mi_close(conn_);
    conn_ = open();
    ASSERT_NE(conn_, nullptr);
    ASSERT_EQ(mi_exec(conn_, "select b, c from lo_docs order by k", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_ROWS) << errors_.text;
    mi_row_desc *desc = mi_get_row_desc_without_row(conn_);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(desc, 0)), "blob");
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(desc, 1)), "clob");
    EXPECT_EQ(mi_type_length(mi_column_typedesc(desc, 0)), static_cast<int>(sizeof(mi_lo)));
    // The two types have the same length but must not count as equal.
    EXPECT_EQ(mi_typeid_equals(mi_typedesc_typeid(mi_column_typedesc(desc, 0)), mi_typedesc_typeid(mi_column_typedesc(desc, 1))), 0);
    EXPECT_EQ(mi_typedesc_typeid(mi_typestring_to_typedesc(conn_, "clob")), mi_typedesc_typeid(mi_column_typedesc(desc, 1)));

    // Two rows of two columns laid out flat, found by r * 2 + col: row 1, column 1 is entry 3, the
    // picture's handle in the clob column. The null pair stands for the NULL blob.
    const std::vector<std::pair<const mi_lo *, const std::string *>> expected = {{&b, &picture}, {&c, &story},
                                                                                 {nullptr, nullptr}, {&b, &picture}};
    // Handles are copied out of the rows because the objects are opened only after the query is
    // finished.
    std::vector<mi_lo> read;
    int error = 0;
    for (size_t r = 0; r < 2; ++r) {
        mi_row *row = mi_next_row(conn_, &error);
        ASSERT_NE(row, nullptr) << errors_.text;
        for (int col = 0; col < 2; ++col) {
            const auto &[handle, bytes] = expected[r * 2 + static_cast<size_t>(col)];
            MI_DATUM datum = nullptr;
            int length = -1;
            const int kind = mi_value(row, col, &datum, &length);
            if (handle == nullptr) {
                EXPECT_EQ(kind, MI_NULL_VALUE);
                continue;
            }
            ASSERT_EQ(kind, MI_NORMAL_VALUE);
            ASSERT_EQ(length, static_cast<int>(sizeof(mi_lo)));
            EXPECT_EQ(std::memcmp(datum, handle, sizeof(mi_lo)), 0);
            read.push_back(*static_cast<const mi_lo *>(datum));
        }
    }
    EXPECT_EQ(mi_next_row(conn_, &error), nullptr);
    EXPECT_EQ(mi_query_finish(conn_), 0);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        MI_LO_FD fd = mi_lo_open(conn_, &read[i], MI_LO_RDONLY);
        ASSERT_GE(fd, 0) << errors_.text;
        // The NULL added no entry, so the three handles are picture, story, picture, and only
        // index 1 is the story.
        EXPECT_EQ(readAll(fd), i == 1 ? story : picture) << "value " << i;
        mi_lo_close(conn_, fd);
    }
    EXPECT_EQ(errors_.text, "");
}

} // namespace
