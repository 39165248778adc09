// End-to-end tests of output types through the runtime and the pipe engine: a BOOLEAN column fetched into
// host variables of built-in types, which the runtime reads in the forms of those types (in rows of their
// own lengths, as the converted field need not fit the BOOLEAN's place in the described row), and
// columns of built-in types fetched into BOOLEAN host variables; a value without a conversion fails the
// fetch with -1260.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decimal.h"
#include "int8.h"
#include "e2e/support/host_item.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

class OutputTypesOnEngine : public InProcessSuite<OutputTypesOnEngine> {
public:
    static void prepare()
    {
        for (const char *text : {"create database outtypes", "create table r (id integer, b boolean, n integer, c char(4))",
                                 "insert into r values (1, 't', 1, 't')", "insert into r values (2, 'f', 0, ' F')",
                                 "insert into r values (3, null, null, null)", "insert into r values (4, 't', 2, 'x')"})
            if (int code = runtime_->statement(text); code != 0) {
                setupError_ = std::string(text) + ": " + std::to_string(code);
                return;
            }
    }

protected:
    // Fetches every row of select into a host item of ctype over a buffer of length bytes (and, with
    // withText, its second column into an LVARCHAR host item, which makes the runtime take rows of their
    // own lengths); each row's outcome is what describe makes of the first buffer and its indicator, or
    // "error <SQLCODE>".
    static std::vector<std::string> fetchAll(const std::string &select, int ctype, int length,
                                             const std::function<std::string(const char *)> &describe,
                                             bool withText = false)
    {
        std::vector<std::string> rows;
        sqcursor *cursor = runtime_->openCursor("out_rows", select);
        EXPECT_NE(cursor, nullptr) << sqlca.sqlcode;
        if (cursor == nullptr)
            return rows;
        for (int guard = 0; guard < 10; ++guard) {
            char buffer[64] = {};
            char text[16] = {};
            int16_t indicator = 0;
            int16_t textIndicator = 0;
            sqlvar_struct items[] = {hostItem(ctype, buffer, length, &indicator),
                                     hostItem(CTYPE_LVARCHAR, text, sizeof text, &textIndicator)};
            sqlda out{};
            out.sqld = withText ? 2 : 1;
            out.sqlvar = items;
            sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
            const int code = sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next);
            if (code == 100)
                break;
            rows.push_back(code != 0 ? "error " + std::to_string(code) : indicator < 0 ? "null" : describe(buffer));
        }
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
        return rows;
    }

    // One EXECUTE of a prepared singleton statement into a host variable of ctype: its value, or its error.
    static std::string executeOnce(sqcursor *stmt, int ctype, int length,
                                   const std::function<std::string(const char *)> &describe)
    {
        char buffer[64] = {};
        int16_t indicator = 0;
        sqlvar_struct item = hostItem(ctype, buffer, length, &indicator);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        const int code = sqli_exec(0, stmt, nullptr, nullptr, nullptr, &out, nullptr, 0);
        return code != 0 ? "error " + std::to_string(code) : describe(buffer);
    }
};

std::string asInt(const char *p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return std::to_string(v);
}

std::string asShort(const char *p)
{
    int16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return std::to_string(v);
}

std::string asDouble(const char *p)
{
    double v = 0;
    std::memcpy(&v, p, sizeof v);
    return std::to_string(v);
}

std::string asFloat(const char *p)
{
    float v = 0;
    std::memcpy(&v, p, sizeof v);
    return std::to_string(v);
}

std::string asInt8(const char *p)
{
    int32_t v = -99;
    tsn_int8tolong(reinterpret_cast<const tsn_int8_t *>(p), &v);
    return std::to_string(v);
}

std::string asDecimal(const char *p)
{
    int32_t v = -99;
    dectolong(reinterpret_cast<const dec_t *>(p), &v);
    return std::to_string(v);
}

std::string asText(const char *p) { return p; }

std::string asByte(const char *p) { return std::to_string(static_cast<int>(p[0])); }

