// Collection and ROW columns through the runtime and the engine, as a program uses them: rows built in
// collection host variables and inserted, fetched into collection host variables, walked and changed with
// collection cursors on the client, written back with UPDATE, and read again against a model kept here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/host_item.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqli/collection_support.h"
#include "sqli/statement/sqcursor.h"

namespace {

using namespace colltest;
using e2e::InProcessRuntime;
using e2e::InProcessSuite;

constexpr int kClientRow = CTYPE_ROW | SQLT_CLIENTCOLL;

const std::vector<Entry> kSetType = {{0, SQLT_SET, 0, ""}, {1, SQLT_INTEGER, 4, ""}};
const std::vector<Entry> kListType = {{0, SQLT_LIST, 0, ""}, {1, SQLT_VARCHAR, 20, ""}};
const std::vector<Entry> kMultisetType = {{0, SQLT_MULTISET, 0, ""}, {1, SQLT_INTEGER, 4, ""}};
const std::vector<Entry> kRowType = {{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}, {1, SQLT_CHAR, 5, "b"}};

constexpr const char *kBagColumns = " ( id integer , s set ( integer not null ) , l list ( varchar ( 20 ) not null ) , "
                                    "m multiset ( integer not null ) , r row ( a integer , b char ( 5 ) ) )";

// The model of one ROW(a INTEGER, b CHAR(5)) value; b without its padding.
struct RowModel {
    std::optional<int32_t> a;
    std::optional<std::string> b;
    bool operator==(const RowModel &) const = default;
};

// The model of one row of a table with the columns above; std::nullopt is a NULL column. The MULTISET is
// kept sorted, since its order means nothing.
struct BagModel {
    int32_t id = 0;
    std::optional<std::set<int32_t>> s;
    std::optional<std::vector<std::string>> l;
    std::optional<std::vector<int32_t>> m;
    std::optional<RowModel> r;
    bool operator==(const BagModel &) const = default;
};

std::string show(const BagModel &row)
{
    std::string out = "id " + std::to_string(row.id) + " s ";
    if (!row.s)
        out += "NULL";
    else
        for (int32_t n : *row.s)
            out += std::to_string(n) + ",";
    out += " l ";
    if (!row.l)
        out += "NULL";
    else
        for (const std::string &t : *row.l)
            out += "'" + t + "',";
    out += " m ";
    if (!row.m)
        out += "NULL";
    else
        for (int32_t n : *row.m)
            out += std::to_string(n) + ",";
    out += " r ";
    if (!row.r)
        out += "NULL";
    else
        out += "(" + (row.r->a ? std::to_string(*row.r->a) : "NULL") + "," + row.r->b.value_or("NULL") + ")";
    return out;
}

// A collection host variable the program owns: made from a description, or left for FETCH to type.
class HostCollection {
public:
    HostCollection() = default;
    explicit HostCollection(const std::vector<Entry> &entries) : typed_(std::make_unique<Value>(entries)) {}
    ~HostCollection()
    {
        if (!typed_)
            tsn_coll_free(&fetched_);
    }
    HostCollection(const HostCollection &) = delete;
    HostCollection &operator=(const HostCollection &) = delete;

    coll_t *get() { return typed_ ? typed_->get() : &fetched_; }
    int16_t indicator = 0;
    sqlvar_struct item(int type) { return host(type, get(), sizeof(coll_t), &indicator); }

private:
    std::unique_ptr<Value> typed_;
    coll_t fetched_{};
};

// The five host variables of one row of the table.
struct BagHost {
    int32_t id = 0;
    std::unique_ptr<HostCollection> s, l, m, r;

