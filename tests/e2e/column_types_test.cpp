// End-to-end tests of every column kind of the demonstration database through the runtime and the pipe
// engine: a table filled through an insert cursor and read back through host variables, through a
// described sqlda and through a named SQL descriptor, every value compared with what was generated; and
// TEXT and BYTE values of 0 bytes, 1 byte and several megabytes through each kind of locator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "e2e/e2e_fixture.h"
#include "e2e/support/blob_locators.h"
#include "e2e/support/column_rows.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

// These counts bound every loop and lookup in the tests. With 3000 rows and a flush after row
// 1000, the insert cursor is emptied once on request while 2000 rows are still to come. The text
// "3000|1|3000" in the first test repeats the row count as a literal, so the two have to change
// together.
constexpr int32_t kRowCount = 3000;
constexpr int32_t kFlushAfter = 1000;
// The ORDER BY matters as much as the columns: the tests pair the nth fetched row with rows_[n -
// 1], which holds only while rows arrive in id order.
const std::string kSelectKinds = std::string(" select ") + kKindsColumns + " from kinds order by id";

// What DESCRIBE tells of each column of the table.
struct DescribedColumn {
    const char *name;
    int type;
    // What this holds depends on the type. DECIMAL and MONEY pack precision and scale into it,
    // DATETIME and INTERVAL carry their qualifier, and VARCHAR carries the reserved size in the
    // high byte and the maximum in the low byte. The plain number types give their size in bytes.
    int32_t length;
};
// The order is the order of the select list, as the tests match entry i with described item i, or
// with descriptor item i + 1. For amount, PRECMAKE(14, 4) is 14 * 256 + 4 = 3588, from which
// PRECTOT gives back 14 and PRECDEC gives 4.
constexpr std::array<DescribedColumn, kKindsColumnCount> kDescribed = {{
    {"id", SQLT_SERIAL, 4},
    {"c", SQLT_CHAR, kCharLength},
    {"d", SQLT_DATE, 4},
    {"amount", SQLT_DECIMAL, PRECMAKE(14, 4)},
    {"price", SQLT_MONEY, PRECMAKE(8, 2)},
    {"stamp", SQLT_DATETIME, kStampQualifier},
    {"span", SQLT_INTERVAL, kSpanQualifier},
    {"small", SQLT_SMALLINT, 2},
    {"whole", SQLT_INTEGER, 4},
    {"notes", SQLT_TEXT, 56},
    {"picture", SQLT_BYTE, 56},
    {"label", SQLT_VARCHAR, (4 << 8) | kVarcharMax},
}};

// The host variables of one row of the table, in column order, and the row they hold.
struct HostRow {
    int32_t id = 0;
    // One byte longer than the column, for the terminating zero. read() makes a std::string from
    // the bare array and relies on that zero being there.
    char c[kCharLength + 1] = {};
    int32_t d = 0;
    dec_t amount{};
    dec_t price{};
    dtime_t stamp{};
    intrvl_t span{};
    int16_t small = 0;
    int32_t whole = 0;
    BlobLocator notes;
    BlobLocator picture;
    char label[kVarcharMax + 1] = {};
    // Indexed by column position, id included, so the slot of notes is 9, of picture 10 and of
    // label 11. The tests use these same numbers directly.
    std::array<int16_t, kKindsColumnCount> indicators{};

    // Clears the variables for the next fetch; the DATETIME and INTERVAL variables ask for the columns'
    // qualifiers, the locators for memory the runtime allocates.
    void clear(const std::string &folder)
    {
        // Wiping the buffers keeps the previous row's value from passing as this row's when a
        // fetch leaves a variable untouched.
        std::memset(c, 0, sizeof c);
        std::memset(label, 0, sizeof label);
        amount = price = dec_t{};
        stamp = dtime_t{};
        // The zeroed structure would have qualifier 0, so the wanted one has to be set after the
        // reset. A caller that wants the column's own qualifier sets this field back to 0 after
        // clear().
        stamp.dt_qual = kStampQualifier;
        span = intrvl_t{};
        span.in_qual = kSpanQualifier;
        indicators.fill(0);
        BlobLocator::forReceiving(notes, LocatorKind::Memory, folder, "notes");
        BlobLocator::forReceiving(picture, LocatorKind::Memory, folder, "picture");
    }

    // The variables as items: (host type, data, length) in column order, with the indicators or without.
    // A DATETIME or INTERVAL variable's length is the qualifier it wants; with columnQualifiers it is 0,
    // which takes the column's.
    std::vector<sqlvar_struct> items(bool withIndicators, bool columnQualifiers = false)
    {
        // The items point straight into this object, so it must stay where it is and stay alive
        // for as long as the list is in use. The positions here define the column numbers that
        // read() and the tests count by.
        std::vector<sqlvar_struct> list = {
            hostItem(CTYPE_INT, &id, 4),
            hostItem(CTYPE_CHAR, c, sizeof c),
            hostItem(CTYPE_DATE, &d, 4),
            hostItem(CTYPE_DECIMAL, &amount, sizeof amount),
            hostItem(CTYPE_MONEY, &price, sizeof price),
            hostItem(CTYPE_DTIME, &stamp, columnQualifiers ? 0 : kStampQualifier),
            hostItem(CTYPE_INTERVAL, &span, columnQualifiers ? 0 : kSpanQualifier),
            hostItem(CTYPE_SHORT, &small, 2),
            hostItem(CTYPE_INT, &whole, 4),
            hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t)),
            hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t)),
            hostItem(CTYPE_VARCHAR, label, sizeof label),
        };
        // The test on withIndicators sits in the loop condition, so without indicators the loop
        // body never runs and the items keep whatever indicator hostItem gave them.
        for (size_t i = 0; withIndicators && i < list.size(); ++i)
            list[i].sqlind = &indicators[i];
        return list;
    }

    // The row the variables hold; NULLs are told by the indicators, or else by the variables' NULL
    // patterns (risnull).
    KindsRow read(bool byIndicators)
    {
        // The list is built here only for the type and address of each variable, which risnull
        // needs to recognise the NULL pattern of that type. Nothing is fetched through it.
        const std::vector<sqlvar_struct> list = items(false);
        const auto present = [&](size_t i) {
            // An indicator of -1 means NULL and 0 means a complete value. A positive one, which
            // reports truncation, also counts as present, so a shortened value shows up as a
            // difference and not as a NULL.
            return byIndicators ? indicators[i] >= 0 : risnull(list[i].sqltype, list[i].sqldata) == 0;
        };
        KindsRow row;
        // The id is taken without a NULL check because the SERIAL column gives each row a number.
        // It is also what names the row in failure messages.
        row.id = id;
        if (present(1))
            row.c = std::string(c);
        if (present(2))
            row.d = d;
        if (present(3))
            row.amount = amount;
        if (present(4))
            row.price = price;
        if (present(5))
            row.stamp = stamp;
        if (present(6))
            row.span = span;
        if (present(7))
            row.small = small;
        if (present(8))
            row.whole = whole;
        // Two sources speak about NULL here: present() and the locator itself. If the first says
        // there is a value and the locator says there is none, the marker text takes the value's
        // place, so the disagreement shows as a difference and is not lost as an ordinary NULL.
        if (present(9))
            row.notes = notes.received().value_or("(locator says NULL)");
        if (present(10))
            row.picture = picture.received().value_or("(locator says NULL)");
        if (present(11))
            row.label = std::string(label);
        return row;
    }
};

