// The engine's file transfers with the client: FILETOBLOB and LOTOFILE send FILE requests in the middle
// of the reply (after the replies written before them) and read the client's answers, in the widths of
// the capabilities the session announced. A scripted client stands for the runtime.
#include <sqlite3.h>

#include <deque>

#include "engine/protocol_fixture.h"
#include "engine/protocol/protocol_values.h"
#include "engine/server/server_files.h"

namespace tsn::engine::testing {
namespace {

// A client that answers each FILE request with the next scripted answer, handed over in small pieces
// so that the engine must gather them.
class ScriptedClient final : public ClientChannel {
public:
    // The answers are used up in order, one for each send() call and not for each request item, so
    // a script needs as many entries as the engine makes sends.
    explicit ScriptedClient(std::deque<std::string> answers) : answers_(std::move(answers)) {}

    bool send(std::string_view bytes) override
    {
        // Every send is recorded, even once the script is empty; it still succeeds then, and the
        // engine learns that the client is gone only from its next receive().
        sent.emplace_back(bytes);
        if (!answers_.empty()) {
            unread_ += answers_.front();
            answers_.pop_front();
        }
        return true;
    }
    bool receive(std::string &bytes) override
    {
        if (unread_.empty())
            return false; // the client went
        // At most 1000 bytes go out per call, so an answer with 200001 bytes of data takes at
        // least 201 calls and its items are split at arbitrary places.
        const size_t piece = std::min<size_t>(unread_.size(), 1000);
        bytes += unread_.substr(0, piece);
        unread_.erase(0, piece);
        return true;
    }

