// Collections through the driver manager: SET, MULTISET, LIST and ROW columns fetched as their text, and
// collection literals in statement text, with and without the driver's scan for escape sequences.
#include <gtest/gtest.h>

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

}  // namespace