    BagHost()
        : s(std::make_unique<HostCollection>()), l(std::make_unique<HostCollection>()),
          m(std::make_unique<HostCollection>()), r(std::make_unique<HostCollection>())
    {
    }
    std::vector<sqlvar_struct> items(int collectionType = kClientCollection, int rowType = kClientRow)
    {
        return {host(CTYPE_INT, &id, 4), s->item(collectionType), l->item(collectionType), m->item(collectionType),
                r->item(rowType)};
    }
};

// A collection cursor over value, fetching into out; nullptr when DECLARE or OPEN failed.
sqcursor *openOn(coll_t *value, std::vector<sqlvar_struct> &in, std::vector<sqlvar_struct> &out)
{
    in = {collection(value)};
    sqlda inlist = list_of(in);
    sqlda outlist = list_of(out);
    sqcursor *cursor = sqli_curs_locate(0, "walker", SQLI_LOCATE_CURSOR);
    if (cursor == nullptr)
        return nullptr;
    static char text[] = "select * from table(:v)";
    char *texts[] = {text, nullptr};
    if (sqli_curs_decl_stat(0, cursor, "walker", texts, &inlist, &outlist, 0, nullptr, nullptr, SQ_STMT_SELECT, 0,
                            1) != 0 ||
        sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0) != 0)
        return nullptr;
    return cursor;
}

// Walks every element of value through a collection cursor fetching into out, calling visit(cursor) for
// each; false with a failure recorded when the walk breaks off.
template <typename Visit>
void walk(coll_t *value, sqlvar_struct out, Visit visit)
{
    std::vector<sqlvar_struct> in;
    std::vector<sqlvar_struct> outs = {out};
    sqcursor *cursor = openOn(value, in, outs);
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    int code;
    while ((code = sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr)) == 0)
        visit(cursor);
    EXPECT_EQ(code, 100);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

std::vector<int32_t> integersOf(coll_t *value)
{
    std::vector<int32_t> seen;
    int32_t n = 0;
    walk(value, host(CTYPE_INT, &n, 4), [&](sqcursor *) { seen.push_back(n); });
    return seen;
}

std::vector<std::string> textsOf(coll_t *value)
{
    std::vector<std::string> seen;
    char text[32] = {};
    walk(value, host(CTYPE_STRING, text, sizeof text), [&](sqcursor *) { seen.emplace_back(text); });
    return seen;
}

RowModel fieldsOf(coll_t *value)
{
    int32_t a = 0;
    char b[8] = {};
    int16_t ind[2] = {9, 9};
    sqlvar_struct in = collection(value, kClientRow);
    sqlvar_struct out[] = {host(CTYPE_INT, &a, 4, &ind[0]), host(CTYPE_STRING, b, sizeof b, &ind[1])};
    EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 2, out, 0, 0, nullptr, 1), 0);
    RowModel row;
    if (ind[0] >= 0)
        row.a = a;
    if (ind[1] >= 0)
        row.b = b;
    return row;
}

// The model of a fetched row.
BagModel modelOf(BagHost &vars)
{
    BagModel row;
    row.id = vars.id;
    if (vars.s->indicator >= 0) {
        const std::vector<int32_t> seen = integersOf(vars.s->get());
        row.s = std::set<int32_t>(seen.begin(), seen.end());
        EXPECT_EQ(row.s->size(), seen.size()) << "a SET came back with a duplicate";
    }
    if (vars.l->indicator >= 0)
        row.l = textsOf(vars.l->get());
    if (vars.m->indicator >= 0) {
        row.m = integersOf(vars.m->get());
        std::sort(row.m->begin(), row.m->end());
    }
    if (vars.r->indicator >= 0)
        row.r = fieldsOf(vars.r->get());
    return row;
}

// A statement on a collection host variable with its literal records, under cursor or on every element.
int onValue(coll_t *value, int type, std::vector<tsn_literal> records, sqcursor *cursor = nullptr, int listpos = 0,
            const std::vector<std::string> &columns = {}, int hosttype = kClientCollection)
{
    records.push_back(end());
    std::vector<char> colnames = names(columns);
    sqlvar_struct item = collection(value, hosttype);
    return sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, records.data(), columns.empty() ? nullptr : colnames.data(),
                     cursor, type, listpos, 1);
}

// Sets both fields of a ROW host variable from the model.
int setFields(coll_t *value, const RowModel &row)
{
    const int32_t a = row.a.value_or(0);
    const tsn_literal first = row.a ? lit(&a, SQLT_INTEGER, 4) : mark(TSN_LIT_NULL);
    const tsn_literal second = row.b ? text(row.b->c_str()) : mark(TSN_LIT_NULL);
    return onValue(value, kUpdateAll, {first, mark(TSN_LIT_SEPARATOR), second}, nullptr, 0, {"a", "b"}, kClientRow);
}

