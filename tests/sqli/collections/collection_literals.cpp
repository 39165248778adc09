// Literal records into collection elements and back out to host variables: every element type with a
// value and with NULL, the refusals of values that do not fit, ROW values with column lists, nested
// constructors and nested values fetched into collection host variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/sqli/collection_support.h"
#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "sqli/collections/collvar.h"
#include "sqlconnect.h"
#include "sqlvarlen.h"

namespace {

using namespace colltest;

// The one element of a one-element LIST read into item by a singleton SELECT: SQLCODE.
int selectInto(coll_t *value, sqlvar_struct &item, const char *colnames = nullptr)
{
    // The value is the statement's one input item and stands in the place of the table. item is
    // passed by address, so a data pointer or flag that the runtime sets in it reaches the caller,
    // which the lvarchar test relies on.
    sqlvar_struct in = collection(value);
    return sqli_slct(0, nullptr, nullptr, 1, &in, 1, &item, 0, 0, const_cast<char *>(colnames), 1);
}

// type and length describe the element, literal is what goes in, and hosttype both selects the
// conversion on the way out and tells the test how to decode the buffer.
struct Conversion {
    const char *name;
    int type;
    int length;
    tsn_literal literal;
    int hosttype;
    const char *expected;  // the value read back as text; nullptr: NULL
};

// lit stores only an address, so the values behind the literal records are constants that outlive
// the case table.
const int32_t kSeven = 7;
const double kTwoAndAHalf = 2.5;
const int32_t kDay = 1000;
// Used twice in the datetime case: as the length word of the element type and as the flags of the
// literal, so both carry the same qualifier.
const int16_t kYearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);

