// Collections through the driver manager: SET, MULTISET, LIST and ROW columns fetched as their text,
// collection literals in statement text, with and without the driver's scan for escape sequences, and
// collections bound as parameters by pyodbc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/odbc/clients_fixture.h"

namespace {

using odbctest::DriverClients;

TEST_F(DriverClients, CollectionsComeAsTextAndTheirLiteralsPassThrough)
{
    startEngine(false);
    const std::vector<std::string> statements = {
        "create table colls (n integer, s set(integer not null), m multiset(varchar(10) not null), "
        "l list(decimal(6,2) not null), r row(a integer, b char(3)))",
        "insert into colls values (1, set{1,2,3}, multiset{'a','it''s','a'}, list{1.5,2.25}, row(7,'xy'))",
        "-n",
        "insert into colls values (2, SET{4}, MULTISET{}, LIST{0}, ROW(NULL,NULL))",
        "insert into colls values (3, NULL, NULL, NULL, NULL)",
        "select n, s, m, l, r from colls where s = set{3,2,1} or n > 1 order by n",
        "select {fn ucase('x')} from colls",
    };
    std::vector<std::string> args = {"tsn"};
    args.insert(args.end(), statements.begin(), statements.end());
    const e2e::Outcome outcome = e2e::run(TSN_DM_CLIENT, args, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "ok\n"
                           "ok\n"
                           "ok\n"
                           "ok\n"
                           "1|SET{1,2,3}|MULTISET{'a','it''s','a'}|LIST{1.50,2.25}|ROW(7,'xy')\n"
                           "2|SET{4}|MULTISET{}|LIST{0.00}|ROW(NULL,NULL)\n"
                           "3|NULL|NULL|NULL|NULL\n"
                           // Without the scan an escape sequence reaches the server as it stands.
                           "error 42000 -201\n")
        << outcome.err;
    EXPECT_TRUE(engine_->alive());
}

// Collection values bound as text for SET and LIST columns, one execution and parameter arrays (which
// run set by set, an insert cursor taking no collection), NULL among them.
TEST_F(DriverClients, PyodbcBindsCollectionsAsParameters)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/bound_collections.py";
    std::ofstream(script) << R"py(import pyodbc
c = pyodbc.connect('DSN=tsn;ICUR=1', autocommit=True)
cur = c.cursor()
cur.execute("create table bound_colls (n integer, s set(integer not null), l list(varchar(10) not null))")
cur.execute("insert into bound_colls values (?, ?, ?)", 1, "SET{1,2}", "LIST{'a','b'}")
for fast in (False, True):
    cur.fast_executemany = fast
    cur.executemany("insert into bound_colls values (?, ?, ?)",
                    [(2 + 2 * fast, "SET{3}", "LIST{}"), (3 + 2 * fast, None, "LIST{'c'}")])
# pyodbc has no Python type for a collection: the rows are found by their values.
for where in ("s = set{2,1} and l = list{'a','b'}", "s = set{3} and l = list{}", "s is null and l = list{'c'}"):
    print('rows', where, [r[0] for r in cur.execute("select n from bound_colls where %s order by n" % where)])
)py";
    const e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("rows s = set{2,1} and l = list{'a','b'} [1]\n"
                               "rows s = set{3} and l = list{} [2, 4]\n"
                               "rows s is null and l = list{'c'} [3, 5]\n"),
              std::string::npos)
        << outcome.out << outcome.err;
}

}  // namespace
