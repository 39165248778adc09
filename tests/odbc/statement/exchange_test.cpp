// The driver's reply loop on canned replies: what the describe, tuple, done and error items leave in the
// statement, and hostile replies (lengths beyond the message, oversized texts, unknown codes, a file
// transfer the application did not ask for) that end in a recorded error and never a crash.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/support/lost_stream.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/describe_records.h"
#include "odbc/statement/exchange.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/offline_statement_fixture.h"

namespace {

using Bytes = std::string;

// Builds reply items: big-endian integers, counted strings with their pad byte.
struct Items {
    Bytes out;
    // The masks keep the low 16 bits, so a negative code goes out in two's complement: -206
    // becomes FF 32.
    Items &i16(int v)
    {
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        out.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    // The high half goes first. It is shifted as unsigned, so -5 goes out as FFFF FFFB without
    // relying on a signed shift.
    Items &i32(int32_t v)
    {
        i16(static_cast<int>(static_cast<uint32_t>(v) >> 16));
        return i16(v & 0xFFFF);
    }
    // Adds neither count nor pad, so a caller with an odd number of bytes has to append the pad
    // itself, as the tuple tests do.
    Items &raw(const Bytes &b)
    {
        out += b;
        return *this;
    }
    // The count leaves out the pad: "abc" becomes 00 03 'a' 'b' 'c' 00, and an empty string is the
    // count alone.
    Items &str(const Bytes &b)
    {
        i16(static_cast<int>(b.size()));
        out += b;
        if (b.size() % 2 != 0)
            out.push_back('\0');
        return *this;
    }
};

constexpr int kDescribe = 8, kEot = 12, kErr = 13, kTuple = 14, kDone = 15, kExit = 56, kFile = 98;

class Replies : public odbctest::OfflineStatement {
protected:
    // Runs the reply loop over bytes on a stream that is lost once they run out; the loop's result.
    int16_t run(const Bytes &bytes, bool longForm = false)
    {
        // The input only points into the caller's bytes, which must therefore outlive the loop.
        ReplyInput input{CheckGlobInit(), nullptr, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
        LostStream stream(input);
        // This bit selects the long form of the items, in which for example a tuple's length takes
        // 32 bits instead of 16.
        stream.conn.capabilities[0] = longForm ? 0x20 : 0;
        // The stream's connection and pipe live on this stack frame, so the fixture's own are kept
        // here and put back before returning; otherwise dbc_ would be left with dangling pointers.
        connp *ownConn = dbc_->conn;
        currpipe *ownPipe = dbc_->pipe;
        dbc_->conn = &stream.conn;
        dbc_->pipe = &stream.pipe;
        dbc_->codesets = &odbc::codeset::defaultCodeSets();
        int32_t word = 0;
        int16_t rc = odbc::readReplies(stmt_, dbc_, stmt_, word);
        // True only when the loop took every byte, which shows that skipped or shortened items
        // were still read to their end.
        consumed_ = stream.pipe.recv_left == 0;
        dbc_->conn = ownConn;
        dbc_->pipe = ownPipe;
        return rc;
    }
    // Also stores the native error code in native_, so a test has to call this before it looks at
    // native_.
    std::string state() { return odbctest::sqlState(SQL_HANDLE_STMT, stmt_, &native_); }
    int records() { return stmt_->diag.count(); }

    SQLINTEGER native_ = 0;
    bool consumed_ = false;
};

// A short-form describe of a SELECT with the given columns {name, type word, length}.
struct Column {
    Bytes name;
    // The base type with flag bits added: 2 | 0x100 is type 2 declared NOT NULL.
    int type;
    int length;
};
Items describe(int type, const std::vector<Column> &columns)
{
    Bytes names;
    std::vector<int> offsets;
    for (const Column &c : columns) {
        // The offset is where the name starts in the block of NUL-terminated names: "id" is at 0
        // and the name after it at 3.
        offsets.push_back(static_cast<int>(names.size()));
        names += c.name;
        names.push_back('\0');
    }
    Items items;
    // The header holds the statement type, statement id 3, a 32-bit value, row size 20, the column
    // count and the size of the names block.
    items.i16(kDescribe).i16(type).i16(3).i32(0).i16(20).i16(static_cast<int>(columns.size())).i16(
        static_cast<int>(names.size()));
    int start = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Starts advance by 4 whatever the column's length, so this is no real row layout; the
        // tests that use it read only the descriptions.
        items.i16(offsets[i]).i16(start).i16(columns[i].type).i16(columns[i].length);
        start += 4;
    }
    items.raw(names);
    // The pad is not part of the names size sent in the header, but without it the next item would
    // start on an odd byte.
    if (names.size() % 2 != 0)
        items.raw(Bytes(1, '\0'));
    return items;
}

TEST_F(Replies, DescribeThenErrorKeepsTheDescriptionAndAnswersTheError)
{
    Items items = describe(2, {{"id", 2 | 0x100, 4}, {"(expression)", 0, 10}});
    items.i16(kErr).i16(-206).i16(-111).i16(0).str("t").i16(kEot);
    // The error decides the result, yet the description read before it has to stay in the
    // statement.
    EXPECT_EQ(run(items.out), -1);
    const odbc::ReplyState &rs = stmt_->exec.reply;
    EXPECT_EQ(rs.statement_type, 2);
    EXPECT_EQ(rs.statement_id, 3);
    EXPECT_TRUE(rs.result_set);
    EXPECT_FALSE(rs.single_column);
    ASSERT_EQ(rs.columns.size(), 2u);
    EXPECT_EQ(rs.columns[0].name, "id");
    EXPECT_FALSE(rs.columns[0].nullable());
    EXPECT_EQ(rs.columns[1].name, "(expression)");
    EXPECT_TRUE(rs.columns[1].unnamed);
    // Called only for its side effect of filling native_.
    state();
    EXPECT_EQ(native_, -206);
    EXPECT_TRUE(consumed_);
}

TEST_F(Replies, ErrorItemsEachRecordedFirstResultKept)
{
    struct Case {
        const char *what;
        Items items;
        int16_t result;
        int records;
        const char *state;
    };
    // The -619 item leaves no record, but its text and pad must still be read, or the loop would
    // take them for the next item's code. The -937 item carries more than the others: five bytes
    // of state with a pad, then a second counted string.
    Case cases[] = {
        {"two errors", Items().i16(kErr).i16(-201).i16(0).i16(0).str("").i16(kErr).i16(-202).i16(0).i16(0).str("x").i16(kEot),
         -1, 2, nullptr},
        {"end of data is a note", Items().i16(kErr).i16(100).i16(0).i16(0).str("").i16(kEot), 0, 1, "01S01"},
        {"-619 is read and ignored", Items().i16(kErr).i16(-619).i16(1).i16(2).str("abc").i16(kEot), 0, 0, ""},
        {"a routine's error carries its own state",
         Items().i16(kErr).i16(-937).i16(0).i16(0).str("raised").raw("U0001").raw(Bytes(1, '\0')).str("in f\n").i16(kEot),
         -1, 1, "U0001"},
    };
    for (Case &c : cases) {
        // Records left by the previous case would otherwise be added to this one's count.
        odbc::clearDiagnostics(stmt_);
        EXPECT_EQ(run(c.items.out), c.result) << c.what;
        EXPECT_EQ(records(), c.records) << c.what;
        // A null state means that the case checks only the result and the number of records.
        if (c.state != nullptr) {
            EXPECT_EQ(state(), c.state) << c.what;
        }
        EXPECT_TRUE(consumed_) << c.what;
    }
}

TEST_F(Replies, TuplesGrowTheFetchBufferAndDoneCountsRows)
{
    Items items;
    Bytes row(1500, 'r');
    // The second row has 3 bytes and a pad outside its length, so the done item is found only if
    // the pad is skipped.
    items.i16(kTuple).i16(0).i16(1500).raw(row).i16(kTuple).i16(0).i16(3).raw("abc").raw(Bytes(1, '\0'));
    items.i16(kDone).i16(0).i32(2).i32(7).i32(9).i16(kEot);
    EXPECT_EQ(run(items.out), 0);
    const odbc::ReplyState &rs = stmt_->exec.reply;
    EXPECT_EQ(rs.rows_in_buffer, 2);
    // The two rows hold 1503 bytes together, and the buffer must have grown to at least 2048 to
    // take them.
    EXPECT_GE(rs.rows.capacity(), 2048u);
    int32_t length = 0;
    const unsigned char *second = rs.row(1, &length);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<const char *>(second), 3), "abc");
    // Rows are numbered from 0, so index 2 is just past the last one and gives null.
    EXPECT_EQ(rs.row(2, &length), nullptr);
    EXPECT_TRUE(rs.rows_done);
    EXPECT_EQ(rs.rows_affected, 2);
    EXPECT_EQ(rs.counters[0], 7);
    EXPECT_EQ(stmt_->diag.row_count, 2);
    // The statement's attributes 1048 and 1049 are the done reply's second and third counters.
    SQLINTEGER counter2 = 0, counter3 = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 1048, &counter2, sizeof counter2, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 1049, &counter3, sizeof counter3, nullptr), SQL_SUCCESS);
    EXPECT_EQ(counter2, 7);
    EXPECT_EQ(counter3, 9);
}

