// Server routines on the engine through ITRoutineManager: created functions and a procedure found by
// signature, their parameters' and result's types, calls with value objects, text and NULLs, a result of
// several values as a row, the refusals of an unknown routine and of values the server cannot take, the
// connection lent elsewhere or closed, and handle copies.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::columnText;
using objiftest::Heard;
using objiftest::heardBy;
using objiftest::setParamText;
using objiftest::text;

// The printable text of a result, "(none)" for none; the result is released.
std::string textOf(ITValue *v)
{
    // A null pointer, which is what a procedure or a failed call gives, becomes a text, so a
    // failed comparison shows it instead of crashing. A NULL value is a different thing: an object
    // whose IsNull answers 1.
    if (v == nullptr)
        return "(none)";
    std::string t = text(v->Printable());
    // The release lets a call's result be passed straight in; the caller must not touch the
    // pointer afterwards.
    v->Release();
    return t;
}

// The two listeners write different names into the same Heard, so its order shows which object was
// told of an error first.
ITCallbackResult managerHeard(const ITErrorManager &owner, void *user, long) { return heardBy("routine", owner, user); }
ITCallbackResult connectionHeard(const ITErrorManager &owner, void *user, long) { return heardBy("connection", owner, user); }

// The tests share one database. Only the procedure test adds a row to calls, so no other test may
// count on that table's contents.
class Routines : public e2e::InProcessSuite<Routines> {
public:
    static void prepare()
    {
        // Table one holds a single row, so selecting constants from it yields exactly one row. The
        // function price adds the note's length to the product, which makes each of its three
        // arguments visible in the result.
        setupError_ = objiftest::makeDatabase(
            "rt_shop",
            {"create table calls (n integer, who char(8))", "create table one (n integer)", "insert into one values (1)",
             "create function price(qty integer, unit decimal(8,2), note varchar(20)) returning decimal(10,2) "
             "return qty * unit + length(note) end function",
             "create function day_after(d date) returning date return d + 1 end function",
             "create function both_ways(n integer) returning integer, varchar(20) return n * 2, 'n was ' || n end function",
             "create procedure record_call(n integer, who char(8)) insert into calls values (n, who); end procedure"});
    }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("rt_shop"); }
};

TEST_F(Routines, AFunctionIsDescribedAndRunWithValuesAndNulls)
{
    ITConnection conn(info());
    ITRoutineManager m(conn);
    // Before a routine is found the count is -1, which cannot be mistaken for a routine that takes
    // no parameters.
    EXPECT_EQ(m.NumParams(), -1);
    EXPECT_EQ(m.ResultType(), nullptr);
    ASSERT_EQ(m.GetRoutine("function price(integer, decimal, varchar)"), 1);
    ASSERT_EQ(m.NumParams(), 3);
    const char *types[] = {"integer", "decimal", "varchar"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(m.ParamType(i), nullptr);
        EXPECT_EQ(text(m.ParamType(i)->Name()), types[i]);
        ITValue *p = m.Param(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->IsNull(), 1) << "a parameter starts NULL";
        EXPECT_EQ(text(p->TypeOf().Name()), types[i]);
        p->Release();
    }
    // Valid indexes here are 0 to 2; one past the end and a negative one both give a null pointer.
    EXPECT_EQ(m.ParamType(3), nullptr);
    EXPECT_EQ(m.Param(-1), nullptr);
    ASSERT_NE(m.ResultType(), nullptr);
    EXPECT_EQ(text(m.ResultType()->Name()), "decimal");

    ASSERT_EQ(setParamText(m, 0, "3"), 1);
    ASSERT_EQ(setParamText(m, 1, "2.50"), 1);
    ASSERT_EQ(setParamText(m, 2, "abcd"), 1);
    ITValue *result = m.ExecForValue();
    ASSERT_NE(result, nullptr) << text(m.ErrorText());
    EXPECT_EQ(text(result->TypeOf().Name()), "decimal");
    // 3 * 2.50 + length("abcd") is 7.5 + 4 = 11.5. The result is released here, so the variable
    // can be used again below.
    EXPECT_EQ(textOf(result), "11.5");

    // The parameters keep their values from call to call; a NULL one gives a NULL result.
    ASSERT_EQ(setParamText(m, 0, "10"), 1);
    // Only the quantity was set again: 10 * 2.50 + 4 = 29.0.
    EXPECT_EQ(textOf(m.ExecForValue()), "29.0");
    ASSERT_EQ(setParamText(m, 1, nullptr), 1);
    // The call succeeds and still returns an object, which has to be released like any other
    // result.
    result = m.ExecForValue();
    ASSERT_NE(result, nullptr) << text(m.ErrorText());
    EXPECT_EQ(result->IsNull(), 1);
    result->Release();

    // An empty text is an empty string of length 0, not a NUL byte the server refuses.
    ASSERT_EQ(setParamText(m, 1, "2.50"), 1);
    ASSERT_EQ(setParamText(m, 2, ""), 1);
    // The quantity is still 10 and the empty note adds 0, so 10 * 2.50 + 0 = 25.0.
    EXPECT_EQ(textOf(m.ExecForValue()), "25.0") << text(m.ErrorText());

    // A DATE goes in and comes out.
    ASSERT_EQ(m.GetRoutine("day_after"), 1);
    ASSERT_EQ(setParamText(m, 0, "02/28/2024"), 1);
    // 2024 is a leap year, so the day after 28 February is the 29th.
    EXPECT_EQ(textOf(m.ExecForValue()), "02/29/2024");
}

