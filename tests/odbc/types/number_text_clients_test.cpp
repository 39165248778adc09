// Numeric column values read as text by pyodbc (which reads DECIMAL and MONEY as text and makes a
// Decimal of it) when the client's conventions write ',' for the decimal point: DBMONEY alone, and a
// client locale with a decimal comma beside it. The text of a number is ODBC's, with a '.' point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/odbc/clients_fixture.h"
#include "e2e/e2e_fixture.h"

namespace {

using odbctest::DriverClients;

TEST_F(DriverClients, PyodbcReadsNumbersWholeWhateverTheClientsDecimalPoint)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/number_text.py";
    std::ofstream(script) << R"py(import pyodbc, sys
c = pyodbc.connect('DSN=tsn' + sys.argv[1], autocommit=True)
try:
    c.execute('drop table amounts')
except pyodbc.Error:
    pass
c.execute('create table amounts (d decimal(10,2), m money(10,2), f decimal(16), s decimal(5,3), '
          'r float, i int8)')
c.execute('insert into amounts values (1234.50, -1234.50, 0.000125, -0.5, 2.25, 123456789012)')
print('row', [str(v) for v in c.execute('select d, m, f, s, r, i from amounts').fetchone()])
)py";
    const struct {
        const char *dbmoney;
        const char *options;
    } clients[] = {{"DM,", ""}, {",", ""}, {"DM,", ";CLIENT_LOCALE=de_DE.8859-1"}, {nullptr, ";CLIENT_LOCALE=de_DE.8859-1"}};
    for (const auto &client : clients) {
        SCOPED_TRACE(std::string(client.dbmoney != nullptr ? client.dbmoney : "-") + client.options);
        e2e::Environment env = clientEnvironment();
        if (client.dbmoney != nullptr)
            env["DBMONEY"] = client.dbmoney;
        const e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script, client.options}, env);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("row ['1234.50', '-1234.50', '0.000125', '-0.500', '2.25', '123456789012']"),
                  std::string::npos) << outcome.out << outcome.err;
    }
}

} // namespace