// A long-form describe's column flags, description words and value reach SQLColAttribute's fields 1900,
// 1904 and 1905; the row size answers attribute 2326.
TEST_F(Replies, LongDescribeWordsReachTheColumnsAttributes)
{
    Items items;
    // Row size 100, two columns and a names block of 4 bytes.
    items.i16(kDescribe).i16(2).i16(3).i32(0).i16(100).i16(2).i16(4);
    // a: INTEGER NOT NULL with a high flag bit; b: a nullable VARCHAR(30).
    items.i16(0).i32(0).i16(2 | 0x100 | 0x2000).i32(0).str("").str("").i16(7).i16(9).i32(70000).i32(4);
    // The name offset 2 points at "b" in the names block, behind "a" and its NUL; the last value
    // is the length, 30.
    items.i16(2).i32(4).i16(13).i32(0).str("").str("").i16(0).i16(0).i32(0).i32(30);
    items.raw(Bytes("a\0b\0", 4)).i16(kEot);
    ASSERT_EQ(run(items.out, true), 0);
    int32_t word = 0;
    // SQLColAttribute answers from the records, so the description has to be carried over from the
    // reply first.
    ASSERT_EQ(odbc::describeIntoRecords(stmt_, word), 0);
    // The reply loop was called directly, so the test itself puts the statement into the state the
    // attribute calls need.
    stmt_->state = 3;
    // Field 1900 keeps the high flag 0x2000 but not the NOT NULL bit 0x100, and gives 1 for the
    // nullable column. Of the two 16-bit words after the strings, 1904 returns the second, so 9
    // and not 7.
    struct Case {
        SQLUSMALLINT column, field;
        SQLLEN value;
    } cases[] = {
        {1, 1900, 0x2000}, {1, 1904, 9}, {1, 1905, 70000}, {2, 1900, 1}, {2, 1904, 0}, {2, 1905, 0},
    };
    for (const Case &c : cases) {
        SQLLEN value = -1;
        EXPECT_EQ(SQLColAttribute(stmt_, c.column, c.field, nullptr, 0, nullptr, &value), SQL_SUCCESS);
        EXPECT_EQ(value, c.value) << c.column << " " << c.field;
    }
    SQLINTEGER rows = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 2326, &rows, sizeof rows, nullptr), SQL_SUCCESS);
    // As many rows of 100 bytes as fit into 32767, which is 327.
    EXPECT_EQ(rows, 32767 / 100);
}

