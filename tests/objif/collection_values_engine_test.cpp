// SET, MULTISET and LIST columns read from the engine arrive as collection values: opened, walked by
// every position, changed, written back into their collection, and sent back to the engine as text,
// where a second query sees the change; a LIST of ROWs with its rows as row values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "it.h"

namespace {

// Takes collection and row columns through a round trip: a value is fetched, changed through its
// interfaces and printed, and the printed text goes into an SQL statement whose result is fetched
// and compared again. fetchSet and fetchValue get the value, insert builds an element of the
// collection's member type and hands it over, and walk reads the elements from first to last. A
// freshly fetched collection refuses element calls until Open, and Close writes the edits into the
// collection held by the client; the table changes when a statement carries them there. The tests
// share one database, so they use different table names. Values, rows and sets handed out are
// references that the test has to release.
std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

class CollectionValues : public e2e::InProcessSuite<CollectionValues> {
public:
    static void prepare()
    {
        // The result is 1 on success; otherwise the reason is left in setupError_ for the suite,
        // as no test could connect without the database.
        if (ITDBInfo("cv_colls", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1)
            setupError_ = "cannot create cv_colls";
    }

protected:
    static ITDBInfo info() { return ITDBInfo("cv_colls", ITString::Null, ITString::Null, ITString::Null); }

    // The collection in column 0 of the one row of select, with its ITSet (both references the caller's).
    static ITSet *fetchSet(ITQuery &q, const std::string &select)
    {
        ITRow *row = q.ExecOneRow(select.c_str());
        if (row == nullptr)
            return nullptr;
        // The column is a reference of its own, so the row can be released before the column is
        // used.
        ITValue *column = row->Column(0);
        row->Release();
        if (column == nullptr)
            return nullptr;
        // Asking for ITSetIID gives a second reference to the value, which stays valid after the
        // column's is released. found starts as null, the result meant for a column that is no
        // collection.
        void *found = nullptr;
        column->QueryInterface(ITSetIID, &found);
        column->Release();
        return static_cast<ITSet *>(found);
    }

    // The texts of the live elements from the first to the last.
    static std::vector<std::string> walk(ITSet *set)
    {
        // Needs an open collection: on an unopened one the first Fetch gives null and the result
        // is empty, just as for an empty collection, so callers assert Open first. The walk moves
        // the current position, so a later Next, Previous or Relative does not continue from where
        // it stood before.
        std::vector<std::string> texts;
        for (ITValue *v = set->Fetch(nullptr, ITPositionFirst, 0); v != nullptr;
             v = set->Fetch(nullptr, ITPositionNext, 0)) {
            texts.push_back(text(v->Printable()));
            v->Release();
        }
        return texts;
    }

    // Has the collection make a value of its own member type and fills it from the text, so the
    // same helper serves integers, strings and rows. A text the type refuses gives null, with the
    // value already released; otherwise the reference is the caller's.
    static ITValue *makeItem(ITSet *set, const char *itemText)
    {
        ITValue *v = set->MakeItem(nullptr);
        if (v != nullptr && v->FromPrintable(itemText) == 0) {
            v->Release();
            return nullptr;
        }
        return v;
    }

    // Inserts an element made from itemText next to the position that where and offset name. The
    // result is that of Insert, or 0 when the text made no element. The test's reference is
    // dropped right after Insert, so the collection must keep what it needs of the element by
    // itself.
    static int insert(ITSet *set, const char *itemText, ITPosition where, long offset)
    {
        ITValue *v = makeItem(set, itemText);
        if (v == nullptr)
            return 0;
        void *found = nullptr;
        v->QueryInterface(ITDatumIID, &found);
        // The datum is a separate reference to the same element, so v can go before Insert uses
        // it.
        v->Release();
        auto *datum = static_cast<ITDatum *>(found);
        const int inserted = set->Insert(datum, where, offset);
        datum->Release();
        return inserted;
    }
};

TEST_F(CollectionValues, ATypeOfEachKindArrivesAsACollectionValue)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table kinds (s set(integer not null), m multiset(varchar(10) not null), "
                              "l list(decimal(8,2) not null))"),
              1)
        << text(q.ErrorText());
    // The set is given as 3, 1 and the multiset holds 'a' twice, so the test sees whether order
    // and duplicates are treated according to the kind.
    ASSERT_EQ(q.ExecForStatus("insert into kinds values (SET{3, 1}, MULTISET{'a', 'a', 'b'}, LIST{2.5, 1.25})"), 1)
        << text(q.ErrorText());
    struct Case {
        const char *column;
        const char *quality;
        std::vector<std::string> elements;
    };
    const Case cases[] = {
        {"s", "set", {"1", "3"}},
        {"m", "multiset", {"a", "a", "b"}},
        {"l", "list", {"2.5", "1.25"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        ITSet *set = fetchSet(q, std::string("select ") + c.column + " from kinds");
        ASSERT_NE(set, nullptr) << text(q.ErrorText());
        EXPECT_EQ(text(set->TypeOf().Quality()), c.quality);
        EXPECT_EQ(set->IsNull(), 0);
        ASSERT_EQ(set->Open(), 1);
        std::vector<std::string> got = walk(set);
        // Only a list has an order to rely on. The others are sorted first, so a set walked as 3,
        // 1 or as 1, 3 compares equal to 1, 3; the list must come as 2.5, 1.25, which sorting
        // would turn round.
        if (c.quality != std::string("list"))
            std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.elements);
        EXPECT_EQ(set->Close(), 1);
        set->Release();
    }
}

TEST_F(CollectionValues, AListIsWalkedByEveryPositionChangedAndWrittenBack)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table nums (id integer, l list(integer not null))"), 1) << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into nums values (1, LIST{10, 20, 30})"), 1) << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select l from nums where id = 1");
    ASSERT_NE(set, nullptr) << text(q.ErrorText());

    // Nothing is reached before the collection is opened.
    EXPECT_EQ(set->Fetch(nullptr, ITPositionFirst, 0), nullptr);
    EXPECT_EQ(set->Delete(ITPositionFirst, 0), 0);
    EXPECT_EQ(insert(set, "1", ITPositionFirst, 0), 0);
    ASSERT_EQ(set->Open(), 1);

    struct Move {
        ITPosition where;
        // Absolute counts from 1 and Relative moves by exactly offset, with 0 for the current
        // element. Next and Previous move one step further than offset: from 10, Next with 1
        // passes 20 and reaches 30.
        long offset;
        const char *expected; // nullptr: the move is refused
    };
    // The moves run in this order on one collection, each from where the last successful one
    // stopped, so reordering them changes the expected texts. A refused move leaves the position
    // alone: after Absolute 3 reaches 30, Absolute 4 is refused and Relative 0 still gives 30.
    // Near the end, Previous with 2 would need three steps back from 30, one more than there are,
    // and Relative 1 would step past the end.
    const Move moves[] = {
        {ITPositionNext, 0, "10"},      {ITPositionFirst, 1, nullptr},   {ITPositionAbsolute, 3, "30"},
        {ITPositionAbsolute, 4, nullptr}, {ITPositionRelative, 0, "30"}, {ITPositionPrevious, 0, "20"},
        {ITPositionLast, 0, "30"},      {ITPositionRelative, -2, "10"},  {ITPositionNext, 1, "30"},
        {ITPositionNext, 0, nullptr},   {ITPositionPrevious, 2, nullptr}, {ITPositionAbsolute, 0, nullptr},
        {ITPositionRelative, 1, nullptr}, {ITPositionFirst, 0, "10"},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(std::to_string(m.where) + " " + std::to_string(m.offset));
        ITValue *v = set->Fetch(nullptr, m.where, m.offset);
        if (m.expected == nullptr) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(text(v->Printable()), m.expected);
        v->Release();
    }

    // Delete the second; insert after the first, and at a position that fails (appended).
    ASSERT_EQ(set->Delete(ITPositionAbsolute, 2), 1);
    // first is held on purpose until after the Close below, to see what becomes of an element
    // fetched before it.
    ITValue *first = set->Fetch(nullptr, ITPositionFirst, 0);
    ASSERT_NE(first, nullptr);
    // The step from 10 passes over the deleted 20 and lands on 30.
    ITValue *third = set->Fetch(nullptr, ITPositionNext, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(text(third->Printable()), "30");
    third->Release();
    EXPECT_EQ(set->IsNull(), 0);
    EXPECT_EQ(text(set->Printable()), "list{\"10\",\"30\"}");
    // The new element goes behind position 1 and becomes the current one. That is why Previous
    // then gives 10: had the position stayed on 30, it would give 15.
    ASSERT_EQ(insert(set, "15", ITPositionAbsolute, 1), 1);
    ITValue *before = set->Fetch(nullptr, ITPositionPrevious, 0);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(text(before->Printable()), "10");
    before->Release();
    ASSERT_EQ(insert(set, "40", ITPositionAbsolute, 99), 1);
    EXPECT_EQ(walk(set), (std::vector<std::string>{"10", "15", "30", "40"}));
    EXPECT_EQ(set->IsUpdated(), 1);

    // Closing writes the changes into the collection; a value fetched before is NULL from then on.
    ASSERT_EQ(set->Close(), 1);
    EXPECT_EQ(first->IsNull(), 1);
    first->Release();
    // Opening again reads the elements from the collection, so this walk shows what Close wrote,
    // not the edits it was written from.
    ASSERT_EQ(set->Open(), 1);
    EXPECT_EQ(walk(set), (std::vector<std::string>{"10", "15", "30", "40"}));
    const std::string sent = text(set->Printable());
    ASSERT_EQ(set->Close(), 1);
    set->Release();

    // The printed form serves as the SQL literal as it stands, quoted numbers included; the engine
    // turns "15" back into an integer.
    ASSERT_EQ(q.ExecForStatus((std::string("update nums set l = ") + sent + " where id = 1").c_str()), 1) << text(q.ErrorText());
    ITSet *again = fetchSet(q, "select l from nums where id = 1");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Open(), 1);
    EXPECT_EQ(walk(again), (std::vector<std::string>{"10", "15", "30", "40"}));
    again->Release();
}

