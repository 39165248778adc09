/*
 * The error numbers (with ISAM codes and message parameters) the SQL core reports for what a client may
 * get wrong: databases, names, statements, tables, columns, constraints and transactions.
 */
#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// Provokes errors on purpose and compares the numbers a session reports, together with the ISAM
// code or message parameter where these matter. Most tests start from createShop, which fills two
// related tables, and then run a table of statements against that one database. Since a refused
// statement must change nothing, the cases in a table can share names and data. Tests that need
// more than the error number call execute directly, because errorOf returns the number alone.
class EngineErrorsTest : public EngineTest {
protected:
    void createShop()
    {
        // The maker table has to exist before part can refer to it, and its row ABC before a part
        // can name that code. Later tests rely on these exact rows: one maker, and one part
        // labelled 'first'.
        run("create database shop");
        run("create table maker ( code char ( 3 ) , name char ( 20 ) not null , primary key ( code ) )");
        run("create table part ( id serial , code char ( 3 ) references maker , qty smallint check ( qty > 0 ) "
            "constraint qty_positive , label varchar ( 10 ) unique , primary key ( id ) )");
        run("insert into maker values ( 'ABC' , 'Abc Ltd' )");
        run("insert into part ( code , qty , label ) values ( 'ABC' , 1 , 'first' )");
    }
};

TEST_F(EngineErrorsTest, DatabaseStatementsReportTheProductsNumbers)
{
    EXPECT_EQ(errorOf("database nowhere"), -329);
    EXPECT_EQ(errorOf("drop database nowhere"), -329);
    // These three need a session with no database open, so they come before the CREATE DATABASE
    // below, which also opens what it creates.
    EXPECT_EQ(errorOf("close database"), -349);
    EXPECT_EQ(errorOf("select * from systables"), -349);
    EXPECT_EQ(errorOf("create table t ( a integer )"), -349);
    run("create database shop");
    ExecResult result;
    Status again = session_->execute("create database shop", result);
    EXPECT_EQ(again.code, -330);
    EXPECT_EQ(again.isam, -17);
    EXPECT_EQ(again.param, "shop");
    EXPECT_TRUE(session_->databaseOpen()); // the failed CREATE leaves the current database as it was
    // Names never reach outside the data folder.
    for (const char *name : {"'../shop'", "'a/b'", "'/etc/passwd'", "'9lives'", "''"}) {
        // Both statements must refuse the name. The list covers path separators, a leading digit
        // and the empty name, all quoted so that they arrive as names and not as syntax errors.
        EXPECT_EQ(errorOf(std::string("create database ") + name), -354) << name;
        EXPECT_EQ(errorOf(std::string("database ") + name), -354) << name;
    }
    // Each character is valid here, so only the length of 129 can be the reason for the refusal.
    EXPECT_EQ(errorOf(std::string("database ") + std::string(129, 'a')), -354);
}

// A name "db@server" belongs to that server unless it is this engine's own name: nothing of it happens
// here, and a database here of the same name is never taken for it.
TEST_F(EngineErrorsTest, DatabaseOfAnotherServerIsNotTouchedHere)
{
    // Built by hand because newSession sets no server name, and the test depends on the session
    // knowing its own.
    SessionOptions options;
    options.dataDir = dataDir_;
    options.user = "alice";
    options.serverName = "here";
    Session session(options);
    run("create database shop", &session);
    // Closed again so that databaseOpen below can only be true through the DATABASE statement
    // under test.
    run("close database", &session);

    ExecResult own = run("database SHOP@here", &session); // folded to lower case, own server
    EXPECT_FALSE(own.elsewhere);
    EXPECT_TRUE(session.databaseOpen());
    run("close database", &session);

    ExecResult opened = run("database shop@there exclusive", &session);
    // A fatal check, since the lines after it dereference elsewhere, which is filled only when the
    // statement names another server.
    ASSERT_TRUE(opened.elsewhere);
    EXPECT_EQ(opened.elsewhere->server, "there");
    EXPECT_EQ(opened.elsewhere->database, "shop");
    EXPECT_EQ(opened.elsewhere->kind, kConnectOpenDatabase);
    // The flags add up: one for the plain name and one for the word exclusive.
    EXPECT_EQ(opened.elsewhere->flags, kConnectFlagPlainName | kConnectFlagExclusive);
    EXPECT_FALSE(session.databaseOpen());

    ExecResult created = run("create database fresh@there with log in '/logs/fresh' mode ansi", &session);
    ASSERT_TRUE(created.elsewhere);
    EXPECT_EQ(created.elsewhere->database, "fresh");
    EXPECT_EQ(created.elsewhere->kind, kConnectCreateDatabase);
    EXPECT_EQ(created.elsewhere->flags, kConnectFlagPlainName | kConnectFlagAnsi);
    EXPECT_EQ(created.elsewhere->log, "/logs/fresh");
    // A local CREATE DATABASE would have left this file in the data folder.
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/fresh.db"));

    // Dropping goes there too: a database of the same name here is not the one named.
    ExecResult dropped = run("drop database shop@there", &session);
    ASSERT_TRUE(dropped.elsewhere);
    EXPECT_EQ(dropped.elsewhere->server, "there");
    EXPECT_EQ(dropped.elsewhere->database, "shop");
    EXPECT_EQ(dropped.elsewhere->kind, kConnectDropDatabase);
    EXPECT_TRUE(std::filesystem::exists(dataDir_ + "/shop.db"));
}