TEST_F(Replies, DecimalOfFloatingScaleDescribedAsFloat)
{
    struct Case {
        int precision;
        int16_t floatAsDecimal;
        int16_t describeFloat;
        int type;
        int length;
    };
    // The length word is the precision times 256 plus 255 for a floating scale. With the first
    // setting, precision 16 becomes type 3 of 8 bytes and 8 becomes type 4 of 4 bytes, while 10
    // stays type 5 with length 2815. With the second setting, 10 is converted too.
    const Case cases[] = {
        {16, 1, 0, 3, 8}, {8, 1, 0, 4, 4}, {10, 1, 0, 5, (10 << 8) | 0xFF}, {10, 0, 1, 3, 8}, {6, 0, 1, 4, 4},
    };
    for (const Case &c : cases) {
        // Both settings are written on each pass, so nothing carries over from the case before.
        dbc_->float_as_decimal = c.floatAsDecimal;
        dbc_->info.describe_decimal_float = c.describeFloat;
        Items items = describe(2, {{"f", 5, (c.precision << 8) | 0xFF}});
        items.i16(kEot);
        EXPECT_EQ(run(items.out), 0);
        ASSERT_EQ(stmt_->exec.reply.columns.size(), 1u);
        const odbc::ColumnDesc &column = stmt_->exec.reply.columns[0];
        EXPECT_EQ(column.baseType(), c.type) << c.precision;
        EXPECT_EQ(column.length, c.length) << c.precision;
        EXPECT_EQ(column.converted, c.type != 5) << c.precision;
        EXPECT_TRUE(stmt_->exec.reply.single_column);
    }
}