// Collects the differences of many rows, keeping the first few in full.
class Mismatches {
public:
    void check(const KindsRow &generated, const KindsRow &read)
    {
        const std::string found = differences(generated, read);
        if (found.empty())
            return;
        // Every differing row is counted, but only the first five add their text. A fault that
        // hits all 3000 rows therefore still gives a readable message along with the true count.
        if (++count_ <= 5)
            shown_ += "row " + std::to_string(generated.id) + ":\n" + found;
    }
    int count() const { return count_; }
    const std::string &shown() const { return shown_; }

private:
    int count_ = 0;
    std::string shown_;
};

class ColumnTypes : public InProcessSuite<ColumnTypes> {
public:
    // The database and its table of generated rows, made once for the suite.
    static void prepare()
    {
        // The second statement runs only if the first gave 0, so sqlca.sqlcode still belongs to
        // the one that failed. The failure is left as text in setupError_, and the table is then
        // not filled.
        if (runtime_->statement(" create database types") != 0 || runtime_->statement(kKindsTable) != 0) {
            setupError_ = "database or table not made: " + std::to_string(sqlca.sqlcode);
            return;
        }
        fillKinds();
    }

protected:
    // PUT of every generated row through an insert cursor, FLUSH part way, CLOSE.
    static void fillKinds()
    {
        // The column list leaves out id, so the server numbers the rows itself. The tests expect
        // those serial numbers to run 1, 2, 3 and so on, in step with the ids given to
        // generateRow.
        sqcursor *inserter = runtime_->openCursor(
            "ins_kinds", " insert into kinds ( c , d , amount , price , stamp , span , small , whole , notes , "
                         "picture , label ) values ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? )");
        if (inserter == nullptr) {
            setupError_ = "insert cursor not opened: " + std::to_string(sqlca.sqlcode);
            return;
        }
        for (int32_t id = 1; id <= kRowCount; ++id) {
            KindsRow row = generateRow(id, BlobFill::Some);
            // The generated row is kept before it is sent. Row id lands at index id - 1, so
            // rows_[0] is the row with serial number 1, and this copy is what every later read is
            // compared with.
            rows_.push_back(row);
            std::array<int16_t, kKindsColumnCount> ind{};
            // The slots follow the table's column numbers, so slot 0 stays unused: id is not among
            // the inserted values. The returned address points into ind, which lives until the end
            // of this pass and so outlasts the PUT.
            const auto indicate = [&](size_t i, bool present) {
                ind[i] = present ? 0 : -1;
                return &ind[i];
            };
            std::string c = row.c.value_or("");
            int32_t d = row.d.value_or(0);
            dec_t amount = row.amount.value_or(dec_t{});
            dec_t price = row.price.value_or(dec_t{});
            dtime_t stamp = row.stamp.value_or(dtime_t{kStampQualifier, {}});
            intrvl_t span = row.span.value_or(intrvl_t{kSpanQualifier, {}});
            int16_t small = row.small.value_or(0);
            int32_t whole = row.whole.value_or(0);
            BlobLocator notes, picture;
            // Both locators go through forSending even when the value is NULL, because their items
            // are bound in every row.
            BlobLocator::forSending(notes, LocatorKind::Memory, row.notes, true, runtime_->root(), "put_notes");
            BlobLocator::forSending(picture, LocatorKind::Memory, row.picture, false, runtime_->root(), "put_picture");
            std::string label = row.label.value_or("");
            std::vector<sqlvar_struct> values = {
                hostItem(CTYPE_CHAR, c.data(), static_cast<int>(c.size() + 1), indicate(1, row.c.has_value())),
                hostItem(CTYPE_DATE, &d, 4, indicate(2, row.d.has_value())),
                hostItem(CTYPE_DECIMAL, &amount, sizeof amount, indicate(3, row.amount.has_value())),
                hostItem(CTYPE_MONEY, &price, sizeof price, indicate(4, row.price.has_value())),
                hostItem(CTYPE_DTIME, &stamp, kStampQualifier, indicate(5, row.stamp.has_value())),
                hostItem(CTYPE_INTERVAL, &span, kSpanQualifier, indicate(6, row.span.has_value())),
                hostItem(CTYPE_SHORT, &small, 2, indicate(7, row.small.has_value())),
                hostItem(CTYPE_INT, &whole, 4, indicate(8, row.whole.has_value())),
                hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t), indicate(9, row.notes.has_value())),
                hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t), indicate(10, row.picture.has_value())),
                hostItem(CTYPE_VARCHAR, label.data(), static_cast<int>(label.size() + 1),
                         indicate(11, row.label.has_value())),
            };
            // The variables, indicators and locators all belong to this pass of the loop, so
            // nothing that the cursor still needs after this call may depend on their addresses.
            if (_iqinsput(inserter, static_cast<int>(values.size()), values.data(), nullptr) != 0) {
                setupError_ = "PUT of row " + std::to_string(id) + ": " + std::to_string(sqlca.sqlcode);
                return;
            }
            // This happens exactly once, after row 1000. The PUTs that follow show that the cursor
            // goes on accepting rows after a FLUSH.
            if (id == kFlushAfter && sqli_curs_flush(0, inserter) != 0) {
                setupError_ = "FLUSH: " + std::to_string(sqlca.sqlcode);
                return;
            }
        }
        // CLOSE also writes the rows still waiting in the cursor's buffer, so an error here may
        // concern a row whose own PUT returned 0.
        if (sqli_curs_close(0, inserter) != 0)
            setupError_ = "CLOSE of the insert cursor: " + std::to_string(sqlca.sqlcode);
    }

    // Static because the table is filled once and all tests of the suite compare with the same
    // rows. The tests only read it; the index test sorts a copy.
    static std::vector<KindsRow> rows_;
};

