// The client API on the engine: defaults and servers, connections, databases, statements, and the events
// that reach the callbacks, with the test seam reaching the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "mi.h"
#include "platform/miapi/failpoint.h"
#include "sqlconnect.h"

namespace {

// Drives connections, databases, statements and callbacks of the client API and checks both what
// the calls return and which events they raise. A Recorder registered as a callback turns each
// event into a Seen, either for one connection or, through listen, for events raised with no
// connection at hand. Tests usually clear the record just before the call of interest, so that
// what is in it afterwards came from that call. The default server, armed failures and global
// callbacks belong to the whole process, so whatever a test changes there is put back when it
// ends.
struct Seen {
    mi_event_type event;
    int level;
    std::string message;
    // Holds a state only for transaction events, which have level 0 and no message; for the others
    // it is -1.
    int xact;
};

// Records every event it is given; answers `answer`.
struct Recorder {
    std::vector<Seen> seen;
    // MI_CB_CONTINUE lets the event go on to the next callback, MI_CB_HANDLED stops it here.
    int answer = MI_CB_CONTINUE;
    const char *tag = "";
    // Several recorders may share one list, which then shows the order they were called in; null
    // when the order does not matter.
    std::vector<std::string> *order = nullptr;

    static int callback(mi_event_type event, mi_connection *, void *data, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        char text[400] = {};
        // What data points to depends on the event: only here may it be given to mi_xact_state,
        // otherwise it is read as an error.
        if (event == MI_EVENT_XACT_STATE) {
            self->seen.push_back({event, 0, "", mi_xact_state(data)});
        } else {
            mi_errmsg(data, text, sizeof text);
            self->seen.push_back({event, mi_error_level(data), text, -1});
        }
        if (self->order != nullptr)
            self->order->push_back(self->tag);
        return self->answer;
    }
    std::string messages() const
    {
        std::string all;
        for (const Seen &s : seen)
            all += s.message + "\n";
        return all;
    }
};

// Does the same as Recorder::callback but is another function. The library calls a given function
// once per event, so a test that wants two recorders to hear one event has to register two
// functions.
int otherCallback(mi_event_type event, mi_connection *conn, void *data, void *user)
{
    return Recorder::callback(event, conn, data, user);
}

class MiApi : public e2e::InProcessSuite<MiApi> {
public:
    static void prepare()
    {
        // Appended, so the entry already there stays first. The stream is a temporary and is
        // closed at the end of the statement, which puts the lines on disk before any test reads
        // them.
        std::ofstream(runtime_->root() + "/zavevozu", std::ios::app) << "other feipcpip &local tsnengine\n"
                                                                      << "third feipcpip &local tsnengine\n";
    }

protected:
    void TearDown() override
    {
        // A failure armed but not used up would otherwise hit the same call in a later test.
        tsn_mi_fail_reset();
        // The recorders are locals of the test, so their global registrations must not outlast it.
        for (void *handle : globals_)
            mi_unregister_callback(nullptr, MI_EVENT_ALL, handle);
    }

    // Records the events of every connection for the rest of the test.
    void listen(Recorder &recorder)
    {
        globals_.push_back(mi_register_callback(nullptr, MI_EVENT_ALL, Recorder::callback, &recorder, nullptr));
    }

    static bool databaseExists(const std::string &name)
    {
        // Looks for the file on disk, so the answer does not rest on the API under test.
        return std::filesystem::exists(runtime_->databaseFile(name));
    }

    // A connection to a new database of this name that has a table t (a integer), its events heard by
    // recorder; null when any step fails.
    static mi_connection *openWithTable(const char *name, Recorder &recorder)
    {
        EXPECT_EQ(create(name), 0);
        mi_connection *conn = mi_open(name, nullptr, nullptr);
        // Only a failed open gives null. A failure to create the database or the table is noted as
        // a test failure and the connection is returned all the same.
        if (conn == nullptr)
            return nullptr;
        EXPECT_NE(mi_register_callback(conn, MI_EVENT_ALL, Recorder::callback, &recorder, nullptr), nullptr);
        EXPECT_EQ(mi_exec(conn, "create table t (a integer)", 0), 0);
        EXPECT_EQ(mi_get_result(conn), MI_DML);
        // The results are read to their end, so the connection is handed over with nothing
        // pending.
        EXPECT_EQ(mi_get_result(conn), MI_NO_MORE_RESULTS);
        return conn;
    }

