// Hashing, equality and the IN test of collection values: SET membership, order-free SET and
// MULTISET equality, ordered LIST and ROW equality, equal values hashing equally.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/genlib/coll_model.h"
#include "collection.h"
#include "errnums.h"
#include "oslib/storedforms/byteorder.h"

using collmodel::kListOfInt;
using collmodel::Type;
using collmodel::Value;

namespace {

// The result carries no type of its own, so the same list of numbers can be built as a SET, a
// MULTISET or a LIST, depending on the description passed with it.
Value ints(std::initializer_list<int> values)
{
    Value v;
    for (int i : values)
        v.kids.push_back(Value{false, i, "", {}});
    return v;
}

// A built and rebuilt value, freed at the end.
struct Built {
    coll_t coll{};
    Built(const Type &t, const Value &v)
    {
        // GoogleTest's ASSERT macros contain a return that a constructor does not allow, so a
        // failed build is only recorded here and the test runs on with whatever coll then holds.
        EXPECT_EQ(collmodel::build(t, v, &coll), 0);
        EXPECT_EQ(tsn_coll_tuple(&coll), 0);
    }
    ~Built() { tsn_coll_free(&coll); }
};

const Type kSetOfInt{SQLT_SET, {Type{SQLT_INTEGER, {}}}};
const Type kMultisetOfInt{SQLT_MULTISET, {Type{SQLT_INTEGER, {}}}};

} // namespace

TEST(CollHash, ByteHashes)
{
    // With the textbook PJW step h = h * 16 + c, "abc" gives 97, 1650 and 26499, and 26499 modulo
    // 211 is 124.
    EXPECT_EQ(tsn_hashpjw("abc", 3), 124);
    EXPECT_EQ(tsn_hashpjw("abc", 0), 0);
    EXPECT_EQ(tsn_hashpjw("ab\0c", 4), tsn_hashpjw("ab", 2)); // stops before a zero byte
    uint32_t h = 0;
    // Bytes are taken four at a time, high byte first, and a short tail is filled with zeros on
    // the right. The two words are XORed into h, giving 0x04020304, so h must be set before the
    // call.
    tsn_calc_hval("\1\2\3\4\5", 5, &h);
    EXPECT_EQ(h, 0x01020304u ^ 0x05000000u);
}

TEST(CollCompare, SetRefusesDuplicates)
{
    Built set(kSetOfInt, ints({1, 2, 3}));
    std::vector<char> two(4);
    stlong(2, two.data());
    // A skip number of 0 leaves no element out, since elements count from 1. The value 2 is then
    // found as element 2.
    EXPECT_EQ(tsn_coll_inpred(&set.coll, two.data(), 4, 0, collelmtcmp, 0), -9874);
    EXPECT_EQ(tsn_coll_inpred(&set.coll, two.data(), 4, 2, collelmtcmp, 0), 0); // element 2 left out
    // A refused duplicate is not an error: the insert returns 0, and only the unchanged
    // cardinality shows that nothing was added.
    ASSERT_EQ(tsn_coll_insert(&set.coll, two.data(), 4, 0), 0);
    EXPECT_EQ(set.coll.cl_cardinality, 3);
    // Updating element 1 to a value another element holds removes element 1.
    coll_cursor c;
    ASSERT_EQ(tsn_coll_open(&set.coll, &c), 0);
    ASSERT_EQ(tsn_coll_pos(&set.coll, &c, 1), 0);
    ASSERT_EQ(tsn_coll_update(&set.coll, &c, two.data(), 4), 0);
    tsn_coll_close(&set.coll, &c);
    EXPECT_EQ(set.coll.cl_cardinality, 2);
    Built want(kSetOfInt, ints({2, 3}));
    EXPECT_EQ(tsn_coll_equal(&set.coll, &want.coll), 0);
}