TEST(CollectionLiterals, EveryElementTypeTakesItsConstantAndNull)
{
    const std::vector<Conversion> cases = {
        {"smallint from an int", SQLT_SMALLINT, 2, lit(&kSeven, CTYPE_INT, 4), CTYPE_CHAR, "7"},
        {"integer from text", SQLT_INTEGER, 4, text("42"), CTYPE_CHAR, "42"},
        {"int8 from text", SQLT_INT8, 10, text("123456789012"), CTYPE_CHAR, "123456789012"},
        {"float from a double", SQLT_FLOAT, 8, lit(&kTwoAndAHalf, CTYPE_DOUBLE, 8), CTYPE_DOUBLE, "2.5"},
        {"smallfloat from text", SQLT_SMALLFLOAT, 4, text("1.5"), CTYPE_DOUBLE, "1.5"},
        {"decimal from text", SQLT_DECIMAL, 0x0802, text("12.34"), CTYPE_CHAR, "12.34"},
        {"money from text", SQLT_MONEY, 0x0802, text("5.5"), CTYPE_DECIMAL, "5.5"},
        {"date from a day number", SQLT_DATE, 4, lit(&kDay, CTYPE_DATE, 4), CTYPE_INT, "1000"},
        {"datetime from qualified text", SQLT_DATETIME, kYearToDay, lit("2020-01-31", SQLT_CHAR, 10, 1, kYearToDay),
         CTYPE_CHAR, "2020-01-31"},
        {"char from text", SQLT_CHAR, 5, text("ab"), CTYPE_CHAR, "ab"},
        {"varchar from text", SQLT_VARCHAR, 10, text("hello"), CTYPE_CHAR, "hello"},
        {"lvarchar from text", SQLT_LVARCHAR, 0, text("a longer text"), CTYPE_CHAR, "a longer text"},
        {"boolean from the empty text", SQLT_BOOLEAN, 1, lit("", SQLT_CHAR, 0), CTYPE_BOOLEAN, "f"},
        {"boolean from byte 1", SQLT_BOOLEAN, 1, lit("\1", SQLT_CHAR, 1), CTYPE_BOOLEAN, "t"},
    };
    for (const Conversion &c : cases) {
        // Each case runs twice, each time with a new one-element LIST: first with its constant,
        // then with a NULL mark in its place.
        for (bool null : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (null ? " (NULL)" : ""));
            Value list({{0, SQLT_LIST, 0, ""}, {1, c.type, c.length, ""}});
            ASSERT_EQ(insert(list.get(), {null ? mark(TSN_LIT_NULL) : c.literal}), 0);
            ASSERT_EQ(list.card(), 1);
            char buffer[64] = {};
            // 99 is neither 0 nor -1, so both checks below fail if the indicator is never written.
            int16_t ind = 99;
            // A character item is given 63 of the 64 bytes, so the last zero byte of the buffer
            // always ends the string read below.
            const int32_t size = c.hosttype == CTYPE_CHAR ? static_cast<int32_t>(sizeof buffer) - 1
                                 : c.hosttype == CTYPE_BOOLEAN ? 1
                                                               : static_cast<int32_t>(sizeof buffer);
            sqlvar_struct item = host(c.hosttype, buffer, size, &ind);
            ASSERT_EQ(selectInto(list.get(), item), 0);
            if (null) {
                // For NULL only the indicator counts; the buffer is not looked at.
                EXPECT_EQ(ind, -1);
                continue;
            }
            EXPECT_EQ(ind, 0);
            std::string got;
            if (c.hosttype == CTYPE_CHAR) {
                got = buffer;
                // Character items come back padded with blanks, which are removed before
                // comparing. If there were nothing but blanks, npos + 1 wraps to 0 and the whole
                // text is erased.
                got.erase(got.find_last_not_of(' ') + 1);
            } else if (c.hosttype == CTYPE_DOUBLE) {
                double d = 0;
                // The buffer is a char array without the alignment of a double, so the bytes are
                // copied out instead of read through a cast pointer.
                std::memcpy(&d, buffer, sizeof d);
                // Compared as numbers, since the text form of a double may differ ("2.500000" for
                // 2.5). 2.5 and 1.5 are exact in binary, so equality holds even after passing
                // through a smallfloat.
                EXPECT_EQ(d, std::stod(c.expected));
                continue;
            } else if (c.hosttype == CTYPE_INT) {
                int32_t n = 0;
                std::memcpy(&n, buffer, sizeof n);
                got = std::to_string(n);
            } else if (c.hosttype == CTYPE_DECIMAL) {
                char digits[32] = {};
                // One byte less than the array is offered, so the zero at its end terminates the
                // digits. The blanks after them are cut as for character items.
                dectoasc(reinterpret_cast<dec_t *>(buffer), digits, sizeof digits - 1, -1);
                got = digits;
                got.erase(got.find_last_not_of(' ') + 1);
            } else {
                // True is accepted as byte 1 or as the letter t, and anything else counts as
                // false.
                got = buffer[0] == 1 || buffer[0] == 't' ? "t" : "f";
            }
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(CollectionLiterals, ValuesThatDoNotFitAreRefused)
{
    // The level gives the nesting: a LIST at 0, its ROW element at 1 and the two fields at 2.
    // Field b carries the NOT NULL bit in its type word.
    const std::vector<Entry> rowList = {{0, SQLT_LIST, 0, ""},
                                        {1, SQLT_ROW, 0, ""},
                                        {2, SQLT_INTEGER, 4, "a"},
                                        {2, SQLT_CHAR | SQLT_NONULL, 5, "b"}};
    const int32_t one = 1;
    struct Refusal {
        const char *name;
        std::vector<Entry> type;
        std::vector<tsn_literal> records;
        int code;
    };
    // The records leave out the end mark, which insert appends. A mismatch of kinds gives -1818,
    // whether a constructor meets a scalar, a scalar meets a SET or a LIST meets a SET, while too
    // many and too few ROW values have different codes.
    const std::vector<Refusal> cases = {
        {"a constructor for a scalar element", {{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}},
         {mark(SQLT_SET), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_CLOSE)}, -1818},
        {"a scalar for a SET element", {{0, SQLT_LIST, 0, ""}, {1, SQLT_SET, 0, ""}, {2, SQLT_INTEGER, 4, ""}},
         {lit(&one, SQLT_INTEGER, 4)}, -1818},
        {"a LIST constructor for a SET element", {{0, SQLT_LIST, 0, ""}, {1, SQLT_SET, 0, ""}, {2, SQLT_INTEGER, 4, ""}},
         {mark(SQLT_LIST), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_CLOSE)}, -1818},
        {"a user-defined value for a built-in element", {{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}},
         {lit("x", SQLT_UDTVAR, 1)}, -1818},
        {"NULL for a NOT NULL field", rowList,
         {mark(SQLT_ROW), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_NEXTFIELD), mark(TSN_LIT_NULL), mark(TSN_LIT_CLOSE)},
         -1225},
        {"more values than fields", rowList,
         {mark(SQLT_ROW), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_NEXTFIELD), text("x"), mark(TSN_LIT_NEXTFIELD),
          text("y"), mark(TSN_LIT_CLOSE)},
         -1819},
        {"a ROW short of a field", rowList, {mark(SQLT_ROW), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_CLOSE)}, -9989},
        {"a ROW without fields", rowList, {mark(SQLT_ROW), mark(TSN_LIT_CLOSE)}, -9989},
        {"an element type of length 0", {{0, SQLT_LIST, 0, ""}, {1, SQLT_CHAR, 0, ""}}, {text("x")}, -406},
        {"text that is no number", {{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}}, {text("x1")}, -1213},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        Value value(c.type);
        EXPECT_EQ(insert(value.get(), c.records), c.code);
        // A refused record must leave nothing behind, not even when its first field had already
        // been accepted, as in the NOT NULL case.
        EXPECT_EQ(value.card(), 0);
    }
}

