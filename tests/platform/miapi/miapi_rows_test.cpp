// Results of the client API on the engine: row descriptors before the first row, rows of each built-in
// type read column by column, the end of the rows, command names and SERIAL8 values, rows made by a
// program, and save sets keeping copies beyond their fetch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datetime.h"
#include "decimal.h"
#include "e2e/support/inprocess_runtime.h"
#include "int8.h"
#include "mi.h"
#include "mi_support.h"
#include "platform/miapi/savesets.h"

namespace {

// The fixture adds two column readers to the shared database suite, which supplies run and the
// connection conn_. Both go through mi_value and check the length it reports against the value
// obtained, so a test that compares plain C++ values also checks lengths along the way.
class MiRows : public mitest::OpenDatabaseSuite<MiRows> {
public:
    static constexpr const char *kDatabase = "mi_rows";

protected:
    // For character columns only, because the datum is taken as a pointer to an mi_lvarchar. The
    // converted C string is a separate allocation, so it is copied into the std::string and then
    // released with mi_free. Any result other than MI_NORMAL_VALUE, a null column or an error
    // alike, comes back as "(null)".
    std::string textOf(mi_row *row, int column)
    {
        MI_DATUM datum = nullptr;
        int length = -1;
        if (mi_value(row, column, &datum, &length) != MI_NORMAL_VALUE)
            return "(null)";
        char *copy = mi_lvarchar_to_string(static_cast<mi_lvarchar *>(datum));
        std::string text = copy;
        mi_free(copy);
        EXPECT_EQ(static_cast<int>(text.size()), length);
        return text;
    }

    // T has to match the column's binary form byte for byte: int16_t for a smallint, dec_t for a
    // decimal. The memcpy makes no demand on the alignment of the datum, but needs a trivially
    // copyable T. The checks are EXPECT, since gtest's ASSERT macros cannot be used in a function
    // that returns a value; when no datum arrives the caller gets the zeroed value.
    template <class T>
    T binaryOf(mi_row *row, int column)
    {
        MI_DATUM datum = nullptr;
        int length = -1;
        T value{};
        EXPECT_EQ(mi_value(row, column, &datum, &length), MI_NORMAL_VALUE) << column;
        EXPECT_EQ(length, static_cast<int>(sizeof value)) << column;
        if (datum != nullptr)
            std::memcpy(&value, datum, sizeof value);
        return value;
    }

};

TEST_F(MiRows, EveryBuiltInColumnTypeIsReadInItsBinaryForm)
{
    run("create table every (c char(5), v varchar(10), l lvarchar, s smallint, i integer, b boolean, "
        "f float, sf smallfloat, d decimal(8,2), m money(8,2), dt date, ts datetime year to second, "
        "iv interval day to minute, e int8)");
    run("insert into every values ('ab', 'xy ', 'long', -3, 70000, 't', 2.5, 0.25, 123.45, 9.5, "
        "'03/04/2024', '2024-03-04 05:06:07', '2 03:04', -9000000000)");
    // Only i is named, and it is given null, so the whole row is null. The descending order on i
    // then returns the row with 70000 first and this one second.
    run("insert into every (i) values (null)");
    ASSERT_EQ(mi_exec(conn_, "select * from every order by i desc", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_ROWS);
    // The descriptor is fetched while no row has been read yet, and its address is kept to be
    // compared with the one the first row carries.
    mi_row_desc *desc = mi_get_row_desc_without_row(conn_);
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(mi_column_count(desc), 14);
    // Columns are numbered from 0, so the fifth one, i, is 4 and ts is 11.
    EXPECT_STREQ(mi_column_name(desc, 4), "i");
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(desc, 11)), "datetime year to second");

