// Cursors on the engine through ITCursor: names from the connection's counter, every position on a
// scrollable cursor, the flags of an opening, parameters, changes and deletions through the cursor seen
// by another query, two cursors open at once, and the refusals without a current row or table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"
#include "platform/miapi/failpoint.h"

namespace {

using objiftest::text;
using objiftest::columnText;

// The first column of the row at position, "(none)" when there is none.
std::string fetchFirst(ITCursor &c, ITPosition position, long offset = 0)
{
    // NextRow hands over a reference that belongs to the caller. The text is taken out before the
    // release, and no row gives "(none)", which is none of the test values.
    ITRow *row = c.NextRow(nullptr, position, offset);
    std::string t = row != nullptr ? columnText(row, 0) : "(none)";
    if (row != nullptr)
        row->Release();
    return t;
}

// The user pointer must be the address of a vector of strings; each event adds one text to it.
ITCallbackResult heard(const ITErrorManager &owner, void *user, long)
{
    static_cast<std::vector<std::string> *>(user)->push_back(text(owner.ErrorText()));
    return 0;
}

// The tests share one database. They only read table five, so its rows 1 to 5 can be relied on,
// while table changes belongs to the one test that empties and fills it.
class Cursors : public e2e::InProcessSuite<Cursors> {
public:
    static void prepare()
    {
        setupError_ = objiftest::makeDatabase(
            "cu_shop", {"create table five (n integer, t varchar(10), u integer)", "insert into five values (1, 'one', 10)",
                        "insert into five values (2, 'two', 20)", "insert into five values (3, 'three', 30)",
                        "insert into five values (4, 'four', 40)", "insert into five values (5, 'five', 50)",
                        "create table changes (n integer, t varchar(10))"});
    }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("cu_shop"); }
};

TEST_F(Cursors, NamesComeFromTheConnectionsCounter)
{
    ITConnection conn(info());
    ITCursor a(conn);
    ITCursor b(conn);
    ASSERT_EQ(a.Prepare("select n from five order by n"), 1);
    ASSERT_EQ(b.Prepare("select t from five order by n"), 1);
    // A cursor has a name only while it is open, so Prepare gives it none and Close takes it away.
    EXPECT_EQ(a.Name().Data(), nullptr);
    ASSERT_EQ(a.Open(), 1);
    ASSERT_EQ(b.Open(), 1);
    EXPECT_EQ(text(a.Name()), "itcurs0");
    EXPECT_EQ(text(b.Name()), "itcurs1");
    // Two cursors open at once, read in turn.
    EXPECT_EQ(fetchFirst(a, ITPositionNext), "1");
    EXPECT_EQ(fetchFirst(b, ITPositionNext), "one");
    EXPECT_EQ(fetchFirst(a, ITPositionNext), "2");
    EXPECT_EQ(fetchFirst(b, ITPositionNext), "two");
    ASSERT_EQ(a.Close(), 1);
    EXPECT_EQ(a.Name().Data(), nullptr);
    ASSERT_EQ(a.Open(), 1);
    // The counter belongs to the connection and does not go back: the two openings before took 0
    // and 1, so opening the first cursor again gives 2.
    EXPECT_EQ(text(a.Name()), "itcurs2");
    EXPECT_EQ(fetchFirst(a, ITPositionNext), "1") << "an opening starts over";
}

