// UPDATE and DELETE ... WHERE CURRENT OF a cursor over byte buffers: the change reaches the row the client
// last read from the named cursor and no other; a cursor not open, not updatable or on no row is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

class CurrentOfTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database shop");
        run("create table n (v smallint, w char(4))");
        run("create table other (v smallint)");
        for (int i = 1; i <= 4; ++i) {
            run("insert into n values (" + std::to_string(i) + ", 'x')");
            run("insert into other values (" + std::to_string(i) + ")");
        }
    }

    // Declares the cursor name over select and opens it (SCROLL when scroll); the statement id.
    int openCursor(const std::string &name, const std::string &select, bool scroll = false)
    {
        Reply declared(exchange(Request().command(select).i16(22).i16(49).eot()));
        EXPECT_EQ(declared.code(), 8) << select << ": " << errorOf(declared.bytes());
        const int id = declared.describe().id;
        Request open;
        open.i16(4).i16(id).i16(3).str(name);
        if (scroll)
            open.i16(24);
        Reply opened(exchange(open.i16(6).eot()));
        EXPECT_EQ(opened.code(), 12) << errorOf(opened.bytes());
        return id;
    }

    // FETCH with a buffer of size bytes (or SFETCH of kind on a scroll cursor); the rows' first columns.
    std::vector<int> fetch(int id, int32_t size, int kind = 0)
    {
        Request request;
        request.i16(4).i16(id);
        if (kind != 0)
            request.i16(23).i16(kind).i32(0).i32(size);
        else
            request.i16(9).i32(size).i16(0);
        Reply r(exchange(request.eot()));
        std::vector<int> values;
        for (int code = r.code(); !r.in().isShort() && code != 12; code = r.code()) {
            if (code == 14) {
                const std::string row = r.tuple();
                values.push_back(static_cast<int16_t>((static_cast<uint8_t>(row[0]) << 8) | static_cast<uint8_t>(row[1])));
            } else if (code == 15) {
                r.done();
            } else if (code == 25) {
                r.in().i32();
            } else {
                ADD_FAILURE() << "reply item " << code << ": " << errorOf(r.bytes());
                break;
            }
        }
        return values;
    }

    // Runs a change as the runtime does; its error (0) and the rows it changed.
    std::pair<int, int32_t> change(const std::string &text)
    {
        Reply r(exchange(Request().command(text).i16(22).i16(7).i16(11).eot()));
        int code = r.code();
        if (code == 8) {
            r.describe();
            code = r.code();
        }
        if (code == 13)
            return {r.err().code, 0};
        EXPECT_EQ(code, 15) << text;
        return {0, r.done().rows};
    }

    // Every row of n as "v:w", in order.
    std::vector<std::string> rowsOfN()
    {
        const int id = openCursor("all_rows", "select v, w from n order by v");
        Reply r(exchange(Request().i16(4).i16(id).i16(9).i32(4096).i16(0).i16(4).i16(id).i16(10).i16(11).eot()));
        std::vector<std::string> rows;
        for (int code = r.code(); !r.in().isShort() && code == 14; code = r.code()) {
            const std::string row = r.tuple();
            const int v = static_cast<int16_t>((static_cast<uint8_t>(row[0]) << 8) | static_cast<uint8_t>(row[1]));
            std::string w = row.substr(2);
            w.erase(w.find_last_not_of(' ') + 1);
            rows.push_back(std::to_string(v) + ":" + w);
        }
        return rows;
    }
};

TEST_F(CurrentOfTest, ChangesReachTheCursorRowOnly)
{
    // A FOR UPDATE cursor is sent one row per fetch whatever the buffer holds.
    const int id = openCursor("c1", "select v from n where v > 1 order by v for update of w");
    ASSERT_EQ(fetch(id, 4096), std::vector<int>({2}));
    EXPECT_EQ(change("update n set w = 'new' where current of c1"), std::make_pair(0, 1));
    ASSERT_EQ(fetch(id, 4096), std::vector<int>({3}));
    // Cursor names are identifiers: any case names the same cursor.
    EXPECT_EQ(change("delete from n where current of C1"), std::make_pair(0, 1));
    EXPECT_EQ(rowsOfN(), std::vector<std::string>({"1:x", "2:new", "4:x"}));
    // The deleted row is no longer the cursor's.
    EXPECT_EQ(change("update n set w = 'gone' where current of c1").first, -266);
    ASSERT_EQ(fetch(id, 4096), std::vector<int>({4}));
    EXPECT_EQ(change("update n set w = 'last' where current of c1"), std::make_pair(0, 1));
    EXPECT_EQ(rowsOfN(), std::vector<std::string>({"1:x", "2:new", "4:last"}));
}

TEST_F(CurrentOfTest, ScrollCursorNamesTheRowOfItsLastMove)
{
    const int id = openCursor("s1", "select v from n order by v for update", true);
    ASSERT_EQ(fetch(id, 4096, 4), std::vector<int>({4})); // LAST
    ASSERT_EQ(fetch(id, 4096, 2), std::vector<int>({3})); // PRIOR
    EXPECT_EQ(change("update n set w = 'sc' where current of s1"), std::make_pair(0, 1));
    EXPECT_EQ(rowsOfN(), std::vector<std::string>({"1:x", "2:x", "3:sc", "4:x"}));
}

TEST_F(CurrentOfTest, RefusalsChangeNothing)
{
    // A plain cursor sent several rows at once is on none the engine knows.
    const int batched = openCursor("batched", "select v from n order by v");
    ASSERT_EQ(fetch(batched, 4096).size(), 4u);
    const int fresh = openCursor("fresh", "select v from n");
    const int past = openCursor("past", "select v from n where v = 1 for update");
    ASSERT_EQ(fetch(past, 4096), std::vector<int>({1}));
    ASSERT_EQ(fetch(past, 4096), std::vector<int>({}));
    const int closed = openCursor("closed", "select v from n for update");
    exchange(Request().i16(4).i16(closed).i16(10).eot());
    const int joined = openCursor("joined", "select n.v from n, other where n.v = other.v for update");
    const int grouped = openCursor("grouped", "select v, count(*) from n group by v");
    const int distinct = openCursor("uniq", "select distinct v from n");
    const int counted = openCursor("counted", "select count(*) from n");
    const int unioned = openCursor("unioned", "select v from n union select v from other");
    const int elsewhere = openCursor("elsewhere", "select v from other for update");
    for (int id : {joined, grouped, distinct, counted, unioned, elsewhere})
        ASSERT_EQ(fetch(id, 2).size(), 1u);
    struct Case {
        const char *text;
        int error;
    };
    const Case cases[] = {
        {"update n set w = 'no' where current of batched", -266},
        {"update n set w = 'no' where current of fresh", -266},
        {"delete from n where current of past", -266},
        {"delete from n where current of closed", -259},
        {"delete from n where current of nosuch", -259},
        {"update n set w = 'no' where current of joined", -260},
        {"delete from n where current of grouped", -260},
        {"delete from n where current of uniq", -260},
        {"delete from n where current of counted", -260},
        {"delete from n where current of unioned", -260},
        {"delete from n where current of elsewhere", -260}, // the cursor reads another table
        {"select v from n for update of", -201},
        {"select v from n for read", -201},
    };
    for (const Case &c : cases)
        EXPECT_EQ(change(c.text).first, c.error) << c.text;
    EXPECT_EQ(rowsOfN(), std::vector<std::string>({"1:x", "2:x", "3:x", "4:x"}));
    (void)fresh;
}

} // namespace
} // namespace tsn::engine::testing
