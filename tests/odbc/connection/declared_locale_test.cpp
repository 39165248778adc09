// The locales a connection declares (its data source or its connection string) are those the driver
// sends the engine, with no DB_LOCALE in the environment: a declared database locale that matches the
// database's connects and keeps text beyond 8859-1; one that differs is refused with -23197. Text longer
// than its column is cut on whole UTF-8 characters there, and refused with -1279 in a MODE ANSI database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/odbc/clients_fixture.h"
#include "e2e/e2e_fixture.h"

namespace {

using odbctest::DriverClients;

// Builds a UTF-8 database with demobuild, adds a data source that declares the matching locales,
// and has a Python script connect through pyodbc in five ways. The script prints one line for each
// outcome, and the test looks for those lines in its output. Database and data source must exist
// before the script starts, because its first connection does the table work that the later checks
// read.
TEST_F(DriverClients, PyodbcConnectionsSendTheLocalesTheyDeclare)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    // These locale variables go into a copy of the environment that is handed to demobuild alone,
    // so they shape the new database and cannot reach the client.
    e2e::Environment utf8 = environment();
    utf8["TESSARANSERVER"] = "engine";
    utf8["DB_LOCALE"] = "en_US.utf8";
    utf8["CLIENT_LOCALE"] = "en_US.utf8";
    ASSERT_EQ(e2e::run(e2e::stageDir() + "/bin/demobuild", {"-b", "utfdb"}, utf8).status, 0);
    // Opened for appending, so the sections already in the file stay: the script also connects
    // through DSN=tsn.
    std::ofstream(root_ + "/odbc.ini", std::ios::app)
        << "[utf]\nDriver = Tessaran\nSERVER = engine\nDATABASE = utfdb\nCLIENT_LOCALE = en_US.utf8\n"
        << "DB_LOCALE = en_US.utf8\n";
    const std::string script = root_ + "/locales.py";
    std::ofstream(script) << R"py(import pyodbc
def attempt(what, text):
    try:
        c = pyodbc.connect(text, autocommit=True)
    except pyodbc.Error as e:
        print(what, 'refused', '-23197' in str(e.args))
        return None
    print(what, 'connected')
    return c
c = attempt('dsn', 'DSN=utf')
c.execute('create table words (word varchar(20))')
c.execute('insert into words values (?)', '\u043c\u0438\u0440 \u65e5\u672c')
print('same', c.execute('select word from words').fetchone()[0] == '\u043c\u0438\u0440 \u65e5\u672c')
c.execute('create table short (id integer, a char(3), v varchar(3), w varchar(5))')
c.execute("insert into short values (1, '\u043c\u0438\u0440', '\u043c\u0438\u0440', '\u65e5\u672c')")
c.execute('insert into short values (2, ?, ?, ?)', '\u043c\u0438\u0440', '\u043c\u0438\u0440', '\u65e5\u672c')
c.execute('insert into short select 3, v, w, a || a from short where id = 1')
rows = [tuple(r) for r in c.execute('select a, v, w from short order by id')]
print('whole characters', rows == [('\u043c ', '\u043c', '\u65e5'), ('\u043c ', '\u043c', '\u65e5'),
                                   ('\u043c ', '\u65e5', '\u043c\u043c')], rows)
c.execute('create database strictdb with log mode ansi')
c.execute('create table short (a char(3), v varchar(3))')
for what, sql, args in [('literal', "insert into short values ('abcd', 'x')", ()),
                        ('bound', 'insert into short values (?, ?)', ('x', 'wxyz')),
                        ('select', "insert into short select 'abc' || v, v from short", ())]:
    if what == 'select':
        c.execute("insert into short values ('abc', 'x')")
    try:
        c.execute(sql, *args)
        print('ansi', what, 'stored')
    except pyodbc.Error as e:
        print('ansi', what, 'refused', '-1279' in str(e.args))
c.commit()
attempt('string', 'DSN=tsn;DATABASE=utfdb;DB_LOCALE=en_US.utf8;CLIENT_LOCALE=en_US.utf8')
attempt('undeclared', 'DSN=tsn;DATABASE=utfdb')
attempt('latin', 'DSN=tsn;DB_LOCALE=en_US.utf8')
attempt('default', 'DSN=tsn')
)py";
    // Without either variable, the locales can come only from the data source, the connection
    // string or the driver's defaults.
    e2e::Environment env = clientEnvironment();
    env.erase("DB_LOCALE");
    env.erase("CLIENT_LOCALE");
    const e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, env);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The closing True means the expected error code was found in the exception; a refusal for
    // another reason prints False and fails here. The line for whole characters has no newline
    // because the script prints the fetched rows after it.
    for (const char *line : {"dsn connected\n", "same True\n", "whole characters True", "ansi literal refused True\n",
                             "ansi bound refused True\n", "ansi select refused True\n", "string connected\n",
                             "undeclared refused True\n", "latin refused True\n", "default connected\n"})
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << outcome.out << outcome.err;
}

} // namespace