TEST(CollectionLiterals, LongTextIsCutWithAWarning)
{
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_CHAR, 3, ""}});
    // The cut is no error: the insert returns 0 and only SQLSTATE tells of it.
    ASSERT_EQ(insert(list.get(), {text("abcdef")}), 0);
    // Looked at before the SELECT below runs, so that it belongs to the insert.
    EXPECT_EQ(std::string(SQLSTATE, 5), "01004");
    // Three characters and the terminating NUL: "abcdef" was cut to the element's length of 3 when
    // it was stored.
    char got[4] = {};
    sqlvar_struct item = host(CTYPE_CHAR, got, sizeof got);
    ASSERT_EQ(selectInto(list.get(), item), 0);
    EXPECT_STREQ(got, "abc");
}

TEST(CollectionLiterals, VarcharElementIsCutToItsItem)
{
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_VARCHAR, 10, ""}});
    ASSERT_EQ(insert(list.get(), {text("0123456789")}), 0);
    // Here the element holds all ten characters and the cut happens on reading: six bytes take
    // five characters and a NUL.
    char got[6] = {};
    int16_t ind = 0;
    sqlvar_struct item = host(CTYPE_VARCHAR, got, sizeof got, &ind);
    ASSERT_EQ(selectInto(list.get(), item), 0);
    EXPECT_STREQ(got, "01234");
    // The indicator gives the full length of 10 before the cut, while the statement itself still
    // returns 0.
    EXPECT_EQ(ind, 10);
}

// The stored form of a user-defined value as an element holds it: flag byte, 32-bit length, bytes.
std::string udtElement(const std::string &bytes)
{
    std::string out(5, '\0');
    // The length is written with its highest byte first, by shifts of 24, 16, 8 and 0. For "abc"
    // the result is a zero flag byte, then 0 0 0 3, then the three characters: 8 bytes in all.
    const auto n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(1 + i)] = static_cast<char>(n >> (8 * (3 - i)));
    return out + bytes;
}

// A user-defined element goes to an LVARCHAR item as LVARCHAR, to a fixed-UDT item as fixed UDT, and a
// fixed one to a BOOLEAN or one-byte character item as BOOLEAN.
TEST(CollectionLiterals, UserDefinedElementsAreReadAsTheirItemsTakeThem)
{
    struct Reading {
        const char *name;
        int elementType;
        std::string bytes;
        int hosttype;
        int32_t hostlen;
        int code;
        std::string expected;  // the item's bytes afterwards (records: their data)
    };
    // Expected texts with a NUL are built with an explicit length so that the NUL is compared too.
    // The same byte 1 arrives as byte 1 in a BOOLEAN but as the letter t in a one-byte character
    // item, and four bytes do not fit a fixed binary of three.
    const std::vector<Reading> cases = {
        {"variable into an lvarchar buffer", SQLT_UDTVAR, "abc", CTYPE_LVARCHAR, 16, 0, std::string("abc\0", 4)},
        {"fixed into an lvarchar buffer", SQLT_UDTFIXED, "xy", SQLT_LVARCHAR, 16, 0, std::string("xy\0", 3)},
        {"variable into an lvarchar record", SQLT_UDTVAR, "abc", CTYPE_LVARCHARPTR, 0, 0, std::string("abc\0", 4)},
        {"variable into a fixed binary", SQLT_UDTVAR, "abc", CTYPE_FIXBINARY, 3, 0, "abc"},
        {"fixed into a boolean", SQLT_UDTFIXED, "\1", CTYPE_BOOLEAN, 1, 0, "\1"},
        {"fixed into a one-byte fixchar", SQLT_UDTFIXED, "\1", CTYPE_FIXCHAR, 1, 0, "t"},
        {"variable too long for its fixed binary", SQLT_UDTVAR, "abcd", CTYPE_FIXBINARY, 3, -1821, ""},
    };
    for (const Reading &c : cases) {
        SCOPED_TRACE(c.name);
        // The list supplies only the element type and stays empty; the stored bytes are handed
        // directly to tsn_rc_get.
        Value list({{0, SQLT_LIST, 0, ""}, {1, c.elementType, static_cast<int>(c.bytes.size()), ""}});
        std::string element = udtElement(c.bytes);
        char buffer[16] = {};
        tsn_var_t *record = nullptr;
        ASSERT_EQ(tsn_var_init(&record), 0);
        // For CTYPE_LVARCHARPTR the item points to the record and the text is found through its
        // data member; for the other host types the item points to the buffer itself.
        const bool toRecord = c.hosttype == CTYPE_LVARCHARPTR;
        int16_t ind = 99;
        sqlvar_struct item = host(c.hosttype, toRecord ? static_cast<void *>(record) : buffer, c.hostlen, &ind);
        EXPECT_EQ(tsn_rc_get(list.get(), nullptr, element.data(), static_cast<int>(element.size()), nullptr, 1, &item,
                             0, nullptr),
                  c.code);
        // After a refusal neither the indicator nor the buffer is checked, so the failing case
        // says nothing about what they hold.
        if (c.code == 0) {
            EXPECT_EQ(ind, 0);
            const char *got = toRecord ? record->data : buffer;
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::string(got, c.expected.size()), c.expected);
        }
        // The record is made for every case, used or not, so it is released in every round.
        tsn_var_freevar(&record);
    }
}

