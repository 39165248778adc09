// Queries on the engine through ITQuery: the five ways of running a text on statements with no, one and
// many rows, what a finished command tells, rows and row sets that outlive their fetch, errors reaching the
// query before the connection, a query destroyed with rows pending, and transaction commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::text;
using objiftest::columnText;
using objiftest::Heard;
using objiftest::heardBy;

// The two callbacks differ only in the word they record, so the order list in Heard tells which
// object was told of an error first.
ITCallbackResult queryHeard(const ITErrorManager &owner, void *user, long) { return heardBy("query", owner, user); }
ITCallbackResult connectionHeard(const ITErrorManager &owner, void *user, long) { return heardBy("connection", owner, user); }

class Queries : public e2e::InProcessSuite<Queries> {
public:
    // The databases and tables built here are shared by the tests below, so a test that adds rows
    // or tables has to remove them again. Failures are noted in setupError_.
    static void prepare()
    {
        // Only q_logged has a log, which the transaction test needs; q_shop goes without one, and
        // the same test uses that to have a begin refused.
        if (ITDBInfo("q_shop", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1 ||
            ITDBInfo("q_logged", ITString::Null, ITString::Null, ITString::Null).CreateDatabase(MI_DB_LOG) != 1) {
            setupError_ = "cannot create the databases";
            return;
        }
        ITConnection conn(ITDBInfo("q_shop", ITString::Null, ITString::Null, ITString::Null));
        ITQuery q(conn);
        for (const char *statement :
             {"create table three (n integer, t varchar(10), d decimal(6,2))", "create table none (n integer)",
              "insert into three values (1, 'one', 1.5)", "insert into three values (2, 'two', null)",
              "insert into three values (3, 'three', 3.25)", "create table big (n integer)",
              "insert into big values (1)"}) {
            if (q.ExecForStatus(statement) != 1)
                setupError_ = std::string("cannot run ") + statement;
        }
        // Each pass copies all rows shifted by the present row count: {1} becomes {1, 2}, then {1,
        // 2, 3, 4}. The 14 passes, with k from 1 to 8192, leave the numbers 1 to 16384, each of
        // them once.
        for (int k = 1; k < 16384; k *= 2) {
            if (q.ExecForStatus(("insert into big select n + " + std::to_string(k) + " from big").c_str()) != 1)
                setupError_ = "cannot fill big";
        }
    }

protected:
    static ITDBInfo info(const char *database) { return ITDBInfo(database, ITString::Null, ITString::Null, ITString::Null); }
};

TEST_F(Queries, ANewQueryHasNoCommandYet)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    // -1 stands for no finished command, which keeps it apart from a command that touched 0 rows.
    EXPECT_EQ(q.RowCount(), -1);
    EXPECT_EQ(q.Command().Data(), nullptr);
    // The serial is an ordinary -1 and not a NULL, so a caller must compare the number; IsNull
    // does not tell that there is none.
    EXPECT_EQ(q.LastSerial().IsNull(), 0);
    EXPECT_EQ(std::to_string(static_cast<long long>(q.LastSerial())), "-1");
    EXPECT_EQ(q.RowType(), nullptr);
    EXPECT_EQ(q.ResultRef(), nullptr);
    EXPECT_EQ(q.Finish(), 0) << "nothing is pending";
}

