// Records in the old, shorter layouts: statement records, sqlda descriptors with their items, value
// records and host-variable lists converted to the current layouts and back, over generated records of
// every type; the list that maps old copies back to their current records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "oldlayout.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqltypes.h"

namespace {

// Every SQL type code and host type code a record can carry.
std::vector<int16_t> everyType()
{
    std::vector<int16_t> types;
    for (int16_t t = 0; t < SQLT_NTYPES; ++t)
        types.push_back(t);
    // CTYPE_LAST is itself a code, so this range includes its end, while SQLT_NTYPES is a count
    // and stays outside the first range.
    for (int16_t t = CTYPE_FIRST; t <= CTYPE_LAST; ++t)
        types.push_back(t);
    return types;
}

// Makes a pointer that is never null and must never be followed. Setting bit 0 rules out zero, and
// the shift by four moves it to bit 4, so a random 0 becomes 0x10. The widening comes before the
// shift so that a 64-bit pointer keeps all the random bits.
template <typename T>
T *fake(std::mt19937 &random)
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(random() | 1u) << 4);
}

// Fills an old record with random values for one type code. The values depend on the order of the
// draws, so a field added in the middle changes every value after it. A field left out stays zero
// and is then hardly tested by the round trip.
sqcursor7 generatedRecord(std::mt19937 &random, int16_t type)
{
    sqcursor7 old{};
    old.linked = fake<sqcursor>(random);
    old.stmt_type = type;
    old.stmt_id = static_cast<int16_t>(random());
    // Bits 0x10000 and up do not fit the old word; its low bits carry over as they are.
    old.flags = static_cast<uint16_t>(random());
    old.ncols = static_cast<int16_t>(random());
    old.nin = static_cast<int16_t>(random());
    old.nout = static_cast<int16_t>(random());
    old.row_count = static_cast<int16_t>(random());
    old.row_size = static_cast<int16_t>(random());
    old.buffer_size = static_cast<int16_t>(random());  // negative ones widen with their sign
    old.in_vars = fake<sqlvar_struct>(random);
    old.out_vars = fake<sqlvar_struct>(random);
    old.cmd_text = fake<char *>(random);
    old.col_desc = fake<sqcoldesc>(random);
    old.name_area = fake<char>(random);
    old.buf_start = fake<char>(random);
    old.buf_pos = fake<char>(random);
    old.name = fake<char>(random);
    old.in_desc = fake<sqlda>(random);
    old.first_row = static_cast<int32_t>(random());
    old.last_row = static_cast<int32_t>(random());
    old.name_area_dbapi = fake<char>(random);
    // Keeps the state within 0 to 3 instead of using the full 16-bit range.
    old.defer_open_state = static_cast<int16_t>(random() % 4);
    old.saved_in_desc_name = fake<char>(random);
    old.saved_in_vars = fake<sqlda>(random);
    // Keeps bits 0 to 4 and bit 8. A bit that the conversions do not carry would be missing after
    // the round trip and fail its byte comparison.
    old.options = static_cast<uint16_t>(random() & 0x11F);
    return old;
}

// Converts each generated record forward, checks chosen fields, then converts back into a zeroed
// record and compares all bytes. The fixed seed makes a failure repeatable. The pointers lead
// nowhere, so both conversions have to carry them as plain values.
TEST(OldLayout, StatementRecordsSurviveOldToCurrentToOld)
{
    std::mt19937 random(20);
    for (int16_t type : everyType()) {
        SCOPED_TRACE(type);
        const sqcursor7 old = generatedRecord(random, type);
        sqcursor current{};
        current.nrettype = 3;  // fields without an old counterpart are left as they are
        copycurs7to9(&old, &current);
        EXPECT_EQ(current.buffer_size, old.buffer_size);
        // Only the low half is compared, because the upper half can hold flags that came from the
        // old options word, as the next two checks show.
        EXPECT_EQ(current.flags & 0xFFFF, old.flags);
        EXPECT_EQ((current.flags & SQC_PREPARED) != 0, (old.options & SQ7_OPT_PREPARED) != 0);
        EXPECT_EQ((current.flags & SQC_DEFPREP) != 0, (old.options & SQ7_OPT_DEFPREP) != 0);
        EXPECT_EQ(current.nrettype, 3);
        sqcursor7 back{};
        copycurs9to7(&current, &back);
        // A new field in sqcursor7 must be copied in both directions, or this comparison of the
        // whole record fails.
        EXPECT_EQ(std::memcmp(&back, &old, sizeof old), 0);
    }
}