TEST_F(Cursors, EveryPositionOnAScrollableCursor)
{
    ITConnection conn(info());
    ITCursor c(conn);
    ASSERT_EQ(c.Prepare("select n, t from five order by n"), 1);
    // The row type is known from Prepare on, before the cursor is opened.
    ASSERT_NE(c.RowType(), nullptr);
    EXPECT_EQ(c.RowType()->ColumnCount(), 2);
    // 8 asks for a scrollable cursor and 4 for a read-only one. The queries below return the flag
    // bit itself, not 1.
    ASSERT_EQ(c.Open(8 | 4), 1);
    EXPECT_EQ(c.IsScrollable(), 8);
    EXPECT_EQ(c.IsReadOnly(), 4);
    struct Move {
        ITPosition position;
        long offset;
        const char *expected;
    };
    // The order matters, because the relative moves start from the row before. Absolute positions
    // count from 1: absolute 2 gives row 2, two further gives 4, offset 0 stays on 4, three back
    // gives 1, and absolute 9 lies past the five rows.
    const Move moves[] = {
        {ITPositionFirst, 0, "1"},    {ITPositionNext, 0, "2"},     {ITPositionLast, 0, "5"},
        {ITPositionPrevious, 0, "4"}, {ITPositionAbsolute, 2, "2"}, {ITPositionRelative, 2, "4"},
        {ITPositionRelative, 0, "4"}, {ITPositionRelative, -3, "1"}, {ITPositionAbsolute, 9, "(none)"},
    };
    for (const Move &m : moves)
        EXPECT_EQ(fetchFirst(c, m.position, m.offset), m.expected) << m.position << " " << m.offset;
}

TEST_F(Cursors, TheFlagsOfAnOpeningAndParameters)
{
    ITConnection conn(info());
    ITCursor c(conn);
    ASSERT_EQ(c.Prepare("select n from five where n > ? order by n"), 1);
    EXPECT_EQ(c.NumParams(), 1);
    ITValue *p = c.Param(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->FromPrintable("3"), 1);
    p->Release();
    // The parameter must be set before the opening. With n > 3, only rows 4 and 5 are left.
    ASSERT_EQ(c.Open(0), 1);
    EXPECT_EQ(c.IsScrollable(), 0);
    EXPECT_EQ(c.IsReadOnly(), 0);
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "4");
    // Not scrollable: the row stood on comes again without a fetch.
    EXPECT_EQ(fetchFirst(c, ITPositionRelative, 0), "4");
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "5");
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "(none)");
    // NextRow hands out a reference of the caller's own; the cursor keeps its own.
    ASSERT_EQ(c.Close(), 1);
    // The parameter is not set again, yet the second opening still finds rows: Close keeps the
    // prepared statement and its parameter.
    ASSERT_EQ(c.Open(), 1);
    ITRow *row = c.NextRow();
    ASSERT_NE(row, nullptr);
    // Release returns the number of references left, and the 1 is the cursor's own.
    EXPECT_EQ(row->Release(), 1u);
    ASSERT_EQ(c.Drop(), 1);
    EXPECT_EQ(c.RowType(), nullptr);
    // After Drop the count is -1 and not 0, which sets a cursor without a statement apart from a
    // statement without parameters.
    EXPECT_EQ(c.NumParams(), -1);
}

TEST_F(Cursors, APlaceholderAfterAQuoteOfTheOtherKindIsAParameter)
{
    ITConnection conn(info());
    // In each text a quote stands where it opens nothing: inside a literal of the other kind, or
    // in a comment. A scan that took it for an opening quote would swallow the question mark and
    // count no parameter.
    const char *texts[] = {
        "select n from five where t <> 'a\"b' and n = ?",
        "select n from five where t <> \"a'b\" and n = ?",
        "select n from five /* it's */ where n = ?",
    };
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        ITCursor c(conn);
        ASSERT_EQ(c.Prepare(t), 1);
        ASSERT_EQ(c.NumParams(), 1);
        ASSERT_EQ(objiftest::setParamText(c, 0, "2"), 1);
        ASSERT_EQ(c.Open(), 1);
        EXPECT_EQ(fetchFirst(c, ITPositionNext), "2");
        EXPECT_EQ(fetchFirst(c, ITPositionNext), "(none)");
    }
}

TEST_F(Cursors, ASaveSetTheClientApiRefusesIsReportedOnTheConnection)
{
    ITConnection conn(info());
    std::vector<std::string> errors;
    conn.AddCallback(heard, &errors);
    ITCursor c(conn);
    ASSERT_EQ(c.Prepare("select n from five order by n"), 1);
    tsn_mi_fail_next("mi_save_set_create", 0);
    // The result of this Open is not looked at; what counts is that the failure reaches the
    // connection's callbacks.
    c.Open();
    tsn_mi_fail_reset();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("save set cannot be created"), std::string::npos) << errors.back();
    // Opened again, the cursor has a save set and its rows.
    ASSERT_EQ(c.Close(), 1);
    ASSERT_EQ(c.Open(), 1);
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "1");
}

