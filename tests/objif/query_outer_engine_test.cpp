// Rows made with an outer object (NextRow, ExecOneRow, ExecForCallbacks, a row set's Fetch): every row is
// aggregated into the object the caller's pointer points at, which is left as it was; the ITRow's reference
// counts on that outer object, the row itself keeps the one reference of the aggregate. A pointer to a
// null outer object means no aggregation: a plain row, counted on itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_text.h"
#include "it.h"
#include "objif/values/valueimpl.h"

namespace {

using objiftest::columnText;

// An outer object that counts its references and answers no query, so that a query through an
// aggregated row's ITRow shows which object it reached.
struct CountingOuter : ITEssential {
    long refs = 0;
    long queries = 0;
    long QueryInterface(const unsigned long &, void **out) override
    {
        ++queries;
        *out = nullptr;
        return 0;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    unsigned long Release() override { return static_cast<unsigned long>(--refs); }
};

// The row value behind an aggregated row's ITRow: its references, and the aggregate's one let go.
ITValueImpl *innerOf(ITRow *row)
{
    return static_cast<XValueSlots<ITRow> *>(row)->Impl();
}

void letGoOfAggregated(ITRow *row)
{
    ITValueImpl *inner = innerOf(row);
    row->Release();
    inner->ITImplRef::Release();
}

class QueryOuter : public e2e::InProcessSuite<QueryOuter> {
public:
    static void prepare()
    {
        if (ITDBInfo("q_outer", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1) {
            setupError_ = "cannot create the database";
            return;
        }
        ITConnection conn(info());
        ITQuery q(conn);
        for (const char *statement : {"create table three (n integer)", "insert into three values (1)",
                                      "insert into three values (2)", "insert into three values (3)"}) {
            if (q.ExecForStatus(statement) != 1)
                setupError_ = std::string("cannot run ") + statement;
        }
    }

protected:
    static ITDBInfo info() { return ITDBInfo("q_outer", ITString::Null, ITString::Null, ITString::Null); }
};

TEST_F(QueryOuter, NextRowAggregatesEachRowIntoTheSameOuterObject)
{
    ITConnection conn(info());
    ITQuery q(conn);
    CountingOuter outer;
    ITEssential *given = &outer;
    ASSERT_EQ(q.ExecForIteration("select n from three order by n"), 1);
    std::vector<ITRow *> rows;
    while (ITRow *row = q.NextRow(&given)) {
        EXPECT_EQ(given, &outer) << "the caller's outer object is left in place";
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(outer.refs, 3) << "each ITRow's reference counts on the outer object";
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columnText(rows[i], 0), std::to_string(i + 1));
        EXPECT_EQ(innerOf(rows[i])->References(), 1u) << "the row keeps the aggregate's one reference";
        void *found = nullptr;
        EXPECT_EQ(rows[i]->QueryInterface(ITRowIID, &found), 0) << "a query reaches the outer object";
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(outer.queries, static_cast<long>(i + 1));
    }
    for (ITRow *row : rows)
        letGoOfAggregated(row);
    EXPECT_EQ(outer.refs, 0);
}

TEST_F(QueryOuter, ExecForCallbacksHandsEveryRowTheSameOuterObject)
{
    ITConnection conn(info());
    ITQuery q(conn);
    struct Run {
        CountingOuter outer;
        std::vector<std::string> seen;
        long outerRefsSeen = 0;
    } run;
    ITEssential *given = &run.outer;
    auto each = [](const ITErrorManager &, ITRow *row, void *user) {
        auto *r = static_cast<Run *>(user);
        void *found = nullptr;
        row->QueryInterface(ITRowIID, &found);
        r->seen.push_back(columnText(row, 0) + (found == nullptr ? "" : " answered by another row"));
        r->outerRefsSeen = r->outer.refs;
        letGoOfAggregated(row);
    };
    EXPECT_EQ(q.ExecForCallbacks("select n from three order by n", each, &run, &given), 1);
    EXPECT_EQ(given, &run.outer);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(run.outer.queries, 3);
    EXPECT_EQ(run.outerRefsSeen, 1) << "the row handed to the callback carries one reference on the outer";
    EXPECT_EQ(run.outer.refs, 0);
}

// A pointer to a null outer object asks for no aggregation: the row is an ordinary one, whose one
// reference is the caller's, and the pointer stays null.
TEST_F(QueryOuter, APointerToNoOuterObjectGivesAPlainRow)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ITEssential *none = nullptr;
    ITRow *one = q.ExecOneRow("select n from three order by n", &none);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(columnText(one, 0), "1");
    EXPECT_EQ(one->Release(), 0u) << "the caller held the row's only reference";

    ASSERT_EQ(q.ExecForIteration("select n from three order by n"), 1);
    while (ITRow *row = q.NextRow(&none)) {
        EXPECT_EQ(none, nullptr);
        row->Release();
    }
}

TEST_F(QueryOuter, ExecOneRowAggregatesTheFirstRow)
{
    ITConnection conn(info());
    ITQuery q(conn);
    CountingOuter outer;
    ITEssential *given = &outer;
    ITRow *one = q.ExecOneRow("select n from three order by n", &given);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(given, &outer);
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(innerOf(one)->References(), 1u);
    EXPECT_EQ(columnText(one, 0), "1");
    letGoOfAggregated(one);
    EXPECT_EQ(outer.refs, 0);
}

TEST_F(QueryOuter, ARowSetCachesRowsFetchedWithoutAnOuterObject)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ITSet *set = q.ExecToSet("select n from three order by n");
    ASSERT_NE(set, nullptr);
    ITEssential *none = nullptr;
    ITValue *first = set->Fetch(&none, ITPositionFirst, 0);
    ITValue *again = set->Fetch(&none, ITPositionFirst, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again) << "a pointer to no outer object fetches the cached row";
    EXPECT_EQ(none, nullptr);
    again->Release();

    CountingOuter outer;
    ITEssential *given = &outer;
    ITValue *aggregated = set->Fetch(&given, ITPositionFirst, 0);
    ASSERT_NE(aggregated, nullptr);
    EXPECT_NE(aggregated, first) << "an aggregated row is made anew, not cached";
    EXPECT_EQ(given, &outer);
    EXPECT_EQ(outer.refs, 1);
    ITValue *cached = set->Fetch(nullptr, ITPositionFirst, 0);
    EXPECT_EQ(cached, first) << "the aggregated row did not take the cache's place";
    cached->Release();
    set->Release();
    letGoOfAggregated(static_cast<ITRow *>(aggregated));
    EXPECT_EQ(outer.refs, 0);
    first->Release();
}

} // namespace
