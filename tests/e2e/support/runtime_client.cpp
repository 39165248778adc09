// runtime_client: an embedded-SQL program for the end-to-end tests. It runs statements through the
// runtime on the default server (TESSARANSERVER) and prints what came back as "key=value" lines.
//   runtime_client statements   a database and a table made by statement text, rows inserted with host
//                               variables and NULL indicators, a singleton SELECT into host variables, a
//                               cursor fetched to its end, an insert cursor's PUT rows, a prepared
//                               statement run by EXECUTE, the error of a statement on a missing table
//   runtime_client connections  CONNECT to a database of the server and to a missing one, the server's
//                               information and SERIAL owner, DISCONNECT
//   runtime_client server DB    CONNECT to the server "engine" named alone ("@engine"), CREATE DATABASE DB
//                               on that connection, DISCONNECT
//   runtime_client pam ANSWER   a statement on a connection whose server asks PAM, answered with ANSWER
//   runtime_client scroll       a SCROLL cursor moved FIRST, LAST, PRIOR, ABSOLUTE, RELATIVE, NEXT and
//                               CURRENT over rows large enough that a batch holds two of them
//   runtime_client positioned   a cursor declared FOR UPDATE, its rows changed and deleted by UPDATE and
//                               DELETE ... WHERE CURRENT OF, then the table's rows
//   runtime_client blobs        TEXT and BYTE values of 0 bytes, 1 byte and 3 MB and NULLs put through an
//                               insert cursor from memory locators, fetched back into locators and compared
//   runtime_client rows DB N    CREATE DATABASE DB, N rows put through an insert cursor, then fetched back
//                               in order: the count and whether every row came back as it was put
//   runtime_client fill DB      CREATE DATABASE DB WITH LOG, rows of 2,000 bytes inserted one statement each
//                               until one fails: how many were acknowledged, the failure's code and ISAM code
//   runtime_client queries DB Q...  DATABASE DB, then each query's rows, the first column fetched as text
//   runtime_client dates DB TEXT  CREATE DATABASE DB, a DATE read from TEXT by the date settings and a
//                               DATETIME inserted, both selected back into text host variables and the
//                               DATE into a DATE one
//   runtime_client reconnect DB STEPS  DATABASE DB (made with N rows by "rows" before), an UPDATE prepared, an
//                               insert cursor and a cursor opened and one row fetched, then "ready=1" and a
//                               wait for SIGUSR1 (meanwhile the engine is killed); then each of the
//                               comma-separated STEPS with its code (fetch: the rest of the rows, close, free,
//                               open, execute, put: rows until one fails, select: a singleton SELECT,
//                               current: DISCONNECT CURRENT, all: DISCONNECT ALL, nothing), then CONNECT TO
//                               DB@engine with the time it took and the table's rows counted on it
//   runtime_client files IN OUT a BYTE value read from the file IN by the server (FILETOBLOB), written back
//                               to the file OUT (LOTOFILE), and the refusals of a server's file and of a
//                               missing one
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datetime.h"
#include "decimal.h"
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

void reportCode(const std::string &key)
{
    report(key, std::to_string(sqlca.sqlcode));
}

// A statement that is not a cursor, with its inputs.
void statement(const char *text, std::vector<sqlvar_struct> inputs = {})
{
    static sqstmt records[32];
    static int used = 0;
    sqstmt &record = records[used++ % 32];
    record = sqstmt{};
    char *texts[] = {const_cast<char *>(text), nullptr};
    sqli_stmt(1, &record, texts, static_cast<int>(inputs.size()), inputs.empty() ? nullptr : inputs.data(), nullptr,
              nullptr, nullptr, nullptr, -1, 0, 0);
}

// Declares the cursor name on text with options (SQLI_DECL_*) and opens it; what each step did is in
// sqlca, the open's outcome last.
// The record of cursor name. A record lives until FREE or the end of its connection, and a connection
// lost under a call ends with that call: a scenario that goes on after an error locates its record again
// before each use, as generated code does, rather than keep a pointer.
sqcursor *cursorNamed(const char *name)
{
    return sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
}

sqcursor *openCursor(const char *name, const char *text, int options = 0)
{
    sqcursor *cursor = cursorNamed(name);
    char *texts[] = {const_cast<char *>(text), nullptr};
    sqli_curs_decl_stat(0, cursor, name, texts, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0);
    sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
    return cursor;
}

