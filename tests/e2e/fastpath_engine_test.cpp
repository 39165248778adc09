// End-to-end tests of routine calls without a statement, through the runtime and the pipe engine: a
// built-in function looked up with and without its signature and description, created functions that
// give back an argument of every built-in type and a SET or ROW value, a created procedure that writes a
// row, and the errors of a routine that does not exist, a signature that matches none, a call with the
// wrong argument count and a collection of another type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datetime.h"
#include "decimal.h"
#include "e2e/e2e_fixture.h"
#include "e2e/support/host_item.h"
#include "e2e/support/inprocess_runtime.h"
#include "fastpath.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlhdr.h"
#include "sqli/collection_support.h"
#include "sqltypes.h"

namespace e2e {
namespace {

// One argument type: the declared type, the C host type, how a host value is made, and how two are
// compared.
struct TypeCase {
    // SQL spelling of the type, spliced into the CREATE FUNCTION text as parameter and return
    // type, and again into the signature that is looked up. All three uses must agree, so it lives
    // in one place.
    const char *decl;
    int ctype;
    // Passed on as the host item's length. Where it counts bytes, it has to fit the 64-byte
    // buffers the round-trip test allocates.
    int length;
    // Writes the value through a bare pointer and is told no size, so a new case must fit the
    // caller's 64-byte buffer, terminator included.
    std::function<void(char *)> fill;
    // Compares two values in their host form, sent one first and returned one second.
    // Decimal-based types need a numeric comparison, the others go by bytes or by text.
    std::function<bool(const char *, const char *)> same;
};

// Shared by the 4-byte types: integer, smallfloat and date. Comparing bits is enough for the float
// because 0.5 has an exact binary form and comes back unchanged.
bool sameBytes4(const char *a, const char *b) { return std::memcmp(a, b, 4) == 0; }

// The position of a case names its function: case 0 becomes echo0, case 1 echo1. Setup and the
// round-trip test each call this and rely on the same order. The duplicate test also needs
// smallint to stay first, since it creates echo0 with that parameter again.
std::vector<TypeCase> typeCases()
{
    // The closure keeps only the pointer, which works because the callers pass string literals,
    // and those live as long as the program.
    auto text = [](const char *s) { return [s](char *p) { std::strcpy(p, s); }; };
    auto sameText = [](const char *a, const char *b) { return std::strcmp(a, b) == 0; };
    // A numeric comparison, so a different scale does not matter: 99.5 sent to money(8,2) equals
    // 99.50 coming back.
    auto sameDec = [](const char *a, const char *b) {
        return deccmp(reinterpret_cast<const dec_t *>(a), reinterpret_cast<const dec_t *>(b)) == 0;
    };
    auto dec = [](const char *s) {
        return [s](char *p) { deccvasc(s, static_cast<int>(std::strlen(s)), reinterpret_cast<dec_t *>(p)); };
    };
    return {
        {"smallint", CTYPE_SHORT, 2, [](char *p) { *reinterpret_cast<int16_t *>(p) = -300; },
         [](const char *a, const char *b) { return std::memcmp(a, b, 2) == 0; }},
        {"integer", CTYPE_INT, 4, [](char *p) { *reinterpret_cast<int32_t *>(p) = 123456789; }, sameBytes4},
        {"int8", CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t)),
         [](char *p) { tsn_int8cvasc("-1099511627776", 14, reinterpret_cast<tsn_int8_t *>(p)); },
         [](const char *a, const char *b) {
             // The value sent is -2^40, written in 14 characters. It lies outside 32 bits and its
             // low 32 bits are all zero, so a path that narrowed it to an integer would fail here.
             return tsn_int8cmp(reinterpret_cast<const tsn_int8_t *>(a), reinterpret_cast<const tsn_int8_t *>(b)) == 0;
         }},
        {"float", CTYPE_DOUBLE, 8, [](char *p) { *reinterpret_cast<double *>(p) = -2.75e10; },
         [](const char *a, const char *b) { return std::memcmp(a, b, 8) == 0; }},
        {"smallfloat", CTYPE_FLOAT, 4, [](char *p) { *reinterpret_cast<float *>(p) = 0.5f; }, sameBytes4},
        {"decimal(10,2)", CTYPE_DECIMAL, static_cast<int>(sizeof(dec_t)), dec("-12345.67"), sameDec},
        {"money(8,2)", CTYPE_MONEY, static_cast<int>(sizeof(dec_t)), dec("99.5"), sameDec},
        {"char(6)", CTYPE_STRING, 7, text("abc"), sameText},
        {"varchar(20)", CTYPE_STRING, 21, text("hello there"), sameText},
        {"date", CTYPE_DATE, 4, [](char *p) { *reinterpret_cast<int32_t *>(p) = 45000; }, sameBytes4},
        // A DATETIME or INTERVAL host item's length is the qualifier its value is wanted in.
        {"datetime year to minute", CTYPE_DTIME, TU_DTENCODE(TU_YEAR, TU_MINUTE),
         [](char *p) {
             auto *d = reinterpret_cast<dtime_t *>(p);
             // The qualifier goes in before the conversion, because dtcvasc reads the text against
             // the fields it names.
             d->dt_qual = TU_DTENCODE(TU_YEAR, TU_MINUTE);
             dtcvasc("2024-05-06 07:08", d);
         },
         [](const char *a, const char *b) {
             return deccmp(&reinterpret_cast<const dtime_t *>(a)->dt_dec, &reinterpret_cast<const dtime_t *>(b)->dt_dec) == 0;
         }},
        {"interval day(3) to day", CTYPE_INTERVAL, TU_IENCODE(3, TU_DAY, TU_DAY),
         [](char *p) {
             auto *i = reinterpret_cast<intrvl_t *>(p);
             // Set before incvasc for the same reason. The leading precision of 3 is what gives
             // the three digits of 123 room.
             i->in_qual = TU_IENCODE(3, TU_DAY, TU_DAY);
             incvasc("123", i);
         },
         [](const char *a, const char *b) {
             return deccmp(&reinterpret_cast<const intrvl_t *>(a)->in_dec, &reinterpret_cast<const intrvl_t *>(b)->in_dec) == 0;
         }},
    };
}