TEST_F(Queries, ExecForStatusDiscardsRowsAndTellsTheFinishedCommand)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    // The statement yields rows, but this way of running it drops them, so the call succeeds and
    // no row type remains afterwards.
    EXPECT_EQ(q.ExecForStatus("select * from three"), 1);
    EXPECT_EQ(q.RowType(), nullptr);
    EXPECT_EQ(q.ExecForStatus("create table numbered (id serial8, t char(2))"), 1);
    EXPECT_EQ(text(q.Command()), "create table");
    // The column list leaves out id, so the server numbers the rows itself, and each insert must
    // report the serial it has just given.
    for (const char *serial : {"1", "2"}) {
        EXPECT_EQ(q.ExecForStatus("insert into numbered (t) values ('a')"), 1);
        EXPECT_EQ(q.RowCount(), 1);
        EXPECT_EQ(text(q.Command()), "insert");
        EXPECT_EQ(std::to_string(static_cast<long long>(q.LastSerial())), serial);
    }
    EXPECT_EQ(text(q.QueryText()), "insert into numbered (t) values ('a')");
    // While the next statement's rows are pending nothing has finished.
    ASSERT_EQ(q.ExecForIteration("select t from numbered"), 1);
    // What the last insert reported has to be gone as soon as the new statement starts; otherwise
    // a caller could take its count of 1 for that of the select.
    EXPECT_EQ(q.RowCount(), -1);
    EXPECT_EQ(text(q.Command()), "");
    EXPECT_EQ(std::to_string(static_cast<long long>(q.LastSerial())), "-1");
    ASSERT_NE(q.RowType(), nullptr);
    EXPECT_EQ(q.RowType()->ColumnCount(), 1);
    // Finish drops the unread rows and frees the connection, which the drop table below needs. A
    // second call finds nothing pending and returns 0.
    EXPECT_EQ(q.Finish(), 1);
    EXPECT_EQ(q.Finish(), 0);
    EXPECT_EQ(q.ExecForStatus("drop table numbered"), 1);
    EXPECT_EQ(q.ExecForStatus("selct"), 0);
}

TEST_F(Queries, CopiedAndAssignedHandlesShareTheQueryAndEachRemovesOnlyItsOwnCallbacks)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    Heard heard;
    q.AddCallback(queryHeard, &heard);
    ASSERT_EQ(q.ExecForIteration("select n from three order by n"), 1);
    {
        // The copy lives only in this block. Its end must neither finish the pending query nor
        // remove the callback that q added, and the rest of the test depends on both.
        ITQuery copy(q);
        ITRow *row = copy.NextRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(columnText(row, 0), "1");
        row->Release();
    }
    // This handle starts with a query of its own, which the assignment replaces with the one q
    // holds.
    ITQuery assigned(conn);
    assigned = q;
    ITRow *row = assigned.NextRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "2") << "the copy moved the one query on";
    row->Release();
    EXPECT_EQ(text(assigned.QueryText()), "select n from three order by n");
    // Finishing through q finishes the one shared query, so the assigned handle can run a new
    // statement at once.
    ASSERT_EQ(q.Finish(), 1);
    // The callback added through the first handle is still heard after the copy went.
    EXPECT_EQ(assigned.ExecForStatus("selct"), 0);
    // One entry means that the callback was heard once, although the failing statement ran through
    // a different handle than the one it was added to.
    EXPECT_EQ(heard.order, std::vector<std::string>{"query"});
}

TEST_F(Queries, IterationHandsOutEveryRowThenGivesTheConnectionBack)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForIteration("select n, t, d from three order by n"), 1);
    // A second query on the same connection has to wait: the rows pending for q occupy the
    // connection, not just the query.
    ITQuery other(conn);
    Heard heard;
    other.AddCallback(queryHeard, &heard);
    EXPECT_EQ(other.ExecForStatus("select * from none"), 0) << "the connection is busy";
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_EQ(heard.errors[0], "The connection is busy with another operation.");
    EXPECT_EQ(conn.Close(), 0) << "a connection with pending rows does not close";

    std::vector<std::string> seen;
    // The first row is held until the end while the later ones are released at once, so a row
    // still in use is tested beside rows that come and go.
    ITRow *first = nullptr;
    while (ITRow *row = q.NextRow()) {
        seen.push_back(columnText(row, 0) + "|" + columnText(row, 1) + "|" + columnText(row, 2));
        if (first == nullptr)
            first = row;
        else
            row->Release();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1|one|1.5", "2|two|null", "3|three|3.25"}));
    // Asking again after the end is harmless and gives null again. The row count and command name
    // are available from here on, since the command has now finished.
    EXPECT_EQ(q.NextRow(), nullptr);
    EXPECT_EQ(q.RowCount(), 3);
    EXPECT_EQ(text(q.Command()), "select");
    EXPECT_EQ(other.ExecForStatus("select * from none"), 1) << "the connection was given back";
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(columnText(first, 1), "one") << "a row outlives the rows after it";

    // An empty result still counts as success, so the caller learns that there are no rows from
    // the first NextRow, not from the return value.
    ASSERT_EQ(q.ExecForIteration("select n from none"), 1);
    EXPECT_EQ(q.NextRow(), nullptr);
    // A statement without rows finishes inside the call, so its count can be read at once, with no
    // NextRow before it.
    ASSERT_EQ(q.ExecForIteration("insert into none values (7)"), 1);
    EXPECT_EQ(q.RowCount(), 1);
    EXPECT_EQ(q.NextRow(), nullptr);
    // The row inserted above is removed because other tests expect this table to be empty.
    EXPECT_EQ(q.ExecForStatus("delete from none"), 1);
    first->Release();
}