// An LVARCHAR item without a data area gets a var-length record holding the element as text when the
// program lets the runtime allocate lvarchar values; otherwise it is refused with -402.
TEST(CollectionLiterals, LvarcharItemsWithoutDataAreaGetRecordsWhenAllowed)
{
    struct Element {
        const char *name;
        int type;
        int length;
        tsn_literal literal;
        const char *expected;  // nullptr: NULL
    };
    const std::vector<Element> elements = {
        {"lvarchar", SQLT_LVARCHAR, 0, text("a longer text"), "a longer text"},
        {"integer", SQLT_INTEGER, 4, text("42"), "42"},
        {"null", SQLT_LVARCHAR, 0, mark(TSN_LIT_NULL), nullptr},
    };
    for (const Element &e : elements) {
        // The three host types must behave alike, so each element is tried with all of them.
        for (int hosttype : {SQLT_LVARCHAR, CTYPE_LVARCHAR, CTYPE_LVARCHARPTR}) {
            SCOPED_TRACE(std::string(e.name) + " into host type " + std::to_string(hosttype));
            Value list({{0, SQLT_LIST, 0, ""}, {1, e.type, e.length, ""}});
            ASSERT_EQ(insert(list.get(), {e.literal}), 0);
            int16_t ind = 99;
            sqlvar_struct item = host(hosttype, nullptr, 0, &ind);
            // The setting is not tied to the item or the list, so it is put into a known state
            // before each SELECT.
            ASSERT_EQ(tsn_lvar_alloc(0), 0);
            EXPECT_EQ(selectInto(list.get(), item), -402);
            // The refusal leaves the item without data, which is what allows the same item to be
            // used again for the second try.
            EXPECT_EQ(item.sqldata, nullptr);

            ASSERT_EQ(tsn_lvar_alloc(1), 0);
            EXPECT_EQ(selectInto(list.get(), item), 0);
            // Switched off again before the next assertion, so that a failure there does not leave
            // allocation on for later tests.
            ASSERT_EQ(tsn_lvar_alloc(0), 0);
            ASSERT_NE(item.sqldata, nullptr);
            // The flag marks sqldata as pointing to a record and not to plain characters.
            EXPECT_NE(item.sqlflags & SQLVAR_LVARPTR, 0);
            auto *record = reinterpret_cast<tsn_var_t *>(item.sqldata);
            if (e.expected == nullptr) {
                // A NULL element gets a record as well; both the indicator and the record itself
                // say NULL.
                EXPECT_EQ(ind, -1);
                EXPECT_EQ(tsn_var_isnull(&record), 1);
            } else {
                EXPECT_EQ(ind, 0);
                ASSERT_NE(tsn_var_getdata(&record), nullptr);
                EXPECT_STREQ(tsn_var_getdata(&record), e.expected);
            }
            // The runtime allocated the record, but the program owns it and has to release it.
            tsn_var_freevar(&record);
        }
    }
}