TEST_F(CollectionValues, DeletingEveryElementMakesTheValueNullAndEmptiesTheCollection)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table sets (id integer, s set(integer not null))"), 1);
    ASSERT_EQ(q.ExecForStatus("insert into sets values (1, SET{5, 6})"), 1) << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select s from sets");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Open(), 1);
    ASSERT_EQ(set->Delete(ITPositionFirst, 0), 1);
    EXPECT_EQ(set->IsNull(), 0);
    // After the first deletion the other element has become the first, so the same call removes
    // it. With no live element left, the open value counts as NULL.
    ASSERT_EQ(set->Delete(ITPositionFirst, 0), 1);
    EXPECT_EQ(set->IsNull(), 1);
    EXPECT_EQ(set->Fetch(nullptr, ITPositionFirst, 0), nullptr);
    ASSERT_EQ(set->Close(), 1);
    ASSERT_EQ(set->Open(), 1);
    EXPECT_TRUE(walk(set).empty());
    // Printed after the write-back and a new Open, so the text is that of an empty set and not
    // null, and the update below stores it as such.
    const std::string sent = text(set->Printable());
    EXPECT_EQ(sent, "set{}");
    ASSERT_EQ(set->Close(), 1);
    set->Release();
    ASSERT_EQ(q.ExecForStatus((std::string("update sets set s = ") + sent).c_str()), 1) << text(q.ErrorText());
    ITSet *again = fetchSet(q, "select s from sets");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Open(), 1);
    EXPECT_TRUE(walk(again).empty());
    again->Release();

    // A NULL column is a NULL value; opened, it is an empty collection.
    ASSERT_EQ(q.ExecForStatus("update sets set s = null"), 1);
    ITSet *none = fetchSet(q, "select s from sets");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->IsNull(), 1);
    EXPECT_EQ(text(none->Printable()), "null");
    ASSERT_EQ(none->Open(), 1);
    EXPECT_EQ(none->IsNull(), 0);
    EXPECT_EQ(text(none->Printable()), "set{}");
    none->Release();
}

