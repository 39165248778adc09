// DECIMAL, MONEY, FLOAT and SMALLFLOAT values through the runtime and the pipe engine under the German and
// the French locales and under a DBMONEY setting: values read from text in the connection's conventions go
// in through typed host variables and come back as text host variables in the same conventions, and as the
// values; text host variables sent straight into the number columns are read in the same conventions, and
// refused when they are no number in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decimal.h"
#include "genlib/numbers/numtext.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

// Each suite puts one set of locale and money settings into the environment, creates the table and
// inserts rows whose texts were first converted to typed values. Its tests then fetch those rows
// as text and as values together, or send text straight into the columns and fetch values. Order
// matters: the settings must stand before the first statement and are cleared only after the
// suite's base teardown. Each NumberSettings constant supplies both the rows to insert and the
// results to expect.
const char *const kTable = " create table numbers ( id integer , amount decimal ( 10 , 3 ) , price money ( 8 , 2 ) , "
                           "ratio float , share smallfloat )";

// One row in the environment's text form, and what the text host variables read back.
struct TextRow {
    int32_t id;
    const char *amount;
    const char *price;
    const char *ratio;
    const char *share;
};

// The texts written and read differ because the output has a form of its own: a price written as
// "99,5" comes back as "99,50 EUR". The numeric members hold the same values independently of any
// text form, so a wrong reading cannot hide behind an equally wrong writing.
struct Expected {
    TextRow written;
    TextRow read;
    double amount;
    double price;
    double ratio;
    float share;
};

// The rows must stand in ascending id, because expectRowsReadBack compares them in turn with a
// query ordered by id.
struct NumberSettings {
    const char *clientLocale;
    const char *dbmoney; // nullptr: unset
    std::vector<Expected> rows;
};

// Reads the rows' texts in the connection's conventions (the first CONNECT, made under the settings, makes
// its environment current) and inserts the values through typed host variables.
std::string prepareNumbers(InProcessRuntime &runtime, const NumberSettings &settings)
{
    // The settings have to be in the environment before the first statement below, whose
    // connection picks them up. DBMONEY is removed when not wanted, so that a value inherited from
    // the calling shell cannot change the conventions under test.
    setenv("CLIENT_LOCALE", settings.clientLocale, 1);
    if (settings.dbmoney != nullptr)
        setenv("DBMONEY", settings.dbmoney, 1);
    else
        unsetenv("DBMONEY");
    if (runtime.statement(" create database numbers") != 0 || runtime.statement(kTable) != 0)
        return "database or table not made: " + std::to_string(sqlca.sqlcode);
    for (const Expected &row : settings.rows) {
        int32_t id = row.written.id;
        dec_t amount{}, price{};
        double ratio = 0;
        const std::string text = row.written.amount;
        // Each type takes its own conversion call. The chain stops at the first text that fails,
        // and the message then names the row, not the column.
        if (deccvasc(text.c_str(), static_cast<int>(text.size()), &amount) != 0
            || tsn_gl_convert_money(&price, row.written.price, nullptr) != 0 || rstod(row.written.ratio, &ratio) != 0)
            return std::string("texts of row ") + std::to_string(id) + " not read";
        double shareWide = 0;
        if (rstod(row.written.share, &shareWide) != 0)
            return std::string("share of row ") + std::to_string(id) + " not read";
        // There is no separate text conversion for float here, so the share is read as a double
        // and narrowed. The shares used (2.5, -0.25, -8) are exact in a float, so nothing is lost
        // and the later check for equality holds.
        float share = static_cast<float>(shareWide);
        std::vector<sqlvar_struct> inputs = {
            hostItem(CTYPE_INT, &id, 4),
            hostItem(CTYPE_DECIMAL, &amount, sizeof amount),
            hostItem(CTYPE_MONEY, &price, sizeof price),
            hostItem(CTYPE_DOUBLE, &ratio, sizeof ratio),
            hostItem(CTYPE_FLOAT, &share, sizeof share),
        };
        if (runtime.statement(" insert into numbers values ( ? , ? , ? , ? , ? )", inputs) != 0)
            return "insert of row " + std::to_string(id) + ": " + std::to_string(sqlca.sqlcode);
    }
    // Empty means success; any other text becomes the suite's setupError_.
    return "";
}