// Creates everything the tests look up and stops at the first statement that fails. The result is
// empty on success, otherwise it names the failed step and its SQLCODE.
std::string prepareRoutines(InProcessRuntime &runtime)
{
    if (int rc = runtime.statement("create database fastpath with log"); rc != 0)
        return "create database: " + std::to_string(rc);
    if (int rc = runtime.statement("create table calls (n integer, who char(8))"); rc != 0)
        return "create table: " + std::to_string(rc);
    const std::vector<TypeCase> cases = typeCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        // For the first case this builds "create function echo0(v smallint) returning smallint;
        // return v; end function".
        const std::string text = "create function echo" + std::to_string(i) + "(v " + cases[i].decl + ") returning " +
                                 cases[i].decl + "; return v; end function";
        if (int rc = runtime.statement(text); rc != 0)
            return text + ": " + std::to_string(rc);
    }
    // The texts differ on purpose in their punctuation: some have a semicolon after the RETURNING
    // clause or the body statement and some have none, and the engine has to accept each form.
    const char *more[] = {
        "create function scaled(a integer, b float, c char(4)) returning float return a * b + length(c) end function",
        "create procedure record_call(n integer, who char(8)) insert into calls values (n, who); end procedure",
        "create function echo_set(s set(integer not null)) returning set(integer not null); return s; end function",
        "create function echo_row(r row(a integer, b char(5))) returning row(a integer, b char(5)) return r end function",
    };
    for (const char *text : more)
        if (int rc = runtime.statement(text); rc != 0)
            return std::string(text) + ": " + std::to_string(rc);
    return {};
}

// Runs the tests against the routines made in prepare(), which is static and so works on the
// static runtime. Tests share one database: a routine or row that one of them leaves behind can be
// seen by another.
class FastPathOnEngine : public InProcessSuite<FastPathOnEngine> {
public:
    static void prepare() { setupError_ = prepareRoutines(*runtime_); }

protected:
    // Calls routine id with args into results; SQLCODE.
    static int call(int32_t id, std::vector<sqlvar_struct> args, std::vector<sqlvar_struct> &results,
                    fproutine_desc *desc = nullptr)
    {
        // The descriptors only point into the two vectors. Taking args by value gives writable
        // elements that live until the call returns, while results stays with the caller, whose
        // buffers receive the values.
        sqlda in{};
        in.sqld = static_cast<int16_t>(args.size());
        // An empty list becomes a null pointer with a count of 0. The procedure test uses this for
        // its results.
        in.sqlvar = args.empty() ? nullptr : args.data();
        sqlda out{};
        out.sqld = static_cast<int16_t>(results.size());
        out.sqlvar = results.empty() ? nullptr : results.data();
        return _sqfastpath(id, &in, &out, desc, nullptr);
    }
};

