// Collection values on the wire: the value item of a BIND list byte for byte with short and long names,
// the identifier-length check of servers without long identifiers, and collection columns of fetched
// rows into collection host variables with the type check of described host variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/collection_support.h"
#include "tests/sqli/fetch_fixture.h"
#include "sqli/collections/collvar.h"
#include "sqli/protocol/requests.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using namespace colltest;
using scripted::Bytes;
using scripted::Wire;

constexpr uint8_t kLongNames = 0x20;

Bytes collectionWritten(scripted::Session &session)
{
    _iflushbuff(session.pipe());
    return session.peer().sent();
}

// One description entry in its wire form, names `width` bytes wide.
Wire wireEntry(int seqno, int level, int type, int length, int width, const std::string &name = "")
{
    std::string padded = name;
    padded.resize(static_cast<size_t>(width), '\0');
    Wire w;
    w.i16(seqno).i16(level).i16(0).i16(static_cast<int>(name.size())).raw(padded);
    w.i16(0).i16(type).i16(length).i32(0).i16(0).i16(0).zeros(static_cast<size_t>(width));
    w.i16(0).zeros(static_cast<size_t>(width)).i16(0).i32(0);
    return w;
}

TEST(CollectionWire, BindSendsTheValueWithItsDescription)
{
    struct Case {
        const char *name;
        bool longNames;
        int elementType, elementLength;
        tsn_literal element;
        std::string data;
        int32_t total;
    };
    const int32_t five = 5;
    const std::vector<Case> cases = {
        {"short names", false, SQLT_INTEGER, 4, lit(&five, SQLT_INTEGER, 4), std::string("\0\0\0\5", 4),
         26 + 2 * 84 + 12 + 4},
        {"long names", true, SQLT_INTEGER, 4, lit(&five, SQLT_INTEGER, 4), std::string("\0\0\0\5", 4),
         136 + 2 * 414 + 12 + 4},
        {"ten data bytes, long names", true, SQLT_CHAR, 10, text("abcdefghij"), "abcdefghij", 986},
        {"an odd length gets its pad", false, SQLT_CHAR, 3, text("abc"), "abc", 26 + 2 * 84 + 12 + 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Value list({{0, SQLT_LIST, 0, ""}, {1, c.elementType, c.elementLength, ""}});
        ASSERT_EQ(insert(list.get(), {c.element}), 0);
        scripted::Session session;
        if (c.longNames)
            session.set_capability(1, kLongNames);
        sqlvar_struct item = collection(list.get());
        ASSERT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
        const int width = c.longNames ? 128 : 18;
        Wire form;
        form.i32(0).i16(0).zeros(static_cast<size_t>(width)).i16(2);
        form.raw(wireEntry(1, 0, SQLT_LIST, 0, width)).raw(wireEntry(2, 1, c.elementType, c.elementLength, width));
        form.i32(0).i32(static_cast<int32_t>(c.data.size())).i32(static_cast<int32_t>(list.get()->cl_flags));
        form.raw(c.data);
        ASSERT_EQ(static_cast<int32_t>(form.bytes().size()), c.total);
        Wire expected;
        // The type word keeps the host variable's client-collection bit above the wire type 44.
        expected.i16(SQLI_BIND).i16(1).i16(SQLT_CLIENTCOLL | 44).i16(0).i16(0).i32(c.total).padded(std::string(
            reinterpret_cast<const char *>(form.bytes().data()), form.bytes().size()));
        EXPECT_EQ(scripted::hex(collectionWritten(session)), scripted::hex(expected));
    }
}

// A field name of 19 bytes is too long for a server without long identifiers: refused before anything is
// written; with long identifiers it is sent.
TEST(CollectionWire, LongNamesNeedAServerThatTakesThem)
{
    Value row({{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "abcdefghijklmnopqrs"}});
    const int32_t one = 1;
    tsn_literal records[] = {mark(SQLT_ROW), lit(&one, SQLT_INTEGER, 4), mark(TSN_LIT_CLOSE), end()};
    ASSERT_EQ(tsn_rc_construct(row.get(), nullptr, records, 0), 0);
    // The description keeps the name to the 18 bytes a program's description holds; make it 19.
    coll_typeentry *field = tsn_ti_entry(row.get()->cl_typeinfo, 1);
    std::memcpy(field->fieldname, "abcdefghijklmnopqrs", 19);
    field->fieldnmlen = 19;
    sqlvar_struct item = collection(row.get(), CTYPE_ROW);
    {
        scripted::Session session;
        EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), -253);
        EXPECT_TRUE(collectionWritten(session).empty());
    }
    {
        scripted::Session session;
        session.set_capability(1, kLongNames);
        EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
        EXPECT_FALSE(collectionWritten(session).empty());
    }
}