TEST_F(CollectionValues, PositionsCountLiveElementsAndAnElementIsDeletedOnce)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table gone (id integer, l list(integer not null))"), 1) << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into gone values (1, LIST{10, 20, 30})"), 1) << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select l from gone");
    ASSERT_NE(set, nullptr) << text(q.ErrorText());
    ASSERT_EQ(set->Open(), 1);
    // Takes 10 away, leaving 20 and 30 as positions 1 and 2 for the moves below.
    ASSERT_EQ(set->Delete(ITPositionFirst, 0), 1);

    // The deleted element is no position: numbers, ends and steps reach the live elements only.
    struct Move {
        ITPosition where;
        long offset;
        const char *expected; // nullptr: the move is refused
    };
    // Again the moves depend on each other. First stops at 20; Previous and Relative -1 are then
    // refused instead of landing on the deleted 10. From Last, at 30, Relative -1 gives 20.
    const Move moves[] = {
        {ITPositionAbsolute, 1, "20"}, {ITPositionAbsolute, 2, "30"}, {ITPositionAbsolute, 3, nullptr},
        {ITPositionFirst, 0, "20"},    {ITPositionPrevious, 0, nullptr}, {ITPositionRelative, -1, nullptr},
        {ITPositionLast, 0, "30"},     {ITPositionRelative, -1, "20"},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(std::to_string(m.where) + " " + std::to_string(m.offset));
        ITValue *v = set->Fetch(nullptr, m.where, m.offset);
        if (m.expected == nullptr) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(text(v->Printable()), m.expected);
        v->Release();
    }

    // Deleting the first live element takes 20; the list still holds 30 and is not NULL.
    ASSERT_EQ(set->Delete(ITPositionAbsolute, 1), 1);
    EXPECT_EQ(walk(set), std::vector<std::string>{"30"});
    EXPECT_EQ(set->IsNull(), 0);
    // One live element is left, so position 2 does not exist. The refused call must not lower the
    // count of live elements, or the list would turn NULL while it still holds 30.
    EXPECT_EQ(set->Delete(ITPositionAbsolute, 2), 0);
    EXPECT_EQ(set->IsNull(), 0);
    EXPECT_EQ(text(set->Printable()), "list{\"30\"}");

    // Written back and sent as a parameter, the collection holds 30 alone.
    ITStatement s(conn);
    // No Close comes before this. The deletions have been made in a collection that is still open,
    // and the parameter has to carry them; otherwise the new row would hold 10 and 20 as well.
    ASSERT_EQ(s.Prepare("insert into gone values (2, ?)"), 1);
    void *found = nullptr;
    ASSERT_EQ(set->QueryInterface(ITDatumIID, &found), 1);
    auto *datum = static_cast<ITDatum *>(found);
    ASSERT_EQ(s.SetParam(0, datum), 1);
    // Released before Exec, while set still holds the same value. set itself is released after the
    // statement has run.
    datum->Release();
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
    set->Release();
    ITSet *sent = fetchSet(q, "select l from gone where id = 2");
    ASSERT_NE(sent, nullptr) << text(q.ErrorText());
    EXPECT_EQ(sent->IsNull(), 0);
    ASSERT_EQ(sent->Open(), 1);
    EXPECT_EQ(walk(sent), std::vector<std::string>{"30"});
    sent->Release();

    // After SetNull every element is gone; none is deleted again, so the count stays at none.
    ITSet *cleared = fetchSet(q, "select l from gone where id = 1");
    ASSERT_NE(cleared, nullptr);
    // The collection is not opened first, and yet the insert below succeeds after SetNull, whereas
    // a fetched list that was neither opened nor set to NULL refuses one.
    ASSERT_EQ(cleared->SetNull(), 1);
    // There is no live element before or after the position, so both deletions must answer 0. If
    // one of them counted an old element again, the insert that follows could leave a wrong count,
    // and IsNull would answer wrongly.
    EXPECT_EQ(cleared->Delete(ITPositionNext, 0), 0);
    EXPECT_EQ(cleared->Delete(ITPositionPrevious, 0), 0);
    EXPECT_EQ(cleared->Fetch(nullptr, ITPositionRelative, 0), nullptr);
    EXPECT_EQ(cleared->IsNull(), 1);
    // With nothing to stand next to, the new element becomes the only one, and the value stops
    // being NULL.
    ASSERT_EQ(insert(cleared, "40", ITPositionNext, 0), 1);
    EXPECT_EQ(walk(cleared), std::vector<std::string>{"40"});
    EXPECT_EQ(cleared->IsNull(), 0);
    ASSERT_EQ(cleared->Close(), 1);
    ASSERT_EQ(cleared->Open(), 1);
    EXPECT_EQ(walk(cleared), std::vector<std::string>{"40"});
    cleared->Release();
}