std::vector<KindsRow> ColumnTypes::rows_;

TEST_F(ColumnTypes, InsertCursorStoresEveryRowUnderItsSerialNumber)
{
    // The count alone would not show gaps. Together with the smallest and largest id it does: 3000
    // different serial numbers from 1 to 3000 leave no number unused.
    EXPECT_EQ(query(runtime_->databaseFile("types"), "select count(*) , min(id) , max(id) from kinds"),
              (std::vector<std::string>{"3000|1|3000"}));
}

TEST_F(ColumnTypes, HostVariablesWithIndicatorsReadBackEveryValue)
{
    sqcursor *cursor = runtime_->openCursor("c_host", kSelectKinds);
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    HostRow host;
    Mismatches mismatches;
    int32_t fetched = 0;
    for (;;) {
        host.clear(folder_);
        // The list is rebuilt after every clear(), which sets up both locators anew, so the items
        // are taken from the locators as they are for this fetch.
        std::vector<sqlvar_struct> items = host.items(true);
        const int code = _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), SQLI_FETCH_NEXT,
                                  0, 0);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0) << "after row " << fetched;
        // This guards the lookup below: a surplus row ends the test here instead of reading past
        // the end of rows_. Too few rows are caught by the count after the loop.
        ASSERT_LT(fetched, kRowCount);
        mismatches.check(rows_[static_cast<size_t>(fetched)], host.read(true));
        // The locators report NULL themselves, in agreement with the indicators.
        EXPECT_EQ(host.notes.locator()->indicator == -1, host.indicators[9] == -1) << "row " << host.id;
        ++fetched;
    }
    EXPECT_EQ(fetched, kRowCount);
    EXPECT_EQ(mismatches.count(), 0) << mismatches.shown();
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