std::string decimalText(const dec_t &d)
{
    char buffer[40];
    if (dectoasc(&d, buffer, sizeof buffer - 1, -1) != 0)
        return "?";
    buffer[sizeof buffer - 1] = '\0';
    std::string text(buffer);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void typesAndRows()
{
    char name[] = "rt";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    statement(" create table t ( n serial , s smallint , i integer , d decimal ( 8 , 2 ) , c char ( 10 ) , "
              "v varchar ( 20 ) , dt date , f float )");
    reportCode("create_table");

    int16_t s = 7;
    int32_t i = 123456;
    dec_t d{};
    deccvasc("12.34", 5, &d);
    char c[] = "hello";
    char v[] = "world";
    int32_t dt = 45000;
    double f = 2.5;
    const char *insert = " insert into t ( s , i , d , c , v , dt , f ) values ( ? , ? , ? , ? , ? , ? , ? )";
    statement(insert, {hostItem(CTYPE_SHORT, &s, 2), hostItem(CTYPE_INT, &i, 4),
                       hostItem(CTYPE_DECIMAL, &d, sizeof d), hostItem(CTYPE_CHAR, c, sizeof c),
                       hostItem(CTYPE_CHAR, v, sizeof v), hostItem(CTYPE_DATE, &dt, 4), hostItem(CTYPE_DOUBLE, &f, 8)});
    report("insert", std::to_string(sqlca.sqlcode) + " serial " + std::to_string(sqlca.sqlerrd[1]) + " rows " +
                         std::to_string(sqlca.sqlerrd[2]));
    int16_t null = -1;
    char none[] = "x";
    statement(insert, {hostItem(CTYPE_SHORT, &s, 2), hostItem(CTYPE_INT, &i, 4), hostItem(CTYPE_DECIMAL, &d, sizeof d),
                       hostItem(CTYPE_CHAR, none, sizeof none, &null), hostItem(CTYPE_CHAR, v, sizeof v),
                       hostItem(CTYPE_DATE, &dt, 4), hostItem(CTYPE_DOUBLE, &f, 8)});
    report("insert_null", std::to_string(sqlca.sqlcode) + " serial " + std::to_string(sqlca.sqlerrd[1]));

    // Singleton SELECT into host variables.
    int32_t key = 1;
    int16_t os = 0;
    int32_t oi = 0;
    dec_t od{};
    char oc[11] = {};
    char ov[21] = {};
    int32_t odt = 0;
    double of = 0;
    int16_t ocInd = 0;
    std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_SHORT, &os, 2),
                                          hostItem(CTYPE_INT, &oi, 4),
                                          hostItem(CTYPE_DECIMAL, &od, sizeof od),
                                          hostItem(CTYPE_CHAR, oc, sizeof oc, &ocInd),
                                          hostItem(CTYPE_VARCHAR, ov, sizeof ov),
                                          hostItem(CTYPE_DATE, &odt, 4),
                                          hostItem(CTYPE_DOUBLE, &of, 8)};
    std::vector<sqlvar_struct> keys = {hostItem(CTYPE_INT, &key, 4)};
    sqcursor singleton{};
    char *select[] = {const_cast<char *>(" select s , i , d , c , v , dt , f from t where n = ?"), nullptr};
    sqli_slct(1, &singleton, select, 1, keys.data(), static_cast<int>(outputs.size()), outputs.data(), 0, 0, nullptr,
              0);
    report("select", std::to_string(sqlca.sqlcode) + " " + std::to_string(os) + " " + std::to_string(oi) + " " +
                         decimalText(od) + " [" + oc + "] [" + ov + "] " + std::to_string(odt) + " " +
                         std::to_string(of));
    key = 2;
    sqcursor singleton2{};
    sqli_slct(1, &singleton2, select, 1, keys.data(), static_cast<int>(outputs.size()), outputs.data(), 0, 0,
              nullptr, 0);
    report("select_null", std::to_string(sqlca.sqlcode) + " indicator " + std::to_string(ocInd));
    key = 99;
    sqcursor singleton3{};
    sqli_slct(1, &singleton3, select, 1, keys.data(), static_cast<int>(outputs.size()), outputs.data(), 0, 0,
              nullptr, 0);
    reportCode("select_none");

    // An insert cursor: three rows PUT, sent when the cursor closes.
    sqcursor *inserter = openCursor("ins", " insert into t ( s , c ) values ( ? , ? )");
    reportCode("put_open");
    for (int16_t row = 10; row < 13; ++row) {
        char text[] = "put";
        std::vector<sqlvar_struct> values = {hostItem(CTYPE_SHORT, &row, 2), hostItem(CTYPE_CHAR, text, sizeof text)};
        _iqinsput(inserter, 2, values.data(), nullptr);
    }
    reportCode("put");
    sqli_curs_close(0, inserter);
    reportCode("put_close");

    // A cursor fetched to its end.
    sqcursor *cursor = openCursor("c1", " select n , s , c from t order by n");
    reportCode("open");
    std::string rows;
    for (int guard = 0; guard < 20; ++guard) {
        int32_t n = 0;
        int16_t rs = 0;
        char rc[11] = {};
        int16_t rcInd = 0;
        std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_SHORT, &rs, 2),
                                          hostItem(CTYPE_CHAR, rc, sizeof rc, &rcInd)};
        _iqnftch(cursor, 0, nullptr, 3, out.data(), SQLI_FETCH_NEXT, 0, 0);
        if (sqlca.sqlcode != 0)
            break;
        rows += std::to_string(n) + ":" + std::to_string(rs) + ":" + (rcInd < 0 ? std::string("null") : rc) + ";";
    }
    report("fetch", rows);
    reportCode("fetch_end");
    sqli_curs_close(0, cursor);
    reportCode("close");

    // A prepared statement run by EXECUTE with an input list.
    sqcursor *prepared = sqli_prep(0, "upd", " update t set s = ? where n = ?", nullptr, nullptr, -1, 0, 0);
    reportCode("prepare");
    int16_t newS = 42;
    int32_t where = 1;
    std::vector<sqlvar_struct> updateInputs = {hostItem(CTYPE_SHORT, &newS, 2), hostItem(CTYPE_INT, &where, 4)};
    sqlda in{};
    in.sqld = 2;
    in.sqlvar = updateInputs.data();
    sqli_exec(0, prepared, &in, nullptr, nullptr, nullptr, nullptr, 0);
    report("execute", std::to_string(sqlca.sqlcode) + " rows " + std::to_string(sqlca.sqlerrd[2]));

    statement(" delete from nosuch");
    report("missing_table", std::to_string(sqlca.sqlcode) + " [" + sqlca.sqlerrm + "]");

    sqli_db_close();
    reportCode("close_database");
}

