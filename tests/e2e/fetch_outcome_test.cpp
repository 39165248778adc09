// End-to-end: what a program sees after each FETCH does not depend on whether the row was already in the
// fetch buffer. The same cursor is fetched twice, once with a buffer that holds one row (every FETCH asks
// the engine) and once with the largest buffer (most FETCHes are served from rows already there), and
// after every FETCH the whole sqlca, SQLCODE, SQLSTATE, the GET DIAGNOSTICS statement and exception items
// and the host variables must be the same in both runs: for plain, scroll and WITH HOLD cursors, through
// the end of the rows and past it, with truncation warnings row by row, and with an error on one row in
// the middle. The one exception is the row count (sqlerrd[2], ROW_COUNT), which is the count the last
// reply of the server gave: a FETCH served from the buffer keeps the one of the FETCH before it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "decimal.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqldiag.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

constexpr int32_t kRows = 70;
constexpr int kWide = 2100;        // rows larger than the least buffer: one row per FETCH request
constexpr int32_t kBadRow = 23;    // its text column does not read as a number
constexpr int32_t kNullRow = 31;   // its CHAR and DECIMAL are NULL
constexpr int kShortRoom = 5;      // a host variable that cuts the VARCHAR values longer than 4 bytes
constexpr int16_t kOneRowBuffer = 1;
constexpr int16_t kLargestBuffer = 32767;

// The process-wide fetch buffer settings (FetBufSize and BigFetBufSize both), put back when the object goes.
class BufferSetting {
public:
    explicit BufferSetting(int16_t size) : saved_(FetBufSize), savedBig_(BigFetBufSize)
    {
        FetBufSize = size;
        BigFetBufSize = size;
    }
    ~BufferSetting()
    {
        FetBufSize = saved_;
        BigFetBufSize = savedBig_;
    }
    BufferSetting(const BufferSetting &) = delete;
    BufferSetting &operator=(const BufferSetting &) = delete;

private:
    int16_t saved_;
    int32_t savedBig_;
};

void textItem(std::ostringstream &out, const char *name, const char *value, size_t room)
{
    out << ' ' << name << " \"" << std::string(value, strnlen(value, room)) << '"';
}

// Everything GET DIAGNOSTICS tells of the last statement but the row count, which must be sqlerrd[2].
void diagnostics(std::ostringstream &out)
{
    int32_t number = -1;
    int32_t rowCount = -1;
    char more[2] = {};
    std::array<sqldiag_item, 4> statement{{{&number, SQLDIAG_NUMBER, CTYPE_INT, 4},
                                           {&rowCount, SQLDIAG_ROW_COUNT, CTYPE_INT, 4},
                                           {more, SQLDIAG_MORE, CTYPE_CHAR, sizeof more},
                                           {nullptr, SQLDIAG_END, 0, 0}}};
    out << "\n  diagnostics " << sqli_diag_get(nullptr, statement.data(), -1) << ": number " << number
        << " row_count is sqlerrd[2] " << (rowCount == sqlca.sqlerrd[2]) << " more " << more;
    for (int32_t e = 1; e <= number; ++e) {
        char state[6] = {}, classOrigin[65] = {}, subclassOrigin[65] = {}, text[256] = {}, server[129] = {},
             connection[129] = {};
        int32_t length = -1, code = -1;
        std::array<sqldiag_item, 9> items{{{state, SQLDIAG_RETURNED_SQLSTATE, CTYPE_CHAR, sizeof state},
                                           {classOrigin, SQLDIAG_CLASS_ORIGIN, CTYPE_CHAR, sizeof classOrigin},
                                           {subclassOrigin, SQLDIAG_SUBCLASS_ORIGIN, CTYPE_CHAR, sizeof subclassOrigin},
                                           {text, SQLDIAG_MESSAGE_TEXT, CTYPE_CHAR, sizeof text},
                                           {&length, SQLDIAG_MESSAGE_LENGTH, CTYPE_INT, 4},
                                           {server, SQLDIAG_SERVER_NAME, CTYPE_CHAR, sizeof server},
                                           {connection, SQLDIAG_CONNECTION_NAME, CTYPE_CHAR, sizeof connection},
                                           {&code, SQLDIAG_SQLCODE, CTYPE_INT, 4},
                                           {nullptr, SQLDIAG_END, 0, 0}}};
        out << "\n  exception " << e << ": " << sqli_diag_get(nullptr, items.data(), e) << " sqlcode " << code
            << " length " << length;
        textItem(out, "state", state, sizeof state);
        textItem(out, "class", classOrigin, sizeof classOrigin);
        textItem(out, "subclass", subclassOrigin, sizeof subclassOrigin);
        textItem(out, "text", text, sizeof text);
        textItem(out, "server", server, sizeof server);
        textItem(out, "connection", connection, sizeof connection);
    }
}

