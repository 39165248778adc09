// End-to-end tests of demobuild on the stand-in engine, reached over loopback TCP, over the pipe
// protocol, over a stream pipe and over shared memory: the demonstration database is created with its whole schema, extended, indexed and dropped,
// and the failures report the step and the codes a program expects.
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The parameter of the tests below: it decides in SetUp whether an engine is started beforehand
// and which server entry the client reads, while the test bodies stay the same for each value.
enum class Transport { Tcp, Pipe, StreamPipe, SharedMemory };

class DemobuildOnEngine : public EndToEndTest, public ::testing::WithParamInterface<Transport> {
protected:
    // Starts the engine first and writes the server entry second, since the TCP entry needs the
    // port the engine has announced. A failed ASSERT here ends SetUp, and GoogleTest then leaves
    // out the test body but still runs TearDown.
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so without this check
        // an engine would be started for a test that will not run.
        if (IsSkipped())
            return;
        if (GetParam() == Transport::Tcp) {
            engine_ = std::make_unique<TcpEngine>(environment());
            ASSERT_GT(engine_->port(), 0) << "the engine did not announce its port";
            writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
        } else if (GetParam() == Transport::StreamPipe) {
            // The name after -s has to match the last word of the server entry below, because the
            // client finds the engine by it. There is no port to wait for, so alive() is the
            // check; the shared memory case works the same way with -m.
            engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-s", "demo"});
            ASSERT_TRUE(engine_->alive()) << "the engine did not publish its stream pipe";
            writeServer("engine svipcstr localhost demo");
        } else if (GetParam() == Transport::SharedMemory) {
            engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-m", "demo"});
            ASSERT_TRUE(engine_->alive()) << "the engine did not publish its shared memory";
            writeServer("engine svipcshm localhost demo");
        } else {
            // A host starting with '&' stands for this node; the bare program name is the tree's lib/.
            writeServer("engine feipcpip &local tsnengine");
        }
    }
    void TearDown() override
    {
        // Stops the engine before the base fixture is taken down. Under Pipe no engine object was
        // made, and resetting the null pointer does nothing.
        engine_.reset();
        EndToEndTest::TearDown();
    }

    // Reads the database file directly instead of asking the engine, so it shows what was really
    // stored. Each row comes back as one string with its columns joined by '|', as in
    // "customer|fname|0|15".
    std::vector<std::string> catalog(const std::string &sql) { return query(databaseFile("dodaza_vuzo"), sql); }

    // The first column of each row of each query, as the engine answers them to a client, all on one
    // connection: a client and its engine are the slow part of a query under the sanitizers.
    std::vector<std::vector<std::string>> engineRows(const std::string &database, const std::vector<std::string> &queries)
    {
        Environment env = environment();
        env["TESSARANSERVER"] = "engine";
        // The client gets the word "queries", the database and then each statement as an argument
        // of its own; a statement's position from 0 is the number that marks its lines in the
        // output.
        std::vector<std::string> args = {"queries", database};
        args.insert(args.end(), queries.begin(), queries.end());
        const Outcome outcome = run(TSN_RUNTIME_CLIENT, args, env);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::vector<std::vector<std::string>> rows(queries.size());
        std::map<std::string, std::string> ends;
        std::istringstream lines(outcome.out);
        // Sorts the output by key: "0=28" adds "28" to the rows of the first query, "end0=100"
        // records how that query ended, and what remains must be the line "database=0".
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            // Without an '=' the position is npos, so the whole line becomes the key and the value
            // stays empty.
            const std::string key = line.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
            // The digits are checked before std::stoul, which throws on text that is not a number.
            // An index beyond the queries falls through to the last branch and fails the test
            // instead of writing outside rows.
            if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos && std::stoul(key) < rows.size())
                rows[std::stoul(key)].push_back(value);
            else if (key.rfind("end", 0) == 0)
                ends[key.substr(3)] = value;
            else
                EXPECT_EQ(line, "database=0");
        }
        // Code 100 means that the rows ran out normally. If the client stopped early, the missing
        // key reads as an empty string, so a cut-off result fails here with its query shown.
        for (size_t i = 0; i < queries.size(); ++i)
            EXPECT_EQ(ends[std::to_string(i)], "100") << queries[i];
        return rows;
    }

    // The stock sqlite3 tool checks the demonstration database and counts its tables as the engine does.
    void expectStockToolAgrees()
    {
        // The e2e:: prefix is needed because this method hides the namespace function of the same
        // name. The callback returns one count per table in the order the tables were given.
        e2e::expectStockToolAgrees(databaseFile("dodaza_vuzo"), [this](const std::vector<std::string> &tables) {
            std::vector<std::string> queries;
            for (const std::string &table : tables)
                queries.push_back("select count(*) from " + table);
            std::vector<std::string> counts;
            for (const std::vector<std::string> &rows : engineRows("dodaza_vuzo", queries))
                counts.push_back(rows.empty() ? std::string("(none)") : rows[0]);
            return counts;
        });
    }

    std::unique_ptr<TcpEngine> engine_;
};