TEST_F(CollectionValues, TheTextFormIsReadBackAndAWrongTextChangesNothing)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table words (m multiset(varchar(10) not null))"), 1);
    ASSERT_EQ(q.ExecForStatus("insert into words values (MULTISET{'x'})"), 1) << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select m from words");
    ASSERT_NE(set, nullptr);
    // The wrong texts are, in order: another kind of collection, a missing closing brace,
    // parentheses for braces, and a missing comma. After each, the old content must still print,
    // so a text may not replace the elements before it has been read to its end.
    const char *refused[] = {"list{\"a\"}", "multiset{\"a\",\"b\"", "multiset(\"a\")", "multiset{\"a\" \"b\"}"};
    for (const char *wrong : refused) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(set->FromPrintable(wrong), 0);
        EXPECT_EQ(text(set->Printable()), "multiset{\"x\"}");
    }
    // Reading is looser than printing: the keyword may be in capitals and c may stand without
    // quotes. Printing gives one form, with the keyword in small letters and every element quoted,
    // and that form must read back to itself. Both copies of "a b" stay, as it is a multiset.
    ASSERT_EQ(set->FromPrintable("MULTISET{\"a b\",c,\"a b\"}"), 1);
    EXPECT_EQ(set->IsUpdated(), 1);
    const std::string printed = text(set->Printable());
    EXPECT_EQ(printed, "multiset{\"a b\",\"c\",\"a b\"}");
    ASSERT_EQ(set->FromPrintable(printed.c_str()), 1);
    EXPECT_EQ(text(set->Printable()), printed);
    ASSERT_EQ(set->FromPrintable("multiset{}"), 1);
    EXPECT_EQ(text(set->Printable()), "multiset{}");
    // Filling it again after multiset{} shows that an emptied value still takes elements from a
    // text.
    ASSERT_EQ(set->FromPrintable(printed.c_str()), 1);

    ASSERT_EQ(q.ExecForStatus((std::string("update words set m = ") + printed).c_str()), 1) << text(q.ErrorText());
    set->Release();
    ITSet *again = fetchSet(q, "select m from words");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Open(), 1);
    std::vector<std::string> got = walk(again);
    // A multiset promises no order, so the result is sorted: the two "a b" come before "c".
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a b", "a b", "c"}));
    again->Release();
}

