// Statements and cursors on collection host variables: cursor walks with updates and deletes against a
// model, singleton SELECT, DELETE and UPDATE of all elements, DESCRIBE and dynamic statements. Nothing
// of this reaches the server: the scripted peer expects no request.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/sqli/collection_support.h"
#include "sqli/collections/collvar.h"
#include "sqli/statement/sqcursor.h"
#include "tests/sqli/stmt_fixture.h"

namespace {

using namespace colltest;

// Supplies two ways to reach a collection. open() declares a cursor on the statement's text and
// binds the collection at the declare. fetchIntoDescriptor() goes through a prepared statement and
// binds the collection at the open. elements() builds on open() to read a value back, so a fault
// in plain cursor reading shows up in the tests of other statements too.
class CollectionStatements : public stmttest::StmtTest {
protected:
    // Checked in the destructor so that it covers the whole body of each test, including one that
    // an ASSERT ended early. The scripted peer belongs to the base class and is still alive at
    // this point.
    ~CollectionStatements() override { EXPECT_TRUE(peer().sends().empty()); }

    // Declares and opens cursor `name` over value, fetching into out.
    sqcursor *open(const char *name, coll_t *value, std::vector<sqlvar_struct> &in, std::vector<sqlvar_struct> &out,
                   int hosttype = kClientCollection)
    {
        in = {collection(value, hosttype)};
        // The item vectors belong to the caller, so they still exist after this function returns.
        // Later fetches pass no output list and store into the variables named in out.
        sqlda inlist = list_of(in);
        sqlda outlist = list_of(out);
        sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
        EXPECT_NE(cursor, nullptr);
        static char text[] = "select * from table(:v)";
        char *texts[] = {text, nullptr};
        // Input and output lists are both given at the declare, which is why the open below passes
        // neither.
        EXPECT_EQ(sqli_curs_decl_stat(0, cursor, name, texts, &inlist, &outlist, 0, nullptr, nullptr, SQ_STMT_SELECT,
                                      0, 1),
                  0);
        EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        return cursor;
    }

    // Prepares a SELECT from value, declares dynamic cursor `name` on it, opens it and fetches its first
    // row into descriptor `descriptor` of `items` items; the prepared statement comes back through stmt.
    sqcursor *fetchIntoDescriptor(const char *name, coll_t *value, const char *descriptor, int items, sqcursor *&stmt)
    {
        // The statement has no literals, so its record list is the end mark alone.
        tsn_literal records[] = {end()};
        const std::string statementName = std::string(name) + "_stmt";
        stmt = sqli_prep(0, statementName.c_str(), "select * from table(?)", records, nullptr, SQ_STMT_SELECT, 0, 1);
        // The function returns a value, so it cannot use ASSERT macros. Null tells the caller that
        // prepare failed. The later checks use EXPECT and let the function go on, so callers test
        // HasFailure() as well as the pointer.
        if (stmt == nullptr)
            return nullptr;
        sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
        EXPECT_EQ(sqli_curs_decl_dynm(0, cursor, name, stmt, 0, 1), 0);
        std::vector<sqlvar_struct> in = {collection(value)};
        sqlda inlist = list_of(in);
        // A cursor on a prepared statement gets its collection here, as the value of the
        // statement's placeholder, where open() gives it at the declare.
        EXPECT_EQ(sqli_curs_open(0, cursor, &inlist, nullptr, nullptr, 0, 0), 0);
        EXPECT_EQ(sqli_desc_alloc(descriptor, items), 0);
        // The describe comes between the allocation and the fetch: it sets the types and lengths
        // of the descriptor's items, which the fetch then fills.
        EXPECT_EQ(sqli_describe_stmt(0, cursor, nullptr, descriptor), 0);
        sqfetchspec spec{0, SQLI_FETCH_NEXT, 0};
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, descriptor, &spec), 0);
        return cursor;
    }

    // Every element of a LIST or SET of INTEGER, read through a cursor of its own.
    std::vector<int32_t> elements(coll_t *value)
    {
        // Fetches store into n, and the loop copies it out after each success. The output item is
        // CTYPE_INT and carries no indicator, so this helper suits INTEGER elements that are not
        // NULL.
        int32_t n = 0;
        std::vector<sqlvar_struct> in;
        std::vector<sqlvar_struct> out = {host(CTYPE_INT, &n, 4)};
        sqcursor *cursor = open("reader", value, in, out);
        std::vector<int32_t> seen;
        while (sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr) == 0)
            seen.push_back(n);
        // The loop stops at whatever is not 0, so this tells the normal end of the elements from
        // an error in mid-walk.
        EXPECT_EQ(SQLCODE, 100);
        // Freed without a close before it. The name "reader" is then declared anew by the next
        // call, and tests call this helper several times.
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
        return seen;
    }

    // A statement on value run under the cursor, with one INTEGER literal (or none).
    static int statement(coll_t *value, int type, sqcursor *cursor, const int32_t *number = nullptr)
    {
        // An UPDATE with a number gives the records {literal, end}; a DELETE without one gives
        // {end}.
        std::vector<tsn_literal> records;
        if (number != nullptr)
            records.push_back(lit(number, SQLT_INTEGER, 4));
        records.push_back(end());
        sqlvar_struct item = collection(value);
        // The collection goes in as the one input item. The cursor is null for statements on the
        // whole value; for kUpdateCurrent and kDeleteCurrent it names the element to change, the
        // one fetched last.
        return sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, records.data(), nullptr, cursor, type, 0, 1);
    }
};

