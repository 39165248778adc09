/*
 * Views written through (with their check option), transactions of logged and ANSI databases, the
 * session's user as a column default, and two sessions sharing one database.
 */
#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// Drives one session with statement text and checks the rows, serial values and error numbers that
// come back. Most tests start from createCustomers, which makes two linked tables and three views:
// one with a check option, one without, and one over an expression. The create statement passed to
// it decides whether the database is logged. count reads a table or view back through the same
// session, so it also sees what an open transaction has written.
class ViewsTransactionsTest : public EngineTest {
protected:
    void createCustomers(const char *create = "create database shop")
    {
        run(create);
        // Numbering starts at 101, so the first customer is 101 and the second 102; several tests
        // name these numbers.
        run("create table customer ( customer_num serial ( 101 ) , fname char ( 15 ) , city char ( 15 ) , "
            "primary key ( customer_num ) )");
        run("create table orders ( order_num serial , customer_num integer references customer , "
            "total money ( 8 ) , primary key ( order_num ) )");
        // The view renames fname to firstname, so statements through it must use the new name
        // while the table keeps the old one.
        run("create view redwood ( firstname , city ) as select fname , city from customer "
            "where city = \"Redwood City\" with check option");
        run("create view loose as select c . fname , c . city from customer c where c . city = 'Menlo Park'");
        run("create view spend ( who , doubled ) as select customer_num , total * 2 from orders");
    }

    int64_t count(const std::string &table)
    {
        // The name is pasted into the text, so a view can be counted like a table. The -1 for a
        // missing row cannot be mistaken for an empty table's 0.
        auto rows = query("select count ( * ) from " + table);
        return rows.empty() ? -1 : rows[0][0].integer;
    }
};

TEST_F(ViewsTransactionsTest, RowsWrittenThroughAViewLandInItsTableWithinItsCondition)
{
    createCustomers();
    ExecResult result = run("insert into redwood values ( 'Ann' , 'Redwood City' )");
    EXPECT_EQ(result.rows, 1);
    // The view does not show customer_num, yet the row still gets the table's next serial.
    EXPECT_EQ(result.serial, 101);
    EXPECT_EQ(count("customer"), 1);
    ExecResult refused;
    // Executed directly because the check needs the view's name from the status as well as the
    // number.
    Status s = session_->execute("insert into redwood values ( 'Bob' , 'Palo Alto' )", refused);
    EXPECT_EQ(s.code, -530);
    EXPECT_EQ(s.param, "redwood");
    EXPECT_EQ(count("customer"), 1);
    // The refused update must leave Ann's row in the view, or the next update would find no row.
    EXPECT_EQ(errorOf("update redwood set city = 'Palo Alto'"), -530);
    EXPECT_EQ(run("update redwood set firstname = 'Anna'").rows, 1);
    // A char ( 15 ) value comes back padded: 4 letters and 11 blanks.
    EXPECT_EQ(query("select fname from customer")[0][0], Value::ofText("Anna           "));

    // Without the check option a row may leave the view.
    run("insert into loose values ( 'Cy' , 'Palo Alto' )");
    EXPECT_EQ(count("customer"), 2);
    EXPECT_EQ(count("loose"), 0);
    run("insert into customer ( fname , city ) values ( 'Di' , 'Menlo Park' )");
    // Di is the one Menlo Park row; Ann and Cy lie outside the view and must stay, which leaves 2.
    EXPECT_EQ(run("delete from loose").rows, 1);
    EXPECT_EQ(count("customer"), 2);

    // A view over an expression cannot be written through.
    EXPECT_EQ(errorOf("insert into spend values ( 101 , 5 )"), -536);
    // A delete names no column, but the expression in the view is enough to refuse it.
    EXPECT_EQ(errorOf("delete from spend"), -536);
}