    // Creates a database over a server connection of the default server.
    static int create(const char *name, int mode = MI_DB_NOLOG, const char *dbspace = nullptr)
    {
        mi_connection *server = mi_server_connect(nullptr);
        if (server == nullptr)
            return -2;
        mi_database_info info{const_cast<char *>(name), nullptr, nullptr};
        const int result = mi_dbcreate(server, &info, dbspace, mode);
        mi_close(server);
        return result;
    }

    std::vector<void *> globals_;
};

TEST_F(MiApi, DefaultsComeFromTheEnvironmentAndFollowTheChosenServer)
{
    ASSERT_NE(mi_sysname(nullptr), nullptr);
    EXPECT_STREQ(mi_sysname(nullptr), "engine");
    mi_connection_info conn{};
    ASSERT_EQ(mi_get_default_connection_info(&conn), 0);
    EXPECT_STREQ(conn.server_name, "engine");
    ASSERT_NE(conn.locale, nullptr);
    mi_database_info db{};
    ASSERT_EQ(mi_get_default_database_info(&db), 0);
    EXPECT_STREQ(db.database_name, "dodaza_vuzo");
    EXPECT_EQ(db.user_name, nullptr);

    // The choice lasts for the process: the tests after this one expect the environment's server again.
    struct ServerRestored {
        // A destructor does this because a failed ASSERT leaves the test early and would skip a
        // call at its end.
        ~ServerRestored() { mi_sysname("engine"); }
    } restored;
    ASSERT_NE(mi_sysname("other"), nullptr);
    EXPECT_STREQ(mi_sysname(nullptr), "other");
    ASSERT_EQ(mi_get_default_connection_info(&conn), 0);
    EXPECT_STREQ(conn.server_name, "other");

    Recorder recorder;
    // Listening starts only now, so the one event counted below belongs to the refused name.
    listen(recorder);
    EXPECT_EQ(mi_sysname("nosuch"), nullptr);
    EXPECT_STREQ(mi_sysname(nullptr), "other") << "a refused name leaves the default";
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].event, MI_EVENT_ERROR);
    EXPECT_EQ(recorder.seen[0].level, MI_LEVEL_ERROR);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the text.
    EXPECT_EQ(recorder.seen[0].message.rfind("XIX000 -25555: ", 0), 0u) << recorder.seen[0].message;
}

TEST_F(MiApi, ServerNamesAreTheEntriesOfTheConnectivityFile)
{
    std::vector<std::string> names;
    int state = 0;
    char name[256];
    // The position in the list lives in state, which starts at 0. Each call returns 1 while it
    // delivers a name, then 0.
    while (mi_get_next_sysname(&state, name, sizeof name) == 1)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"engine", "other", "third"}));
    EXPECT_EQ(mi_get_next_sysname(&state, name, sizeof name), 0) << "the end stays the end";
}

