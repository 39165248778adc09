// Rowsets fetched in arrays through unixODBC's driver manager, with the requests the driver sends counted
// in its wire trace (SQLIDEBUG): how many fetch requests a rowset takes by its row size and array size,
// and the BYTE and TEXT values of a request's rows asked for together in one request, each landing in
// its own row.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "statement_fixture.h"

namespace {

constexpr SQLINTEGER kAttrFetchOneRow = 2265;  // the statement's flag: one row per request with OPTOFC

// The wire trace's folder: the driver starts its trace at the process's first connect and keeps writing
// to that file, so the folder lasts as long as the process.
struct TraceFolder {
    std::string path;
    TraceFolder()
    {
        char dir[] = "/tmp/tsn-arrayfetch-XXXXXX";
        if (mkdtemp(dir) != nullptr)
            path = dir;
    }
    ~TraceFolder()
    {
        if (!path.empty())
            std::system(("rm -rf " + path).c_str());
    }
};

class ArrayFetch : public odbctest::Statements {
protected:
    void SetUp() override
    {
        static TraceFolder folder;
        ASSERT_FALSE(folder.path.empty());
        traceFile_ = folder.path + "/wire";
        // As text: one "C->S" header per buffer the driver sends.
        setenv("SQLIDEBUG", ("1:" + traceFile_).c_str(), 1);
        Statements::SetUp();
        requestsSent();
    }
    void TearDown() override
    {
        Statements::TearDown();
        unsetenv("SQLIDEBUG");
    }

    std::string trace() const
    {
        std::ifstream in(traceFile_ + "_" + std::to_string(getpid()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The requests sent since the last call.
    int requestsSent()
    {
        const std::string text = trace();
        int n = 0;
        for (size_t at = text.find("C->S", seen_); at != std::string::npos; at = text.find("C->S", at + 4))
            ++n;
        seen_ = text.size();
        return n;
    }

    // n rows of table (key integer, f char(fill)) through one parameter array.
    void fillFixed(const std::string &table, int fill, SQLULEN n)
    {
        ASSERT_EQ(direct("create table " + table + " (k integer, f char(" + std::to_string(fill) + "))"), SQL_SUCCESS)
            << state();
        std::vector<SQLINTEGER> keys(n);
        for (SQLULEN i = 0; i < n; ++i)
            keys[i] = static_cast<SQLINTEGER>(i + 1);
        attribute(SQL_ATTR_PARAMSET_SIZE, n);
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(direct("insert into " + table + " values (?, 'x')"), SQL_SUCCESS) << state();
        freshStatement();
    }

    // The fetch requests of fetching rows rows in rowsets of arraySize, bound key by key.
    int fetchRequests(const std::string &table, SQLULEN arraySize, SQLULEN rows)
    {
        attribute(SQL_ATTR_ROW_ARRAY_SIZE, arraySize);
        std::vector<SQLINTEGER> keys(arraySize);
        SQLULEN fetched = 0;
        attribute(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
        EXPECT_EQ(direct("select k, f from " + table + " order by k"), SQL_SUCCESS) << state();
        EXPECT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, keys.data(), 0, nullptr), SQL_SUCCESS);
        requestsSent();
        SQLULEN total = 0;
        while (total < rows && SQLFetch(stmt_) == SQL_SUCCESS) {
            EXPECT_EQ(keys[0], static_cast<SQLINTEGER>(total + 1));
            total += fetched;
        }
        EXPECT_EQ(total, rows);
        const int n = requestsSent();
        SQLCloseCursor(stmt_);
        freshStatement();
        return n;
    }

    std::string traceFile_;
    size_t seen_ = 0;
};

// Seven rows of a TEXT and a BYTE column in one rowset: one fetch request, then one request for all
// fourteen values; each value lands in its own row's buffers.
TEST_F(ArrayFetch, ValuesOfARequestsRowsComeInOneRequest)
{
    ASSERT_EQ(direct("create table docs (k integer, note text, pic byte)"), SQL_SUCCESS) << state();
    constexpr size_t kRows = 7;
    for (size_t i = 0; i < kRows; ++i) {
        std::string note = "note " + std::to_string(i) + std::string(i * 300, 'n');
        std::string pic(i + 1, static_cast<char>(0xA0 + i));
        SQLLEN noteLength = static_cast<SQLLEN>(note.size()), picLength = static_cast<SQLLEN>(pic.size());
        SQLINTEGER key = static_cast<SQLINTEGER>(i);
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, note.size(), 0, note.data(),
                                   noteLength, &noteLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, pic.size(), 0,
                                   pic.data(), picLength, &picLength),
                  SQL_SUCCESS);
        ASSERT_EQ(direct("insert into docs values (?, ?, ?)"), SQL_SUCCESS) << state();
    }
    freshStatement();
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, kRows);
    SQLUSMALLINT status[kRows] = {};
    attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    ASSERT_EQ(direct("select k, note, pic from docs order by k"), SQL_SUCCESS) << state();
    SQLINTEGER keys[kRows] = {};
    char notes[kRows][2048] = {};
    unsigned char pics[kRows][16] = {};
    SQLLEN noteLengths[kRows] = {}, picLengths[kRows] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, keys, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, notes, sizeof notes[0], noteLengths), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_BINARY, pics, sizeof pics[0], picLengths), SQL_SUCCESS);
    requestsSent();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(requestsSent(), 2) << "the fetch, then the fourteen values";
    for (size_t i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i], static_cast<SQLINTEGER>(i));
        EXPECT_EQ(std::string(notes[i]), "note " + std::to_string(i) + std::string(i * 300, 'n'));
        EXPECT_EQ(picLengths[i], static_cast<SQLLEN>(i + 1));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(pics[i]), i + 1), std::string(i + 1, static_cast<char>(0xA0 + i)));
        EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
}

