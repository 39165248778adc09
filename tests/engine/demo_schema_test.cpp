/*
 * The demonstration database's schema, statement by statement as the demo builder sends it, through the
 * SQL core on a fresh data folder; then what the database file holds, and the builder's other runs
 * (add the catalog table, add the index and statistics, drop).
 */
#include <sqlite3.h>

#include <array>
#include <map>
#include <set>

#include "demo_schema.h"
#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// Some tests spell this name out inside a statement text, as in "database dodaza_vuzo", so the two
// must be changed together.
constexpr std::string_view kDatabase = "dodaza_vuzo";

// Most tests here start with buildSchema, which leaves a finished database and no open one. From
// there a test either reads the file with RawFile, past the engine, or opens the database again
// through the session and runs statements on it.
class DemoSchemaTest : public EngineTest {
protected:
    // -b without a dbspace: the static CREATE DATABASE with the name as its input, then the schema.
    void buildSchema()
    {
        ExecResult result;
        ASSERT_EQ(executeWith(" create database ?", {Value::ofText(std::string(kDatabase))}, &result).code, 0);
        EXPECT_EQ(result.warnings, 0); // no log
        for (std::string_view statement : kSchema)
            run(std::string(statement));
        // The database is closed at the end, so a test has to open it again before running a
        // statement on it.
        ASSERT_EQ(session_->closeDatabase().code, 0);
    }

    // A raw SQLite look at the database file, as any other reader would have it.
    struct RawFile {
        // A failed open is not reported here; it shows in the first call of rows, whose prepare
        // then fails.
        explicit RawFile(const std::string &path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
        ~RawFile() { sqlite3_close(db); }
        std::vector<std::vector<std::string>> rows(const std::string &sql)
        {
            std::vector<std::vector<std::string>> out;
            sqlite3_stmt *s = nullptr;
            // If the prepare fails, s stays null: the loop is skipped, finalizing null does
            // nothing, and the caller gets an empty result beside the recorded failure.
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(s); ++i) {
                    const unsigned char *t = sqlite3_column_text(s, i);
                    // The text is copied at once because SQLite's pointer is good only until the
                    // next step. A NULL becomes the text "NULL", since a std::string cannot be
                    // made from a null pointer.
                    row.emplace_back(t != nullptr ? reinterpret_cast<const char *>(t) : "NULL");
                }
                out.push_back(std::move(row));
            }
            sqlite3_finalize(s);
            return out;
        }
        sqlite3 *db = nullptr;
    };
};

