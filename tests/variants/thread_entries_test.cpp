// The thread-safe entry points a threaded program reaches less often, in a table: each step calls one
// entry through its wrapper on a thread of its own (so on that thread's record) and says whether the
// entry gave what it must. The steps run in order on one connection; later ones use what earlier ones made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "errnums.h"
#include "sqli/rows/fetch.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/statement/stmt.h"
#include "variants/thread_runtime_fixture.h"

namespace {

using e2e::hostItem;
using tsnthread::ThreadRuntimeTest;

// What the steps share.
struct Shared {
    // Set by the test before the thread starts; the sqli_proc_create step writes the SQL text
    // there and then passes the path on.
    std::string procedureFile;
    // Prepared by the sqli_describe_stmt step, then read by the other describe steps and the
    // cursor declaration, and freed by the sqli_curs_free step.
    sqcursor *statement = nullptr;
    sqcursor *cursor = nullptr;
    int32_t number = 0;
    // Ten characters for the column s char ( 10 ), plus the terminating null.
    char word[11] = {};
    // Holds the addresses of number and word, so a copied Shared would still fetch into the
    // original; the steps therefore take it by reference.
    tsnthread::Items row{hostItem(CTYPE_INT, &number, 4), hostItem(CTYPE_STRING, word, sizeof word)};
};

// DESCRIBE of the prepared "select n , s from t where n > ?": how many items the entry described.
int describedCount(int (*describe)(int, sqcursor *, sqlda **, const char *), const Shared &s)
{
    sqlda *found = nullptr;
    // The -1 can equal no expected count, so a failed call or a missing descriptor fails the step.
    if (describe(0, s.statement, &found, nullptr) < 0 || found == nullptr)
        return -1;
    const int count = found->sqld;
    std::free(found);
    return count;
}

struct Step {
    const char *entry;
    std::function<bool(Shared &)> run;
};

// The order matters: the statement is prepared before it is described and declared, the cursor is
// opened before the two fetches, and both are freed only after their last use.
const Step kSteps[] = {
    {"tsn_alloc_conn_user",
     [](Shared &) {
         char user[] = "someone", password[] = "secret";
         tsn_conn_cred *record = tsn_alloc_conn_user(user, password);
         if (record == nullptr)
             return false;
         const auto *pair = static_cast<const tsn_conn_userpass *>(record->value);
         const bool made = record->kind == SQL_CRED_USER && pair != nullptr && pair->user == user;
         // The pair is reached through the record, so the check is finished first and the value is
         // freed before the record that points to it.
         std::free(record->value);
         std::free(record);
         return made;
     }},
    {"sqli_describe_stmt",
     [](Shared &s) {
         s.statement = sqli_prep(0, "p", "select n , s from t where n > ? order by n", nullptr, nullptr, -1, 0, 0);
         return s.statement != nullptr && describedCount(sqli_describe_stmt, s) == 2;
     }},
    // The statement's one input, described on this thread's record.
    {"sqli_describe_input_stmt", [](Shared &s) { return describedCount(sqli_describe_input_stmt, s) == 1; }},
    {"sqli_describe_output_stmt", [](Shared &s) { return describedCount(sqli_describe_output_stmt, s) == 2; }},
    {"sqli_curs_decl_dynm",
     [](Shared &s) {
         s.cursor = sqli_curs_locate(0, "c", SQLI_LOCATE_CURSOR);
         if (s.cursor == nullptr || sqli_curs_decl_dynm(0, s.cursor, "c", s.statement, 0, 0) != 0)
             return false;
         // With 0 bound to the placeholder, n > 0 admits both rows, and order by n makes the
         // fetches below return 7 and then 8.
         int32_t low = 0;
         tsnthread::Items in{hostItem(CTYPE_INT, &low, 4)};
         return sqli_curs_open(0, s.cursor, in.list(), nullptr, nullptr, 0, 0) == 0;
     }},
    {"_iqftch",
     [](Shared &s) {
         // The column is char ( 10 ), yet word must equal plain "seven", so blanks left as padding
         // would fail the step.
         return _iqftch(s.cursor, s.row.list(), 0, 0, nullptr) == 0 && s.number == 7 &&
                std::string(s.word) == "seven";
     }},
    {"_iqsftch",
     [](Shared &s) {
         // Continues on the cursor that the previous step left on row 7, so the next row has to be
         // 8.
         sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
         return _iqsftch(s.cursor, nullptr, s.row.list(), 0, &next, nullptr) == 0 && s.number == 8 &&
                std::string(s.word) == "eight";
     }},
    {"_sqstealinfo",
     [](Shared &) {
         sqcursor from{}, to{};
         // Both records start zeroed, so nonzero values in the target can only have come from the
         // call.
         from.stmt_id = 41;
         from.stmt_type = 2;
         _sqstealinfo(&to, &from);
         return to.stmt_id == 41 && to.stmt_type == 2;
     }},
    // Outside an XA transaction nothing is marked, and the cursor goes on.
    {"mark_xa_re_prep", [](Shared &s) { return mark_xa_re_prep("p") == 0 && sqli_curs_close(0, s.cursor) == 0; }},
    {"sqli_curs_flush",
     [](Shared &s) {
         sqcursor *inserter = tsnthread::openCursor("ins", "insert into t values ( ? , ? )");
         // The put reads its values through row, so number and word are filled before it; the
         // count at the end then finds the one row with 9.
         s.number = 9;
         std::strcpy(s.word, "nine");
         return inserter != nullptr && SQLCODE == 0 && sqli_curs_put(0, inserter, s.row.list(), nullptr) == 0 &&
                sqli_curs_flush(0, inserter) == 0 && sqli_curs_close(0, inserter) == 0 &&
                tsnthread::rows("n", "select count(*) from t where n = 9", 1) == std::vector<std::string>{"1"};
     }},
    {"sqli_curs_free",
     [](Shared &s) { return sqli_curs_free(0, s.cursor) == 0 && sqli_curs_free(0, s.statement) == 0; }},
    {"sqli_proc_create",
     [](Shared &s) {
         // The temporary stream is destroyed at the end of this statement, which flushes and
         // closes the file before sqli_proc_create is given its path.
         std::ofstream(s.procedureFile)
             << "create function plus(a integer, b integer) returning integer; return a + b; end function\n";
         return sqli_proc_create(s.procedureFile.c_str()) == 0;
     }},
    {"sqli_proc_exec_2",
     [](Shared &s) {
         sqcursor record{};
         char text[] = " execute procedure plus(40, 2)";
         char *texts[] = {text, nullptr};
         // Clears the 9 left by the insert step, so that 42 (40 + 2) can only be this procedure's
         // result.
         s.number = 0;
         return sqli_proc_exec_2(1, &record, texts, 0, nullptr, 1, s.row.list()->sqlvar, 0, 0, 1) == 0 &&
                s.number == 42;
     }},
    // A database that is not ANSI takes character values as they are.
    {"_sqcheck_eos",
     [](Shared &) {
         // All three bytes hold letters, so the value has no terminating null.
         char text[3] = {'a', 'b', 'c'};
         sqlvar_struct item = hostItem(CTYPE_STRING, text, sizeof text);
         return _sqcheck_eos(&item, nullptr, 1) == 0;
     }},
    {"str_term", [](Shared &) { return str_term("ab", 3) == 0 && str_term("abc", 3) == -1; }},
};

TEST_F(ThreadRuntimeTest, EachLessUsedEntryGivesItsOutcomeOnTheCallingThreadsRecord)
{
    ASSERT_EQ(prepareDatabase("en", false,
                              {"create table t ( n integer , s char ( 10 ) )", "insert into t values ( 7 , 'seven' )",
                               "insert into t values ( 8 , 'eight' )"}),
              0);
    Shared shared;
    shared.procedureFile = databaseFile("plus") + ".sql";
    // Joined in the same statement, so the references the lambda captures stay valid while it
    // runs.
    std::thread([&] {
        ASSERT_EQ(tsnthread::connect("en@engine", "entries"), 0);
        for (const Step &step : kSteps) {
            SCOPED_TRACE(step.entry);
            // A failure returns from the lambda, so no later step runs on a statement or cursor
            // that was never made.
            ASSERT_TRUE(step.run(shared)) << "SQLCODE " << SQLCODE << " sqlca " << sqlca.sqlcode;
            EXPECT_EQ(SQLCODE, sqlca.sqlcode) << "the outcome is the calling thread's";
        }
        sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    }).join();
}

}  // namespace