// Takes one option at a time through both conversions, so a swapped or doubled mapping cannot hide
// behind another bit.
TEST(OldLayout, OptionBitsMapOneToOne)
{
    const struct {
        uint16_t old_bit;
        uint32_t current_bit;
    } bits[] = {{SQ7_OPT_REOPT, SQC_REOPT},           {SQ7_OPT_SERVERCLOSED, SQC_SERVERCLOSED},
                {SQ7_OPT_CLOSEDONCE, SQC_CLOSEDONCE}, {SQ7_OPT_PREPARED, SQC_PREPARED},
                {SQ7_OPT_AUTOFREE_NOW, SQC_AUTOFREE_NOW}, {SQ7_OPT_DEFPREP, SQC_DEFPREP}};
    for (const auto &bit : bits) {
        sqcursor7 old{};
        old.options = bit.old_bit;
        sqcursor current{};
        copycurs7to9(&old, &current);
        // The old flags word is zero here, so the whole current word must equal the one mapped
        // bit, with nothing else set.
        EXPECT_EQ(current.flags, bit.current_bit);
        sqcursor7 back{};
        back.options = SQ7_OPT_REOPT;  // bits already set in the old record stay
        copycurs9to7(&current, &back);
        // In the SQ7_OPT_REOPT row both operands are the same bit, so the expected value is just
        // that bit.
        EXPECT_EQ(back.options, bit.old_bit | SQ7_OPT_REOPT);
        // The mapped flags all lie above the low 16 bits; one that reached the old flags word
        // would show here.
        EXPECT_EQ(back.flags, 0);
    }
}

TEST(OldLayout, DescriptorsWithItemsOfEveryTypeSurviveTheRoundTrip)
{
    sqlitcb *block = CheckGlobInit();
    ASSERT_NE(block, nullptr);
    std::mt19937 random(7);
    const std::vector<int16_t> types = everyType();
    // Sized once and never grown, because old.sqlvar points into this storage until the end of the
    // test.
    std::vector<sqlvar7> items(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        sqlvar7 &v = items[i];
        v.sqltype = types[i];
        v.sqllen = static_cast<int16_t>(random());
        v.sqldata = fake<char>(random);
        v.sqlind = fake<int16_t>(random);
        v.sqlname = fake<char>(random);
        v.sqlitype = static_cast<int16_t>(random());
        v.sqlilen = static_cast<int16_t>(random());
        v.sqlidata = fake<char>(random);
    }
    sqlda7 old{};
    old.sqld = static_cast<int16_t>(items.size());
    old.sqlvar = items.data();
    // Copies the 18 characters without a terminator; the zeroed record already supplies the zero
    // that ends the name.
    std::memcpy(old.desc_name, "descriptor_name_18", 18);  // as long as a current name can be
    old.desc_occ = 12;

    sqlda *current = getda9fr7(&old, 1, block);
    ASSERT_NE(current, nullptr);
    // Converted with 1 as its second argument, the descriptor has its new item array noted in
    // old_in_items. The note stays until updateda7 clears it.
    EXPECT_EQ(block->old_in_items, current->sqlvar);
    EXPECT_NE(current->sqlvar[0].sqlflags & SQLVAR_RTALLOC, 0u);
    EXPECT_STREQ(current->desc_name, "descriptor_name_18");
    EXPECT_EQ(current->desc_next, nullptr);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(current->sqlvar[i].sqllen, items[i].sqllen) << "lengths widen with their sign";

    const std::vector<sqlvar7> original = items;
    // Wiping the items in place keeps old.sqlvar valid and ensures that a match can only come from
    // what updateda7 writes back.
    std::memset(items.data(), 0, items.size() * sizeof(sqlvar7));
    updateda7(current, &old, 1, 1, block);
    EXPECT_EQ(block->old_in_items, nullptr);
    EXPECT_EQ(std::memcmp(items.data(), original.data(), items.size() * sizeof(sqlvar7)), 0);
    EXPECT_EQ(std::string(old.desc_name), "descriptor_name_18");
}

// With a count of zero no item array is made, and updateda7 must then accept a descriptor whose
// sqlvar is null.
TEST(OldLayout, DescriptorWithoutItemsConvertsToOneWithoutAnItemArray)
{
    sqlitcb *block = CheckGlobInit();
    sqlda7 old{};
    sqlda *current = getda9fr7(&old, 0, block);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->sqld, 0);
    EXPECT_EQ(current->sqlvar, nullptr);
    updateda7(current, &old, 0, 1, block);
}