void cleanSettings()
{
    unsetenv("CLIENT_LOCALE");
    unsetenv("DBMONEY");
}

// Reads every row back into text and into typed host variables.
void expectRowsReadBack(InProcessRuntime &runtime, const std::vector<Expected> &rows, const std::string &cursorName)
{
    // Every number column is selected twice, first for a text variable and then for a typed one,
    // so both forms come from the same fetch. Ordering by id matches the expected list, and a row
    // with id 10 added by another test sorts after rows 1 and 2 and is not fetched.
    sqcursor *cursor = runtime.openCursor(cursorName, " select id , amount , price , ratio , share , amount , price , "
                                                      "ratio , share from numbers order by id");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    for (const Expected &row : rows) {
        int32_t id = 0;
        char amount[40] = {}, price[40] = {}, ratio[40] = {}, share[40] = {};
        dec_t amountValue{}, priceValue{};
        double ratioValue = 0;
        float shareValue = 0;
        // The items must follow the order of the select list, since they are matched to the
        // columns by position.
        std::vector<sqlvar_struct> items = {
            hostItem(CTYPE_INT, &id, 4),
            hostItem(CTYPE_STRING, amount, sizeof amount),
            hostItem(CTYPE_STRING, price, sizeof price),
            hostItem(CTYPE_STRING, ratio, sizeof ratio),
            hostItem(CTYPE_STRING, share, sizeof share),
            hostItem(CTYPE_DECIMAL, &amountValue, sizeof amountValue),
            hostItem(CTYPE_MONEY, &priceValue, sizeof priceValue),
            hostItem(CTYPE_DOUBLE, &ratioValue, sizeof ratioValue),
            hostItem(CTYPE_FLOAT, &shareValue, sizeof shareValue),
        };
        ASSERT_EQ(_iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), SQLI_FETCH_NEXT, 0, 0), 0);
        SCOPED_TRACE("row " + std::to_string(id));
        EXPECT_EQ(id, row.read.id);
        EXPECT_STREQ(amount, row.read.amount);
        EXPECT_STREQ(price, row.read.price);
        EXPECT_STREQ(ratio, row.read.ratio);
        EXPECT_STREQ(share, row.read.share);
        double x = 0;
        ASSERT_EQ(dectodbl(&amountValue, &x), 0);
        // The decimal is compared through a double, and values such as 1234.567 have no exact
        // binary form, so the check allows the small tolerance of EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(x, row.amount);
        ASSERT_EQ(dectodbl(&priceValue, &x), 0);
        EXPECT_DOUBLE_EQ(x, row.price);
        // Exact equality is right here: the ratios and shares in the lists, such as 0.125, -1500
        // and 2.5, are all exact in binary.
        EXPECT_EQ(ratioValue, row.ratio);
        EXPECT_EQ(shareValue, row.share);
    }
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// Text host variables sent straight into the number columns: the engine reads them in the client's
// conventions, and the values come back as numbers.
struct TextIntoColumns {
    int32_t id;
    const char *amount, *price, *ratio, *share;
    double amountValue, priceValue, ratioValue;
    float shareValue;
};