TEST_F(Routines, ValueObjectsOfTheirOwnAreSetAsParameters)
{
    ITConnection conn(info());
    ITQuery q(conn);
    // Values of other types than the parameters': the server converts them.
    ITRow *source = q.ExecOneRow("select '7', 1.25::float from one");
    ASSERT_NE(source, nullptr);
    ITRoutineManager m(conn);
    ASSERT_EQ(m.GetRoutine("price"), 1);
    for (int i = 0; i < 2; ++i) {
        ITValue *column = source->Column(i);
        ASSERT_NE(column, nullptr);
        ITDatum *d = nullptr;
        // QueryInterface answers nonzero when the interface is found, and the datum comes with a
        // reference of its own, released apart from the column's.
        ASSERT_NE(column->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)), 0);
        EXPECT_EQ(m.SetParam(i, d), 1);
        // Datum, column and row are all let go before the call runs, so the parameters must not
        // depend on the caller's references.
        d->Release();
        column->Release();
    }
    source->Release();
    ASSERT_EQ(setParamText(m, 2, "ab"), 1);
    // '7' and 1.25 are converted to the parameters' types: 7 * 1.25 + length("ab") = 8.75 + 2 =
    // 10.75.
    EXPECT_EQ(textOf(m.ExecForValue()), "10.75") << text(m.ErrorText());
    // Index 3 is past the last parameter. A null datum is refused even at a valid index; a NULL is
    // set through setParamText with a null text instead.
    EXPECT_EQ(m.SetParam(3, nullptr), 0);
    EXPECT_EQ(m.SetParam(0, nullptr), 0);
}

TEST_F(Routines, SeveralResultsComeAsARowAndAProcedureGivesNone)
{
    ITConnection conn(info());
    ITRoutineManager m(conn);
    ASSERT_EQ(m.GetRoutine("function both_ways(integer)"), 1);
    ASSERT_NE(m.ResultType(), nullptr);
    // Two returned values are described as one row type with a column for each.
    EXPECT_EQ(m.ResultType()->IsRow(), 1);
    EXPECT_EQ(m.ResultType()->ColumnCount(), 2);
    ASSERT_EQ(setParamText(m, 0, "21"), 1);
    ITValue *result = m.ExecForValue();
    ASSERT_NE(result, nullptr) << text(m.ErrorText());
    ITRow *row = nullptr;
    ASSERT_NE(result->QueryInterface(ITRowIID, reinterpret_cast<void **>(&row)), 0);
    EXPECT_EQ(columnText(row, 0), "42");
    EXPECT_EQ(columnText(row, 1), "n was 21");
    row->Release();
    result->Release();

    ASSERT_EQ(m.GetRoutine("procedure record_call(integer, char)"), 1);
    EXPECT_EQ(m.ResultType(), nullptr);
    ASSERT_EQ(setParamText(m, 0, "5"), 1);
    ASSERT_EQ(setParamText(m, 1, "manager"), 1);
    // A null result alone does not tell success from failure, so the error code is checked too,
    // and then the row the procedure wrote.
    EXPECT_EQ(m.ExecForValue(), nullptr);
    EXPECT_EQ(m.Error(), 0) << text(m.ErrorText());
    ITQuery q(conn);
    ITRow *written = q.ExecOneRow("select who from calls where n = 5");
    ASSERT_NE(written, nullptr);
    // The column is char(8), so the seven letters come back padded with one blank.
    EXPECT_EQ(columnText(written, 0), "manager ");
    written->Release();
}

