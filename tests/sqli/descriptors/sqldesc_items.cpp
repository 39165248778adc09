// Named system descriptors: ALLOCATE and DEALLOCATE with their name and count rules, the items of GET
// and SET DESCRIPTOR (type, length, precision and scale, NULL-ability, indicator, data, names, X/Open
// codes), the length and buffer rules of SET, and the errors each list can end with.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "decimal.h"
#include "locator.h"
#include "sqlhdr.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// Item count of the fixture's descriptor; tests use kItems + 1 as the first number out of range.
constexpr int kItems = 3;

// Builds one entry of a GET or SET list. A zeroed entry closes a list, and since code 0 is also
// the real code for the count, the item code alone cannot mark the end.
sqldesc_item descItem(int item, void *host, int hosttype, int hostlen)
{
    sqldesc_item e{};
    e.hostvar = host;
    e.item = static_cast<int16_t>(item);
    e.hosttype = static_cast<int16_t>(hosttype);
    e.hostlen = hostlen;
    return e;
}

// A GET or SET list whose host variables it holds (their addresses stay valid as the list grows).
class List {
public:
    List &set_int(int item, int32_t value)
    {
        ints_.push_back(value);
        // The entry points at the stored copy, not at the parameter, which is gone once this call
        // returns.
        entries_.push_back(descItem(item, &ints_.back(), CTYPE_INT, sizeof(int32_t)));
        return *this;
    }
    List &set_string(int item, const std::string &value)
    {
        strings_.push_back(value);
        std::string &held = strings_.back();
        // The length counts the terminator, so "hello" is passed as 6 and a ten-character string
        // as 11.
        entries_.push_back(descItem(item, held.data(), CTYPE_CHAR, static_cast<int>(held.size() + 1)));
        return *this;
    }
    // Takes an entry whose host variable belongs to the caller; that variable must live until the
    // list has been used.
    List &add(const sqldesc_item &e)
    {
        entries_.push_back(e);
        return *this;
    }
    sqldesc_item *entries()
    {
        // Rebuilt on each call, so the list can grow further and never gets a second closing
        // entry. The returned pointer holds until the next call or the end of the List.
        built_ = entries_;
        built_.push_back(sqldesc_item{});
        return built_.data();
    }

private:
    // A deque does not move its elements when it grows at the end. In a vector, a reallocation
    // would leave the earlier entries pointing at freed storage.
    std::deque<int32_t> ints_;
    std::deque<std::string> strings_;
    // These entries point into the two deques above, so a copied List would still refer to the
    // original's variables. The setters return a reference, which lets calls chain without
    // copying.
    std::vector<sqldesc_item> entries_;
    std::vector<sqldesc_item> built_;
};

// Gives each test a fresh descriptor "d" with kItems items and removes it afterwards, so types,
// buffers and names set by one test do not reach the next.
class Descriptors : public ::testing::Test {
protected:
    void SetUp() override
    {
        CheckGlobInit();
        // A fatal failure here keeps the test body from running, so item() does not work on a
        // missing descriptor.
        ASSERT_EQ(sqli_desc_alloc("d", kItems), 0);
    }
    void TearDown() override { sqli_desc_dealloc("d"); }

    // Returns the code unchecked, since many tests expect an error. Item -1 addresses the
    // descriptor's count instead of an item.
    int set(int item, List &list, int xopen = 0) { return sqli_desc_set("d", item, list.entries(), xopen); }
    int32_t get_int(int item, int code, int xopen = 0)
    {
        // An unlikely start value, so a GET that delivers nothing is not mistaken for a real
        // result.
        int32_t value = -12345;
        sqldesc_item list[] = {descItem(code, &value, CTYPE_INT, sizeof value), {}};
        EXPECT_EQ(sqli_desc_get("d", item, list, xopen), 0) << "item code " << code;
        return value;
    }
    // Reaches into the descriptor to show what SET stored. Item numbers start at 1 and the array
    // at 0, so n must be 1 to kItems; the reference is good until the descriptor is deallocated.
    sqlvar_struct &item(int n) { return static_cast<sqlda *>(_iqdlocate("d", getsqlitcb()))->sqlvar[n - 1]; }
};