TEST(CollCompare, EqualityTable)
{
    struct Case {
        const char *name;
        Type ta;
        Value a;
        Type tb;
        Value b;
        // 0 means equal and -1 means different; comparing two kinds of collection gives an error
        // code instead.
        int result;
    };
    // The elements are LISTs, so two orders with different rules meet in one value: nestedB swaps
    // the two lists, which must not matter, but keeps 1 before 2 inside the list, which would.
    const Type setOfSets{SQLT_SET, {kListOfInt}};
    Value nestedA, nestedB;
    nestedA.kids = {ints({1, 2}), ints({3})};
    nestedB.kids = {ints({3}), ints({1, 2})};
    const std::vector<Case> cases = {
        {"empty sets", kSetOfInt, ints({}), kSetOfInt, ints({}), 0},
        {"set order", kSetOfInt, ints({1, 2}), kSetOfInt, ints({2, 1}), 0},
        {"multiset order", kMultisetOfInt, ints({2, 1, 2}), kMultisetOfInt, ints({2, 2, 1}), 0},
        {"multiset multiplicity", kMultisetOfInt, ints({1, 1, 2}), kMultisetOfInt, ints({1, 2, 2}), -1},
        {"list order", kListOfInt, ints({1, 2}), kListOfInt, ints({2, 1}), -1},
        {"list equal", kListOfInt, ints({1, 2}), kListOfInt, ints({1, 2}), 0},
        {"cardinality", kSetOfInt, ints({1}), kSetOfInt, ints({1, 2}), -1},
        {"set against list", kSetOfInt, ints({1}), kListOfInt, ints({1}), -9602},
        {"nested lists in a set", setOfSets, nestedA, setOfSets, nestedB, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built a(c.ta, c.a), b(c.tb, c.b);
        EXPECT_EQ(tsn_coll_equal(&a.coll, &b.coll), c.result);
        // Unequal values may share a hash, so the hashes are compared only where the table expects
        // equality.
        if (c.result == 0) {
            EXPECT_EQ(a.coll.cl_hashvalue, b.coll.cl_hashvalue);
        }
    }
}

TEST(CollCompare, CharValuesIgnoreTrailingBlanks)
{
    const Type t{SQLT_SET, {Type{SQLT_CHAR, {}}}};
    coll_typeinfo *ti = collmodel::typeinfoOf(t);
    tsn_ti_entry(ti, 1)->length = 4;
    // At the length of 4 set above, each eight bytes hold two elements: ab and xy in one value, xy
    // and ab in the other. The order differs as well as the padding.
    char a[] = "ab  xy  ", b[] = "xy  ab\0\0";
    coll_t ca{}, cb{};
    ASSERT_EQ(tsn_coll_init(&ca, ti, 1, a, 8), 0);
    ASSERT_EQ(tsn_coll_init(&cb, ti, 1, b, 8), 0);
    b[6] = b[7] = ' ';
    EXPECT_EQ(tsn_coll_equal(&ca, &cb), 0);
    std::free(ti);
}

TEST(CollCompare, NullAndUncomparableValues)
{
    Built a(kSetOfInt, ints({1}));
    coll_t null{};
    null.cl_flags = TSN_COLL_ISNULL;
    int isnull = 0;
    // A NULL operand returns the same -1 as two different values, so a caller has to look at
    // isnull to tell the cases apart.
    EXPECT_EQ(mi_tsn_coll_equal(&a.coll, &null, collelmtcmp, &isnull), -1);
    EXPECT_EQ(isnull, 1);
    ASSERT_EQ(tsn_coll_hash(&null), 0);
    EXPECT_EQ(null.cl_hashvalue, 0u);
    Built empty(kSetOfInt, ints({}));
    // An empty SET hashes to 0 just as the NULL value does, so a hash of 0 does not tell the two
    // apart.
    EXPECT_EQ(empty.coll.cl_hashvalue, 0u);

    // BOOLEAN elements compare by their stored byte: equal collections, and the IN test finds 't' but not 'f'.
    const Type t{SQLT_SET, {Type{SQLT_BOOLEAN, {}}}};
    coll_typeinfo *ti = collmodel::typeinfoOf(t);
    tsn_ti_entry(ti, 1)->length = 1;
    // The first six bytes are the single element, and the IN test below passes the same six bytes
    // as its probe.
    char data[] = {0, 0, 0, 0, 1, 't', -1, -1, -1, -1, 0, 0, 0, 0};
    coll_t x{}, y{};
    ASSERT_EQ(tsn_coll_init(&x, ti, 1, data, sizeof data), 0);
    ASSERT_EQ(tsn_coll_init(&y, ti, 1, data, sizeof data), 0);
    ASSERT_EQ(x.cl_cardinality, 1);
    EXPECT_EQ(tsn_coll_equal(&x, &y), 0);
    EXPECT_EQ(tsn_coll_inpred(&x, data, 6, 0, collelmtcmp, 0), errnum::kCollectionFound);
    char other[] = {0, 0, 0, 0, 1, 'f'};
    EXPECT_EQ(tsn_coll_inpred(&x, other, 6, 0, collelmtcmp, 0), 0);
    std::free(ti);
}

TEST(CollCompare, GeneratedValuesEqualTheirReorderedCopies)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const Type t = collmodel::randomType(rng, 2);
        // NULL elements never compare equal, so the values here hold none.
        Value v = collmodel::randomValue(rng, t, false, false);
        Value shuffled = v;
        // Only the outermost level is shuffled. A LIST or ROW keeps its order, because order
        // counts there, and is compared with a plain copy of itself.
        if (t.code == SQLT_SET || t.code == SQLT_MULTISET)
            std::shuffle(shuffled.kids.begin(), shuffled.kids.end(), rng);
        SCOPED_TRACE(collmodel::canonical(t, v, true));
        Built a(t, v), b(t, shuffled);
        EXPECT_EQ(a.coll.cl_hashvalue, b.coll.cl_hashvalue);
        EXPECT_EQ(tsn_coll_equal(&a.coll, &b.coll), 0);
    }
}
