// Parameter arrays run set by set (no insert cursor) through unixODBC's driver manager, arrays long enough
// that their sets' requests take several flushes: every set ends as it would alone, whatever its place.
// Its status, the count of sets processed, the row count, and the diagnostics of a failed set with its
// row number, a set refused before it was sent (a value that is no number) and a set the application
// skips among sets the server takes.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "refusing_peer.h"
#include "statement_fixture.h"

namespace {

constexpr SQLULEN kSets = 200;
constexpr int kTakenKey = 100000;  // a key already in the table: a set that inserts it is refused

class ParameterArrays : public odbctest::Statements {
protected:
    // The driver reaches the engine through a peer that can break the connection.
    int serverPort() override
    {
        peer_ = std::make_unique<odbctest::RefusingPeer>(engine_->port(), std::vector<odbctest::Refusal>{});
        return peer_->port();
    }
    void TearDown() override
    {
        Statements::TearDown();
        peer_.reset();
    }

    void SetUp() override
    {
        Statements::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(direct("create table a (i integer primary key, c varchar(10), d decimal(8,2))"), SQL_SUCCESS)
            << state();
    }

    // Binds the arrays of the sets and the status, processed and operation arrays.
    void bind()
    {
        attribute(SQL_ATTR_PARAMSET_SIZE, kSets);
        attribute(SQL_ATTR_PARAM_STATUS_PTR, reinterpret_cast<SQLULEN>(status_.data()));
        attribute(SQL_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<SQLULEN>(&processed_));
        attribute(SQL_ATTR_PARAM_OPERATION_PTR, reinterpret_cast<SQLULEN>(operations_.data()));
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys_.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, names_.data(), 11,
                                   nameLengths_.data()),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 8, 2, amounts_.data(), 12,
                                   amountLengths_.data()),
                  SQL_SUCCESS);
    }

    // Set k inserts key k + 1, unless it repeats the taken key or its amount is no number.
    void fill(const std::vector<size_t> &repeated, const std::vector<size_t> &notNumbers,
              const std::vector<size_t> &skipped)
    {
        for (size_t k = 0; k < kSets; ++k) {
            const bool repeats = std::count(repeated.begin(), repeated.end(), k) != 0;
            keys_[k] = repeats ? kTakenKey : static_cast<SQLINTEGER>(k + 1);
            nameLengths_[k] = std::snprintf(&names_[k * 11], 11, "n%zu", k);
            const bool text = std::count(notNumbers.begin(), notNumbers.end(), k) != 0;
            amountLengths_[k] = text ? std::snprintf(&amounts_[k * 12], 12, "x%zu", k)
                                     : std::snprintf(&amounts_[k * 12], 12, "%zu.25", k);
            operations_[k] = std::count(skipped.begin(), skipped.end(), k) != 0 ? SQL_PARAM_IGNORE : SQL_PARAM_PROCEED;
        }
    }

    // The diagnostic records as (row, SQLSTATE), in the order the driver ranks them.
    std::vector<std::pair<SQLLEN, std::string>> records()
    {
        std::vector<std::pair<SQLLEN, std::string>> out;
        for (SQLSMALLINT n = 1;; ++n) {
            SQLCHAR sqlState[6] = {};
            SQLINTEGER native = 0;
            SQLCHAR text[256] = {};
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, n, sqlState, &native, text, sizeof text, &length)))
                break;
            SQLLEN row = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt_, n, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            out.emplace_back(row, reinterpret_cast<char *>(sqlState));
        }
        return out;
    }

    std::vector<SQLINTEGER> keys_ = std::vector<SQLINTEGER>(kSets);
    std::vector<char> names_ = std::vector<char>(kSets * 11);
    std::vector<SQLLEN> nameLengths_ = std::vector<SQLLEN>(kSets);
    std::vector<char> amounts_ = std::vector<char>(kSets * 12);
    std::vector<SQLLEN> amountLengths_ = std::vector<SQLLEN>(kSets);
    std::vector<SQLUSMALLINT> status_ = std::vector<SQLUSMALLINT>(kSets);
    std::vector<SQLUSMALLINT> operations_ = std::vector<SQLUSMALLINT>(kSets);
    SQLULEN processed_ = 0;
    std::unique_ptr<odbctest::RefusingPeer> peer_;
};