// The whole outcome of the last call as text, so that a difference shows where it lies; the row count
// (sqlerrd[2]) is left out.
std::string outcome(int returned)
{
    std::ostringstream out;
    out << "returned " << returned << " SQLCODE " << SQLCODE << " sqlcode " << sqlca.sqlcode;
    textItem(out, "SQLSTATE", SQLSTATE, sizeof SQLSTATE);
    textItem(out, "sqlerrm", sqlca.sqlerrm, sizeof sqlca.sqlerrm);
    out << " sqlerrp " << std::string(sqlca.sqlerrp, sizeof sqlca.sqlerrp).c_str() << " sqlerrd";
    for (int i = 0; i < 6; ++i) {
        if (i != 2)
            out << ' ' << sqlca.sqlerrd[i];
    }
    out << " sqlwarn \"" << std::string(reinterpret_cast<const char *>(&sqlca.sqlwarn), sizeof sqlca.sqlwarn) << '"';
    diagnostics(out);
    return out.str();
}

// One way of declaring and fetching the cursor.
struct CursorKind {
    const char *what;
    int declareOptions;
    int charRoom;           // bytes of the host variable of the wide CHAR (less than kWide + 1 truncates)
    int varcharRoom;        // bytes of the host variable of the VARCHAR (values of 0 to 8 bytes)
    bool numberAsInteger;   // the text column into an int: row kBadRow fails to convert
};

constexpr CursorKind kKinds[] = {
    {"plain", 0, kWide + 1, 9, false},
    {"scroll", SQLI_DECL_SCROLL, kWide + 1, 9, false},
    {"with hold", SQLI_DECL_HOLD, kWide + 1, 9, false},
    {"every CHAR value truncated: a warning on each row", 0, 9, 9, false},
    {"some VARCHAR values truncated: rows with and without a warning", 0, kWide + 1, kShortRoom, false},
    {"a row that fails to convert in the middle", 0, kWide + 1, 9, true},
};