// A value that cannot be converted leaves its row with the others converted, as a row with a warning.
TEST_F(ArrayFetch, ValueThatFailsMarksItsRowWithAWarning)
{
    ASSERT_EQ(direct("create table nums (k integer, note text)"), SQL_SUCCESS) << state();
    const char *texts[] = {"12", "twelve", "34"};
    for (int i = 0; i < 3; ++i) {
        SQLLEN length = SQL_NTS;
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 10, 0,
                                   const_cast<char *>(texts[i]), 0, &length),
                  SQL_SUCCESS);
        ASSERT_EQ(direct("insert into nums values (" + std::to_string(i) + ", ?)"), SQL_SUCCESS) << state();
    }
    freshStatement();
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 3);
    SQLUSMALLINT status[3] = {};
    attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    ASSERT_EQ(direct("select note from nums order by k"), SQL_SUCCESS) << state();
    SQLINTEGER values[3] = {};
    SQLLEN indicators[3] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, values, 0, indicators), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(values[0], 12);
    EXPECT_EQ(values[2], 34);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS_WITH_INFO);
    EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
    EXPECT_EQ(state(), "22018");
}

// A value cut short to its buffer warns of its own row alone, as it does when it comes with its row.
TEST_F(ArrayFetch, ValueCutShortMarksItsRowWithAWarning)
{
    ASSERT_EQ(direct("create table notes (k integer, note text)"), SQL_SUCCESS) << state();
    const std::string cutShort(40, 'w');
    const char *texts[] = {"short", cutShort.c_str(), "brief"};
    for (int i = 0; i < 3; ++i) {
        SQLLEN length = SQL_NTS;
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 40, 0,
                                   const_cast<char *>(texts[i]), 0, &length),
                  SQL_SUCCESS);
        ASSERT_EQ(direct("insert into notes values (" + std::to_string(i) + ", ?)"), SQL_SUCCESS) << state();
    }
    freshStatement();
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 3);
    SQLUSMALLINT status[3] = {};
    attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    ASSERT_EQ(direct("select note from notes order by k"), SQL_SUCCESS) << state();
    char values[3][16] = {};
    SQLLEN lengths[3] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_CHAR, values, sizeof values[0], lengths), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(values[0]), "short");
    EXPECT_EQ(std::string(values[1]), std::string(15, 'w'));
    EXPECT_EQ(lengths[1], 40);
    EXPECT_EQ(std::string(values[2]), "brief");
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS_WITH_INFO);
    EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
    EXPECT_EQ(state(), "01004");
}

// Requests per rowset: as few as keep each reply within 32767 bytes, with the same rows in each.
TEST_F(ArrayFetch, RowsetsTakeAsFewRequestsAsKeepRepliesWithinTheLimit)
{
    ASSERT_NO_FATAL_FAILURE(fillFixed("hundred", 96, 1000));  // rows of 100 bytes: 327 fit
    EXPECT_EQ(fetchRequests("hundred", 1000, 1000), 4) << "four requests of 250 rows";
    EXPECT_EQ(fetchRequests("hundred", 10, 30), 3) << "a request of 10 rows for each rowset";
    EXPECT_EQ(fetchRequests("hundred", 1, 30), 1) << "one row a rowset: the server fills the buffer";
    ASSERT_NO_FATAL_FAILURE(fillFixed("wide", 19996, 3));  // rows of 20000 bytes: one fits
    EXPECT_EQ(fetchRequests("wide", 3, 3), 3) << "one row a request";
}

class DeferredOpens : public ArrayFetch {
protected:
    DeferredOpens() { connectOptions_ = ";OPTOFC=1"; }
};

// With OPTOFC, attribute 2265 asks for one row per request: the server then fills the buffer.
TEST_F(DeferredOpens, FlagFetchesOneRowARequest)
{
    ASSERT_NO_FATAL_FAILURE(fillFixed("hundred", 96, 30));
    EXPECT_EQ(fetchRequests("hundred", 10, 30), 3) << "fetch arrays of 10 rows";
    attribute(kAttrFetchOneRow, 1);
    EXPECT_EQ(fetchRequests("hundred", 10, 30), 1) << "one buffer of rows";
}

}  // namespace
