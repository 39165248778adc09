// Every scalar type read from a row of the engine arrives as the value class of its type: the type name
// the column reports, the interfaces the value answers, its text, and a number or text taken from it; and
// the container iterator reading and writing the columns of such a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "it.h"

namespace {

std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

struct ScalarCase {
    const char *type;      // as the table declares it
    const char *literal;   // as the INSERT writes it
    const char *typeName;  // as the column's type reports it
    const char *printable; // the value's text
    unsigned long extra;   // an interface the value answers besides the value's own (0: none)
};

// DBDATE and DBMONEY are not set in the tests, so dates print month/day/year and money with "$".
const ScalarCase kScalars[] = {
    {"char(4)", "'ab'", "char", "ab  ", ITConversionsIID},
    {"varchar(10)", "'abc'", "varchar", "abc", ITConversionsIID},
    {"lvarchar", "'long text'", "lvarchar", "long text", ITConversionsIID},
    {"smallint", "-12", "smallint", "-12", ITConversionsIID},
    {"integer", "70000", "integer", "70000", ITConversionsIID},
    {"boolean", "'t'", "boolean", "t", ITConversionsIID},
    {"smallfloat", "0.5", "smallfloat", "0.5", ITConversionsIID},
    {"float", "2.25", "float", "2.25", ITConversionsIID},
    {"int8", "-9000000000", "int8", "-9000000000", ITConversionsIID},
    {"decimal(8,2)", "123.45", "decimal", "123.45", ITConversionsIID},
    {"money(8,2)", "9.5", "money", "$9.50", ITConversionsIID},
    {"date", "'03/04/2024'", "date", "03/04/2024", ITDateTimeIID},
    {"datetime year to second", "'2024-03-04 05:06:07'", "datetime", "2024-03-04 05:06:07", ITDateTimeIID},
    {"interval day to minute", "'2 03:04'", "interval", "  2 03:04", ITDateTimeIID},
};

class RowValues : public e2e::InProcessSuite<RowValues> {
public:
    static void prepare()
    {
        if (ITDBInfo("rv_types", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1)
            setupError_ = "cannot create rv_types";
    }

protected:
    static ITDBInfo info() { return ITDBInfo("rv_types", ITString::Null, ITString::Null, ITString::Null); }
};

TEST_F(RowValues, EveryScalarTypeArrivesAsItsValueClass)
{
    ITConnection conn(info());
    ITQuery q(conn);
    std::string columns;
    std::string values;
    std::string nulls;
    for (size_t i = 0; i < std::size(kScalars); ++i) {
        const char *separator = i == 0 ? "" : ", ";
        columns.append(separator).append("c").append(std::to_string(i)).append(" ").append(kScalars[i].type);
        values.append(separator).append(kScalars[i].literal);
        nulls.append(separator).append("null");
    }
    ASSERT_EQ(q.ExecForStatus(("create table scalars (" + columns + ", s8 serial8)").c_str()), 1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus(("insert into scalars values (" + values + ", 0)").c_str()), 1) << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus(("insert into scalars values (" + nulls + ", 0)").c_str()), 1);

