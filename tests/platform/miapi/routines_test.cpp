// Server routines through the client API on the engine: a built-in and created functions looked up by
// signature and described, called with values, text and NULLs; a procedure without results; and the
// refusals of an unknown routine, a wrong argument count or type and a type the library does not pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "mi.h"
#include "mi_support.h"

namespace {

using mitest::Errors;

// Runs a statement on conn to its end: true when it did.
bool run(mi_connection *conn, const char *text)
{
    if (mi_exec(conn, text, 0) != 0)
        return false;
    int result = 0;
    bool failed = false;
    // Each result has to be taken until MI_NO_MORE_RESULTS, and the rows of a query are read and
    // dropped, so the whole statement runs before the next one starts.
    while ((result = mi_get_result(conn)) != MI_NO_MORE_RESULTS) {
        if (result == MI_ERROR) {
            failed = true;
            break;
        }
        int error = 0;
        while (result == MI_ROWS && mi_next_row(conn, &error) != nullptr) {
        }
    }
    // Reached after an error as well, since the loop breaks instead of returning, so the
    // connection is free for the next statement either way.
    mi_query_finish(conn);
    return !failed;
}

// The tests share the database, table and routines that prepare creates, but each test has its own
// connection and its own collected error text, because gtest builds a new fixture object per test.
class MiRoutines : public e2e::InProcessSuite<MiRoutines> {
public:
    // Reports failure through setupError_ instead of an assertion. The loop goes on after a
    // failing statement, so with several failures the text of the last one remains.
    static void prepare()
    {
        setupError_ = mitest::makeDatabase("mi_routines");
        if (!setupError_.empty())
            return;
        mi_connection *conn = mi_open("mi_routines", nullptr, nullptr);
        // scaled covers three parameter types, both_ways gives two results, record_call leaves a
        // row in calls as its only trace, and echo_set exists so that its lookup can be refused
        // for its set type.
        for (const char *text :
             {"create table calls (n integer, who char(8))",
              "create function scaled(a integer, b float, c char(4)) returning float return a * b + length(c) end function",
              "create function both_ways(n integer) returning integer, varchar(20) return n * 2, 'n was ' || n end function",
              "create procedure record_call(n integer, who char(8)) insert into calls values (n, who); end procedure",
              "create function echo_set(s set(integer not null)) returning set(integer not null); return s; end function"}) {
            if (conn == nullptr || !run(conn, text))
                setupError_ = std::string("cannot run ") + text;
        }
        if (conn != nullptr)
            mi_close(conn);
    }

protected:
    void SetUp() override
    {
        e2e::InProcessSuite<MiRoutines>::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked here before a connection is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn_ = mi_open("mi_routines", nullptr, nullptr);
        ASSERT_NE(conn_, nullptr);
        // The callback keeps the address of errors_, so the connection must be closed before the
        // fixture is destroyed; TearDown does that.
        mi_register_callback(conn_, MI_EVENT_ALL, Errors::callback, &errors_, nullptr);
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp failed or skipped, and then conn_ may still be
        // null.
        if (conn_ != nullptr)
            mi_close(conn_);
    }

    // Column i of row as text (integers, floats and characters), "NULL" for NULL.
    static std::string column(mi_row *row, int i)
    {
        MI_DATUM datum = nullptr;
        int length = 0;
        const int got = mi_value(row, i, &datum, &length);
        if (got == MI_NULL_VALUE)
            return "NULL";
        if (got != MI_NORMAL_VALUE)
            return "error";
        // The type name decides how the datum pointer is read, so a column of a further fixed-size
        // type needs its own branch here before it can be used in a test.
        const std::string type = mi_type_typename(mi_column_typedesc(mi_get_row_desc(row), i));
        if (type == "integer")
            return std::to_string(*static_cast<int32_t *>(datum));
        // std::to_string prints six decimals (6.5 becomes "6.500000"), which is why the tests
        // build the expected text with std::to_string too.
        if (type == "float")
            return std::to_string(*static_cast<double *>(datum));
        // Whatever is neither integer nor float is taken as an mi_lvarchar. Its text is copied by
        // its stored length, without relying on a terminating NUL.
        auto *var = static_cast<mi_lvarchar *>(datum);
        return std::string(mi_get_vardata(var), static_cast<size_t>(mi_get_varlen(var)));
    }