TEST_F(ColumnTypes, DescribedSqldaReadsBackEveryValue)
{
    sqcursor *statement = sqli_prep(0, "s_da", kSelectKinds.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(statement, nullptr) << sqlca.sqlcode;
    sqlda *described = nullptr;
    ASSERT_EQ(sqli_describe_stmt(0, statement, &described, nullptr), 0);
    // DESCRIBE hands over a block that the caller has to free. Only that block is released: the
    // data pointers set in the loop lead to members of host and are not followed.
    std::unique_ptr<sqlda, decltype(&std::free)> owner(described, &std::free);
    ASSERT_EQ(described->sqld, kKindsColumnCount);
    for (size_t i = 0; i < kDescribed.size(); ++i) {
        const sqlvar_struct &item = described->sqlvar[i];
        // The type code can carry flag bits above the type itself, for instance for a column that
        // refuses NULL, so the mask is applied before comparing.
        EXPECT_EQ(item.sqltype & SQLT_TYPEMASK, kDescribed[i].type) << kDescribed[i].name;
        EXPECT_EQ(item.sqllen, kDescribed[i].length) << kDescribed[i].name;
        EXPECT_STREQ(item.sqlname, kDescribed[i].name);
    }

    // A cursor is first looked up by name, then declared on the prepared statement, then opened.
    // Each step uses the result of the one before, so the order is fixed.
    sqcursor *cursor = sqli_curs_locate(0, "c_da", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c_da", statement, 0, 0), 0);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    HostRow host;
    Mismatches mismatches;
    int32_t fetched = 0;
    for (;;) {
        // The program points the described items at its own variables; only the VARCHAR keeps an
        // indicator (an empty VARCHAR and a NULL share the variable's form), the others show NULL by
        // their NULL patterns. The DATETIME and INTERVAL variables take the columns' qualifiers.
        host.clear(folder_);
        // clear() has just set both qualifiers, so they have to be taken out again for every row.
        // Together with the length 0 from items(false, true), neither place then names a qualifier
        // and the column's applies.
        host.stamp.dt_qual = 0;
        host.span.in_qual = 0;
        std::vector<sqlvar_struct> items = host.items(false, true);
        for (size_t i = 0; i < items.size(); ++i) {
            sqlvar_struct &item = described->sqlvar[i];
            item.sqltype = items[i].sqltype;
            item.sqllen = items[i].sqllen;
            item.sqldata = items[i].sqldata;
            // Index 11 is label. The other items get a null pointer, so nothing writes their
            // indicators and the read below has to go by the NULL patterns.
            item.sqlind = i == 11 ? &host.indicators[i] : nullptr;
        }
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        const int code = sqli_curs_fetch(0, cursor, nullptr, described, nullptr, &next);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0) << "after row " << fetched;
        ASSERT_LT(fetched, kRowCount);
        KindsRow read = host.read(false);
        // read(false) would take an empty label for NULL, because the two look the same in the
        // variable. The indicator decides instead, and the value found by pattern is replaced.
        read.label = host.indicators[11] < 0 ? std::nullopt : std::optional<std::string>(host.label);
        mismatches.check(rows_[static_cast<size_t>(fetched)], read);
        ++fetched;
    }
    EXPECT_EQ(fetched, kRowCount);
    EXPECT_EQ(mismatches.count(), 0) << mismatches.shown();
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// One entry of a GET DESCRIPTOR list.
sqldesc_item entry(int16_t code, void *host, int hosttype, int32_t length)
{
    // All fields start at zero and only four are set. An entry left entirely zero, written {} in
    // the lists below, closes a list whose length is not passed to the call.
    sqldesc_item item{};
    item.hostvar = host;
    item.item = code;
    item.hosttype = static_cast<int16_t>(hosttype);
    item.hostlen = length;
    return item;
}

// The value a copy of a descriptor's memory locator holds, NULL by the indicator.
std::optional<std::string> heldBy(const loc_t &locator, int16_t indicator)
{
    // The order of the checks keeps three results apart: NULL by the indicator, an unexpected
    // locator kind as a text that names it, and a value without bytes as an empty string. Testing
    // the buffer first would turn some of those into each other.
    if (indicator < 0)
        return std::nullopt;
    if (locator.kind != LOCMEMORY)
        return "(locator of kind " + std::to_string(locator.kind) + ")";
    if (locator.data.mem.buffer == nullptr || locator.size <= 0)
        return std::string();
    // The bytes are copied out with an explicit length, as BYTE data may contain zeros. The result
    // stays valid when the descriptor uses its buffer for the next row.
    return std::string(locator.data.mem.buffer, static_cast<size_t>(locator.size));
}

TEST_F(ColumnTypes, SqlDescriptorReadsBackEveryValue)
{
    const char *name = "d_kinds";
    ASSERT_EQ(sqli_desc_alloc(name, kKindsColumnCount), 0);
    sqcursor *statement = sqli_prep(0, "s_desc", kSelectKinds.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(statement, nullptr) << sqlca.sqlcode;
    ASSERT_EQ(sqli_describe_stmt(0, statement, nullptr, name), 0);

    int16_t count = 0;
    // Index -1 addresses the descriptor as a whole and asks for its number of items. Single items
    // are numbered from 1, which is why the loops pass i + 1.
    sqldesc_item countList[] = {entry(0, &count, CTYPE_SHORT, 2)};
    ASSERT_EQ(sqli_desc_get(name, -1, countList, 0), 0);
    EXPECT_EQ(count, kKindsColumnCount);
    for (size_t i = 0; i < kDescribed.size(); ++i) {
        // Starting at -1 shows up a field that was never written. With 0, a missing precision or
        // scale would pass unnoticed for every column that is neither DECIMAL nor MONEY.
        int32_t type = -1, length = -1, precision = -1, scale = -1;
        char column[32] = {};
        sqldesc_item list[] = {entry(SQLDESC_TYPE, &type, CTYPE_INT, 4),
                               entry(SQLDESC_LENGTH, &length, CTYPE_INT, 4),
                               entry(SQLDESC_PRECISION, &precision, CTYPE_INT, 4),
                               entry(SQLDESC_SCALE, &scale, CTYPE_INT, 4),
                               entry(SQLDESC_NAME, column, CTYPE_CHAR, sizeof column),
                               {}};
        ASSERT_EQ(sqli_desc_get(name, static_cast<int>(i + 1), list, 0), 0) << kDescribed[i].name;
        EXPECT_EQ(type & SQLT_TYPEMASK, kDescribed[i].type) << kDescribed[i].name;
        EXPECT_EQ(length, kDescribed[i].length) << kDescribed[i].name;
        const bool decimal = kDescribed[i].type == SQLT_DECIMAL || kDescribed[i].type == SQLT_MONEY;
        // For price, packed as PRECMAKE(8, 2), the expected pair is 8 and 2. For a column such as
        // whole, both have to be 0 although its length is 4.
        EXPECT_EQ(precision, decimal ? PRECTOT(kDescribed[i].length) : 0) << kDescribed[i].name;
        EXPECT_EQ(scale, decimal ? PRECDEC(kDescribed[i].length) : 0) << kDescribed[i].name;
        // A CHAR host variable comes back blank padded to its length.
        EXPECT_EQ(std::string(column).substr(0, std::string(column).find_last_not_of(' ') + 1), kDescribed[i].name);
    }

    sqcursor *cursor = sqli_curs_locate(0, "c_desc", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c_desc", statement, 0, 0), 0);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    HostRow host;
    Mismatches mismatches;
    int32_t fetched = 0;
    for (;;) {
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        // The fetch is given the descriptor's name and no variables, so the row lands in the
        // descriptor. The host variables are filled afterwards, one GET per column.
        const int code = sqli_curs_fetch(0, cursor, nullptr, nullptr, name, &next);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0) << "after row " << fetched;
        ASSERT_LT(fetched, kRowCount);
        host.clear(folder_);
        std::vector<sqlvar_struct> items = host.items(false);
        // The TEXT and BYTE values arrive as copies of the descriptor's own locators, whose buffers stay
        // the descriptor's.
        std::array<loc_t, 2> blobs{};
        // The host row's own locators are bypassed: items 9 and 10 now point at two plain loc_t
        // structures, which take the copies. They start zeroed for every row.
        items[9].sqldata = reinterpret_cast<char *>(&blobs[0]);
        items[10].sqldata = reinterpret_cast<char *>(&blobs[1]);
        for (size_t i = 0; i < items.size(); ++i) {
            sqldesc_item list[] = {entry(SQLDESC_DATA, items[i].sqldata, items[i].sqltype, items[i].sqllen),
                                   entry(SQLDESC_INDICATOR, &host.indicators[i], CTYPE_SHORT, 2), {}};
            ASSERT_EQ(sqli_desc_get(name, static_cast<int>(i + 1), list, 0), 0)
                << "row " << fetched + 1 << " item " << kDescribed[i].name;
        }
        // What this reads for notes and picture comes from locators that received nothing, so both
        // fields are replaced right after it from the copies.
        KindsRow read = host.read(true);
        read.notes = heldBy(blobs[0], host.indicators[9]);
        read.picture = heldBy(blobs[1], host.indicators[10]);
        mismatches.check(rows_[static_cast<size_t>(fetched)], read);
        ++fetched;
    }
    EXPECT_EQ(fetched, kRowCount);
    EXPECT_EQ(mismatches.count(), 0) << mismatches.shown();
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(sqli_desc_dealloc(name), 0);
    // Asking again with the list that worked at the start shows that the name no longer leads to a
    // descriptor once it is deallocated.
    EXPECT_EQ(sqli_desc_get(name, -1, countList, 0), -469);
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// One move of a scroll cursor and the row it lands on (0: none, SQLCODE 100).
struct ScrollStep {
    int kind;
    // Counts only for ABSOLUTE, as a row number from 1, and for RELATIVE, as a signed distance.
    // The steps of the other kinds leave it 0.
    int32_t position;
    int32_t expectedId;
};

// Each step starts from where the one before it ended: after ABSOLUTE 1500, RELATIVE -3 gives 1497
// and RELATIVE 10 gives 1507. A step that finds no row is followed by FIRST or ABSOLUTE, except at
// the end of the list, so no expected id depends on where a cursor stands after SQLCODE 100. Keep
// to this when adding steps.
TEST_F(ColumnTypes, ScrollCursorMovesToEveryKindOfPosition)
{
    // Moves inside the batch the runtime holds and far outside it, both ends and past them.
    constexpr ScrollStep kSteps[] = {
        {SQLI_FETCH_FIRST, 0, 1},
        {SQLI_FETCH_NEXT, 0, 2},
        {SQLI_FETCH_LAST, 0, kRowCount},
        {SQLI_FETCH_PRIOR, 0, kRowCount - 1},
        {SQLI_FETCH_ABSOLUTE, 1500, 1500},
        {SQLI_FETCH_RELATIVE, -3, 1497},
        {SQLI_FETCH_RELATIVE, 10, 1507},
        {SQLI_FETCH_CURRENT, 0, 1507},
        {SQLI_FETCH_PRIOR, 0, 1506},
        {SQLI_FETCH_ABSOLUTE, 17, 17},
        {SQLI_FETCH_RELATIVE, 2500, 2517},
        {SQLI_FETCH_ABSOLUTE, 1, 1},
        {SQLI_FETCH_PRIOR, 0, 0},
        {SQLI_FETCH_ABSOLUTE, kRowCount, kRowCount},
        {SQLI_FETCH_NEXT, 0, 0},
        {SQLI_FETCH_ABSOLUTE, 0, 0},
        {SQLI_FETCH_ABSOLUTE, kRowCount + 1, 0},
        {SQLI_FETCH_FIRST, 0, 1},
        {SQLI_FETCH_RELATIVE, kRowCount - 1, kRowCount},
        {SQLI_FETCH_RELATIVE, 1, 0},
    };
    sqcursor *cursor = runtime_->openCursor("c_scroll", kSelectKinds, SQLI_DECL_SCROLL);
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    HostRow host;
    Mismatches mismatches;
    for (const ScrollStep &step : kSteps) {
        host.clear(folder_);
        std::vector<sqlvar_struct> items = host.items(true);
        const int code = _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), step.kind,
                                  step.position, 0);
        const std::string where = "kind " + std::to_string(step.kind) + " position " + std::to_string(step.position);
        // When no row is expected, the variables hold nothing to compare, so only the code is
        // checked and the walk goes on.
        if (step.expectedId == 0) {
            EXPECT_EQ(code, 100) << where;
            continue;
        }
        ASSERT_EQ(code, 0) << where;
        EXPECT_EQ(host.id, step.expectedId) << where;
        // The id is the row's place in the generated order counted from 1, hence the - 1.
        // Comparing the whole row shows that the move delivered that row's values and not just its
        // number.
        mismatches.check(rows_[static_cast<size_t>(step.expectedId - 1)], host.read(true));
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.shown();
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// TEXT and BYTE values of the sizes that matter: none, one byte, and several megabytes that end inside a
// segment.
constexpr size_t kBlobSizes[] = {0, 1, 3 * 1024 * 1024 + 7};

struct BlobCase {
    int32_t id;
    LocatorKind sentBy;
    LocatorKind receivedBy;
    // Empty optional means NULL, which differs from a value of 0 bytes. The tests keep the two
    // apart throughout.
    std::optional<std::string> notes;
    std::optional<std::string> picture;
};

// Every sending kind with every size; each receiving kind meets every size too (a Latin square), and a
// row of NULLs.
std::vector<BlobCase> blobCases()
{
    std::vector<BlobCase> cases;
    for (size_t k = 0; k < std::size(kLocatorKinds); ++k) {
        for (size_t s = 0; s < std::size(kBlobSizes); ++s) {
            // The tens digit tells the sending kind and the last digit the size: k = 1 and s = 2
            // give id 13. Cases are built in rising id order, which the readers rely on when they
            // walk the list alongside ORDER BY id.
            const auto id = static_cast<int32_t>(k * 10 + s + 1);
            // For a fixed size s, k + s runs through every kind once as k does, so each receiver
            // meets that size. With k = 0 the three sizes go to kinds 0, 1 and 2. The two columns
            // get different seeds, id and id + 1000, so that swapped values of the larger sizes
            // would be noticed.
            cases.push_back({id, kLocatorKinds[k], kLocatorKinds[(k + s) % std::size(kLocatorKinds)],
                             blobBytes(true, kBlobSizes[s], static_cast<uint32_t>(id)),
                             blobBytes(false, kBlobSizes[s], static_cast<uint32_t>(id) + 1000)});
        }
    }
    cases.push_back({100, LocatorKind::Memory, LocatorKind::NamedFile, std::nullopt, std::nullopt});
    return cases;
}

std::string shownSize(const std::optional<std::string> &value)
{
    return value ? std::to_string(value->size()) + " bytes" : "NULL";
}

// Makes the table of blob cases and inserts every case through INSERT ... VALUES with bound locators of
// the case's sending kind (once per process).
void insertBlobCases(InProcessRuntime &runtime, const std::vector<BlobCase> &cases, const std::string &folder)
{
    // Two tests need this table and either may run first or alone, so both call this function and
    // the first call does the work.
    static bool done = false;
    if (done)
        return;
    // Set before the work starts: if a statement below fails, the next caller does not try to
    // create the table a second time.
    done = true;
    // A failed ASSERT leaves only this function, which has to return void for that. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, so that they stop too.
    ASSERT_EQ(runtime.statement(" create table blobs ( id integer , notes text , picture byte )"), 0);
    for (const BlobCase &c : cases) {
        BlobLocator notes, picture;
        BlobLocator::forSending(notes, c.sentBy, c.notes, true, folder, "in_notes");
        BlobLocator::forSending(picture, c.sentBy, c.picture, false, folder, "in_picture");
        int32_t id = c.id;
        int16_t notesInd = c.notes ? 0 : -1;
        int16_t pictureInd = c.picture ? 0 : -1;
        ASSERT_EQ(runtime.statement(" insert into blobs values ( ? , ? , ? )",
                                    {hostItem(CTYPE_INT, &id, 4),
                                     hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t), &notesInd),
                                     hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t), &pictureInd)}),
                  0)
            << "row " << c.id << " sent by " << nameOf(c.sentBy);
        // A locator served by functions counts its calls. One open and one close per value shows
        // that the runtime neither reopened it nor left it open, including for the value of 0
        // bytes.
        if (c.sentBy == LocatorKind::Functions && c.notes) {
            EXPECT_EQ(notes.opens, 1);
            EXPECT_EQ(notes.closes, 1);
        }
    }
}

