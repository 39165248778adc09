// The thread-safe runtime's test fixture (see thread_runtime_fixture.h).
#include "variants/thread_runtime_fixture.h"

#include <stdlib.h>

#include <deque>

namespace tsnthread {

// Starts an engine for each test and drives it through the runtime's entry points. SetUp publishes
// the engine's port and the environment before any connection is made, prepareDatabase then fills
// a database over a short-lived connection, and TearDown disconnects before the engine goes. The
// free helpers share no handle: they act on the calling thread's current connection and leave
// their outcome in SQLCODE, which rows reads after openCursor.
int connect(const std::string &target, const std::string &name)
{
    return sqli_connect_open(0, SQL_CONNECT_NAMED, target.c_str(), name.c_str(), nullptr, 0);
}

int statement(const std::string &text, std::vector<sqlvar_struct> inputs)
{
    // The runtime may look at a statement's record after the call: each thread keeps its own.
    thread_local std::deque<sqstmt> records;
    // Growing a deque at its end moves no element, so the addresses of earlier records stay valid
    // until the thread ends.
    sqstmt &record = records.emplace_back();
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    sqli_stmt(1, &record, texts, static_cast<int>(inputs.size()), inputs.empty() ? nullptr : inputs.data(), nullptr,
              nullptr, nullptr, nullptr, -1, 0, 0);
    return SQLCODE;
}

sqcursor *openCursor(const std::string &name, const std::string &text)
{
    sqcursor *cursor = sqli_curs_locate(0, name.c_str(), SQLI_LOCATE_CURSOR);
    if (cursor == nullptr)
        return nullptr;
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    // OPEN runs only after a successful DECLARE; the cursor is returned either way, so callers
    // must check SQLCODE.
    if (sqli_curs_decl_stat(0, cursor, name.c_str(), texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) == 0)
        sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
    return cursor;
}

std::vector<std::string> rows(const std::string &name, const std::string &text, int columns)
{
    std::vector<std::string> found;
    sqcursor *cursor = openCursor(name, text);
    if (cursor == nullptr || SQLCODE != 0)
        return {"open: " + std::to_string(SQLCODE)};
    for (;;) {
        int32_t values[4] = {};
        Items out{hostItem(CTYPE_INT, &values[0], 4), hostItem(CTYPE_INT, &values[1], 4),
                  hostItem(CTYPE_INT, &values[2], 4), hostItem(CTYPE_INT, &values[3], 4)};
        sqlda *list = out.list();
        // list() has just set the count to 4; this narrows it to the columns wanted, which must
        // not exceed the four slots of values.
        list->sqld = static_cast<int16_t>(columns);
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        if (sqli_curs_fetch(0, cursor, nullptr, list, nullptr, &next) != 0)
            break;
        std::string row;
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                row += '|';
            row += std::to_string(values[i]);
        }
        found.push_back(row);
    }
    // Tested before the close, which may replace SQLCODE; a failed fetch becomes an extra row, so
    // a comparison shows its code.
    if (SQLCODE != SQLNOTFOUND)
        found.push_back("fetch: " + std::to_string(SQLCODE));
    sqli_curs_close(0, cursor);
    return found;
}

void ThreadRuntimeTest::SetUp()
{
    e2e::EndToEndTest::SetUp();
    // A fatal failure or skip in the base SetUp returns only from that function. Stopping here
    // leaves engine_ null, which TearDown tests.
    if (IsSkipped() || HasFatalFailure())
        return;
    engine_ = std::make_unique<e2e::TcpEngine>(environment());
    ASSERT_GT(engine_->port(), 0);
    writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    // The runtime reads its settings at its first call.
    for (const auto &[name, value] : environment())
        setenv(name.c_str(), value.c_str(), 1);
    setenv("TESSARANSERVER", "engine", 1);
}

void ThreadRuntimeTest::TearDown()
{
    if (engine_ != nullptr)
        sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ABORT, 0);
    engine_.reset();
    e2e::EndToEndTest::TearDown();
}

int ThreadRuntimeTest::prepareDatabase(const std::string &name, bool logged, const std::vector<std::string> &statements)
{
    if (connect("@engine", "setup_" + name) != 0)
        return SQLCODE;
    int code = statement("create database " + name + (logged ? " with log" : ""));
    for (size_t i = 0; code == 0 && i < statements.size(); ++i)
        code = statement(statements[i]);
    sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    // The first statement error outranks the disconnect's own code.
    return code != 0 ? code : SQLCODE;
}

}  // namespace tsnthread