TEST_F(MiApi, DatabasesAreCreatedListedAndDroppedInTheEngine)
{
    ASSERT_EQ(create("mi_alpha"), 0);
    ASSERT_EQ(create("mi_beta", MI_DB_LOG), 0);
    EXPECT_TRUE(databaseExists("mi_alpha"));
    EXPECT_TRUE(databaseExists("mi_beta"));

    char *names[8];
    char buffer[256];
    // The count of 2 holds only while no other database exists, so no test that runs before this
    // one may leave a database behind.
    ASSERT_EQ(mi_get_dbnames(nullptr, names, 8, buffer, sizeof buffer), 2);
    EXPECT_STREQ(names[0], "mi_alpha@engine");
    EXPECT_STREQ(names[1], "mi_beta@engine");

    mi_connection *conn = mi_open("mi_alpha", nullptr, nullptr);
    ASSERT_NE(conn, nullptr);
    ASSERT_EQ(mi_get_dbnames(conn, names, 1, buffer, sizeof buffer), 1) << "at most max names";
    EXPECT_STREQ(names[0], "mi_alpha@engine");
    EXPECT_EQ(mi_close(conn), 0);

    mi_connection *server = mi_server_connect(nullptr);
    ASSERT_NE(server, nullptr);
    mi_database_info info{const_cast<char *>("mi_beta"), nullptr, nullptr};
    EXPECT_EQ(mi_dbdrop(server, &info), 0);
    EXPECT_FALSE(databaseExists("mi_beta"));

    // Registered after the drop that succeeds, so the first event recorded is that of the second
    // drop.
    Recorder recorder;
    ASSERT_NE(mi_register_callback(server, MI_EVENT_ALL, Recorder::callback, &recorder, nullptr), nullptr);
    EXPECT_EQ(mi_dbdrop(server, &info), -1) << "it is gone";
    ASSERT_GE(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].message.substr(0, 1), "X");
    EXPECT_NE(recorder.seen[0].message.find(" -329: "), std::string::npos) << recorder.messages();
    EXPECT_EQ(mi_close(server), 0);
}

TEST_F(MiApi, CreateTakesLoggingModesAndRefusesADbspaceThatIsNoName)
{
    ASSERT_EQ(create("mi_ansi", MI_DB_ANSI, "spaceone"), 0);
    EXPECT_TRUE(databaseExists("mi_ansi"));

    Recorder recorder;
    listen(recorder);
    // The dbspace carries a second statement. That mi_ansi still exists below shows that this
    // statement was not run.
    EXPECT_EQ(create("mi_bad", MI_DB_NOLOG, "x; drop database mi_ansi"), -1);
    EXPECT_EQ(create("mi_bad", 7), -1);
    EXPECT_FALSE(databaseExists("mi_bad"));
    EXPECT_TRUE(databaseExists("mi_ansi"));
    // One event for each refused call, so the mode 7 is reported as well as the dbspace.
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].message, "XIX000 -49850: An argument of mi_dbcreate is missing or not valid.");
}

TEST_F(MiApi, ALoggedOutConnectionRefusesCallsUntilItReconnects)
{
    Recorder recorder;
    mi_connection *conn = openWithTable("mi_life", recorder);
    ASSERT_NE(conn, nullptr);

    EXPECT_EQ(mi_logout(conn), 0);
    EXPECT_EQ(mi_logout(conn), 0) << "logging out twice is no error";
    EXPECT_EQ(mi_exec(conn, "insert into t values (1)", 0), -1);
    // Exactly one event: neither logout raised any, nor did the creation of the table.
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_NE(recorder.seen[0].message.find(" -1803: "), std::string::npos) << recorder.seen[0].message;

    // The same record goes back to its own database, as the insert into t shows.
    EXPECT_EQ(mi_server_reconnect(conn), 0);
    ASSERT_EQ(mi_exec(conn, "insert into t values (1)", 0), 0);
    EXPECT_EQ(mi_get_result(conn), MI_DML);
    EXPECT_EQ(mi_result_row_count(conn), 1);
    ASSERT_EQ(mi_exec(conn, "select a from t", 0), 0);
    EXPECT_EQ(mi_get_result(conn), MI_ROWS);
    EXPECT_EQ(mi_query_finish(conn), 0);
    // Finishing a query early drops its rows, and no MI_DML follows. When all rows are read to the
    // end, MI_DML does come, as a later test checks.
    EXPECT_EQ(mi_get_result(conn), MI_NO_MORE_RESULTS);
    EXPECT_EQ(mi_close(conn), 0);
    EXPECT_EQ(mi_close(conn), -1) << "a closed connection is no connection";
}