// INSERT on a ROW value with a column list stores the values in field order; fields left out are NULL.
TEST(CollectionLiterals, ColumnListsPlaceValuesInFieldOrder)
{
    // The value is itself a ROW at level 0, not a collection of rows, so its fields stand at level
    // 1.
    const std::vector<Entry> rowType = {{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}, {1, SQLT_CHAR, 5, "b"}};
    const int32_t three = 3;
    struct Case {
        std::vector<std::string> columns;
        std::vector<tsn_literal> values;
        int code;
        int16_t aind, bind;
    };
    // In the first case "xy" goes to b and 3 to a although b is listed first. A field not listed
    // has indicator -1, blanks after a name do not matter, an unknown name gives -1816, and two
    // names with one value give -236.
    const std::vector<Case> cases = {
        {{"b", "a"}, {text("xy"), mark(TSN_LIT_SEPARATOR), lit(&three, SQLT_INTEGER, 4)}, 0, 0, 0},
        {{"a"}, {lit(&three, SQLT_INTEGER, 4)}, 0, 0, -1},
        {{"b  "}, {text("xy")}, 0, -1, 0},
        {{"c"}, {lit(&three, SQLT_INTEGER, 4)}, -1816, 0, 0},
        {{"a", "b"}, {lit(&three, SQLT_INTEGER, 4)}, -236, 0, 0},
    };
    for (const Case &c : cases) {
        // The count is needed in the trace because two of the cases begin with column a.
        SCOPED_TRACE(c.columns[0] + " " + std::to_string(c.columns.size()));
        Value row(rowType);
        std::vector<char> colnames = names(c.columns);
        std::vector<tsn_literal> records = c.values;
        records.push_back(end());
        // Called directly and not through insert, so the end mark had to be added by hand above.
        ASSERT_EQ(tsn_rc_construct(row.get(), colnames.data(), records.data(), 0), c.code);
        if (c.code != 0)
            continue;
        int32_t a = 0;
        char b[6] = {};
        int16_t ind[2] = {9, 9};
        // Read as a table, a ROW value gives one row whose columns are its fields, so two output
        // items take a and b together.
        sqlvar_struct in = collection(row.get(), CTYPE_ROW);
        sqlvar_struct out[] = {host(CTYPE_INT, &a, 4, &ind[0]), host(CTYPE_CHAR, b, sizeof b, &ind[1])};
        ASSERT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 2, out, 0, 0, nullptr, 1), 0);
        EXPECT_EQ(ind[0], c.aind);
        EXPECT_EQ(ind[1], c.bind);
        if (c.aind == 0) {
            EXPECT_EQ(a, 3);
        }
        if (c.bind == 0) {
            // b is a CHAR of 5: "xy" and three blanks, with the sixth byte left for the NUL.
            EXPECT_STREQ(b, "xy   ");
        }
    }
}