void connections()
{
    char name[] = "cx";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    reportCode("disconnect_all");
    sqli_connect_open(0, SQL_CONNECT_NAMED, "cx@engine", "c1", nullptr, 0);
    reportCode("connect");
    tsn_srvinfo_rec info{};
    const int32_t asked = tsn_srvinfo(&info);
    report("srvinfo", std::to_string(asked) + " " + std::to_string(info.value) + " " + info.text);
    char owner[129] = {};
    const int32_t owned = tsn_getserowner(owner);
    report("serowner", std::to_string(owned) + (owner[0] != '\0' ? " named" : " empty"));
    // The database of the CONNECT is the current one.
    statement(" create table u ( a integer )");
    reportCode("create_table");
    sqli_connect_open(0, SQL_CONNECT_NAMED, "nosuch@engine", "c2", nullptr, 0);
    report("connect_missing", std::to_string(sqlca.sqlcode) + " " + std::to_string(sqlca.sqlerrd[1]));
    sqli_connect_close(SQL_DISCONNECT_NAMED, "c1", SQL_DISCONNECT_ORDERLY, 0);
    reportCode("disconnect");
}

void serverTarget(const std::string &database)
{
    sqli_connect_open(0, SQL_CONNECT_NAMED, "@engine", "s1", nullptr, 0);
    reportCode("connect");
    statement((" create database " + database).c_str());
    reportCode("create_database");
    sqli_connect_close(SQL_DISCONNECT_NAMED, "s1", SQL_DISCONNECT_ORDERLY, 0);
    reportCode("disconnect");
}

