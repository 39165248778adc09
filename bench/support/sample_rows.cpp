// The sample table of the engine benchmarks on the engine and on PostgreSQL (see sample_rows.h).
#include "support/sample_rows.h"

#include <algorithm>
#include <deque>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlhdr.h"

namespace bench {

int engineStatement(const std::string &text)
{
    // The runtime may keep the record of a statement between runs, so each lives as long as the program.
    static std::deque<sqstmt> records;
    // A deque does not move its elements when it grows at the end, so the addresses of earlier
    // records stay valid.
    records.emplace_back();
    const std::string spaced = " " + text;
    char *texts[] = {const_cast<char *>(spaced.c_str()), nullptr};
    return sqli_stmt(1, &records.back(), texts, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
}

int engineConnect(const std::string &target, const std::string &name)
{
    return sqli_connect_open(0, SQL_CONNECT_NAMED, target.c_str(), name.c_str(), nullptr, 0);
}

void engineDisconnect(const std::string &name)
{
    sqli_connect_close(SQL_DISCONNECT_NAMED, name.c_str(), SQL_DISCONNECT_ORDERLY, 0);
}

int engineSampleTable(const std::string &database, const std::string &table, int count, bool keyed,
                      std::string *what)
{
    const auto run = [what](const std::string &text) {
        const int code = engineStatement(text);
        // sqlca is read right after the failing statement, before another one can overwrite its
        // message.
        if (code < 0 && what != nullptr)
            *what = text + ": " + std::to_string(code) + " " + sqlca.sqlerrm;
        return code;
    };
    int code = run("create database " + database);
    if (code < 0)
        return code;
    code = run("create table " + table + " ( i integer" + (keyed ? " primary key" : "")
               + " , c char ( 20 ) , d decimal ( 10 , 2 ) , dt date )");
    // A count below 1 leaves the table empty.
    if (code < 0 || count < 1)
        return code;
    // The seed row from which the passes below compute the others.
    code = run("insert into " + table + " values ( 1 , 'row 1' , 1.25 , '1998-05-20' )");
    // Each pass copies rows 1..m as rows n+1..n+m, with every column computed from the new number.
    for (int n = 1; code >= 0 && n < count; n += std::min(n, count - n)) {
        // The last pass copies only what is missing: for count 10 the table grows from 1 to 2, 4,
        // 8 and then 10 rows.
        const std::string m = std::to_string(std::min(n, count - n));
        const std::string shift = std::to_string(n);
        // The date first loses the old row's offset and then gains the new one's: row 2 copied
        // with shift 4 goes back 1 day to the base date and forward 5, as row 6 needs.
        code = run("insert into " + table + " select i + " + shift + " , 'row ' || ( i + " + shift + " ) , ( ( i + "
                   + shift + " ) % 80000 ) * 1.25 , dt - ( ( i - 1 ) % 3650 ) + ( ( i + " + shift
                   + " - 1 ) % 3650 ) from " + table + " where i <= " + m);
    }
    // Positive codes are not failures and are returned as 0.
    return code < 0 ? code : 0;
}

#ifdef TSN_BENCH_LIBPQ
std::string pgSampleTable(PGconn *conn, const std::string &table, int count, bool keyed)
{
    // Dropping the old table first lets the set-up be repeated in the same database. The vacuum
    // comes last, when the rows are there, and as a statement of its own because PostgreSQL
    // refuses it inside a transaction block.
    const std::string statements[] = {
        "drop table if exists " + table,
        "create table " + table + " (i integer" + (keyed ? " primary key" : "")
            + ", c char(20), d numeric(10,2), dt date)",
        "insert into " + table + " select i, 'row ' || i, (i % 80000) * 1.25, date '1998-05-20' + (i - 1) % 3650"
            + " from generate_series(1, " + std::to_string(count) + ") as i",
        "vacuum analyze " + table,
    };
    for (const std::string &text : statements) {
        PGresult *result = PQexec(conn, text.c_str());
        const ExecStatusType status = PQresultStatus(result);
        // The message belongs to result, so it is copied into the string before PQclear frees it.
        std::string error = status == PGRES_COMMAND_OK ? "" : text + ": " + PQresultErrorMessage(result);
        PQclear(result);
        // The first failure ends the set-up, since the later statements build on the earlier ones.
        if (!error.empty())
            return error;
    }
    return {};
}
#endif

} // namespace bench