TEST_F(Routines, UnknownRoutinesAndValuesTheServerCannotTakeAreRefusedToTheManagerFirst)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITRoutineManager m(conn);
    m.AddCallback(managerHeard, &heard);

    // Nothing found yet: nothing runs.
    EXPECT_EQ(m.ExecForValue(), nullptr);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_NE(heard.errors[0].find("No routine has been found"), std::string::npos) << heard.errors[0];

    struct Refusal {
        const char *signature;
        const char *number;
    };
    // The last two name routines that exist but do not match: price takes three parameters, and
    // day_after is a function, not a procedure.
    for (const Refusal &r : {Refusal{"no_such_routine", "-674"}, Refusal{"function price(integer)", "-674"},
                             Refusal{"procedure day_after(date)", "-674"}}) {
        SCOPED_TRACE(r.signature);
        // Cleared on each turn, so that the first entry belongs to this refusal.
        heard = {};
        EXPECT_EQ(m.GetRoutine(r.signature), 0);
        EXPECT_EQ(m.NumParams(), -1);
        ASSERT_FALSE(heard.order.empty());
        EXPECT_EQ(heard.order[0], "routine");
        EXPECT_NE(heard.errors[0].find(r.number), std::string::npos) << heard.errors[0];
    }

    // A text where a number is wanted: the server's conversion fails the call.
    ASSERT_EQ(m.GetRoutine("price"), 1);
    // The text is read over a second connection, so the datum set below comes from a connection
    // other than the manager's.
    ITConnection other(info());
    ITQuery q(other);
    ITRow *source = q.ExecOneRow("select 'twelve' from one");
    ASSERT_NE(source, nullptr);
    ITValue *column = source->Column(0);
    ITDatum *d = nullptr;
    ASSERT_NE(column->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)), 0);
    // Setting the value succeeds although it is no number; the failure shows only when the routine
    // is run.
    ASSERT_EQ(m.SetParam(0, d), 1);
    d->Release();
    column->Release();
    source->Release();
    ASSERT_EQ(setParamText(m, 1, "1"), 1);
    ASSERT_EQ(setParamText(m, 2, "x"), 1);
    heard = {};
    EXPECT_EQ(m.ExecForValue(), nullptr);
    ASSERT_FALSE(heard.order.empty());
    EXPECT_EQ(heard.order[0], "routine");
    EXPECT_NE(heard.errors[0].find("-1213"), std::string::npos) << heard.errors[0];
}

TEST_F(Routines, TheConnectionMustBeOpenAndFree)
{
    ITConnection conn(info());
    ITRoutineManager m(conn);
    Heard heard;
    m.AddCallback(managerHeard, &heard);
    ASSERT_EQ(m.GetRoutine("day_after"), 1);
    ASSERT_EQ(setParamText(m, 0, "01/01/2024"), 1);
    ITQuery q(conn);
    // The open iteration occupies the connection until Finish, whether or not calls has rows. Both
    // running and looking up a routine are refused meanwhile, giving the two errors counted below.
    ASSERT_EQ(q.ExecForIteration("select * from calls"), 1);
    EXPECT_EQ(m.ExecForValue(), nullptr);
    EXPECT_EQ(m.GetRoutine("day_after"), 0);
    ASSERT_EQ(heard.errors.size(), 2u);
    EXPECT_NE(heard.errors[0].find("busy with another operation"), std::string::npos) << heard.errors[0];
    ASSERT_EQ(q.Finish(), 1);

    // Found again before the close, so that the next failure comes from the closed connection and
    // not from a missing routine.
    ASSERT_EQ(m.GetRoutine("day_after"), 1);
    ASSERT_EQ(conn.Close(), 1);
    EXPECT_EQ(m.ExecForValue(), nullptr);
    ASSERT_EQ(heard.errors.size(), 3u);
    EXPECT_NE(heard.errors[2].find("connection is not open"), std::string::npos) << heard.errors[2];
}

TEST_F(Routines, HandleCopiesShareTheRoutineAndItsParameters)
{
    ITConnection conn(info());
    ITRoutineManager m(conn);
    ASSERT_EQ(m.GetRoutine("day_after"), 1);
    // Declared outside the block so that it is read after both copies are destroyed.
    ITValue *result = nullptr;
    {
        ITRoutineManager copy(m);
        EXPECT_EQ(copy.NumParams(), 1);
        ASSERT_EQ(setParamText(copy, 0, "12/31/2023"), 1);
        ITRoutineManager assigned(conn);
        assigned = copy;
        // The parameter was set through one handle and the call is made through another, which
        // works only if they share the same state.
        result = assigned.ExecForValue();
    }
    // The result outlives the copies, and the routine stays with the first handle.
    EXPECT_EQ(textOf(result), "01/01/2024");
    // No parameter was ever set through this handle; it runs with the 12/31/2023 given to the
    // copy.
    EXPECT_EQ(textOf(m.ExecForValue()), "01/01/2024");
}

} // namespace