// The row a scroll fetch delivers ("number:text"), or its code when it fails.
std::string scrollFetch(sqcursor *cursor, int kind, int32_t position)
{
    int32_t n = 0;
    char c[1501] = {};
    std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, c, sizeof c)};
    _iqnftch(cursor, 0, nullptr, 2, out.data(), kind, position, 0);
    if (sqlca.sqlcode != 0)
        return std::to_string(sqlca.sqlcode);
    std::string text(c);
    return std::to_string(n) + ":" + text.substr(0, text.find_last_not_of(' ') + 1);
}

void scrollCursor()
{
    char name[] = "sc";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    // Rows of 1504 bytes: a fetch buffer of 4096 bytes holds two, so moves both stay inside the batch
    // the runtime holds and leave it.
    statement(" create table s ( n integer , c char ( 1500 ) )");
    for (int32_t n = 1; n <= 7; ++n) {
        std::string text = "row " + std::to_string(n);
        statement(" insert into s values ( ? , ? )",
                  {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text.data(), static_cast<int>(text.size() + 1))});
    }
    reportCode("insert");

    sqcursor *cursor = openCursor("sc1", " select n , c from s order by n", SQLI_DECL_SCROLL);
    reportCode("open");
    struct Move {
        const char *key;
        int kind;
        int32_t position;
    };
    const Move moves[] = {
        {"first", SQLI_FETCH_FIRST, 0},       {"last", SQLI_FETCH_LAST, 0},
        {"prior", SQLI_FETCH_PRIOR, 0},       {"absolute_3", SQLI_FETCH_ABSOLUTE, 3},
        {"relative_2", SQLI_FETCH_RELATIVE, 2}, {"relative_-1", SQLI_FETCH_RELATIVE, -1},
        {"next_a", SQLI_FETCH_NEXT, 0},       {"next_b", SQLI_FETCH_NEXT, 0},
        {"next_c", SQLI_FETCH_NEXT, 0},       {"next_d", SQLI_FETCH_NEXT, 0},
        {"prior_after_end", SQLI_FETCH_PRIOR, 0}, {"absolute_0", SQLI_FETCH_ABSOLUTE, 0},
        {"absolute_9", SQLI_FETCH_ABSOLUTE, 9}, {"current", SQLI_FETCH_CURRENT, 0},
    };
    for (const Move &move : moves)
        report(move.key, scrollFetch(cursor, move.kind, move.position));
    sqli_curs_close(0, cursor);
    reportCode("close");
}

void positionedChanges()
{
    char name[] = "pc";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    statement(" create table p ( n integer , c char ( 10 ) )");
    for (int32_t n = 1; n <= 4; ++n)
        statement(" insert into p values ( ? , 'row' )", {hostItem(CTYPE_INT, &n, 4)});
    reportCode("insert");
    // A change before the first fetch names no row.
    sqcursor *cursor = openCursor("pcur", " select n , c from p order by n for update");
    statement(" update p set c = 'early' where current of pcur");
    reportCode("update_before_fetch");
    const char *steps[] = {"fetch_1", "fetch_2", "update", "fetch_3", "delete"};
    for (const char *step : steps) {
        if (std::strncmp(step, "fetch", 5) == 0)
            report(step, scrollFetch(cursor, SQLI_FETCH_NEXT, 0));
        else if (std::strcmp(step, "update") == 0) {
            statement(" update p set c = 'changed' where current of pcur");
            report(step, std::to_string(sqlca.sqlcode) + " rows " + std::to_string(sqlca.sqlerrd[2]));
        } else {
            statement(" delete from p where current of pcur");
            report(step, std::to_string(sqlca.sqlcode) + " rows " + std::to_string(sqlca.sqlerrd[2]));
        }
    }
    sqli_curs_close(0, cursor);
    statement(" delete from p where current of pcur");
    reportCode("delete_after_close");

    sqcursor *all = openCursor("pall", " select n , c from p order by n");
    std::string rows;
    for (std::string row = scrollFetch(all, SQLI_FETCH_NEXT, 0); row.find(':') != std::string::npos;
         row = scrollFetch(all, SQLI_FETCH_NEXT, 0))
        rows += row + ";";
    report("rows", rows);
    sqli_curs_close(0, all);
}

std::string g_answer;
std::string g_challenge;

