// Scroll cursors over byte buffers: each SFETCH kind answers the batch that starts at the row it moves to
// (TUPLEs, TUPID with that row's number, DONE when the batch ends with the last row), or DONE alone when
// there is no such row; sequential cursors still take NEXT only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/protocol_fixture.h"
#include "engine/server/server_cursor.h"

namespace tsn::engine::testing {
namespace {

// Sends raw requests through the protocol fixture, decodes the reply item by item into an Answer
// and compares that as a whole, so a stray row number or error fails the step. openCursor declares
// and opens a cursor and hands back the id that later requests carry; sfetch then moves it. A
// cursor keeps its place between calls, so the steps of a test depend on their order. The last
// test leaves the protocol aside and drives ScrollCursor on a statement that counts its reads.
constexpr int kNext = 1;
constexpr int kPrior = 2;
constexpr int kFirst = 3;
constexpr int kLast = 4;
constexpr int kCurrent = 5;
constexpr int kAbsolute = 6;
constexpr int kRelative = 7;

// What one SFETCH reply held.
struct Answer {
    std::vector<int> rows; // the SMALLINT of each row
    int32_t first = 0;     // TUPID's row number; 0 without one
    bool done = false;
    // -1 means no DONE came, which keeps it apart from a DONE that reports 0 rows.
    int32_t doneRows = -1;
    int error = 0;

    bool operator==(const Answer &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Answer &a)
{
    os << "rows [";
    for (int v : a.rows)
        os << v << ' ';
    os << "] first " << a.first << (a.done ? " done " + std::to_string(a.doneRows) : std::string(" -"))
       << " error " << a.error;
    return os;
}

Answer rows(std::vector<int> values, int32_t first, bool done = false)
{
    Answer a;
    a.rows = std::move(values);
    a.first = first;
    a.done = done;
    // The count comes from a.rows because values has been moved from. DONE is expected to count
    // the rows of this batch, so rows({6, 7}, 6, true) expects 2.
    a.doneRows = done ? static_cast<int32_t>(a.rows.size()) : -1;
    return a;
}

Answer none()
{
    Answer a;
    a.done = true;
    a.doneRows = 0;
    return a;
}

Answer failed(int error)
{
    Answer a;
    a.error = error;
    return a;
}

class ScrollTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database shop");
        run("create table n (v smallint)");
        // Each value equals its row's number in the cursor's order, so the expected rows and the
        // expected first can be read off each other.
        for (int i = 1; i <= 7; ++i)
            run("insert into n values (" + std::to_string(i) + ")");
    }

    // Declares and opens a cursor on the rows 1 to 7, as a scroll cursor unless scroll is false.
    int openCursor(bool scroll = true)
    {
        Reply declared(exchange(Request().command("select v from n order by v").i16(22).i16(49).eot()));
        EXPECT_EQ(declared.code(), 8);
        const int id = declared.describe().id;
        Request open;
        open.i16(4).i16(id);
        // 24 goes between the id and the 6 that opens, and makes this a scroll cursor; without it
        // the same declaration opens as a sequential one.
        if (scroll)
            open.i16(24);
        Reply opened(exchange(open.i16(6).eot()));
        EXPECT_EQ(opened.code(), 12) << errorOf(opened.bytes());
        return id;
    }