class FetchOutcomes : public InProcessSuite<FetchOutcomes> {
public:
    static void prepare()
    {
        if (runtime_->statement(" create database outcomes") != 0
            || runtime_->statement(" create table t ( id integer , c char ( " + std::to_string(kWide)
                                   + " ) , d decimal ( 10 , 2 ) , dt date , n char ( 8 ) , v varchar ( 8 ) )")
                   != 0) {
            setupError_ = "table not made: " + std::to_string(sqlca.sqlcode);
            return;
        }
        for (int32_t id = 1; id <= kRows; ++id) {
            std::string c = "row " + std::to_string(id) + " of the wide table";
            std::string d = std::to_string(id * 37) + "." + std::to_string(id % 100);
            // A number the bad row's text column does not read as.
            std::string n = std::to_string(id == kBadRow ? id : id * 3);
            if (id == kBadRow)
                n.insert(n.begin(), 'x');
            std::string text = " insert into t values ( " + std::to_string(id) + " , "
                               + (id == kNullRow ? "null , null" : "'" + c + "' , " + d) + " , "
                               + std::to_string(40000 + id) + " , '" + n + "' , '"
                               + std::string(static_cast<size_t>(id % 9), 'v') + "' )";
            if (runtime_->statement(text) != 0) {
                setupError_ = "row " + std::to_string(id) + " not inserted: " + std::to_string(sqlca.sqlcode);
                return;
            }
        }
    }

protected:
    // Fetches the cursor of kind to its end and two FETCHes past it, with the fetch buffer setting: the
    // outcome and the host variables after each FETCH, and the largest number of rows one request brought.
    // A FETCH served from the buffer must keep the row count of the FETCH before it (rowCountKept).
    static std::vector<std::string> fetchAll(const CursorKind &kind, int16_t bufferSetting, const std::string &name,
                                             int &mostRowsPerRequest, bool &rowCountKept)
    {
        BufferSetting setting(bufferSetting);
        std::vector<std::string> seen;
        sqcursor *cursor =
            runtime_->openCursor(name, " select id , c , d , dt , n , v from t order by id", kind.declareOptions);
        if (cursor == nullptr) {
            seen.push_back("not opened: " + outcome(sqlca.sqlcode));
            return seen;
        }
        int32_t id = 0, day = 0, number = 0;
        std::vector<char> c(static_cast<size_t>(kind.charRoom));
        char text[9] = {};
        std::vector<char> v(static_cast<size_t>(kind.varcharRoom));
        dec_t amount{};
        std::array<int16_t, 6> ind{};
        std::array<sqlvar_struct, 6> items = {
            hostItem(CTYPE_INT, &id, 4, &ind[0]),
            hostItem(CTYPE_CHAR, c.data(), kind.charRoom, &ind[1]),
            hostItem(CTYPE_DECIMAL, &amount, sizeof amount, &ind[2]),
            hostItem(CTYPE_DATE, &day, 4, &ind[3]),
            kind.numberAsInteger ? hostItem(CTYPE_INT, &number, 4, &ind[4])
                                 : hostItem(CTYPE_CHAR, text, sizeof text, &ind[4]),
            hostItem(CTYPE_VARCHAR, v.data(), kind.varcharRoom, &ind[5]),
        };
        mostRowsPerRequest = 0;
        rowCountKept = true;
        int pastEnd = 0;
        for (int call = 0; call < 2 * kRows && pastEnd < 2; ++call) {
            const bool asks = cursor->row_count <= 0;
            const int32_t rowCountBefore = sqlca.sqlerrd[2];
            const int returned = _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(),
                                          SQLI_FETCH_NEXT, 0, 0);
            if (asks)
                mostRowsPerRequest = std::max(mostRowsPerRequest, cursor->row_count + 1);
            else if (sqlca.sqlerrd[2] != rowCountBefore)
                rowCountKept = false;
            char amountText[40] = {};
            dectoasc(&amount, amountText, sizeof amountText - 1, 2);
            std::ostringstream values;
            values << "\n  values id " << id << " c \"" << std::string(c.data(), strnlen(c.data(), c.size()))
                   << "\" d " << amountText << " dt " << day << " n " << number << " \"" << text << "\" v \""
                   << std::string(v.data(), strnlen(v.data(), v.size())) << "\" ind";
            for (int16_t i : ind)
                values << ' ' << i;
            seen.push_back(outcome(returned) + values.str());
            if (returned == SQLNOTFOUND)
                ++pastEnd;
        }
        sqli_curs_close(0, cursor);
        sqli_curs_free(0, cursor);
        return seen;
    }
};

TEST_F(FetchOutcomes, EveryFetchLooksTheSameWhetherItsRowWasBufferedOrAskedFor)
{
    int caseNumber = 0;
    for (const CursorKind &kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ++caseNumber;
        int oneRowRequests = 0, manyRowRequests = 0;
        bool oneRowCountKept = false, manyRowCountKept = false;
        const std::vector<std::string> asked =
            fetchAll(kind, kOneRowBuffer, "c_one" + std::to_string(caseNumber), oneRowRequests, oneRowCountKept);
        const std::vector<std::string> buffered =
            fetchAll(kind, kLargestBuffer, "c_many" + std::to_string(caseNumber), manyRowRequests, manyRowCountKept);
        // The two runs must differ in what the test is about: rows per request.
        EXPECT_EQ(oneRowRequests, 1);
        EXPECT_GT(manyRowRequests, 10);
        EXPECT_TRUE(oneRowCountKept);
        EXPECT_TRUE(manyRowCountKept);
        ASSERT_EQ(asked.size(), static_cast<size_t>(kRows + 2));
        ASSERT_EQ(buffered.size(), asked.size());
        for (size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(buffered[i], asked[i]) << "FETCH " << i + 1;
    }
}

}  // namespace
}  // namespace e2e