int answerPam(char *challenge, char *response, int16_t type)
{
    g_challenge = std::string(challenge) + " type " + std::to_string(type);
    std::snprintf(response, TSN_PAM_RESPONSE_MAX, "%s", g_answer.c_str());
    return 0;
}

void pam(const char *answer)
{
    g_answer = answer;
    tsn_pam_callback(answerPam);
    char name[] = "pamdb";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    report("challenge", g_challenge);
}

// A memory locator: sending value, or NULL when value is null; with no value and not NULL, a locator
// whose buffer the runtime allocates when receiving.
loc_t memoryLocator(int type, std::string *value, bool isNull = false)
{
    static char none[1];
    loc_t locator{};
    locator.kind = LOCMEMORY;
    locator.sql_type = type;
    locator.indicator = isNull ? -1 : 0;
    if (value == nullptr) {
        locator.data.mem.buffer_size = isNull ? 0 : LOC_ALLOC;
        return locator;
    }
    locator.data.mem.buffer = value->empty() ? none : value->data();
    locator.data.mem.buffer_size = static_cast<int32_t>(value->size());
    locator.size = static_cast<int32_t>(value->size());
    return locator;
}

// The value a locator received, "null" for NULL, as its length and whether it equals expected.
std::string received(const loc_t &locator, const std::string &expected)
{
    if (locator.indicator == -1)
        return "null";
    const std::string bytes(locator.data.mem.buffer != nullptr ? locator.data.mem.buffer : "",
                            locator.data.mem.buffer != nullptr ? static_cast<size_t>(locator.size) : 0);
    return std::to_string(bytes.size()) + (bytes == expected ? "" : " differs");
}

void blobs()
{
    char name[] = "bl";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    statement(" create table docs ( n integer , t text , b byte )");
    reportCode("create_table");

    std::string big(3u << 20, '\0');
    std::string bigText(big.size(), ' ');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 131) ^ (i >> 11));
        bigText[i] = static_cast<char>('a' + i % 26);
    }
    struct Row {
        int32_t n;
        std::string text;
        std::string bytes;
        bool isNull;
    };
    std::vector<Row> rows = {{1, "", "", false},
                             {2, "x", std::string(1, '\0'), false},
                             {3, bigText, big, false},
                             {4, "", "", true}};

    sqcursor *inserter = openCursor("blobins", " insert into docs values ( ? , ? , ? )");
    reportCode("put_open");
    std::string codes;
    for (Row &row : rows) {
        loc_t text = memoryLocator(SQLT_TEXT, row.isNull ? nullptr : &row.text, row.isNull);
        loc_t bytes = memoryLocator(SQLT_BYTE, row.isNull ? nullptr : &row.bytes, row.isNull);
        std::vector<sqlvar_struct> values = {hostItem(CTYPE_INT, &row.n, 4),
                                             hostItem(CTYPE_LOCATOR, &text, sizeof text),
                                             hostItem(CTYPE_LOCATOR, &bytes, sizeof bytes)};
        _iqinsput(inserter, 3, values.data(), nullptr);
        codes += std::to_string(sqlca.sqlcode) + ";";
    }
    report("put", codes);
    sqli_curs_close(0, inserter);
    reportCode("put_close");

    sqcursor *cursor = openCursor("blobsel", " select n , t , b from docs order by n");
    reportCode("open");
    std::string fetched;
    loc_t text = memoryLocator(SQLT_TEXT, nullptr);
    loc_t bytes = memoryLocator(SQLT_BYTE, nullptr);
    for (const Row &row : rows) {
        int32_t n = 0;
        std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_LOCATOR, &text, sizeof text),
                                          hostItem(CTYPE_LOCATOR, &bytes, sizeof bytes)};
        _iqnftch(cursor, 0, nullptr, 3, out.data(), SQLI_FETCH_NEXT, 0, 0);
        if (sqlca.sqlcode != 0) {
            fetched += "error " + std::to_string(sqlca.sqlcode);
            break;
        }
        fetched += std::to_string(n) + ":" + received(text, row.text) + ":" + received(bytes, row.bytes) + ";";
    }
    report("fetch", fetched);
    for (loc_t *locator : {&text, &bytes})
        if ((locator->data.mem.memory_flags & LOC_RTALLOC) != 0)
            std::free(locator->data.mem.buffer);
    sqli_curs_close(0, cursor);
    reportCode("close");
}