TEST(OldLayout, ItemArraysInUseAreKeptAndOthersFreed)
{
    sqlitcb *block = CheckGlobInit();
    sqlvar7 old[2] = {};
    old[0].sqltype = SQLT_CHAR;
    old[1].sqltype = SQLT_INTEGER;
    // The 0 makes the block note the array in old_out_items, where the descriptor test above
    // passes 1 and finds it in old_in_items.
    sqlvar_struct *kept = getvar9fr7(old, 2, 0, block);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(block->old_out_items, kept);
    kept[0].sqlflags |= SQLVAR_INUSE;
    freesqlvar(kept, kept);  // the slot's array stays, no longer in use
    EXPECT_EQ(kept[0].sqlflags & SQLVAR_INUSE, 0u);
    // With the in-use flag cleared and no slot array to match, this call frees the array, so kept
    // must not be read afterwards.
    freesqlvar(kept, nullptr);
    // Cleared by hand so that the control block does not keep a pointer to the freed array.
    block->old_out_items = nullptr;
    // This array lives on the stack, so an attempt to free it would be an invalid free.
    sqlvar_struct program[1] = {};
    freesqlvar(program, nullptr);  // not the runtime's: left alone
}

TEST(OldLayout, ValueRecordsCopyTheValueAreaTheirTypeUses)
{
    // The second column says how many leading bytes of the value area must arrive. For SQLT_DATE
    // these are bytes 0 to 3, holding 0x40 to 0x43, and everything from byte 4 on must be zero. A
    // 0 means that the area is not copied at all.
    const struct {
        int16_t type;
        size_t bytes;
    } cases[] = {
        {SQLT_SMALLINT, 4}, {SQLT_INTEGER, 4},  {SQLT_SMALLFLOAT, 4}, {SQLT_SERIAL, 4}, {SQLT_DATE, 4},
        {SQLT_DECIMAL, 22}, {SQLT_MONEY, 22},   {SQLT_DATETIME, 22},  {SQLT_INTERVAL, 22},
        {SQLT_BYTE, 56},    {SQLT_TEXT, 56},    {SQLT_NULL, 0},       {SQLT_INT8, 0},   {SQLT_LVARCHAR, 0},
        {SQLT_CHAR, 8},     {SQLT_FLOAT, 8},    {SQLT_VARCHAR, 8},    {CTYPE_INT, 4},   {CTYPE_CHAR, 8},
    };
    std::vector<val7_t> old(sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < old.size(); ++i) {
        old[i].v_type = cases[i].type;
        // Indicator and precision differ from row to row, so records copied to the wrong place are
        // noticed: row 3 has -3 and 9.
        old[i].v_ind = static_cast<int16_t>(-static_cast<int>(i));
        old[i].v_prec = static_cast<int16_t>(i * 3);
        // Every byte of the pattern is nonzero, which tells a copied byte from one left at zero.
        for (size_t b = 0; b < sizeof old[i].v_area; ++b)
            old[i].v_area[b] = static_cast<char>(0x40 + b);
    }
    val_t *current = getval9fr7(old.data(), static_cast<int>(old.size()));
    ASSERT_NE(current, nullptr);
    for (size_t i = 0; i < old.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(current[i].v_type, old[i].v_type);
        EXPECT_EQ(current[i].v_ind, old[i].v_ind);
        EXPECT_EQ(current[i].v_prec, old[i].v_prec);
        EXPECT_EQ(std::memcmp(current[i].v_area, old[i].v_area, cases[i].bytes), 0);
        for (size_t b = cases[i].bytes; b < sizeof current[i].v_area; ++b)
            ASSERT_EQ(current[i].v_area[b], 0) << "byte " << b;
    }
    // All the converted records sit in one allocation that belongs to the caller, so a single free
    // releases them.
    std::free(current);
}