TEST_F(ColumnTypes, TextAndByteOfEverySizeThroughEveryLocatorKind)
{
    const std::vector<BlobCase> cases = blobCases();
    ASSERT_NO_FATAL_FAILURE(insertBlobCases(*runtime_, cases, folder_));

    sqcursor *cursor = runtime_->openCursor("c_blobs", " select id , notes , picture from blobs order by id");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    for (const BlobCase &c : cases) {
        BlobLocator notes, picture;
        BlobLocator::forReceiving(notes, c.receivedBy, folder_, "out_notes");
        // Only the NULL row takes the second branch. Its notes go to a named file and its picture
        // to memory, so one row shows what a NULL leaves behind in both kinds.
        BlobLocator::forReceiving(picture, c.notes ? c.receivedBy : LocatorKind::Memory, folder_, "out_picture");
        int32_t id = 0;
        std::array<int16_t, 3> ind{};
        std::vector<sqlvar_struct> items = {hostItem(CTYPE_INT, &id, 4, &ind[0]),
                                            hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t), &ind[1]),
                                            hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t), &ind[2])};
        ASSERT_EQ(_iqnftch(cursor, 0, nullptr, 3, items.data(), SQLI_FETCH_NEXT, 0, 0), 0) << "row " << c.id;
        ASSERT_EQ(id, c.id);
        const std::string where = "row " + std::to_string(c.id) + " sent by " + nameOf(c.sentBy) + ", received by " +
                                  nameOf(c.receivedBy);
        EXPECT_EQ(ind[1], c.notes ? 0 : -1) << where;
        EXPECT_EQ(ind[2], c.picture ? 0 : -1) << where;
        const std::optional<std::string> gotNotes = notes.received();
        const std::optional<std::string> gotPicture = picture.received();
        // The comparison is wrapped in EXPECT_TRUE so that a failure prints only the sizes.
        // EXPECT_EQ would print both values, which can be more than three million bytes each.
        EXPECT_TRUE(gotNotes == c.notes) << where << ": TEXT " << shownSize(gotNotes) << ", sent " << shownSize(c.notes);
        EXPECT_TRUE(gotPicture == c.picture)
            << where << ": BYTE " << shownSize(gotPicture) << ", sent " << shownSize(c.picture);
        if (c.receivedBy == LocatorKind::Functions && c.notes) {
            EXPECT_EQ(notes.opens, 1) << where;
            EXPECT_EQ(notes.closes, 1) << where;
        }
        if (!c.notes) {
            // A NULL still leaves the named file, empty; a memory locator is left without a buffer.
            EXPECT_TRUE(notes.fileExists()) << where;
            EXPECT_EQ(picture.locator()->data.mem.buffer, nullptr) << where;
        }
    }
    // One more fetch has to report the end, which shows that the table holds no rows beyond the
    // cases. A single variable is enough, as no row is delivered.
    int32_t id = 0;
    sqlvar_struct last = hostItem(CTYPE_INT, &id, 4);
    EXPECT_EQ(_iqnftch(cursor, 0, nullptr, 1, &last, SQLI_FETCH_NEXT, 0, 0), 100);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// This test makes its own table, so the rows it reads back can have come only through the insert