    // Starting from 7 shows that mi_next_row itself stores the 0 expected after a good fetch.
    int error = 7;
    mi_row *row = mi_next_row(conn_, &error);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mi_get_row_desc(row), desc) << "the rows carry the descriptor told before them";
    // The char(5) value is padded with blanks to its declared width, giving length 5, while the
    // varchar keeps just the one trailing blank it was given.
    EXPECT_EQ(textOf(row, 0), "ab   ");
    EXPECT_EQ(textOf(row, 1), "xy ");
    EXPECT_EQ(textOf(row, 2), "long");
    EXPECT_EQ(binaryOf<int16_t>(row, 3), -3);
    EXPECT_EQ(binaryOf<int32_t>(row, 4), 70000);
    EXPECT_EQ(binaryOf<char>(row, 5), 1);
    EXPECT_EQ(binaryOf<double>(row, 6), 2.5);
    EXPECT_EQ(binaryOf<float>(row, 7), 0.25f);
    double d = 0;
    // Decimal and money both arrive as a dec_t. They are compared after conversion to double, with
    // a few units of rounding allowed because 123.45 has no exact binary form.
    dec_t number = binaryOf<dec_t>(row, 8);
    ASSERT_EQ(dectodbl(&number, &d), 0);
    EXPECT_DOUBLE_EQ(d, 123.45);
    number = binaryOf<dec_t>(row, 9);
    ASSERT_EQ(dectodbl(&number, &d), 0);
    EXPECT_DOUBLE_EQ(d, 9.5);
    // A date is a 32-bit day number; rjulmdy splits it into month, day and year, in that order.
    int32_t date = binaryOf<int32_t>(row, 10);
    int16_t mdy[3] = {};
    ASSERT_EQ(rjulmdy(date, mdy), 0);
    EXPECT_EQ(mdy[0], 3);
    EXPECT_EQ(mdy[1], 4);
    EXPECT_EQ(mdy[2], 2024);
    dtime_t stamp = binaryOf<dtime_t>(row, 11);
    char text[40] = {};
    ASSERT_EQ(dttoasc(&stamp, text), 0);
    EXPECT_STREQ(text, "2024-03-04 05:06:07");
    intrvl_t span = binaryOf<intrvl_t>(row, 12);
    ASSERT_EQ(intoasc(&span, text), 0);
    EXPECT_STREQ(text, "  2 03:04");
    tsn_int8_t big = binaryOf<tsn_int8_t>(row, 13);
    ASSERT_EQ(tsn_int8toasc(&big, text, sizeof text - 1), 0);
    // Only the first 11 characters are compared, the length of -9000000000, so whatever the
    // conversion leaves after the digits does not matter.
    EXPECT_EQ(std::string(text).substr(0, 11), "-9000000000");

    row = mi_next_row(conn_, &error);
    ASSERT_NE(row, nullptr);
    // The datum starts out non-null, so finding it null afterwards proves that mi_value cleared it
    // for the null column.
    MI_DATUM datum = &error;
    int length = -1;
    EXPECT_EQ(mi_value(row, 0, &datum, &length), MI_NULL_VALUE);
    EXPECT_EQ(datum, nullptr);
    // With 14 columns the valid numbers run from 0 to 13, so 14 and -1 lie just outside at either
    // end and give an error, not a null value.
    EXPECT_EQ(mi_value(row, 14, &datum, &length), MI_ERROR);
    EXPECT_EQ(mi_value(row, -1, &datum, &length), MI_ERROR);

    // A null row with error 0 means the end of the rows; the error value is what tells it from a
    // failed fetch.
    EXPECT_EQ(mi_next_row(conn_, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mi_get_result(conn_), MI_DML) << "the end of the rows finishes the command";
    EXPECT_EQ(mi_result_row_count(conn_), 2);
    EXPECT_STREQ(mi_result_command_name(conn_), "select");
    EXPECT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS);
    // Fetching again once all results are used up is still a quiet end, not an error.
    EXPECT_EQ(mi_next_row(conn_, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mi_query_finish(conn_), 0);
}

