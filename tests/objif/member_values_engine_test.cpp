// Every scalar type inside a LIST and a ROW column reads as the column of that type holding the same
// value, whether the engine wrote the collection from a literal or the program sent it as a parameter,
// and the engine compares what the program sent with its own literal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::columnText;
using objiftest::setParamText;
using objiftest::text;

struct MemberCase {
    const char *type;
    const char *first;  // two literals of the type, as the engine reads them
    const char *second;
    bool compared = true; // the engine's = compares collections of the type
};

const MemberCase kMembers[] = {
    {"smallint", "-12", "7"},
    {"integer", "70000", "-3"},
    {"int8", "-9000000000", "5"},
    {"smallfloat", "0.5", "-2.25"},
    {"float", "1.5", "-2.25"},
    {"decimal(8,2)", "123.45", "-1.5"},
    {"money(8,2)", "9.5", "0.25"},
    {"date", "'03/04/2024'", "'12/31/1999'"},
    {"datetime year to second", "'2024-03-04 05:06:07'", "'1999-12-31 23:59:59'"},
    {"datetime hour to minute", "'05:06'", "'23:59'"},
    {"interval day to minute", "'2 03:04'", "'-1 00:05'"},
    {"interval year to month", "'3-02'", "'0-11'"},
    {"char(4)", "'ab'", "'wxyz'"},
    {"varchar(10)", "'abc'", "'x'"},
    {"lvarchar", "'long text'", "'t'", false},
    {"boolean", "'t'", "'f'", false},
};

class MemberValues : public e2e::InProcessSuite<MemberValues> {
public:
    static void prepare() { setupError_ = objiftest::makeDatabase("mv_members", {}); }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("mv_members"); }
};

// The element texts of the collection in column `column` of row, in order.
std::vector<std::string> elementTexts(ITRow *row, long column)
{
    std::vector<std::string> texts;
    ITValue *v = row->Column(column);
    if (v == nullptr)
        return {"(no column)"};
    ITSet *set = nullptr;
    if (v->QueryInterface(ITSetIID, reinterpret_cast<void **>(&set)) == 1 && set->Open() == 1) {
        for (ITValue *e = set->Fetch(nullptr, ITPositionFirst, 0); e != nullptr;
             e = set->Fetch(nullptr, ITPositionNext, 0)) {
            texts.push_back(e->IsNull() ? "(NULL)" : text(e->Printable()));
            e->Release();
        }
        set->Close();
    }
    if (set != nullptr)
        set->Release();
    v->Release();
    return texts;
}

// The text of the first field of the ROW in column `column` of row.
std::string fieldText(ITRow *row, long column)
{
    ITValue *v = row->Column(column);
    if (v == nullptr)
        return "(no column)";
    ITRow *fields = nullptr;
    std::string t = "(no row)";
    if (v->QueryInterface(ITRowIID, reinterpret_cast<void **>(&fields)) == 1) {
        t = columnText(fields, 0);
        fields->Release();
    }
    v->Release();
    return t;
}

std::string rowText(ITQuery &q, const std::string &select, long column)
{
    ITRow *row = q.ExecOneRow(select.c_str());
    if (row == nullptr)
        return "(no row)";
    std::string t = columnText(row, column);
    row->Release();
    return t;
}

TEST_F(MemberValues, EveryScalarTypeReadsInsideACollectionAndARowAsItsOwnColumn)
{
    ITConnection conn(info());
    ITQuery q(conn);
    for (size_t n = 0; n < std::size(kMembers); ++n) {
        const MemberCase &c = kMembers[n];
        SCOPED_TRACE(c.type);
        std::string table("m");
        table += std::to_string(n);
        const std::string listType = std::string("list(") + c.type + " not null)";
        const std::string rowType = std::string("row(a ") + c.type + ")";
        ASSERT_EQ(q.ExecForStatus(("create table " + table + " (k integer, v " + c.type + ", l " + listType + ", r " +
                                   rowType + ")")
                                      .c_str()),
                  1)
            << text(q.ErrorText());
        const std::string literal = std::string("LIST{") + c.first + ", " + c.second + "}";
        ASSERT_EQ(q.ExecForStatus(("insert into " + table + " values (1, " + c.first + ", " + literal + ", ROW(" +
                                   c.first + "))")
                                      .c_str()),
                  1)
            << text(q.ErrorText());
        ASSERT_EQ(q.ExecForStatus(("insert into " + table + " values (2, " + c.second + ", null, ROW(" + c.second +
                                   "))")
                                      .c_str()),
                  1)
            << text(q.ErrorText());
        const std::string firstText = rowText(q, "select v from " + table + " where k = 1", 0);
        const std::string secondText = rowText(q, "select v from " + table + " where k = 2", 0);

        // What the engine made of the literals.
        ITRow *row = q.ExecOneRow(("select l, r from " + table + " where k = 1").c_str());
        ASSERT_NE(row, nullptr) << text(q.ErrorText());
        EXPECT_EQ(elementTexts(row, 0), (std::vector<std::string>{firstText, secondText}));
        EXPECT_EQ(fieldText(row, 1), firstText);
        const std::string listText = columnText(row, 0);
        const std::string rowValueText = columnText(row, 1);
        row->Release();

        // The same values sent by the program, read back and compared by the engine with its literal.
        ITStatement s(conn);
        const ITString types[] = {"integer", c.type, listType.c_str(), rowType.c_str()};
        ASSERT_EQ(s.Prepare(("insert into " + table + " values (?, ?, ?, ?)").c_str(), 4, types), 1)
            << text(s.ErrorText());
        ASSERT_EQ(setParamText(s, 0, "3"), 1);
        ASSERT_EQ(setParamText(s, 1, firstText.c_str()), 1);
        EXPECT_EQ(setParamText(s, 2, listText.c_str()), 1) << listText;
        EXPECT_EQ(setParamText(s, 3, rowValueText.c_str()), 1) << rowValueText;
        EXPECT_EQ(s.Exec(), 1) << text(s.ErrorText());
        row = q.ExecOneRow(("select l, r from " + table + " where k = 3").c_str());
        EXPECT_NE(row, nullptr) << text(q.ErrorText());
        if (row != nullptr) {
            EXPECT_EQ(elementTexts(row, 0), (std::vector<std::string>{firstText, secondText}));
            EXPECT_EQ(fieldText(row, 1), firstText);
            row->Release();
        }
        if (c.compared) {
            EXPECT_EQ(rowText(q, "select count(*) from " + table + " where l = " + literal + " and r = ROW(" + c.first + ")", 0),
                      "2")
                << text(q.ErrorText());
        }
    }
}

} // namespace