// cursor and not from the INSERT statements of insertBlobCases.
TEST_F(ColumnTypes, InsertCursorRowsCarryTextAndByteFromEveryLocatorKind)
{
    ASSERT_EQ(runtime_->statement(" create table put_blobs ( id integer , notes text , picture byte )"), 0);
    sqcursor *inserter =
        runtime_->openCursor("ins_blobs", " insert into put_blobs ( id , notes , picture ) values ( ? , ? , ? )");
    ASSERT_NE(inserter, nullptr) << sqlca.sqlcode;
    const std::vector<BlobCase> cases = blobCases();
    for (const BlobCase &c : cases) {
        BlobLocator notes, picture;
        BlobLocator::forSending(notes, c.sentBy, c.notes, true, folder_, "in_notes");
        BlobLocator::forSending(picture, c.sentBy, c.picture, false, folder_, "in_picture");
        int32_t id = c.id;
        int16_t notesInd = c.notes ? 0 : -1;
        int16_t pictureInd = c.picture ? 0 : -1;
        std::vector<sqlvar_struct> values = {hostItem(CTYPE_INT, &id, 4),
                                             hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t), &notesInd),
                                             hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t), &pictureInd)};
        // A row with BYTE or TEXT data goes to the server at once, while the locators are still there.
        ASSERT_EQ(_iqinsput(inserter, 3, values.data(), nullptr), 0) << "row " << c.id << " sent by " << nameOf(c.sentBy);
    }
    ASSERT_EQ(sqli_curs_close(0, inserter), 0);

    sqcursor *cursor = runtime_->openCursor("c_put_blobs", " select id , notes , picture from put_blobs order by id");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    // Unlike in the test before, one pair of locators serves all rows, so forReceiving has to make
    // them ready again each time, after values of several megabytes too.
    BlobLocator notes, picture;
    for (const BlobCase &c : cases) {
        BlobLocator::forReceiving(notes, LocatorKind::Memory, folder_, "out_notes");
        BlobLocator::forReceiving(picture, LocatorKind::Memory, folder_, "out_picture");
        int32_t id = 0;
        // No indicators are bound here, so the NULL row can be recognised only by what the
        // locators themselves report through received().
        std::vector<sqlvar_struct> items = {hostItem(CTYPE_INT, &id, 4),
                                            hostItem(CTYPE_LOCATOR, notes.locator(), sizeof(loc_t)),
                                            hostItem(CTYPE_LOCATOR, picture.locator(), sizeof(loc_t))};
        ASSERT_EQ(_iqnftch(cursor, 0, nullptr, 3, items.data(), SQLI_FETCH_NEXT, 0, 0), 0) << "row " << c.id;
        ASSERT_EQ(id, c.id);
        const std::optional<std::string> gotNotes = notes.received();
        const std::optional<std::string> gotPicture = picture.received();
        EXPECT_TRUE(gotNotes == c.notes) << "row " << c.id << " sent by " << nameOf(c.sentBy) << ": TEXT "
                                         << shownSize(gotNotes) << ", sent " << shownSize(c.notes);
        EXPECT_TRUE(gotPicture == c.picture) << "row " << c.id << " sent by " << nameOf(c.sentBy) << ": BYTE "
                                             << shownSize(gotPicture) << ", sent " << shownSize(c.picture);
    }
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