TEST_F(Cursors, ChangesThroughTheCursorAreSeenByAnotherQuery)
{
    ITConnection conn(info());
    ITQuery q(conn);
    // Emptied first, so that the counts below do not depend on what the table held before.
    ASSERT_EQ(q.ExecForStatus("delete from changes"), 1);
    for (const char *s : {"insert into changes values (1, 'a')", "insert into changes values (2, 'b')",
                          "insert into changes values (3, 'c')"})
        ASSERT_EQ(q.ExecForStatus(s), 1);
    ITCursor c(conn);
    std::vector<std::string> errors;
    c.AddCallback(heard, &errors);
    ASSERT_EQ(c.Prepare("select n, t from changes order by n for update"), 1);
    // The second argument names the table that UpdateCurrent and DeleteCurrent work on.
    ASSERT_EQ(c.Open(0, "changes"), 1);
    // The cursor is open but stands before the first row, so both calls are refused and each
    // reports one error.
    EXPECT_EQ(c.UpdateCurrent(), 0);
    EXPECT_EQ(c.DeleteCurrent(), 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("no current row"), std::string::npos) << errors[0];

    ITRow *row = c.NextRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(c.UpdateCurrent(), 0) << "no column changed";
    // The column belongs to the cursor's current row. Setting it marks the change, which outlasts
    // the release of both references because the cursor holds the row itself.
    ITValue *t = row->Column(1);
    ASSERT_EQ(t->FromPrintable("changed"), 1);
    t->Release();
    row->Release();
    EXPECT_EQ(c.UpdateCurrent(), 1);
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "2");
    EXPECT_EQ(c.DeleteCurrent(), 1);
    EXPECT_EQ(c.DeleteCurrent(), 0) << "the deleted row is current no more";

    ITQuery other(conn);
    // A separate query reads the table again, so the changes must have reached the server and not
    // just the row held by the cursor. One of the three rows was deleted, which leaves 2.
    ITRow *first = other.ExecOneRow("select t from changes where n = 1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(columnText(first, 0), "changed");
    first->Release();
    ITRow *count = other.ExecOneRow("select count(*) from changes");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(columnText(count, 0), "2");
    count->Release();
    ASSERT_EQ(c.Close(), 1);

    // Without a table the cursor changes nothing.
    ASSERT_EQ(c.Open(0), 1);
    // A row is fetched first, so that the refusals below come from the missing table and not from
    // a missing current row.
    ITRow *again = c.NextRow();
    ASSERT_NE(again, nullptr);
    again->Release();
    EXPECT_EQ(c.UpdateCurrent(), 0);
    EXPECT_EQ(c.DeleteCurrent(), 0);
}

TEST_F(Cursors, HandleCopiesShareTheCursorAndDropIsTheCursorsOwn)
{
    ITConnection conn(info());
    ITCursor c(conn);
    ASSERT_EQ(c.Prepare("select n from five order by n"), 1);
    ASSERT_EQ(c.Open(), 1);
    {
        // When the copy goes at the end of the block the cursor stays open, and the first handle
        // reads on from row 2.
        ITCursor copy(c);
        EXPECT_EQ(fetchFirst(copy, ITPositionNext), "1");
    }
    EXPECT_EQ(fetchFirst(c, ITPositionNext), "2");
    ITCursor other(conn);
    other = c;
    // Drop acts on the shared cursor and not on the handle it is called through, so the first
    // handle loses its name and row type as well.
    ASSERT_EQ(other.Drop(), 1);
    EXPECT_EQ(c.Name().Data(), nullptr) << "the cursor's own Drop closed it";
    EXPECT_EQ(c.RowType(), nullptr);
}

} // namespace
