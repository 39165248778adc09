// The duplicate test of large SETs: an insert or update into a SET refuses exactly the values that the
// IN test's scan finds, for every element type, through inserts, deletes and updates mixed; a large SET
// refuses its first, middle and last values again and reads back as it was built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collection.h"
#include "decimal.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/byteorder.h"
#include "tests/genlib/coll_model.h"

namespace {

// The description of a SET of one scalar element type and length.
coll_typeinfo *setOf(int type, int length)
{
    coll_typeinfo *ti = collmodel::typeinfoOf(collmodel::Type{SQLT_SET, {collmodel::Type{type, {}}}});
    tsn_ti_entry(ti, 1)->length = static_cast<int16_t>(length);
    return ti;
}

struct TypeCase {
    const char *name;
    int type;
    int length; // the element's length word
    int size;   // bytes of one element; 0 for VARCHAR
};

// Element bytes of a number written from its text into the element type, as a value's data holds them.
std::vector<char> numberBytes(const TypeCase &t, const std::string &text)
{
    val_t v{};
    v.v_type = SQLT_DECIMAL;
    if (deccvasc(text.c_str(), static_cast<int>(text.size()), &v.v_dec) != 0)
        return {};
    std::vector<char> bytes(static_cast<size_t>(t.size));
    tsn::coll::ElementForm form;
    if (rvaldata(&v, bytes.data(), t.type, t.length) != 0)
        return {};
    return bytes;
}

// A NaN, which no conversion writes, put in by hand: IEEE, most significant byte first.
std::vector<char> nanBytes(const TypeCase &t)
{
    std::vector<char> bytes(static_cast<size_t>(t.size), 0);
    bytes[0] = 0x7F;
    bytes[1] = t.size == 8 ? static_cast<char>(0xF8) : static_cast<char>(0xC0);
    return bytes;
}

std::vector<char> floatBytes(const TypeCase &t, double x)
{
    if (std::isnan(x))
        return nanBytes(t);
    val_t v{};
    v.v_type = SQLT_FLOAT;
    v.v_double = x;
    std::vector<char> bytes(static_cast<size_t>(t.size));
    tsn::coll::ElementForm form;
    EXPECT_EQ(rvaldata(&v, bytes.data(), t.type, t.length), 0);
    return bytes;
}

// A probe of the type: numbers in several spellings of one value (1, 1.0, 1.00, -0), texts with and
// without trailing blanks, and now and then a FLOAT NaN.
std::vector<char> probe(const TypeCase &t, std::mt19937 &rng, int distinct)
{
    const int k = static_cast<int>(rng() % static_cast<unsigned>(distinct)) - distinct / 4;
    char text[32];
    if (t.type == SQLT_VARCHAR) {
        const int n = std::snprintf(text, sizeof text, "v%d%.*s", k, static_cast<int>(rng() % 3), "  ");
        std::vector<char> bytes{static_cast<char>(n)};
        bytes.insert(bytes.end(), text, text + n);
        return bytes;
    }
    if (t.type == SQLT_CHAR) {
        std::snprintf(text, sizeof text, "c%-*d", t.size - 1, k);
        return {text, text + t.size};
    }
    if ((t.type == SQLT_FLOAT || t.type == SQLT_SMALLFLOAT) && rng() % 50 == 0)
        return floatBytes(t, std::nan(""));
    static const char *const spellings[] = {"", ".0", ".00", ".5", ".50"};
    const bool negativeZero = k == 0 && rng() % 2 == 0;
    std::snprintf(text, sizeof text, "%s%d%s", negativeZero ? "-" : "", k, spellings[rng() % 5]);
    return numberBytes(t, text);
}

// The scan's answer for a probe: the IN test of the library, element `skip` left out.
int scan(coll_t *coll, std::vector<char> &bytes, int skip)
{
    return tsn_coll_inpred(coll, bytes.data(), static_cast<int>(bytes.size()), skip, collelmtcmp, 0);
}

} // namespace