void files(const std::string &in, const std::string &out)
{
    char name[] = "fx";
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    statement(" create table f ( n integer , b byte )");
    reportCode("create_table");
    const std::string insert = " insert into f values ( 1 , filetoblob ( '" + in + "' , 'client' ) )";
    statement(insert.c_str());
    report("filetoblob", std::to_string(sqlca.sqlcode) + " rows " + std::to_string(sqlca.sqlerrd[2]));

    std::string select = " select lotofile ( b , '" + out + "' , 'client' ) from f where n = 1";
    char *texts[] = {select.data(), nullptr};
    char written[300] = {};
    std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_CHAR, written, sizeof written)};
    sqcursor singleton{};
    sqli_slct(1, &singleton, texts, 0, nullptr, 1, outputs.data(), 0, 0, nullptr, 0);
    std::string named(written);
    named = named.substr(0, named.find_last_not_of(' ') + 1);
    report("lotofile", std::to_string(sqlca.sqlcode) + " [" + named + "]");

    statement(" insert into f values ( 2 , filetoblob ( '/etc/passwd' , 'server' ) )");
    reportCode("server_file");
    const std::string missing = " insert into f values ( 3 , filetoblob ( '" + in + ".missing' , 'client' ) )";
    statement(missing.c_str());
    report("missing_file", std::to_string(sqlca.sqlcode) + " " + std::to_string(sqlca.sqlerrd[1]));
}

void manyRows(const char *database, int count)
{
    std::string name = database;
    statement(" create database ?", {hostItem(CTYPE_CHAR, name.data(), static_cast<int>(name.size() + 1))});
    reportCode("create_database");
    statement(" create table m ( n integer , s char ( 24 ) )");
    reportCode("create_table");
    openCursor("put_rows", " insert into m values ( ? , ? )");
    for (int32_t row = 0; row < count && sqlca.sqlcode == 0; ++row) {
        char text[25];
        std::snprintf(text, sizeof text, "select row %d", row);
        std::vector<sqlvar_struct> values = {hostItem(CTYPE_INT, &row, 4), hostItem(CTYPE_CHAR, text, sizeof text)};
        _iqinsput(cursorNamed("put_rows"), 2, values.data(), nullptr);
    }
    reportCode("put");
    sqli_curs_close(0, cursorNamed("put_rows"));
    reportCode("put_close");

    openCursor("get_rows", " select n , s from m order by n");
    reportCode("open");
    int32_t fetched = 0;
    bool intact = true;
    for (;;) {
        int32_t n = 0;
        char text[25] = {};
        std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text, sizeof text)};
        _iqnftch(cursorNamed("get_rows"), 0, nullptr, 2, out.data(), SQLI_FETCH_NEXT, 0, 0);
        if (sqlca.sqlcode != 0)
            break;
        char expected[25];
        std::snprintf(expected, sizeof expected, "select row %d", fetched);
        std::string got(text);
        got = got.substr(0, got.find_last_not_of(' ') + 1);
        intact = intact && n == fetched && got == expected;
        ++fetched;
    }
    report("fetch_end", std::to_string(sqlca.sqlcode));
    report("rows", std::to_string(fetched) + (intact ? " intact" : " changed"));
    sqli_curs_close(0, cursorNamed("get_rows"));
}

// Inserts rows of 2,000 bytes, one statement each, until one fails (at most a million).
void fillUntilFull(const char *database)
{
    std::string name = database;
    statement(" create database ? with log", {hostItem(CTYPE_CHAR, name.data(), static_cast<int>(name.size() + 1))});
    reportCode("create_database");
    statement(" create table f ( n integer , c char ( 2000 ) )");
    reportCode("create_table");
    std::string text(2000, 'f');
    int32_t acknowledged = 0;
    while (sqlca.sqlcode == 0 && acknowledged < 1000000) {
        int32_t n = acknowledged;
        statement(" insert into f values ( ? , ? )",
                  {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text.data(), static_cast<int>(text.size() + 1))});
        acknowledged += sqlca.sqlcode == 0 ? 1 : 0;
    }
    report("acknowledged", std::to_string(acknowledged));
    report("failed", std::to_string(sqlca.sqlcode) + " isam " + std::to_string(sqlca.sqlerrd[1]));
}