TEST_F(Queries, ARowLetGoTakesTheNextRowAndValuesStillHeldKeepTheirOwn)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForIteration("select n, t, d from three order by n"), 1);
    ITRow *first = q.NextRow();
    ASSERT_NE(first, nullptr);
    // This reference to the text column stays while the row itself is released, so the next row
    // may reuse the row object but not this value.
    ITValue *kept = first->Column(1);
    ASSERT_NE(kept, nullptr);
    // The first and third columns are changed and then fully released, which leaves them free for
    // reuse. Neither the 10 nor the updated mark may turn up in the next row.
    for (long i : {0L, 2L}) {
        ITValue *v = first->Column(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->FromPrintable("10"), 1);
        v->Release();
    }
    // From here on the pointer serves only for comparing addresses until NextRow hands the same
    // row out again.
    first->Release();

    struct Expected {
        const char *row;
        const char *n;
        const char *t;
        int dIsNull;
    };
    for (const Expected &e : {Expected{"2\ttwo\tnull", "2", "two", 1}, Expected{"3\tthree\t3.25", "3", "three", 0}}) {
        SCOPED_TRACE(e.row);
        ITRow *row = q.NextRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, first) << "the row the application let go takes the next one";
        EXPECT_EQ(row->IsUpdated(), 0) << "changes to the earlier row's values do not carry over";
        EXPECT_EQ(text(row->Printable()), e.row);
        ITValue *n = row->Column(0);
        ITValue *t = row->Column(1);
        ITValue *d = row->Column(2);
        // All three are checked before the first use, since the loop below releases each of them
        // without a further test.
        ASSERT_TRUE(n != nullptr && t != nullptr && d != nullptr);
        EXPECT_EQ(text(n->Printable()), e.n);
        EXPECT_NE(t, kept) << "a value the application still holds is not the next row's";
        EXPECT_EQ(text(t->Printable()), e.t);
        EXPECT_EQ(d->IsNull(), e.dIsNull);
        for (ITValue *v : {n, t, d}) {
            EXPECT_EQ(v->IsUpdated(), 0);
            v->Release();
        }
        row->Release();
    }
    EXPECT_EQ(q.NextRow(), nullptr);
    EXPECT_EQ(text(kept->Printable()), "one") << "a value held keeps its own row's text";
    EXPECT_EQ(kept->IsUpdated(), 0);
    kept->Release();
}

// Whatever the application keeps of a row (the row itself, or one of its values) keeps that row's own
// values after the next rows and after the query is gone; a row let go, even with a value of it kept,
// takes the next row in place.
TEST_F(Queries, RowsAndValuesKeptAcrossTheNextRowsReadTheirOwnRowAfterTheQueryIsGone)
{
    ITConnection conn(info("q_shop"));
    // Each step says what the application keeps of one row and whether that row should arrive at
    // the address of the row before it. The first step compares with null and so expects false.
    struct Step {
        bool keepRow;
        long keepColumn; // -1: none
        bool sameRowAsBefore;
    };
    const Step steps[] = {
        {false, -1, false}, // row 1: read and let go
        {true, 1, true},    // row 2: taken in place by row 1's value; kept, with its text column
        {false, 2, false},  // row 3: a new row value, row 2 being held; its NULL column kept
    };
    ITRow *keptRow = nullptr;
    std::vector<ITValue *> keptValues;
    {
        ITQuery q(conn);
        ASSERT_EQ(q.ExecForIteration("select n, t, d from three order by n"), 1);
        ITRow *before = nullptr;
        for (const Step &step : steps) {
            ITRow *row = q.NextRow();
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row == before, step.sameRowAsBefore);
            // Reading every column makes all three values on each row, so the next row meets
            // values that already exist and must not show their old contents.
            for (long i = 0; i < 3; ++i)
                EXPECT_NE(columnText(row, i), "(none)");
            if (step.keepColumn >= 0)
                keptValues.push_back(row->Column(step.keepColumn));
            // The pointer is kept for its address alone; the row it names may be released a few
            // lines further on.
            before = row;
            if (step.keepRow)
                keptRow = row;
            else
                row->Release();
        }
        // The rows are read to the end before the query is destroyed, so the query has nothing
        // pending when the block closes.
        EXPECT_EQ(q.NextRow(), nullptr);
    }
    ASSERT_NE(keptRow, nullptr);
    EXPECT_EQ(text(keptRow->Printable()), "2\ttwo\tnull");
    EXPECT_EQ(columnText(keptRow, 1), "two");
    EXPECT_EQ(columnText(keptRow, 0), "2");
    // The first entry is the text column of row 2, the second the third column of row 3, which
    // holds 3.25 and so is not NULL.
    ASSERT_EQ(keptValues.size(), 2u);
    EXPECT_EQ(text(keptValues[0]->Printable()), "two");
    EXPECT_EQ(keptValues[1]->IsNull(), 0);
    EXPECT_EQ(text(keptValues[1]->Printable()), "3.25");
    for (ITValue *v : keptValues)
        v->Release();
    keptRow->Release();
}

