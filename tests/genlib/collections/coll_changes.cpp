// Collection objects, cursors and the change log: initialisation and layouts, description questions,
// and walks after mixed inserts, deletes and updates compared with a std::vector model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "collection.h"
#include "tests/genlib/coll_model.h"
#include "oslib/storedforms/byteorder.h"

using collmodel::kListOfInt;
using collmodel::Type;

namespace {

// A value of one type with its own description, freed at the end.
class Coll : public collmodel::Object {
public:
    // The description from typeinfoOf is allocated here and released by the base class's
    // destructor. hasData separates a buffer that is passed on from no buffer: without it
    // tsn_coll_init gets a null pointer.
    explicit Coll(const Type &t, std::vector<char> data = {}, bool hasData = false)
        : Object(collmodel::typeinfoOf(t), std::move(data), hasData)
    {
    }
};

const Type kListOfText{SQLT_LIST, {Type{SQLT_VARCHAR, {}}}};

// stlong writes the four bytes in the stored byte order that ldlong reads back, so tests must use
// the pair and not copy an int directly. INT32_MIN gives the NULL integer.
std::vector<char> intBytes(int v)
{
    std::vector<char> b(4);
    stlong(v, b.data());
    return b;
}

// The stored form is one length byte and then the characters, so "b" becomes the two bytes 1 and
// 'b'. The length has to fit in that byte, which limits s to 255 characters. An empty string gives
// a single zero byte, which differs from the NULL text that scalarBytes writes as 1, 0.
std::vector<char> textBytes(const std::string &s)
{
    std::vector<char> b(s.size() + 1);
    b[0] = static_cast<char>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

// The elements of a LIST of VARCHAR through a fresh cursor.
std::vector<std::string> texts(coll_t *coll)
{
    std::vector<std::string> out;
    coll_cursor c;
    EXPECT_EQ(tsn_coll_open(coll, &c), 0);
    char *bytes = nullptr;
    int len = 0;
    int rc;
    // The pointer is cleared before each fetch, so no call sees the address returned by the one
    // before. The length byte is skipped, which is why the text starts at bytes + 1 and has len -
    // 1 characters.
    while ((rc = tsn_coll_next(coll, &c, &(bytes = nullptr), &len)) == 0)
        out.emplace_back(bytes + 1, static_cast<size_t>(len - 1));
    // The loop stops at any nonzero code; only 100 means that the end was reached, so an error
    // halfway fails here instead of passing as a short list.
    EXPECT_EQ(rc, 100);
    // The cursor has to be closed, because tsn_coll_free refuses an object with open cursors and
    // the destructor of Object ignores that result.
    tsn_coll_close(coll, &c);
    return out;
}

int append(coll_t *coll, const std::string &s)
{
    std::vector<char> b = textBytes(s);
    return tsn_coll_insert(coll, b.data(), static_cast<int>(b.size()), 0);
}

// Checks the contiguous data of a rebuilt LIST of VARCHAR: elements back to back, then the offset table.
void expectRebuiltTexts(coll_t *coll, const std::vector<std::string> &want)
{
    // A null log shows that the changes have been folded into cl_data; until then the bytes
    // checked below would not hold the whole value.
    ASSERT_EQ(coll->cl_log, nullptr);
    std::string data;
    for (const std::string &s : want)
        data += static_cast<char>(s.size()) + s;
    const int n = static_cast<int>(want.size());
    // Each element adds four bytes of offset table, and the terminator four more. For "a", "b",
    // "d" that is 6 + 12 + 4 = 22 bytes.
    ASSERT_EQ(coll->cl_datalen, static_cast<int>(data.size()) + 4 * n + 4);
    EXPECT_EQ(std::string(coll->cl_data, data.size()), data);
    int offset = 0;
    for (int k = 1; k <= n; ++k) {
        // The offset table runs backwards from the end of the data, with element 1 in the last
        // four bytes. With "a", "b", "d" in 22 bytes, the offsets 0, 2 and 4 are at bytes 18, 14
        // and 10, and the terminator -1 is at byte 6, right after the text.
        EXPECT_EQ(ldlong(coll->cl_data + coll->cl_datalen - 4 * k), offset) << k;
        offset += 1 + static_cast<int>(want[static_cast<size_t>(k - 1)].size());
    }
    EXPECT_EQ(ldlong(coll->cl_data + coll->cl_datalen - 4 * (n + 1)), -1);
}

} // namespace

TEST(CollObject, LayoutAndCardinalityFromTheDescription)
{
    // Twelve bytes in the fixed layout hold three 4-byte integers; the cardinality comes from the
    // length alone, as this layout has no offset table.
    Coll ints(Type{SQLT_SET, {Type{SQLT_INTEGER, {}}}}, std::vector<char>(12, 0), true);
    ASSERT_EQ(ints.initRc(), 0);
    EXPECT_EQ(ints.get()->cl_isfixed, 1);
    EXPECT_EQ(ints.get()->cl_elsize, 4);
    EXPECT_EQ(ints.get()->cl_cardinality, 3);
    EXPECT_EQ(ints.get()->cl_typelen, 304 + 414 * 2);

    // Four 0xFF bytes are the number -1, the terminator of an offset table without entries, so
    // this is a valid empty value.
    Coll empty(kListOfText, std::vector<char>(4, '\xFF'), true);
    ASSERT_EQ(empty.initRc(), 0);
    EXPECT_EQ(empty.get()->cl_isfixed, 0);
    EXPECT_EQ(empty.get()->cl_cardinality, 0);

    // Variable-layout data whose offset table has no terminator.
    Coll broken(kListOfText, std::vector<char>(8, 0), true);
    EXPECT_EQ(broken.initRc(), -9986);

    EXPECT_EQ(tsn_coll_init(nullptr, nullptr, 0, nullptr, 0), -1);
}

TEST(CollObject, CursorListAndFree)
{
    Coll c(kListOfInt);
    coll_cursor a, b;
    ASSERT_EQ(tsn_coll_open(c.get(), &a), 0);
    EXPECT_EQ(tsn_coll_open(c.get(), &a), -9987);
    ASSERT_EQ(tsn_coll_open(c.get(), &b), 0);
    // Both cursors are still open, so the free is refused and the object stays usable for the
    // calls that follow.
    EXPECT_EQ(tsn_coll_free(c.get()), -9984);
    EXPECT_EQ(c.get()->cl_marker, TSN_COLL_MARKER); // nothing was freed
    EXPECT_EQ(tsn_coll_close(c.get(), &a), 0);
    EXPECT_EQ(tsn_coll_close(c.get(), &a), -1);
    // With a closed, b is the only cursor left and must be the head of the object's list.
    EXPECT_EQ(c.get()->cl_curs, &b);
    EXPECT_EQ(tsn_coll_close(c.get(), &b), 0);
}

TEST(CollObject, DescriptionQuestions)
{
    // The description has four entries: ROW, INTEGER, SET and the VARCHAR inside the SET. Fields
    // are numbered from 1 and count only the ROW's direct children, so the ROW has two.
    const Type row{SQLT_ROW, {Type{SQLT_INTEGER, {}}, Type{SQLT_SET, {Type{SQLT_VARCHAR, {}}}}}};
    Coll r(row);
    coll_typeentry *e = nullptr;
    ASSERT_EQ(tsn_coll_get_row_typeinfo(r.get(), 2, &e), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, SQLT_SET);
    // Asking for a field past the last one succeeds with a null entry. The VARCHAR one level
    // deeper must not be taken for field 3.
    ASSERT_EQ(tsn_coll_get_row_typeinfo(r.get(), 3, &e), 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(tsn_coll_row_elem_type(r.get(), 1), SQLT_INTEGER);
    EXPECT_EQ(tsn_coll_elem_len(r.get()), 24);

    Coll list(kListOfInt);
    EXPECT_EQ(tsn_coll_get_row_typeinfo(list.get(), 1, &e), -9972);
    // notnull starts at 1 so that the 0 expected below can only come from the call.
    int type = 0, notnull = 1, size = 0;
    EXPECT_EQ(tsn_coll_elem_type_nonull(list.get(), 0, &type, &notnull, &size, nullptr), 0);
    EXPECT_EQ(type, SQLT_INTEGER);
    EXPECT_EQ(notnull, 0);
    EXPECT_EQ(size, 4);

    // The queries on one entry, and the head of a value record made from one.
    EXPECT_EQ(tsn_coll_elem_type(list.get()), SQLT_INTEGER);
    coll_typeinfo *svr = r.get()->cl_svr_typeinfo;
    ASSERT_NE(svr, nullptr);
    tsn_ti_entry(svr, 0)->xid = 77;
    std::snprintf(tsn_ti_entry(svr, 0)->xtype_name, sizeof tsn_ti_entry(svr, 0)->xtype_name, "%s", "point");
    // field2 points into the object's own description, so the values written through it are what
    // tsn_coll_elem_xid and tsn_coll_elem_align report below.
    coll_typeentry *field2 = nullptr;
    ASSERT_EQ(tsn_coll_get_row_typeinfo(r.get(), 2, &field2), 0);
    field2->xid = 12;
    field2->flags = TSN_TI_PAIRWISE;
    int32_t xid = 0;
    EXPECT_EQ(tsn_coll_elem_xid(r.get(), 2, &xid), 0);
    EXPECT_EQ(xid, 12);
    // For a missing field this query gives -1, unlike tsn_coll_get_row_typeinfo, which gives 0 and
    // a null entry.
    EXPECT_EQ(tsn_coll_elem_xid(r.get(), 3, &xid), -1);
    EXPECT_EQ(tsn_coll_elem_xid(list.get(), 1, &xid), -9972);
    int flags = 0;
    EXPECT_EQ(tsn_coll_elem_align(r.get(), 2, &flags), field2->align);
    EXPECT_EQ(flags, TSN_TI_PAIRWISE);
    EXPECT_EQ(tsn_coll_elem_align(r.get(), 3, &flags), -1);
    EXPECT_EQ(tsn_coll_elem_align(list.get(), 1, &flags), -9972);
    int count = 0;
    EXPECT_EQ(tsn_get_row_xid(r.get(), &count), 77);
    EXPECT_EQ(count, svr->ti_count);
    EXPECT_STREQ(tsn_get_row_extended_name(r.get()), "point");
    coll_t bare{};
    EXPECT_EQ(tsn_get_row_xid(&bare, &count), -1);
    EXPECT_EQ(tsn_get_row_extended_name(&bare), nullptr);
    // Collections and ROWs get alignment 8 whatever their entry says, also with the NOT NULL bit
    // set. SQLT_UDTVAR without an alignment gets 1, SQLT_UDTFIXED keeps its own 4, and INTEGER
    // stays at 0.
    const struct {
        int16_t type;
        int16_t align;
        int16_t want;
    } heads[] = {
        {SQLT_SET, 0, 8}, {SQLT_ROW | SQLT_NONULL, 0, 8}, {SQLT_UDTVAR, 0, 1}, {SQLT_UDTFIXED, 4, 4}, {SQLT_INTEGER, 0, 0},
    };
    for (const auto &h : heads) {
        coll_typeentry entry{};
        entry.type = h.type;
        entry.align = h.align;
        val_t value{};
        value.v_ind = -1;
        // The indicator and flags start out nonzero, so the zeros expected below prove that the
        // call resets them.
        value.v_flags = 0x20;
        tsn_coll_rowp_to_val(&entry, &value);
        EXPECT_EQ(value.v_type, h.type);
        EXPECT_EQ(value.v_ind, 0);
        EXPECT_EQ(value.v_flags, 0);
        EXPECT_EQ(value.v_align, h.want) << h.type;
    }

    // A single-entry description describes a single value: entry 0 is the element.
    coll_typeinfo *one = collmodel::typeinfoOf(Type{SQLT_UDTVAR, {}});
    coll_t single{};
    ASSERT_EQ(tsn_coll_init(&single, one, 1, nullptr, 0), 0);
    ASSERT_EQ(tsn_coll_get_row_typeinfo(&single, 0, &e), 0);
    // The same address shows that the object uses the caller's description and not a copy. It must
    // therefore outlive the object, and since TSN_COLL_OWNTYPE is not set here, the test frees it
    // itself, after tsn_coll_free.
    EXPECT_EQ(e, tsn_ti_entry(one, 0));
    EXPECT_EQ(single.cl_isfixed, 0);
    tsn_coll_free(&single);
    std::free(one);

    // The element description of a LIST of SET of INTEGER: SET and INTEGER, one level apart.
    Coll nested(Type{SQLT_LIST, {Type{SQLT_SET, {Type{SQLT_INTEGER, {}}}}}});
    coll_typeinfo *ti = nullptr;
    ASSERT_EQ(tsn_coll_elem_typeinfo(nested.get(), &ti, 0), 0);
    ASSERT_EQ(ti->ti_count, 2);
    EXPECT_EQ(tsn_ti_entry(ti, 0)->type, SQLT_SET);
    EXPECT_EQ(tsn_ti_entry(ti, 1)->type, SQLT_INTEGER);
    EXPECT_EQ(tsn_ti_entry(ti, 1)->level_no - tsn_ti_entry(ti, 0)->level_no, 1);
    // The element description is a separate allocation that belongs to the caller.
    std::free(ti);
}

TEST(CollChanges, EdgeSequences)
{
    // Positions count from 1. An append ignores the position and a delete ignores the text; rc is
    // the code expected from the step, where 100 means that there is no such element.
    struct Step {
        char op;   // a append, i insert at, d delete at, u update at
        int at;
        const char *text;
        int rc;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<std::string> want;
    };
    // Each case starts from a, b, c. In the second, deleting element 2 leaves a, c, and inserting
    // at 2 puts x before c, which gives a, x, c.
    const std::vector<Case> cases = {
        {"delete the last, then append", {{'d', 3, "", 0}, {'a', 0, "d", 0}}, {"a", "b", "d"}},
        {"delete 2, insert at 2", {{'d', 2, "", 0}, {'i', 2, "x", 0}}, {"a", "x", "c"}},
        {"update an inserted element", {{'i', 1, "x", 0}, {'u', 1, "y", 0}}, {"y", "a", "b", "c"}},
        {"update then delete a data element", {{'u', 2, "q", 0}, {'d', 2, "", 0}}, {"a", "c"}},
        {"delete everything one by one", {{'d', 1, "", 0}, {'d', 1, "", 0}, {'d', 1, "", 0}}, {}},
        {"delete past the end", {{'d', 4, "", 100}}, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Coll list(kListOfText);
        for (const char *s : {"a", "b", "c"})
            ASSERT_EQ(append(list.get(), s), 0);
        // The three appends are folded into contiguous data first, so that the steps meet data
        // elements and logged changes side by side.
        ASSERT_EQ(tsn_coll_tuple(list.get()), 0);
        for (const Step &s : c.steps) {
            coll_cursor cur;
            // A fresh cursor for each step carries over no position and no pending delete; a
            // cursor that has just deleted would be refused a second delete with -9983.
            ASSERT_EQ(tsn_coll_open(list.get(), &cur), 0);
            std::vector<char> b = textBytes(s.text);
            int rc;
            if (s.op == 'a') {
                rc = tsn_coll_insert(list.get(), b.data(), static_cast<int>(b.size()), 0);
            } else {
                // When the position does not exist, the code of tsn_coll_pos is itself the result
                // of the step and no change is tried. That is how "delete past the end" gets its
                // 100.
                rc = tsn_coll_pos(list.get(), &cur, s.at);
                // The open, positioned cursor decides where the insert goes, not the number 1
                // passed as position: with the cursor on element 2, the new element becomes
                // element 2.
                if (rc == 0 && s.op == 'i')
                    rc = tsn_coll_insert(list.get(), b.data(), static_cast<int>(b.size()), 1);
                else if (rc == 0 && s.op == 'd')
                    rc = tsn_coll_delete(list.get(), &cur, 0);
                else if (rc == 0)
                    rc = tsn_coll_update(list.get(), &cur, b.data(), static_cast<int>(b.size()));
            }
            EXPECT_EQ(rc, s.rc) << s.op << s.at;
            tsn_coll_close(list.get(), &cur);
        }
        // The list is read here through its pending changes and once more after the rebuild; both
        // walks must give the same elements.
        EXPECT_EQ(texts(list.get()), c.want);
        coll_cursor probe;
        ASSERT_EQ(tsn_coll_open(list.get(), &probe), 0);
        EXPECT_EQ(tsn_coll_pos(list.get(), &probe, static_cast<int>(c.want.size()) + 1), 100);
        tsn_coll_close(list.get(), &probe);
        ASSERT_EQ(tsn_coll_tuple(list.get()), 0);
        // Rebuilding an emptied list leaves no data at all, not even the four-byte terminator.
        if (c.want.empty()) {
            EXPECT_EQ(list.get()->cl_data, nullptr);
            EXPECT_EQ(list.get()->cl_datalen, 0);
            EXPECT_EQ(list.get()->cl_len, 0);
            EXPECT_NE(list.get()->cl_flags & TSN_COLL_HASHED, 0u);
        } else {
            expectRebuiltTexts(list.get(), c.want);
        }
        EXPECT_EQ(texts(list.get()), c.want);
    }
}

TEST(CollChanges, CursorsFollowChangesOfOthers)
{
    Coll list(kListOfText);
    for (const char *s : {"a", "b", "c", "d"})
        ASSERT_EQ(append(list.get(), s), 0);
    coll_cursor first, third;
    ASSERT_EQ(tsn_coll_open(list.get(), &first), 0);
    ASSERT_EQ(tsn_coll_open(list.get(), &third), 0);
    ASSERT_EQ(tsn_coll_pos(list.get(), &third, 2), 0); // the next element is c
    ASSERT_EQ(tsn_coll_pos(list.get(), &first, 1), 0);
    // Another cursor on the same element stops a delete and an update.
    coll_cursor same;
    ASSERT_EQ(tsn_coll_open(list.get(), &same), 0);
    ASSERT_EQ(tsn_coll_pos(list.get(), &same, 1), 0);
    EXPECT_EQ(tsn_coll_delete(list.get(), &first, 0), -9981);
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call.
    EXPECT_EQ(tsn_coll_update(list.get(), &first, textBytes("z").data(), 2), -9982);
    tsn_coll_close(list.get(), &same);

    ASSERT_EQ(tsn_coll_delete(list.get(), &first, 0), 0);
    // The element in front of it is gone, so the cursor moves from 2 to 1 and still stands on b;
    // its next fetch therefore gives c.
    EXPECT_EQ(third.cur_elem, 1);
    // A second delete without a fetch in between is refused.
    EXPECT_EQ(tsn_coll_delete(list.get(), &first, 0), -9983);
    char *bytes = nullptr;
    int len = 0;
    // The deleting cursor returns the element that moved into its place, without a second advance.
    ASSERT_EQ(tsn_coll_next(list.get(), &first, &bytes, &len), 0);
    EXPECT_EQ(std::string(bytes + 1, 1), "b");
    ASSERT_EQ(tsn_coll_next(list.get(), &third, &(bytes = nullptr), &len), 0);
    EXPECT_EQ(std::string(bytes + 1, 1), "c");
    tsn_coll_close(list.get(), &first);
    tsn_coll_close(list.get(), &third);
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(CollChanges, ListInsertPositions)
{
    Coll list(kListOfText);
    for (const char *s : {"a", "b", "c"})
        ASSERT_EQ(append(list.get(), s), 0);
    // The 2 passed with x below is its length in bytes, the length byte and one character; the
    // last argument is the position.
    std::vector<char> x = textBytes("x");
    // Without a cursor: before element 2, and past the end an append.
    ASSERT_EQ(tsn_coll_insert(list.get(), x.data(), 2, 2), 0);
    ASSERT_EQ(tsn_coll_insert(list.get(), x.data(), 2, 9), 0);
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"a", "x", "b", "c", "x"}));
    // A position is only for a LIST.
    Coll multiset(Type{SQLT_MULTISET, {Type{SQLT_VARCHAR, {}}}});
    EXPECT_EQ(tsn_coll_insert(multiset.get(), x.data(), 2, 1), -9980);
    // A NULL value takes no change.
    multiset.get()->cl_flags |= TSN_COLL_ISNULL;
    EXPECT_EQ(tsn_coll_insert(multiset.get(), x.data(), 2, 0), -9976);
    // The fixed layout takes only elements of its size; NOT NULL elements refuse NULLs.
    Coll ints(Type{SQLT_LIST, {Type{SQLT_INTEGER | SQLT_NONULL, {}}}});
    // x has two bytes where an integer element needs four.
    EXPECT_EQ(tsn_coll_insert(ints.get(), x.data(), 2, 0), -9973);
    // INT32_MIN has the right size, so only its meaning as NULL can cause the refusal.
    std::vector<char> null = intBytes(INT32_MIN);
    EXPECT_EQ(tsn_coll_insert(ints.get(), null.data(), 4, 0), -9978);
}

TEST(CollChanges, RandomMixedChangesMatchTheModel)
{
    // The fixed seed gives the same sequence of changes in each run, so the round printed on a
    // failure can be reached again.
    std::mt19937 rng(20261214);
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "variable");
        Coll list(fixed ? kListOfInt : kListOfText);
        std::vector<int> model;
        auto bytesOf = [&](int v) { return fixed ? intBytes(v) : textBytes(std::to_string(v)); };
        // The walk ends at any nonzero code, so an error shows up as a vector shorter than the
        // model.
        auto walk = [&] {
            std::vector<int> out;
            coll_cursor c;
            tsn_coll_open(list.get(), &c);
            char *bytes = nullptr;
            int len = 0;
            while (tsn_coll_next(list.get(), &c, &(bytes = nullptr), &len) == 0)
                out.push_back(fixed ? ldlong(bytes) : std::stoi(std::string(bytes + 1, static_cast<size_t>(len - 1))));
            tsn_coll_close(list.get(), &c);
            return out;
        };
        for (int round = 0; round < 600; ++round) {
            const int op = static_cast<int>(rng() % 10);
            const int value = static_cast<int>(rng() % 100000);
            std::vector<char> b = bytesOf(value);
            const int blen = static_cast<int>(b.size());
            // Of ten draws, three append, two insert, three delete and two update, so the list
            // tends to grow. An empty model forces an append, because there is no element to
            // position on and the modulo below would divide by zero.
            if (op < 3 || model.empty()) {
                ASSERT_EQ(tsn_coll_insert(list.get(), b.data(), blen, 0), 0);
                model.push_back(value);
            } else {
                const int at = 1 + static_cast<int>(rng() % model.size());
                coll_cursor c;
                tsn_coll_open(list.get(), &c);
                ASSERT_EQ(tsn_coll_pos(list.get(), &c, at), 0);
                if (op < 5) {
                    // As the cursor stands on element at, the new element goes in front of it,
                    // which is index at - 1 in the model.
                    ASSERT_EQ(tsn_coll_insert(list.get(), b.data(), blen, 1), 0);
                    model.insert(model.begin() + at - 1, value);
                } else if (op < 8) {
                    ASSERT_EQ(tsn_coll_delete(list.get(), &c, 0), 0);
                    model.erase(model.begin() + at - 1);
                } else {
                    ASSERT_EQ(tsn_coll_update(list.get(), &c, b.data(), blen), 0);
                    model[static_cast<size_t>(at - 1)] = value;
                }
                tsn_coll_close(list.get(), &c);
            }
            ASSERT_EQ(list.get()->cl_cardinality, static_cast<int>(model.size()));
            if (round % 7 == 0) {
                ASSERT_EQ(walk(), model) << round;
            }
            // Up to fifty changes gather between two rebuilds, so the walks in between read
            // through a log of changes, and those right after a rebuild read the contiguous data.
            if (round % 50 == 49) {
                // The fixed layout knows its rebuilt length beforehand; the variable one counts its
                // offset table only at the rebuild.
                const int expectedLen = list.get()->cl_len;
                ASSERT_EQ(tsn_coll_tuple(list.get()), 0);
                if (fixed) {
                    EXPECT_EQ(list.get()->cl_datalen, expectedLen);
                }
                EXPECT_EQ(list.get()->cl_len, list.get()->cl_datalen);
                ASSERT_EQ(walk(), model) << round;
            }
        }
        ASSERT_EQ(walk(), model);
    }
}