TEST(DescriptorNames, AllocateAndDeallocateCheckNameAndCount)
{
    CheckGlobInit();
    const std::string long_name(129, 'n');
    // The rows run in order and the last two belong together: "d1" has to be allocated before "d1
    // " can be refused as a duplicate, which shows that trailing blanks do not count. 32768 is one
    // more than a signed 16-bit count can hold.
    struct Case {
        const char *name;
        int count;
        int code;
    } cases[] = {
        {nullptr, 1, -471},
        {"   ", 1, -471},
        {"d1", 0, -470},
        {"d1", -3, -470},
        {"d1", 32768, -470},
        {long_name.c_str(), 1, -483},
        {"d1", 2, 0},
        {"d1  ", 2, -480},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqli_desc_alloc(c.name, c.count), c.code) << (c.name ? c.name : "NULL") << " " << c.count;
    // The trailing blank is ignored here too, so this removes "d1", and the next call no longer
    // finds it.
    EXPECT_EQ(sqli_desc_dealloc("d1 "), 0);
    EXPECT_EQ(sqli_desc_dealloc("d1"), -469);
    EXPECT_EQ(sqli_desc_dealloc(nullptr), -471);
    EXPECT_EQ(sqli_desc_dealloc(""), -471);
}

TEST(DescriptorNames, LongNameIsCutInTheHeaderAndFoundByItsFullName)
{
    CheckGlobInit();
    const char *name = "a_twenty_char_name_x";
    ASSERT_EQ(std::strlen(name), 20u);
    ASSERT_EQ(sqli_desc_alloc(name, 2), 0);
    auto *da = static_cast<sqlda *>(_iqdlocate(name, getsqlitcb()));
    ASSERT_NE(da, nullptr);
    // The header keeps the first 17 characters and a plus sign, 18 in all. Lookup goes by the full
    // name, so the cut form is refused with -469 further down.
    EXPECT_STREQ(da->desc_name, "a_twenty_char_nam+");
    EXPECT_EQ(da->sqld, 2);
    EXPECT_EQ(da->desc_occ, 2);
    // A new item has no type yet, shown by -1, and its indicator says NULL.
    EXPECT_EQ(da->sqlvar[1].sqltype, -1);
    EXPECT_EQ(*da->sqlvar[1].sqlind, -1);
    int16_t count = 0;
    sqldesc_item list[] = {descItem(0, &count, CTYPE_SHORT, sizeof count), {}};
    EXPECT_EQ(sqli_desc_get(name, -1, list, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sqli_desc_get("a_twenty_char_nam+", -1, list, 0), -469);
    EXPECT_EQ(sqli_desc_dealloc(name), 0);
}

TEST_F(Descriptors, CountIsSetWithinTheMaximum)
{
    // Zero, one past the maximum and a negative count are all refused; the allocated number of
    // items is the upper limit.
    for (int count : {0, kItems + 1, -1}) {
        List list;
        list.set_int(0, count);
        EXPECT_EQ(set(-1, list), -472) << count;
    }
    List two;
    two.set_int(0, 2);
    EXPECT_EQ(set(-1, two), 0);
    int16_t count = 0;
    sqldesc_item list[] = {descItem(0, &count, CTYPE_SHORT, sizeof count), {}};
    EXPECT_EQ(sqli_desc_get("d", -1, list, 0), 0);
    EXPECT_EQ(count, 2);
    // Item -1 takes only the count, so an ordinary item code there gives the same -472 as a bad
    // count.
    List item_code;
    item_code.set_int(SQLDESC_TYPE, 2);
    EXPECT_EQ(set(-1, item_code), -472);
}

TEST_F(Descriptors, SetErrorsStopTheList)
{
    // All rows work on the same descriptor, one after another. The row without a type uses item 2,
    // which no other row touches, so its LENGTH meets an item that has never had a type.
    struct Case {
        const char *what;
        std::vector<std::pair<int, int32_t>> ints;
        int item;
        int code;
    } cases[] = {
        {"item 0", {{SQLDESC_TYPE, SQLT_INTEGER}}, 0, -472},
        {"item past the maximum", {{SQLDESC_TYPE, SQLT_INTEGER}}, kItems + 1, -472},
        {"unknown item code", {{99, 1}}, 1, -474},
        {"CHAR without LENGTH", {{SQLDESC_TYPE, SQLT_CHAR}}, 1, -476},
        {"VARCHAR longer than 256", {{SQLDESC_TYPE, SQLT_VARCHAR}, {SQLDESC_LENGTH, 257}}, 1, -650},
        {"no type at all", {{SQLDESC_LENGTH, 4}}, 2, -478},
        {"precision 33", {{SQLDESC_TYPE, SQLT_DECIMAL}, {SQLDESC_PRECISION, 33}}, 1, -366},
        {"precision 0", {{SQLDESC_TYPE, SQLT_DECIMAL}, {SQLDESC_PRECISION, 0}}, 1, -366},
        {"scale above precision", {{SQLDESC_TYPE, SQLT_DECIMAL}, {SQLDESC_PRECISION, 3}, {SQLDESC_SCALE, 5}}, 1, -366},
        {"negative scale", {{SQLDESC_TYPE, SQLT_DECIMAL}, {SQLDESC_SCALE, -1}}, 1, -366},
        {"scale 40 alone", {{SQLDESC_TYPE, SQLT_DECIMAL}, {SQLDESC_SCALE, 40}}, 1, -366},
    };
    for (const Case &c : cases) {
        List list;
        // The order of the pairs is kept, so TYPE comes first in the list, followed by the items
        // that qualify it.
        for (const auto &[code, value] : c.ints)
            list.set_int(code, value);
        EXPECT_EQ(set(c.item, list), c.code) << c.what;
    }
    // CHAR without LENGTH is refused even when DATA comes with it.
    List with_data;
    with_data.set_int(SQLDESC_TYPE, SQLT_CHAR).set_string(SQLDESC_DATA, "abc");
    EXPECT_EQ(set(1, with_data), -476);
    // Item 1 was also the target of most rows above; its type is still -1 although many of those
    // lists began with a valid TYPE.
    EXPECT_EQ(item(1).sqltype, -1) << "nothing was settled";
}

TEST_F(Descriptors, GetDeliversWhatSetStored)
{
    List decimal;
    decimal.set_int(SQLDESC_TYPE, SQLT_DECIMAL).set_int(SQLDESC_PRECISION, 8).set_int(SQLDESC_SCALE, 2).set_int(
        SQLDESC_NULLABLE, 0);
    ASSERT_EQ(set(1, decimal), 0);
    // LENGTH was never set: for a decimal it is made from precision and scale, here 8 * 256 + 2 =
    // 2050. The indicator is -1 because no DATA came with the SET.
    struct Case {
        int code;
        int32_t value;
    } cases[] = {
        {SQLDESC_TYPE, SQLT_DECIMAL},
        {SQLDESC_LENGTH, 8 * 256 + 2},
        {SQLDESC_PRECISION, 8},
        {SQLDESC_SCALE, 2},
        {SQLDESC_NULLABLE, 0},
        {SQLDESC_INDICATOR, -1},
        {SQLDESC_ITYPE, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_int(1, c.code), c.value) << "item code " << c.code;
    // The NOT NULL mark is a bit inside sqltype, yet GET returned the plain type code above, so
    // code that reads the field directly has to mask it.
    EXPECT_NE(item(1).sqltype & SQLNONULL, 0);
    EXPECT_NE(item(1).sqlflags & SQLVAR_OWNDATA, 0u);

    List ints;
    ints.set_int(SQLDESC_TYPE, SQLT_INTEGER).set_int(SQLDESC_EXTYPEID, 77).set_int(SQLDESC_SOURCETYPE, 5).set_int(
        SQLDESC_SOURCEID, 9).set_int(SQLDESC_ILEN, 2);
    ASSERT_EQ(set(2, ints), 0);
    // NULLABLE was not given for this item, and it then reads as 1. Precision reads as 0 because
    // the type is not a decimal.
    EXPECT_EQ(get_int(2, SQLDESC_NULLABLE), 1);
    EXPECT_EQ(get_int(2, SQLDESC_PRECISION), 0);
    EXPECT_EQ(get_int(2, SQLDESC_EXTYPEID), 77);
    EXPECT_EQ(get_int(2, SQLDESC_SOURCETYPE), 5);
    EXPECT_EQ(get_int(2, SQLDESC_SOURCEID), 9);
    EXPECT_EQ(get_int(2, SQLDESC_ILEN), 2);
}

TEST_F(Descriptors, DataIsCopiedIntoTheItemsOwnBuffer)
{
    double amount = 1234.5;
    List list;
    list.set_int(SQLDESC_TYPE, SQLT_DECIMAL).set_int(SQLDESC_PRECISION, 10).set_int(SQLDESC_SCALE, 2).add(
        descItem(SQLDESC_DATA, &amount, CTYPE_DOUBLE, sizeof amount));
    ASSERT_EQ(set(1, list), 0);
    amount = -1;  // the program's variable is not referenced any more
    // Differing addresses show that the value was converted into the item's own storage, so
    // changing amount above cannot alter it.
    EXPECT_NE(item(1).sqldata, reinterpret_cast<char *>(&amount));
    double back = 0;
    // Starts at 5, which is neither the 0 expected here nor the -1 of a NULL, so a missing write
    // would show.
    int16_t indicator = 5;
    sqldesc_item get[] = {descItem(SQLDESC_DATA, &back, CTYPE_DOUBLE, sizeof back),
                          descItem(SQLDESC_INDICATOR, &indicator, CTYPE_SHORT, sizeof indicator), {}};
    EXPECT_EQ(sqli_desc_get("d", 1, get, 0), 0);
    EXPECT_DOUBLE_EQ(back, 1234.5);
    EXPECT_EQ(indicator, 0) << "DATA without INDICATOR makes the item not NULL";

    List text;
    text.set_int(SQLDESC_TYPE, SQLT_CHAR).set_int(SQLDESC_LENGTH, 10).set_string(SQLDESC_DATA, "hello");
    ASSERT_EQ(set(2, text), 0);
    char out[16] = {};
    sqldesc_item get_text[] = {descItem(SQLDESC_DATA, out, CTYPE_STRING, sizeof out), {}};
    EXPECT_EQ(sqli_desc_get("d", 2, get_text, 0), 0);
    // The item is ten characters long, but the string comes back as exactly "hello", without
    // padding blanks.
    EXPECT_STREQ(out, "hello");
}

TEST_F(Descriptors, NullDataWithoutIndicatorIsAnErrorAfterDelivery)
{
    List list;
    // A type without DATA leaves the item NULL, which is the state this test needs.
    list.set_int(SQLDESC_TYPE, SQLT_INTEGER);
    ASSERT_EQ(set(1, list), 0);
    int32_t value = 7;
    sqldesc_item get[] = {descItem(SQLDESC_DATA, &value, CTYPE_INT, sizeof value), {}};
    // The list asks for DATA and has no INDICATOR entry to report the NULL, hence the error. The
    // variable is written all the same, so a caller must not expect its old value after -475.
    EXPECT_EQ(sqli_desc_get("d", 1, get, 0), -475);
    EXPECT_EQ(value, INT32_MIN) << "the NULL was delivered";
}

TEST_F(Descriptors, CharacterLengthsFollowTheValue)
{
    // A described VARCHAR whose length is provisional takes the length of the first DATA set into it.
    sqlvar_struct &described = item(1);
    described.sqltype = SQLT_VARCHAR;
    described.sqllen = 255;
    // On this item the flag marks the length as provisional. The first DATA replaces 255 by 11 - 1
    // = 10, leaving out the terminator, and clears the flag.
    described.sqlflags |= SQLVAR_RTALLOC;
    List data;
    data.set_string(SQLDESC_DATA, "0123456789");  // host length 11
    ASSERT_EQ(set(1, data), 0);
    EXPECT_EQ(described.sqllen, 10);
    EXPECT_EQ(described.sqlflags & SQLVAR_RTALLOC, 0u);

    // VARCHAR(256) is kept as 255, and as 256 while DATA comes in the same call.
    List wide;
    // 256 is the largest LENGTH accepted here; SetErrorsStopTheList has 257 refused with -650.
    wide.set_int(SQLDESC_TYPE, SQLT_VARCHAR).set_int(SQLDESC_LENGTH, 256);
    ASSERT_EQ(set(2, wide), 0);
    EXPECT_EQ(get_int(2, SQLDESC_LENGTH), 255);
    List wide_data;
    wide_data.set_int(SQLDESC_TYPE, SQLT_VARCHAR).set_int(SQLDESC_LENGTH, 256).set_string(SQLDESC_DATA, "x");
    ASSERT_EQ(set(3, wide_data), 0);
    EXPECT_EQ(get_int(3, SQLDESC_LENGTH), 256);
}

TEST_F(Descriptors, XOpenCodesWhenAskedFor)
{
    List integer;
    integer.set_int(SQLDESC_TYPE, 4);  // X/Open INTEGER
    ASSERT_EQ(set(1, integer, 1), 0);
    // The mask leaves only the type code, without flag bits such as the NOT NULL mark.
    EXPECT_EQ(item(1).sqltype & SQLT_TYPEMASK, SQLT_INTEGER);
    EXPECT_EQ(get_int(1, SQLDESC_TYPE, 1), 4);
    // The item keeps the SQL type code, and the last argument of GET chooses which code is
    // delivered, so one item reads as either.
    EXPECT_EQ(get_int(1, SQLDESC_TYPE, 0), SQLT_INTEGER);

    List unknown;
    // A type code without a meaning in X/Open mode gives -473, unlike the -474 for an unknown item
    // code.
    unknown.set_int(SQLDESC_TYPE, 99);
    EXPECT_EQ(set(2, unknown, 1), -473);
    List date;
    date.set_int(SQLDESC_TYPE, SQLT_DATE);
    ASSERT_EQ(set(2, date), 0);
    // DATE can be stored with its own code but has no X/Open code to deliver. The call is written
    // out because get_int expects success.
    int32_t value = 0;
    sqldesc_item get[] = {descItem(SQLDESC_TYPE, &value, CTYPE_INT, sizeof value), {}};
    EXPECT_EQ(sqli_desc_get("d", 2, get, 1), -473);
}

TEST_F(Descriptors, NamesAreOwnedCopiesAndCutOnTheWayOut)
{
    List names;
    names.set_int(SQLDESC_TYPE, SQLT_INTEGER).set_string(SQLDESC_NAME, "colname").set_string(SQLDESC_EXTYPENAME,
                                                                                              "mytype");
    ASSERT_EQ(set(1, names), 0);
    EXPECT_NE(item(1).sqlflags & SQLVAR_OWNNAME, 0u);
    // Nothing set this length directly; it comes from the six characters of "mytype".
    EXPECT_EQ(item(1).sqltypelen, 6) << "the type name's length follows it";
    char full[16] = {};
    sqldesc_item get_full[] = {descItem(SQLDESC_NAME, full, CTYPE_STRING, sizeof full), {}};
    EXPECT_EQ(sqli_desc_get("d", 1, get_full, 0), 0);
    EXPECT_STREQ(full, "colname");
    // Four bytes hold three characters and the terminator, so "colname" arrives as "col". The -477
    // reports the cut, and the shortened name is still usable.
    char cut[4] = {};
    sqldesc_item get_cut[] = {descItem(SQLDESC_NAME, cut, CTYPE_CHAR, sizeof cut), {}};
    EXPECT_EQ(sqli_desc_get("d", 1, get_cut, 0), -477);
    EXPECT_STREQ(cut, "col");
}

// A type change frees the old buffer under the type it was made for; LVARCHAR items take the program's
// own value instead of a buffer.
TEST_F(Descriptors, TypeChangeFreesTheOldBufferAndLvarcharKeepsTheProgramsValue)
{
    List byte;
    byte.set_int(SQLDESC_TYPE, SQLT_BYTE);
    ASSERT_EQ(set(1, byte), 0);
    // A BYTE item holds a locator as its data, made by the SET although no DATA was given.
    auto *loc = reinterpret_cast<loc_t *>(item(1).sqldata);
    ASSERT_NE(loc, nullptr);
    loc->kind = LOCMEMORY;
    loc->data.mem.buffer = static_cast<char *>(std::malloc(64));
    loc->data.mem.memory_flags = LOC_RTALLOC;  // freed with the locator (the leak check would see it)
    List integer;
    // The new type needs other storage, so the locator goes, and its 64-byte buffer with it. That
    // only works if the item is still treated as BYTE while it is freed.
    integer.set_int(SQLDESC_TYPE, SQLT_INTEGER);
    ASSERT_EQ(set(1, integer), 0);
    EXPECT_EQ(get_int(1, SQLDESC_LENGTH), 0);

    // The item will point straight at this array. TearDown deallocates the descriptor after the
    // array is gone, so the item must not count the value as its own; the cleared SQLVAR_OWNDATA
    // below says so.
    char program_value[] = "the program's text";
    List lvarchar;
    lvarchar.set_int(SQLDESC_TYPE, SQLT_LVARCHAR).set_int(SQLDESC_LENGTH, 100).add(
        descItem(SQLDESC_DATA, program_value, CTYPE_LVARCHAR, sizeof program_value));
    ASSERT_EQ(set(2, lvarchar), 0);
    EXPECT_EQ(item(2).sqldata, program_value);
    EXPECT_EQ(item(2).sqlflags & SQLVAR_OWNDATA, 0u);
}

TEST_F(Descriptors, GetChecksItemNumberAndCodes)
{
    int32_t value = 0;
    sqldesc_item list[] = {descItem(SQLDESC_TYPE, &value, CTYPE_INT, sizeof value), {}};
    // The list itself is valid, so this error and the next come from the name and the item number
    // alone.
    EXPECT_EQ(sqli_desc_get("nosuch", 1, list, 0), -469);
    // Item numbers start at 1, so 0 is out of range.
    EXPECT_EQ(sqli_desc_get("d", 0, list, 0), -472);
    EXPECT_EQ(sqli_desc_get("d", -1, list, 0), -472) << "COUNT takes an empty list";
    // Name and item number are valid here, which leaves the code 42 as the only cause of the
    // error.
    sqldesc_item unknown[] = {descItem(42, &value, CTYPE_INT, sizeof value), {}};
    EXPECT_EQ(sqli_desc_get("d", 1, unknown, 0), -474);
}

}  // namespace