// The value in column 0 of the one row of select (the caller's reference).
ITValue *fetchValue(ITQuery &q, const std::string &select)
{
    ITRow *row = q.ExecOneRow(select.c_str());
    if (row == nullptr)
        return nullptr;
    ITValue *column = row->Column(0);
    row->Release();
    return column;
}

// The texts of a row's columns, "(null)" for a NULL one.
std::vector<std::string> columnTexts(ITValue *value)
{
    std::vector<std::string> texts;
    void *found = nullptr;
    // A value that is no row gives an empty list, which differs from the columns of any row the
    // tests expect.
    if (value->QueryInterface(ITRowIID, &found) == 0)
        return texts;
    auto *row = static_cast<ITRow *>(found);
    for (long i = 0; i < row->NumColumns(); ++i) {
        ITValue *c = row->Column(i);
        // A column that cannot be fetched is marked "(none)", so it cannot pass for a NULL. The
        // text "null" stays apart from both, which the case with a quoted "null" relies on.
        texts.push_back(c == nullptr ? "(none)" : c->IsNull() != 0 ? "(null)" : text(c->Printable()));
        if (c != nullptr)
            c->Release();
    }
    row->Release();
    return texts;
}

TEST_F(CollectionValues, EveryPrintedRowAndCollectionTextReadsBackAsTheSameValue)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table trips (r row(n integer, t varchar(20), d decimal(8,2)), "
                              "m multiset(varchar(20) not null), l list(row(n integer, t varchar(20)) not null))"),
              1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into trips values (ROW(1, 'x', 1), MULTISET{'x'}, LIST{ROW(1, 'x')})"), 1)
        << text(q.ErrorText());
    struct Trip {
        const char *column;
        const char *given;
        std::vector<std::string> items; // a row's columns, or a collection's elements; empty: refused
    };
    // Bare null in any case is NULL, while quoted "null" is a text of four letters. A quote is
    // doubled inside its own kind of quotes: 'it''s' is it's, and "x""y" is x"y. Brackets inside
    // quotes do not count as structure. Numbers come back in the form of decimal(8,2): 1 as 1.0,
    // 1.5e3 as 1500.0 and -1e-2 as -0.01. A text with anything behind its closing bracket is
    // refused whole.
    const Trip trips[] = {
        {"r", "row(-1, '03/04/2005', 2.5)", {"-1", "03/04/2005", "2.5"}},
        {"r", "row(-1, 2.5, '03/04/2005')", {}}, // a date is no number
        {"r", "row(-1, \"a b\", 1.5e3)", {"-1", "a b", "1500.0"}},
        {"r", "row(null, null, NULL)", {"(null)", "(null)", "(null)"}},
        {"r", "row(2, \"null\", 1)", {"2", "null", "1.0"}},
        {"r", "row(3, \"say \"\"hi\"\"\", 1)", {"3", "say \"hi\"", "1.0"}},
        {"r", "row(4, 'it''s', 1)", {"4", "it's", "1.0"}},
        {"r", "row(5, two words, -1e-2)", {"5", "two words", "-0.01"}},
        {"r", "row(1, \"a\", x)", {}},
        {"r", "row(1, \"a\", 1) more", {}},
        {"m", "multiset{a b}", {"a b"}},
        {"m", "multiset{\"x\"\"y\", 'it''s', \"{(\"}", {"x\"y", "it's", "{("}},
        {"m", "multiset{a} more", {}},
        {"l", "list{row(1, \"a\"\"b\"), row(-2, null), row(3, \" \")}",
         {"row(\"1\", \"a\"\"b\")", "row(\"-2\", null)", "row(\"3\", \" \")"}},
    };
    for (const Trip &t : trips) {
        SCOPED_TRACE(t.given);
        const std::string select = std::string("select ") + t.column + " from trips";
        ITValue *v = fetchValue(q, select);
        ASSERT_NE(v, nullptr) << text(q.ErrorText());
        // The table keeps what earlier cases stored, so the content to compare with is taken from
        // the value itself and not from the first insert.
        const std::string before = text(v->Printable());
        if (t.items.empty()) {
            EXPECT_EQ(v->FromPrintable(t.given), 0);
            EXPECT_EQ(text(v->Printable()), before);
            v->Release();
            continue;
        }
        ASSERT_EQ(v->FromPrintable(t.given), 1);
        const bool isRow = std::string(t.column) == "r";
        // Gives the items of a row or of a collection in one form, so both can be compared with
        // t.items. A collection is opened and closed within the call, so it can be applied again
        // to the same value or to another one.
        auto items = [&](ITValue *value) {
            if (isRow)
                return columnTexts(value);
            void *found = nullptr;
            value->QueryInterface(ITSetIID, &found);
            auto *set = static_cast<ITSet *>(found);
            set->Open();
            std::vector<std::string> got = walk(set);
            set->Close();
            set->Release();
            return got;
        };
        EXPECT_EQ(items(v), t.items);
        // The printed text reads back into another value as the same items and the same text.
        const std::string printed = text(v->Printable());
        // Fetched before the update below, so w starts with the content stored by an earlier step;
        // what it holds after FromPrintable comes from the printed text, not from the engine.
        ITValue *w = fetchValue(q, select);
        ASSERT_EQ(w->FromPrintable(printed.c_str()), 1) << printed;
        EXPECT_EQ(text(w->Printable()), printed);
        EXPECT_EQ(items(w), t.items);
        // Stored by the engine from that text, it comes back as the same items.
        ASSERT_EQ(q.ExecForStatus((std::string("update trips set ") + t.column + " = " + printed).c_str()), 1)
            << printed << " " << text(q.ErrorText());
        // A third value, fetched after the update: here the engine has parsed the text, while for
        // w the value class did.
        ITValue *stored = fetchValue(q, select);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(items(stored), t.items);
        stored->Release();
        w->Release();
        v->Release();
    }

    // The text of a NULL value is null, which reads back as NULL.
    for (const char *column : {"r", "m"}) {
        SCOPED_TRACE(column);
        ITValue *v = fetchValue(q, std::string("select ") + column + " from trips");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->SetNull(), 1);
        // w starts with the stored content, which is not NULL, so IsNull below shows the effect of
        // reading the text null.
        ITValue *w = fetchValue(q, std::string("select ") + column + " from trips");
        ASSERT_EQ(w->FromPrintable(v->Printable()), 1) << text(v->Printable());
        EXPECT_EQ(w->IsNull(), 1);
        EXPECT_EQ(text(w->Printable()), "null");
        w->Release();
        v->Release();
    }
}