TEST_F(FastPathOnEngine, BuiltInFunctionByNameAndBySignature)
{
    // A bare name, a full signature, and a signature in capitals with INT for INTEGER must each
    // lead to a routine that turns -42 into 42.
    for (const char *name : {"abs", "function abs(integer)", "FUNCTION ABS(INT)"}) {
        SCOPED_TRACE(name);
        int32_t id = 0;
        ASSERT_EQ(_sqgetroutine(name, nullptr, &id, nullptr), 0) << sqlca.sqlerrm;
        int32_t in = -42, out = 0;
        std::vector<sqlvar_struct> results = {hostItem(CTYPE_INT, &out, 4)};
        ASSERT_EQ(call(id, {hostItem(CTYPE_INT, &in, 4)}, results), 0) << sqlca.sqlerrm;
        EXPECT_EQ(out, 42);
    }
    int32_t id = 0;
    ASSERT_EQ(_sqgetroutine("function upper(varchar)", nullptr, &id, nullptr), 0);
    char text[] = "mixed Case";
    char result[32] = {};
    std::vector<sqlvar_struct> results = {hostItem(CTYPE_STRING, result, sizeof result)};
    // The argument's length counts the terminator, 11 for these 10 characters, and the result
    // buffer is larger than the text it receives.
    ASSERT_EQ(call(id, {hostItem(CTYPE_STRING, text, sizeof text)}, results), 0) << sqlca.sqlerrm;
    EXPECT_STREQ(result, "MIXED CASE");
}

TEST_F(FastPathOnEngine, DateFunctionsTakeAndGiveDates)
{
    int32_t mdy = 0, year = 0;
    ASSERT_EQ(_sqgetroutine("function mdy(smallint, smallint, integer)", nullptr, &mdy, nullptr), 0);
    ASSERT_EQ(_sqgetroutine("function year(date)", nullptr, &year, nullptr), 0);
    int16_t month = 2, day = 29;
    int32_t yr = 2024, date = 0, back = 0;
    std::vector<sqlvar_struct> dates = {hostItem(CTYPE_DATE, &date, 4)};
    ASSERT_EQ(call(mdy, {hostItem(CTYPE_SHORT, &month, 2), hostItem(CTYPE_SHORT, &day, 2), hostItem(CTYPE_INT, &yr, 4)}, dates), 0)
        << sqlca.sqlerrm;
    // Worked out: 1 January 2024 is day 45291 (124 years of 365 days, 30 leap days, plus 1), and
    // 29 February comes 59 days later. The leap day also shows that the year is taken into
    // account.
    EXPECT_EQ(date, 45350);  // days since 31 December 1899
    // The date that mdy produced is the argument here, so the value makes the trip in both
    // directions as a DATE.
    std::vector<sqlvar_struct> years = {hostItem(CTYPE_INT, &back, 4)};
    ASSERT_EQ(call(year, {hostItem(CTYPE_DATE, &date, 4)}, years), 0);
    EXPECT_EQ(back, 2024);
}

TEST_F(FastPathOnEngine, CreatedFunctionsGiveBackAnArgumentOfEveryType)
{
    // The list is built anew and must match the one used at setup, because the index picks the
    // function.
    const std::vector<TypeCase> cases = typeCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const TypeCase &c = cases[i];
        SCOPED_TRACE(c.decl);
        int32_t id = 0;
        const std::string signature = "function echo" + std::to_string(i) + "(" + c.decl + ")";
        ASSERT_EQ(_sqgetroutine(signature.c_str(), nullptr, &id, nullptr), 0) << sqlca.sqlerrm;
        std::vector<char> in(64, 0), out(64, 0);
        c.fill(in.data());
        // Starts at a value that is neither 0 nor -1, so the check for 0 proves that the call
        // wrote the indicator.
        int16_t ind = 5;
        std::vector<sqlvar_struct> results = {hostItem(c.ctype, out.data(), c.length, &ind)};
        ASSERT_EQ(call(id, {hostItem(c.ctype, in.data(), c.length)}, results), 0) << sqlca.sqlerrm;
        EXPECT_EQ(ind, 0);
        EXPECT_TRUE(c.same(in.data(), out.data()));

        // NULL goes in and comes back as NULL.
        int16_t nullIn = -1;
        // Back to 0, so that the -1 expected below can only come from this second call. The input
        // buffer still holds its value, which leaves the indicator as the sole sign of NULL.
        ind = 0;
        ASSERT_EQ(call(id, {hostItem(c.ctype, in.data(), c.length, &nullIn)}, results), 0) << sqlca.sqlerrm;
        EXPECT_EQ(ind, -1);
    }
}