// A row let go takes the next row in place; a column read on one row only, or first read on a later
// row, gives that row's value, whatever length the text had before.
TEST_F(Queries, ColumnsReadOnSomeRowsOnlyGiveTheirOwnRowsValues)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    // The column read on the first row is skipped on the second and read again on the third, where
    // the text has grown from three to five letters. The other two columns are first read on the
    // second row.
    const struct {
        std::vector<long> columns;
        std::vector<std::string> expected;
        const char *printed;
    } rows[] = {
        {{1}, {"one"}, "1\tone\t1.5"},
        {{0, 2}, {"2", "null"}, "2\ttwo\tnull"},
        {{1, 2, 0}, {"three", "3.25", "3"}, "3\tthree\t3.25"},
    };
    ASSERT_EQ(q.ExecForIteration("select n, t, d from three order by n"), 1);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.expected.front());
        ITRow *row = q.NextRow();
        ASSERT_NE(row, nullptr);
        std::vector<std::string> seen;
        for (long i : r.columns)
            seen.push_back(columnText(row, i));
        EXPECT_EQ(seen, r.expected);
        // Printable covers the columns that were not read as well, so it must not mix in values
        // left from an earlier row.
        EXPECT_EQ(text(row->Printable()), r.printed);
        row->Release();
    }
    EXPECT_EQ(q.NextRow(), nullptr);
}