    // SFETCH of kind and position with a buffer of size bytes (4: two SMALLINT rows).
    Answer sfetch(int id, int kind, int32_t position = 0, int32_t size = 4)
    {
        Reply r(exchange(Request().i16(4).i16(id).i16(23).i16(kind).i32(position).i32(size).eot()));
        Answer a;
        for (;;) {
            const int code = r.code();
            // Checked before the switch, since a code read past the end means nothing and would be
            // reported as an unknown item.
            if (r.in().isShort()) {
                ADD_FAILURE() << "reply ends early";
                return a;
            }
            switch (code) {
            case 14: {
                const std::string row = r.tuple();
                // The SMALLINT comes high byte first: 0x00 0x07 gives 7. The bytes pass through
                // uint8_t so that one of 0x80 or more is not sign-extended. A row that is not two
                // bytes long shows as -1, which is not among the values 1 to 7.
                a.rows.push_back(row.size() == 2 ? static_cast<int16_t>((static_cast<uint8_t>(row[0]) << 8) |
                                                                         static_cast<uint8_t>(row[1]))
                                                 : -1);
                break;
            }
            case 25:
                a.first = r.in().i32();
                break;
            case 15:
                a.done = true;
                a.doneRows = r.done().rows;
                break;
            case 13:
                // The loop goes on after an error, as the reply must still close with 12.
                a.error = r.err().code;
                break;
            case 12:
                EXPECT_TRUE(r.atEnd());
                return a;
            default:
                ADD_FAILURE() << "unexpected reply item " << code;
                return a;
            }
        }
    }
};

TEST_F(ScrollTest, EachMoveAnswersTheBatchStartingAtItsRow)
{
    const int id = openCursor();
    struct Step {
        const char *what;
        int kind;
        int32_t position;
        Answer expected;
    };
    // PRIOR and RELATIVE count from the first row of the batch held, NEXT from its last, and a
    // move that finds no row leaves the batch as it was. After LAST holds row 7, two failed NEXTs
    // change nothing and PRIOR goes to 7 - 1 = 6; from there RELATIVE -4 gives 2, RELATIVE 3 gives
    // 5, and RELATIVE -5 asks for row 0 and finds none.
    const Step steps[] = {
        {"PRIOR before any row", kPrior, 0, none()},
        {"NEXT from before the first", kNext, 0, rows({1, 2}, 1)},
        {"PRIOR at the start", kPrior, 0, none()},
        {"NEXT after the batch held", kNext, 0, rows({3, 4}, 3)},
        {"LAST", kLast, 0, rows({7}, 7, true)},
        {"NEXT after LAST", kNext, 0, none()},
        {"NEXT again past the end", kNext, 0, none()},
        {"PRIOR before the batch held", kPrior, 0, rows({6, 7}, 6, true)},
        {"ABSOLUTE 0", kAbsolute, 0, none()},
        {"ABSOLUTE past the end", kAbsolute, 8, none()},
        {"ABSOLUTE negative", kAbsolute, -2, none()},
        {"CURRENT keeps the batch held", kCurrent, 0, rows({6, 7}, 6, true)},
        {"RELATIVE back", kRelative, -4, rows({2, 3}, 2)},
        {"RELATIVE forth", kRelative, 3, rows({5, 6}, 5)},
        {"RELATIVE before the first", kRelative, -5, none()},
        {"FIRST", kFirst, 0, rows({1, 2}, 1)},
        {"ABSOLUTE to the last two", kAbsolute, 6, rows({6, 7}, 6, true)},
        {"ABSOLUTE the last", kAbsolute, 7, rows({7}, 7, true)},
    };
    for (const Step &step : steps)
        EXPECT_EQ(sfetch(id, step.kind, step.position), step.expected) << step.what;
}

TEST_F(ScrollTest, WithoutABatchHeldMovesStartBeforeTheFirstOrAfterTheLastRow)
{
    const int id = openCursor();
    EXPECT_EQ(sfetch(id, kCurrent), failed(-423)) << "no current row yet";
    // Row 0 + 10 lies past row 7. With no batch held the failed move still changes the place: the
    // cursor now stands after the last row, at 8, and -1 leads to 7.
    EXPECT_EQ(sfetch(id, kRelative, 10), none());
    EXPECT_EQ(sfetch(id, kRelative, -1), rows({7}, 7, true)) << "after the last row, one back is the last";

    const int again = openCursor();
    EXPECT_EQ(sfetch(again, kRelative, 3), rows({3, 4}, 3)) << "from before the first row";
}

TEST_F(ScrollTest, BatchFollowsTheBufferSizeAndReopeningStartsOver)
{
    const int id = openCursor();
    // A row takes 2 bytes, so 10 bytes hold five rows and row 7 is left over, hence no DONE. 1000
    // bytes would hold 500, so there the batch ends with the last row instead.
    EXPECT_EQ(sfetch(id, kAbsolute, 2, 10), rows({2, 3, 4, 5, 6}, 2));
    EXPECT_EQ(sfetch(id, kAbsolute, 3, 1000), rows({3, 4, 5, 6, 7}, 3, true));
    EXPECT_EQ(sfetch(id, kFirst, 0, 1), rows({1}, 1)) << "a buffer smaller than a row still gets one";

    // Closed, the cursor has no rows; opened again, NEXT starts from the first row.
    Reply closed(exchange(Request().i16(4).i16(id).i16(10).eot()));
    EXPECT_EQ(closed.code(), 12);
    EXPECT_EQ(sfetch(id, kNext), failed(-400));
    Reply reopened(exchange(Request().i16(4).i16(id).i16(24).i16(6).eot()));
    EXPECT_EQ(reopened.code(), 12) << errorOf(reopened.bytes());
    EXPECT_EQ(sfetch(id, kNext), rows({1, 2}, 1));
}

TEST_F(ScrollTest, BatchHoldsNoMoreRowsThanTheClientCanCount)
{
    // 7 rows doubled 13 times: 57344, more than a 16-bit count.
    for (int i = 0; i < 13; ++i)
        run("insert into n select v from n");
    // The two fetch codes lay out their arguments differently: 23 takes kind, position and size,
    // while 9 takes size and then a 16-bit 0.
    auto count = [&](int id, int code) {
        Request request;
        request.i16(4).i16(id).i16(code);
        if (code == 23)
            request.i16(kNext).i32(0);
        // 1 << 20 bytes would hold 524,288 rows of 2 bytes, so the buffer is not what ends the
        // batch; the limit reached is 32767, the largest signed 16-bit number.
        request.i32(1 << 20);
        if (code == 9)
            request.i16(0);
        Reply r(exchange(request.eot()));
        int tuples = 0;
        while (r.code() == 14) {
            r.tuple();
            ++tuples;
        }
        return tuples;
    };
    EXPECT_EQ(count(openCursor(), 23), 32767) << "scroll";
    EXPECT_EQ(count(openCursor(false), 9), 32767) << "sequential";
}

TEST_F(ScrollTest, SequentialCursorTakesOnlyNextAndBadKindsAreRefused)
{
    const int sequential = openCursor(false);
    // The refusal leaves the cursor usable and unmoved: the NEXT after it still starts at row 1.
    EXPECT_EQ(sfetch(sequential, kPrior), failed(-482));
    EXPECT_EQ(sfetch(sequential, kNext, 0, 6), rows({1, 2, 3}, 0)) << "streamed, without row numbers";

    const int scroll = openCursor();
    for (int kind : {0, 8, -1})
        EXPECT_EQ(sfetch(scroll, kind), failed(-408)) << kind;
    EXPECT_EQ(sfetch(scroll, kNext), rows({1, 2}, 1)) << "the session goes on";
}

TEST_F(ScrollTest, FetchOnAScrollCursorMovesAsNext)
{
    const int id = openCursor();
    EXPECT_EQ(sfetch(id, kAbsolute, 5), rows({5, 6}, 5));
    // 4 bytes leave room for two rows, but after the batch of rows 5 and 6 just row 7 remains, so
    // one TUPLE, its number 7 and DONE with 1 are expected.
    Reply r(exchange(Request().i16(4).i16(id).i16(9).i32(4).i16(0).eot()));
    ASSERT_EQ(r.code(), 14);
    r.tuple();
    ASSERT_EQ(r.code(), 25);
    EXPECT_EQ(r.in().i32(), 7);
    ASSERT_EQ(r.code(), 15);
    EXPECT_EQ(r.done().rows, 1);
    EXPECT_EQ(r.code(), 12);
}

TEST_F(ScrollTest, TextValuesOfTheBatchHeldStayFetchableAfterAMoveThatFindsNoRow)
{
    run("create table notes (k smallint, body text)");
    run("insert into notes values (1, 'first note')");
    run("insert into notes values (2, 'second note')");
    Reply declared(exchange(Request().command("select body from notes order by k").i16(22).i16(49).eot()));
    ASSERT_EQ(declared.code(), 8) << errorOf(declared.bytes());
    const int id = declared.describe().id;
    Reply opened(exchange(Request().i16(4).i16(id).i16(24).i16(6).eot()));
    ASSERT_EQ(opened.code(), 12) << errorOf(opened.bytes());

    auto fetchDescriptor = [&](int kind, int32_t position) {
        Reply r(exchange(Request().i16(4).i16(id).i16(23).i16(kind).i32(position).i32(56).eot()));
        EXPECT_EQ(r.code(), 14) << errorOf(r.bytes());
        return r.tuple();
    };
    // The value comes in pieces, each a code 39, a 16-bit length and the bytes; a length of 0 ends
    // it.
    auto blobGet = [&](const std::string &descriptor) {
        Reply r(exchange(Request().i16(4).i16(id).i16(38).raw(descriptor).eot()));
        std::string value;
        while (r.code() == 39) {
            const unsigned n = r.in().u16();
            if (n == 0)
                break;
            value += r.in().padded(n);
        }
        return value;
    };

    const std::string second = fetchDescriptor(kLast, 0);
    // The failed move must not release the values of the batch held, because the descriptor of its
    // row is still used afterwards.
    EXPECT_EQ(sfetch(id, kNext, 0, 56), none());
    EXPECT_EQ(blobGet(second), "second note");
    const std::string first = fetchDescriptor(kFirst, 0);
    EXPECT_EQ(blobGet(first), "first note");
}

// A statement of numbered rows that counts how many it was asked for.
class CountingStatement : public Statement {
public:
    explicit CountingStatement(int rows) : rows_(rows) {}
    int type() const override { return stmt::kSelect; }
    const std::vector<ColumnInfo> &columns() const override { return columns_; }
    const std::vector<InputInfo> &inputs() const override { return inputs_; }
    Status bind(size_t, const Value &) override { return Status::success(); }
    Status execute(ExecResult &) override { return Status::success(); }
    Status fetch(std::vector<Value> &row, bool &more) override
    {
        // The call that finds no row is counted too, so reading 100 rows to the end takes 101
        // calls. row is left alone then.
        ++reads;
        more = next_ < rows_;
        if (more)
            row = {Value::ofInteger(++next_)};
        return Status::success();
    }
    void close() override {}

