// Browsing the demonstration database through unixODBC: after the demo builder's -b, -e and -i runs, the
// catalog calls of pyodbc and of Perl DBI (DBD::ODBC) list exactly the tables, views, columns, keys and
// indexes the schema declares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

// Runs real ODBC client programs against a freshly built demonstration database and compares what
// they print with fixed lists. SetUp writes the driver manager's two configuration files, starts
// an engine on TCP, registers its port and builds the database, in that order. Each test then
// writes a small script, runs it with clientEnvironment() and picks the output apart with
// linesOf(), which relies on the tag word the script puts at the start of each line. Both scripts
// are held to the same table and column lists, so the two clients must agree.
class CatalogBrowse : public e2e::EndToEndTest {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before anything is started.
        if (IsSkipped())
            return;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a client reads it. The section name here must match the Driver entry of the data source
        // below.
        std::ofstream(root_ + "/odbcinst.ini") << "[Tessaran]\nDriver = " << TSN_ODBC_DRIVER << "\n";
        std::ofstream(root_ + "/odbc.ini") << "[tsn]\nDriver = Tessaran\nSERVER = engine\nDATABASE = demodb\n";
        engine_ = std::make_unique<e2e::TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        // The port is known only once the engine object exists, so the server entry comes after it
        // and before the demo builder needs the server. Its first word is the SERVER name used in
        // odbc.ini.
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        ASSERT_EQ(demoDatabase("demodb", {"-b", "-e", "-i"}).status, 0);
    }

    e2e::Environment clientEnvironment() const
    {
        e2e::Environment env = environment();
        // ODBCSYSINI names the directory that holds odbcinst.ini, while ODBCINI names the data
        // source file itself.
        env["ODBCSYSINI"] = root_;
        env["ODBCINI"] = root_ + "/odbc.ini";
        if (std::string(TSN_ODBC_PRELOAD).size() > 0) {
            env["LD_PRELOAD"] = TSN_ODBC_PRELOAD;
            // A leak report at exit would change the interpreter's exit status, which the tests
            // require to be 0.
            env["ASAN_OPTIONS"] = "detect_leaks=0";
        }
        return env;
    }

    // The lines of a client program's output that start with prefix.
    static std::vector<std::string> linesOf(const std::string &out, const std::string &prefix)
    {
        // The space added to the prefix keeps tags apart that begin alike: "fk" does not pick up a
        // line such as "fkof orders order_num order_num 1". The tag and its space are cut from the
        // result.
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix + " ", 0) == 0)
                lines.push_back(line.substr(prefix.size() + 1));
        return lines;
    }

    // A member, so that the engine object outlives SetUp; the clients connect later, from the test
    // body.
    std::unique_ptr<e2e::TcpEngine> engine_;
};

// Ordered by type and then by name, the order both scripts sort into, so it does not rest on the
// driver's own row order.
const std::vector<std::string> kTables = {
    "call_type TABLE", "catalog TABLE", "cust_calls TABLE", "customer TABLE", "items TABLE",
    "manufact TABLE",  "orders TABLE",  "state TABLE",      "stock TABLE",    "custview VIEW", "someorders VIEW"};

// Name, ODBC data type and size of each column of customer.
const std::vector<std::string> kCustomerColumns = {
    "customer_num 4 10", "fname 1 15",    "lname 1 15", "company 1 20", "address1 1 20",
    "address2 1 20",     "city 1 15",     "state 1 2",  "zipcode 1 5",  "phone 1 18"};

