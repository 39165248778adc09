// locale_client: an embedded-SQL program for the end-to-end locale tests. Its locale is whatever
// CLIENT_LOCALE and DB_LOCALE the test gives it; it works on the default server (TESSARANSERVER) and
// prints what came back as "key=value" lines, texts as the runtime handed them over.
//   locale_client create DB          CREATE DATABASE DB and a table t (n serial, c char(12), v varchar(24))
//   locale_client texts DB TEXT...   DATABASE DB, each TEXT inserted into c and v through host variables,
//                                    then every row of t fetched back through a cursor ("row<n>=c|v")
//   locale_client connect DB         CONNECT TO DB on the server, the database opened by the connect request
//   locale_client switch DB CLIENT_LOCALE DB_LOCALE TEXT [DB CLIENT_LOCALE DB_LOCALE TEXT]...
//                                    one named connection per group ("c1", "c2", ...) made in that group's
//                                    locale settings; then, switching with SET CONNECTION before each
//                                    statement, TEXT inserted on every connection into t and as LVARCHAR
//                                    and TEXT into w, and every connection's rows read back
//                                    ("c<i>_row<n>=c|v", "c<i>_long<n>=l|x")
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "locator.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "tests/e2e/support/host_item.h"

namespace {

using e2e::hostItem;

void report(const std::string &key, const std::string &value)
{
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

// The code of the last statement, with the message parameter when it failed.
void reportOutcome(const std::string &key)
{
    std::string value = std::to_string(sqlca.sqlcode);
    if (sqlca.sqlcode < 0)
        value += std::string(" [") + sqlca.sqlerrm + "]";
    report(key, value);
}

void statement(const char *text, std::vector<sqlvar_struct> inputs = {})
{
    static sqstmt records[64];
    static int used = 0;
    sqstmt &record = records[used++ % 64];
    record = sqstmt{};
    char *texts[] = {const_cast<char *>(text), nullptr};
    sqli_stmt(1, &record, texts, static_cast<int>(inputs.size()), inputs.empty() ? nullptr : inputs.data(), nullptr,
              nullptr, nullptr, nullptr, -1, 0, 0);
}

std::string withoutTrailingBlanks(const std::string &text)
{
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void create(std::string database)
{
    statement(" create database ?", {hostItem(CTYPE_CHAR, database.data(), static_cast<int>(database.size() + 1))});
    reportOutcome("create_database");
    statement(" create table t ( n serial , c char ( 12 ) , v varchar ( 24 ) )");
    reportOutcome("create_table");
    statement(" create table w ( n serial , l lvarchar ( 200 ) , x text )");
    reportOutcome("create_long");
}

void texts(std::string database, char **values, int count)
{
    statement(" database ?", {hostItem(CTYPE_CHAR, database.data(), static_cast<int>(database.size() + 1))});
    reportOutcome("database");
    if (sqlca.sqlcode < 0)
        return;
    for (int i = 0; i < count; ++i) {
        std::string c = values[i];
        std::string v = values[i];
        statement(" insert into t ( c , v ) values ( ? , ? )",
                  {hostItem(CTYPE_CHAR, c.data(), static_cast<int>(c.size() + 1)),
                   hostItem(CTYPE_VARCHAR, v.data(), static_cast<int>(v.size() + 1))});
        reportOutcome("insert" + std::to_string(i));
    }
    sqcursor *cursor = sqli_curs_locate(0, "rows", SQLI_LOCATE_CURSOR);
    char *select[] = {const_cast<char *>(" select n , c , v from t order by n"), nullptr};
    sqli_curs_decl_stat(0, cursor, "rows", select, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
    reportOutcome("open");
    while (sqlca.sqlcode == 0) {
        int32_t n = 0;
        char c[64] = {};
        char v[64] = {};
        std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, c, sizeof c),
                                          hostItem(CTYPE_VARCHAR, v, sizeof v)};
        _iqnftch(cursor, 0, nullptr, 3, out.data(), SQLI_FETCH_NEXT, 0, 0);
        if (sqlca.sqlcode != 0)
            break;
        report("row" + std::to_string(n), withoutTrailingBlanks(c) + "|" + v);
    }
    reportOutcome("fetch_end");
    sqli_curs_close(0, cursor);
}

void connectTo(const std::string &database)
{
    const std::string target = database + "@engine";
    sqli_connect_open(0, SQL_CONNECT_NAMED, target.c_str(), "c1", nullptr, 0);
    reportOutcome("connect");
}

// One connection of the switch scenario: its database, locale settings and text.
struct Connection {
    std::string name, database, clientLocale, dbLocale, text;
};

bool use(const Connection &c)
{
    sqli_connect_set(SQL_SETCONN_NAMED, c.name.c_str(), 0);
    reportOutcome(c.name + "_set");
    return sqlca.sqlcode == 0;
}

void insertOn(const Connection &c)
{
    if (!use(c))
        return;
    std::string fixed = c.text, varying = c.text, longer = c.text, blob = c.text;
    statement(" insert into t ( c , v ) values ( ? , ? )",
              {hostItem(CTYPE_CHAR, fixed.data(), static_cast<int>(fixed.size() + 1)),
               hostItem(CTYPE_VARCHAR, varying.data(), static_cast<int>(varying.size() + 1))});
    reportOutcome(c.name + "_insert");
    loc_t text{};
    text.kind = LOCMEMORY;
    text.indicator = 0;
    text.sql_type = SQLT_TEXT;
    text.data.mem.buffer = blob.data();
    text.data.mem.buffer_size = static_cast<int32_t>(blob.size());
    text.size = static_cast<int32_t>(blob.size());
    statement(" insert into w ( l , x ) values ( ? , ? )",
              {hostItem(CTYPE_LVARCHAR, longer.data(), static_cast<int>(longer.size() + 1)),
               hostItem(CTYPE_LOCATOR, &text, sizeof text)});
    reportOutcome(c.name + "_insert_long");
}

// Fetches every row of a SELECT on the current connection; each gives its key and the fetched items.
template <typename Row>
void fetchAll(const std::string &cursorName, const char *select, std::vector<sqlvar_struct> &items, Row row)
{
    sqcursor *cursor = sqli_curs_locate(0, cursorName.c_str(), SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(select), nullptr};
    sqli_curs_decl_stat(0, cursor, cursorName.c_str(), texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
    reportOutcome(cursorName + "_open");
    while (sqlca.sqlcode == 0) {
        _iqnftch(cursor, 0, nullptr, static_cast<int>(items.size()), items.data(), SQLI_FETCH_NEXT, 0, 0);
        if (sqlca.sqlcode != 0)
            break;
        row();
    }
    reportOutcome(cursorName + "_end");
    sqli_curs_close(0, cursor);
}

void readBackOn(const Connection &c)
{
    if (!use(c))
        return;
    int32_t n = 0;
    char fixed[64] = {}, varying[64] = {}, longer[256] = {};
    std::vector<sqlvar_struct> rows = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, fixed, sizeof fixed),
                                       hostItem(CTYPE_VARCHAR, varying, sizeof varying)};
    fetchAll(c.name + "_rows", " select n , c , v from t order by n", rows, [&] {
        report(c.name + "_row" + std::to_string(n), withoutTrailingBlanks(fixed) + "|" + varying);
    });
    loc_t text{};
    text.kind = LOCMEMORY;
    text.data.mem.buffer_size = LOC_ALLOC;
    std::vector<sqlvar_struct> longs = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_LVARCHAR, longer, sizeof longer),
                                        hostItem(CTYPE_LOCATOR, &text, sizeof text)};
    fetchAll(c.name + "_longs", " select n , l , x from w order by n", longs, [&] {
        const std::string blob = text.data.mem.buffer != nullptr && text.size > 0
                                     ? std::string(text.data.mem.buffer, static_cast<size_t>(text.size))
                                     : std::string();
        report(c.name + "_long" + std::to_string(n), std::string(longer) + "|" + blob);
    });
    std::free(text.data.mem.buffer);
}