// The program closes the runtime connection behind a library connection and opens one of its own, which
// may take the freed record's place: the library's connection is not taken for it.
TEST_F(MiApi, AConnectionClosedBehindTheLibrarysBackIsNotTakenForTheNextOne)
{
    Recorder recorder;
    mi_connection *conn = openWithTable("mi_behind", recorder);
    ASSERT_NE(conn, nullptr);

    // The library's connection was used last and so is the current one; closing the current
    // connection ends its session without the library being told.
    ASSERT_GE(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
    ASSERT_GE(sqli_connect_open(0, SQL_CONNECT_NAMED, "mi_behind", "programs_own", nullptr, 1), 0);
    EXPECT_EQ(mi_exec(conn, "insert into t values (1)", 0), -1) << "the statement does not go to the program's connection";
    EXPECT_FALSE(recorder.seen.empty());
    // The refused call must also leave the program's connection current.
    EXPECT_STREQ(tsn_getcur_conn_name(), "programs_own");
    mi_close(conn);
    // Succeeds only if mi_close above has left the program's connection alone.
    EXPECT_GE(sqli_connect_close(SQL_DISCONNECT_NAMED, "programs_own", SQL_DISCONNECT_ORDERLY, 0), 0);
    // A new connection looks into the table itself, since the refusal alone does not prove that
    // nothing was inserted.
    mi_connection *check = mi_open("mi_behind", nullptr, nullptr);
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(mi_exec(check, "select a from t", 0), 0);
    EXPECT_EQ(mi_get_result(check), MI_ROWS);
    int error = 0;
    EXPECT_EQ(mi_next_row(check, &error), nullptr) << "nothing was inserted";
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mi_close(check), 0);
}

// A statement runs with a value for each of its placeholders: one given fewer is refused, whether it
// is executed or opened as a cursor.
TEST_F(MiApi, AStatementGivenFewerValuesThanPlaceholdersIsRefused)
{
    Recorder recorder;
    mi_connection *conn = openWithTable("mi_fewer", recorder);
    ASSERT_NE(conn, nullptr);
    ASSERT_EQ(mi_exec(conn, "insert into t values (1)", 0), 0);
    mi_statement *select = mi_prepare(conn, "select a from t where a = ? or a = ?", nullptr);
    mi_statement *update = mi_prepare(conn, "update t set a = ? where a = ?", nullptr);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(update, nullptr);
    int one = 1;
    MI_DATUM values[] = {&one};
    int lengths[] = {4};
    int nulls[] = {0};
    char integer[] = "integer";
    char *types[] = {integer};
    // Both statements have two placeholders, so 0 and 1 are too few. The arrays hold one entry,
    // which is enough for either count.
    for (int given : {0, 1}) {
        SCOPED_TRACE(given);
        // Emptied for each round, so that the second refusal cannot pass on the event of the
        // first.
        recorder.seen.clear();
        EXPECT_EQ(mi_open_prepared_statement(select, MI_SEND_READ, 1, given, values, lengths, nulls, types, "few_c", 0,
                                             nullptr),
                  -1);
        EXPECT_FALSE(recorder.seen.empty()) << "the refusal is raised";
        EXPECT_EQ(mi_exec_prepared_statement(update, 0, 1, given, values, lengths, nulls, types, 0, nullptr), -1);
    }
    EXPECT_EQ(mi_drop_prepared_statement(select), 0);
    EXPECT_EQ(mi_drop_prepared_statement(update), 0);
    EXPECT_EQ(mi_close(conn), 0);
}

