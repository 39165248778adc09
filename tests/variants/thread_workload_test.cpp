// Sixteen threads, each on its own connection to the engine, running statements, insert cursors, cursors
// and fetches at once for a few seconds: every row is where its thread put it, each thread's sqlca holds
// its own outcomes only (some threads make syntax errors on purpose), and no thread's current connection
// is another's.
#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "variants/thread_runtime_fixture.h"

namespace {

using tsnthread::ThreadRuntimeTest;
using tsnthread::hostItem;

constexpr int kThreads = 16;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr int kMinRounds = 3;    // each thread's least work however slow the machine
constexpr int kMaxRounds = 400;  // a bound on each thread's work however fast the machine
constexpr int kRowsPerPut = 5;

// What one thread did and saw; the first fault it met, if any.
struct Tally {
    int rows = 0;
    int rounds = 0;
    int errorsMade = 0;
    std::string fault;
};

void note(Tally &tally, const std::string &what)
{
    if (tally.fault.empty())
        tally.fault = what;
}

// The thread's own outcome of the call it just made: success, or (expectError) an error.
void checkOutcome(Tally &tally, const char *what, bool expectError)
{
    const bool failed = sqlca.sqlcode < 0;
    if (failed != expectError || SQLCODE != sqlca.sqlcode
        || (std::string(SQLSTATE) == "00000") == expectError)
        note(tally, std::string(what) + ": sqlcode " + std::to_string(sqlca.sqlcode) + " SQLCODE " +
                        std::to_string(SQLCODE) + " SQLSTATE " + SQLSTATE);
}

// The threads work together from the moment all of them are connected.
void work(int id, std::latch &connected, Tally &tally)
{
    const std::string name = std::string("w").append(std::to_string(id));
    const int code = tsnthread::connect("mt@engine", name);
    connected.arrive_and_wait();
    if (code != 0)
        return note(tally, "connect " + std::to_string(code));
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    void *own = tsn_getcur_conn();
    int32_t thread = id;
    while ((tally.rounds < kMinRounds || std::chrono::steady_clock::now() < end) && tally.rounds < kMaxRounds) {
        // Rows through an insert cursor, sent when it closes.
        sqcursor *inserter = tsnthread::openCursor("ins", "insert into rows_t ( t , n ) values ( ? , ? )");
        checkOutcome(tally, "open insert cursor", false);
        for (int j = 0; j < kRowsPerPut && inserter != nullptr; ++j) {
            int32_t n = tally.rows + j;
            tsnthread::Items values{hostItem(CTYPE_INT, &thread, 4), hostItem(CTYPE_INT, &n, 4)};
            sqli_curs_put(0, inserter, values.list(), nullptr);
            checkOutcome(tally, "put", false);
        }
        sqli_curs_close(0, inserter);
        checkOutcome(tally, "close insert cursor", false);
        tally.rows += kRowsPerPut;

        // One row by a plain statement with inputs.
        int32_t n = tally.rows;
        tsnthread::statement("insert into rows_t ( t , n ) values ( ? , ? )",
                             {hostItem(CTYPE_INT, &thread, 4), hostItem(CTYPE_INT, &n, 4)});
        checkOutcome(tally, "insert", false);
        ++tally.rows;

        // Every other thread makes a syntax error now and then; it is its own to see.
        if (id % 2 == 1 && tally.rounds % 3 == 0) {
            tsnthread::statement("selec nothing from nowhere");
            checkOutcome(tally, "syntax error", true);
            ++tally.errorsMade;
        }

        // Its rows back through a cursor, in order.
        sqcursor *cursor = tsnthread::openCursor("rd", "select n from rows_t where t = " + std::to_string(id) +
                                                           " order by n");
        checkOutcome(tally, "open cursor", false);
        int fetched = 0;
        for (;;) {
            int32_t value = -1;
            tsnthread::Items out{hostItem(CTYPE_INT, &value, 4)};
            sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
            if (sqli_curs_fetch(0, cursor, nullptr, out.list(), nullptr, &next) != 0)
                break;
            if (value != fetched)
                note(tally, "row " + std::to_string(fetched) + " came back as " + std::to_string(value));
            ++fetched;
        }
        if (sqlca.sqlcode != SQLNOTFOUND || fetched != tally.rows)
            note(tally, "fetched " + std::to_string(fetched) + " of " + std::to_string(tally.rows) + ", sqlcode " +
                            std::to_string(sqlca.sqlcode));
        sqli_curs_close(0, cursor);
        checkOutcome(tally, "close cursor", false);

        if (tsn_getcur_conn() != own || name != tsn_getcur_conn_name())
            note(tally, "the current connection changed");
        ++tally.rounds;
    }
    sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    checkOutcome(tally, "disconnect", false);
}

TEST_F(ThreadRuntimeTest, ThreadsOnTheirOwnConnectionsKeepTheirRowsOutcomesAndConnections)
{
    ASSERT_EQ(prepareDatabase("mt", false, {"create table rows_t ( t integer , n integer )"}), 0);
    std::vector<Tally> tallies(kThreads);
    std::vector<std::thread> threads;
    std::latch connected(kThreads);
    for (int id = 0; id < kThreads; ++id)
        threads.emplace_back(work, id, std::ref(connected), std::ref(tallies[id]));
    for (std::thread &t : threads)
        t.join();

    for (int id = 0; id < kThreads; ++id) {
        SCOPED_TRACE("thread " + std::to_string(id));
        const Tally &tally = tallies[id];
        EXPECT_EQ(tally.fault, "");
        EXPECT_GT(tally.rounds, 0);
        EXPECT_EQ(tally.errorsMade > 0, id % 2 == 1);
        const auto counted = e2e::query(databaseFile("mt"), "select count(*), count(distinct n) from rows_t where t = " +
                                                               std::to_string(id));
        const std::string rows = std::to_string(tally.rows);
        EXPECT_EQ(counted, std::vector<std::string>{rows + "|" + rows});
    }
}

}  // namespace