// Opens the database and runs each query through a cursor, each row's first column fetched as text:
// "<query index>=<text>" per row, then "end<query index>=<the fetch's final code>".
void queries(const char *database, char **texts, int count)
{
    std::string name = database;
    statement(" database ?", {hostItem(CTYPE_CHAR, name.data(), static_cast<int>(name.size() + 1))});
    reportCode("database");
    for (int i = 0; i < count && sqlca.sqlcode == 0; ++i) {
        static std::vector<std::string> names;
        names.push_back("query_" + std::to_string(i));
        std::string text = std::string(" ") + texts[i];
        sqcursor *cursor = openCursor(names.back().c_str(), text.c_str());
        while (sqlca.sqlcode == 0) {
            char value[257] = {};
            std::vector<sqlvar_struct> out = {hostItem(CTYPE_CHAR, value, sizeof value)};
            _iqnftch(cursor, 0, nullptr, 1, out.data(), SQLI_FETCH_NEXT, 0, 0);
            if (sqlca.sqlcode != 0)
                break;
            std::string got(value);
            report(std::to_string(i), got.substr(0, got.find_last_not_of(' ') + 1));
        }
        report("end" + std::to_string(i), std::to_string(sqlca.sqlcode));
        sqli_curs_close(0, cursor);
    }
}

// A DATE and a DATETIME through host variables of text, in the formats the date settings choose.
void dates(const char *database, const char *dateText)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s", database);
    statement(" create database ?", {hostItem(CTYPE_CHAR, name, sizeof name)});
    reportCode("create_database");
    statement(" create table d ( n serial , dt date , ts datetime year to second )");
    reportCode("create_table");
    int32_t in = 0;
    report("parse", std::to_string(rstrdate(dateText, &in)));
    dtime_t stamp{};
    stamp.dt_qual = TU_DTENCODE(TU_YEAR, TU_SECOND);
    // By an explicit format, since under USE_DTENV even the standard routines read the environment's.
    dtcvfmtasc("2024-05-06 07:08:09", "%Y-%m-%d %H:%M:%S", &stamp);
    statement(" insert into d ( dt , ts ) values ( ? , ? )",
              {hostItem(CTYPE_DATE, &in, 4), hostItem(CTYPE_DTIME, &stamp, stamp.dt_qual)});
    reportCode("insert");
    char dateOut[64] = {};
    char stampOut[64] = {};
    int32_t day = 0;
    std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_CHAR, dateOut, sizeof dateOut),
                                          hostItem(CTYPE_CHAR, stampOut, sizeof stampOut),
                                          hostItem(CTYPE_DATE, &day, 4)};
    sqcursor singleton{};
    char *select[] = {const_cast<char *>(" select dt , ts , dt from d"), nullptr};
    sqli_slct(1, &singleton, select, 0, nullptr, static_cast<int>(outputs.size()), outputs.data(), 0, 0, nullptr, 0);
    reportCode("select");
    const auto trimmed = [](const char *text) {
        const std::string t(text);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    report("date_text", trimmed(dateOut));
    report("stamp_text", trimmed(stampOut));
    report("day", std::to_string(day));
    sqli_db_close();
}

// The first row of a one-column count query, as text, or the failing code.
std::string countRows(const char *name, const char *text)
{
    sqcursor *cursor = openCursor(name, text);
    if (sqlca.sqlcode != 0)
        return "open " + std::to_string(sqlca.sqlcode);
    int32_t count = -1;
    std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &count, 4)};
    _iqnftch(cursor, 0, nullptr, 1, out.data(), SQLI_FETCH_NEXT, 0, 0);
    const std::string answer = sqlca.sqlcode == 0 ? std::to_string(count) : "fetch " + std::to_string(sqlca.sqlcode);
    sqli_curs_close(0, cursor);
    sqli_curs_free(0, cursor);
    return answer;
}