TEST_F(ColumnTypes, SqlDescriptorDeliversTextAndByteIntoLocators)
{
    const std::vector<BlobCase> all = blobCases();
    ASSERT_NO_FATAL_FAILURE(insertBlobCases(*runtime_, all, folder_));
    // The values of one sending kind, in growing size, then the NULLs: the descriptor's locators are
    // used again for every row.
    std::vector<BlobCase> cases;
    // Ids below 10 are those with k = 0: 1, 2 and 3, with 0, 1 and 3145735 bytes. The WHERE clause
    // of the statement below repeats this condition and has to be changed along with it, or rows
    // and cases no longer pair up.
    for (const BlobCase &c : all)
        if (c.id < 10 || c.id == 100)
            cases.push_back(c);
    const char *name = "d_blobs";
    ASSERT_EQ(sqli_desc_alloc(name, 3), 0);
    sqcursor *statement =
        sqli_prep(0, "s_blobs", " select id , notes , picture from blobs where id < 10 or id = 100 order by id", nullptr,
                  nullptr, -1, 0, 0);
    ASSERT_NE(statement, nullptr) << sqlca.sqlcode;
    ASSERT_EQ(sqli_describe_stmt(0, statement, nullptr, name), 0);
    sqcursor *cursor = sqli_curs_locate(0, "c_dblobs", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c_dblobs", statement, 0, 0), 0);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    for (const BlobCase &c : cases) {
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        ASSERT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, name, &next), 0) << "row " << c.id;
        int32_t id = 0;
        loc_t notes{}, picture{};
        // Slot 0 is unused, since the id is fetched without an indicator. The other slots follow
        // the column order.
        std::array<int16_t, 3> ind{};
        sqldesc_item idList[] = {entry(SQLDESC_DATA, &id, CTYPE_INT, 4), {}};
        sqldesc_item notesList[] = {entry(SQLDESC_DATA, &notes, CTYPE_LOCATOR, sizeof notes),
                                    entry(SQLDESC_INDICATOR, &ind[1], CTYPE_SHORT, 2), {}};
        sqldesc_item pictureList[] = {entry(SQLDESC_DATA, &picture, CTYPE_LOCATOR, sizeof picture),
                                      entry(SQLDESC_INDICATOR, &ind[2], CTYPE_SHORT, 2), {}};
        ASSERT_EQ(sqli_desc_get(name, 1, idList, 0), 0);
        ASSERT_EQ(id, c.id);
        ASSERT_EQ(sqli_desc_get(name, 2, notesList, 0), 0) << "row " << c.id;
        ASSERT_EQ(sqli_desc_get(name, 3, pictureList, 0), 0) << "row " << c.id;
        EXPECT_EQ(ind[1], c.notes ? 0 : -1) << "row " << c.id;
        EXPECT_EQ(ind[2], c.picture ? 0 : -1) << "row " << c.id;
        // The descriptor's own memory locators hold the values; the copies point into them.
        EXPECT_TRUE(heldBy(notes, ind[1]) == c.notes) << "row " << c.id << ": TEXT " << notes.size << " bytes";
        EXPECT_TRUE(heldBy(picture, ind[2]) == c.picture) << "row " << c.id << ": BYTE " << picture.size << " bytes";
    }
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(sqli_desc_dealloc(name), 0);
}