TEST_F(CollectionValues, RowsInAListAreRowValuesAndAreWrittenBack)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table people (l list(row(a integer, b varchar(10)) not null))"), 1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into people values (LIST{ROW(1, 'one'), ROW(2, 'two')})"), 1)
        << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select l from people");
    ASSERT_NE(set, nullptr) << text(q.ErrorText());
    EXPECT_EQ(set->TypeOf().MemberType()->IsRow(), 1);
    ASSERT_EQ(set->Open(), 1);
    ITValue *second = set->Fetch(nullptr, ITPositionLast, 0);
    ASSERT_NE(second, nullptr);
    // The element is reached as a row through its interface, and the field by name. b, row and
    // second refer to data of the open collection, so a change made through b belongs to the list.
    void *found = nullptr;
    ASSERT_EQ(second->QueryInterface(ITRowIID, &found), 1);
    auto *row = static_cast<ITRow *>(found);
    ITValue *b = row->Column("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(text(b->Printable()), "two");
    // A changed field is an updated element, written back at the close.
    ASSERT_EQ(b->FromPrintable("deux"), 1);
    // All three references go before Close; the changed field must survive in the collection
    // without them.
    b->Release();
    row->Release();
    second->Release();
    // The row is built from its text by the same helper as a plain element; Last with offset 0
    // puts it behind the present last one.
    ASSERT_EQ(insert(set, "row(3, 'three')", ITPositionLast, 0), 1);
    ASSERT_EQ(set->Close(), 1);
    const std::string sent = text(set->Printable());
    // Fields are parted by a comma and a space, elements by a comma alone, and integer fields are
    // quoted like texts. The comparison is exact, so any change to the printed form shows here.
    EXPECT_EQ(sent, "list{row(\"1\", \"one\"),row(\"2\", \"deux\"),row(\"3\", \"three\")}");
    set->Release();

    ASSERT_EQ(q.ExecForStatus((std::string("update people set l = ") + sent).c_str()), 1) << text(q.ErrorText());
    ITSet *again = fetchSet(q, "select l from people");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Open(), 1);
    EXPECT_EQ(walk(again), (std::vector<std::string>{"row(\"1\", \"one\")", "row(\"2\", \"deux\")",
                                                     "row(\"3\", \"three\")"}));
    again->Release();
}