TEST_F(EngineErrorsTest, StatementsReportSyntaxTableAndColumnErrors)
{
    createShop();
    struct Case {
        const char *statement;
        int code;
        const char *param;
    };
    // An empty parameter means that the message names nothing. The column code is ambiguous in the
    // join because both tables have one, and maker ( name ) cannot be referenced because it is no
    // key. DROP VIEW on a table answers as if the name were unknown. The two cases with code 0 are
    // isolation levels that are accepted, next to forms that are not.
    const Case cases[] = {
        {"selec * from maker", -201, ""},
        {"select * from maker where", -201, ""},
        {"select 'open from maker", -201, ""},
        {"select * from maker ; select * from part", -201, ""},
        {"create table maker ( a integer )", -310, "maker"},
        {"create table x ( a picture )", -201, ""},
        {"create table x ( a char ( 0 ) )", -201, ""},
        {"create table x ( a decimal ( 40 , 2 ) )", -201, ""},
        {"create table x ( a integer , a integer )", -201, ""},
        {"create table x ( a integer , primary key ( b ) )", -217, "b"},
        {"create table x ( a char ( 3 ) references nothing )", -206, "nothing"},
        {"create table x ( a char ( 20 ) references maker ( name ) )", -297, "maker"},
        {"select * from nothing", -206, "nothing"},
        {"select nothing from maker", -217, "nothing"},
        {"select code from maker , part", -324, "code"},
        {"select frobnicate ( code ) from maker", -674, "frobnicate"},
        {"insert into maker values ( 'X' )", -236, ""},
        {"drop table nothing", -206, "nothing"},
        {"drop view maker", -206, "maker"},
        {"create index i1 on nothing ( a )", -206, "nothing"},
        {"create index i1 on maker ( nothing )", -217, "nothing"},
        {"drop index nothing", -319, "nothing"},
        {"grant select on nothing to public", -206, "nothing"},
        {"update statistics for table nothing", -206, "nothing"},
        {"execute procedure p ( )", -674, "p"},
        {"set isolation to dirty read", 0, ""},
        {"set isolation to cursor stability", 0, ""},
        {"set isolation to serializable", -201, ""},
        {"set isolation to committed", -201, ""},
        {"set isolation to repeatable read now", -201, ""},
    };
    // Every CREATE TABLE x fails, so the name stays free for the next case. The index name i1 also
    // remains unused until the successful CREATE INDEX after the loop.
    for (const Case &c : cases) {
        ExecResult result;
        Status s = session_->execute(c.statement, result);
        EXPECT_EQ(s.code, c.code) << c.statement;
        EXPECT_EQ(s.param, c.param) << c.statement;
    }
    run("create index i1 on maker ( name )");
    // The same statement a second time now meets an existing index name.
    EXPECT_EQ(errorOf("create index i1 on maker ( name )"), -316);
}