// Nested constructors and host values become nested elements; a nested element fetched into a
// collection host variable keeps its type, and one of another type is refused.
TEST(CollectionLiterals, NestedValuesGoInAndComeOut)
{
    Value lists({{0, SQLT_LIST, 0, ""}, {1, SQLT_SET, 0, ""}, {2, SQLT_INTEGER, 4, ""}});
    const int32_t one = 1, two = 2;
    // The first element is the SET of 1 and 2, written as a constructor with a separator between
    // its values and a closing mark.
    ASSERT_EQ(insert(lists.get(), {mark(SQLT_SET), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_SEPARATOR),
                                   lit(&two, SQLT_INTEGER, 4), mark(TSN_LIT_CLOSE)}),
              0);
    ASSERT_EQ(insert(lists.get(), {mark(TSN_LIT_NULL)}), 0);
    Value inner({{0, SQLT_SET, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    const int32_t nine = 9;
    ASSERT_EQ(insert(inner.get(), {lit(&nine, SQLT_INTEGER, 4)}), 0);
    // The third element comes from another collection value: the record carries the address of
    // inner, which holds just 9.
    ASSERT_EQ(insert(lists.get(), {lit(inner.get(), TSN_LIT_HOSTCOLL, sizeof(coll_t))}), 0);
    // The NULL element counts as an element.
    ASSERT_EQ(lists.card(), 3);

    // Walk the outer LIST, each element into a collection host variable without a description.
    coll_t target{};
    int16_t ind = 0;
    sqlvar_struct in = collection(lists.get());
    sqlvar_struct out = collection(&target);
    // Needed because the second element is NULL, and collection() sets no indicator.
    out.sqlind = &ind;
    sqcursor record{};
    sqlda inlist{1, &in, {}, 0, nullptr};
    sqlda outlist{1, &out, {}, 0, nullptr};
    static char text[] = "select * from table(:l)";
    char *texts[] = {text, nullptr};
    record.stmt_id = -1;
    // The items are bound here once; the open and the fetches pass none, so in, out and both lists
    // must live as long as the cursor is used.
    ASSERT_EQ(sqli_curs_decl_stat(0, &record, nullptr, texts, &inlist, &outlist, 0, nullptr, nullptr, SQ_STMT_SELECT,
                                  0, 1),
              0);
    ASSERT_EQ(sqli_curs_open(0, &record, nullptr, nullptr, nullptr, 0, 0), 0);
    // Cardinalities in the order of insertion, which a LIST keeps; -1 stands for the NULL element.
    const std::vector<int> cards = {2, -1, 1};
    for (int expected : cards) {
        ASSERT_EQ(sqli_curs_fetch(0, &record, nullptr, nullptr, nullptr, nullptr), 0);
        if (expected < 0) {
            EXPECT_EQ(ind, -1);
            continue;
        }
        EXPECT_EQ(ind, 0);
        // The same variable takes each element in turn, and its old content is replaced: after the
        // SET of two the last fetch shows 1, not 3.
        EXPECT_EQ(tsn_cl_card(&target, nullptr), expected);
    }
    // 100 is the SQLCODE for no more rows.
    EXPECT_EQ(sqli_curs_fetch(0, &record, nullptr, nullptr, nullptr, nullptr), 100);
    EXPECT_EQ(sqli_curs_close(0, &record), 0);

    // A host variable described as a SET of CHAR does not take a SET of INTEGER.
    Value chars({{0, SQLT_SET, 0, ""}, {1, SQLT_CHAR, 3, ""}});
    // The cursor still refers to this item, so assigning a new one redirects the next fetch
    // without declaring the cursor again.
    out = collection(chars.get());
    ASSERT_EQ(sqli_curs_open(0, &record, nullptr, nullptr, nullptr, 0, 0), 0);
    // The reopened cursor starts again with the first element, a SET of INTEGER, which the
    // description of chars does not match.
    EXPECT_EQ(sqli_curs_fetch(0, &record, nullptr, nullptr, nullptr, nullptr), -1818);
    EXPECT_EQ(sqli_curs_close(0, &record), 0);
    EXPECT_EQ(sqli_curs_free(0, &record), 0);
    // target is a local variable, so only what the fetches put into it is released, not the struct
    // itself.
    tsn_coll_free(&target);
}

TEST(CollectionLiterals, ValuesAreAllocatedAndReleased)
{
    coll_t *value = nullptr;
    // Without a description a value can still be allocated; it is simply empty.
    EXPECT_EQ(tsn_cl_alloc(&value, nullptr), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(tsn_cl_card(value, nullptr), 0);
    EXPECT_EQ(tsn_cl_dealloc(&value), 0);
    EXPECT_EQ(value, nullptr);
    // The first call set the pointer to null, and releasing a null value succeeds, so releasing
    // twice does no harm.
    EXPECT_EQ(tsn_cl_dealloc(&value), 0);
    EXPECT_EQ(tsn_cl_card(nullptr, nullptr), -1814);

    Value named({{0, SQLT_ROW | SQLT_NAMEDROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}});
    // An Entry has a field name but no type name, so the name of the ROW type is written into the
    // description directly, together with its length.
    std::strcpy(tsn_ti_entry(named.get()->cl_typeinfo, 0)->xtype_name, "point");
    tsn_ti_entry(named.get()->cl_typeinfo, 0)->xtype_nm_len = 5;
    char *name = tsn_cl_get_row_xtype(named.get());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "point");
    // The name is a separately allocated string that the caller frees.
    std::free(name);
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    char *typeText = tsn_cl_get_row_xtype(list.get());
    ASSERT_NE(typeText, nullptr);
    // A type without a name is given as text; only the word list is looked for, so the rest of the
    // wording is left open.
    EXPECT_NE(std::string(typeText).find("list"), std::string::npos) << typeText;
    std::free(typeText);
}

} // namespace