TEST_F(MiRows, FinishedCommandsTellTheirNameRowCountAndSerialValue)
{
    run("create table numbered (n serial8, t char(3))");
    EXPECT_STREQ(mi_result_command_name(conn_), "create table");
    tsn_int8_t serial{};
    char text[32] = {};
    // The insert leaves n out, so the engine generates it: 1 for the first row, 2 for the second.
    // Comparing one character is enough for these single-digit values.
    for (const char *expected : {"1", "2"}) {
        run("insert into numbered (t) values ('x')");
        EXPECT_STREQ(mi_result_command_name(conn_), "insert");
        EXPECT_EQ(mi_result_row_count(conn_), 1);
        ASSERT_EQ(mi_last_serial8(conn_, &serial), 0);
        ASSERT_EQ(tsn_int8toasc(&serial, text, 20), 0);
        EXPECT_EQ(std::string(text).substr(0, 1), expected);
    }
    run("update numbered set t = 'y'");
    EXPECT_STREQ(mi_result_command_name(conn_), "update");
    EXPECT_EQ(mi_result_row_count(conn_), 2);
    ASSERT_EQ(mi_last_serial8(conn_, &serial), 0);
    ASSERT_EQ(tsn_int8toasc(&serial, text, 20), 0);
    EXPECT_EQ(text[0], '0') << "a statement that made no SERIAL8 value tells 0";

    ASSERT_EQ(mi_exec(conn_, "select t from numbered", 0), 0);
    EXPECT_EQ(mi_result_command_name(conn_), nullptr) << "while the rows are pending nothing has finished";
    // Ends the select without a single row having been fetched.
    EXPECT_EQ(mi_query_finish(conn_), 0);
}

TEST_F(MiRows, SaveSetsKeepCopiesAfterTheNextFetchAndTheStatementsEnd)
{
    run("create table kept (i integer, t varchar(8))");
    run("insert into kept values (1, 'one')");
    run("insert into kept values (2, 'two')");
    mi_save_set *set = mi_save_set_create(conn_);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(mi_exec(conn_, "select i, t from kept order by i", 0), 0);
    int error = 0;
    // Each fetched row goes into the set before the next fetch, and the pointer kept is the one
    // the set returns, not the one mi_next_row gave.
    mi_row *first = mi_save_set_insert(set, mi_next_row(conn_, &error));
    mi_row *second = mi_save_set_insert(set, mi_next_row(conn_, &error));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mi_save_set_count(set), 2);
    EXPECT_EQ(mi_query_finish(conn_), 0);
    // With the statement finished and the table gone, the values read below can come only from
    // what the set holds.
    run("drop table kept");
    EXPECT_EQ(binaryOf<int32_t>(first, 0), 1);
    EXPECT_EQ(textOf(first, 1), "one");
    EXPECT_EQ(textOf(second, 1), "two");
    EXPECT_EQ(mi_column_count(mi_get_row_desc(second)), 2) << "the copy keeps its descriptor";
    EXPECT_EQ(mi_row_free(first), -1) << "a copy in a set goes with the set";
    EXPECT_EQ(mi_save_set_delete(first), 0);
    // Should both inserts have returned the same row, null is passed here so that it is not
    // deleted twice.
    EXPECT_EQ(mi_save_set_delete(first == second ? nullptr : second), 0);
    EXPECT_EQ(mi_save_set_count(set), 0);
    // Inserting null, which is what mi_next_row returns at the end of the rows, yields null.
    EXPECT_EQ(mi_save_set_insert(set, nullptr), nullptr);
    EXPECT_EQ(mi_save_set_destroy(set), 0);
}

