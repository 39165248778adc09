// Stored and wire forms of collection values: round trips of generated nested values against the
// model, the exact bytes of the small forms, references, and the type text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/genlib/coll_model.h"
#include "collection.h"
#include "oslib/storedforms/byteorder.h"
#include "value.h"

using collmodel::Type;
using collmodel::Value;

namespace {

using FormBytes = std::vector<char>;

// The whole stored form of a value, total length first.
FormBytes storedForm(coll_t *coll, int longNames)
{
    // The name width enters the size four times for a value with one entry, once in the fixed part
    // and three times in the entry, so both sides must use the same longNames.
    const int width = longNames != 0 ? 128 : 18;
    const coll_typeinfo *ti = coll->cl_typeinfo != nullptr ? coll->cl_typeinfo : coll->cl_svr_typeinfo;
    // A NULL value, or one without a description, still takes the room of one entry in the form.
    const int entries = ti != nullptr && ti->ti_count > 0 && (coll->cl_flags & TSN_COLL_ISNULL) == 0 ? ti->ti_count : 1;
    // stcollection is given no buffer size, so this sum must match what it writes. The fill byte
    // makes a position the writer skips differ from a written zero.
    FormBytes out(static_cast<size_t>(4 + 8 + width + entries * (30 + 3 * width) + 12 + coll->cl_len), '\x5A');
    stcollection(coll, out.data(), longNames);
    // The leading word leaves out its own four bytes: a form of 126 bytes in all starts with 122.
    EXPECT_EQ(ldlong(out.data()), static_cast<int>(out.size()) - 4);
    return out;
}

} // namespace

TEST(CollForms, GeneratedNestedValuesRoundTrip)
{
    // The fixed seed makes each run generate the same values, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const Type t = collmodel::randomType(rng, 3);
        const Value v = collmodel::randomValue(rng, t, false);
        const std::string want = collmodel::canonical(t, v, true);
        SCOPED_TRACE(want);
        coll_t built{};
        ASSERT_EQ(collmodel::build(t, v, &built), 0);
        ASSERT_EQ(tsn_coll_tuple(&built), 0);
        Value back;
        // The value is read back before it is stored, so a fault in building shows up here and is
        // not taken for one in the stored form.
        ASSERT_TRUE(collmodel::read(t, &built, back));
        ASSERT_EQ(collmodel::canonical(t, back, true), want);
        ASSERT_EQ(tsn_coll_hash(&built), 0);
        for (int longNames : {0, 1}) {
            const FormBytes form = storedForm(&built, longNames);
            // Row-buffer form (with its length) and wire form (without) load the same value.
            for (int hasLength : {1, 0}) {
                coll_t loaded{};
                const char *src = form.data() + (hasLength != 0 ? 0 : 4);
                const int size = static_cast<int>(form.size()) - (hasLength != 0 ? 0 : 4);
                ASSERT_EQ(ldcollection_n(src, size, &loaded, hasLength, longNames, 1, nullptr), 0);
                EXPECT_EQ(loaded.cl_cardinality, built.cl_cardinality);
                ASSERT_TRUE(collmodel::read(t, &loaded, back));
                EXPECT_EQ(collmodel::canonical(t, back, true), want);
                // Equal values hash equally, and the form stores back byte for byte.
                ASSERT_EQ(tsn_coll_hash(&loaded), 0);
                EXPECT_EQ(loaded.cl_hashvalue, built.cl_hashvalue);
                // The forms are compared under the built value's flags, so this check says nothing
                // about the flags the load itself set.
                loaded.cl_flags = built.cl_flags;
                EXPECT_EQ(storedForm(&loaded, longNames), form);
                tsn_coll_free(&loaded);
            }
        }
        tsn_coll_free(&built);
    }
}