TEST(CollSetIndex, InsertsAndUpdatesRefuseWhatTheScanFinds)
{
    const TypeCase cases[] = {
        {"INTEGER", SQLT_INTEGER, 4, 4},
        {"SMALLINT", SQLT_SMALLINT, 2, 2},
        {"INT8", SQLT_INT8, 10, 10},
        {"FLOAT", SQLT_FLOAT, 8, 8},
        {"SMALLFLOAT", SQLT_SMALLFLOAT, 4, 4},
        {"DECIMAL(16,2)", SQLT_DECIMAL, (16 << 8) | 2, 9},
        {"DECIMAL(16)", SQLT_DECIMAL, (16 << 8) | 0xFF, 10},
        {"MONEY(16,2)", SQLT_MONEY, (16 << 8) | 2, 9},
        {"CHAR(6)", SQLT_CHAR, 6, 6},
        {"VARCHAR(20)", SQLT_VARCHAR, 20, 0},
    };
    for (const TypeCase &t : cases) {
        SCOPED_TRACE(t.name);
        std::mt19937 rng(7);
        collmodel::Object set(setOf(t.type, t.length));
        ASSERT_EQ(set.initRc(), 0);
        coll_t *coll = set.get();
        int refused = 0;
        for (int step = 0; step < 1500; ++step) {
            std::vector<char> bytes = probe(t, rng, 400);
            ASSERT_FALSE(bytes.empty());
            const int before = coll->cl_cardinality;
            const unsigned what = rng() % 10;
            if (what == 0 && before > 0) {
                coll_cursor c;
                ASSERT_EQ(tsn_coll_open(coll, &c), 0);
                ASSERT_EQ(tsn_coll_pos(coll, &c, static_cast<int>(rng() % static_cast<unsigned>(before)) + 1), 0);
                ASSERT_EQ(tsn_coll_delete(coll, &c, 0), 0);
                tsn_coll_close(coll, &c);
                EXPECT_EQ(coll->cl_cardinality, before - 1);
                continue;
            }
            if (what == 1 && before > 0) {
                const int n = static_cast<int>(rng() % static_cast<unsigned>(before)) + 1;
                const int found = scan(coll, bytes, n);
                coll_cursor c;
                ASSERT_EQ(tsn_coll_open(coll, &c), 0);
                ASSERT_EQ(tsn_coll_pos(coll, &c, n), 0);
                ASSERT_EQ(tsn_coll_update(coll, &c, bytes.data(), static_cast<int>(bytes.size())), 0);
                tsn_coll_close(coll, &c);
                // An update to a value another element holds drops the element.
                EXPECT_EQ(coll->cl_cardinality, found == -9874 ? before - 1 : before) << step;
                continue;
            }
            const int found = scan(coll, bytes, 0);
            ASSERT_TRUE(found == 0 || found == -9874) << found;
            ASSERT_EQ(tsn_coll_insert(coll, bytes.data(), static_cast<int>(bytes.size()), 0), 0);
            EXPECT_EQ(coll->cl_cardinality, found == -9874 ? before : before + 1) << "step " << step;
            refused += found != 0 ? 1 : 0;
        }
        // The probes repeat values often enough that refusals and acceptances both happen.
        EXPECT_GT(refused, 100);
        EXPECT_GT(coll->cl_cardinality, 100);
        // No two elements left are equal.
        ASSERT_EQ(tsn_coll_tuple(coll), 0);
        coll_cursor c;
        ASSERT_EQ(tsn_coll_open(coll, &c), 0);
        char *bytes = nullptr;
        int len = 0;
        for (int n = 1; tsn_coll_next(coll, &c, &(bytes = nullptr), &len) == 0; ++n) {
            EXPECT_EQ(tsn_coll_inpred(coll, bytes, len, n, collelmtcmp, 0), 0) << n;
        }
        tsn_coll_close(coll, &c);
    }
}

TEST(CollSetIndex, ANanInTheDataEqualsEveryValue)
{
    // A FLOAT NaN compares equal to any value, so a SET whose data holds one refuses everything.
    const TypeCase t{"FLOAT", SQLT_FLOAT, 8, 8};
    std::vector<char> data;
    for (int i = 0; i < 64; ++i) {
        std::vector<char> e = floatBytes(t, i == 40 ? std::nan("") : i);
        data.insert(data.end(), e.begin(), e.end());
    }
    collmodel::Object set(setOf(t.type, t.length), data, true);
    ASSERT_EQ(set.initRc(), 0);
    ASSERT_EQ(set.get()->cl_cardinality, 64);
    for (double x : {1000.0, -5.0, 0.5}) {
        std::vector<char> bytes = floatBytes(t, x);
        ASSERT_EQ(tsn_coll_insert(set.get(), bytes.data(), 8, 0), 0);
        EXPECT_EQ(set.get()->cl_cardinality, 64) << x;
    }
}

TEST(CollSetIndex, LargeSetRefusesFirstMiddleAndLastAndReadsBack)
{
    constexpr int kCount = 20000;
    collmodel::Object set(setOf(SQLT_INTEGER, 4));
    coll_t *coll = set.get();
    std::vector<char> b(4);
    for (int i = 0; i < kCount; ++i) {
        stlong(i * 3, b.data());
        ASSERT_EQ(tsn_coll_insert(coll, b.data(), 4, 0), 0);
    }
    ASSERT_EQ(coll->cl_cardinality, kCount);
    for (int i : {0, kCount / 2, kCount - 1}) {
        stlong(i * 3, b.data());
        ASSERT_EQ(tsn_coll_insert(coll, b.data(), 4, 0), 0);
        EXPECT_EQ(coll->cl_cardinality, kCount) << i;
    }
    // A value not yet held is still taken after the refusals.
    stlong(1, b.data());
    ASSERT_EQ(tsn_coll_insert(coll, b.data(), 4, 0), 0);
    EXPECT_EQ(coll->cl_cardinality, kCount + 1);
    coll_cursor c;
    ASSERT_EQ(tsn_coll_open(coll, &c), 0);
    char *bytes = nullptr;
    int len = 0;
    std::vector<int> got;
    while (tsn_coll_next(coll, &c, &(bytes = nullptr), &len) == 0)
        got.push_back(ldlong(bytes));
    tsn_coll_close(coll, &c);
    ASSERT_EQ(got.size(), static_cast<size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)], i * 3) << i;
    EXPECT_EQ(got.back(), 1);
}