// A save set that takes in a fetched row keeps it as it was fetched, and the statement goes on reading the
// following rows, whatever the set does with the row before the next fetch and whenever the statement ends.
TEST_F(MiRows, ARowASaveSetTakesInKeepsItsValuesWhateverComesNext)
{
    run("create table handed (i integer, t varchar(8))");
    for (int i = 1; i <= 5; ++i)
        run(std::string("insert into handed values (").append(std::to_string(i)).append(", 'r").append(std::to_string(i)).append("')").c_str());
    // What is done with each row after the set has taken it in and before the next fetch.
    enum class Then { Keep, DeleteAtOnce, DestroySetAtOnce, KeepInASecondSetOnly, FinishTheStatement };
    const struct {
        const char *what;
        Then then;
        // The number of rows the loop should see: all five, or one where the statement is finished
        // during the first round.
        int rowsRead;
    } cases[] = {
        {"every row kept", Then::Keep, 5},
        {"each row let go before the next fetch", Then::DeleteAtOnce, 5},
        {"the set destroyed before the next fetch", Then::DestroySetAtOnce, 5},
        {"a second set's copy kept, the first set's let go", Then::KeepInASecondSetOnly, 5},
        {"the statement finished with the row in the set", Then::FinishTheStatement, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mi_save_set *set = mi_save_set_create(conn_);
        mi_save_set *second = mi_save_set_create(conn_);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(mi_exec(conn_, "select i, t from handed order by i", 0), 0);
        // Pairs each row still held by a set with the key it was fetched under, so it can be
        // checked after the loop.
        std::vector<std::pair<mi_row *, int>> kept;
        int error = 0;
        int read = 0;
        while (mi_row *row = mi_next_row(conn_, &error)) {
            ++read;
            EXPECT_EQ(binaryOf<int32_t>(row, 0), read);
            // The refused free must leave the row intact, as it is inserted and read right after.
            EXPECT_EQ(mi_row_free(row), -1) << "a fetched row is its statement's";
            mi_row *saved = mi_save_set_insert(set, row);
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(textOf(saved, 1), std::string("r").append(std::to_string(read)));
            switch (c.then) {
            case Then::Keep:
            case Then::FinishTheStatement:
                kept.emplace_back(saved, read);
                break;
            case Then::DeleteAtOnce:
                EXPECT_EQ(mi_save_set_delete(saved), 0);
                break;
            case Then::DestroySetAtOnce:
                EXPECT_EQ(mi_save_set_destroy(set), 0);
                // A fresh set replaces the destroyed one, because the next round inserts into it
                // and the code after the loop counts and destroys it.
                set = mi_save_set_create(conn_);
                ASSERT_NE(set, nullptr);
                break;
            case Then::KeepInASecondSetOnly:
                // The fetched row enters the second set while the first still holds it; only then
                // is the first set's entry deleted, so the second one has to survive that.
                kept.emplace_back(mi_save_set_insert(second, row), read);
                ASSERT_NE(kept.back().first, nullptr);
                EXPECT_EQ(mi_save_set_delete(saved), 0);
                break;
            }
            // The loop then asks for one more row, gets null with error 0, and stops with read at
            // 1.
            if (c.then == Then::FinishTheStatement) {
                EXPECT_EQ(mi_query_finish(conn_), 0);
            }
        }
        EXPECT_EQ(error, 0);
        EXPECT_EQ(read, c.rowsRead);
        // Keeping every row gives 5 + 0 and the second-set case 0 + 5. Deleting at once or
        // destroying the set leaves 0, and finishing early leaves 1.
        EXPECT_EQ(mi_save_set_count(set) + mi_save_set_count(second), static_cast<int>(kept.size()));
        for (const auto &[row, key] : kept) {
            EXPECT_EQ(binaryOf<int32_t>(row, 0), key);
            EXPECT_EQ(textOf(row, 1), std::string("r").append(std::to_string(key)));
        }
        EXPECT_EQ(mi_save_set_destroy(set), 0);
        EXPECT_EQ(mi_save_set_destroy(second), 0);
    }
    run("drop table handed");
}

// A holder done with a fetched row it took in hands it back: the next row is fetched into it in place and
// the set keeps it, while copies made in other sets keep their own row, whichever columns were read.
TEST_F(MiRows, ARowHandedBackIsFetchedIntoInPlaceAndCopiesKeepTheirOwn)
{
    run("create table inplace (i integer, t varchar(8))");
    // The lengths go 5, 3, 7, 2, 1, so a row refilled in place has to take both longer and shorter
    // text than it held before.
    const std::vector<std::string> texts = {"three", "one", "seventy", "xy", "a"};
    for (size_t k = 0; k < texts.size(); ++k)
        run("insert into inplace values (" + std::to_string(k + 1) + ", '" + texts[k] + "')");
    mi_save_set *set = mi_save_set_create(conn_);
    mi_save_set *copies = mi_save_set_create(conn_);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(mi_exec(conn_, "select i, t from inplace order by i", 0), 0);
    mi_row *saved = nullptr;
    std::vector<std::pair<mi_row *, size_t>> copied;
    int error = 0;
    size_t read = 0;
    while (mi_row *row = mi_next_row(conn_, &error)) {
        SCOPED_TRACE(read);
        if (saved == nullptr) {
            EXPECT_EQ(tsn_mi_save_set_refetch(row), -1) << "a row no set holds is its statement's already";
            // In the first round only, the set takes in the row; later rounds get the same pointer
            // back from mi_next_row and insert nothing more, so the set's count stays at 1.
            saved = mi_save_set_insert(set, row);
            ASSERT_EQ(saved, row) << "a fetched row is taken in whole";
        } else {
            EXPECT_EQ(row, saved) << "the row handed back is fetched into in place";
        }
        EXPECT_EQ(mi_save_set_count(set), 1);
        EXPECT_EQ(binaryOf<int32_t>(row, 0), static_cast<int32_t>(read + 1));
        // Odd rows are copied before their text is read, even rows after.
        if (read % 2 == 0) {
            EXPECT_EQ(textOf(saved, 1), texts[read]);
        }
        copied.emplace_back(mi_save_set_insert(copies, saved), read);
        ASSERT_NE(copied.back().first, nullptr);
        // Making a copy must not disturb the original, so its text is read again whether or not it
        // was read before.
        EXPECT_EQ(textOf(saved, 1), texts[read]);
        EXPECT_EQ(tsn_mi_save_set_refetch(copied.back().first), -1) << "a copy is no statement's row";
        // This has to be the last use of the row in a round, since the next mi_next_row overwrites
        // its values.
        EXPECT_EQ(tsn_mi_save_set_refetch(saved), 0);
        ++read;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read, texts.size());
    EXPECT_EQ(tsn_mi_save_set_refetch(nullptr), -1);
    EXPECT_EQ(mi_save_set_count(set), 1) << "the last row handed back stays in the set";
    // Each copy is checked after the shared row has moved on: the third still reads 3 and
    // "seventy" although "xy" and "a" were fetched after it.
    for (const auto &[copy, k] : copied) {
        SCOPED_TRACE(k);
        EXPECT_EQ(binaryOf<int32_t>(copy, 0), static_cast<int32_t>(k + 1));
        EXPECT_EQ(textOf(copy, 1), texts[k]);
    }
    EXPECT_EQ(mi_save_set_destroy(set), 0);
    EXPECT_EQ(mi_save_set_destroy(copies), 0);
    run("drop table inplace");
}

TEST_F(MiRows, ARowMadeFromValuesReadsBackAsTheyWereGiven)
{
    run("create table made (i integer, s smallint, t char(4), d decimal(6,2))");
    // The table is empty; the select serves only to obtain a descriptor with the four column
    // types.
    ASSERT_EQ(mi_exec(conn_, "select * from made", 0), 0);
    mi_row_desc *desc = mi_get_row_desc_without_row(conn_);
    ASSERT_NE(desc, nullptr);
    mi_lvarchar *text = mi_string_to_lvarchar("abcd");
    dec_t number{};
    ASSERT_EQ(deccvdbl(12.5, &number), 0);
    // The integer and the smallint travel inside the MI_DATUM itself, widened through intptr_t,
    // while the text and the decimal are passed as pointers.
    MI_DATUM values[] = {reinterpret_cast<MI_DATUM>(static_cast<intptr_t>(-42)),
                         reinterpret_cast<MI_DATUM>(static_cast<intptr_t>(7)), text, &number};
    // The 1 marks s as null, so the 7 supplied for it is ignored and column 1 reads back as
    // MI_NULL_VALUE.
    mi_boolean nulls[] = {0, 1, 0, 0};
    mi_row *row = mi_row_create(conn_, desc, values, nulls);
    // Freed before the row is read, so the "abcd" checked below must be the row's own copy.
    mi_var_free(text);
    EXPECT_EQ(mi_query_finish(conn_), 0) << "the row keeps the descriptor beyond its statement";
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(mi_get_row_desc(row), desc);
    EXPECT_EQ(binaryOf<int32_t>(row, 0), -42);
    MI_DATUM datum = nullptr;
    int length = 0;
    EXPECT_EQ(mi_value(row, 1, &datum, &length), MI_NULL_VALUE);
    EXPECT_EQ(textOf(row, 2), "abcd");
    dec_t back = binaryOf<dec_t>(row, 3);
    double d = 0;
    ASSERT_EQ(dectodbl(&back, &d), 0);
    // Plain equality is enough, because 12.5 is exact in binary.
    EXPECT_EQ(d, 12.5);
    // A row the program made is its own to free, unlike fetched rows and rows in a save set, for
    // which mi_row_free returns -1.
    EXPECT_EQ(mi_row_free(row), 0);
    EXPECT_EQ(mi_row_create(conn_, nullptr, values, nulls), nullptr);
}

} // namespace
