// An empty character value inside a collection or a row, at any depth, is stored and read back as an
// empty text and never as NULL, whether it was written by a literal in the SQL text or by a prepared
// statement's parameter set from text; a NULL beside it stays NULL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::setParamText;
using objiftest::text;

class EmptyTexts : public e2e::InProcessSuite<EmptyTexts> {
public:
    static void prepare() { setupError_ = objiftest::makeDatabase("et_empty", {}); }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("et_empty"); }
};

// The interface of value named by iid, or null (the caller's reference).
template <class T>
T *interfaceOf(ITValue *value, unsigned long iid)
{
    void *found = nullptr;
    if (value->QueryInterface(iid, &found) == 0)
        return nullptr;
    return static_cast<T *>(found);
}

// A value as the test compares it: null, a scalar's text in quotes, a row's columns in row(...), a
// collection's elements in {...} (sorted, but for a LIST, whose order is its own).
std::string describe(ITValue *value)
{
    if (value->IsNull() != 0)
        return "null";
    if (auto *row = interfaceOf<ITRow>(value, ITRowIID)) {
        std::string out = "row(";
        for (long i = 0; i < row->NumColumns(); ++i) {
            ITValue *c = row->Column(i);
            out.append(i == 0 ? "" : ",").append(c == nullptr ? std::string("(none)") : describe(c));
            if (c != nullptr)
                c->Release();
        }
        row->Release();
        return out + ")";
    }
    if (auto *set = interfaceOf<ITSet>(value, ITSetIID)) {
        std::vector<std::string> items;
        if (set->Open() == 1) {
            for (ITValue *v = set->Fetch(nullptr, ITPositionFirst, 0); v != nullptr;
                 v = set->Fetch(nullptr, ITPositionNext, 0)) {
                items.push_back(describe(v));
                v->Release();
            }
            set->Close();
        }
        if (text(set->TypeOf().Quality()) != "list")
            std::sort(items.begin(), items.end());
        set->Release();
        std::string out = "{";
        for (size_t i = 0; i < items.size(); ++i)
            out.append(i == 0 ? "" : ",").append(items[i]);
        return out + "}";
    }
    std::string quoted(1, '\'');
    return quoted.append(text(value->Printable())).append(1, '\'');
}

struct EmptyCase {
    const char *type;     // the column's type
    const char *literal;  // the value as an INSERT writes it
    const char *given;    // the value as a parameter's text (null: written by the literal only)
    const char *expected; // what it reads back as (see describe)
    const char *printed;  // the column's text as a query reads it
};

const EmptyCase kCases[] = {
    {"varchar(10)", "''", "", "''", ""},
    {"list(varchar(10) not null)", "LIST{'b', '', 'b'}", "list{\"b\",\"\",\"b\"}", "{'b','','b'}",
     "list{\"b\",\"\",\"b\"}"},
    {"list(varchar(10) not null)", "LIST{''}", "list{\"\"}", "{''}", "list{\"\"}"},
    {"set(varchar(10) not null)", "SET{'', 'x'}", "set{\"\",\"x\"}", "{'','x'}", "set{\"\",\"x\"}"},
    {"multiset(lvarchar not null)", "MULTISET{'', 'y', ''}", "multiset{\"\",\"y\",\"\"}", "{'','','y'}",
     "multiset{\"\",\"y\",\"\"}"},
    {"list(char(3) not null)", "LIST{'', 'a'}", "list{\"\",\"a\"}", "{'   ','a  '}", "list{\"   \",\"a  \"}"},
    {"row(a integer, b varchar(10), c lvarchar, d varchar(10))", "ROW(1, '', '', NULL)",
     "row(1, \"\", \"\", null)", "row('1','','',null)", "row(\"1\", \"\", \"\", null)"},
    {"list(row(a integer, b varchar(10)) not null)", "LIST{ROW(1, ''), ROW(2, NULL)}",
     "list{row(1, \"\"),row(2, null)}", "{row('1',''),row('2',null)}",
     "list{row(\"1\", \"\"),row(\"2\", null)}"},
    {"row(a row(b varchar(5), c varchar(5)), d lvarchar)", "ROW(ROW('', NULL), '')",
     nullptr, "row(row('',null),'')", "row(row(\"\", null), \"\")"},
    {"list(row(a integer, b multiset(varchar(5) not null)) not null)", "LIST{ROW(1, MULTISET{'', 'z'})}",
     "list{row(1, multiset{\"\",\"z\"})}", "{row('1',{'','z'})}", "list{row(\"1\", multiset{\"\",\"z\"})}"},
};

TEST_F(EmptyTexts, AnEmptyTextInsideACollectionOrRowReadsBackEmptyNotNull)
{
    ITConnection conn(info());
    ITQuery q(conn);
    int n = 0;
    for (const EmptyCase &c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.literal);
        const std::string table = "empties" + std::to_string(n++);
        ASSERT_EQ(q.ExecForStatus(("create table " + table + " (id integer, v " + c.type + ")").c_str()), 1)
            << text(q.ErrorText());
        EXPECT_EQ(q.ExecForStatus(("insert into " + table + " values (1, " + c.literal + ")").c_str()), 1)
            << text(q.ErrorText());
        if (c.given != nullptr) {
            ITStatement s(conn);
            ASSERT_EQ(s.Prepare(("insert into " + table + " values (2, ?)").c_str()), 1) << text(s.ErrorText());
            EXPECT_EQ(setParamText(s, 0, c.given), 1);
            EXPECT_EQ(s.Exec(), 1) << text(s.ErrorText());
        }
        for (int id : {1, 2}) {
            if (id == 2 && c.given == nullptr)
                break;
            SCOPED_TRACE(id == 1 ? "literal" : "parameter");
            ITRow *row = q.ExecOneRow(("select v from " + table + " where id = " + std::to_string(id)).c_str());
            if (row == nullptr) {
                ADD_FAILURE() << "no row: " << text(q.ErrorText());
                continue;
            }
            ITValue *v = row->Column(0);
            row->Release();
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(describe(v), c.expected);
            EXPECT_EQ(text(v->Printable()), c.printed);
            v->Release();
        }
    }
}

} // namespace
