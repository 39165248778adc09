// The shared parts of the benchmarks over the sample table: row count, clock, the runtime's fetch,
// libpq's binary cursor, ratios and the program's run between the sides.
#include "support/sample_fetch.h"

#include <cstdio>
#include <cstdlib>

#include "decimal.h"
#include "sqlca.h"
#include "sqltypes.h"
#include "support/engine_run.h"
#ifdef TSN_BENCH_LIBPQ
#include "support/pg_binary.h"
#endif

namespace bench {

// strtol yields 0 for text without leading digits, so an unset, non-numeric, zero or negative
// value and one above most all end in fallback. With most 1000, "500" gives 500 and "2000" gives
// fallback. Callers keep most within int, since the accepted value is narrowed to it.
int sampleRowCount(int fallback, long most)
{
    const char *wanted = std::getenv("TSN_BENCH_ROWS");
    const long rows = wanted != nullptr ? std::strtol(wanted, nullptr, 10) : 0;
    return rows > 0 && rows <= most ? static_cast<int>(rows) : fallback;
}

long long keySumOf(int rows)
{
    // Widened before the multiplication because the product outgrows int early: 100000 rows give
    // 5000050000. One of the two factors is even, so the halving is exact.
    return static_cast<long long>(rows) * (rows + 1) / 2;
}

// Takes the baselines that the next stop() subtracts. The totals are left alone, so one clock can
// time many iterations.
void RunClock::start()
{
    wallStart_ = std::chrono::steady_clock::now();
    cpuStart_ = processCpuSeconds();
    systemStart_ = processSystemSeconds();
    serverStart_ = server_ > 0 ? processTreeCpuSeconds(server_) : 0;
}

// Adds the time since the last start() to the totals: parts of 2 s and 3 s leave 5 s. The wall
// clock is read first so that the slower CPU readings below stay out of the wall time.
void RunClock::stop()
{
    wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    cpu_ += processCpuSeconds() - cpuStart_;
    system_ += processSystemSeconds() - systemStart_;
    if (server_ > 0)
        serverCpu_ += processTreeCpuSeconds(server_) - serverStart_;
}

void RunClock::report(benchmark::State &state, long long rows, const std::string &key, FigureTable &into) const
{
    // Without rows there is nothing to divide by, so neither the counters nor the table are
    // touched.
    if (rows <= 0)
        return;
    // Seconds become microseconds per row: 0.5 s of CPU over 250000 rows is 2.
    const RunFigures figures{wall_ > 0 ? static_cast<double>(rows) / wall_ : 0, cpu_ * 1e6 / static_cast<double>(rows),
                             system_ * 1e6 / static_cast<double>(rows), serverCpu_ * 1e6 / static_cast<double>(rows)};
    state.SetItemsProcessed(rows);
    state.counters["client_cpu_us_per_row"] = figures.cpuMicrosPerRow;
    state.counters["of_it_system_us"] = figures.systemMicrosPerRow;
    // Shown only for a watched server, so that an unmeasured server does not appear as one that
    // used no CPU.
    if (server_ > 0)
        state.counters["server_cpu_us_per_row"] = figures.serverMicrosPerRow;
    // The whole record is replaced at once, so its figures belong to one run; on a tie the earlier
    // run stays.
    const auto kept = into.find(key);
    if (kept == into.end() || figures.cpuMicrosPerRow < kept->second.cpuMicrosPerRow)
        into[key] = figures;
}

// The item points at the caller's storage, which must therefore outlive it. Fields not set here
// stay zero.
sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

namespace {

// The host variables a read of the sample table fetches into: an int, a char[21], a dec_t and a day number.
struct SampleHosts {
    int32_t key = 0;
    // Twenty characters of the CHAR(20) column and the terminating null.
    char name[21] = {};
    dec_t amount{};
    int32_t day = 0;
    // Matched to the select list by position: i, c, d, dt. A change to the cursor's columns needs
    // the same change here and in the count passed to the fetch.
    sqlvar_struct items[4] = {hostVariable(CTYPE_INT, &key, sizeof key), hostVariable(CTYPE_CHAR, name, sizeof name),
                              hostVariable(CTYPE_DECIMAL, &amount, sizeof amount),
                              hostVariable(CTYPE_DATE, &day, sizeof day)};