TEST(CollForms, ThroughTheValueRecord)
{
    const Type t{SQLT_LIST, {Type{SQLT_ROW, {Type{SQLT_INTEGER, {}}, Type{SQLT_VARCHAR, {}}}}}};
    Value v;
    // The rows are (0, ""), (1, "z") and (2, "zz"), so a zero-length VARCHAR passes through the
    // record too.
    for (int i = 0; i < 3; ++i)
        v.kids.push_back(Value{false, 0, "", {Value{false, i, "", {}}, Value{false, 0, std::string(static_cast<size_t>(i), 'z'), {}}}});
    val_t value{};
    value.v_type = SQLT_LIST;
    ASSERT_EQ(collmodel::build(t, v, &value.v_coll), 0);
    // rvaldata is not told the size of the buffer, so it has to be large enough for the whole form
    // beforehand.
    FormBytes row(4096);
    // The writer rebuilds the pending inserts before it stores.
    ASSERT_EQ(rvaldata(&value, row.data(), SQLT_LIST, 0), 0);
    // No tsn_coll_tuple call was made in this test, so the missing change log shows that rvaldata
    // did the rebuild on the caller's object itself.
    EXPECT_EQ(value.v_coll.cl_log, nullptr);
    val_t back{};
    ASSERT_EQ(rdataval(row.data(), SQLT_LIST, 0, &back), 0);
    EXPECT_EQ(back.v_ind, 0);
    Value read;
    ASSERT_TRUE(collmodel::read(t, &back.v_coll, read));
    EXPECT_EQ(collmodel::canonical(t, read, true), collmodel::canonical(t, v, true));
    tsn_coll_free(&back.v_coll);
    tsn_coll_free(&value.v_coll);
}

TEST(CollForms, NullFormAndSizes)
{
    coll_t null{};
    null.cl_flags = TSN_COLL_ISNULL;
    for (int longNames : {0, 1}) {
        const FormBytes form = storedForm(&null, longNames);
        // With long names the fixed part is 8 + 128 = 136 and the one entry 30 + 3 * 128 = 414,
        // together 550. With short names they are 26 and 84, together 110. No data follows the 12
        // bytes.
        EXPECT_EQ(ldlong(form.data()), longNames != 0 ? 550 + 12 : 110 + 12);
        coll_t loaded{};
        ASSERT_EQ(ldcollection_n(form.data(), static_cast<int>(form.size()), &loaded, 1, longNames, 1, nullptr), 0);
        EXPECT_NE(loaded.cl_flags & TSN_COLL_ISNULL, 0u);
        tsn_coll_free(&loaded);
    }
    // One INTEGER entry with short names: 26 + 84 + 12 + n.
    coll_typeinfo *ti = collmodel::typeinfoOf(Type{SQLT_INTEGER, {}});
    coll_t one{};
    ASSERT_EQ(tsn_coll_init(&one, ti, 1, nullptr, 0), 0);
    one.cl_len = 4;
    // 26 is 8 + 18 and 84 is 30 + 3 * 18, so with cl_len at 4 the length word reads 126.
    EXPECT_EQ(ldlong(storedForm(&one, 0).data()), 26 + 84 + 12 + 4);
    tsn_coll_free(&one);
    std::free(ti);
}

TEST(CollForms, LoadingTurnsWellKnownUdtsIntoBuiltInTypes)
{
    const Type t{SQLT_SET, {Type{SQLT_UDTVAR, {}}}};
    coll_typeinfo *ti = collmodel::typeinfoOf(t);
    coll_t coll{};
    for (const auto &[xid, type] : {std::pair{5, SQLT_BOOLEAN}, std::pair{1, SQLT_LVARCHAR}, std::pair{9, SQLT_UDTVAR}}) {
        // All three rounds share one description, so xid and type are both set again before each
        // store.
        tsn_ti_entry(ti, 1)->xid = xid;
        // The not-null bit shares the type word, and the conversion must change the type under it
        // without losing it.
        tsn_ti_entry(ti, 1)->type = SQLT_UDTVAR | SQLT_NONULL;
        ASSERT_EQ(tsn_coll_init(&coll, ti, 0, nullptr, 0), 0);
        const FormBytes form = storedForm(&coll, 1);
        coll_t loaded{};
        ASSERT_EQ(ldcollection_n(form.data(), static_cast<int>(form.size()), &loaded, 1, 1, 1, nullptr), 0);
        const coll_typeentry *e = tsn_ti_entry(loaded.cl_svr_typeinfo, 1);
        EXPECT_EQ(e->type, type | SQLT_NONULL) << xid;
        // A converted entry has its xid cleared, since a built-in type needs none; the unknown xid
        // 9 stays as it was, along with its type.
        EXPECT_EQ(e->xid, type == SQLT_UDTVAR ? xid : 0);
        tsn_coll_free(&loaded);
    }
    std::free(ti);
}