// Valid statements that go past what SQLite underneath takes say which limit they pass, not "syntax".
TEST_F(EngineErrorsTest, ValidStatementsPastTheLimitsSayWhichLimit)
{
    createShop();
    // Joins copies with the separator between them only: repeated("code", 3, " , ") gives "code ,
    // code , code".
    auto repeated = [](const std::string &part, int times, const std::string &between) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += (i > 0 ? between : "") + part;
        return text;
    };
    // Each statement is well formed but too big in its own way: 1100 nested parentheses, 600
    // united selects, 2100 result columns and a chain of 1101 conditions. SQLite's default limits
    // are 500 united selects, 2000 columns and an expression depth of 1000.
    const std::string cases[] = {
        "select " + std::string(1100, '(') + "1" + std::string(1100, ')') + " from maker",
        repeated("select code from maker", 600, " union all "),
        "select " + repeated("code", 2100, " , ") + " from maker",
        "delete from part where code = 'A'" + repeated(" or code = 'A'", 1100, ""),
    };
    for (const std::string &statement : cases) {
        ExecResult result;
        Status s = session_->execute(statement, result);
        // Only the first 60 characters go into the failure message, as these statements run to
        // thousands.
        EXPECT_EQ(s.code, -209) << statement.substr(0, 60);
        EXPECT_FALSE(s.param.empty()) << statement.substr(0, 60);
    }
    // Under the limits the same forms run.
    ExecResult result;
    // 21 conditions pass. No part has the code 'A', so nothing is deleted and the constraint
    // test's kind of data stays out of play.
    const Status under = session_->execute("delete from part where code = 'A'" + repeated(" or code = 'A'", 20, ""), result);
    EXPECT_TRUE(under.ok()) << under.code << " " << under.param;
}

TEST_F(EngineErrorsTest, ConstraintViolationsReportTheirNumbers)
{
    createShop();
    struct Case {
        const char *statement;
        int code;
        int isam;
    };
    // The ISAM code is -100 for a duplicate key and -111 for a missing referenced row, and 0 for
    // the others. Leaving name out counts as writing NULL, since it has no default. The delete is
    // refused because the part row still refers to ABC.
    const Case cases[] = {
        {"insert into maker values ( 'ABC' , 'again' )", -268, -100},
        {"insert into maker values ( 'XYZ' , null )", -391, 0},
        {"insert into maker ( code ) values ( 'XYZ' )", -391, 0},
        {"insert into part ( code , qty ) values ( 'ZZZ' , 1 )", -691, -111},
        {"insert into part ( code , qty ) values ( 'ABC' , 0 )", -530, 0},
        {"insert into part ( code , qty , label ) values ( 'ABC' , 1 , 'first' )", -268, -100},
        {"update part set code = 'ZZZ'", -691, -111},
        {"delete from maker", -692, 0},
    };
    for (const Case &c : cases) {
        ExecResult result;
        Status s = session_->execute(c.statement, result);
        EXPECT_EQ(s.code, c.code) << c.statement;
        EXPECT_EQ(s.isam, c.isam) << c.statement;
    }
    ExecResult result;
    // A CHECK violation names the constraint, while a NOT NULL violation names table and column.
    EXPECT_EQ(session_->execute("insert into part ( code , qty ) values ( 'ABC' , -1 )", result).param, "qty_positive");
    EXPECT_EQ(session_->execute("insert into maker values ( 'XYZ' , null )", result).param, "maker.name");
    // A failed statement changes nothing.
    auto rows = query("select count ( * ) from part");
    ASSERT_EQ(rows.size(), 1u);
    // One row is the part that createShop inserted, so none of the refused inserts left anything
    // behind.
    EXPECT_EQ(rows[0][0].integer, 1);
}

TEST_F(EngineErrorsTest, TransactionsNeedALoggedDatabase)
{
    run("create database nolog");
    // The direct call and the statement text must give the same number.
    EXPECT_EQ(session_->beginWork().code, -256);
    EXPECT_EQ(errorOf("begin work"), -256);
    EXPECT_EQ(errorOf("commit work"), -256);
    // Creating this database also makes it the current one. From here on the failure is a missing
    // transaction, -255, and no longer a missing log.
    run("create database withlog with log");
    EXPECT_EQ(errorOf("commit work"), -255);
    EXPECT_EQ(errorOf("rollback work"), -255);
    run("begin work");
    EXPECT_EQ(errorOf("begin work"), -535);
    // The refused second BEGIN leaves the first transaction open, so this commit still succeeds.
    run("commit work");
}

TEST_F(EngineErrorsTest, StatementsPreparedBeforeADatabaseChangeAreGone)
{
    createShop();
    int id = -1;
    ASSERT_EQ(session_->prepare("select * from maker", id).code, 0);
    // Creating a database switches to it, which cuts the prepared statement off from the one it
    // was made for.
    run("create database other");
    ExecResult result;
    // The id still leads to a statement object, but running it is refused. Only release makes the
    // id itself unknown.
    EXPECT_EQ(session_->statement(id)->execute(result).code, -410);
    session_->release(id);
    EXPECT_EQ(session_->statement(id), nullptr);
}

} // namespace
} // namespace tsn::engine::testing