// Each entry gives level, type, length and field name. Level 0 is the collection itself and level
// 1 its element.
const std::vector<Entry> kListOfInt = {{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}};
const std::vector<Entry> kSetOfInt = {{0, SQLT_SET, 0, ""}, {1, SQLT_INTEGER, 4, ""}};

// Random walks: inserts at LIST positions, then a cursor that updates, deletes or passes over each
// element, checked against a vector after every step and read back whole at the end.
TEST_F(CollectionStatements, CursorWalksAndChangesFollowAModel)
{
    // The seed is fixed, so each run makes the same walks and a failure comes back in the same
    // round.
    std::mt19937 rng(19);
    for (int round = 0; round < 20; ++round) {
        Value list(kListOfInt);
        std::vector<int32_t> model;
        for (int i = 0; i < 12; ++i) {
            const int32_t n = static_cast<int32_t>(rng() % 1000);
            // The range runs from 0 to size + 1, and size + 1 lies past the last element and
            // appends as 0 does. With three elements pos is 0 to 4: 2 inserts at index 1 of the
            // model, 0 and 4 append. With an empty list both 0 and 1 append.
            const int pos = static_cast<int>(rng() % (model.size() + 2));  // 0 appends, k inserts before k
            ASSERT_EQ(insert(list.get(), {lit(&n, SQLT_INTEGER, 4)}, pos), 0);
            if (pos == 0 || pos > static_cast<int>(model.size()))
                model.push_back(n);
            else
                model.insert(model.begin() + (pos - 1), n);
        }
        // Compares the list before the walk starts, so that a later difference can be put down to
        // the walk and not to the inserts.
        ASSERT_EQ(elements(list.get()), model);

        int32_t fetched = 0;
        std::vector<sqlvar_struct> in;
        std::vector<sqlvar_struct> out = {host(CTYPE_INT, &fetched, 4)};
        sqcursor *cursor = open("walker", list.get(), in, out);
        // Index in the model of the element that the next fetch should return.
        size_t at = 0;
        while (sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr) == 0) {
            ASSERT_LT(at, model.size());
            ASSERT_EQ(fetched, model[at]) << "round " << round << " element " << at;
            switch (rng() % 3) {
            case 0: {
                // New values lie in 1000 to 1999 and inserted ones in 0 to 999, so an update does
                // change the element, and an updated element that was fetched again would not pass
                // for its old value.
                const int32_t n = static_cast<int32_t>(rng() % 1000) + 1000;
                ASSERT_EQ(statement(list.get(), kUpdateCurrent, cursor, &n), 0);
                // The updated element is done with, so the index moves on, as the cursor does at
                // its next fetch.
                model[at++] = n;
                break;
            }
            case 1:
                ASSERT_EQ(statement(list.get(), kDeleteCurrent, cursor), 0);
                // The index stays where it is, because the following element slides into the gap.
                // With {4, 8, 9} and at = 1, deleting 8 leaves {4, 9}, and the next fetch must
                // return 9, now at index 1.
                model.erase(model.begin() + static_cast<long>(at));
                break;
            default:
                ++at;
            }
        }
        EXPECT_EQ(SQLCODE, 100);
        // The loop checks just the elements it was given; this shows that the cursor did not stop
        // early and leave some out.
        EXPECT_EQ(at, model.size());
        // Past the end the cursor stays open and keeps answering 100.
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr), 100);
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
        // A closed cursor refuses a second close and a fetch with different codes, yet it still
        // exists and has to be freed.
        EXPECT_EQ(sqli_curs_close(0, cursor), -259);
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr), -400);
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
        // Reads the list through a new cursor, so that the changes are seen in the value itself
        // and not merely in the walker's view of it.
        EXPECT_EQ(elements(list.get()), model);
        EXPECT_EQ(list.card(), static_cast<int>(model.size()));
    }
}