// Closing the runtime connection freed the statements and cursors of its session: the pending query's,
// a prepared statement's and its open cursor's records are not touched again, whichever call comes next.
TEST_F(MiApi, ARecordWhoseSessionWasClosedBehindItsBackTouchesNoneOfItsStatements)
{
    enum Next { kNextRow, kQueryFinish, kCloseStatement, kDropStatement, kLogout, kReconnect, kClose };
    for (Next next : {kNextRow, kQueryFinish, kCloseStatement, kDropStatement, kLogout, kReconnect, kClose}) {
        SCOPED_TRACE(next);
        Recorder recorder;
        // Each round makes a database of its own, mi_stale0 to mi_stale6, because the name of an
        // earlier round is taken.
        std::string database = "mi_stale";
        database += std::to_string(static_cast<int>(next));
        mi_connection *conn = openWithTable(database.c_str(), recorder);
        ASSERT_NE(conn, nullptr);
        ASSERT_EQ(mi_exec(conn, "insert into t values (1)", 0), 0);
        mi_statement *stmt = mi_prepare(conn, "select a from t", nullptr);
        ASSERT_NE(stmt, nullptr);
        ASSERT_EQ(mi_open_prepared_statement(stmt, MI_SEND_READ, 1, 0, nullptr, nullptr, nullptr, nullptr, "stale_c",
                                             0, nullptr),
                  0);
        // At this point the session holds two things at once: the cursor stale_c of the prepared
        // statement and this query with its rows unread.
        ASSERT_EQ(mi_exec(conn, "select a from t", 0), 0);
        ASSERT_EQ(mi_get_result(conn), MI_ROWS);

        ASSERT_GE(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
        // From here on only events raised after the session was closed are counted.
        recorder.seen.clear();
        int error = 0;
        switch (next) {
        case kNextRow:
            EXPECT_EQ(mi_next_row(conn, &error), nullptr);
            EXPECT_EQ(error, -1);
            EXPECT_FALSE(recorder.seen.empty()) << "the call is refused with an error";
            break;
        case kQueryFinish:
            EXPECT_EQ(mi_query_finish(conn), 0) << "nothing is pending any more";
            break;
        case kCloseStatement:
            EXPECT_EQ(mi_close_statement(stmt), -1);
            EXPECT_FALSE(recorder.seen.empty()) << "the call is refused with an error";
            break;
        case kDropStatement:
            EXPECT_EQ(mi_drop_prepared_statement(stmt), 0);
            // Already dropped, so the common ending must not drop it again.
            stmt = nullptr;
            break;
        case kLogout:
            EXPECT_EQ(mi_logout(conn), 0) << "the session has ended already";
            break;
        case kReconnect:
            EXPECT_EQ(mi_server_reconnect(conn), 0);
            ASSERT_EQ(mi_exec(conn, "select a from t", 0), 0) << recorder.messages();
            EXPECT_EQ(mi_get_result(conn), MI_ROWS);
            // The row inserted before the session ended is found through the new one.
            EXPECT_NE(mi_next_row(conn, &error), nullptr) << "the new session works";
            break;
        // Nothing of its own to do: the drop and the close below are what this case tests.
        case kClose:
            break;
        }
        if (stmt != nullptr) {
            // Must succeed whether the session is gone or, after the reconnect, is another than
            // the one that prepared the statement.
            EXPECT_EQ(mi_drop_prepared_statement(stmt), 0);
        }
        EXPECT_EQ(mi_close(conn), 0);
    }
}

// Rows are read one after another on a connection that stays current; whatever comes between two rows
// (another connection's work, the program's own connection made current, an armed failure, the session
// closed behind the library's back) the next call either reads the next row or is refused as a first
// call would be.
TEST_F(MiApi, WhatComesBetweenTwoRowsLeavesTheNextRowOrARefusal)
{
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas can capture nothing and are handed the other
        // connection.
        void (*between)(mi_connection *other);
        bool refused;
    };
    const Case cases[] = {
        {"nothing", [](mi_connection *) {}, false},
        {"another connection reads a row",
         [](mi_connection *other) {
             // A failed ASSERT leaves only this lambda; the test itself carries on with the next
             // row.
             ASSERT_EQ(mi_exec(other, "select a from t", 0), 0);
             ASSERT_EQ(mi_get_result(other), MI_ROWS);
             int error = 0;
             EXPECT_EQ(mi_next_row(other, &error), nullptr) << "its table is empty";
             EXPECT_EQ(error, 0);
         },
         false},
        {"the program's own connection is current",
         [](mi_connection *) {
             // Opening a connection makes it the current one, so the library has to switch back to
             // its own before it can fetch.
             ASSERT_GE(sqli_connect_open(0, SQL_CONNECT_NAMED, "mi_between_other", "programs_between", nullptr, 1), 0);
         },
         false},
        {"the call is armed to fail", [](mi_connection *) { tsn_mi_fail_next("mi_next_row", 0); }, true},
        {"the session is closed behind the library's back",
         [](mi_connection *) {
             ASSERT_GE(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
         },
         true},
    };
    auto valueOf = [](mi_row *row) {
        MI_DATUM datum = nullptr;
        int length = 0;
        int32_t value = -1;
        // A missing row, a NULL and a value of another length all give -1, which is none of the
        // values 1 to 3 in the table. The length is checked first because the copy always takes
        // four bytes.
        if (row != nullptr && mi_value(row, 0, &datum, &length) == MI_NORMAL_VALUE && length == sizeof value)
            std::memcpy(&value, datum, sizeof value);
        return value;
    };
    // One second connection serves all cases. Its table stays empty, and its events go to a
    // recorder of their own, so they cannot spoil a case's record.
    Recorder otherRecorder;
    mi_connection *other = openWithTable("mi_between_other", otherRecorder);
    ASSERT_NE(other, nullptr);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const std::string database = "mi_between" + std::to_string(n++);
        mi_connection *conn = openWithTable(database.c_str(), recorder);
        ASSERT_NE(conn, nullptr);
        ASSERT_EQ(mi_exec(conn, "insert into t select 1 union select 2 union select 3", 0), 0);
        ASSERT_EQ(mi_get_result(conn), MI_DML);
        ASSERT_EQ(mi_exec(conn, "select a from t order by a", 0), 0);
        ASSERT_EQ(mi_get_result(conn), MI_ROWS);
        int error = 0;
        EXPECT_EQ(valueOf(mi_next_row(conn, &error)), 1);
        c.between(other);
        recorder.seen.clear();
        mi_row *next = mi_next_row(conn, &error);
        if (c.refused) {
            EXPECT_EQ(next, nullptr);
            EXPECT_EQ(error, -1);
        } else {
            // Exactly the second row: nothing was skipped and the first was not given again.
            EXPECT_EQ(valueOf(next), 2);
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(recorder.seen.empty()) << recorder.messages();
            EXPECT_EQ(valueOf(mi_next_row(conn, &error)), 3);
            EXPECT_EQ(mi_next_row(conn, &error), nullptr);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(mi_get_result(conn), MI_DML);
        }
        // The result is not checked, as only one of the cases has opened this connection.
        sqli_connect_close(SQL_DISCONNECT_NAMED, "programs_between", SQL_DISCONNECT_ORDERLY, 0);
        EXPECT_EQ(mi_close(conn), 0);
    }
    EXPECT_EQ(mi_close(other), 0);
}