// What a program may do on a connection whose engine died; each finds its record by name, as generated code
// does for every statement, and prints its code under its name.
void afterLoss(const std::string &step)
{
    int32_t n = 0;
    char text[25] = {};
    std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text, sizeof text)};
    if (step == "fetch") {
        do
            _iqnftch(cursorNamed("lost_rows"), 0, nullptr, 2, out.data(), SQLI_FETCH_NEXT, 0, 0);
        while (sqlca.sqlcode == 0);
    } else if (step == "close") {
        sqli_curs_close(0, cursorNamed("lost_rows"));
    } else if (step == "free") {
        sqli_curs_free(0, cursorNamed("lost_rows"));
    } else if (step == "open") {
        sqli_curs_open(0, cursorNamed("lost_rows"), nullptr, nullptr, nullptr, 0, 0);
    } else if (step == "execute") {
        sqli_exec(0, sqli_curs_locate(0, "lost_update", SQLI_LOCATE_STATEMENT), nullptr, nullptr, nullptr, nullptr,
                  nullptr, 0);
    } else if (step == "put") {
        // Rows wait in the insert buffer until it is full: put until one goes to the dead end.
        for (int32_t row = 0; row < 100000 && sqlca.sqlcode == 0; ++row) {
            n = -row;
            std::vector<sqlvar_struct> values = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text, sizeof text)};
            _iqinsput(cursorNamed("lost_puts"), 2, values.data(), nullptr);
        }
    } else if (step == "select") {
        static sqcursor singleton{};
        char *select[] = {const_cast<char *>(" select n , s from m where n = 7"), nullptr};
        sqli_slct(1, &singleton, select, 0, nullptr, 2, out.data(), 0, 0, nullptr, 0);
    } else if (step == "current") {
        sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    } else if (step == "all") {
        sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    } else if (step != "nothing") {
        report("unknown_step", step);
        return;
    }
    reportCode(step);
}

void reconnect(const char *database, const std::string &steps)
{
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    std::string name = database;
    statement(" database ?", {hostItem(CTYPE_CHAR, name.data(), static_cast<int>(name.size() + 1))});
    reportCode("database");
    sqli_prep(0, "lost_update", " update m set s = 'changed' where n = 5", nullptr, nullptr, -1, 0, 0);
    reportCode("prepare");
    openCursor("lost_puts", " insert into m values ( ? , ? )");
    reportCode("open_puts");
    sqcursor *cursor = openCursor("lost_rows", " select n , s from m order by n");
    reportCode("open");
    int32_t n = 0;
    char text[25] = {};
    std::vector<sqlvar_struct> out = {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_CHAR, text, sizeof text)};
    _iqnftch(cursor, 0, nullptr, 2, out.data(), SQLI_FETCH_NEXT, 0, 0);
    reportCode("first_fetch");
    report("ready", "1");
    int signal = 0;
    sigwait(&usr1, &signal);
    // The first step meets the dead engine, the others a connection already gone.
    for (size_t at = 0; at <= steps.size();) {
        const size_t comma = std::min(steps.find(',', at), steps.size());
        afterLoss(steps.substr(at, comma - at));
        at = comma + 1;
    }
    const auto asked = std::chrono::steady_clock::now();
    sqli_connect_open(0, SQL_CONNECT_NAMED, (name + "@engine").c_str(), "again", nullptr, 0);
    const auto took = std::chrono::steady_clock::now() - asked;
    reportCode("connect");
    report("connect_us", std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    report("count", countRows("count_rows", " select count ( * ) from m"));
}

} // namespace

int main(int argc, char **argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "statements")
        typesAndRows();
    else if (scenario == "connections")
        connections();
    else if (scenario == "server" && argc > 2)
        serverTarget(argv[2]);
    else if (scenario == "blobs")
        blobs();
    else if (scenario == "pam" && argc > 2)
        pam(argv[2]);
    else if (scenario == "scroll")
        scrollCursor();
    else if (scenario == "positioned")
        positionedChanges();
    else if (scenario == "rows" && argc > 3)
        manyRows(argv[2], std::atoi(argv[3]));
    else if (scenario == "fill" && argc > 2)
        fillUntilFull(argv[2]);
    else if (scenario == "queries" && argc > 3)
        queries(argv[2], argv + 3, argc - 3);
    else if (scenario == "dates" && argc > 3)
        dates(argv[2], argv[3]);
    else if (scenario == "reconnect" && argc > 3)
        reconnect(argv[2], argv[3]);
    else if (scenario == "files" && argc > 3)
        files(argv[2], argv[3]);
    else
        return 2;
    return 0;
}