TEST_F(OutputTypesOnEngine, BooleanColumnIntoBuiltInHostVariables)
{
    const std::vector<std::string> numbers = {"1", "0", "null", "1"};
    const struct {
        int ctype;
        int length;
        std::function<std::string(const char *)> describe;
        std::vector<std::string> rows;
    } cases[] = {
        {CTYPE_INT, 4, asInt, numbers},
        {CTYPE_SHORT, 2, asShort, numbers},
        {CTYPE_STRING, 4, asText, {"t", "f", "null", "t"}},
        {CTYPE_STRING, 12, asText, {"t", "f", "null", "t"}},
        {CTYPE_BOOLEAN, 1, asByte, numbers},
        {CTYPE_DOUBLE, 8, asDouble, {"1.000000", "0.000000", "null", "1.000000"}},
        {CTYPE_FLOAT, 4, asFloat, {"1.000000", "0.000000", "null", "1.000000"}},
        {CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t)), asInt8, numbers},
        {CTYPE_DECIMAL, static_cast<int>(sizeof(dec_t)), asDecimal, numbers},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.ctype) + " of " + std::to_string(c.length));
        // Alone, and beside a column read into an LVARCHAR host variable.
        EXPECT_EQ(fetchAll("select b from r order by id", c.ctype, c.length, c.describe), c.rows);
        EXPECT_EQ(fetchAll("select b, c from r order by id", c.ctype, c.length, c.describe, true), c.rows);
    }
}

TEST_F(OutputTypesOnEngine, BuiltInColumnsIntoBooleanHostVariables)
{
    for (const char *column : {"n", "c"}) {
        SCOPED_TRACE(column);
        const std::string select = std::string("select ") + column + " from r";
        EXPECT_EQ(fetchAll(select + " where id < 4 order by id", CTYPE_BOOLEAN, 1, asByte),
                  (std::vector<std::string>{"1", "0", "null"}));
        // 2 and 'x' are no truth values.
        EXPECT_EQ(fetchAll(select + " where id = 4", CTYPE_BOOLEAN, 1, asByte),
                  std::vector<std::string>{"error -1260"});
    }
}

// A prepared singleton SELECT executed into host variables of changing types, with a cursor on the same
// statement fetched in between: each execution is answered in the types of its own host variables,
// also where the runtime leaves out output types the engine already holds for the statement.
TEST_F(OutputTypesOnEngine, SingletonSelectFollowsTheHostTypesOfEachExecution)
{
    sqcursor *stmt = sqli_prep(0, "one_row", "select b from r where id = 1", nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr) << sqlca.sqlcode;
    auto executeInto = [stmt](int ctype, int length, const std::function<std::string(const char *)> &describe) {
        return executeOnce(stmt, ctype, length, describe);
    };
    auto fetchOnCursor = [stmt]() {
        sqcursor *cursor = sqli_curs_locate(0, "on_one_row", SQLI_LOCATE_CURSOR);
        EXPECT_EQ(sqli_curs_decl_dynm(0, cursor, "on_one_row", stmt, 0, 0), 0);
        EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        int32_t value = -1;
        sqlvar_struct item = hostItem(CTYPE_INT, reinterpret_cast<char *>(&value), 4, nullptr);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
        EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &next), 0);
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
        EXPECT_EQ(sqli_curs_free(0, cursor), 0);
        return std::to_string(value);
    };
    EXPECT_EQ(executeInto(CTYPE_STRING, 4, asText), "t");
    EXPECT_EQ(executeInto(CTYPE_STRING, 4, asText), "t");
    EXPECT_EQ(executeInto(CTYPE_INT, 4, asInt), "1");
    EXPECT_EQ(executeInto(CTYPE_INT, 4, asInt), "1");
    EXPECT_EQ(executeInto(CTYPE_STRING, 4, asText), "t");
    EXPECT_EQ(fetchOnCursor(), "1");
    EXPECT_EQ(executeInto(CTYPE_STRING, 4, asText), "t");
    EXPECT_EQ(executeInto(CTYPE_BOOLEAN, 1, asByte), "1");
    EXPECT_EQ(executeInto(CTYPE_STRING, 4, asText), "t");
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
}

// A prepared singleton SELECT of an INTEGER column executed into a BOOLEAN host variable, which the
// engine refuses, and then into built-in ones: the engine, which keeps the types an execution asked for,
// is told the column's own types again, so the later executions get the column's values.
TEST_F(OutputTypesOnEngine, SingletonSelectBackToBuiltInHostTypes)
{
    sqcursor *stmt = sqli_prep(0, "one_int", "select n from r where id = 1", nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr) << sqlca.sqlcode;
    auto executeInto = [stmt](int ctype, int length, const std::function<std::string(const char *)> &describe) {
        return executeOnce(stmt, ctype, length, describe);
    };
    EXPECT_EQ(executeInto(CTYPE_INT, 4, asInt), "1");
    EXPECT_EQ(executeInto(CTYPE_BOOLEAN, 1, asByte), "error -1260");
    EXPECT_EQ(executeInto(CTYPE_INT, 4, asInt), "1");
    EXPECT_EQ(executeInto(CTYPE_STRING, 8, asText), "1");
    EXPECT_EQ(executeInto(CTYPE_INT, 4, asInt), "1");
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
}

} // namespace
} // namespace e2e