// Gives each instance a readable suffix, such as "/Tcp". GoogleTest requires these names to be
// unique and made of letters, digits or underscores.
std::string transportName(const ::testing::TestParamInfo<Transport> &param)
{
    switch (param.param) {
    case Transport::Tcp:
        return "Tcp";
    case Transport::Pipe:
        return "Pipe";
    case Transport::StreamPipe:
        return "StreamPipe";
    case Transport::SharedMemory:
        // Leaves the switch for the return after it, so the function ends in a return on every
        // path although the switch has no default.
        break;
    }
    return "SharedMemory";
}

INSTANTIATE_TEST_SUITE_P(Transports, DemobuildOnEngine, ::testing::Values(Transport::Tcp, Transport::Pipe, Transport::StreamPipe,
                                                                           Transport::SharedMemory),
                         transportName);

// The failure reports and the forms of the command line are the program's own, whatever transport
// carries them: one transport runs them.
class DemobuildForms : public DemobuildOnEngine {};

// The derived fixture needs its own instantiation: its TEST_P bodies run for the values listed
// here, and it does not repeat the tests of DemobuildOnEngine.
INSTANTIATE_TEST_SUITE_P(OneTransport, DemobuildForms, ::testing::Values(Transport::Tcp), transportName);

// Every column of the schema with its declared type code and length word.
const std::vector<std::string> kSchemaColumns = {
    "call_type|call_code|0|1",      "call_type|code_descr|0|30",     "cust_calls|customer_num|2|4",
    "cust_calls|call_dtime|10|3080", "cust_calls|user_id|0|18",      "cust_calls|call_code|0|1",
    "cust_calls|call_descr|0|240",  "cust_calls|res_dtime|10|3080",  "cust_calls|res_descr|0|240",
    "customer|customer_num|6|4",    "customer|fname|0|15",           "customer|lname|0|15",
    "customer|company|0|20",        "customer|address1|0|20",        "customer|address2|0|20",
    "customer|city|0|15",           "customer|state|0|2",            "customer|zipcode|0|5",
    "customer|phone|0|18",          "items|item_num|1|2",            "items|order_num|2|4",
    "items|stock_num|1|2",          "items|manu_code|0|3",           "items|quantity|1|2",
    "items|total_price|8|2050",     "manufact|manu_code|0|3",        "manufact|manu_name|0|15",
    "manufact|lead_time|14|836",    "orders|order_num|6|4",          "orders|order_date|7|4",
    "orders|customer_num|2|4",      "orders|ship_instruct|0|40",     "orders|backlog|0|1",
    "orders|po_num|0|10",           "orders|ship_date|7|4",          "orders|ship_weight|5|2050",
    "orders|ship_charge|8|1538",    "orders|paid_date|7|4",          "state|code|0|2",
    "state|sname|0|15",             "stock|stock_num|1|2",           "stock|manu_code|0|3",
    "stock|description|0|15",       "stock|unit_price|8|1538",       "stock|unit|0|4",
    "stock|unit_descr|0|15",
};