// The ids of a query's rows, fetched as integers; -1 for a fetch that failed.
std::vector<int32_t> fetchIds(InProcessRuntime &runtime, const std::string &name, const std::string &text)
{
    std::vector<int32_t> ids;
    sqcursor *cursor = runtime.openCursor(name, text);
    // The single -1 cannot be taken for a result, because the ids start at 1. The caller's
    // comparison then fails and no separate error path is needed.
    if (cursor == nullptr)
        return {-1};
    for (;;) {
        int32_t id = 0;
        std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &id, 4)};
        const int code = _iqnftch(cursor, 0, nullptr, 1, out.data(), SQLI_FETCH_NEXT, 0, 0);
        if (code != 0) {
            // Code 100 is the normal end. After any other code, the -1 behind the ids read so far
            // shows how far the fetch got.
            if (code != 100)
                ids.push_back(-1);
            break;
        }
        ids.push_back(id);
    }
    sqli_curs_close(0, cursor);
    return ids;
}

// -1, 0, 1 for two values of a column by the client's own comparison of the values (NULL first).
template <typename T>
int compareOptional(const std::optional<T> &a, const std::optional<T> &b, int (*compare)(const T &, const T &))
{
    // Two NULLs are equal, and a NULL is smaller than any value: (NULL, 5) gives -1, (5, NULL)
    // gives 1. SQLite puts NULLs first in ascending order as well, so the expected order matches
    // ORDER BY.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return compare(*a, *b);
}

int compareDec(const dec_t &a, const dec_t &b)
{
    return deccmp(&a, &b);
}

// Every DECIMAL, MONEY, DATE, DATETIME and INTERVAL column, indexed: the stock sqlite3 tool finds the file
// whole and counts the engine's rows, ORDER BY each column gives the rows in the order of their values
// (with negative amounts, dates of many years, and intervals of both signs), and a range on each column
// selects the rows whose values lie in it.
TEST_F(ColumnTypes, TypedColumnsAreIndexedOrderedAndCheckedAsPlainSqlite)
{
    struct Column {
        const char *name;
        int (*compare)(const KindsRow &, const KindsRow &);
    };
    const Column columns[] = {
        {"d", [](const KindsRow &a, const KindsRow &b) {
             // The template argument is written out because a lambda does not take part in
             // deducing T. With T known, the lambda, which captures nothing, converts to the
             // function pointer that is wanted.
             return compareOptional<int32_t>(a.d, b.d, [](const int32_t &x, const int32_t &y) { return x < y ? -1 : (x > y ? 1 : 0); });
         }},
        {"amount", [](const KindsRow &a, const KindsRow &b) { return compareOptional<dec_t>(a.amount, b.amount, compareDec); }},
        {"price", [](const KindsRow &a, const KindsRow &b) { return compareOptional<dec_t>(a.price, b.price, compareDec); }},
        {"stamp", [](const KindsRow &a, const KindsRow &b) {
             return compareOptional<dtime_t>(a.stamp, b.stamp, [](const dtime_t &x, const dtime_t &y) {
                 // Comparing the decimals alone is enough: all values of the column have the same
                 // qualifier, so their digits stand for the same fields.
                 return compareDec(x.dt_dec, y.dt_dec);
             });
         }},
        {"span", [](const KindsRow &a, const KindsRow &b) {
             return compareOptional<intrvl_t>(a.span, b.span, [](const intrvl_t &x, const intrvl_t &y) {
                 return compareDec(x.in_dec, y.in_dec);
             });
         }},
    };
    for (const Column &column : columns) {
        const std::string name = column.name;
        // The index is made first, so the ordered and the range query on this column both run with
        // it in place.
        ASSERT_EQ(runtime_->statement(" create index kinds_" + name + " on kinds ( " + name + " )"), 0) << name;
        std::vector<KindsRow> sorted = rows_;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const KindsRow &a, const KindsRow &b) {
            const int c = column.compare(a, b);
            // Equal values, and the NULLs among themselves, fall back to the id, just as the
            // query's ORDER BY has id as its second key. Without it, the expected order of ties
            // would not be tied to the query.
            return c != 0 ? c < 0 : a.id < b.id;
        });
        std::vector<int32_t> expected;
        for (const KindsRow &row : sorted)
            expected.push_back(row.id);
        EXPECT_EQ(fetchIds(*runtime_, "order_" + name, " select id from kinds order by " + name + " , id"), expected)
            << name;
        // The rows between the values of the 1000th and the 2000th row in that order, bounds included.
        const KindsRow &low = sorted[1000], &high = sorted[2000];
        std::vector<int32_t> inRange;
        // Comparing with an empty KindsRow gives 0 only for a NULL, so the last condition drops
        // NULL rows, for which BETWEEN is never true. The walk is over rows_ and not over the
        // sorted copy, which yields the ids in the order the query asks for.
        for (const KindsRow &row : rows_)
            if (column.compare(row, low) >= 0 && column.compare(row, high) <= 0 && column.compare(row, KindsRow{}) != 0)
                inRange.push_back(row.id);
        // The bounds are read from the table by subqueries, so no value has to be written as a
        // literal and the comparison uses the values as they are stored.
        const std::string bounds = " where " + name + " between ( select " + name + " from kinds where id = "
                                   + std::to_string(low.id) + " ) and ( select " + name + " from kinds where id = "
                                   + std::to_string(high.id) + " ) order by id";
        EXPECT_EQ(fetchIds(*runtime_, "range_" + name, " select id from kinds" + bounds), inRange) << name;
    }
    expectStockToolAgrees(runtime_->databaseFile("types"), [](const std::vector<std::string> &tables) {
        std::vector<std::string> counts;
        for (const std::string &table : tables) {
            const std::vector<int32_t> counted = fetchIds(*runtime_, "count_" + table, " select count(*) from " + table);
            // The answer has one entry per table, in the order of the names received. The text
            // "(failed)" is no number, so it cannot agree with any count.
            counts.push_back(counted.size() == 1 ? std::to_string(counted[0]) : std::string("(failed)"));
        }
        return counts;
    });
}

} // namespace
} // namespace e2e