TEST_F(CollectionStatements, SingletonSelectFindsOneElementOrSaysWhy)
{
    struct Case {
        std::vector<int32_t> elements;
        int code;
    };
    // One element is a success, two give -284 because a singleton SELECT may find no more than
    // one, and an empty set gives 100.
    for (const Case &c : std::vector<Case>{{{7}, 0}, {{7, 8}, -284}, {{}, 100}}) {
        Value set(kSetOfInt);
        for (int32_t n : c.elements)
            ASSERT_EQ(insert(set.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
        // A value that no case inserts, so an untouched variable can be told from a stored
        // element.
        int32_t n = -1;
        sqlvar_struct in = collection(set.get());
        sqlvar_struct out = host(CTYPE_INT, &n, 4);
        EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), c.code);
        // For {7, 8} the variable holds 7 in spite of the error: the element found first is stored
        // before the second one makes the statement fail. For the empty set it keeps -1.
        EXPECT_EQ(n, c.elements.empty() ? -1 : 7);
    }
    // The input must be a collection with a value.
    int32_t n = 0;
    sqlvar_struct in = host(CTYPE_INT, &n, 4);
    sqlvar_struct out = host(CTYPE_INT, &n, 4);
    // An INTEGER host variable in the collection's place.
    EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), -1817);
    in = collection(nullptr);
    // A collection host variable whose pointer is null.
    EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), -1814);
    // Zeroed, so it is a collection structure without a type description, which gets a code of its
    // own.
    coll_t untyped{};
    in = collection(&untyped);
    EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), -1815);
}