TEST_F(MiApi, ServerErrorsReachTheCallbacksWithTheirTextAndSqlstate)
{
    ASSERT_EQ(create("mi_errors"), 0);
    mi_connection *conn = mi_open("mi_errors", nullptr, nullptr);
    ASSERT_NE(conn, nullptr);
    Recorder recorder;
    ASSERT_NE(mi_register_callback(conn, MI_EVENT_ALL, Recorder::callback, &recorder, nullptr), nullptr);

    EXPECT_EQ(mi_exec(conn, "selct 1 from nowhere", 0), -1);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].message.rfind("X42000 -201: ", 0), 0u) << recorder.seen[0].message;

    recorder.seen.clear();
    EXPECT_EQ(mi_exec(conn, "select a from missing_table", 0), -1);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].message.rfind("X42000 -206: ", 0), 0u) << recorder.seen[0].message;
    EXPECT_NE(recorder.seen[0].message.find("missing_table"), std::string::npos) << recorder.seen[0].message;

    // An error with an ISAM error raises both.
    ASSERT_EQ(mi_exec(conn, "create table k (a integer primary key)", 0), 0);
    ASSERT_EQ(mi_exec(conn, "insert into k values (1)", 0), 0);
    recorder.seen.clear();
    EXPECT_EQ(mi_exec(conn, "insert into k values (1)", 0), -1);
    ASSERT_EQ(recorder.seen.size(), 2u) << recorder.messages();
    EXPECT_NE(recorder.seen[0].message.find(" -268: "), std::string::npos) << recorder.messages();
    // The ISAM text comes straight after the state and its space: X and five characters, then a
    // space, make seven.
    EXPECT_EQ(recorder.seen[1].message.find("ISAM"), 7u) << recorder.messages();
    EXPECT_NE(recorder.seen[1].message.find("-100"), std::string::npos) << recorder.messages();
    EXPECT_EQ(mi_close(conn), 0);
}