// The remainder by 256 removes the NOT NULL mark from the type: 258 gives 2. Views and tables with
// ids below 100 are left out, and the ordering by table name and column number must match
// kSchemaColumns, which is compared element by element.
constexpr char kColumnsQuery[] =
    "select t.tabname, c.colname, c.coltype % 256, c.collength from systables t join syscolumns c "
    "on c.tabid = t.tabid where t.tabtype = 'T' and t.tabid >= 100 order by t.tabname, c.colno";

// The steps build on each other: -b creates the database, -e and -i add to it and -d removes it.
// Their results are therefore checked with ASSERT, as a failed step would make the later checks
// meaningless.
TEST_P(DemobuildOnEngine, BuildsExtendsIndexesAndDropsTheDemonstrationDatabase)
{
    Outcome built = demobuild({"-b"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");
    ASSERT_TRUE(std::filesystem::exists(databaseFile("dodaza_vuzo")));

    EXPECT_EQ(catalog(kColumnsQuery), kSchemaColumns);
    // Views are looked up both in SQLite's own table and in systables, because the two records
    // have to agree.
    EXPECT_EQ(catalog("select name from sqlite_master where type = 'view' order by name"),
              (std::vector<std::string>{"custview", "someorders"}));
    EXPECT_EQ(catalog("select tabname from systables where tabtype = 'V' order by tabname"),
              (std::vector<std::string>{"custview", "someorders"}));
    // The columns declared NOT NULL keep it.
    EXPECT_EQ(catalog("select t.tabname || '.' || c.colname from systables t join syscolumns c on c.tabid = t.tabid "
                      "where c.coltype >= 256 and c.colname in ('customer_num', 'stock_num', 'manu_code') "
                      "and t.tabname in ('orders', 'items') order by 1"),
              (std::vector<std::string>{"items.manu_code", "items.stock_num", "orders.customer_num"}));
    // Keys, references and the check constraint, as SQLite enforces them.
    EXPECT_EQ(catalog("select \"table\" || '(' || \"from\" || ')' from pragma_foreign_key_list('items') order by 1"),
              (std::vector<std::string>{"orders(order_num)", "stock(manu_code)", "stock(stock_num)"}));
    EXPECT_EQ(catalog("select count(*) from pragma_foreign_key_list('cust_calls')"),
              (std::vector<std::string>{"2"}));
    EXPECT_EQ(catalog("select count(*) from sqlite_master where name = 'items' and sql like '%check%quantity%'"),
              (std::vector<std::string>{"1"}));
    // SQLite marks with origin 'pk' the index it makes for a primary key; a lone INTEGER PRIMARY
    // KEY would have none.
    EXPECT_EQ(catalog("select count(*) from pragma_index_list('stock') where origin = 'pk'"),
              (std::vector<std::string>{"1"}));

    expectStockToolAgrees();

    Outcome extended = demobuild({"-e"});
    ASSERT_EQ(extended.status, 0) << extended.err;
    expectStockToolAgrees();
    EXPECT_EQ(catalog("select c.colname, c.coltype % 256, c.collength from systables t join syscolumns c "
                      "on c.tabid = t.tabid where t.tabname = 'catalog' order by c.colno"),
              (std::vector<std::string>{"catalog_num|6|4", "stock_num|1|2", "manu_code|0|3", "cat_descr|12|56",
                                        "cat_picture|11|56", "cat_advert|13|16895"}));

    Outcome indexed = demobuild({"-i"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(catalog("select tbl_name from sqlite_master where type = 'index' and name = 'zip_ix'"),
              (std::vector<std::string>{"customer"}));
    expectStockToolAgrees();

    Outcome dropped = demobuild({"-d"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_FALSE(std::filesystem::exists(databaseFile("dodaza_vuzo")));
    // Dropping a database that is already gone counts as success and prints nothing.
    Outcome droppedAgain = demobuild({"-d"});
    EXPECT_EQ(droppedAgain.status, 0) << droppedAgain.err;
    EXPECT_EQ(droppedAgain.err, "");
}

TEST_P(DemobuildForms, FailedStepIsReportedWithItsLabelAndCodes)
{
    Outcome missing = demobuild({"-e"});
    EXPECT_EQ(missing.err, "following database sqlcode -329, isam code -111.\n");
    // An exit status keeps the low eight bits: -329 & 0xFF is 183, and -330 below becomes 182.
    EXPECT_EQ(missing.status, -329 & 0xFF);
    Outcome missingIndex = demobuild({"-i", "nosuch"});
    EXPECT_EQ(missingIndex.err, "following database sqlcode -329, isam code -111.\n");

    ASSERT_EQ(demobuild({"-b"}).status, 0);
    // The first build must have succeeded, since it is the existing database that makes this one
    // fail at its create step.
    Outcome again = demobuild({"-b"});
    EXPECT_EQ(again.err, "following create database sqlcode -330, isam code -17.\n");
    EXPECT_EQ(again.status, -330 & 0xFF);
    // The prepared form reports its own step.
    Outcome againLogged = demobuild({"-l"});
    EXPECT_EQ(againLogged.err, "following execute create database sqlcode -330, isam code -17.\n");
}

TEST_P(DemobuildForms, CreateDatabaseFormsOfTheFunctionCodes)
{
    struct Case {
        std::vector<std::string> args;
        const char *database;
        const char *logging; // logging and ANSI words the engine keeps for the database
    } cases[] = {
        {{"-bx", "plain"}, "plain", "0|0"},
        {{"-b", "pathless", "/unused/log/path"}, "pathless", "0|0"},
        {{"-b", "spaced", "unused", "dbs1"}, "spaced", "0|0"},
        {{"-l", "logged"}, "logged", "1|0"},
        {{"-l", "logged2", "unused", "dbs1"}, "logged2", "1|0"},
        {{"-L", "logpath", "/var/tmp/tsnlog"}, "logpath", "1|0"},
        {{"-b", std::string(40, 'n')}, nullptr, "0|0"},
    };
    for (const Case &c : cases) {
        // The forty-letter name, the longest one accepted, is built at run time, so its case holds
        // nullptr and the name is taken from the arguments instead of pointing into a temporary
        // string.
        const std::string name = c.database != nullptr ? c.database : c.args[1];
        Outcome outcome = demobuild(c.args);
        EXPECT_EQ(outcome.status, 0) << c.args[0] << " " << name << ": " << outcome.err;
        // A form that failed may have left no file to query, so its remaining checks are skipped
        // and the other forms still run.
        if (outcome.status != 0)
            continue;
        EXPECT_EQ(query(databaseFile(name), "select logging, ansi from tsn_database"),
                  (std::vector<std::string>{c.logging}))
            << name;
        EXPECT_EQ(query(databaseFile(name), "select count(*) from systables where tabname = 'custview'"),
                  (std::vector<std::string>{"1"}))
            << name << " has its schema";
    }
    // These two checks read databases made in the loop: the third argument of -L is kept as the
    // log path, and the fourth argument of -b as the dbspace.
    EXPECT_EQ(query(databaseFile("logpath"), "select logpath from tsn_database"),
              (std::vector<std::string>{"/var/tmp/tsnlog"}));
    EXPECT_EQ(query(databaseFile("spaced"), "select dbspace from tsn_database"), (std::vector<std::string>{"dbs1"}));
}

} // namespace
} // namespace e2e