TEST_F(CollectionStatements, WholeValueStatements)
{
    Value set(kSetOfInt);
    for (int32_t n : {1, 2, 3})
        ASSERT_EQ(insert(set.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    // A SET holds each value once: setting every element to 5 leaves one.
    const int32_t five = 5;
    EXPECT_EQ(statement(set.get(), kUpdateAll, nullptr, &five), 0);
    EXPECT_EQ(elements(set.get()), std::vector<int32_t>{5});
    // A second insert of an element it holds changes nothing.
    EXPECT_EQ(insert(set.get(), {lit(&five, SQLT_INTEGER, 4)}), 0);
    // The cardinality still counts one element after the repeated insert, which itself returned 0
    // and not an error.
    EXPECT_EQ(set.card(), 1);
    EXPECT_EQ(statement(set.get(), kDeleteAll, nullptr), 0);
    EXPECT_EQ(set.card(), 0);

    // A LIST keeps its length: every element becomes the value.
    Value list(kListOfInt);
    for (int32_t n : {1, 2, 3})
        ASSERT_EQ(insert(list.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    EXPECT_EQ(statement(list.get(), kUpdateAll, nullptr, &five), 0);
    EXPECT_EQ(elements(list.get()), (std::vector<int32_t>{5, 5, 5}));

    // A ROW value has fields, not elements: UPDATE sets the fields it names, the first one fills it.
    Value row({{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}, {1, SQLT_CHAR, 3, "b"}});
    // Deleting, inserting and working on a current element make sense for elements alone, so a ROW
    // refuses all three with the same code.
    for (int type : {kDeleteAll, kInsert, kDeleteCurrent})
        EXPECT_EQ(statement(row.get(), type, nullptr, &five), -1825) << type;
    // Runs an UPDATE of the named fields. The caller leaves out the end mark, which is added here,
    // and colnames is a local so that the buffer lives through the call.
    const auto update = [&](const std::vector<std::string> &columns, std::vector<tsn_literal> records) {
        records.push_back(end());
        std::vector<char> colnames = names(columns);
        sqlvar_struct item = collection(row.get(), CTYPE_ROW);
        return sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, records.data(), colnames.data(), nullptr, kUpdateAll,
                         0, 1);
    };
    // Two field names with one value: the counts must agree.
    EXPECT_EQ(update({"a", "b"}, {text("xy")}), -505);
    // The names come in another order than the fields were described in, and values follow the
    // names: "xy" goes to b and 5 to a. A separator mark stands between two values.
    ASSERT_EQ(update({"b", "a"}, {text("xy"), mark(TSN_LIT_SEPARATOR), lit(&five, SQLT_INTEGER, 4)}), 0);
    ASSERT_EQ(update({"b"}, {text("zz")}), 0);
    // The row has no field c, so the name is refused.
    EXPECT_EQ(update({"c"}, {text("zz")}), -1816);
    int32_t a = 0;
    char b[4] = {};
    sqlvar_struct in = collection(row.get(), CTYPE_ROW);
    sqlvar_struct out[] = {host(CTYPE_INT, &a, 4), host(CTYPE_CHAR, b, sizeof b)};
    ASSERT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 2, out, 0, 0, nullptr, 1), 0);
    // The second UPDATE named b alone, so a keeps the 5 of the first one.
    EXPECT_EQ(a, 5);
    // The field is CHAR(3), so "zz" comes back padded with one blank; the buffer of 4 holds that
    // and the terminating zero.
    EXPECT_STREQ(b, "zz ");
}

// An UPDATE of every element whose new value does not convert (or is NULL for a NOT NULL element)
// changes no element, whatever the kind of collection.
TEST_F(CollectionStatements, UpdateOfEveryElementThatFailsChangesNothing)
{
    struct Case {
        const char *name;
        int kind;
        int element;
        tsn_literal value;
        int code;
    };
    // The SQLT_NONULL bit is added to the element's type to make it NOT NULL. The SET cases matter
    // beside the others because setting all elements of a SET to one value merges them, so a late
    // failure could have lost elements.
    const std::vector<Case> cases = {
        {"text that is no number into a SET", SQLT_SET, SQLT_INTEGER, text("x1"), -1213},
        {"NULL into a SET of NOT NULL", SQLT_SET, SQLT_INTEGER | SQLT_NONULL, mark(TSN_LIT_NULL), -1225},
        {"text that is no number into a LIST", SQLT_LIST, SQLT_INTEGER, text("x1"), -1213},
        {"NULL into a MULTISET of NOT NULL", SQLT_MULTISET, SQLT_INTEGER | SQLT_NONULL, mark(TSN_LIT_NULL), -1225},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Value value({{0, c.kind, 0, ""}, {1, c.element, 4, ""}});
        for (int32_t n : {1, 2, 3})
            ASSERT_EQ(insert(value.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
        tsn_literal records[] = {c.value, end()};
        sqlvar_struct item = collection(value.get());
        // Called directly because statement() can pass INTEGER literals alone, while these cases
        // need text and NULL.
        EXPECT_EQ(sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, records, nullptr, nullptr, kUpdateAll, 0, 1), c.code);
        EXPECT_EQ(elements(value.get()), (std::vector<int32_t>{1, 2, 3}));
    }
}

TEST_F(CollectionStatements, DescribeListsTheFieldsOfRowElements)
{
    // Level 2 entries are the fields of the ROW at level 1, so one element spreads over two output
    // items.
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_ROW, 0, ""}, {2, SQLT_INTEGER, 4, "a"}, {2, SQLT_CHAR, 5, "b"}});
    tsn_literal records[] = {end()};
    sqcursor *stmt = sqli_prep(0, "described", "select * from table(?)", records, nullptr, SQ_STMT_SELECT, 0, 1);
    ASSERT_NE(stmt, nullptr);
    sqcursor *cursor = sqli_curs_locate(0, "dcur", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "dcur", stmt, 0, 1), 0);
    int32_t a = 4;
    char b[6] = {};
    // A row literal opens with the SQLT_ROW mark, has NEXTFIELD between fields and ends with
    // CLOSE; the end mark then finishes the record list.
    tsn_literal row[] = {mark(SQLT_ROW), lit(&a, CTYPE_INT, 4), mark(TSN_LIT_NEXTFIELD), text("xy"),
                         mark(TSN_LIT_CLOSE), end()};
    sqlvar_struct item = collection(list.get());
    ASSERT_EQ(sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, row, nullptr, nullptr, kInsert, 0, 1), 0);
    std::vector<sqlvar_struct> in = {collection(list.get())};
    sqlda inlist = list_of(in);
    ASSERT_EQ(sqli_curs_open(0, cursor, &inlist, nullptr, nullptr, 0, 0), 0);
    sqlda *described = nullptr;
    // Described and fetched field by field into the items; a SCROLL cursor is refused.
    ASSERT_EQ(sqli_describe_stmt(0, cursor, &described, nullptr), 0);
    ASSERT_NE(described, nullptr);
    ASSERT_EQ(described->sqld, 2);
    EXPECT_STREQ(described->sqlvar[0].sqlname, "a");
    EXPECT_EQ(described->sqlvar[0].sqltype, SQLT_INTEGER);
    EXPECT_STREQ(described->sqlvar[1].sqlname, "b");
    EXPECT_EQ(described->sqlvar[1].sqltype, SQLT_CHAR);
    EXPECT_EQ(described->sqlvar[1].sqllen, 5);
    // The caller owns the sqlda that the describe handed back.
    std::free(described);
    // Into a named descriptor, which must have room for both.
    ASSERT_EQ(sqli_desc_alloc("small_desc", 1), 0);
    // One item cannot take two fields, so the describe fails where the sqlda form, which sizes its
    // own result, succeeded.
    EXPECT_EQ(sqli_describe_stmt(0, cursor, nullptr, "small_desc"), -479);
    ASSERT_EQ(sqli_desc_alloc("coll_desc", 4), 0);
    ASSERT_EQ(sqli_describe_stmt(0, cursor, nullptr, "coll_desc"), 0);
    int16_t count = 0;
    char name[20] = {};
    sqldesc_item get[2] = {};
    get[0] = {&count, 0, CTYPE_SHORT, 2, 0, {}};
    ASSERT_EQ(sqli_desc_get("coll_desc", -1, get, 0), 0);
    // The count is the number of items described, 2, and not the 4 allocated.
    EXPECT_EQ(count, 2);
    get[0] = {name, SQLDESC_NAME, CTYPE_CHAR, sizeof name, 0, {}};
    ASSERT_EQ(sqli_desc_get("coll_desc", 2, get, 0), 0);
    // Compares the first character alone, so whatever padding follows the name in the buffer does
    // not matter.
    EXPECT_EQ(std::string(name).substr(0, 1), "b");
    EXPECT_EQ(sqli_desc_dealloc("small_desc"), 0);
    EXPECT_EQ(sqli_desc_dealloc("coll_desc"), 0);

    // The inserted literal was read from this same variable. Clearing it proves that the 4 seen
    // below comes out of the list.
    a = 0;
    std::vector<sqlvar_struct> out = {host(CTYPE_INT, &a, 4), host(CTYPE_CHAR, b, sizeof b)};
    sqlda outlist = list_of(out);
    sqfetchspec spec{0, SQLI_FETCH_NEXT, 0};
    ASSERT_EQ(sqli_curs_fetch(0, cursor, nullptr, &outlist, nullptr, &spec), 0);
    EXPECT_EQ(a, 4);
    // CHAR(5) pads "xy" with three blanks, and the buffer of 6 leaves room for the terminating
    // zero.
    EXPECT_STREQ(b, "xy   ");
    EXPECT_EQ(sqli_curs_decl_dynm(0, cursor, "dcur", stmt, SQLI_DECL_SCROLL, 1), -1828);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