    std::vector<std::string> sent;

private:
    std::deque<std::string> answers_;
    std::string unread_;
};

// The widths of the two capability exchanges: PROTOCOLS gives the engine's vector (64-bit file sizes
// and read lengths), VERSION the forms of an older server (32-bit and 16-bit).
enum class Widths { Wide, Narrow };

// Answers as the runtime writes them.
std::string okAnswer()
{
    return Request().eot();
}

std::string errorAnswer(int code)
{
    // Error item 13 carries the client's number; the three zero words after it fill the secondary
    // code, the unused word and the empty text that Reply::err() reads in the same order.
    return Request().i16(13).i16(code).i16(0).i16(0).i16(0).eot();
}

std::string readAnswer(std::string_view data, Widths widths, size_t chunk = kClientReadBuffer)
{
    Request answer;
    answer.i16(106);
    if (widths == Widths::Wide)
        answer.raw(int8Bytes(static_cast<int64_t>(data.size())));
    else
        answer.i32(static_cast<int32_t>(data.size()));
    // Each chunk repeats code 106 with its own length. Empty data skips the loop, so the answer is
    // just a total of 0 and the end.
    for (size_t at = 0; at < data.size(); at += chunk) {
        const std::string_view piece = data.substr(at, chunk);
        answer.i16(106);
        // The narrow length is two bytes, high byte first, so chunk must stay below 65536 or the
        // upper bits of the length are lost.
        if (widths == Widths::Wide)
            answer.i32(static_cast<int32_t>(piece.size()));
        else
            answer.raw(std::string{static_cast<char>(piece.size() >> 8), static_cast<char>(piece.size() & 0xFF)});
        answer.raw(piece);
        // The padding byte is not counted in the length: the 5 bytes of "hello" are announced as 5
        // and take 6 on the wire.
        if (piece.size() % 2 != 0)
            answer.raw(std::string(1, '\0'));
    }
    return answer.eot();
}

std::string writeAnswer(size_t size, Widths widths)
{
    Request answer;
    answer.i16(107);
    if (widths == Widths::Wide)
        answer.raw(int8Bytes(static_cast<int64_t>(size)));
    else
        answer.i32(static_cast<int32_t>(size));
    return answer.eot();
}

// The FILE requests the engine sends.
std::string openRequest(std::string_view path, bool forWriting, Widths widths)
{
    Request request;
    // The word after 98 selects the operation: 0 opens, 1 closes, 2 reads and 3 writes. Only the
    // last field, a zero, changes its size with the widths.
    request.i16(98).i16(0).str(path).i32(forWriting ? 0600 : 0).i32(forWriting ? 0x24 : 0x10);
    if (widths == Widths::Wide)
        request.raw(int8Bytes(0));
    else
        request.i32(0);
    return request.eot();
}

std::string readRequest(Widths widths)
{
    Request request;
    request.i16(98).i16(2);
    if (widths == Widths::Wide)
        request.i32(32768).raw(int8Bytes(-1));
    else
        request.i16(-32768).i32(-1); // 32768 as an unsigned 16-bit word, then all bits set: to the end
    return request.eot();
}

std::string closeRequest()
{
    return Request().i16(98).i16(1).eot();
}

std::string patterned(size_t n)
{
    std::string data(n, '\0');
    // The i / 251 term keeps the data from repeating every 256 bytes, so pieces that are swapped
    // or shifted show up in a comparison. Byte 1 is 7; byte 251 is (1757 + 1) & 0xFF = 222.
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// Each test scripts a client, calls prepare(), runs a statement, and then checks three places: the
// requests in client.sent, the rest of the reply, and the database file through stored().
class FileTransferTest : public ProtocolTest {
protected:
    // A database "files" with a BYTE column and a TEXT column, on a session of the given widths that
    // talks to client.
    void prepare(Widths widths, ScriptedClient &client)
    {
        // The widths are settled before any statement runs. The narrow session sends only the
        // version request and never the capability vector.
        if (widths == Widths::Wide)
            negotiate();
        else
            exchange(Request().i16(53).eot());
        run("create database files");
        run("create table t (n integer, b byte, x text)");
        // The channel is attached last, after the setup statements. The session gets only a
        // pointer, so client must outlive the statements that use it.
        session_->setChannel(&client);
    }

    // Runs a statement as run() does and gives its reply.
    std::string statement(const std::string &text)
    {
        // Unlike run(), this checks nothing, so failing statements can be examined. Bytes sent
        // through the channel are not part of the result: once a FILE request has gone out, the
        // description has left with it and the returned reply starts at the item after it.
        return exchange(Request().command(text).i16(22).i16(7).i16(11).eot());
    }

    // The value stored in the database file, read with SQLite.
    std::string stored(const std::string &sql)
    {
        sqlite3 *db = nullptr;
        std::string value;
        if (sqlite3_open_v2((dataDir_ + "/files.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            // SQLite gives a null pointer for a zero-length blob as well as for NULL, hence the ""
            // fallback. A failed open, a failed query and a missing row also leave the result
            // empty. The explicit byte count keeps zero bytes inside the data.
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                value.assign(static_cast<const char *>(sqlite3_column_blob(st, 0)) != nullptr
                                 ? static_cast<const char *>(sqlite3_column_blob(st, 0))
                                 : "",
                             static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            // The statement has to be finalized before the close, because sqlite3_close() refuses
            // a connection that still has one. Both calls accept null, which covers the failed
            // paths.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }
};

TEST_F(FileTransferTest, FileToBlobReadsTheClientFileInEitherWidth)
{
    // The last size, 0x000D0001, is 851969 bytes. As a narrow 32-bit total its high word is 13,
    // the code of an error item, so the engine must not take that total for an error.
    const struct Case {
        const char *what;
        std::string data;
    } cases[] = {
        {"empty file", ""},
        {"a few bytes, odd", "hello"},
        {"200 KB in chunks, the last one odd", patterned(200001)},
        {"a size whose first word is the error code's value", patterned(0x000D0001)},
    };
    for (Widths widths : {Widths::Wide, Widths::Narrow}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (widths == Widths::Wide ? " (wide)" : " (narrow)"));
            // prepare() creates the database and table anew, so each round needs its own data
            // folder and a session whose widths are not yet settled.
            TearDown();
            SetUp();
            ScriptedClient client({okAnswer(), readAnswer(c.data, widths), okAnswer()});
            prepare(widths, client);

            Reply r(statement("insert into t (n, b) values (1, filetoblob('/home/u/in.bin', 'client'))"));
            ASSERT_EQ(client.sent.size(), 3u);
            // The description written before the transfer goes out ahead of the first FILE request.
            const std::string &first = client.sent[0];
            const std::string open = openRequest("/home/u/in.bin", false, widths);
            // A strictly longer first send proves that something precedes the open request, and it
            // keeps the subtraction below from wrapping around.
            ASSERT_GT(first.size(), open.size());
            EXPECT_EQ(Reply(first).code(), 8);
            EXPECT_EQ(first.substr(first.size() - open.size()), open);
            EXPECT_EQ(client.sent[1], readRequest(widths));
            EXPECT_EQ(client.sent[2], closeRequest());

            ASSERT_EQ(r.code(), 15) << errorOf(r.bytes());
            EXPECT_EQ(r.done().rows, 1);
            EXPECT_EQ(r.code(), 12);
            EXPECT_TRUE(r.atEnd());
            EXPECT_EQ(stored("select b from t where n = 1"), c.data);
        }
    }
}

TEST_F(FileTransferTest, FileToClobStoresTheFileAsText)
{
    ScriptedClient client({okAnswer(), readAnswer("line one\nline two\n", Widths::Wide), okAnswer()});
    prepare(Widths::Wide, client);
    run("insert into t (n) values (2)");
    Reply u(statement("update t set x = filetoclob('notes.txt', 'CLIENT') where n = 2"));
    ASSERT_EQ(u.code(), 15) << errorOf(u.bytes());
    EXPECT_EQ(u.done().rows, 1);
    // typeof() tells text from a blob with the same bytes, which comparing the content alone would
    // not.
    EXPECT_EQ(stored("select typeof(x) || ':' || x from t where n = 2"), "text:line one\nline two\n");
}

TEST_F(FileTransferTest, LoToFileWritesTheValueInItemsAndAnswersTheName)
{
    // 70000 bytes make write items of 32767, 32767 and 4466 bytes: two odd ones that need padding
    // and an even one that does not.
    const std::string data = patterned(70000);
    for (Widths widths : {Widths::Wide, Widths::Narrow}) {
        SCOPED_TRACE(widths == Widths::Wide ? "wide" : "narrow");
        TearDown();
        SetUp();
        ScriptedClient in({okAnswer(), readAnswer(data, widths), okAnswer()});
        prepare(widths, in);
        ASSERT_EQ(Reply(statement("insert into t (n, b) values (1, filetoblob('in', 'client'))")).code(), 15);

        ScriptedClient out({okAnswer(), writeAnswer(data.size(), widths), okAnswer()});
        // A second client takes over here, so out.sent holds only the requests of the SELECT and
        // not those of the insert that loaded the value.
        session_->setChannel(&out);
        Reply r(exchange(Request().command("select lotofile(b, '/tmp/out.bin', 'client') from t").i16(22).i16(16)
                             .i16(11).eot()));
        ASSERT_EQ(out.sent.size(), 3u);
        const std::string open = openRequest("/tmp/out.bin", true, widths);
        EXPECT_EQ(out.sent[0].substr(out.sent[0].size() - open.size()), open);
        // Items of at most 32767 bytes, each padded to even, then the end with status 0.
        Request write;
        write.i16(98).i16(3);
        for (size_t at = 0; at < data.size(); at += 32767) {
            const std::string piece = data.substr(at, 32767);
            write.i16(107).i16(static_cast<int>(piece.size())).raw(piece);
            if (piece.size() % 2 != 0)
                write.raw(std::string(1, '\0'));
        }
        // The write request ends with its status item, so it is built with bytes(); eot() would
        // append a 12 that the engine does not send here.
        EXPECT_EQ(out.sent[1], write.i16(13).i16(0).bytes());
        EXPECT_EQ(out.sent[2], closeRequest());

        // The rest of the reply: the row with the file's name.
        ASSERT_EQ(r.code(), 14) << errorOf(r.bytes());
        const std::string row = r.tuple();
        ASSERT_EQ(row.size(), 256u) << "VARCHAR(255): its length byte and the data";
        // The length byte 0x0c is 12, the length of "/tmp/out.bin". The escape stops at the slash;
        // a name starting with a hexadecimal digit would be absorbed into it and need a split
        // literal.
        EXPECT_EQ(row.substr(0, 13), "\x0c/tmp/out.bin");
        ASSERT_EQ(r.code(), 15);
        EXPECT_EQ(r.done().rows, 1);
        EXPECT_EQ(r.code(), 12);
    }
}

TEST_F(FileTransferTest, ClientErrorAnswerFailsTheStatementAndTheFileIsClosed)
{
    // The code names the step that failed: -461 open, -463 read, -464 write, -462 close. The
    // secondary code is the client's number, with positive ones negated (2 becomes -2) and
    // negative ones kept (-408); it is 0 when the client reported no error but sent too few bytes.
    const struct Case {
        const char *what;
        std::string text;
        std::deque<std::string> answers;
        // A refused open leaves nothing to close, so one request is expected. Any later failure
        // still sends the close, which makes three.
        size_t requests; // FILE requests sent
        int code;
        int isam;
        // Answers written out by hand must use the item sizes of the widths given here.
        Widths widths = Widths::Wide;
    } cases[] = {
        {"open refused (no such file)", "insert into t (b) values (filetoblob('gone', 'client'))", {errorAnswer(2)}, 1,
         -461, -2},
        {"open refused (not named by the statement)", "update t set b = filetoblob('other', 'client')",
         {errorAnswer(13)}, 1, -461, -13},
        {"read failed after the total", "insert into t (b) values (filetoblob('bad', 'client'))",
         {okAnswer(), Request().i16(106).raw(int8Bytes(10)).i16(13).i16(5).i16(0).i16(0).i16(0).eot(), okAnswer()}, 3,
         -463, -5},
        {"fewer bytes than announced", "insert into t (b) values (filetoblob('short', 'client'))",
         {okAnswer(), Request().i16(106).raw(int8Bytes(10)).i16(106).i32(4).raw("abcd").eot(), okAnswer()}, 3, -463,
         0},
        {"write refused by the client's own check", "select lotofile('abc', 'full', 'client') from t",
         {okAnswer(), errorAnswer(-408), okAnswer()}, 3, -464, -408},
        {"size past the width of the write answer", "select lotofile('abc', 'big', 'client') from t",
         {okAnswer(), Request().i16(107).i16(13).i16(-1215).i16(0).i16(0).i16(0).eot(), okAnswer()}, 3, -464, -1215,
         Widths::Narrow},
        {"size past the width of the read answer", "insert into t (b) values (filetoblob('big', 'client'))",
         {okAnswer(), Request().i16(106).i16(13).i16(-1215).i16(0).i16(0).i16(0).eot(), okAnswer()}, 3, -463, -1215,
         Widths::Narrow},
        {"close failed", "select lotofile('abc', 'x', 'client') from t",
         {okAnswer(), writeAnswer(3, Widths::Wide), errorAnswer(5)}, 3, -462, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ScriptedClient client(c.answers);
        prepare(c.widths, client);
        // This row gives the UPDATE and the SELECTs something to work on; its b stays NULL, so the
        // final count is 0 unless a failed statement stored a value.
        run("insert into t (n) values (1)");
        // A SELECT is run with item 16 and other statements with 7. The choice looks at the first
        // letter, so case texts must start in lower case.
        Reply r(exchange(Request().command(c.text).i16(22).i16(c.text[0] == 's' ? 16 : 7).i16(11).eot()));
        EXPECT_EQ(client.sent.size(), c.requests);
        ASSERT_EQ(r.code(), 13) << "the description went out with the first FILE request";
        const ErrItem e = r.err();
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.isam, c.isam);
        EXPECT_EQ(r.code(), 12);
        EXPECT_FALSE(session_->ended());
        EXPECT_EQ(stored("select count(*) from t where b is not null"), "0") << "nothing stored";
    }
}

TEST_F(FileTransferTest, OnlyTheClientsFilesAreReached)
{
    ScriptedClient client({});
    prepare(Widths::Wide, client);
    // A location other than the client, including an empty or NULL one, gives -461; an empty or
    // NULL file name gives -466. All cases share one session, so each refusal must leave it
    // usable.
    const struct Case {
        const char *text;
        int code;
    } cases[] = {
        {"insert into t (b) values (filetoblob('/etc/passwd', 'server'))", -461},
        {"insert into t (b) values (filetoblob('/etc/passwd', ''))", -461},
        {"insert into t (b) values (filetoblob('/etc/passwd', null))", -461},
        {"select lotofile('x', '/tmp/y', 'server') from t", -461},
        {"insert into t (b) values (filetoblob('', 'client'))", -466},
        {"insert into t (b) values (filetoblob(null, 'client'))", -466},
    };
    run("insert into t (n) values (1)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Reply r(exchange(Request().command(c.text).i16(22).i16(c.text[0] == 's' ? 16 : 7).i16(11).eot()));
        // With no FILE request to push it out, the description is still at the head of the reply
        // and must be read before the error.
        r.code();
        r.describe();
        ASSERT_EQ(r.code(), 13);
        EXPECT_EQ(r.err().code, c.code);
    }
    EXPECT_TRUE(client.sent.empty()) << "no FILE request went out";
    // A name of 261 characters is refused with the same code as an empty one.
    const std::string longName(261, 'a');
    Reply r(statement("insert into t (b) values (filetoblob('" + longName + "', 'client'))"));
    r.code();
    r.describe();
    ASSERT_EQ(r.code(), 13);
    EXPECT_EQ(r.err().code, -466);
}

TEST_F(FileTransferTest, NullValueWritesNoFile)
{
    ScriptedClient client({});
    prepare(Widths::Wide, client);
    run("insert into t (n) values (1)");
    Reply r(exchange(Request().command("select lotofile(b, 'f', 'client') from t").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(r.code(), 8);
    r.describe();
    // The row still arrives, although no file was written for the NULL value.
    ASSERT_EQ(r.code(), 14) << errorOf(r.bytes());
    EXPECT_TRUE(client.sent.empty());
}

TEST_F(FileTransferTest, UnreadableAnswerOrAGoneClientEndsTheSession)
{
    // These answers break the protocol itself, for instance a 4-byte chunk after a total of 2, or
    // a second end marker after the first. A well-formed answer that is merely short fails only
    // its statement.
    const struct Case {
        const char *what;
        std::deque<std::string> answers;
    } cases[] = {
        {"unknown code", {Request().i16(99).eot()}},
        {"no answer", {}},
        {"chunk past the total", {okAnswer(), Request().i16(106).raw(int8Bytes(2)).i16(106).i32(4).raw("abcd").eot()}},
        {"negative chunk length", {okAnswer(), Request().i16(106).raw(int8Bytes(2)).i16(106).i32(-4).eot()}},
        {"bytes after the end", {okAnswer() + okAnswer()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ScriptedClient client(c.answers);
        prepare(Widths::Wide, client);
        Reply r(statement("insert into t (b) values (filetoblob('f', 'client'))"));
        ASSERT_EQ(r.code(), 13);
        EXPECT_EQ(r.err().code, -408);
        EXPECT_EQ(r.code(), 12);
        // The error and the end marker are still delivered, but the session is over, unlike after
        // an error the client reports properly.
        EXPECT_TRUE(session_->ended());
        EXPECT_TRUE(session_->malformed());
    }
}

TEST_F(FileTransferTest, WithoutAChannelTheFunctionsFail)
{
    // The setup is done by hand because prepare() would attach a channel.
    negotiate();
    run("create database files");
    run("create table t (b byte)");
    Reply r(statement("insert into t (b) values (filetoblob('f', 'client'))"));
    ASSERT_EQ(r.code(), 8);
    r.describe();
    ASSERT_EQ(r.code(), 13);
    EXPECT_EQ(r.err().code, -461);
    // A missing channel counts as a failed open, -461, and the session stays usable.
    EXPECT_FALSE(session_->ended());
}

} // namespace
} // namespace tsn::engine::testing