    SampleHosts() = default;
    // A copy's items would still point into the object it was copied from, so copying is ruled
    // out.
    SampleHosts(const SampleHosts &) = delete;
    SampleHosts &operator=(const SampleHosts &) = delete;
};

// The sample table's cursor declared under cursorName; nullptr when it could not be.
sqcursor *declareSampleCursor(const char *cursorName)
{
    sqcursor *cursor = sqli_curs_locate(0, const_cast<char *>(cursorName), SQLI_LOCATE_CURSOR);
    // Writable arrays because the runtime takes char pointers; the null entry ends the list of
    // text pieces.
    char text[] = " select i , c , d , dt from t";
    char *texts[] = {text, nullptr};
    if (cursor == nullptr
        || sqli_curs_decl_stat(0, cursor, const_cast<char *>(cursorName), texts, nullptr, nullptr, 0, nullptr, nullptr,
                               0, 0, 0)
               < 0)
        return nullptr;
    return cursor;
}

// What one read of the cursor gave: its rows, the sum of their keys and the code of its last FETCH.
struct CursorRead {
    long long rows = 0;
    long long keySum = 0;
    int32_t end = 0;
};

// The cursor opened, fetched into hosts until its end or most rows, and closed.
CursorRead readCursor(sqcursor *cursor, SampleHosts &hosts, long long most)
{
    CursorRead read;
    sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
    // The limit is tested before the fetch, so a read stopped by most never asks for a further row
    // and leaves the last code at 0.
    while (read.rows < most && _iqnftch(cursor, 0, nullptr, 4, hosts.items, SQLI_FETCH_NEXT, 0, 0) == 0) {
        read.keySum += hosts.key;
        ++read.rows;
    }
    // Saved before the close, which is a runtime call of its own and could replace the code.
    read.end = sqlca.sqlcode;
    sqli_curs_close(0, cursor);
    return read;
}

// The round trips and bytes received since start, into tally.
void countTurnsSince(const IoCounts &start, FetchTally &tally)
{
    // The counters are running totals, so the tally gets the difference from start; it is
    // assigned, not added.
    const IoCounts now = ioCounts();
    tally.turns = now.turns - start.turns;
    tally.receivedBytes = now.receivedBytes - start.receivedBytes;
}

} // namespace

FetchTally runtimeFetch(benchmark::State &state, const char *cursorName, int tableRows, RunClock &clock)
{
    FetchTally tally;
    sqcursor *cursor = declareSampleCursor(cursorName);
    if (cursor == nullptr) {
        state.SkipWithError("DECLARE failed");
        return tally;
    }
    SampleHosts hosts;
    const IoCounts ioStart = ioCounts();
    for (auto _ : state) {
        clock.start();
        // One row more than expected is allowed: for 1000 rows, fetch 1001 should meet the end of
        // the data, and a surplus row shows up as a count of 1001.
        const CursorRead read = readCursor(cursor, hosts, tableRows + 1LL);
        clock.stop();
        // Nothing else reads these two values, so the compiler is told that they are used.
        benchmark::DoNotOptimize(hosts.amount);
        benchmark::DoNotOptimize(hosts.day);
        // The sum catches what the count cannot: keys 1, 1, 3 are three rows but add up to 5
        // instead of 6. Code 100 is the end of the data.
        if (read.end != 100 || read.rows != tableRows || read.keySum != keySumOf(tableRows)) {
            state.SkipWithError(std::string("fetch ended with ")
                                    .append(std::to_string(read.end))
                                    .append(" after ")
                                    .append(std::to_string(read.rows))
                                    .append(" rows")
                                    .c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        tally.rows += read.rows;
    }
    sqli_curs_free(0, cursor);
    countTurnsSince(ioStart, tally);
    return tally;
}

FetchTally runtimeFetchSample(const char *cursorName, long long rows)
{
    FetchTally tally;
    sqcursor *cursor = declareSampleCursor(cursorName);
    if (cursor == nullptr)
        return tally;
    SampleHosts hosts;
    const IoCounts ioStart = ioCounts();
    const CursorRead read = readCursor(cursor, hosts, rows);
    sqli_curs_free(0, cursor);
    // 0 means the row limit ended the read, 100 the end of the table. After any other code the
    // tally stays all zero.
    if (read.end != 0 && read.end != 100)
        return tally;
    tally.rows = read.rows;
    countTurnsSince(ioStart, tally);
    return tally;
}

void printRatios(const FigureTable &figures, const std::vector<std::pair<const char *, const char *>> &pairs)
{
    for (const auto &[oursKey, peerKey] : pairs) {
        const auto ours = figures.find(oursKey);
        const auto peer = figures.find(peerKey);
        // A benchmark that was filtered out or reported nothing has no entry, and its pair is
        // passed over.
        if (ours == figures.end() || peer == figures.end())
            continue;
        // Below 1 the first key took less CPU: 1.5 against 3.0 microseconds prints 0.50.
        std::printf("  %-32s / %-36s %.2f\n", oursKey, peerKey,
                    ours->second.cpuMicrosPerRow / peer->second.cpuMicrosPerRow);
    }
}

#ifdef TSN_BENCH_LIBPQ
bool pgCommand(PGconn *pg, const char *text)
{
    PGresult *result = PQexec(pg, text);
    // A statement that returns rows has another status and so counts as failed here.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

long long convertBinaryRows(const PGresult *result, PgHostRow &row)
{
    long long keySum = 0;
    const int count = PQntuples(result);
    for (int r = 0; r < count; ++r) {
        // An empty result gives the sum 0, so -1 stays free to mean a failed conversion.
        if (!pgHostRow(result, r, true, row))
            return -1;
        keySum += row.key;
        benchmark::DoNotOptimize(row);
    }
    return keySum;
}

FetchTally pgBinaryCursorFetch(benchmark::State &state, PGconn *pg, long perFetch, int tableRows, RunClock &clock)
{
    FetchTally tally;
    const std::string fetch = std::string("fetch ").append(std::to_string(perFetch)).append(" from rows_cursor");
    PgHostRow row;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        // The cursor is declared without hold, so it exists only inside a transaction.
        bool ok = pgCommand(pg, "begin") && pgCommand(pg, "declare rows_cursor binary cursor for select i, c, d, dt from t");
        // Runs until a FETCH comes back empty: 2500 rows by 1000 arrive as 1000, 1000, 500 and 0,
        // which makes four turns.
        while (ok) {
            // The final 1 asks for the results in binary format.
            PGresult *result = PQexecParams(pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
            const int count = PQntuples(result);
            const long long sum = PQresultStatus(result) == PGRES_TUPLES_OK ? convertBinaryRows(result, row) : -1;
            PQclear(result);
            // A failed fetch or conversion gives -1 and ends the loop; the spoilt keySum does not
            // matter, as ok alone fails the check below.
            ok = sum >= 0;
            keySum += sum;
            fetched += count;
            ++tally.turns;
            if (count == 0)
                break;
        }
        // With ok last, the close is tried even after a failed read, and the failure is still
        // kept.
        ok = pgCommand(pg, "close rows_cursor") && pgCommand(pg, "commit") && ok;
        clock.stop();
        if (!ok || fetched != tableRows || keySum != keySumOf(tableRows)) {
            state.SkipWithError("the binary cursor did not deliver the rows");
            break;
        }
        tally.rows += fetched;
    }
    state.counters["rows_per_fetch"] = static_cast<double>(perFetch);
    return tally;
}
#endif

int runBesideSampleSides(int argc, char **argv, const char *program, const SampleTable &table, const char *connection,
                         bool keepConnection, SideHandles &handles, void (*summary)())
{
    // Arguments are read before the sides are started, so a mistyped option ends the program
    // without that work.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Lives until the return, so both sides outlast the benchmarks that use the handles taken from
    // it.
    const SampleSides sides(program, table, connection, keepConnection);
    if (!sides.made())
        return 1;
    handles.engineReady = sides.engineReady();
    handles.enginePid = sides.enginePid();
#ifdef TSN_BENCH_LIBPQ
    handles.pg = sides.pg();
    handles.pgBackendPid = handles.pg != nullptr ? PQbackendPID(handles.pg) : 0;
#endif
    benchmark::RunSpecifiedBenchmarks();
    summary();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