// A named descriptor's LVARCHAR item takes the fetched element in a var-length record of its own, which
// the descriptor frees with itself.
TEST_F(CollectionStatements, DescriptorLvarcharItemGetsARecordOfItsOwn)
{
    // Covers an LVARCHAR described without a length and one of 40 bytes, which has room for the 13
    // characters of the text.
    for (int length : {0, 40}) {
        SCOPED_TRACE(length);
        Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_LVARCHAR, length, ""}});
        ASSERT_EQ(insert(list.get(), {text("a longer text")}), 0);
        sqcursor *stmt = nullptr;
        sqcursor *cursor = fetchIntoDescriptor("lv_cur", list.get(), "lv_desc", 1, stmt);
        ASSERT_NE(cursor, nullptr);
        // The helper reports its failures with EXPECT and still returns a cursor, so they are
        // caught here before the descriptor is read.
        ASSERT_FALSE(HasFailure());
        if (length == 0) {
            // An item of length 0 reads its value from the record.
            char got[32] = {};
            sqldesc_item get[2] = {};
            get[0] = {got, SQLDESC_DATA, CTYPE_CHAR, sizeof got, 0, {}};
            ASSERT_EQ(sqli_desc_get("lv_desc", 1, get, 0), 0);
            EXPECT_STREQ(got, "a longer text");
        }
        // The cursor and its statement go before the descriptor here; the descriptor's record does
        // not depend on them.
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
        EXPECT_EQ(sqli_curs_free(0, stmt), 0);
        EXPECT_EQ(sqli_desc_dealloc("lv_desc"), 0);
    }
}

