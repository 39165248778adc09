// End-to-end tests of routines run from statements, through the runtime and the pipe engine: EXECUTE
// PROCEDURE into host variables, as a prepared statement with placeholders run INTO host variables and
// through a cursor that fetches every row a procedure gives, CREATE PROCEDURE FROM a file the program
// names, and the errors of a missing routine and of several rows where one was expected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "decimal.h"
#include "e2e/e2e_fixture.h"
#include "e2e/support/host_item.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

std::string prepareProcedures(InProcessRuntime &runtime)
{
    const char *texts[] = {
        "create database procs with log",
        "create table stock (num integer, name char(10), price decimal(8,2))",
        "insert into stock values (1, 'bolt', 0.25)",
        "insert into stock values (2, 'nut', 0.10)",
        "insert into stock values (3, 'gear', 12.50)",
        "create procedure priced(low decimal(8,2)) returning integer, char(10); "
        "select num, name from stock where price >= low order by num; end procedure",
        "create procedure named(n integer) returning char(10), decimal(8,2); "
        "select name, price from stock where num = n; end procedure",
        "create function plus(a integer, b integer) returning integer; return a + b; end function",
    };
    for (const char *text : texts)
        if (int rc = runtime.statement(text); rc != 0)
            return std::string(text) + ": " + std::to_string(rc);
    return {};
}

class ProceduresOnEngine : public InProcessSuite<ProceduresOnEngine> {
public:
    static void prepare() { setupError_ = prepareProcedures(*runtime_); }

protected:
    // EXECUTE PROCEDURE text into the output items, the way generated code runs it; SQLCODE.
    int executeInto(const std::string &text, std::vector<sqlvar_struct> inputs, std::vector<sqlvar_struct> outputs)
    {
        sqcursor &record = records_.emplace_back();
        std::string copy = text;
        char *texts[] = {copy.data(), nullptr};
        return sqli_proc_exec(1, &record, texts, static_cast<int>(inputs.size()), inputs.empty() ? nullptr : inputs.data(),
                              static_cast<int>(outputs.size()), outputs.empty() ? nullptr : outputs.data(), 0, 1);
    }

    static inline std::deque<sqcursor> records_; // the runtime may look at a record until the connection ends
};

TEST_F(ProceduresOnEngine, ExecuteProcedureIntoHostVariables)
{
    int32_t n = 3;
    char name[11] = {};
    dec_t price{};
    ASSERT_EQ(executeInto(" execute procedure named(?)", {hostItem(CTYPE_INT, &n, 4)},
                          {hostItem(CTYPE_STRING, name, sizeof name), hostItem(CTYPE_DECIMAL, &price, sizeof price)}),
              0)
        << sqlca.sqlerrm;
    EXPECT_STREQ(name, "gear"); // a character host variable takes the value without its trailing blanks
    double value = 0;
    ASSERT_EQ(dectodbl(&price, &value), 0);
    EXPECT_DOUBLE_EQ(value, 12.5);

    // A function called as a procedure gives its value; no row is NOTFOUND.
    int32_t sum = 0;
    ASSERT_EQ(executeInto(" execute procedure plus(40, 2)", {}, {hostItem(CTYPE_INT, &sum, 4)}), 0) << sqlca.sqlerrm;
    EXPECT_EQ(sum, 42);
    n = 99;
    EXPECT_EQ(executeInto(" execute procedure named(?)", {hostItem(CTYPE_INT, &n, 4)},
                          {hostItem(CTYPE_STRING, name, sizeof name), hostItem(CTYPE_DECIMAL, &price, sizeof price)}),
              100);
}

TEST_F(ProceduresOnEngine, ErrorsOfACallAreThoseOfItsRoutine)
{
    int32_t out = 0;
    char name[11] = {};
    struct Case {
        const char *text;
        int code;
    };
    const Case cases[] = {
        {" execute procedure nosuch(1)", -674},
        {" execute procedure plus(1)", -674},
        // Several rows where the program has room for one.
        {" execute procedure priced(0)", -686},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(executeInto(c.text, {}, {hostItem(CTYPE_INT, &out, 4), hostItem(CTYPE_STRING, name, sizeof name)}),
                  c.code);
    }
    // The connection goes on.
    ASSERT_EQ(executeInto(" execute procedure plus(1, 1)", {}, {hostItem(CTYPE_INT, &out, 4)}), 0) << sqlca.sqlerrm;
    EXPECT_EQ(out, 2);
}