TEST_F(DemoSchemaTest, BuildsEveryTableAndViewWithTheirDeclaredTypes)
{
    buildSchema();
    RawFile file(databasePath(std::string(kDatabase)));
    std::set<std::string> objects;
    // Names starting with sqlite_ are SQLite's own, such as the automatic indexes behind primary
    // keys.
    for (const auto &row : file.rows("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))
        objects.insert(row[0]);
    for (const char *table : {"customer", "orders", "manufact", "stock", "items", "state", "call_type", "cust_calls"})
        EXPECT_TRUE(objects.count(std::string("table ") + table)) << table;
    EXPECT_TRUE(objects.count("view custview"));
    EXPECT_TRUE(objects.count("view someorders"));

    // coltype (0x100 = NOT NULL) and collength in the client's codes, as DESCRIBE reports them.
    std::map<std::string, std::pair<int, int>> expected = {
        {"customer.customer_num", {6 + 0x100, 4}},   {"customer.fname", {0, 15}},
        {"customer.phone", {0, 18}},                 {"orders.order_num", {6 + 0x100, 4}},
        {"orders.order_date", {7, 4}},               {"orders.customer_num", {2 + 0x100, 4}},
        {"orders.ship_weight", {5, 0x0802}},         {"orders.ship_charge", {8, 0x0602}},
        {"manufact.manu_code", {0 + 0x100, 3}},      {"manufact.lead_time", {14, 0x0344}},
        {"stock.stock_num", {1 + 0x100, 2}},         {"stock.unit_price", {8, 0x0602}},
        {"items.quantity", {1, 2}},                  {"items.total_price", {8, 0x0802}},
        {"items.manu_code", {0 + 0x100, 3}},         {"cust_calls.call_dtime", {10 + 0x100, 0x0C08}},
        {"cust_calls.res_dtime", {10, 0x0C08}},      {"cust_calls.user_id", {0, 18}},
        {"custview.firstname", {0, 15}},             {"custview.city", {0, 15}},
        {"someorders.custnum", {6 + 0x100, 4}},      {"someorders.ocustnum", {2 + 0x100, 4}},
        {"someorders.newprice", {5, (32 << 8) | 255}},
    };
    // From tabid 100 on, the catalog holds the schema's eight tables and two views. Precision goes
    // in the high byte of collength and scale in the low one: decimal ( 8 , 2 ) is 0x0802, and
    // money ( 6 ), which names no scale, is 0x0602. Primary key columns are expected with 0x100
    // although the statements do not say NOT NULL for them, as with manu_code in manufact.
    auto rows = file.rows("SELECT t.tabname || '.' || c.colname, c.coltype, c.collength FROM systables t, syscolumns c "
                          "WHERE t.tabid = c.tabid AND t.tabid >= 100");
    std::map<std::string, std::pair<int, int>> found;
    for (const auto &row : rows)
        found[row[0]] = {std::stoi(row[1]), std::stoi(row[2])};
    for (const auto &[column, type] : expected) {
        // The check must come before found[column], because the map would insert a missing column
        // and so upset the size compared below.
        ASSERT_TRUE(found.count(column)) << column;
        EXPECT_EQ(found[column], type) << column;
    }
    // These are the column counts of the eight tables and two views in the order of creation, 53
    // in all, so an extra or missing column is noticed even if it is not listed above.
    EXPECT_EQ(found.size(), 10u + 10 + 3 + 6 + 6 + 2 + 2 + 7 + 4 + 3);

    auto kinds = file.rows("SELECT tabname, tabtype FROM systables WHERE tabid >= 100 ORDER BY tabid");
    ASSERT_EQ(kinds.size(), 10u);
    // Index 8 is the ninth object: the eight tables are created first, then custview.
    EXPECT_EQ(kinds[8], (std::vector<std::string>{"custview", "V"}));

    // The foreign keys are in the SQLite schema itself, so any reader of the file sees them.
    auto keys = file.rows("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('items') ORDER BY id, seq");
    // SQLite lists one row per column of a key: one for orders and two for the key to stock.
    EXPECT_EQ(keys.size(), 3u);
    auto stockKey = file.rows("SELECT \"table\", \"to\" FROM pragma_foreign_key_list('stock')");
    ASSERT_EQ(stockKey.size(), 1u);
    // The statement says only "references manufact", yet the file is expected to name manu_code.
    // SQLite would report NULL here if the column had been left out.
    EXPECT_EQ(stockKey[0], (std::vector<std::string>{"manufact", "manu_code"}));
    auto constraints = file.rows("SELECT constrtype, count(*) FROM sysconstraints WHERE tabid >= 100 "
                                 "GROUP BY constrtype ORDER BY constrtype");
    // The one check is on items.quantity, each of the eight tables has a primary key, and the six
    // foreign keys are one in orders, one in stock, two in items and two in cust_calls.
    EXPECT_EQ(constraints, (std::vector<std::vector<std::string>>{{"C", "1"}, {"P", "8"}, {"R", "6"}}));
}

TEST_F(DemoSchemaTest, SchemaEnforcesItsConstraints)
{
    buildSchema();
    ExecResult result;
    ASSERT_EQ(session_->openDatabase(kDatabase, false, result).code, 0);
    EXPECT_EQ(result.warnings, 0);
    // No customer_num is given, so the serial's first value, 101, is used; the order below refers
    // to it.
    run("insert into customer ( fname , lname , city ) values ( \"Ann\" , \"Lee\" , \"Redwood City\" )");
    run("insert into manufact values ( \"HRO\" , \"Hero\" , \"4\" )");
    run("insert into stock values ( 1 , \"HRO\" , \"ball\" , 12.5 , \"each\" , \"each\" )");
    // A 0 in a serial column asks for the next number, here 1001, which the items cases rely on.
    run("insert into orders ( order_num , order_date , customer_num ) values ( 0 , today , 101 )");

    struct Case {
        const char *statement;
        int code;
    };
    // The cases share one database and run in order. The last one fails because 'CA' was stored
    // just before it and trailing blanks do not count in a char key. The first items row has a
    // valid order and stock item, so that its quantity of 0 is the one thing wrong with it.
    // Customers cannot be deleted while an order refers to 101.
    const Case cases[] = {
        {"insert into customer ( customer_num , fname ) values ( 101 , 'dup' )", -268},
        {"insert into orders ( order_num , customer_num ) values ( 0 , 999 )", -691},
        {"insert into orders ( order_num , customer_num ) values ( 0 , null )", -391},
        {"insert into items values ( 1 , 1001 , 1 , 'HRO' , 0 , 10 )", -530},
        {"insert into items values ( 1 , 1001 , 2 , 'HRO' , 1 , 10 )", -691},
        {"insert into stock values ( 2 , 'XXX' , 'x' , 1 , 'e' , 'e' )", -691},
        {"delete from customer", -692},
        {"insert into state values ( 'CA' , 'California' )", 0},
        {"insert into state values ( 'CA ' , 'again' )", -268},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.statement), c.code) << c.statement;
}

TEST_F(DemoSchemaTest, AddsTheCatalogTableAndTheIndexLikeTheBuilder)
{
    buildSchema();
    // -e: DATABASE, the catalog table, CLOSE DATABASE.
    ExecResult result;
    ASSERT_EQ(session_->openDatabase(kDatabase, false, result).code, 0);
    run(std::string(kCatalogTable));
    ASSERT_EQ(session_->closeDatabase().code, 0);
    // -i: DATABASE, the index, the statistics, CLOSE DATABASE (here as statement texts).
    run("database dodaza_vuzo");
    run(" create index zip_ix on customer ( zipcode )");
    run(" update statistics");
    run("close database");

    // This connection stays open while the inserts below run. Each call of rows finalizes its
    // statement, so no read is left pending that could hold up the writes.
    RawFile file(databasePath(std::string(kDatabase)));
    auto catalog = file.rows("SELECT c.colname, c.coltype, c.collength FROM systables t, syscolumns c "
                             "WHERE t.tabid = c.tabid AND t.tabname = 'catalog' ORDER BY c.colno");
    // The values are compared as texts: "262" is 6 + 256, a serial that is NOT NULL, and "257" is
    // a smallint that is NOT NULL.
    EXPECT_EQ(catalog, (std::vector<std::vector<std::string>>{{"catalog_num", "262", "4"},
                                                              {"stock_num", "257", "2"},
                                                              {"manu_code", "256", "3"},
                                                              {"cat_descr", "12", "56"},
                                                              {"cat_picture", "11", "56"},
                                                              {"cat_advert", "13", std::to_string((65 << 8) | 255)}}));
    EXPECT_EQ(file.rows("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'zip_ix'"),
              (std::vector<std::vector<std::string>>{{"customer"}}));
    // SQLite's ANALYZE creates sqlite_stat1, so its presence shows that "update statistics"
    // reached the file.
    EXPECT_FALSE(file.rows("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'").empty());

    // The catalog table numbers from 10001.
    run("database dodaza_vuzo");
    run("insert into manufact values ( 'HRO' , 'Hero' , 4 )");
    // The manufacturer and the stock item come first, since the catalog row refers to the stock
    // item and that to the manufacturer.
    run("insert into stock ( stock_num , manu_code ) values ( 1 , 'HRO' )");
    EXPECT_EQ(run("insert into catalog ( stock_num , manu_code ) values ( 1 , 'HRO' )").serial, 10001);
}

TEST_F(DemoSchemaTest, DropRunsTwiceWithTheSecondReportingNoSuchDatabase)
{
    buildSchema();
    EXPECT_EQ(executeWith(" drop database ?", {Value::ofText(std::string(kDatabase))}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(databasePath(std::string(kDatabase))));
    Status second = executeWith(" drop database ?", {Value::ofText(std::string(kDatabase))});
    // The second drop has to fail with both codes, the SQL error and the ISAM error beneath it.
    EXPECT_EQ(second.code, -329);
    EXPECT_EQ(second.isam, -111);
}

TEST_F(DemoSchemaTest, PreparedCreateDatabaseFormsRecordTheirLogMode)
{
    struct Case {
        const char *text;
        uint16_t warnings;
    };
    const Case cases[] = {
        {"create database plain in rootdbs;", 0},
        {"create database logged with log;", 1},
        {"create database logged2 in rootdbs with log;", 1},
        {"create database pathed with log in '/var/log/x';", 1},
    };
    for (const Case &c : cases) {
        ExecResult result;
        // No database is closed between the cases, so each CREATE DATABASE has to replace the
        // current one, and the check on database() below sees the new one.
        ASSERT_EQ(session_->execute(c.text, result).code, 0) << c.text;
        EXPECT_EQ(result.warnings, c.warnings) << c.text;
        EXPECT_EQ(session_->database().logged, c.warnings != 0) << c.text;
    }
    ExecResult result;
    // Opening plain after the logged ones shows that the log mode comes from the database and is
    // not left over from the one before.
    ASSERT_EQ(session_->execute("database plain", result).code, 0);
    EXPECT_EQ(result.warnings, 0);
    ASSERT_EQ(session_->execute("database pathed", result).code, 0);
    EXPECT_EQ(result.warnings, 1);
    // The list is in name order, not in order of creation, where plain came first. It holds these
    // four alone because this test does not call buildSchema.
    EXPECT_EQ(session_->listDatabases(), (std::vector<std::string>{"logged", "logged2", "pathed", "plain"}));
}

TEST_F(DemoSchemaTest, MissingDatabaseStopsTheOpenWithNoSuchDatabase)
{
    // The schema is not built here, so the data folder has no database of this name.
    ExecResult result;
    Status s = session_->openDatabase(kDatabase, false, result);
    EXPECT_EQ(s.code, -329);
    EXPECT_EQ(s.param, kDatabase);
    EXPECT_FALSE(session_->databaseOpen());
}

} // namespace
} // namespace tsn::engine::testing