// Each connection is made in its own locale settings; SET CONNECTION brings its environment back.
void switchBetween(char **args, int count)
{
    std::vector<Connection> connections;
    for (int i = 0; i + 3 < count; i += 4)
        connections.push_back({std::string("c").append(std::to_string(connections.size() + 1)), args[i], args[i + 1], args[i + 2],
                               args[i + 3]});
    for (const Connection &c : connections) {
        setenv("CLIENT_LOCALE", c.clientLocale.c_str(), 1);
        setenv("DB_LOCALE", c.dbLocale.c_str(), 1);
        const std::string target = c.database + "@engine";
        sqli_connect_open(0, SQL_CONNECT_NAMED, target.c_str(), c.name.c_str(), nullptr, 0);
        reportOutcome(c.name + "_connect");
    }
    for (const Connection &c : connections)
        insertOn(c);
    for (const Connection &c : connections)
        readBackOn(c);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "create" && argc > 2)
        create(argv[2]);
    else if (scenario == "texts" && argc > 2)
        texts(argv[2], argv + 3, argc - 3);
    else if (scenario == "connect" && argc > 2)
        connectTo(argv[2]);
    else if (scenario == "switch" && argc > 5)
        switchBetween(argv + 2, argc - 2);
    else
        return 2;
    return 0;
}
