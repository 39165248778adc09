// The non-C host-language variant against the engine: a statement's input of the other language's
// fixed-point type is stored as the DECIMAL it holds, and a fetched row comes back into that language's
// fixed-point and blank-padded text variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/hostlang/hostlang_types.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"

namespace {

// The entry only borrows data and indicator, so the caller's variables must outlive the call that
// uses it. The zeroed fields mean an item has no indicator unless one is passed.
sqlvar_struct item(int type, void *data, int length, int16_t *indicator = nullptr)
{
    sqlvar_struct made{};
    made.sqltype = static_cast<int16_t>(type);
    made.sqllen = length;
    made.sqldata = static_cast<char *>(data);
    made.sqlind = indicator;
    return made;
}

// Runs one statement with optional input items and returns the SQLCODE it leaves. The text is
// copied because the runtime takes writable character pointers, in a list ended by a null pointer.
int statement(const std::string &text, std::vector<sqlvar_struct> inputs = {})
{
    // A deque fits here because adding at the end leaves references to earlier records valid,
    // which a growing vector would not.
    static std::deque<sqstmt> records;  // the runtime may look at a statement's record after the call
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    sqli_stmt(1, &records.emplace_back(), texts, static_cast<int>(inputs.size()),
              inputs.empty() ? nullptr : inputs.data(), nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
    return SQLCODE;
}

class NonCOnEngine : public e2e::EndToEndTest {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before an engine is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        // The port is known only once the engine runs, so the server entry is written now, before
        // the connect that looks up "engine".
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        for (const auto &[name, value] : environment())
            setenv(name.c_str(), value.c_str(), 1);
        ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "@engine", "nonc", nullptr, 0), 0);
        ASSERT_EQ(statement("create database nc"), 0);
        ASSERT_EQ(statement("create table t ( c char(6) , d decimal(10,3) )"), 0);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, hence the null check. Connections are
        // closed while the engine still exists.
        if (engine_ != nullptr)
            sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ABORT, 0);
        engine_.reset();
        e2e::EndToEndTest::TearDown();
    }

    std::unique_ptr<e2e::TcpEngine> engine_;
};

TEST_F(NonCOnEngine, TheOtherLanguagesVariablesGoInAndComeBackThroughItsRuntime)
{
    char text[6] = {'a', 'b', ' ', ' ', ' ', ' '};
    // -12345 units at scale 3 is -12.345, which decimal(10,3) holds without rounding.
    tsn_hl_fixed amount{-12345, 3};
    ASSERT_EQ(statement("insert into t values ( ? , ? )",
                        {item(TSN_HL_TEXT, text, sizeof text), item(TSN_HL_FIXED, &amount, sizeof amount)}),
              0);

    sqcursor *cursor = sqli_curs_locate(0, "c", SQLI_LOCATE_CURSOR);
    ASSERT_NE(cursor, nullptr);
    std::string query = "select c , d from t";
    char *texts[] = {query.data(), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "c", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // Shorter than the char(6) column and filled with question marks, so the two blanks expected
    // after "ab" must have been written by the fetch.
    char field[4] = {'?', '?', '?', '?'};
    tsn_hl_fixed back{0, 1};  // the program's scale: one place
    std::vector<sqlvar_struct> out = {item(TSN_HL_TEXT, field, sizeof field), item(TSN_HL_FIXED, &back, sizeof back)};
    sqlda list{};
    list.sqld = 2;
    list.sqlvar = out.data();
    sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
    ASSERT_EQ(sqli_curs_fetch(0, cursor, nullptr, &list, nullptr, &next), 0);
    EXPECT_EQ(std::string(field, sizeof field), "ab  ");
    // Rounding and truncation both give -12.3 here, so this check does not tell them apart.
    EXPECT_EQ(back.units, -123) << "-12.345 at one place";
    EXPECT_EQ(back.scale, 1);
    sqli_curs_close(0, cursor);
}

}  // namespace