TEST(CollChanges, DeleteAllAndUpdateByPosition)
{
    Coll list(kListOfInt);
    for (int v : {1, 2, 3}) {
        std::vector<char> b = intBytes(v);
        ASSERT_EQ(tsn_coll_insert(list.get(), b.data(), 4, 0), 0);
    }
    // The rebuild puts the integers into cl_data back to back, so element 2 can be read at byte 4
    // below.
    ASSERT_EQ(tsn_coll_tuple(list.get()), 0);
    std::vector<char> nine = intBytes(9);
    ASSERT_EQ(tsn_coll_update_pos(list.get(), 2, nine.data(), 4), 0);
    EXPECT_EQ(ldlong(list.get()->cl_data + 4), 9); // fixed size: in place
    EXPECT_EQ(tsn_coll_update_pos(list.get(), 2, nine.data(), 3), -9973);
    EXPECT_EQ(tsn_coll_update_pos(list.get(), 7, nine.data(), 4), 100);

    coll_cursor busy, mine;
    tsn_coll_open(list.get(), &busy);
    tsn_coll_open(list.get(), &mine);
    ASSERT_EQ(tsn_coll_pos(list.get(), &busy, 1), 0);
    // The last argument 1 asks for all elements to be deleted. A cursor standing on one of them
    // blocks that, even though it is not the cursor that deletes.
    EXPECT_EQ(tsn_coll_delete(list.get(), &mine, 1), -9981);
    tsn_coll_close(list.get(), &busy);
    ASSERT_EQ(tsn_coll_delete(list.get(), &mine, 1), 0);
    EXPECT_EQ(list.get()->cl_cardinality, 0);
    // Deleting everything drops the data at once, without a rebuild, and the deleting cursor stays
    // open and finds the end.
    EXPECT_EQ(list.get()->cl_data, nullptr);
    char *bytes = nullptr;
    int len = 0;
    EXPECT_EQ(tsn_coll_next(list.get(), &mine, &bytes, &len), 100);
    tsn_coll_close(list.get(), &mine);
}
