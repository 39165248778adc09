// A row that NextRow handed out is the application's alone: its last Release answers 0 and lets go of
// its column values there and then (what their going raises is heard at that release, not by the query's
// next step), and the next row still reads right (the same object may serve it). A row let go after its
// query is gone is simply freed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_text.h"
#include "it.h"
#include "platform/miapi/failpoint.h"

namespace {

using objiftest::columnText;
using objiftest::text;
using objiftest::Heard;
using objiftest::heardBy;

ITCallbackResult queryHeard(const ITErrorManager &owner, void *user, long) { return heardBy("query", owner, user); }
ITCallbackResult connectionHeard(const ITErrorManager &owner, void *user, long) { return heardBy("connection", owner, user); }

class QueryRowRelease : public e2e::InProcessSuite<QueryRowRelease> {
public:
    static void prepare()
    {
        if (ITDBInfo("q_release", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1) {
            setupError_ = "cannot create the database";
            return;
        }
        ITConnection conn(info());
        ITQuery q(conn);
        for (const char *statement :
             {"create table bags (id integer, s set(integer not null))", "insert into bags values (1, SET{1, 2})",
              "insert into bags values (2, SET{3})", "insert into bags values (3, SET{4, 5, 6})",
              "create table mixed (n integer, t varchar(12), d decimal(8,2), w date, s smallint)",
              "insert into mixed values (1, 'a', 0.5, '03/04/2024', 7)"}) {
            if (q.ExecForStatus(statement) != 1)
                setupError_ = std::string("cannot run ") + statement;
        }
        // 256 rows whose text grows and shrinks, whose decimal is NULL on every third row and whose date
        // on every fifth; the small integer is of a length of its own.
        for (int k = 1; k < 256; k *= 2) {
            const std::string n = "n + " + std::to_string(k);
            const std::string more = "insert into mixed select " + n + ", t || 'bc', case when mod(" + n +
                                     ", 3) = 0 then null else d + n end, case when mod(" + n +
                                     ", 5) = 0 then null else w end, s + " + std::to_string(k) + " from mixed";
            if (q.ExecForStatus(more.c_str()) != 1)
                setupError_ = "cannot fill mixed";
        }
    }

protected:
    static ITDBInfo info() { return ITDBInfo("q_release", ITString::Null, ITString::Null, ITString::Null); }

    // Column 1 of row opened as a collection with its first element deleted, the collection value then
    // held by the row alone.
    static bool openCollectionOf(ITRow *row)
    {
        ITValue *column = row->Column(1);
        if (column == nullptr)
            return false;
        void *found = nullptr;
        column->QueryInterface(ITSetIID, &found);
        column->Release();
        auto *set = static_cast<ITSet *>(found);
        if (set == nullptr)
            return false;
        // A change to write back, so that the close reaches the collection.
        const bool opened = set->Open() == 1 && set->Delete(ITPositionFirst, 0) == 1;
        set->Release();
        return opened;
    }
};

TEST_F(QueryRowRelease, TheLastReleaseOfARowAnswersZeroAndClosesItsCollectionThen)
{
    ITConnection conn(info());
    ITQuery q(conn);
    Heard heard;
    q.AddCallback(queryHeard, &heard);
    conn.AddCallback(connectionHeard, &heard);
    ASSERT_EQ(q.ExecForIteration("select id, s from bags order by id"), 1);

    ITRow *first = q.NextRow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(openCollectionOf(first));
    // The collection's close at its value's end reads the collection first: armed to fail, the arming is
    // used up by the close, and its error is the connection's, the query not being at work.
    tsn_mi_fail_next("mi_collection_fetch", -9999);
    EXPECT_EQ(first->Release(), 0u) << "the application held the row's only reference";
    EXPECT_FALSE(miapi::g_anyArmed) << "the collection closed at the release";
    tsn_mi_fail_reset();
    EXPECT_EQ(heard.order, (std::vector<std::string>{"connection"}));

    struct Expected {
        const char *id;
        const char *set;
    };
    for (const Expected &e : {Expected{"2", "set{\"3\"}"}, Expected{"3", "set{\"4\",\"5\",\"6\"}"}}) {
        SCOPED_TRACE(e.id);
        ITRow *row = q.NextRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(columnText(row, 0), e.id);
        EXPECT_EQ(columnText(row, 1), e.set);
        EXPECT_EQ(row->Release(), 0u);
    }
    EXPECT_EQ(q.NextRow(), nullptr);
    EXPECT_EQ(heard.order.size(), 1u) << "the next rows raised nothing";
}

TEST_F(QueryRowRelease, ARowLetGoIsTakenAgainAndAnswersZeroEachTime)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForIteration("select id from bags order by id"), 1);
    ITRow *first = q.NextRow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
    ITRow *second = q.NextRow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, first) << "the row let go serves the next one";
    EXPECT_EQ(columnText(second, 0), "2");
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(q.Finish(), 1);
}