// Inserts the four numbers as character data, so that no conversion call in the test reads them,
// then fetches the row into typed variables only. The id must not be in the table yet: the table
// has no key to refuse a duplicate, and only one row of the result is fetched.
void expectTextStoredAsNumbers(InProcessRuntime &runtime, const TextIntoColumns &row, const std::string &cursorName)
{
    int32_t id = row.id;
    std::string amount = row.amount, price = row.price, ratio = row.ratio, share = row.share;
    // The length counts the terminating null, so "1234,5" is sent with length 7. The string is
    // taken by reference because the item points into it; the local copies above give it writable
    // memory that lasts until the statement has run.
    const auto text = [](std::string &t) { return hostItem(CTYPE_CHAR, t.data(), static_cast<int>(t.size() + 1)); };
    std::vector<sqlvar_struct> inputs = {hostItem(CTYPE_INT, &id, 4), text(amount), text(price), text(ratio), text(share)};
    ASSERT_EQ(runtime.statement(" insert into numbers values ( ? , ? , ? , ? , ? )", inputs), 0) << row.amount;
    sqcursor *cursor = runtime.openCursor(cursorName, " select amount , price , ratio , share from numbers where id = "
                                                          + std::to_string(row.id));
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    dec_t amountValue{}, priceValue{};
    double ratioValue = 0;
    float shareValue = 0;
    std::vector<sqlvar_struct> items = {
        hostItem(CTYPE_DECIMAL, &amountValue, sizeof amountValue),
        hostItem(CTYPE_MONEY, &priceValue, sizeof priceValue),
        hostItem(CTYPE_DOUBLE, &ratioValue, sizeof ratioValue),
        hostItem(CTYPE_FLOAT, &shareValue, sizeof shareValue),
    };
    ASSERT_EQ(_iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), SQLI_FETCH_NEXT, 0, 0), 0);
    double x = 0;
    ASSERT_EQ(dectodbl(&amountValue, &x), 0);
    EXPECT_DOUBLE_EQ(x, row.amountValue);
    ASSERT_EQ(dectodbl(&priceValue, &x), 0);
    EXPECT_DOUBLE_EQ(x, row.priceValue);
    EXPECT_EQ(ratioValue, row.ratioValue);
    EXPECT_EQ(shareValue, row.shareValue);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// In the second row the point in "1.234,5" groups thousands, giving 1234.5, which comes back as
// "1234,50 EUR": no grouping, and the two decimals of money(8,2). The float columns are expected
// with sixteen decimals for 2.5 and -1500, but without padding for 0.125 and -0.25, which lie
// below one.
const NumberSettings kGerman = {
    "de_DE.8859-1",
    nullptr,
    {
        {{1, "1234,567", "99,5", "0,125", "2,5"}, {1, "1234,567", "99,50 EUR", "0,125", "2,5000000000000000"}, 1234.567, 99.5, 0.125, 2.5f},
        {{2, "-0,001", "1.234,5", "-1,5e3", "-0,25"}, {2, "-0,001", "1234,50 EUR", "-1500,0000000000000000", "-0,25"}, -0.001, 1234.5, -1500, -0.25f},
    },
};

// The same values as the German rows, but the price 1234.5 is written without a grouping point.
const NumberSettings kFrench = {
    "fr_FR.8859-1",
    nullptr,
    {
        {{1, "1234,567", "99,5", "0,125", "2,5"}, {1, "1234,567", "99,50 EUR", "0,125", "2,5000000000000000"}, 1234.567, 99.5, 0.125, 2.5f},
        {{2, "-0,001", "1234,5", "-1,5e3", "-0,25"}, {2, "-0,001", "1234,50 EUR", "-1500,0000000000000000", "-0,25"}, -0.001, 1234.5, -1500, -0.25f},
    },
};

// The "DM," setting gives both the symbol and the decimal comma, and the comma replaces the
// English point in the other number columns too: the amount "1.000,5" is 1000.5 and comes back as
// "1000,500" with the three decimals of decimal(10,3). The symbol stands before the number, where
// the euro sign text of the other lists stands after it.
const NumberSettings kDbmoney = {
    "en_US.8859-1",
    "DM,",
    {
        {{1, "1234,567", "DM99,5", "0,125", "2,5"}, {1, "1234,567", "DM99,50", "0,125", "2,5000000000000000"}, 1234.567, 99.5, 0.125, 2.5f},
        {{2, "1.000,5", "DM1.234,5", "3,25", "-8"}, {2, "1000,500", "DM1234,50", "3,2500000000000000", "-8,0000000000000000"}, 1000.5, 1234.5, 3.25, -8.0f},
    },
};

// Each group of settings has a suite of its own, because the settings take effect with the suite's
// first connection.
class GermanNumbers : public InProcessSuite<GermanNumbers> {
public:
    static void prepare() { setupError_ = prepareNumbers(*runtime_, kGerman); }
    static void TearDownTestSuite()
    {
        // This function hides the base class's, so the base teardown has to be called by name. It
        // runs first, so that the settings stay in place until it is done; clearing them
        // afterwards keeps them from later suites in the same process.
        InProcessSuite<GermanNumbers>::TearDownTestSuite();
        cleanSettings();
    }
};

class FrenchNumbers : public InProcessSuite<FrenchNumbers> {
public:
    static void prepare() { setupError_ = prepareNumbers(*runtime_, kFrench); }
    static void TearDownTestSuite()
    {
        InProcessSuite<FrenchNumbers>::TearDownTestSuite();
        cleanSettings();
    }
};