    int reads = 0;

private:
    int rows_;
    int next_ = 0;
    std::vector<ColumnInfo> columns_;
    std::vector<InputInfo> inputs_;
};

TEST(ScrollCursorRows, ReadsOnlyAsFarAsTheMovesNeed)
{
    CountingStatement statement(100);
    ScrollCursor cursor;
    ScrollCursor::Batch batch;
    ASSERT_TRUE(cursor.fetch(statement, kFirst, 0, 3, batch).ok());
    cursor.sent(batch);
    EXPECT_EQ(batch.rows.size(), 3u);
    EXPECT_EQ(statement.reads, 4) << "the batch and one row to tell whether it holds the last";
    ASSERT_TRUE(cursor.fetch(statement, kPrior, 0, 3, batch).ok());
    EXPECT_EQ(statement.reads, 4) << "rows already read are kept";
    // LAST has to run to the end: the 96 rows not read yet plus the call that finds none make 97,
    // and 4 + 97 = 101, so the first four were not fetched twice.
    ASSERT_TRUE(cursor.fetch(statement, kLast, 0, 3, batch).ok());
    EXPECT_EQ(statement.reads, 101);
    EXPECT_EQ(batch.first, 100);
    EXPECT_TRUE(batch.holdsLast);
}

} // namespace
} // namespace tsn::engine::testing