TEST(OldLayout, HostVariableListsWidenTheQualifierAndEndWithAZeroRecord)
{
    int a = 0, b = 0;
    // No count is passed, so the null data pointer in the last entry ends the list. Its two 5s are
    // there to show that the closing record is written as zeros and not copied.
    const hostvar7 old[] = {{&a, 4, CTYPE_INT, -3, 9}, {&b, 10, CTYPE_CHAR, 0x7FFF, 1}, {nullptr, 0, 0, 5, 5}};
    hostvar9 *list = nullptr;
    ASSERT_EQ(copyhvar7to9(old, &list), 0);
    EXPECT_EQ(list[0].data, &a);
    // -3 must stay -3 in the wider field, which needs sign extension; 0x7FFF below covers the
    // largest positive 16-bit value.
    EXPECT_EQ(list[0].qualifier, -3);
    EXPECT_EQ(list[0].flags, 9);
    EXPECT_EQ(list[1].length, 10);
    EXPECT_EQ(list[1].qualifier, 0x7FFF);
    const hostvar9 zero{};
    EXPECT_EQ(std::memcmp(&list[2], &zero, sizeof zero), 0);
    std::free(list);
}

// Walks an old copy through its life: getcur7fr9 makes and registers it, getcur9 finds the current
// record from it, getcur9fr7 refreshes that record from it, and delfrcurlist removes the entry.
TEST(OldLayout, OldCopiesMapBackToTheirCurrentRecords)
{
    sqcursor current{};
    current.stmt_id = 17;
    current.flags = SQC_PREPARED | SQC_OPEN;
    sqcursor7 *old = getcur7fr9(&current);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(current.old_copy, old);
    EXPECT_EQ(old->stmt_id, 17);
    // SQC_OPEN sets no bit in the old options, so only the prepared bit appears.
    EXPECT_EQ(old->options, SQ7_OPT_PREPARED);
    EXPECT_EQ(getcur7fr9(&current), old) << "one old copy per record";
    EXPECT_EQ(getcur9(old), &current);

    old->stmt_id = 18;
    // Starts at -1, so a call that left it unwritten would match neither 0 nor 1.
    int created = -1;
    EXPECT_EQ(getcur9fr7(old, &created), &current);
    EXPECT_EQ(created, 0);
    // The change made in the old copy has reached the registered record, which was updated in
    // place and not replaced.
    EXPECT_EQ(current.stmt_id, 18);

    // A record that was never registered gets a new current record each time.
    sqcursor7 stranger{};
    stranger.stmt_id = 4;
    sqcursor *first = getcur9fr7(&stranger, &created);
    EXPECT_EQ(created, 1);
    sqcursor *second = getcur9fr7(&stranger, &created);
    EXPECT_EQ(created, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->stmt_id, 4);
    // The 1 repeats what created reported for these two records. Neither is used again after its
    // call.
    updatecur7(&stranger, first, 1, nullptr);
    updatecur7(&stranger, second, 1, nullptr);

    // Deleting the last entry drops the table; the next registration makes it again.
    EXPECT_EQ(delfrcurlist(old), old);
    EXPECT_EQ(getcur9(old), nullptr);
    EXPECT_EQ(delfrcurlist(old), nullptr);
    ASSERT_EQ(add2curlist(old, &current), 0);
    EXPECT_EQ(findfrcurlist(old), &current);
    EXPECT_EQ(delfrcurlist(old), old);
    std::free(old);
}

TEST(OldLayout, RemovingARecordFreesItsOldCopyAndStopsCopyBack)
{
    sqlitcb *block = CheckGlobInit();
    ASSERT_NE(block, nullptr);
    // The mark is kept in the control block, so one left by an earlier call would spoil the checks
    // below.
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_OLDCOPY_FREED);
    auto *current = static_cast<sqcursor *>(std::calloc(1, sizeof(sqcursor)));
    sqcursor7 *old = getcur7fr9(current);
    ASSERT_NE(old, nullptr);
    sqcursor7 program{};
    // The removal gets the address of current and can change it; this second pointer keeps the
    // address for the final free.
    sqcursor *owned = current;  // a record on no connection's list is emptied, not freed
    _sqremove_cursor(&current, block);
    EXPECT_NE(block->options & SQ_OPT_OLDCOPY_FREED, 0);
    EXPECT_EQ(getcur9(old), nullptr);
    sqcursor later{};
    later.stmt_id = 99;
    // The mark set by the removal makes this call skip the write and clears itself, so the same
    // call repeated below does write 99.
    updatecur7(&program, &later, 0, block);
    EXPECT_EQ(program.stmt_id, 0) << "nothing is written once the copy was freed";
    // The mark belonged to that call: the next call's record is written back.
    EXPECT_EQ(block->options & SQ_OPT_OLDCOPY_FREED, 0);
    updatecur7(&program, &later, 0, block);
    EXPECT_EQ(program.stmt_id, 99);
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_OLDCOPY_FREED);
    std::free(owned);
}

}  // namespace