TEST_F(FastPathOnEngine, DescriptionListsTheParametersAndHandleGoesBack)
{
    // The lookup fills the description with allocated arrays: the first pair covers the
    // parameters, the second the results. The caller owns them and releases them with free.
    fproutine_desc desc{};
    int32_t id = 0;
    ASSERT_EQ(_sqgetroutine("function scaled(integer, float, char)", &desc, &id, nullptr), 0) << sqlca.sqlerrm;
    EXPECT_EQ(desc.marker, static_cast<uint32_t>(FPROUTINE_FILLED));
    EXPECT_EQ(desc.handle_id, id);
    // The counts are asserted, not just expected, since the lines after them index the arrays.
    ASSERT_EQ(desc.first_count, 3);
    EXPECT_EQ(desc.first_items[0].type, SQLT_INTEGER);
    EXPECT_EQ(desc.first_items[1].type, SQLT_FLOAT);
    EXPECT_EQ(desc.first_items[2].type, SQLT_CHAR);
    ASSERT_EQ(desc.second_count, 1);
    EXPECT_EQ(desc.second_items[0].type, SQLT_FLOAT);

    int32_t a = 3;
    double b = 1.5, out = 0;
    char c[] = "ab";
    std::vector<sqlvar_struct> results = {hostItem(CTYPE_DOUBLE, &out, 8)};
    ASSERT_EQ(call(id, {hostItem(CTYPE_INT, &a, 4), hostItem(CTYPE_DOUBLE, &b, 8), hostItem(CTYPE_STRING, c, 3)},
                   results, &desc),
              0)
        << sqlca.sqlerrm;
    // 3 * 1.5 is 4.5, and length("ab") adds 2. Counting the blanks that pad the char(4) parameter
    // would give 8.5 instead.
    EXPECT_DOUBLE_EQ(out, 6.5);
    EXPECT_EQ(desc.handle_id, id);
    // Released only after the call, which is handed the description too.
    std::free(desc.first_items);
    std::free(desc.first_flags);
    std::free(desc.second_items);
    std::free(desc.second_flags);
}

TEST_F(FastPathOnEngine, CreatedProcedureRunsItsStatementWithTheArguments)
{
    int32_t id = 0;
    ASSERT_EQ(_sqgetroutine("procedure record_call(integer, char)", nullptr, &id, nullptr), 0) << sqlca.sqlerrm;
    int32_t n = 7;
    char who[] = "tester";
    std::vector<sqlvar_struct> none;
    ASSERT_EQ(call(id, {hostItem(CTYPE_INT, &n, 4), hostItem(CTYPE_STRING, who, sizeof who)}, none), 0) << sqlca.sqlerrm;
    // Read from the database file, not through the runtime, so the row must really have been
    // written. The comparison expects exactly one row, so no other test may leave one in this
    // table.
    EXPECT_EQ(query(runtime_->databaseFile("fastpath"), "select n, who from calls"),
              std::vector<std::string>{"7|tester"});
}

