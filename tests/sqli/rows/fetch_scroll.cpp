// SCROLL cursors: positions inside the last batch are served from the buffer; the others go to the
// server as SFETCH, whose batch then replaces the buffer's; a failed scroll request keeps the old batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"

namespace fetchtest {
namespace {

const std::string kSelectScrolled = " select n from t";

// A batch of rows numbered first to last (one INTEGER column holding the row's number).
Wire batch(int first, int last, bool done = false)
{
    Wire w;
    for (int n = first; n <= last; ++n)
        w.raw(tuple(field::i32(n)));
    w.raw(tupid(first));
    if (done)
        w.raw(stmttest::done_item());
    return w.i16(kEot);
}

Wire sfetch(int kind, int32_t position)
{
    return Wire().i16(4).i16(7).i16(23).i16(kind).i32(position).i16(4096).i16(kEot);
}

class Scroll : public FetchTest {
protected:
    void SetUp() override
    {
        cursor = open_cursor("sc", kSelectScrolled, {{SQLT_INTEGER, 4}}, 4, SQLI_DECL_SCROLL);
        items = {host(CTYPE_INT, &value, 4)};
    }
    // The row a fetch delivers (its number), or the fetch's code when it fails.
    int row(int kind, int32_t position = 0)
    {
        value = -1;
        int code = fetch(cursor, items, kind, position);
        return code == 0 ? value : code;
    }

    sqcursor *cursor = nullptr;
    int32_t value = 0;
    std::vector<sqlvar_struct> items;
};

TEST_F(Scroll, PositionsInsideTheBatchAreServedWithoutRequests)
{
    peer().expect(sfetch(SQLI_FETCH_NEXT, 0)).reply(batch(1, 50));
    EXPECT_EQ(row(SQLI_FETCH_NEXT), 1);
    const size_t sent = peer().sends().size();
    struct Step {
        int kind;
        int32_t position;
        int expected;
    };
    const std::vector<Step> steps = {
        {SQLI_FETCH_ABSOLUTE, 20, 20}, {SQLI_FETCH_RELATIVE, -3, 17}, {SQLI_FETCH_PRIOR, 0, 16},
        {SQLI_FETCH_CURRENT, 0, 16},   {SQLI_FETCH_NEXT, 0, 17},      {SQLI_FETCH_RELATIVE, 0, 17},
        {SQLI_FETCH_FIRST, 0, 1},      {SQLI_FETCH_ABSOLUTE, 50, 50}, {SQLI_FETCH_ABSOLUTE, 0, 100},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.kind * 1000 + s.position);
        EXPECT_EQ(row(s.kind, s.position), s.expected);
    }
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_TRUE(peer().done());
}

TEST_F(Scroll, PositionsOutsideTheBatchAskTheServer)
{
    peer().expect(sfetch(SQLI_FETCH_NEXT, 0)).reply(batch(1, 10));
    EXPECT_EQ(row(SQLI_FETCH_NEXT), 1);
    // Before the first row of the batch, past its end, the last row, and a relative move out of it.
    peer().expect(sfetch(SQLI_FETCH_PRIOR, 0)).reply(Wire().raw(stmttest::done_item()).i16(kEot));
    EXPECT_EQ(row(SQLI_FETCH_PRIOR), 100);
    peer().expect(sfetch(SQLI_FETCH_ABSOLUTE, 60)).reply(batch(60, 61));
    EXPECT_EQ(row(SQLI_FETCH_ABSOLUTE, 60), 60);
    EXPECT_EQ(row(SQLI_FETCH_NEXT), 61);
    peer().expect(sfetch(SQLI_FETCH_LAST, 0)).reply(batch(90, 90, true));
    EXPECT_EQ(row(SQLI_FETCH_LAST), 90);
    peer().expect(sfetch(SQLI_FETCH_ABSOLUTE, 85)).reply(batch(85, 90, true));
    EXPECT_EQ(row(SQLI_FETCH_RELATIVE, -5), 85);
    EXPECT_TRUE(peer().done());
}

// Right after OPEN the cursor stands before row 1: RELATIVE n is row n, and a move to before row 1
// answers 100 without a request.
TEST_F(Scroll, RelativeRightAfterOpenCountsFromBeforeTheFirstRow)
{
    EXPECT_EQ(row(SQLI_FETCH_RELATIVE, -2), 100);
    EXPECT_TRUE(peer().sends().size() == 2u);  // PREPARE and OPEN only
    peer().expect(sfetch(SQLI_FETCH_ABSOLUTE, 3)).reply(batch(3, 5));
    EXPECT_EQ(row(SQLI_FETCH_RELATIVE, 3), 3);
    EXPECT_TRUE(peer().done());
}

TEST_F(Scroll, AFailedScrollRequestKeepsTheBatchItHad)
{
    peer().expect(sfetch(SQLI_FETCH_NEXT, 0)).reply(batch(1, 10));
    EXPECT_EQ(row(SQLI_FETCH_NEXT), 1);
    peer()
        .expect(sfetch(SQLI_FETCH_ABSOLUTE, 40))
        .reply(Wire().i16(13).i16(-244).i16(0).i16(0).str("").i16(kEot));
    EXPECT_EQ(row(SQLI_FETCH_ABSOLUTE, 40), -244);
    EXPECT_NE(cursor->flags & SQC_SCROLLUNSURE, 0u);
    // No row of the failed batch arrived: the old batch is still served.
    const size_t sent = peer().sends().size();
    EXPECT_EQ(row(SQLI_FETCH_ABSOLUTE, 7), 7);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_TRUE(peer().done());
}

// A failed scroll request after some of its rows arrived: those rows replaced part of the old batch, so
// neither batch may be served from the buffer any more.
TEST_F(Scroll, AFailedScrollRequestWhoseRowsArrivedServesNothingStale)
{
    peer().expect(sfetch(SQLI_FETCH_NEXT, 0)).reply(batch(1, 10));
    EXPECT_EQ(row(SQLI_FETCH_NEXT), 1);
    peer()
        .expect(sfetch(SQLI_FETCH_ABSOLUTE, 40))
        .reply(Wire().raw(tuple(field::i32(40))).raw(tuple(field::i32(41))).i16(13).i16(-244).i16(0).i16(0).str("").i16(kEot));
    EXPECT_EQ(row(SQLI_FETCH_ABSOLUTE, 40), -244);
    peer().expect(sfetch(SQLI_FETCH_ABSOLUTE, 7)).reply(batch(7, 8));
    EXPECT_EQ(row(SQLI_FETCH_ABSOLUTE, 7), 7);
    EXPECT_TRUE(peer().done());
}

}  // namespace
}  // namespace fetchtest