TEST_F(ViewsTransactionsTest, ViewColumnsCarryTheirTypes)
{
    createCustomers();
    run("insert into customer ( fname , city ) values ( 'Ann' , 'Redwood City' )");
    run("insert into orders ( customer_num , total ) values ( 101 , 12.25 )");
    int id = -1;
    // The statement is prepared and never executed, so the column types must be known from prepare
    // alone.
    ASSERT_EQ(session_->prepare("select * from spend", id).code, 0);
    const auto &columns = session_->statement(id)->columns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].type.code, 2);
    EXPECT_EQ(columns[1].name, "doubled");
    // The second argument packs 32 into the high byte and 255 into the low one: 32 * 256 + 255 =
    // 8447.
    EXPECT_EQ(columns[1].type, ColumnType::of(5, (32 << 8) | 255));
    session_->release(id);
    auto rows = query("select doubled from spend");
    ASSERT_EQ(rows.size(), 1u);
    // 12.25 * 2 is 24.5, compared without a trailing zero.
    EXPECT_EQ(rows[0][0], Value::ofDecimal("24.5"));
}

TEST_F(ViewsTransactionsTest, LoggedDatabasesRollBackAndAnsiDatabasesAlwaysHaveATransaction)
{
    createCustomers("create database shop with log");
    run("begin work");
    EXPECT_TRUE(session_->inTransaction());
    run("insert into customer ( fname ) values ( 'Gone' )");
    run("rollback work");
    EXPECT_EQ(count("customer"), 0);
    run("begin work");
    run("insert into customer ( fname ) values ( 'Kept' )");
    // A failing statement inside the transaction undoes only itself.
    EXPECT_EQ(errorOf("insert into orders ( customer_num ) values ( 999 )"), -691);
    // The transaction must outlive the failed insert, so that the commit still has the 'Kept' row
    // to keep.
    EXPECT_TRUE(session_->inTransaction());
    run("commit work");
    EXPECT_EQ(count("customer"), 1);

    run("create database strict with log mode ansi");
    EXPECT_EQ(session_->database().ansi, true);
    run("create table t ( a integer )");
    run("insert into t values ( 1 )");
    // No begin work was run here; the transaction is open all the same.
    EXPECT_TRUE(session_->inTransaction());
    run("rollback work");
    EXPECT_EQ(errorOf("select * from t"), -206); // the CREATE TABLE was part of the transaction
}

TEST_F(ViewsTransactionsTest, DefaultUserIsTheSessionsUser)
{
    run("create database calls");
    run("create table call ( id integer , who char ( 18 ) default user , day date default today )");
    run("insert into call ( id ) values ( 1 )");
    auto rows = query("select who , day , user from call");
    ASSERT_EQ(rows.size(), 1u);
    // Stored in a char ( 18 ) column, the name gets 13 blanks after its 5 letters; selected
    // directly as user, below, it has none.
    EXPECT_EQ(rows[0][0], Value::ofText("alice" + std::string(13, ' ')));
    EXPECT_EQ(rows[0][1].kind, ValueKind::Date);
    // The day changes from run to run, so a lower bound is checked instead of a value.
    EXPECT_GT(rows[0][1].integer, 45000);
    EXPECT_EQ(rows[0][2].text, "alice");
}

TEST_F(ViewsTransactionsTest, TwoSessionsShareADatabase)
{
    createCustomers();
    auto other = newSession("bob");
    ExecResult result;
    ASSERT_EQ(other->openDatabase("shop", false, result).code, 0);
    run("insert into customer ( fname ) values ( 'Ann' )");
    // Serial numbers belong to the table, not the session: Ann took 101 in the first session, so
    // Bob gets 102 here.
    EXPECT_EQ(run("insert into customer ( fname ) values ( 'Bob' )", other.get()).serial, 102);
    EXPECT_EQ(count("customer"), 2);
    EXPECT_EQ(errorOf("create table customer ( a integer )", other.get()), -310);
}

} // namespace
} // namespace tsn::engine::testing