// A value that holds its row's storage (a collection) keeps it when the row value is let go and the next
// row is read, and after the query is gone.
TEST_F(Queries, AValueHoldingItsRowsStorageOutlivesTheNextRowsAndItsQuery)
{
    ITConnection conn(info("q_shop"));
    ITValue *kept = nullptr;
    std::string keptText;
    {
        ITQuery q(conn);
        ASSERT_EQ(q.ExecForStatus("create table held_sets (n integer, s set(integer not null))"), 1);
        // The sets differ in size and content, so storage overwritten by a later row would change
        // the text of the first one.
        for (const char *values : {"(1, SET{1})", "(2, SET{20, 30})", "(3, SET{400})"})
            ASSERT_EQ(q.ExecForStatus((std::string("insert into held_sets values ") + values).c_str()), 1);
        ASSERT_EQ(q.ExecForIteration("select n, s from held_sets order by n"), 1);
        std::vector<std::string> later;
        while (ITRow *row = q.NextRow()) {
            ITValue *s = row->Column(1);
            ASSERT_NE(s, nullptr);
            // Only the first row's collection is kept. Its row is released like the others, so
            // nothing but the value still holds on to the data.
            if (kept == nullptr) {
                kept = s;
                keptText = text(kept->Printable());
            } else {
                later.push_back(text(s->Printable()));
                s->Release();
            }
            row->Release();
        }
        // Of the three rows, one went to kept and two to this list. The comparisons that follow
        // make sure that the texts differ, since equal ones could hide a mix-up.
        ASSERT_EQ(later.size(), 2u);
        EXPECT_NE(later[0], keptText);
        EXPECT_NE(later[1], keptText);
        EXPECT_NE(later[0], later[1]);
        // The loop has read to the end, so the connection is free and the table can go while the
        // query still exists.
        EXPECT_EQ(q.ExecForStatus("drop table held_sets"), 1);
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(text(kept->Printable()), keptText) << "the first row's collection, after the query is gone";
    // Comparing the text with itself would also pass if both were empty; finding the 1 shows that
    // it holds the set's element.
    EXPECT_NE(keptText.find('1'), std::string::npos);
    kept->Release();
}

TEST_F(Queries, ARowOutlivesItsQueryAndPrintsItsColumnsWithTabs)
{
    ITConnection conn(info("q_shop"));
    ITRow *row = nullptr;
    {
        ITQuery q(conn);
        // The row is handed to the caller, who releases it; the end of the block destroys the
        // query but not the row.
        row = q.ExecOneRow("select n, t, d from three where n = 2");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(q.ExecForStatus("select * from none"), 1) << "ExecOneRow leaves the connection free";
    }
    EXPECT_EQ(text(row->Printable()), "2\ttwo\tnull");
    EXPECT_EQ(row->NumColumns(), 3);
    // Columns count from 0, so -1 and 3 are the nearest positions outside a row of three; both
    // give null.
    EXPECT_EQ(row->Column(-1), nullptr);
    EXPECT_EQ(row->Column(3), nullptr);
    ITValue *t = row->Column(ITString("t"));
    ASSERT_NE(t, nullptr);
    ITValue *again = row->Column(1);
    EXPECT_EQ(again, t) << "a column is made once";
    EXPECT_EQ(text(t->Printable()), "two");
    // Both pointers name one value, but each Column call added a reference, so it has to be
    // released twice.
    again->Release();
    t->Release();

    ITQuery q(conn);
    ITRow *one = q.ExecOneRow("select n from three where n > 1 order by n");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(columnText(one, 0), "2") << "the first of several rows";
    one->Release();
    // Null here means that no row was found. The statement itself is valid, so null alone does not
    // tell an error from an empty result.
    EXPECT_EQ(q.ExecOneRow("select n from none"), nullptr);
    row->Release();
}

TEST_F(Queries, ResultRowsCompareAndReadText)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    // The first two rows come from separate runs of the same text, so they can be equal only by
    // content.
    ITRow *a = q.ExecOneRow("select n, t from three where n = 1");
    ITRow *b = q.ExecOneRow("select n, t from three where n = 1");
    ITRow *c = q.ExecOneRow("select n, t from three where n = 2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->Equal(b), 1);
    EXPECT_EQ(a->Equal(c), 0);

    // The first column is made before the row reads any text and the second only afterwards, so
    // both ways for a column to get its part are covered.
    ITValue *n = c->Column(0);
    ASSERT_NE(n, nullptr);
    // The first text lacks the comma between the fields, the second the closing parenthesis. The
    // second still starts with a good 5, so a row that stored fields while parsing would change n.
    EXPECT_EQ(c->FromPrintable("row(5 6)"), 0);
    EXPECT_EQ(c->FromPrintable("row(5, 'x'"), 0);
    EXPECT_EQ(text(n->Printable()), "2") << "a refused text leaves every column as it was";
    // The keyword is read in either case, and the quotes mark the limits of the text without
    // becoming part of it.
    EXPECT_EQ(c->FromPrintable("ROW(5, 'x y')"), 1);
    EXPECT_EQ(c->IsUpdated(), 1);
    EXPECT_EQ(text(n->Printable()), "5");
    EXPECT_EQ(columnText(c, 1), "x y") << "a column made after the text takes its part of it";
    EXPECT_EQ(text(c->Printable()), "5\tx y");
    n->Release();

    EXPECT_EQ(c->SetNull(), 1);
    EXPECT_EQ(c->IsNull(), 1);
    EXPECT_EQ(text(c->Printable()), "null");
    // The number is the same 1 as in the first row, but with one column against two the rows
    // cannot be equal.
    ITRow *d = q.ExecOneRow("select n from three where n = 1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(a->Equal(d), 0) << "rows of other column counts";
    d->Release();
    a->Release();
    b->Release();
    c->Release();
}

TEST_F(Queries, ARowsColumnsAreMadeAcrossAReopenOfItsConnection)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select n, t from three where n = 3");
    ASSERT_NE(row, nullptr);
    // The first column is made now and the second only after the reopen, so the test sees both a
    // value that exists and one still to be made from the old row.
    ITValue *made = row->Column(0);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(conn.Close(), 1);
    ASSERT_EQ(conn.Open(), 1);
    ITValue *same = row->Column(0);
    EXPECT_EQ(same, made) << "a column made before is still there";
    ITValue *later = row->Column(1);
    EXPECT_NE(later, nullptr) << "one connection object is one instance across a reopen";
    // EXPECT_NE does not end the test, so a null pointer could get this far and must not be
    // released.
    if (later != nullptr)
        later->Release();
    same->Release();
    made->Release();
    row->Release();
}

TEST_F(Queries, RowSetsScrollBothWaysAndKeepTheirRows)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    ITSet *set = q.ExecToSet("select n, t from three order by n");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(q.RowCount(), 3);
    EXPECT_EQ(q.ExecForStatus("select * from none"), 1) << "the set took every row";
    EXPECT_EQ(text(set->Printable()), "(transient set)");
    EXPECT_EQ(set->IsScrollable(), 1);
    EXPECT_EQ(set->IsReadOnly(), 1);
    // A read-only set answers each attempt to change it with a refusal, 0 or null according to the
    // return type, and the rows fetched below show it unchanged.
    EXPECT_EQ(set->Delete(ITPositionNext, 0), 0);
    EXPECT_EQ(set->Insert(nullptr, ITPositionNext, 0), 0);
    EXPECT_EQ(set->MakeItem(nullptr), nullptr);

    // Fetch gives a reference to the value and the query for the row adds another, so both are
    // released before the number is returned. A refused fetch becomes "(none)", which lets one
    // comparison cover both outcomes.
    auto fetched = [&](ITPosition where, long offset) {
        ITValue *v = set->Fetch(nullptr, where, offset);
        if (v == nullptr)
            return std::string("(none)");
        void *row = nullptr;
        EXPECT_EQ(v->QueryInterface(ITRowIID, &row), 1);
        std::string n = columnText(static_cast<ITRow *>(row), 0);
        static_cast<ITRow *>(row)->Release();
        v->Release();
        return n;
    };
    // A new set stands before its first row, so there is nothing to go back to, while the next
    // move forward gives row 1.
    EXPECT_EQ(fetched(ITPositionPrevious, 0), "(none)");
    EXPECT_EQ(fetched(ITPositionNext, 0), "1");
    EXPECT_EQ(fetched(ITPositionPrevious, 0), "(none)") << "no row before the first";
    EXPECT_EQ(fetched(ITPositionNext, 1), "(none)") << "next takes no offset";
    EXPECT_EQ(fetched(ITPositionNext, 0), "2") << "the refused moves left the position";
    EXPECT_EQ(fetched(ITPositionLast, 0), "3");
    EXPECT_EQ(fetched(ITPositionNext, 0), "(none)");
    // The failed step past the end left the position on row 3, so one step back gives 2 and not 3.
    EXPECT_EQ(fetched(ITPositionPrevious, 0), "2");
    // Absolute positions count from 1, so with three rows both 0 and 4 lie outside.
    EXPECT_EQ(fetched(ITPositionAbsolute, 0), "(none)");
    EXPECT_EQ(fetched(ITPositionAbsolute, 4), "(none)");
    EXPECT_EQ(fetched(ITPositionAbsolute, 3), "3");
    // The offset counts from the present row: from 3 back by 2 is 1. One more step back would
    // leave the set and is refused.
    EXPECT_EQ(fetched(ITPositionRelative, -2), "1");
    EXPECT_EQ(fetched(ITPositionRelative, -1), "(none)");
    EXPECT_EQ(fetched(ITPositionFirst, 1), "(none)");
    EXPECT_EQ(fetched(ITPositionFirst, 0), "1");

    ITValue *first = set->Fetch(nullptr, ITPositionFirst, 0);
    ITValue *same = set->Fetch(nullptr, ITPositionFirst, 0);
    EXPECT_EQ(first, same) << "a fetched row is cached";
    same->Release();
    // The position is on row 1 here, so without the reset the next fetch would give 2.
    EXPECT_EQ(set->Open(), 1);
    EXPECT_EQ(fetched(ITPositionNext, 0), "1") << "Open goes back before the first row";
    set->Release();
    EXPECT_EQ(text(first->Printable()), "1\tone") << "a row kept beyond its set";
    first->Release();

    ITSet *empty = q.ExecToSet("select n from none");
    // No rows is still a set, just one where every fetch below gives null; a null set is reserved
    // for a statement that fails, as in the last check.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Fetch(nullptr, ITPositionNext, 0), nullptr);
    EXPECT_EQ(empty->Fetch(nullptr, ITPositionLast, 0), nullptr);
    empty->Release();
    EXPECT_EQ(q.ExecToSet("selct"), nullptr);
}