// A SET and a ROW go to created functions and come back: into a host variable whose type is left to the
// result, and checked against the description of one the program typed; a value of another collection
// type is refused on either side with -1818, and NULL comes back as NULL.
TEST_F(FastPathOnEngine, CollectionAndRowArgumentsComeBackAsResults)
{
    using colltest::Entry;
    // Each list starts with the collection type itself, marked 0, followed by its element or
    // fields, marked 1. The no-null flag mirrors the "not null" in the declaration of echo_set.
    const std::vector<Entry> setType = {{0, SQLT_SET, 0, ""}, {1, SQLT_INTEGER | SQLT_NONULL, 4, ""}};
    const std::vector<Entry> rowType = {{0, SQLT_ROW, 0, ""}, {1, SQLT_INTEGER, 4, "a"}, {1, SQLT_CHAR, 5, "b"}};
    const int clientRow = CTYPE_ROW | SQLT_CLIENTCOLL;

    fproutine_desc desc{};
    int32_t echoSet = 0, echoRow = 0;
    ASSERT_EQ(_sqgetroutine("function echo_set(set(integer not null))", &desc, &echoSet, nullptr), 0) << sqlca.sqlerrm;
    ASSERT_EQ(desc.first_count, 1);
    EXPECT_EQ(desc.first_items[0].type, SQLT_SET);
    ASSERT_EQ(desc.second_count, 1);
    EXPECT_EQ(desc.second_items[0].type, SQLT_SET);
    std::free(desc.first_items);
    std::free(desc.first_flags);
    std::free(desc.second_items);
    std::free(desc.second_flags);
    // A different element type is a different signature. The calls below still use echoSet, so
    // they depend on a failed lookup leaving the id as it was.
    EXPECT_EQ(_sqgetroutine("function echo_set(set(smallint not null))", nullptr, &echoSet, nullptr), -674);
    ASSERT_EQ(_sqgetroutine("echo_row", nullptr, &echoRow, nullptr), 0) << sqlca.sqlerrm;

    colltest::Value numbers(setType);
    for (int32_t n : {3, 5, 8})
        ASSERT_EQ(colltest::insert(numbers.get(), {colltest::lit(&n, SQLT_INTEGER, 4)}), 0);
    ASSERT_EQ(tsn_coll_tuple(numbers.get()), 0);

    struct Target {
        const char *name;
        std::vector<Entry> described; // empty: the type is left to the result
        int expected;
    };
    const std::vector<Target> targets = {
        {"type left open", {}, 0},
        {"same type", setType, 0},
        {"set of smallint", {{0, SQLT_SET, 0, ""}, {1, SQLT_SMALLINT | SQLT_NONULL, 2, ""}}, -1818},
    };
    for (const Target &t : targets) {
        SCOPED_TRACE(t.name);
        coll_t open{};
        std::unique_ptr<colltest::Value> typed;
        if (!t.described.empty())
            typed = std::make_unique<colltest::Value>(t.described);
        // Either the typed value or the zeroed one. The host type in the result item changes along
        // with it, which tells the runtime whether there is a description to check against.
        coll_t *target = typed ? typed->get() : &open;
        int16_t ind = 5;
        std::vector<sqlvar_struct> results = {
            hostItem(typed ? colltest::kClientCollection : CTYPE_COLLECTION, target, sizeof(coll_t), &ind)};
        EXPECT_EQ(call(echoSet, {colltest::collection(numbers.get())}, results), t.expected) << sqlca.sqlerrm;
        if (t.expected == 0) {
            EXPECT_EQ(ind, 0);
            EXPECT_EQ(tsn_cl_card(target, nullptr), 3);
            EXPECT_EQ(tsn_coll_equal(numbers.get(), target), 0);  // 0: equal
        } else {
            // A refused result must leave the target without elements, not partly filled.
            EXPECT_EQ(tsn_cl_card(target, nullptr), 0);
        }
        // Only the open variable is freed by hand, as the typed one belongs to its unique_ptr.
        if (!typed)
            tsn_coll_free(&open);
    }

    // A LIST where the SET is declared is refused by the engine; NULL goes in and comes back.
    colltest::Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    coll_t back{};
    int16_t ind = 5;
    std::vector<sqlvar_struct> results = {hostItem(CTYPE_COLLECTION, &back, sizeof back, &ind)};
    EXPECT_EQ(call(echoSet, {colltest::collection(list.get())}, results), -1818);
    int16_t nullIn = -1;
    sqlvar_struct nullArg = colltest::collection(numbers.get());
    // The item still points at the filled set, so the negative indicator alone makes the argument
    // NULL.
    nullArg.sqlind = &nullIn;
    EXPECT_EQ(call(echoSet, {nullArg}, results), 0) << sqlca.sqlerrm;
    EXPECT_EQ(ind, -1);
    tsn_coll_free(&back);

    // A ROW value: its fields come back.
    colltest::Value row(rowType);
    const int32_t a = 7;
    // The values stand in the order of the field names passed with them: 7 for a, then "ab" for b,
    // with a separator between and an end mark last.
    std::vector<tsn_literal> fields = {colltest::lit(&a, SQLT_INTEGER, 4), colltest::mark(TSN_LIT_SEPARATOR),
                                       colltest::text("ab"), colltest::end()};
    sqlvar_struct rowItem = colltest::collection(row.get(), clientRow);
    std::vector<char> names = colltest::names({"a", "b"});
    // The row is filled by an update of the client-side variable, where the set above took
    // inserts.
    ASSERT_EQ(sqli_stmt(0, nullptr, nullptr, 1, &rowItem, nullptr, fields.data(), names.data(), nullptr,
                        colltest::kUpdateAll, 0, 1),
              0);
    coll_t rowBack{};
    std::vector<sqlvar_struct> rowResults = {hostItem(CTYPE_ROW, &rowBack, sizeof rowBack, &ind)};
    ASSERT_EQ(call(echoRow, {rowItem}, rowResults), 0) << sqlca.sqlerrm;
    // The indicator was left at -1 by the NULL call, so 0 here has been written by this one.
    EXPECT_EQ(ind, 0);
    int32_t gotA = 0;
    char gotB[8] = {};
    sqlvar_struct in = colltest::collection(&rowBack, clientRow);
    sqlvar_struct out[] = {hostItem(CTYPE_INT, &gotA, 4), hostItem(CTYPE_STRING, gotB, sizeof gotB)};
    // Selecting from the returned row unpacks it into plain host variables, one for each field in
    // order. It has to happen before the row is freed.
    EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 2, out, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(gotA, 7);
    EXPECT_STREQ(gotB, "ab");
    tsn_coll_free(&rowBack);
}