    mi_connection *conn_ = nullptr;
    Errors errors_;
};

TEST_F(MiRoutines, AFunctionIsDescribedAndCalledWithValuesTextAndNulls)
{
    mi_routine *scaled = mi_routine_get(conn_, "function scaled(integer, float, char)");
    ASSERT_NE(scaled, nullptr) << errors_.text;
    ASSERT_EQ(mi_routine_param_count(scaled), 3);
    EXPECT_STREQ(mi_type_typename(mi_routine_param_type(scaled, 0)), "integer");
    EXPECT_STREQ(mi_type_typename(mi_routine_param_type(scaled, 1)), "float");
    EXPECT_STREQ(mi_type_typename(mi_routine_param_type(scaled, 2)), "char");
    // Parameters count from 0, so 3 is one past the last; an index outside the range gives null.
    EXPECT_EQ(mi_routine_param_type(scaled, 3), nullptr);
    EXPECT_EQ(mi_routine_param_type(scaled, -1), nullptr);
    mi_row_desc *results = mi_routine_result_desc(scaled);
    ASSERT_EQ(mi_column_count(results), 1);
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(results, 0)), "float");

    // Binary values of the parameters' own types.
    int32_t a = 3;
    double b = 1.5;
    // In a binary call the char argument is an mi_lvarchar, not a plain C string. It serves two
    // calls below and is freed only after the second.
    mi_lvarchar *c = mi_string_to_lvarchar("ab");
    MI_DATUM values[] = {&a, &b, c};
    // Byte lengths of the values: 4 for the int32_t, 8 for the double, 2 for "ab", though the type
    // is char(4).
    int lengths[] = {4, 8, 2};
    int nulls[] = {0, 0, 0};
    char *types[] = {const_cast<char *>("integer"), const_cast<char *>("float"), const_cast<char *>("char(4)")};
    // Starts at a value that is not 0, so the check after the call shows that the call itself set
    // it.
    int error = 5;
    // The third argument is 1 for binary values, which come with lengths and type names; the text
    // call below passes 0 and null for both.
    mi_row *row = mi_routine_exec(conn_, scaled, 1, 3, values, lengths, nulls, types, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(error, 0);
    // 3 * 1.5 + length("ab") = 4.5 + 2 = 6.5.
    EXPECT_EQ(column(row, 0), std::to_string(6.5));

    // Texts, which the server converts to the parameters' types.
    MI_DATUM texts[] = {const_cast<char *>("4"), const_cast<char *>("0.25"), const_cast<char *>("xyz")};
    row = mi_routine_exec(conn_, scaled, 0, 3, texts, nullptr, nulls, nullptr, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    // 4 * 0.25 + length("xyz") = 1 + 3 = 4.
    EXPECT_EQ(column(row, 0), std::to_string(4.0));

    // A NULL argument gives a NULL result.
    int someNull[] = {0, 1, 0};
    // The second value still points to 1.5; the flag in someNull alone makes the argument NULL,
    // and a * b + length(c) is then NULL as well.
    row = mi_routine_exec(conn_, scaled, 1, 3, values, lengths, someNull, types, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(column(row, 0), "NULL");
    EXPECT_EQ(errors_.text, "");
    mi_var_free(c);
    EXPECT_EQ(mi_routine_end(scaled), 0);
    // A routine can be ended once; a second call with the same handle is answered with -1.
    EXPECT_EQ(mi_routine_end(scaled), -1);
}

TEST_F(MiRoutines, SeveralResultsComeAsTheColumnsOfOneRow)
{
    // A bare name finds the routine; a built-in function as well as a created one.
    mi_routine *twice = mi_routine_get(conn_, "both_ways");
    ASSERT_NE(twice, nullptr) << errors_.text;
    ASSERT_EQ(mi_column_count(mi_routine_result_desc(twice)), 2);
    MI_DATUM seven[] = {const_cast<char *>("7")};
    int notNull[] = {0};
    int error = 0;
    mi_row *row = mi_routine_exec(conn_, twice, 0, 1, seven, nullptr, notNull, nullptr, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    // For n = 7 the function returns 7 * 2 and 'n was ' || 7, in the order of its returning
    // clause.
    EXPECT_EQ(column(row, 0), "14");
    EXPECT_EQ(column(row, 1), "n was 7");
    mi_routine_end(twice);

    mi_routine *upper = mi_routine_get(conn_, "function upper(varchar)");
    ASSERT_NE(upper, nullptr) << errors_.text;
    MI_DATUM mixed[] = {const_cast<char *>("Mixed Case")};
    row = mi_routine_exec(conn_, upper, 0, 1, mixed, nullptr, notNull, nullptr, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(column(row, 0), "MIXED CASE");

    // An empty text, given as text and as variable-length data, is an empty string, not a NUL byte.
    MI_DATUM empty[] = {const_cast<char *>("")};
    row = mi_routine_exec(conn_, upper, 0, 1, empty, nullptr, notNull, nullptr, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(column(row, 0), "");
    mi_lvarchar *none = mi_new_var(0);
    MI_DATUM emptyVar[] = {none};
    int zero[] = {0};
    char *varchar[] = {const_cast<char *>("varchar")};
    // The same empty argument in binary form: a var of length 0, a length entry of 0 and the type
    // name varchar.
    row = mi_routine_exec(conn_, upper, 1, 1, emptyVar, zero, notNull, varchar, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(column(row, 0), "");
    EXPECT_EQ(errors_.text, "");
    mi_var_free(none);
    mi_routine_end(upper);
}

TEST_F(MiRoutines, AProcedureWithoutResultsRunsAndGivesNoRow)
{
    mi_routine *record = mi_routine_get(conn_, "procedure record_call(integer, char)");
    ASSERT_NE(record, nullptr) << errors_.text;
    // A routine without results still has a description, one with no columns.
    EXPECT_EQ(mi_column_count(mi_routine_result_desc(record)), 0);
    MI_DATUM values[] = {const_cast<char *>("9"), const_cast<char *>("proc")};
    int nulls[] = {0, 0};
    int error = 5;
    // Null is the expected return here, as there is no row to give, so only error tells success
    // from failure; it must go from 5 to 0.
    EXPECT_EQ(mi_routine_exec(conn_, record, 0, 2, values, nullptr, nulls, nullptr, &error), nullptr);
    EXPECT_EQ(error, 0) << errors_.text;
    mi_routine_end(record);
    // The inserted row is the proof that the procedure ran. No other test writes to calls, so n =
    // 9 finds just this one.
    ASSERT_EQ(mi_exec(conn_, "select n, who from calls where n = 9", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_ROWS);
    mi_row *row = mi_next_row(conn_, &error);
    ASSERT_NE(row, nullptr);
    // who is char(8), so the four letters of "proc" come back followed by four blanks.
    EXPECT_EQ(column(row, 1), "proc    ");
    mi_query_finish(conn_);
}

// Each refusal: the call's result and the number the error event names.
TEST_F(MiRoutines, UnknownRoutinesWrongArgumentsAndUnpassedTypesAreRefused)
{
    struct Lookup {
        const char *signature;
        const char *number;
    };
    // abs does exist as a function of one integer, as the lookup below shows, so a wrong parameter
    // list and the wrong routine kind give the same number as an unknown name. echo_set exists
    // too, but is refused with a number of its own.
    for (const Lookup &l : {Lookup{"function no_such_routine(integer)", "-674"}, Lookup{"function abs(char, char)", "-674"},
                            Lookup{"procedure abs(integer)", "-674"}, Lookup{"echo_set", "-49859"}}) {
        SCOPED_TRACE(l.signature);
        // Cleared for each case, so that a number left by an earlier case cannot satisfy the
        // search.
        errors_.text.clear();
        EXPECT_EQ(mi_routine_get(conn_, l.signature), nullptr);
        EXPECT_NE(errors_.text.find(l.number), std::string::npos) << errors_.text;
    }
    EXPECT_EQ(mi_routine_get(conn_, nullptr), nullptr);

    mi_routine *abs = mi_routine_get(conn_, "function abs(integer)");
    ASSERT_NE(abs, nullptr) << errors_.text;
    struct Call {
        const char *what;
        int count;
        MI_DATUM values[2];
        const char *number;
    };
    // Too many and too few arguments share one number; "abc" passes the count and fails only when
    // it is converted to integer.
    const Call calls[] = {
        {"two arguments", 2, {const_cast<char *>("1"), const_cast<char *>("2")}, "-254"},
        {"none", 0, {nullptr, nullptr}, "-254"},
        {"text that is no number", 1, {const_cast<char *>("abc"), nullptr}, "-1213"},
    };
    int nulls[] = {0, 0};
    for (const Call &c : calls) {
        SCOPED_TRACE(c.what);
        errors_.text.clear();
        int error = 0;
        EXPECT_EQ(mi_routine_exec(conn_, abs, 0, c.count, const_cast<MI_DATUM *>(c.values), nullptr, nulls, nullptr, &error),
                  nullptr);
        EXPECT_EQ(error, -1);
        EXPECT_NE(errors_.text.find(c.number), std::string::npos) << errors_.text;
    }
    // A binary value shorter than its type's form (a handle is read whole), and a routine that is not one.
    errors_.text.clear();
    // The value is -1 so that the last call can show abs changing it to 1.
    int32_t one = -1;
    MI_DATUM value[] = {&one};
    int length[] = {4};
    char *blob[] = {const_cast<char *>("blob")};
    int error = 0;
    // Four bytes are announced as a blob, and the call must refuse them by their length.
    EXPECT_EQ(mi_routine_exec(conn_, abs, 1, 1, value, length, nulls, blob, &error), nullptr);
    EXPECT_NE(errors_.text.find("-49851"), std::string::npos) << errors_.text;
    // The address of an integer is passed as the routine; the call must return null for it.
    EXPECT_EQ(mi_routine_exec(conn_, reinterpret_cast<mi_routine *>(&one), 1, 1, value, length, nulls, blob, &error), nullptr);
    EXPECT_EQ(mi_routine_param_count(nullptr), -1);
    EXPECT_EQ(mi_routine_result_desc(nullptr), nullptr);

    // The connection goes on.
    char *integer[] = {const_cast<char *>("integer")};
    // Value and length are those of the refused blob call and only the type name differs, so both
    // the connection and the abs handle have survived the refusals.
    mi_row *row = mi_routine_exec(conn_, abs, 1, 1, value, length, nulls, integer, &error);
    ASSERT_NE(row, nullptr) << errors_.text;
    EXPECT_EQ(column(row, 0), "1");
    mi_routine_end(abs);
}

} // namespace