TEST_F(Queries, ARowSetHoldsTenThousandRows)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    // The table holds 16384 numbers, so the condition matters: the set must stop at exactly ten
    // thousand.
    ITSet *set = q.ExecToSet("select n from big where n <= 10000 order by n");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(q.RowCount(), 10000);
    long count = 0;
    long sum = 0;
    while (ITValue *v = set->Fetch(nullptr, ITPositionNext, 0)) {
        ++count;
        void *row = nullptr;
        v->QueryInterface(ITRowIID, &row);
        sum += std::stol(columnText(static_cast<ITRow *>(row), 0));
        static_cast<ITRow *>(row)->Release();
        v->Release();
    }
    EXPECT_EQ(count, 10000);
    // The sum of 1 to 10000 is 50005000. Together with the count it shows up a row that was lost
    // while another came twice.
    EXPECT_EQ(sum, 10000L * 10001 / 2);
    // The loop ran past the last row, yet a fetch by absolute position still reaches a row
    // afterwards.
    ITValue *last = set->Fetch(nullptr, ITPositionAbsolute, 10000);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(text(last->Printable()), "10000");
    last->Release();
    set->Release();
}

struct CallbackRun {
    const ITQuery *query = nullptr;
    // Once a call brings a different query this stays false, so a single check after the run
    // covers all the calls.
    bool sameQuery = true;
    std::vector<std::string> rows;
};