TEST_F(FastPathOnEngine, MissingRoutineWrongSignatureAndWrongCountsAreRefused)
{
    // A recognisable start value: after three failed lookups it must still be there, which shows
    // that an error does not touch the caller's id.
    int32_t id = 12345;
    EXPECT_EQ(_sqgetroutine("function no_such_routine(integer)", nullptr, &id, nullptr), -674);
    EXPECT_EQ(_sqgetroutine("function abs(char, char)", nullptr, &id, nullptr), -674);
    // The parameters match, but abs is a function, so asking for a procedure finds nothing.
    EXPECT_EQ(_sqgetroutine("procedure abs(integer)", nullptr, &id, nullptr), -674);
    EXPECT_EQ(id, 12345);
    EXPECT_EQ(_sqfastpath(987654, nullptr, nullptr, nullptr, nullptr), -674);

    ASSERT_EQ(_sqgetroutine("function abs(integer)", nullptr, &id, nullptr), 0);
    int32_t one = 1, out = 0;
    std::vector<sqlvar_struct> results = {hostItem(CTYPE_INT, &out, 4)};
    // One argument too many gives -254, and so does one result too many below.
    EXPECT_EQ(call(id, {hostItem(CTYPE_INT, &one, 4), hostItem(CTYPE_INT, &one, 4)}, results), -254);
    std::vector<sqlvar_struct> two = {hostItem(CTYPE_INT, &out, 4), hostItem(CTYPE_INT, &out, 4)};
    EXPECT_EQ(call(id, {hostItem(CTYPE_INT, &one, 4)}, two), -254);
    // The connection goes on.
    EXPECT_EQ(call(id, {hostItem(CTYPE_INT, &one, 4)}, results), 0);
    EXPECT_EQ(out, 1);
}

TEST_F(FastPathOnEngine, RoutineStatementsRefuseDuplicatesAndDropByName)
{
    // Same name and parameter type as the function made for the first type case, hence the
    // duplicate error.
    EXPECT_EQ(runtime_->statement("create function echo0(v smallint) returning smallint return v end function"), -673);
    ASSERT_EQ(runtime_->statement("create function gone(v integer) returning integer return v + 1 end function"), 0);
    int32_t id = 0;
    ASSERT_EQ(_sqgetroutine("gone", nullptr, &id, nullptr), 0);
    ASSERT_EQ(runtime_->statement("drop function gone(integer)"), 0);
    // The drop must reach later lookups as well: the name that resolved a moment ago no longer
    // does, and a second drop reports the same error.
    EXPECT_EQ(_sqgetroutine("gone", nullptr, &id, nullptr), -674);
    EXPECT_EQ(runtime_->statement("drop function gone"), -674);
    // The body is checked at creation, so a DROP TABLE inside it is refused there with a syntax
    // error, before anything could call the function.
    EXPECT_EQ(runtime_->statement("create function bad(v integer) returning integer return v; drop table calls; end function"), -201);
}

} // namespace
} // namespace e2e