// Value records of collection types go the same way as host variables.
TEST(CollectionWire, ValueRecordsCarryTheirCollection)
{
    Value set({{0, SQLT_SET, 0, ""}, {1, SQLT_SMALLINT, 2, ""}});
    const int16_t seven = 7;
    ASSERT_EQ(insert(set.get(), {lit(&seven, CTYPE_SHORT, 2)}), 0);
    scripted::Session session;
    val_t value{};
    value.v_type = SQLT_SET;
    value.v_coll = *set.get();
    ASSERT_EQ(_sqs_vs(SQLI_BIND, 1, nullptr, &value, session.block()), 0);
    const Bytes sent = collectionWritten(session);
    const int32_t total = 26 + 2 * 84 + 12 + 2;
    ASSERT_GE(sent.size(), 12u);
    const std::string tail(sent.end() - 2, sent.end());
    EXPECT_EQ(tail, std::string("\0\7", 2));
    EXPECT_EQ(sent.size(), 2 + 2 + 2 + 2 + 2 + 2 + 4 + static_cast<size_t>(total));
}

class CollectionColumns : public fetchtest::FetchTest {};

// The stored form of a LIST of INTEGER holding n, as a row field carries it.
std::string listField(int32_t n)
{
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    EXPECT_EQ(insert(list.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    EXPECT_EQ(tsn_coll_tuple(list.get()), 0);
    std::string out(static_cast<size_t>(4 + 26 + 2 * 84 + 12 + list.get()->cl_len), '\0');
    stcollection(list.get(), out.data(), 0);
    return out;
}

TEST_F(CollectionColumns, FetchedIntoCollectionHostVariables)
{
    const std::string one = listField(41);
    const std::string two = listField(42);
    const std::string three = listField(43);
    const int size = static_cast<int>(one.size());
    sqcursor *cursor = open_cursor("lists", "select l from t", {{SQLT_LIST, 0}}, size);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(stmttest::kEot))
        .reply(Wire()
                   .raw(fetchtest::tuple(one))
                   .raw(fetchtest::tuple(two))
                   .raw(fetchtest::tuple(three))
                   .raw(stmttest::done_item())
                   .i16(stmttest::kEot));

    coll_t target{};
    int16_t ind = 9;
    std::vector<sqlvar_struct> items = {fetchtest::host(CTYPE_COLLECTION, &target, sizeof target, &ind)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(ind, 0);
    int32_t n = 0;
    sqlvar_struct in = collection(&target);
    sqlvar_struct out = host(CTYPE_INT, &n, 4);
    ASSERT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(n, 41);
    tsn_coll_free(&target);

    // A host variable described as a LIST of SMALLINT does not take it; a ROW host variable neither.
    Value shorts({{0, SQLT_LIST, 0, ""}, {1, SQLT_SMALLINT, 2, ""}});
    items = {fetchtest::host(CTYPE_COLLECTION, shorts.get(), sizeof(coll_t), &ind)};
    EXPECT_EQ(fetch(cursor, items), -1818);
    EXPECT_EQ(shorts.card(), 0);
    Value row({{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}});
    items = {fetchtest::host(CTYPE_ROW, row.get(), sizeof(coll_t), &ind)};
    EXPECT_EQ(fetch(cursor, items), -1818);
    EXPECT_TRUE(peer().done());
}

} // namespace

namespace {

class CollectionRelease : public stmttest::StmtTest {};

// A value the server holds is released there (RELCOLL); when the server refuses, the value stays.
TEST_F(CollectionRelease, AValueTheServerHoldsIsReleasedThere)
{
    coll_t *value = nullptr;
    ASSERT_EQ(tsn_cl_alloc(&value, nullptr), 0);
    value->cl_handle = 0x01020304;
    peer().expect(Wire().i16(105).i32(0x01020304).i16(stmttest::kEot)).reply(Wire().i16(stmttest::kEot));
    EXPECT_EQ(tsn_cl_dealloc(&value), 0);
    EXPECT_EQ(value, nullptr);

    ASSERT_EQ(tsn_cl_alloc(&value, nullptr), 0);
    value->cl_handle = 7;
    peer()
        .expect(Wire().i16(105).i32(7).i16(stmttest::kEot))
        .reply(Wire().i16(13).i16(-9810).i16(0).i16(0).str("").i16(stmttest::kEot));
    EXPECT_EQ(tsn_cl_dealloc(&value), -9810);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(peer().done());
    value->cl_handle = 0;
    EXPECT_EQ(tsn_cl_dealloc(&value), 0);
}

} // namespace