// A FETCH into a named descriptor fills each character item to its described length, as a FETCH from
// a server does: CHAR(5) and a full VARCHAR(10) arrive whole.
TEST_F(CollectionStatements, FetchIntoANamedDescriptorFillsCharacterItems)
{
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_ROW, 0, ""}, {2, SQLT_CHAR, 5, "c"}, {2, SQLT_VARCHAR, 10, "v"}});
    tsn_literal row[] = {mark(SQLT_ROW), text("hello"), mark(TSN_LIT_NEXTFIELD), text("0123456789"),
                         mark(TSN_LIT_CLOSE), end()};
    sqlvar_struct item = collection(list.get());
    ASSERT_EQ(sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, row, nullptr, nullptr, kInsert, 0, 1), 0);
    sqcursor *stmt = nullptr;
    sqcursor *cursor = fetchIntoDescriptor("charcur", list.get(), "char_desc", 2, stmt);
    ASSERT_NE(cursor, nullptr);
    ASSERT_FALSE(HasFailure());
    // Descriptor items are numbered from 1, in the order of the row's fields.
    for (const auto &[index, expected] : std::vector<std::pair<int, std::string>>{{1, "hello"}, {2, "0123456789"}}) {
        char got[20] = {};
        int16_t ind = 0;
        sqldesc_item get[3] = {};
        // The 20-byte buffer is larger than both values, so a missing character would have been
        // lost in the fetch and not in this read.
        get[0] = {got, SQLDESC_DATA, CTYPE_STRING, sizeof got, 0, {}};
        get[1] = {&ind, SQLDESC_INDICATOR, CTYPE_SHORT, 2, 0, {}};
        ASSERT_EQ(sqli_desc_get("char_desc", index, get, 0), 0);
        EXPECT_EQ(std::string(got), expected) << index;
        // An indicator of 0 says that the value is neither NULL nor cut short.
        EXPECT_EQ(ind, 0) << index;
    }
    EXPECT_EQ(sqli_desc_dealloc("char_desc"), 0);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
}

