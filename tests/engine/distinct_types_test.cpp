// Distinct types over built-in types: made and dropped by name, named only by casts, whose values are the
// source type's and whose description tells the distinct type.
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "sqltypes.h"

namespace tsn::engine::testing {
namespace {

// Runs SQL through a session on a fresh database to check how distinct types are created,
// described, cast to, dropped and refused. SetUp leaves one table with a single row, so a cast
// over it gives exactly one value. Column descriptions come from described, which prepares a
// statement without running it, while values come from query, which runs it. Refusals are compared
// by error number through errorOf.
class DistinctTypesTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base SetUp makes the data folder and the session that run uses, so it has to come
        // first.
        EngineTest::SetUp();
        run("create database distinct_db");
        run("create table t (k integer)");
        run("insert into t values (7)");
    }

    ColumnInfo described(const std::string &select)
    {
        int id = -1;
        const Status s = session_->prepare(select, id);
        EXPECT_EQ(s.code, 0) << select << " (" << s.param << ")";
        if (!s.ok())
            return {};
        // The description is copied out before release, because the statement behind the id is
        // gone afterwards.
        ColumnInfo column = session_->statement(id)->columns().at(0);
        session_->release(id);
        return column;
    }
};

TEST_F(DistinctTypesTest, ACastToADistinctTypeIsDescribedAsItOverItsSource)
{
    int id = -1;
    // Prepared by hand instead of through run, so that the statement's type number can be read
    // before it executes.
    ASSERT_EQ(session_->prepare("create distinct type dollars as decimal(8,2)", id).code, 0);
    EXPECT_EQ(session_->statement(id)->type(), 72);
    ExecResult result;
    ASSERT_EQ(session_->statement(id)->execute(result).code, 0);
    session_->release(id);
    run("create distinct type code_t as char(4)");

    // The ids follow the order of creation: dollars came first and has 2048, code_t second and has
    // 2049. A decimal's length packs precision and scale, here 8 * 256 + 2 = 2050. The cast to
    // plain integer is the contrast, with no name and id 0.
    const struct {
        const char *cast;
        int16_t code;
        int32_t length;
        const char *name;
        int32_t extendedId;
        Value value;
    } cases[] = {
        {"null::dollars", SQLT_DECIMAL, (8 << 8) | 2, "dollars", 2048, Value::null()},
        {"12.5::dollars", SQLT_DECIMAL, (8 << 8) | 2, "dollars", 2048, Value::ofDecimal("12.50")},
        {"k::code_t", SQLT_CHAR, 4, "code_t", 2049, Value::ofText("7   ")},
        {"k::integer", SQLT_INTEGER, 4, "", 0, Value::ofInteger(7)},
    };
    for (const auto &c : cases) {
        const std::string select = std::string("select ") + c.cast + " from t";
        const ColumnInfo column = described(select);
        EXPECT_EQ(column.type.code, c.code) << c.cast;
        EXPECT_EQ(column.type.length, c.length) << c.cast;
        EXPECT_EQ(column.type.distinct, c.name) << c.cast;
        EXPECT_EQ(column.type.distinctId, c.extendedId) << c.cast;
        // The owner is the user who created the type, and newSession defaults to alice.
        EXPECT_EQ(column.type.distinctOwner, c.extendedId != 0 ? "alice" : "") << c.cast;
        const auto rows = query(select);
        ASSERT_EQ(rows.size(), 1u) << c.cast;
        EXPECT_EQ(rows[0][0], c.value) << c.cast;
    }
    // Another session of the database finds the types in its catalog.
    auto other = newSession("bob");
    run("database distinct_db", other.get());
    int otherId = -1;
    // Preparing is enough here, since the columns are known before execution.
    ASSERT_EQ(other->prepare("select null::code_t from t", otherId).code, 0);
    EXPECT_EQ(other->statement(otherId)->columns().at(0).type.distinct, "code_t");
    other->release(otherId);

    ASSERT_EQ(session_->prepare("drop type dollars restrict", id).code, 0);
    EXPECT_EQ(session_->statement(id)->type(), 73);
    ASSERT_EQ(session_->statement(id)->execute(result).code, 0);
    session_->release(id);
    // Once dropped, the name gives the same -201 as one that never existed.
    EXPECT_EQ(errorOf("select null::dollars from t"), -201);
}

TEST_F(DistinctTypesTest, NamesAndSourcesThatCannotBeTypesAreRefused)
{
    // These two types stay in place for all the refusals below, which need a distinct type and a
    // row type whose names are taken.
    run("create distinct type dollars as money(8,2)");
    run("create row type pair_t (a integer, b integer)");
    // Distinct and row types share one set of names, but the number depends on the statement:
    // -9632 when creating a distinct type, -9629 when creating a row type. DROP TYPE answers -9631
    // for a row type just as for an unknown name.
    const struct {
        const char *statement;
        int error;
    } refusals[] = {
        {"create distinct type dollars as integer", -9632},
        {"create distinct type pair_t as integer", -9632},
        {"create row type dollars (a integer)", -9629},
        {"create distinct type integer as integer", -201},
        {"create distinct type counter as serial", -201},
        {"create distinct type ints as set(integer not null)", -201},
        {"create distinct type twice as dollars", -201},
        {"create distinct type loose as", -201},
        {"create distinct type extra as integer integer", -201},
        {"create table u (d dollars)", -201},
        {"drop type nosuch", -9631},
        {"drop type pair_t", -9631},
        {"drop type dollars cascade", -201},
        {"select null::nosuch from t", -201},
    };
    for (const auto &r : refusals)
        EXPECT_EQ(errorOf(r.statement), r.error) << r.statement;
    // The refused CREATE and DROP statements must have left the first type usable.
    EXPECT_EQ(described("select null::dollars from t").type.distinct, "dollars");
}

} // namespace
} // namespace tsn::engine::testing