TEST_F(ParameterArrays, EachSetEndsAsItWouldAlone)
{
    struct Case {
        const char *name;
        std::vector<size_t> repeated;    // sets the server refuses (23000)
        std::vector<size_t> notNumbers;  // sets the driver refuses before sending them (22018)
        std::vector<size_t> skipped;     // sets the application skips
    };
    std::vector<size_t> every(kSets);
    for (size_t k = 0; k < kSets; ++k)
        every[k] = k;
    const Case cases[] = {
        {"every set goes in", {}, {}, {}},
        {"a set in the middle is refused", {100}, {}, {}},
        {"the first and the last are refused, one is no number, one skipped", {0, 199}, {57}, {58}},
        {"refusals next to one another across flushes", {62, 63, 64, 65, 66, 130}, {131}, {}},
        {"every set is refused", every, {}, {}},
    };
    SQLHSTMT side = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &side), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into a values (?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    bind();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(direct("delete from a", side), SQL_SUCCESS) << state(side);
        ASSERT_EQ(direct("insert into a values (100000, 'taken', 0)", side), SQL_SUCCESS) << state(side);
        fill(c.repeated, c.notNumbers, c.skipped);
        std::fill(status_.begin(), status_.end(), SQLUSMALLINT{99});
        processed_ = 0;

        std::vector<std::pair<SQLLEN, std::string>> failures;
        std::vector<std::string> stored = {"100000"};
        SQLLEN inserted = 0;
        for (size_t k = 0; k < kSets; ++k) {
            const bool repeats = std::count(c.repeated.begin(), c.repeated.end(), k) != 0;
            const bool text = std::count(c.notNumbers.begin(), c.notNumbers.end(), k) != 0;
            if (operations_[k] == SQL_PARAM_IGNORE)
                continue;
            if (repeats || text) {
                failures.emplace_back(static_cast<SQLLEN>(k + 1), repeats ? "23000" : "22018");
                continue;
            }
            ++inserted;
            stored.push_back(std::to_string(k + 1));
        }
        const SQLRETURN expected = inserted == 0 ? SQL_ERROR : failures.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
        EXPECT_EQ(SQLExecute(stmt_), expected) << state();
        EXPECT_EQ(processed_, kSets);
        for (size_t k = 0; k < kSets; ++k) {
            const bool failed = std::count(c.repeated.begin(), c.repeated.end(), k) != 0 ||
                                std::count(c.notNumbers.begin(), c.notNumbers.end(), k) != 0;
            const SQLUSMALLINT want = operations_[k] == SQL_PARAM_IGNORE ? SQL_PARAM_UNUSED
                                      : failed                         ? SQL_PARAM_ERROR
                                                                       : SQL_PARAM_SUCCESS;
            EXPECT_EQ(status_[k], want) << "set " << k;
        }
        // The first record of each set that failed, in the order of the sets.
        std::vector<std::pair<SQLLEN, std::string>> rowRecords;
        for (const auto &record : records())
            if (record.first > 0 && (rowRecords.empty() || rowRecords.back().first != record.first))
                rowRecords.push_back(record);
        EXPECT_EQ(rowRecords, failures);
        // Read after the records: every call clears them.
        if (expected != SQL_ERROR) {
            SQLLEN count = -2;
            EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
            EXPECT_EQ(count, inserted);
        }
        std::vector<std::string> keys = this->stored("select i from a order by i");
        std::sort(stored.begin(), stored.end(), [](const std::string &x, const std::string &y) {
            return std::stol(x) < std::stol(y);
        });
        EXPECT_EQ(keys, stored);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, side);
}

TEST_F(ParameterArrays, ASetWhoseDataComesAtExecutionWaitsForTheSetsBeforeIt)
{
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into a values (?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    bind();
    fill({}, {}, {});
    constexpr size_t kAtExecution = 150;
    nameLengths_[kAtExecution] = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << state();
    // The sets before it have run when the application is asked for its data.
    EXPECT_EQ(processed_, kAtExecution);
    EXPECT_EQ(stored("select count(*) from a"), std::vector<std::string>{std::to_string(kAtExecution)});
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << state();
    EXPECT_EQ(token, static_cast<SQLPOINTER>(&names_[kAtExecution * 11]));
    ASSERT_EQ(SQLPutData(stmt_, (SQLPOINTER) "late", SQL_NTS), SQL_SUCCESS) << state();
    EXPECT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << state();
    EXPECT_EQ(processed_, kSets);
    EXPECT_EQ(stored("select count(*), sum(i) from a"),
              std::vector<std::string>{std::to_string(kSets) + "|" + std::to_string(kSets * (kSets + 1) / 2)});
    EXPECT_EQ(stored("select c from a where i = 151"), std::vector<std::string>{"late"});
}

// The connection breaks after a flush of sets went out (the second: the peer passes the first on and
// breaks after the next): that flush's first set loses its reply, its other sets were sent and may have
// run, and the later sets were never sent.
TEST_F(ParameterArrays, SetsSentBeforeTheConnectionBrokeAreNotReportedUnused)
{
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into a values (?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    bind();
    fill({}, {}, {});
    std::fill(status_.begin(), status_.end(), SQLUSMALLINT{99});
    peer_->setRefusals({{"", 0, 0, true, true}});
    EXPECT_NE(SQLExecute(stmt_), SQL_SUCCESS);
    size_t lost = 0;
    while (lost < kSets && status_[lost] == SQL_PARAM_SUCCESS)
        ++lost;
    ASSERT_GT(lost, 0u);
    ASSERT_LT(lost + 1, processed_);
    ASSERT_LT(processed_, kSets);
    EXPECT_EQ(status_[lost], SQL_PARAM_ERROR);
    for (size_t k = lost + 1; k < processed_; ++k)
        EXPECT_EQ(status_[k], SQL_PARAM_DIAG_UNAVAILABLE) << "set " << k;
    for (size_t k = processed_; k < kSets; ++k)
        EXPECT_EQ(status_[k], SQLUSMALLINT{99}) << "set " << k;
    const auto broken = records();
    EXPECT_NE(std::find(broken.begin(), broken.end(), std::make_pair(static_cast<SQLLEN>(lost + 1), std::string("08S01"))),
              broken.end());
}

}  // namespace