TEST_F(MiApi, OpeningAMissingDatabaseRaisesTheServerErrorToEveryConnectionsCallbacks)
{
    Recorder recorder;
    // There is no connection to register on when an open fails, so a callback registered for none
    // has to hear it.
    listen(recorder);
    EXPECT_EQ(mi_open("mi_nowhere", nullptr, nullptr), nullptr);
    ASSERT_GE(recorder.seen.size(), 1u);
    EXPECT_NE(recorder.seen[0].message.find(" -329: "), std::string::npos) << recorder.messages();
}

TEST_F(MiApi, TransactionCommandsRaiseTransactionEvents)
{
    // Logged, because begin work needs a database with a transaction log.
    ASSERT_EQ(create("mi_logged", MI_DB_LOG), 0);
    mi_connection *conn = mi_open("mi_logged", nullptr, nullptr);
    ASSERT_NE(conn, nullptr);
    Recorder recorder;
    // Registered for transaction events alone, so the bad statement below adds nothing and the
    // count stays at four.
    ASSERT_NE(mi_register_callback(conn, MI_EVENT_XACT_STATE, Recorder::callback, &recorder, nullptr), nullptr);
    ASSERT_EQ(mi_exec(conn, "begin work", 0), 0);
    ASSERT_EQ(mi_exec(conn, "commit work", 0), 0);
    ASSERT_EQ(mi_exec(conn, "begin work", 0), 0);
    ASSERT_EQ(mi_exec(conn, "rollback work", 0), 0);
    EXPECT_EQ(mi_exec(conn, "selct", 0), -1) << "errors are not transaction events";
    ASSERT_EQ(recorder.seen.size(), 4u);
    const int states[] = {MI_XACT_BEGIN, MI_XACT_COMMIT, MI_XACT_BEGIN, MI_XACT_ROLLBACK};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.seen[i].event, MI_EVENT_XACT_STATE);
        EXPECT_EQ(recorder.seen[i].xact, states[i]);
    }
    EXPECT_EQ(mi_close(conn), 0);
}

TEST_F(MiApi, CallbacksAreOfferedTheConnectionsOwnFirstNewestFirstUntilOneHandlesIt)
{
    ASSERT_EQ(create("mi_order"), 0);
    mi_connection *conn = mi_open("mi_order", nullptr, nullptr);
    ASSERT_NE(conn, nullptr);
    std::vector<std::string> order;
    Recorder global{{}, MI_CB_CONTINUE, "global", &order};
    Recorder older{{}, MI_CB_CONTINUE, "older", &order};
    Recorder newer{{}, MI_CB_CONTINUE, "newer", &order};
    // The newest registration, but for warnings only. It must not appear in the order, which shows
    // that the event mask is applied before the order counts.
    Recorder twice{{}, MI_CB_CONTINUE, "twice", &order};
    listen(global);
    ASSERT_NE(mi_register_callback(conn, MI_EVENT_ERROR, Recorder::callback, &older, nullptr), nullptr);
    ASSERT_NE(mi_register_callback(conn, MI_EVENT_ALL, otherCallback, &newer, nullptr), nullptr);
    ASSERT_NE(mi_register_callback(conn, MI_EVENT_WARNING, otherCallback, &twice, nullptr), nullptr);

    EXPECT_EQ(mi_exec(conn, "selct", 0), -1);
    // Newer is registered after older and so comes first; both belong to the connection.
    EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}))
        << "a function is called once per event, so the global one (the same function as older) is not";

    order.clear();
    newer.answer = MI_CB_HANDLED;
    EXPECT_EQ(mi_exec(conn, "selct", 0), -1);
    EXPECT_EQ(order, (std::vector<std::string>{"newer"}));

    void *handle = mi_register_callback(conn, MI_EVENT_ALL, otherCallback, &newer, nullptr);
    // The connection has to match as well as the handle: null does not stand for every connection
    // here.
    EXPECT_EQ(mi_unregister_callback(nullptr, MI_EVENT_ALL, handle), -1) << "registered for another connection";
    EXPECT_EQ(mi_unregister_callback(conn, MI_EVENT_ALL, handle), 0);
    EXPECT_EQ(mi_unregister_callback(conn, MI_EVENT_ALL, handle), -1);
    EXPECT_EQ(mi_close(conn), 0);
}