TEST(CollForms, ShortFormNeedsTheCallersDescription)
{
    coll_typeinfo *ti = collmodel::typeinfoOf(Type{SQLT_LIST, {Type{SQLT_INTEGER, {}}}});
    const char form[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 9};
    coll_t coll{};
    // This form has neither a leading total nor a description, so the element type comes from ti
    // alone. Eight bytes of data at four per INTEGER give a cardinality of 2.
    ASSERT_EQ(ldcollection_n(form, sizeof form, &coll, 0, 0, 2, ti), 0);
    EXPECT_EQ(coll.cl_cardinality, 2);
    EXPECT_EQ(coll.cl_svr_typeinfo, ti);
    EXPECT_EQ(coll.cl_flags & TSN_COLL_OWNTYPE, 0u); // the caller keeps its description
    // Since the value does not own ti, this leaves the description usable for the next load, and
    // the test frees it at the end.
    tsn_coll_free(&coll);
    char noType[] = {0, 0, 0, 1, 0, 0, 0, 0};
    // A first word of 1 is refused even though a description is passed along.
    EXPECT_EQ(ldcollection_n(noType, sizeof noType, &coll, 0, 0, 2, ti), -1815);
    std::free(ti);
}

TEST(CollForms, TruncatedOrInconsistentFormsAreRefusedAndLeaveTheTarget)
{
    const Type t{SQLT_LIST, {Type{SQLT_VARCHAR, {}}}};
    Value v{false, 0, "", {Value{false, 0, "ab", {}}, Value{false, 0, "c", {}}}};
    coll_t built{};
    ASSERT_EQ(collmodel::build(t, v, &built), 0);
    ASSERT_EQ(tsn_coll_tuple(&built), 0);
    const FormBytes form = storedForm(&built, 0);
    coll_t target{};
    ASSERT_EQ(ldcollection_n(form.data(), static_cast<int>(form.size()), &target, 1, 0, 1, nullptr), 0);
    // This copies the struct with its pointers, so the memcmp below also catches a failed load
    // that swapped or cleared the target's buffers.
    const coll_t before = target;
    // The cuts start at 0 and move in steps of 7, so they fall in the length word, the description
    // and the data.
    for (size_t cut = 0; cut < form.size(); cut += 7) {
        EXPECT_NE(ldcollection_n(form.data(), static_cast<int>(cut), &target, 1, 0, 1, nullptr), 0) << cut;
        EXPECT_EQ(std::memcmp(&before, &target, sizeof target), 0);
    }
    // A data length beyond the stated total, and an offset table without its terminator.
    FormBytes bad = form;
    stlong(ldlong(bad.data() + bad.size() - 4 - built.cl_len - 8) + 100, bad.data() + bad.size() - built.cl_len - 8);
    EXPECT_EQ(ldcollection_n(bad.data(), static_cast<int>(bad.size()), &target, 1, 0, 1, nullptr), -9986);
    bad = form;
    // Two elements end the data with three four-byte words, the terminator and two offsets, so the
    // terminator starts 12 bytes before the end.
    stlong(0, bad.data() + bad.size() - 4 * 3);
    EXPECT_EQ(ldcollection_n(bad.data(), static_cast<int>(bad.size()), &target, 1, 0, 1, nullptr), -9986);
    // An element whose offsets point outside the data loads, but reads as an error.
    bad = form;
    stlong(1000, bad.data() + bad.size() - 8);
    // The load checks the terminator but not each offset. Because it succeeds, it replaces the
    // value that the refused loads had left in target.
    ASSERT_EQ(ldcollection_n(bad.data(), static_cast<int>(bad.size()), &target, 1, 0, 1, nullptr), 0);
    coll_cursor c;
    tsn_coll_open(&target, &c);
    char *bytes = nullptr;
    int len = 0;
    EXPECT_EQ(tsn_coll_next(&target, &c, &bytes, &len), -9986);
    tsn_coll_close(&target, &c);
    tsn_coll_free(&target);
    tsn_coll_free(&built);
}