TEST_F(CollectionValues, ARowTakesAnotherRowOfItsTypeAsItsData)
{
    ITConnection conn(info());
    ITQuery q(conn);
    // p and o both have two fields, but their names and the type of the first differ, so counting
    // fields is not enough to tell the two row types apart.
    ASSERT_EQ(q.ExecForStatus("create table twins (id integer, p row(a integer, b varchar(10)), "
                              "o row(x varchar(10), y varchar(10)))"),
              1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into twins values (1, ROW(1, 'one'), ROW('a', 'b'))"), 1);
    ASSERT_EQ(q.ExecForStatus("insert into twins values (2, ROW(2, 'two'), ROW('c', 'd'))"), 1);
    ITValue *one = fetchValue(q, "select p from twins where id = 1");
    ITValue *two = fetchValue(q, "select p from twins where id = 2");
    ITValue *other = fetchValue(q, "select o from twins where id = 1");
    ASSERT_TRUE(one != nullptr && two != nullptr && other != nullptr);
    EXPECT_EQ(columnTexts(one), (std::vector<std::string>{"1", "one"}));
    void *found = nullptr;
    ASSERT_EQ(one->QueryInterface(ITDatumIID, &found), 1);
    auto *datum = static_cast<ITDatum *>(found);
    // Returns the pointer that Data gives after releasing the datum. The value passed in is still
    // held by the test, so one, two and other must not be released before the last use of such a
    // pointer.
    auto dataOf = [](ITValue *v) {
        void *d = nullptr;
        v->QueryInterface(ITDatumIID, &d);
        void *data = static_cast<ITDatum *>(d)->Data();
        static_cast<ITDatum *>(d)->Release();
        return data;
    };
    // A row of another row type is refused and changes nothing.
    EXPECT_EQ(datum->SetData(dataOf(other), 0, nullptr), 0);
    EXPECT_EQ(columnTexts(one), (std::vector<std::string>{"1", "one"}));
    // The row takes over the fields of the other one: (1, one) becomes (2, two), it counts as
    // updated and equals its source.
    ASSERT_EQ(datum->SetData(dataOf(two), 0, nullptr), 1);
    EXPECT_EQ(columnTexts(one), (std::vector<std::string>{"2", "two"}));
    EXPECT_EQ(one->IsUpdated(), 1);
    EXPECT_EQ(one->Equal(two), 1);
    // Null data is accepted and makes the row NULL, unlike the data of a foreign row type, which
    // is refused.
    ASSERT_EQ(datum->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(one->IsNull(), 1);
    datum->Release();
    other->Release();
    two->Release();
    one->Release();
}

TEST_F(CollectionValues, ARowColumnArrivesAsARowValueOfItsFields)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table pairs (p row(a integer, b varchar(10)), s set(integer not null))"), 1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into pairs values (ROW(7, 'seven'), SET{7})"), 1) << text(q.ErrorText());
    ITRow *row = q.ExecOneRow("select p, s from pairs");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    ITValue *p = row->Column(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TypeOf().IsRow(), 1);
    EXPECT_EQ(text(p->Printable()), "row(\"7\", \"seven\")");
    p->Release();
    // The result row prints its columns with a tab between them, each in the form it has when
    // printed alone.
    EXPECT_EQ(text(row->Printable()), "row(\"7\", \"seven\")\tset{\"7\"}");
    row->Release();
}

} // namespace