class DbmoneyNumbers : public InProcessSuite<DbmoneyNumbers> {
public:
    static void prepare() { setupError_ = prepareNumbers(*runtime_, kDbmoney); }
    static void TearDownTestSuite()
    {
        InProcessSuite<DbmoneyNumbers>::TearDownTestSuite();
        cleanSettings();
    }
};

TEST_F(GermanNumbers, TextHostVariablesUseTheLocaleSeparators)
{
    expectRowsReadBack(*runtime_, kGerman.rows, "c_german");
}

TEST_F(FrenchNumbers, TextHostVariablesUseTheLocaleSeparators)
{
    expectRowsReadBack(*runtime_, kFrench.rows, "c_french");
}

TEST_F(FrenchNumbers, TextSentIntoNumberColumnsIsReadInTheLocalesConventions)
{
    // Id 10 keeps clear of the prepared rows 1 and 2.
    expectTextStoredAsNumbers(*runtime_, {10, "1234,5", "1099,5", "-0,125", "2,5", 1234.5, 1099.5, -0.125, 2.5f},
                              "c_french_text");
}

TEST_F(DbmoneyNumbers, TextHostVariablesUseTheDbmoneySeparatorAndSymbol)
{
    expectRowsReadBack(*runtime_, kDbmoney.rows, "c_dbmoney");
}

TEST_F(GermanNumbers, TextSentIntoNumberColumnsIsReadInTheLocalesConventions)
{
    // Unlike the French case, the amount and the price carry a grouping point: "1.099,5" must
    // arrive as 1099.5.
    expectTextStoredAsNumbers(*runtime_, {10, "1.234,5", "1.099,5", "-0,125", "2,5", 1234.5, 1099.5, -0.125, 2.5f},
                              "c_german_text");
}

// Text that is no number in the client's form is refused as any other text that is no number, whatever
// column it is meant for, and stores nothing; it is never read as another number.
TEST_F(GermanNumbers, TextThatIsNoNumberInTheLocalesFormIsRefused)
{
    // No other test of this suite uses an id of 20 or more, so the query at the end can find only
    // rows that this test stored by mistake.
    int32_t id = 20;
    for (const char *column : {"amount", "price", "ratio", "share"}) {
        // Each text breaks the German form in its own way: "1,234.5" has the separators the
        // English way round, "1.5" and "12.34,5" have a point that is not followed by three
        // digits, and "1,5.3" has a point after the decimal comma.
        for (std::string text : {"1,234.5", "1.5", "12.34,5", "1,5.3"}) {
            std::vector<sqlvar_struct> inputs = {hostItem(CTYPE_INT, &id, 4),
                                                 hostItem(CTYPE_CHAR, text.data(), static_cast<int>(text.size() + 1))};
            // Only the id and the column under test are named, so the refusal can come from no
            // other number text.
            EXPECT_EQ(runtime_->statement(std::string(" insert into numbers ( id , ") + column + " ) values ( ? , ? )",
                                          inputs),
                      -1213)
                << column << " " << text;
        }
    }
    sqcursor *cursor = runtime_->openCursor("c_german_refused", " select id from numbers where id >= 20");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    int32_t found = 0;
    std::vector<sqlvar_struct> items = {hostItem(CTYPE_INT, &found, 4)};
    // The fetch is meant to find nothing, so its return value is left aside and SQLCODE is checked
    // for 100, the code for no row. Should a row turn up, its id is in the failure message.
    _iqnftch(cursor, 0, nullptr, 1, items.data(), SQLI_FETCH_NEXT, 0, 0);
    EXPECT_EQ(sqlca.sqlcode, 100) << "row " << found;
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

TEST_F(DbmoneyNumbers, TextSentIntoNumberColumnsIsReadWithTheDbmoneySeparator)
{
    // The price "12,25" shows that an amount without the DM symbol is accepted, and "3,5e2" that
    // the comma also holds before an exponent, giving 350.
    expectTextStoredAsNumbers(*runtime_, {10, "1.000,5", "12,25", "3,5e2", "-8", 1000.5, 12.25, 350, -8.0f},
                              "c_dbmoney_text");
}

} // namespace
} // namespace e2e