TEST(CollForms, NestedReferences)
{
    alignas(8) char buf[64];
    // The fill value makes bytes that a call leaves alone stand out from the zeros and ones it
    // writes.
    std::memset(buf, 0x77, sizeof buf);
    EXPECT_EQ(tsn_coll_null(buf + 5), buf + 5);
    EXPECT_EQ(std::string(buf + 5, 3), std::string("\0\1\1", 3));
    // The answer is 0 for a NULL element and -1 for one that holds a value, as the check on the
    // reference further down shows.
    EXPECT_EQ(tsn_coll_elem_is_null(buf + 5, 3, SQLT_SET), 0);

    // The by-reference form at an 8-aligned address: pos 8, 24 bytes.
    const Type t{SQLT_SET, {Type{SQLT_INTEGER, {}}}};
    Value v{false, 0, "", {Value{false, 4, "", {}}, Value{false, 5, "", {}}}};
    coll_t coll{};
    ASSERT_EQ(collmodel::build(t, v, &coll), 0);
    ASSERT_EQ(tsn_coll_tuple(&coll), 0);
    ASSERT_EQ(tsn_coll_set_nested_coll(&coll, buf), 0);
    // The length word leaves out its own two bytes and counts 6 padding bytes, 8 for kind and
    // hash, and the data length. Two INTEGERs take 8 bytes, so it reads 22, for 24 in all.
    EXPECT_EQ(ldint(buf), 8 + coll.cl_datalen + 6);
    EXPECT_EQ(std::string(buf + 2, 6), std::string(6, '\0'));
    EXPECT_EQ(ldlong(buf + 8), TSN_REF_POINTER);
    EXPECT_EQ(static_cast<uint32_t>(ldlong(buf + 12)), coll.cl_hashvalue);
    char *pointer = nullptr;
    std::memcpy(&pointer, buf + 16, sizeof pointer);
    // The reference shares the collection's data and does not copy it, so coll must stay alive and
    // unchanged while buf is in use.
    EXPECT_EQ(pointer, coll.cl_data);
    EXPECT_EQ(tsn_coll_elem_is_null(buf, 24, SQLT_SET), -1);

    // Copied inline at every alignment, and back into an object.
    for (int shift = 0; shift < 8; ++shift) {
        alignas(8) char inl[64];
        const int size = collcopy(buf, inl + shift, nullptr, 0, TSN_REF_INLINE);
        // The content starts at the first offset of at least 3 that makes shift + pos a multiple
        // of 8. Shift 0 gives 11 - 3 = 8, shift 5 gives 3, and shift 6 gives 11 - 1 = 10, which is
        // address 16.
        const int pos = (shift + 3) % 8 == 0 ? 3 : 11 - (shift + 3) % 8;
        EXPECT_EQ(size, pos + 8 + coll.cl_datalen) << shift;
        coll_t copy{};
        ASSERT_EQ(tsn_coll_init(&copy, coll.cl_svr_typeinfo, 0, nullptr, 0), 0);
        ASSERT_EQ(tsn_coll_put_coll(&copy, inl + shift), 0);
        EXPECT_EQ(copy.cl_cardinality, 2);
        EXPECT_EQ(copy.cl_hashvalue, coll.cl_hashvalue);
        EXPECT_EQ(std::memcmp(copy.cl_data, coll.cl_data, static_cast<size_t>(coll.cl_datalen)), 0);
        // The description was borrowed from coll, so the pointer is dropped before the free and
        // coll keeps it for the next shift.
        copy.cl_svr_typeinfo = nullptr;
        tsn_coll_free(&copy);
    }
    // A reference of an unknown kind, or an object kind without a description.
    alignas(8) char odd[32] = {0, 20, 0};
    stlong(0x40, odd + 8);
    // The target lies past the first 24 bytes of buf, so the good reference there is still whole
    // for the next check.
    EXPECT_EQ(collcopy(odd, buf + 32, nullptr, 0, TSN_REF_INLINE), -9875);
    EXPECT_EQ(collcopy(buf, odd, nullptr, 0, TSN_REF_OBJECT), -9875);
    // coll is freed last, because the reference in buf points into its data.
    tsn_coll_free(&coll);
}