TEST_F(CollectionValues, ALargeListBuiltHereIsWrittenBackAndReadAgainWhole)
{
    constexpr int kElements = 20000;
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table big (id integer, l list(integer not null))"), 1) << text(q.ErrorText());
    // The list starts with 0 and the loop appends 1 to 19999, so the element at index i must read
    // i, and a lost or misplaced one is found by its number.
    ASSERT_EQ(q.ExecForStatus("insert into big values (1, LIST{0})"), 1) << text(q.ErrorText());
    ITSet *set = fetchSet(q, "select l from big where id = 1");
    ASSERT_NE(set, nullptr) << text(q.ErrorText());
    ASSERT_EQ(set->Open(), 1);
    // Last with offset 0 appends behind the element inserted before, which keeps the numbers
    // ascending.
    for (int i = 1; i < kElements; ++i)
        ASSERT_EQ(insert(set, std::to_string(i).c_str(), ITPositionLast, 0), 1) << i;
    ASSERT_EQ(set->Close(), 1);
    // Read again here means from the collection after its write-back; the list is not sent to the
    // engine in a statement.
    ASSERT_EQ(set->Open(), 1);
    const std::vector<std::string> walked = walk(set);
    ASSERT_EQ(walked.size(), static_cast<size_t>(kElements));
    for (int i = 0; i < kElements; ++i)
        ASSERT_EQ(walked[static_cast<size_t>(i)], std::to_string(i)) << i;
    ASSERT_EQ(set->Close(), 1);
    set->Release();
}

TEST_F(CollectionValues, ALargeSetRefusesItsDuplicatesOnWriteBackAndAMultisetKeepsThem)
{
    constexpr int kElements = 20000;
    struct Case {
        const char *kind;
        bool keepsDuplicates;
    };
    const Case cases[] = {{"set", false}, {"multiset", true}};
    ITConnection conn(info());
    ITQuery q(conn);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The kind is part of the table name, giving bigset and bigmultiset, so the two rounds do
        // not collide.
        const std::string table = std::string("big") + c.kind;
        ASSERT_EQ(q.ExecForStatus(("create table " + table + " (id integer, c " + c.kind + "(integer not null))").c_str()), 1)
            << text(q.ErrorText());
        ASSERT_EQ(q.ExecForStatus(("insert into " + table + " values (1, " + c.kind + "{0})").c_str()), 1)
            << text(q.ErrorText());
        ITSet *set = fetchSet(q, "select c from " + table + " where id = 1");
        ASSERT_NE(set, nullptr) << text(q.ErrorText());
        ASSERT_EQ(set->Open(), 1);
        for (int i = 1; i < kElements; ++i)
            ASSERT_EQ(insert(set, std::to_string(i).c_str(), ITPositionLast, 0), 1) << i;
        // The first, a middle and the last value again: only the write-back meets the collection's rule.
        const int again[] = {0, kElements / 2, kElements - 1};
        for (int i : again)
            ASSERT_EQ(insert(set, std::to_string(i).c_str(), ITPositionLast, 0), 1) << i;
        // Close answers 1 for the set too: a duplicate that is refused is left out and does not
        // make the write-back fail.
        ASSERT_EQ(set->Close(), 1);
        ASSERT_EQ(set->Open(), 1);
        const std::vector<std::string> walked = walk(set);
        // The set comes back with 20000 elements, the multiset with 20003.
        ASSERT_EQ(walked.size(), static_cast<size_t>(kElements) + (c.keepsDuplicates ? 3 : 0));
        // Unlike the small collections, these are compared unsorted: the elements are expected in
        // the order of their insertion for both kinds.
        for (int i = 0; i < kElements; ++i)
            ASSERT_EQ(walked[static_cast<size_t>(i)], std::to_string(i)) << i;
        // In the multiset the repeated values stand behind the others, at indexes 20000 to 20002.
        // For a set the condition is false from the start, so nothing is read past its end.
        for (size_t k = 0; c.keepsDuplicates && k < 3; ++k)
            EXPECT_EQ(walked[static_cast<size_t>(kElements) + k], std::to_string(again[k]));
        ASSERT_EQ(set->Close(), 1);
        set->Release();
    }
}