TEST_F(ProceduresOnEngine, PreparedCallRunsIntoHostVariablesAndThroughACursor)
{
    sqcursor *statement = sqli_prep(0, "p_priced", " execute procedure priced(?)", nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(statement, nullptr) << sqlca.sqlcode;
    sqlda *described = nullptr;
    // DESCRIBE answers the statement type.
    ASSERT_EQ(sqli_describe_stmt(0, statement, &described, nullptr), 56);
    std::unique_ptr<sqlda, decltype(&std::free)> owner(described, &std::free);
    ASSERT_NE(described, nullptr);
    ASSERT_EQ(described->sqld, 2);
    EXPECT_EQ(described->sqlvar[0].sqltype & SQLT_TYPEMASK, SQLT_INTEGER);
    EXPECT_EQ(described->sqlvar[1].sqltype & SQLT_TYPEMASK, SQLT_CHAR);

    char low[] = "0.20";
    std::vector<sqlvar_struct> inputs = {hostItem(CTYPE_STRING, low, sizeof low)};
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = inputs.data();
    sqcursor *cursor = sqli_curs_locate(0, "c_priced", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c_priced", statement, 0, 0), 0);
    ASSERT_EQ(sqli_curs_open(0, cursor, &in, nullptr, nullptr, 0, 0), 0) << sqlca.sqlerrm;
    std::vector<std::string> rows;
    for (;;) {
        int32_t num = 0;
        char name[11] = {};
        std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_INT, &num, 4), hostItem(CTYPE_STRING, name, sizeof name)};
        sqlda out{};
        out.sqld = 2;
        out.sqlvar = outputs.data();
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        const int code = sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0) << sqlca.sqlerrm;
        rows.push_back(std::to_string(num) + "|" + name);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1|bolt", "3|gear"}));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);

    // EXECUTE ... INTO of a prepared call takes its one row.
    sqcursor *single = sqli_prep(0, "p_named", " execute procedure named(?)", nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(single, nullptr) << sqlca.sqlcode;
    int32_t which = 2;
    inputs = {hostItem(CTYPE_INT, &which, 4)};
    char name[11] = {};
    dec_t price{};
    std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_STRING, name, sizeof name),
                                          hostItem(CTYPE_DECIMAL, &price, sizeof price)};
    sqlda out{};
    out.sqld = 2;
    out.sqlvar = outputs.data();
    ASSERT_EQ(sqli_exec(0, single, &in, nullptr, nullptr, &out, nullptr, 0), 0) << sqlca.sqlerrm;
    EXPECT_STREQ(name, "nut");
    double value = 0;
    ASSERT_EQ(dectodbl(&price, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.1);
}

TEST_F(ProceduresOnEngine, CreateProcedureFromAFileThatTheProgramNames)
{
    const std::string path = folder_ + "/restock.sql";
    std::ofstream(path) << "create procedure restock(n integer, what char(10))\n"
                           "  insert into stock values (n, what, 1.00);\n"
                           "end procedure;\n";
    ASSERT_EQ(sqli_proc_create(path.c_str()), 0) << sqlca.sqlerrm;
    // A procedure without values runs as a statement without a result.
    ASSERT_EQ(runtime_->statement(" execute procedure restock(7, 'washer')"), 0) << sqlca.sqlerrm;
    EXPECT_EQ(query(runtime_->databaseFile("procs"), "select name from stock where num = 7"),
              std::vector<std::string>{"washer"});
    EXPECT_EQ(query(runtime_->databaseFile("procs"),
                    "select p.numargs, p.isproc, b.data from sysprocedures p, sysprocbody b "
                    "where p.procid = b.procid and p.procname = 'restock'"),
              std::vector<std::string>{"2|t|create procedure restock(n integer, what char(10))\n"
                                       "  insert into stock values (n, what, 1.00);\nend procedure;"});

    // The catalog rows read through SQL as a program reads them.
    sqcursor *cursor = runtime_->openCursor(
        "c_catalog", " select p.procname, p.numargs, p.isproc, b.seqno from sysprocedures p, sysprocbody b "
                     "where p.procid = b.procid and b.datakey = 'T' order by 1");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    std::vector<std::string> listed;
    for (;;) {
        char procname[129] = {};
        int32_t numargs = 0, seqno = 0;
        char isproc[2] = {};
        std::vector<sqlvar_struct> outputs = {hostItem(CTYPE_STRING, procname, sizeof procname),
                                              hostItem(CTYPE_INT, &numargs, 4),
                                              hostItem(CTYPE_STRING, isproc, sizeof isproc), hostItem(CTYPE_INT, &seqno, 4)};
        sqlda out{};
        out.sqld = static_cast<int16_t>(outputs.size());
        out.sqlvar = outputs.data();
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        const int code = sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next);
        if (code == 100)
            break;
        ASSERT_EQ(code, 0) << sqlca.sqlerrm;
        listed.push_back(std::string(procname) + "|" + std::to_string(numargs) + "|" + isproc + "|" + std::to_string(seqno));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"named|1|t|1", "plus|2|f|1", "priced|1|t|1", "restock|2|t|1"}));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);

    // A file that cannot be read sends nothing, and the connection goes on.
    EXPECT_EQ(sqli_proc_create((folder_ + "/missing.sql").c_str()), -461);
    int32_t sum = 0;
    ASSERT_EQ(executeInto(" execute procedure plus(2, 3)", {}, {hostItem(CTYPE_INT, &sum, 4)}), 0) << sqlca.sqlerrm;
    EXPECT_EQ(sum, 5);
}

} // namespace
} // namespace e2e