TEST(CollForms, TypeText)
{
    struct Case {
        Type type;
        // For DECIMAL the high byte is the precision and the low byte the scale: 0x0A02 gives
        // (10,2), while in 0x10FF the low byte 0xFF means no scale, so only 16 is printed.
        int16_t length; // of entry 1
        int16_t flags;  // added to entry 1's type
        const char *text;
    };
    const Type row{SQLT_ROW, {Type{SQLT_INTEGER, {}}, Type{SQLT_LIST, {Type{SQLT_VARCHAR, {}}}}}};
    const std::vector<Case> cases = {
        {Type{SQLT_SET, {Type{SQLT_INTEGER, {}}}}, 4, SQLT_NONULL, "set(integer not null)"},
        {Type{SQLT_LIST, {Type{SQLT_DECIMAL, {}}}}, 0x10FF, 0, "list(decimal(16))"},
        {Type{SQLT_MULTISET, {Type{SQLT_DECIMAL, {}}}}, 0x0A02, 0, "multiset(decimal(10,2))"},
        {row, 4, 0, "row(f1 integer, f2 list(varchar(20)))"},
    };
    for (const Case &c : cases) {
        coll_typeinfo *ti = collmodel::typeinfoOf(c.type);
        tsn_ti_entry(ti, 1)->length = c.length;
        // The flag is added with OR, so the base type set by typeinfoOf stays in the same word.
        tsn_ti_entry(ti, 1)->type = static_cast<int16_t>(tsn_ti_entry(ti, 1)->type | c.flags);
        char *text = nullptr;
        ASSERT_EQ(tsn_cltypetostr(ti, 0, &text), 0);
        EXPECT_STREQ(text, c.text);
        // The text is allocated for the caller, who has to free it separately from the
        // description.
        std::free(text);
        std::free(ti);
    }
    char *text = nullptr;
    EXPECT_EQ(tsn_cltypetostr(nullptr, 0, &text), -1);
}

TEST(CollForms, VariableLengthAndAlignedUdtForms)
{
    char out[16];
    studt(out, nullptr, 0, 1);
    // A NULL still writes the full five-byte head, an indicator of 1 and a zero length. For "abc"
    // the indicator is 0, the length is 3 and the bytes follow.
    EXPECT_EQ(std::string(out, 5), std::string("\1\0\0\0\0", 5));
    studt(out, "abc", 3, 0);
    EXPECT_EQ(std::string(out, 8), std::string("\0\0\0\0\3abc", 8));

    alignas(8) char row[32];
    val_t v{};
    v.v_type = SQLT_UDTVAR;
    v.v_data = const_cast<char *>("xyz");
    v.v_len = 3;
    v.v_align = 8;
    // The offset counts from the start of the field, not of the row: row + 1 plus 7 is row + 8,
    // the first address that is a multiple of 8 with room for the head.
    EXPECT_EQ(udt_tup_off(&v, row + 1), 7);
    // The 10 bytes are the offset 7 plus 3 bytes of data, and the length word holds 8 because it
    // leaves out its own two bytes.
    EXPECT_EQ(udtstore(&v, row + 1), 10);
    EXPECT_EQ(ldint(row + 1), 8);
    EXPECT_EQ(std::string(row + 8, 3), "xyz");
    v.v_type = SQLT_UDTFIXED;
    v.v_ind = -1;
    // A NULL of the fixed type is the indicator byte alone, whatever v_len says.
    EXPECT_EQ(udtstore(&v, row), 1);
    EXPECT_EQ(row[0], 1);
}