    ITSet *set = q.ExecToSet("select * from scalars order by s8");
    ASSERT_NE(set, nullptr);
    ITValue *first = set->Fetch(nullptr, ITPositionFirst, 0);
    ITValue *second = set->Fetch(nullptr, ITPositionNext, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    void *found = nullptr;
    ASSERT_EQ(first->QueryInterface(ITRowIID, &found), 1);
    ITRow *row = static_cast<ITRow *>(found);
    ASSERT_EQ(second->QueryInterface(ITRowIID, &found), 1);
    ITRow *nullRow = static_cast<ITRow *>(found);
    ASSERT_EQ(row->NumColumns(), static_cast<long>(std::size(kScalars)) + 1);

    for (size_t i = 0; i < std::size(kScalars); ++i) {
        const ScalarCase &c = kScalars[i];
        SCOPED_TRACE(c.type);
        ITValue *v = row->Column(static_cast<long>(i));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(text(v->TypeOf().Name()), c.typeName);
        EXPECT_EQ(v->IsNull(), 0);
        EXPECT_EQ(text(v->Printable()), c.printable);
        void *iface = nullptr;
        EXPECT_EQ(v->QueryInterface(c.extra, &iface), 1);
        if (iface != nullptr)
            static_cast<ITEssential *>(iface)->Release();
        EXPECT_EQ(v->QueryInterface(ITDatumIID, &iface), 1);
        if (iface != nullptr)
            static_cast<ITEssential *>(iface)->Release();
        v->Release();

        ITValue *n = nullRow->Column(static_cast<long>(i));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->IsNull(), 1);
        EXPECT_EQ(text(n->Printable()), "null");
        n->Release();
    }
    ITValue *serial8 = row->Column("s8");
    ASSERT_NE(serial8, nullptr);
    EXPECT_EQ(text(serial8->TypeOf().Name()), "serial8");
    EXPECT_EQ(text(serial8->Printable()), "1");
    serial8->Release();

    row->Release();
    nullRow->Release();
    first->Release();
    second->Release();
    set->Release();
}

TEST_F(RowValues, TheContainerIteratorStreamsEveryColumnOfAMixedRow)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table mixed (i integer, t varchar(12), e int8, f float, s smallint)"), 1);
    ASSERT_EQ(q.ExecForStatus("insert into mixed values (41, 'forty-one', 123456789012, 1.25, 7)"), 1);
    ITRow *row = q.ExecOneRow("select * from mixed");
    ASSERT_NE(row, nullptr);

    ITContainerIter it(static_cast<ITEssential *>(row));
    EXPECT_EQ(it.State(), ITContainerIter::StateOk);
    long i = 0;
    ITString t;
    ITInt8 e;
    double f = 0;
    short small = 0;
    it >> i >> t >> e >> f >> small;
    EXPECT_EQ(it.State(), ITContainerIter::StateOk);
    EXPECT_EQ(it.Index(), 5);
    EXPECT_EQ(i, 41);
    EXPECT_EQ(text(t), "forty-one");
    EXPECT_EQ(static_cast<long long>(e), 123456789012LL);
    EXPECT_EQ(f, 1.25);
    EXPECT_EQ(small, 7);
    long untouched = 99;
    it >> untouched;
    EXPECT_EQ(it.State(), ITContainerIter::StatePastEnd);
    EXPECT_EQ(untouched, 99);

    // Writing changes the column values the row holds, and the row prints them.
    it.Reset();
    EXPECT_EQ(it.State(), ITContainerIter::StateOk);
    it << 42 << ITString("changed") << ITInt8(5LL) << 2.5 << static_cast<short>(-3);
    EXPECT_EQ(it.State(), ITContainerIter::StateOk);
    EXPECT_EQ(row->IsUpdated(), 1);
    EXPECT_EQ(text(row->Printable()), "42\tchanged\t5\t2.5\t-3");

    // A copy shares the position; an item read as a value is the row's own column.
    it.Reset();
    ITContainerIter copy(it);
    ITValue *first = nullptr;
    copy >> first;
    EXPECT_EQ(it.Index(), 1);
    ITValue *column = row->Column(0);
    EXPECT_EQ(first, column);
    first->Release();
    column->Release();

    // A number from text that is not one stops the walk, after moving on.
    it >> i;
    EXPECT_EQ(it.State(), ITContainerIter::StateConversionFailed);
    EXPECT_EQ(it.Index(), 2);
    it >> t;
    EXPECT_EQ(it.Index(), 2) << "a stopped iterator does nothing";

    ITContainerIter none(static_cast<ITEssential *>(nullptr));
    EXPECT_EQ(none.State(), ITContainerIter::StateNoContainer);
    none >> i;
    EXPECT_EQ(none.Index(), 0);
    row->Release();
}

} // namespace