class CollectionsOnEngine : public InProcessSuite<CollectionsOnEngine> {
public:
    static void prepare()
    {
        if (runtime_->statement(" create database colls") != 0 ||
            runtime_->statement(std::string(" create table bag") + kBagColumns) != 0)
            setupError_ = "database or table not made: " + std::to_string(sqlca.sqlcode);
    }

protected:
    // Every row of table, in id order, fetched into collection host variables left for FETCH to type.
    static std::vector<std::unique_ptr<BagHost>> fetchAll(const std::string &table, const std::string &where = "")
    {
        std::vector<std::unique_ptr<BagHost>> rows;
        sqcursor *cursor =
            runtime_->openCursor("bag_rows", " select id , s , l , m , r from " + table + where + " order by id");
        EXPECT_NE(cursor, nullptr) << sqlca.sqlcode;
        if (cursor == nullptr)
            return rows;
        for (;;) {
            auto row = std::make_unique<BagHost>();
            std::vector<sqlvar_struct> items = row->items();
            sqlda out = list_of(items);
            sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
            const int code = sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next);
            if (code != 0) {
                EXPECT_EQ(code, 100) << "after " << rows.size() << " rows";
                break;
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
        return rows;
    }

    static std::vector<BagModel> readAll(const std::string &table)
    {
        std::vector<BagModel> models;
        for (auto &row : fetchAll(table))
            models.push_back(modelOf(*row));
        return models;
    }

    static void expectRows(const std::vector<BagModel> &want, const std::vector<BagModel> &got)
    {
        ASSERT_EQ(got.size(), want.size());
        int shown = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (!(got[i] == want[i]) && ++shown <= 5)
                ADD_FAILURE() << "want " << show(want[i]) << "\n got " << show(got[i]);
    }
};

std::string word(std::mt19937 &rng, size_t longest)
{
    std::string out(1 + rng() % longest, 'a');
    for (char &c : out)
        c = static_cast<char>('a' + rng() % 26);
    return out;
}

BagModel generate(std::mt19937 &rng, int32_t id)
{
    BagModel row;
    row.id = id;
    // One column in eight is NULL and one in eight empty.
    const auto shape = [&]() { return static_cast<int>(rng() % 8); };
    if (int k = shape(); k != 0) {
        row.s.emplace();
        for (int i = k == 1 ? 0 : 1 + static_cast<int>(rng() % 6); i > 0; --i)
            row.s->insert(static_cast<int32_t>(rng() % 100));
    }
    if (int k = shape(); k != 0) {
        row.l.emplace();
        for (int i = k == 1 ? 0 : 1 + static_cast<int>(rng() % 5); i > 0; --i)
            row.l->push_back(word(rng, 20));
    }
    if (int k = shape(); k != 0) {
        row.m.emplace();
        for (int i = k == 1 ? 0 : 1 + static_cast<int>(rng() % 6); i > 0; --i)
            row.m->push_back(static_cast<int32_t>(rng() % 10));
        std::sort(row.m->begin(), row.m->end());
    }
    if (shape() != 0) {
        row.r.emplace();
        if (rng() % 6 != 0)
            row.r->a = static_cast<int32_t>(rng() % 100000) - 50000;
        if (rng() % 6 != 0)
            row.r->b = word(rng, 5);
    }
    return row;
}

// Builds the host variables of a row of the model on the client, as a program does before INSERT.
std::unique_ptr<BagHost> build(const BagModel &row)
{
    auto out = std::make_unique<BagHost>();
    out->id = row.id;
    out->s = std::make_unique<HostCollection>(kSetType);
    out->l = std::make_unique<HostCollection>(kListType);
    out->m = std::make_unique<HostCollection>(kMultisetType);
    out->r = std::make_unique<HostCollection>(kRowType);
    out->s->indicator = row.s ? 0 : -1;
    out->l->indicator = row.l ? 0 : -1;
    out->m->indicator = row.m ? 0 : -1;
    out->r->indicator = row.r ? 0 : -1;
    for (int32_t n : row.s.value_or(std::set<int32_t>{}))
        EXPECT_EQ(insert(out->s->get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    for (const std::string &t : row.l.value_or(std::vector<std::string>{}))
        EXPECT_EQ(insert(out->l->get(), {text(t.c_str())}), 0);
    for (int32_t n : row.m.value_or(std::vector<int32_t>{}))
        EXPECT_EQ(insert(out->m->get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    if (row.r) {
        EXPECT_EQ(setFields(out->r->get(), *row.r), 0);
    }
    return out;
}

// Changes the fetched host variables of one row with collection cursors and statements, and the model
// beside them the same way.
void change(std::mt19937 &rng, BagHost &vars, BagModel &model)
{
    if (model.s) {
        int32_t n = 0;
        walk(vars.s->get(), host(CTYPE_INT, &n, 4), [&](sqcursor *cursor) {
            if (rng() % 3 == 0) {
                ASSERT_EQ(onValue(vars.s->get(), kDeleteCurrent, {}, cursor), 0);
                model.s->erase(n);
            }
        });
        const int32_t added = static_cast<int32_t>(rng() % 100);
        ASSERT_EQ(onValue(vars.s->get(), kInsert, {lit(&added, SQLT_INTEGER, 4)}), 0);
        model.s->insert(added); // a SET keeps one of each
    } else if (rng() % 2 == 0) {
        // A NULL column gets a value of the program's own making.
        vars.s = std::make_unique<HostCollection>(kSetType);
        const int32_t added = 7;
        ASSERT_EQ(onValue(vars.s->get(), kInsert, {lit(&added, SQLT_INTEGER, 4)}), 0);
        model.s = std::set<int32_t>{added};
    }
    if (model.l) {
        char t[32] = {};
        size_t at = 0;
        walk(vars.l->get(), host(CTYPE_STRING, t, sizeof t), [&](sqcursor *cursor) {
            ASSERT_LT(at, model.l->size());
            ASSERT_EQ(std::string(t), (*model.l)[at]);
            switch (rng() % 3) {
            case 0: {
                const std::string changed = word(rng, 20);
                ASSERT_EQ(onValue(vars.l->get(), kUpdateCurrent, {text(changed.c_str())}, cursor), 0);
                (*model.l)[at++] = changed;
                break;
            }
            case 1:
                ASSERT_EQ(onValue(vars.l->get(), kDeleteCurrent, {}, cursor), 0);
                model.l->erase(model.l->begin() + static_cast<long>(at));
                break;
            default:
                ++at;
            }
        });
        const std::string added = word(rng, 20);
        const int pos = static_cast<int>(rng() % (model.l->size() + 2)); // 0 appends, k inserts before k
        ASSERT_EQ(onValue(vars.l->get(), kInsert, {text(added.c_str())}, nullptr, pos), 0);
        if (pos == 0 || pos > static_cast<int>(model.l->size()))
            model.l->push_back(added);
        else
            model.l->insert(model.l->begin() + (pos - 1), added);
    }
    if (model.m) {
        int32_t n = 0;
        walk(vars.m->get(), host(CTYPE_INT, &n, 4), [&](sqcursor *cursor) {
            if (rng() % 4 == 0) {
                ASSERT_EQ(onValue(vars.m->get(), kDeleteCurrent, {}, cursor), 0);
                model.m->erase(std::find(model.m->begin(), model.m->end(), n));
            }
        });
        // A MULTISET takes a second copy of an element it holds.
        const int32_t added = model.m->empty() ? 3 : model.m->front();
        ASSERT_EQ(onValue(vars.m->get(), kInsert, {lit(&added, SQLT_INTEGER, 4)}), 0);
        model.m->push_back(added);
        std::sort(model.m->begin(), model.m->end());
    }
    if (model.r) {
        const std::string b = word(rng, 5);
        ASSERT_EQ(onValue(vars.r->get(), kUpdateAll, {text(b.c_str())}, nullptr, 0, {"b"}, kClientRow), 0);
        model.r->b = b;
    }
}

// Rows built on the client go in through an insert cursor, come back into collection host variables, are
// changed there with collection cursors and statements, written back with UPDATE and read again.
TEST_F(CollectionsOnEngine, FetchedValuesChangedOnTheClientAreWrittenBack)
{
    std::mt19937 rng(1919);
    std::vector<BagModel> models;
    sqcursor *inserter = runtime_->openCursor("bag_put", " insert into bag values ( ? , ? , ? , ? , ? )");
    ASSERT_NE(inserter, nullptr) << sqlca.sqlcode;
    for (int32_t id = 1; id <= 200; ++id) {
        models.push_back(generate(rng, id));
        std::unique_ptr<BagHost> row = build(models.back());
        std::vector<sqlvar_struct> items = row->items();
        sqlda in = list_of(items);
        ASSERT_EQ(sqli_curs_put(0, inserter, &in, nullptr), 0) << show(models.back());
    }
    ASSERT_EQ(sqli_curs_close(0, inserter), 0);
    ASSERT_NO_FATAL_FAILURE(expectRows(models, readAll("bag")));

    std::vector<std::unique_ptr<BagHost>> fetched = fetchAll("bag");
    ASSERT_EQ(fetched.size(), models.size());
    for (size_t i = 0; i < fetched.size(); ++i) {
        SCOPED_TRACE(show(models[i]));
        ASSERT_NO_FATAL_FAILURE(change(rng, *fetched[i], models[i]));
        std::vector<sqlvar_struct> items = fetched[i]->items();
        std::rotate(items.begin(), items.begin() + 1, items.end()); // the id goes last, to the WHERE
        ASSERT_EQ(runtime_->statement(" update bag set s = ? , l = ? , m = ? , r = ? where id = ?", items), 0);
        EXPECT_EQ(sqlca.sqlerrd[2], 1);
    }
    fetched.clear();
    expectRows(models, readAll("bag"));
}

// Collection and ROW literals in the statement text store what the program reads back.
TEST_F(CollectionsOnEngine, LiteralsInStatementTextAreStored)
{
    ASSERT_EQ(runtime_->statement(std::string(" create table lits") + kBagColumns), 0);
    ASSERT_EQ(runtime_->statement(" insert into lits values ( 1 , SET{1,2} , LIST{'x','yy'} , MULTISET{3,3} , "
                                  "ROW(7,'ab') )"),
              0);
    ASSERT_EQ(runtime_->statement(" insert into lits values ( 2 , SET{} , LIST{} , NULL , ROW(NULL,NULL) )"), 0);
    ASSERT_EQ(runtime_->statement(" update lits set s = SET{2,2,5} where id = 2"), 0);
    const std::vector<BagModel> want = {
        {1, std::set<int32_t>{1, 2}, std::vector<std::string>{"x", "yy"}, std::vector<int32_t>{3, 3},
         RowModel{7, "ab"}},
        {2, std::set<int32_t>{2, 5}, std::vector<std::string>{}, std::nullopt, RowModel{}},
    };
    expectRows(want, readAll("lits"));
}

// A value whose type differs from the column's is refused with -1818 and changes nothing.
TEST_F(CollectionsOnEngine, MismatchedCollectionTypesAreRefused)
{
    ASSERT_EQ(runtime_->statement(std::string(" create table odd") + kBagColumns), 0);
    ASSERT_EQ(runtime_->statement(" insert into odd values ( 1 , SET{4} , LIST{'a'} , MULTISET{} , ROW(1,'b') )"), 0);

    // A LIST of INTEGER bound to the SET column.
    HostCollection list({{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    const int32_t five = 5;
    ASSERT_EQ(insert(list.get(), {lit(&five, SQLT_INTEGER, 4)}), 0);
    EXPECT_EQ(runtime_->statement(" update odd set s = ? where id = 1", {list.item(kClientCollection)}), -1818);
    EXPECT_EQ(runtime_->statement(" update odd set s = LIST{5} where id = 1"), -1818);

    const std::vector<BagModel> want = {{1, std::set<int32_t>{4}, std::vector<std::string>{"a"},
                                         std::vector<int32_t>{}, RowModel{1, "b"}}};
    expectRows(want, readAll("odd"));
}

// Conditions on whole values in the statement text select the rows whose values are equal as the
// collection library compares them (a SET in any order, CHAR without trailing blanks), or hold an element.
TEST_F(CollectionsOnEngine, ConditionsOnWholeValuesSelectTheirRows)
{
    ASSERT_EQ(runtime_->statement(std::string(" create table cmp") + kBagColumns), 0);
    ASSERT_EQ(runtime_->statement(" insert into cmp values ( 1 , SET{1,2} , LIST{'x','y'} , MULTISET{3,3} , ROW(7,'ab') )"), 0);
    ASSERT_EQ(runtime_->statement(" insert into cmp values ( 2 , SET{2,1} , LIST{'y','x'} , MULTISET{3} , ROW(7,'ab   ') )"), 0);
    ASSERT_EQ(runtime_->statement(" insert into cmp values ( 3 , NULL , LIST{} , NULL , ROW(NULL,NULL) )"), 0);
    const struct {
        const char *condition;
        std::vector<int32_t> ids;
    } cases[] = {
        {" where s = SET{2,1}", {1, 2}},
        {" where s <> 'SET{1}'", {1, 2}},
        {" where l = LIST{'y','x'}", {2}},
        {" where m = MULTISET{3}", {2}},
        {" where r = ROW(7,'ab')", {1, 2}},
        {" where 3 IN m and 'x' IN l", {1, 2}},
        {" where id IN SET{1,3}", {1, 3}},
        {" where s::list(integer) = LIST{1,2}", {1}},
        {" where l = LIST{}", {3}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> ids;
        for (const auto &row : fetchAll("cmp", c.condition))
            ids.push_back(row->id);
        EXPECT_EQ(ids, c.ids) << c.condition;
    }
}

// A column fetched into a host variable the program described as another type is refused with -1818 and
// leaves the variable empty.
TEST_F(CollectionsOnEngine, FetchIntoAMismatchedHostVariableIsRefused)
{
    ASSERT_EQ(runtime_->statement(std::string(" create table odd2") + kBagColumns), 0);
    ASSERT_EQ(runtime_->statement(" insert into odd2 values ( 1 , SET{4} , LIST{'a'} , MULTISET{} , ROW(1,'b') )"), 0);
    // The SET column fetched into a host variable described as a SET of SMALLINT.
    HostCollection shorts({{0, SQLT_SET, 0, ""}, {1, SQLT_SMALLINT, 2, ""}});
    sqcursor *cursor = runtime_->openCursor("odd_rows", " select s from odd2");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    std::vector<sqlvar_struct> items = {shorts.item(kClientCollection)};
    sqlda out = list_of(items);
    sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
    EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next), -1818);
    EXPECT_EQ(tsn_cl_card(shorts.get(), nullptr), 0);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// Collection and ROW columns fetched into LVARCHAR host variables come as the text of their literals.
TEST_F(CollectionsOnEngine, ColumnsIntoLvarcharHostVariablesComeAsText)
{
    ASSERT_EQ(runtime_->statement(std::string(" create table texts") + kBagColumns), 0);
    ASSERT_EQ(runtime_->statement(" insert into texts values ( 1 , SET{4,5} , LIST{'a','b''c'} , MULTISET{} , "
                                  "ROW(1,'b') )"),
              0);
    ASSERT_EQ(runtime_->statement(" insert into texts values ( 2 , NULL , LIST{} , NULL , ROW(NULL,NULL) )"), 0);
    sqcursor *cursor = runtime_->openCursor("text_rows", " select s , l , m , r from texts order by id");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    std::vector<std::string> rows;
    for (int guard = 0; guard < 4; ++guard) {
        char text[4][64] = {};
        int16_t ind[4] = {};
        std::vector<sqlvar_struct> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(e2e::hostItem(CTYPE_LVARCHAR, text[i], sizeof text[i], &ind[i]));
        sqlda out = list_of(items);
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        const int code = sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0);
        std::string row;
        for (int i = 0; i < 4; ++i)
            row += (i > 0 ? "|" : "") + (ind[i] < 0 ? std::string("NULL") : std::string(text[i]));
        rows.push_back(row);
    }
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"SET{4,5}|LIST{'a','b''c'}|MULTISET{}|ROW(1,'b')",
                                              "NULL|LIST{}|NULL|ROW(NULL,NULL)"}));
}

} // namespace