// A value replaced under an open cursor (a fetch into a host variable whose collection cursor is still
// open, an attached reference, a copy) frees the data and change log the cursor stood on: the cursor
// then walks the new value from its start.
TEST(CollForms, ReplacingAValueRewindsItsOpenCursors)
{
    const Type t{SQLT_LIST, {Type{SQLT_VARCHAR, {}}}};
    const auto text = [](const char *s) { return Value{false, 0, s, {}}; };
    const Value oldValue{false, 0, "", {text("a"), text("b"), text("c")}};
    const Value newValue{false, 0, "", {text("x"), text("yy")}};
    enum Replace { kLoad, kAttach, kCopy };
    for (const Replace how : {kLoad, kAttach, kCopy}) {
        SCOPED_TRACE(how);
        coll_t target{};
        coll_t source{};
        ASSERT_EQ(collmodel::build(t, oldValue, &target), 0);
        ASSERT_EQ(tsn_coll_tuple(&target), 0);
        ASSERT_EQ(collmodel::build(t, newValue, &source), 0);
        ASSERT_EQ(tsn_coll_tuple(&source), 0);
        // The cursor stands in the contiguous data, another on a change-log entry.
        coll_cursor inData;
        coll_cursor onLog;
        ASSERT_EQ(tsn_coll_open(&target, &inData), 0);
        ASSERT_EQ(tsn_coll_open(&target, &onLog), 0);
        char *bytes = nullptr;
        int len = 0;
        // Two steps leave this cursor on the second element, so if it kept its place it would miss
        // "x" in the new value.
        ASSERT_EQ(tsn_coll_next(&target, &inData, &bytes, &len), 0);
        ASSERT_EQ(tsn_coll_next(&target, &inData, &bytes, &len), 0);
        ASSERT_EQ(tsn_coll_next(&target, &onLog, &bytes, &len), 0);
        // A VARCHAR element starts with its length byte, so "zz" is passed as three bytes.
        const char upd[] = {2, 'z', 'z'};
        ASSERT_EQ(tsn_coll_update(&target, &onLog, const_cast<char *>(upd), sizeof upd), 0);
        ASSERT_NE(target.cl_log, nullptr);
        // References are attached to values without pending changes.
        if (how == kAttach) {
            // This rebuild also happens under the open cursors and removes the change-log entry
            // that onLog stood on.
            ASSERT_EQ(tsn_coll_tuple(&target), 0);
        }

        alignas(8) char ref[32];
        switch (how) {
        case kLoad: {
            // form ends with this case, but target is read after the switch, so the loaded value
            // must not depend on these bytes.
            const FormBytes form = storedForm(&source, 0);
            ASSERT_EQ(ldcollection_n(form.data(), static_cast<int>(form.size()), &target, 1, 0, 1, nullptr), 0);
            break;
        }
        case kAttach:
            // ref holds a pointer into the data of source, which therefore stays alive until both
            // cursors have been walked.
            ASSERT_EQ(tsn_coll_set_nested_coll(&source, ref), 0);
            ASSERT_EQ(tsn_coll_put_coll(&target, ref), 0);
            break;
        case kCopy:
            ASSERT_EQ(tsn_coll_copy(&target, &source), 0);
            break;
        }
        for (coll_cursor *c : {&inData, &onLog}) {
            std::vector<std::string> seen;
            int rc;
            // The appended text leaves out the length byte: "yy" arrives as 3 bytes, so 2 are
            // kept.
            while ((rc = tsn_coll_next(&target, c, &(bytes = nullptr), &len)) == 0)
                seen.emplace_back(bytes + 1, static_cast<size_t>(len - 1));
            // 100 is the end of the collection; any other code would mean that the walk stopped on
            // an error.
            EXPECT_EQ(rc, 100);
            EXPECT_EQ(seen, (std::vector<std::string>{"x", "yy"}));
            EXPECT_EQ(tsn_coll_close(&target, c), 0);
        }
        tsn_coll_free(&target);
        tsn_coll_free(&source);
    }
}
