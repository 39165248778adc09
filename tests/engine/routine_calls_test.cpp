// Routines called from statements (EXECUTE PROCEDURE and EXECUTE FUNCTION), the values they give
// (RETURNING with RETURN or a SELECT), their arguments (markers typed by the parameters, literals,
// expressions), the errors of a call that matches no routine, and the rows created routines leave in
// sysprocedures and sysprocbody.
#include <string>
#include <vector>

#include "engine/sqlcore.h"
#include "engine_fixture.h"
#include "sqltypes.h"

namespace tsn::engine::testing {
namespace {

class RoutineCallsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ExecResult unused;
        ASSERT_EQ(session_->createDatabase("calls", {}, unused).code, 0);
        for (const char *sql : {
                 "create table stock (num integer, name char(10), price decimal(8,2))",
                 "insert into stock values (1, 'bolt', 0.25)",
                 "insert into stock values (2, 'nut', 0.10)",
                 "insert into stock values (3, 'gear', 12.50)",
                 "create procedure priced(low decimal(8,2)) returning integer, char(10); "
                 "select num, name from stock where price >= low order by num; end procedure",
                 "create procedure pair(a integer, b char(4)) returning integer, char(6), date; "
                 "return a * 2, b || 'x', today; end procedure",
                 "create procedure addstock(n integer, what char(10)) insert into stock values (n, what, 1); "
                 "end procedure",
                 "create function twice(v decimal(8,2)) returning decimal(8,2), integer; return v * 2, 7; "
                 "end function",
             })
            run(sql);
    }