TEST_F(MiApi, UserDataIsKeptPerConnectionAndForeignHandlesAreRefused)
{
    ASSERT_EQ(create("mi_user"), 0);
    mi_connection *a = mi_open("mi_user", nullptr, nullptr);
    mi_connection *b = mi_open("mi_user", nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int one = 1;
    // Starts out not null, so that the null read below must have been written by the call.
    void *data = &one;
    EXPECT_EQ(mi_get_connection_user_data(a, &data), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(mi_set_connection_user_data(a, &one), 0);
    EXPECT_EQ(mi_get_connection_user_data(a, &data), 0);
    EXPECT_EQ(data, &one);
    EXPECT_EQ(mi_get_connection_user_data(b, &data), 0);
    EXPECT_EQ(data, nullptr);

    Recorder recorder;
    listen(recorder);
    // Points to an int, which the library never handed out as a connection; the call must refuse
    // it and raise an error rather than store the data.
    auto *foreign = reinterpret_cast<mi_connection *>(&one);
    EXPECT_EQ(mi_set_connection_user_data(foreign, &one), -1);
    EXPECT_EQ(mi_logout(nullptr), -1);
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(mi_close(a), 0);
    EXPECT_EQ(mi_close(b), 0);
}

TEST_F(MiApi, AnArmedCallFailsOnceWithTheErrorItWasGiven)
{
    ASSERT_EQ(create("mi_seam"), 0);
    Recorder recorder;
    listen(recorder);
    // The given number becomes the error event of the failed call, with its text.
    tsn_mi_fail_next("mi_open", -406);
    EXPECT_EQ(mi_open("mi_seam", nullptr, nullptr), nullptr);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].message, "XIX000 -406: Memory allocation failed.");

    mi_connection *conn = mi_open("mi_seam", nullptr, nullptr);
    ASSERT_NE(conn, nullptr) << "the arming is used up";
    tsn_mi_fail_next("mi_logout", 0);
    EXPECT_EQ(mi_logout(conn), -1);
    // Still the one event from mi_open, so this failure shows only in the return value.
    EXPECT_EQ(recorder.seen.size(), 1u) << "armed without a number: no event";
    tsn_mi_fail_next("mi_get_default_connection_info", 0);
    mi_connection_info info{};
    EXPECT_EQ(mi_get_default_connection_info(&info), -1);

    // With two functions armed, using one up leaves the other armed; a reset disarms every one.
    tsn_mi_fail_next("mi_logout", 0);
    tsn_mi_fail_next("mi_get_default_connection_info", 0);
    // Uses up one arming; the other function must still fail exactly once after it.
    EXPECT_EQ(mi_logout(conn), -1);
    EXPECT_EQ(mi_get_default_connection_info(&info), -1) << "still armed after the other was used up";
    EXPECT_EQ(mi_get_default_connection_info(&info), 0);
    tsn_mi_fail_next("mi_get_default_connection_info", 0);
    // Comes before the armed call is made, so the call that follows succeeds although its arming
    // was never used.
    tsn_mi_fail_reset();
    EXPECT_EQ(mi_get_default_connection_info(&info), 0) << "disarmed by the reset";
    EXPECT_EQ(mi_close(conn), 0);
}

} // namespace