void eachRow(const ITErrorManager &query, ITRow *row, void *user)
{
    auto *run = static_cast<CallbackRun *>(user);
    // The addresses are compared, so the callback must receive the caller's own handle and not a
    // copy that shares the query.
    run->sameQuery = run->sameQuery && &query == run->query;
    run->rows.push_back(columnText(row, 0));
    // The row belongs to the callback once it is called, so it has to be released here.
    row->Release();
}

TEST_F(Queries, CallbacksGetTheQueryHandleAndEveryRow)
{
    ITConnection conn(info("q_shop"));
    ITQuery q(conn);
    CallbackRun run;
    run.query = &q;
    EXPECT_EQ(q.ExecForCallbacks("select t from three order by n", eachRow, &run), 1);
    EXPECT_TRUE(run.sameQuery);
    EXPECT_EQ(run.rows, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(q.ExecForCallbacks("select n from none", eachRow, &run), 1);
    // The three texts are those of the run before; a result without rows succeeds without calling
    // the function.
    EXPECT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(q.ExecForCallbacks("selct", eachRow, &run), 0);
}

TEST_F(Queries, ErrorsReachTheQueryBeforeTheConnection)
{
    ITConnection conn(info("q_shop"));
    Heard heard;
    // The connection's callback is added before the query's, so the order found below cannot
    // simply be the order in which they were added.
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    q.AddCallback(queryHeard, &heard);
    EXPECT_EQ(q.ExecForStatus("select x from no_such_table"), 0);
    ASSERT_EQ(heard.order, (std::vector<std::string>{"query", "connection"}));
    EXPECT_NE(heard.errors[0].find("no_such_table"), std::string::npos) << heard.errors[0];
    EXPECT_EQ(text(q.SqlState()), "42000");

    // A query destroyed with rows pending says so on the connection and gives it back.
    heard = {};
    {
        // This query has no callback of its own, so what its destruction raises can be heard only
        // on the connection. One of three rows is read, which leaves two pending.
        ITQuery pending(conn);
        ASSERT_EQ(pending.ExecForIteration("select n from three"), 1);
        ITRow *row = pending.NextRow();
        ASSERT_NE(row, nullptr);
        row->Release();
    }
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_EQ(heard.order[0], "connection");
    EXPECT_EQ(heard.errors[0], "A query was destroyed while it was still running.");
    // The earlier query on the same connection works again, so the destroyed one has left no rows
    // behind to block it.
    EXPECT_EQ(q.ExecForStatus("select * from none"), 1);

    // This connection was never opened. Statements on it fail by their return value alone, so a
    // caller who watches only the callbacks would miss it.
    ITConnection closed;
    ITQuery nowhere(closed);
    EXPECT_EQ(nowhere.ExecForStatus("select * from none"), 0);
    EXPECT_EQ(nowhere.ExecToSet("select * from none"), nullptr);
    EXPECT_EQ(nowhere.Error(), 0) << "a connection that is not open raises nothing";
}

struct TransactionHeard {
    std::vector<long> results;
};

// The result of each request is collected in order, so one list at the end shows both the outcomes
// and how often the callback ran.
ITCallbackResult transactionResult(const ITErrorManager &, void *user, long result)
{
    static_cast<TransactionHeard *>(user)->results.push_back(result);
    return 0;
}

TEST_F(Queries, TransactionCommandsMoveTheStateAndTheStamp)
{
    ITConnection conn(info("q_logged"));
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table ledger (n integer)"), 1);
    TransactionHeard heard;
    const ITConnectionStamp start = conn.GetStamp();

    // Asking for the state that already holds succeeds without a command, while a commit with no
    // transaction open is refused. Neither may move the stamp, or values would look outdated for
    // nothing.
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransNone, transactionResult, &heard), 1);
    EXPECT_EQ(conn.GetStamp().Equal(start), 1) << "no command, no new stamp";
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransCommit, transactionResult, &heard), 0);
    EXPECT_EQ(conn.GetStamp().Equal(start), 1);

    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransActive, transactionResult, &heard), 1);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransActive);
    // The stamp has two parts: a begin leaves the connection part alone and moves the transaction
    // part.
    EXPECT_EQ(conn.GetStamp().EqualConnInstance(start), 1);
    EXPECT_EQ(conn.GetStamp().EqualTransactionInstance(start), 0) << "values of before see their transaction end";
    // Transactions do not nest, so a second begin is refused and the first one stays open for the
    // insert below.
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransActive, transactionResult, &heard), 0);
    ASSERT_EQ(q.ExecForStatus("insert into ledger values (1)"), 1);
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransRollback, transactionResult, &heard), 1);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
    ITRow *count = q.ExecOneRow("select count(*) from ledger");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(columnText(count, 0), "0") << "the rollback undid the insert";
    count->Release();

    const ITConnectionStamp beforeCommit = conn.GetStamp();
    // No callback is passed in this call, so it adds nothing to the list of results although it
    // succeeds.
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransActive), 1);
    ASSERT_EQ(q.ExecForStatus("insert into ledger values (2)"), 1);
    EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransCommit, transactionResult, &heard), 1);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
    EXPECT_EQ(conn.GetStamp().EqualTransactionInstance(beforeCommit), 0);
    count = q.ExecOneRow("select count(*) from ledger");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(columnText(count, 0), "1");
    count->Release();
    // In order: none accepted, commit refused, begin accepted, second begin refused, rollback
    // accepted, commit accepted. The begin without a callback is not among them.
    EXPECT_EQ(heard.results, (std::vector<long>{1, 0, 1, 0, 1, 1}));

    // In a database without a log the server refuses the command: the state stays, the stamp moves.
    ITConnection plain(info("q_shop"));
    const ITConnectionStamp plainStart = plain.GetStamp();
    EXPECT_EQ(plain.SetTransaction(ITConnection::ITTransActive), 0);
    EXPECT_EQ(plain.GetTransactionState(), ITConnection::ITTransNone);
    // Compared with the refused commit above, which left the stamp alone, this command did reach
    // the server, and that is enough to move the transaction part.
    EXPECT_EQ(plain.GetStamp().EqualTransactionInstance(plainStart), 0);

    ITConnection closed;
    heard.results.clear();
    EXPECT_EQ(closed.SetTransaction(ITConnection::ITTransActive, transactionResult, &heard), 0);
    // The callback runs even when there is no open connection to send a command on, so a caller
    // can rely on hearing the 0.
    EXPECT_EQ(heard.results, (std::vector<long>{0}));
}

} // namespace