TEST_F(CatalogBrowse, PyodbcSeesTheDemonstrationSchema)
{
    const std::string script = root_ + "/browse.py";
    // Only the table rows are sorted; the other lists keep the order the driver returned, which is
    // therefore checked too. Statistics rows without an index name describe the table itself and
    // are skipped.
    std::ofstream(script)
        << "import pyodbc\n"
           "c = pyodbc.connect('DSN=tsn')\n"
           "k = c.cursor()\n"
           "rows = k.tables(tableType='TABLE,VIEW').fetchall()\n"
           "for r in sorted(rows, key=lambda r: (r.table_type, r.table_name)): print('table', r.table_name, r.table_type)\n"
           "for r in k.columns(table='customer').fetchall(): print('column', r.column_name, r.data_type, r.column_size)\n"
           "for r in k.primaryKeys('items').fetchall(): print('pk', r.column_name, r.key_seq)\n"
           "for r in k.foreignKeys(table='customer').fetchall(): print('fk', r.pktable_name, r.pkcolumn_name, "
           "r.fktable_name, r.fkcolumn_name, r.key_seq)\n"
           "for r in k.foreignKeys(foreignTable='items').fetchall(): print('fkof', r.pktable_name, r.pkcolumn_name, "
           "r.fkcolumn_name, r.key_seq)\n"
           "for r in k.statistics('customer').fetchall():\n"
           "    if r.index_name: print('index', r.index_name.strip(), r.column_name, r.non_unique)\n"
           "print('procedures', len(k.procedures().fetchall()))\n";
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(linesOf(outcome.out, "table"), kTables) << outcome.out;
    EXPECT_EQ(linesOf(outcome.out, "column"), kCustomerColumns) << outcome.out;
    // The primary key has two columns, numbered by their place in the key.
    EXPECT_EQ(linesOf(outcome.out, "pk"), (std::vector<std::string>{"item_num 1", "order_num 2"}));
    EXPECT_EQ(linesOf(outcome.out, "fk"),
              (std::vector<std::string>{"customer customer_num cust_calls customer_num 1",
                                        "customer customer_num orders customer_num 1"}));
    // The numbering restarts with each foreign key: the key to orders has one row, and the
    // two-column key to stock has rows 1 and 2.
    EXPECT_EQ(linesOf(outcome.out, "fkof"),
              (std::vector<std::string>{"orders order_num order_num 1", "stock stock_num stock_num 1",
                                        "stock manu_code manu_code 2"}));
    const std::vector<std::string> indexes = linesOf(outcome.out, "index");
    ASSERT_EQ(indexes.size(), 2u) << outcome.out;
    // The test does not fix the name of the primary key's index, so the text up to the first space
    // is dropped. The 0 is non_unique, meaning a unique index; zip_ix shows 1.
    EXPECT_EQ(indexes[0].substr(indexes[0].find(' ') + 1), "customer_num 0");
    EXPECT_EQ(indexes[1], "zip_ix zipcode 1");
    EXPECT_EQ(linesOf(outcome.out, "procedures"), std::vector<std::string>{"0"});
}

TEST_F(CatalogBrowse, PerlDbiTableAndColumnInfoAgree)
{
    const std::string script = root_ + "/browse.pl";
    // RaiseError makes a failed call end the script with a non-zero status. Rows are collected as
    // "TYPE NAME" so that a plain sort orders by type first, then turned round: "TABLE stock"
    // prints as "stock TABLE".
    std::ofstream(script)
        << "use strict; use DBI;\n"
           "my $d = DBI->connect('dbi:ODBC:tsn', '', '', {RaiseError => 1, PrintError => 0});\n"
           "my $t = $d->table_info(undef, undef, '%', 'TABLE,VIEW');\n"
           "my @rows;\n"
           "while (my $r = $t->fetchrow_hashref) { push @rows, \"$r->{TABLE_TYPE} $r->{TABLE_NAME}\" }\n"
           "print \"table $_\\n\" for map { my ($k, $n) = split / /; \"$n $k\" } sort @rows;\n"
           "my $c = $d->column_info(undef, undef, 'customer', '%');\n"
           "while (my $r = $c->fetchrow_hashref) { print \"column $r->{COLUMN_NAME} $r->{DATA_TYPE} $r->{COLUMN_SIZE}\\n\" }\n"
           "$d->disconnect;\n";
    e2e::Outcome outcome = e2e::run("/usr/bin/perl", {script}, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(linesOf(outcome.out, "table"), kTables) << outcome.out;
    EXPECT_EQ(linesOf(outcome.out, "column"), kCustomerColumns) << outcome.out;
}

} // namespace