// A row still held when the next one is read, when its query finishes or when its query is gone, is the
// application's to let go; each is freed at its release (a sanitizer build finds no leak).
TEST_F(QueryRowRelease, ARowReleasedAfterItsQueryMovedOnOrWentIsFreed)
{
    ITConnection conn(info());
    std::vector<ITRow *> kept;
    {
        ITQuery q(conn);
        ASSERT_EQ(q.ExecForIteration("select id from bags order by id"), 1);
        ITRow *first = q.NextRow();
        ITRow *second = q.NextRow();
        ASSERT_TRUE(first != nullptr && second != nullptr);
        EXPECT_NE(first, second) << "a row still held is not taken";
        kept = {first, second};
        ASSERT_EQ(q.Finish(), 1);
        ASSERT_EQ(q.ExecForIteration("select id from bags order by id"), 1);
        ITRow *third = q.NextRow();
        ASSERT_NE(third, nullptr);
        kept.push_back(third);
        EXPECT_EQ(kept[1]->Release(), 0u) << "released after its statement finished";
        kept.erase(kept.begin() + 1);
        ITRow *fourth = q.NextRow();
        ASSERT_NE(fourth, nullptr);
        EXPECT_EQ(columnText(fourth, 0), "2");
        EXPECT_EQ(fourth->Release(), 0u) << "released while its query's rows are pending";
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(columnText(kept[0], 0), "1");
    EXPECT_EQ(columnText(kept[1], 0), "1");
    for (ITRow *row : kept)
        EXPECT_EQ(row->Release(), 0u) << "released after its query was gone";
}

// Rows read one after another, each let go or held (the row, one of its column values, or both) at
// random and the held ones let go at random later, read the same texts as the same rows read from a row
// set, where no row object is used again; whatever is held still reads its own row at the end, after the
// query is gone.
TEST_F(QueryRowRelease, RowsTakenAgainReadAsRowsMadeAnewWhateverTheApplicationHolds)
{
    ITConnection conn(info());
    const char *select = "select n, t, d, w, s from mixed order by n";
    constexpr long kColumns = 5;
    std::vector<std::string> expected;
    {
        ITQuery q(conn);
        ITSet *set = q.ExecToSet(select);
        ASSERT_NE(set, nullptr);
        while (ITValue *v = set->Fetch(nullptr, ITPositionNext, 0)) {
            expected.push_back(text(v->Printable()));
            v->Release();
        }
        set->Release();
    }
    ASSERT_EQ(expected.size(), 256u);

    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        struct Held {
            size_t index;
            ITRow *row;       // or null
            long column;      // -1: none
            ITValue *value;   // column's value, or null
        };
        std::vector<Held> held;
        auto letGo = [&](size_t k) {
            if (held[k].value != nullptr)
                held[k].value->Release();
            if (held[k].row != nullptr)
                held[k].row->Release();
            held.erase(held.begin() + static_cast<long>(k));
        };
        auto columnOf = [&](size_t index, long column) {
            // The columns of a row's text: tab-separated.
            std::string all = expected[index];
            for (long c = 0; c < column; ++c)
                all = all.substr(all.find('\t') + 1);
            return all.substr(0, all.find('\t'));
        };
        {
            ITQuery q(conn);
            ASSERT_EQ(q.ExecForIteration(select), 1);
            for (size_t index = 0; index < expected.size(); ++index) {
                ITRow *row = q.NextRow();
                ASSERT_NE(row, nullptr);
                // Some columns are read first, then the whole row.
                for (long c = 0; c < kColumns; ++c) {
                    if (random() % 2 == 0) {
                        EXPECT_EQ(columnText(row, c), columnOf(index, c));
                    }
                }
                EXPECT_EQ(text(row->Printable()), expected[index]);
                const unsigned choice = random() % 4;
                Held h{index, nullptr, -1, nullptr};
                if (choice == 1 || choice == 3)
                    h.row = row;
                if (choice >= 2) {
                    h.column = static_cast<long>(random() % kColumns);
                    h.value = row->Column(h.column);
                }
                if (h.row == nullptr) {
                    EXPECT_EQ(row->Release(), 0u);
                }
                if (h.row != nullptr || h.value != nullptr)
                    held.push_back(h);
                while (!held.empty() && random() % 3 == 0)
                    letGo(random() % held.size());
            }
            EXPECT_EQ(q.NextRow(), nullptr);
        }
        for (const Held &h : held) {
            if (h.row != nullptr) {
                EXPECT_EQ(text(h.row->Printable()), expected[h.index]);
            }
            if (h.value != nullptr) {
                EXPECT_EQ(text(h.value->Printable()), columnOf(h.index, h.column));
            }
        }
        while (!held.empty())
            letGo(held.size() - 1);
    }
}

} // namespace