TEST_F(Replies, HostileRepliesAreProtocolErrors)
{
    struct Case {
        const char *what;
        Items items;
        bool longForm;
    };
    // Each item breaks one rule of the format. The length 0x7FFFFFFF is positive, so a test for
    // negative lengths alone would let it through, and the last reply is a complete done item
    // after which the loop still waits for another code.
    Case cases[] = {
        {"unknown code", Items().i16(777).i16(kEot), false},
        {"tuple longer than the message", Items().i16(kTuple).i16(0).i16(400).raw("ab"), false},
        {"tuple of negative length", Items().i16(kTuple).i16(0).i32(-5).i16(kEot), true},
        {"tuple beyond the row limit", Items().i16(kTuple).i16(0).i32(0x7FFFFFFF).i16(kEot), true},
        {"names block beyond the message", Items().i16(kDescribe).i16(2).i16(0).i32(0).i16(4).i16(1).i16(60000)
                                               .i16(0).i16(0).i16(2).i16(4).raw("ab"), false},
        {"negative column count", Items().i16(kDescribe).i16(2).i16(0).i32(0).i16(4).i16(-3).i16(0).i16(kEot), false},
        {"negative blob segment", Items().i16(39).i16(-2).i16(kEot), false},
        {"error text cut short", Items().i16(kErr).i16(-201).i16(0).i16(0).i16(9000).raw("abc"), false},
        {"reply ends without EOT", Items().i16(kDone).i16(0).i32(1).i32(0).i32(0), false},
    };
    for (Case &c : cases) {
        odbc::clearDiagnostics(stmt_);
        // Each case leaves the connection marked broken and in state 2; without this reset the
        // checks below would pass on the previous case's values.
        dbc_->broken = 0;
        dbc_->state = 4;
        EXPECT_EQ(run(c.items.out, c.longForm), -1) << c.what;
        EXPECT_EQ(state(), "08S01") << c.what;
        EXPECT_EQ(dbc_->broken, 1) << c.what;
        EXPECT_EQ(dbc_->state, 2) << c.what;
    }
}

TEST_F(Replies, OversizedTextsAreCutToTheirLimits)
{
    Bytes longText(3000, 'e');
    Items items;
    // The version item stands behind the long text, so it is understood only if the part of the
    // text that is cut off is still read from the stream.
    items.i16(kErr).i16(-201).i16(0).i16(0).str(longText).i16(53).str("9.21.UC1-and-more").i16(kEot);
    EXPECT_EQ(run(items.out), -1);
    EXPECT_EQ(dbc_->server_version_text, "9.21.UC1");
    ASSERT_NE(odbc::currentRecord(stmt_), nullptr);
    EXPECT_LE(odbc::currentRecord(stmt_)->token.size(), 512u);
    EXPECT_TRUE(consumed_);
}

TEST_F(Replies, ServerExitIsAnsweredAndEndsTheExchange)
{
    Items items;
    items.i16(kExit).i16(kErr);  // nothing after EXIT is read
    EXPECT_EQ(run(items.out), 0);
    // The error code after EXIT is still waiting in the pipe, which proves that the loop stopped
    // there.
    EXPECT_FALSE(consumed_);
}

TEST_F(Replies, FileTransferTheStatementDidNotNameIsRefused)
{
    std::string path = ini_.dir() + "/stolen";
    // Open with create and write flags, then receive bytes into it: the server must not get a file.
    Items items;
    // The path is not in the reply's file_paths, so the open must be refused, and the data item
    // that follows must not create the file either.
    items.i16(kFile).i16(0).str(path).i32(0644).i32(2 | 4).i32(0).i16(kEot);
    items.i16(kFile).i16(3).i16(107).i16(4).raw("evil").i16(kEot);
    run(items.out);
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST_F(Replies, FileTransferOfANamedFileWritesItOwnerOnly)
{
    std::string path = ini_.dir() + "/named";
    // Listing the path here is the one difference in setup from the refused transfer, and it is
    // what lets the open succeed.
    stmt_->exec.reply.file_paths = {path};
    Items items;
    // Operation 0 opens, 3 delivers a counted block of data and 1 closes. The server asks for mode
    // 0666, but the file must end up with 0600.
    items.i16(kFile).i16(0).str(path).i32(0666).i32(2 | 4).i32(0).i16(kEot);
    items.i16(kFile).i16(3).i16(107).i16(4).raw("data").i16(kEot);
    items.i16(kFile).i16(1).i16(kEot);
    items.i16(kDone).i16(0).i32(1).i32(0).i32(0).i16(kEot);
    // The transfer's answers cannot be sent on a lost stream; what the client does with the file is kept.
    run(items.out);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4);
}

}  // namespace