    // The values of a call, each row its values joined by '|'.
    std::vector<std::string> values(const std::string &text, const std::vector<Value> &inputs = {})
    {
        std::vector<std::string> out;
        for (const std::vector<Value> &row : query(text, inputs)) {
            std::string line;
            for (const Value &v : row) {
                if (!line.empty())
                    line += '|';
                line += v.isNull() ? "NULL"
                        : v.kind == ValueKind::Integer || v.kind == ValueKind::Date ? std::to_string(v.integer)
                                                                                     : v.text;
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(RoutineCallsTest, CallsGiveTheValuesOfTheirBodies)
{
    struct Case {
        const char *text;
        std::vector<Value> inputs;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // Values come in their RETURNING types: CHAR(10) padded, DECIMAL(8,2) with its scale.
        {"execute procedure priced(0.20)", {}, {"1|bolt      ", "3|gear      "}},
        {"execute procedure priced(?)", {Value::ofText("100")}, {}},
        {"execute procedure priced(-1)", {}, {"1|bolt      ", "2|nut       ", "3|gear      "}},
        // CHAR(4) keeps its blanks in ||, and the CHAR(6) result is padded.
        {"execute procedure pair(21, 'ab')", {}, {"42|ab  x |"}},
        {"execute function twice(?)", {Value::ofDecimal("1.25")}, {"2.50|7"}},
        {"execute function twice(1 + 2)", {}, {"6.00|7"}},
        // ODBC's "{? = call f(...)}" arrives as EXECUTE PROCEDURE of a function.
        {"execute procedure twice(0.5)", {}, {"1.00|7"}},
        {"execute function upper('mixed')", {}, {"MIXED"}},
        {"execute procedure addstock(9, 'cog')", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got = values(c.text, c.inputs);
        if (std::string(c.text).find("pair") != std::string::npos) {
            // TODAY's day count changes; the other values are fixed.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].substr(0, got[0].rfind('|') + 1), c.rows[0]);
            continue;
        }
        EXPECT_EQ(got, c.rows);
    }
    EXPECT_EQ(values("select name from stock where num = 9"), std::vector<std::string>{"cog       "});
}

TEST_F(RoutineCallsTest, DescriptionTellsTheValuesAndTheArgumentTypes)
{
    int id = -1;
    ASSERT_EQ(session_->prepare("execute procedure pair(?, ?)", id).code, 0);
    Statement *statement = session_->statement(id);
    EXPECT_EQ(statement->type(), 56);
    ASSERT_EQ(statement->columns().size(), 3u);
    EXPECT_EQ(statement->columns()[0].type.code, SQLT_INTEGER);
    EXPECT_EQ(statement->columns()[1].type.code, SQLT_CHAR);
    EXPECT_EQ(statement->columns()[1].type.length, 6);
    EXPECT_EQ(statement->columns()[2].type.code, SQLT_DATE);
    ASSERT_EQ(statement->inputs().size(), 2u);
    EXPECT_TRUE(statement->inputs()[0].known);
    EXPECT_EQ(statement->inputs()[0].type.code, SQLT_INTEGER);
    EXPECT_EQ(statement->inputs()[1].type.code, SQLT_CHAR);
    session_->release(id);

    ASSERT_EQ(session_->prepare("execute procedure addstock(?, 'x')", id).code, 0);
    EXPECT_EQ(session_->statement(id)->type(), 56);
    EXPECT_TRUE(session_->statement(id)->columns().empty());
    session_->release(id);
}

TEST_F(RoutineCallsTest, CallsThatMatchNoRoutineOrDoNotConvertAreRefused)
{
    struct Case {
        const char *text;
        int code;
    };
    const Case cases[] = {
        {"execute procedure nosuch(1)", -674},
        {"execute procedure priced(1, 2)", -674},          // no such argument count
        {"execute procedure priced", -674},
        {"execute function addstock(1, 'x')", -674},       // a procedure is not a function
        {"execute procedure priced('cheap')", -1213},      // the argument does not read as DECIMAL
        {"execute procedure priced(1", -201},
        {"execute procedure priced(1,)", -201},
        {"execute procedure priced(? + 1)", -201},
        {"execute procedure", -201},
        // The engine opens no file on the client's behalf: the runtime sends the file's text.
        {"create procedure from '/etc/passwd'", -201},
        // A procedure's values come from RETURN or a SELECT, one per RETURNING type.
        {"create procedure r1(a integer) returning integer; insert into stock values (a, 'x', 1); end procedure", -201},
        {"create procedure r2(a integer) returning integer; select num, name from stock; end procedure", -201},
        {"create procedure r3(a integer) return a; end procedure", -201},
        {"create function r4(a integer) returning integer, integer; return a; end function", -201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(executeWith(c.text, {}).code, c.code);
    }
    // A call the routine cannot serve is refused when it runs, and the session goes on.
    EXPECT_EQ(executeWith("execute procedure addstock(?, ?)", {Value::ofText("many"), Value::ofText("x")}).code, -1213);
    EXPECT_EQ(values("execute function twice(2)"), std::vector<std::string>{"4.00|7"});
}

TEST_F(RoutineCallsTest, ArgumentExpressionThatFailsReportsItsOwnError)
{
    const char *call = "execute procedure priced(zeroblob(1e12))";
    const int own = executeWith(call, {}).code;
    ASSERT_NE(own, 0);
    // A statement failing in one of the engine's own SQL functions just before leaves nothing behind.
    const int earlier = executeWith("update stock set name = filetoblob('x', 'server') where num = 1", {}).code;
    ASSERT_NE(earlier, 0);
    ASSERT_NE(earlier, own);
    EXPECT_EQ(executeWith(call, {}).code, own);
}

TEST_F(RoutineCallsTest, FastPathCallOfAProcedureGivesItsFirstRow)
{
    Session::RoutineInfo info;
    ASSERT_EQ(session_->resolveRoutine("procedure priced(decimal)", info).code, 0);
    ASSERT_EQ(info.results.size(), 2u);
    std::vector<Value> results;
    std::vector<ColumnType> types;
    ASSERT_EQ(session_->callRoutine(info.id, {Value::ofDecimal("0.2")}, results, types).code, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], Value::ofInteger(1));
    EXPECT_EQ(types, info.results);
    // No row: NULL values, one per RETURNING type.
    ASSERT_EQ(session_->callRoutine(info.id, {Value::ofDecimal("99")}, results, types).code, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].isNull() && results[1].isNull());
}

TEST_F(RoutineCallsTest, CatalogListsCreatedRoutinesWithTheirText)
{
    // A text longer than one sysprocbody row is cut into numbered pieces; RETURNING gets its ';'.
    const std::string longBody = "select num, name from stock where name <> '" + std::string(300, 'z') + "'";
    run("create procedure long_one(x integer) returning integer, char(10) " + longBody + " end procedure");
    EXPECT_EQ(values("select procname, owner, numargs, isproc, mode from sysprocedures order by procname"),
              (std::vector<std::string>{"addstock|alice|2|t|O", "long_one|alice|1|t|O", "pair|alice|2|t|O",
                                        "priced|alice|1|t|O", "twice|alice|1|f|O"}));
    EXPECT_EQ(values("select b.data from sysprocedures p, sysprocbody b where p.procid = b.procid "
                     "and p.procname = 'twice' and b.datakey = 'T'"),
              std::vector<std::string>{"create function twice(v decimal(8,2)) returning decimal(8,2), integer; "
                                       "return v * 2, 7; end function"});
    const std::vector<std::string> pieces = values(
        "select b.seqno, b.data from sysprocedures p, sysprocbody b where p.procid = b.procid "
        "and p.procname = 'long_one' order by b.seqno");
    ASSERT_EQ(pieces.size(), 2u);
    std::string text;
    for (const std::string &piece : pieces)
        text += piece.substr(piece.find('|') + 1);
    EXPECT_EQ(text, "create procedure long_one(x integer) returning integer, char(10); " + longBody + " end procedure");

    // The driver's procedure-column query runs on them.
    EXPECT_EQ(values("select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from tessaran.sysprocedures p, "
                     "tessaran.sysprocbody b where p.procid=b.procid and b.datakey='T' and b.seqno=1 and "
                     "p.procname like 'pri%'  order by 1,2,3")
                  .size(),
              1u);

    // DROP takes the rows with it, and a failed CREATE leaves none.
    run("drop procedure long_one");
    run("drop function twice(decimal)");
    EXPECT_EQ(errorOf("create procedure priced(low decimal(8,2)) returning integer; select num from stock; end procedure"),
              -673);
    EXPECT_EQ(values("select procname from sysprocedures order by procname"),
              (std::vector<std::string>{"addstock", "pair", "priced"}));
    EXPECT_EQ(values("select count(*) from sysprocbody b where not exists "
                     "(select 1 from sysprocedures p where p.procid = b.procid)"),
              std::vector<std::string>{"0"});
}

} // namespace
} // namespace tsn::engine::testing