TEST_F(CollectionStatements, DynamicInsertFillsItsPlaceholders)
{
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_ROW, 0, ""}, {2, SQLT_INTEGER, 4, "a"}, {2, SQLT_CHAR, 5, "b"}});
    // The placeholders stand inside the row literal, one for each field, so a single element is
    // built from two input values.
    tsn_literal records[] = {mark(SQLT_ROW), mark(TSN_LIT_PLACEHOLDER), mark(TSN_LIT_NEXTFIELD),
                             mark(TSN_LIT_PLACEHOLDER), mark(TSN_LIT_CLOSE), end()};
    sqcursor *stmt = sqli_prep(0, "ins", "insert into table(?) values (row(?, ?))", records, nullptr, kInsert, 0, 1);
    ASSERT_NE(stmt, nullptr);
    int32_t a = 9;
    char b[] = "zz";
    int32_t extra = 1;
    // The collection comes first, then the values in the order of the placeholders. The last item
    // is one too many: three values for two placeholders.
    std::vector<sqlvar_struct> values = {collection(list.get()), host(CTYPE_INT, &a, 4),
                                         host(CTYPE_CHAR, b, sizeof b), host(CTYPE_INT, &extra, 4)};
    sqlda three = list_of(values);
    EXPECT_EQ(sqli_exec(0, stmt, &three, nullptr, nullptr, nullptr, nullptr, 0), -236);
    // The count is checked before an element is built, or at least before it is added: the refused
    // execution leaves the list empty.
    EXPECT_EQ(list.card(), 0);
    values.pop_back();
    // Built again after the pop, so that the list describes the shorter vector.
    sqlda two = list_of(values);
    EXPECT_EQ(sqli_exec(0, stmt, &two, nullptr, nullptr, nullptr, nullptr, 0), 0);
    a = 10;
    // The same statement and input list serve a second execution, which adds another element and
    // does not replace the one before.
    EXPECT_EQ(sqli_exec(0, stmt, &two, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(list.card(), 2);
    // The first input must be the collection.
    std::vector<sqlvar_struct> wrong = {host(CTYPE_INT, &a, 4)};
    sqlda not_collection = list_of(wrong);
    EXPECT_EQ(sqli_exec(0, stmt, &not_collection, nullptr, nullptr, nullptr, nullptr, 0), -1817);
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
}

// Closing every cursor of the connection, at the end of its database or of a transaction, closes a cursor
// over a collection host variable by its own close: nothing goes to the server, and the cursor is closed.
TEST_F(CollectionStatements, ClosingEveryCursorClosesACollectionCursorOnTheClient)
{
    // Pairs a label with a way to close the connection's cursors. The lambdas capture nothing, so
    // they convert to plain function pointers.
    struct Case {
        const char *what;
        void (*close_all)(sqlitcb *);
    } cases[] = {
        {"the end of the database", [](sqlitcb *block) { _sqclose_cursors(block); }},
        {"the end of a transaction", [](sqlitcb *block) { EXPECT_EQ(_sqxclose(SQ_STMT_ROLLBACK, block), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value empty(kListOfInt);
        int32_t n = 0;
        std::vector<sqlvar_struct> in;
        std::vector<sqlvar_struct> out = {host(CTYPE_INT, &n, 4)};
        sqcursor *cursor = open("walker", empty.get(), in, out);
        ASSERT_NE(cursor, nullptr);
        c.close_all(block());
        // The open flag is cleared, but the cursor structure stays valid: it can still be asked to
        // fetch and must still be freed.
        EXPECT_EQ(cursor->flags & SQC_OPEN, 0u);
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr), -400) << "no longer open";
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
    }
}

TEST_F(CollectionStatements, InsertCursorPutsElements)
{
    Value set(kSetOfInt);
    int32_t n = 0;
    // The record points at n and does not hold its value, so each PUT takes what n holds at that
    // moment.
    tsn_literal records[] = {lit(&n, CTYPE_INT, 4), end()};
    std::vector<sqlvar_struct> in = {collection(set.get())};
    sqlda inlist = list_of(in);
    sqcursor *cursor = sqli_curs_locate(0, "putter", SQLI_LOCATE_CURSOR);
    static char text[] = "insert into table(:s) values (:n)";
    char *texts[] = {text, nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "putter", texts, &inlist, nullptr, 0, records, nullptr, kInsert, 0, 1), 0);
    // PUT needs an open cursor; a declared one is not enough.
    EXPECT_EQ(sqli_curs_put(0, cursor, nullptr, nullptr), -413);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // The loop counts with n itself, the variable the record points at, so four PUTs with no
    // arguments insert 1, 2, 3 and 4.
    for (n = 1; n <= 4; ++n)
        ASSERT_EQ(sqli_curs_put(0, cursor, nullptr, nullptr), 0);
    EXPECT_EQ(sqli_curs_flush(0, cursor), 0);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    // FLUSH has the same need: it succeeded while the cursor was open and fails after the close.
    EXPECT_EQ(sqli_curs_flush(0, cursor), -422);
    EXPECT_EQ(elements(set.get()), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

// PUT takes each value's indicator: a value marked NULL goes in as NULL, whatever its variable holds,
// on a cursor declared on the statement's text and on one declared on a prepared statement.
TEST_F(CollectionStatements, PutInsertsNullWhereTheIndicatorSaysSo)
{
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "prepared" : "static");
        Value list(kListOfInt);
        int32_t n = 5;
        // Marks the value NULL while n holds 5, so an insert that overlooked the indicator would
        // show up as 5.
        int16_t ind = -1;
        std::vector<sqlvar_struct> in = {collection(list.get()), host(CTYPE_INT, &n, 4, &ind)};
        sqlda inlist = list_of(in);
        sqcursor *cursor = sqli_curs_locate(0, "nullputter", SQLI_LOCATE_CURSOR);
        sqcursor *stmt = nullptr;
        if (dynamic) {
            tsn_literal records[] = {mark(TSN_LIT_PLACEHOLDER), end()};
            stmt = sqli_prep(0, "nullput", "insert into table(?) values (?)", records, nullptr, kInsert, 0, 1);
            ASSERT_NE(stmt, nullptr);
            ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "nullputter", stmt, 0, 1), 0);
            ASSERT_EQ(sqli_curs_open(0, cursor, &inlist, nullptr, nullptr, 0, 0), 0);
        } else {
            // The literal record names the variable without its indicator. The indicator reaches
            // the cursor through the input list given at the declare.
            tsn_literal records[] = {lit(&n, CTYPE_INT, 4), end()};
            static char text[] = "insert into table(:l) values (:n)";
            char *texts[] = {text, nullptr};
            ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "nullputter", texts, &inlist, nullptr, 0, records, nullptr, kInsert,
                                          0, 1),
                      0);
            ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        }
        // The prepared form takes the input list again at each PUT; the static form already has it
        // from the declare and passes null.
        ASSERT_EQ(sqli_curs_put(0, cursor, dynamic ? &inlist : nullptr, nullptr), 0);
        // The variable keeps its 5 and just the indicator changes, so the second PUT inserts the
        // value that the first one left out.
        ind = 0;
        ASSERT_EQ(sqli_curs_put(0, cursor, dynamic ? &inlist : nullptr, nullptr), 0);
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
        if (stmt != nullptr) {
            EXPECT_EQ(sqli_curs_free(0, stmt), 0);
        }

        int32_t got = 0;
        int16_t gotInd = 0;
        std::vector<sqlvar_struct> readIn;
        std::vector<sqlvar_struct> out = {host(CTYPE_INT, &got, 4, &gotInd)};
        // Opened directly and not through elements(), which has no indicator and could not tell a
        // NULL from a number.
        sqcursor *reader = open("nullreader", list.get(), readIn, out);
        std::vector<int16_t> indicators;
        std::vector<int32_t> values;
        while (sqli_curs_fetch(0, reader, nullptr, nullptr, nullptr, nullptr) == 0) {
            indicators.push_back(gotInd);
            values.push_back(got);
        }
        EXPECT_EQ(sqli_curs_free(0, reader), 0);
        EXPECT_EQ(indicators, (std::vector<int16_t>{-1, 0}));
        // Guards the index below. The first value is not compared, since for a NULL the indicator
        // is what counts.
        ASSERT_EQ(values.size(), 2U);
        EXPECT_EQ(values[1], 5);
    }
}

} // namespace
