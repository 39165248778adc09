/*
 * The SQL functions behind casts, comparisons and IN tests of collection and row values (see collsql.h).
 */
#include <cstdio>
#include <string_view>

#include "engine/extendedtypes/collcompare.h"
#include "engine/extendedtypes/collsql.h"
#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "engine/values/valueconv.h"
#include "errnums.h"
#include "sqltypes.h"
#include "value.h"

namespace tsn::engine {
namespace {

// Answers casts, equality tests and IN tests while a statement runs. Each entry point gets its
// operands together with the texts of their type declarations, reads those texts back into types
// and passes the stored bytes to the collection library, or takes a scalar cast through a Value
// into the target's stored form. A NULL operand is answered before any type is read. Errors go
// through the ConnectionContext registered as user data: its functionError holds the real status,
// while SQLite sees only a fixed message.
std::string_view textOf(sqlite3_value *value)
{
    // The text is asked for before its byte count, because sqlite3_value_text may convert the
    // value and the count must be that of the converted form. The view points into SQLite's
    // memory, so it must not outlive the call.
    const unsigned char *text = sqlite3_value_text(value);
    if (text == nullptr)
        return {};
    return {reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

std::string bytesOf(sqlite3_value *value)
{
    // SQLite returns a null pointer for a zero-length blob too, so NULL and an empty blob both
    // come back as an empty string; callers test for NULL beforehand.
    const void *blob = sqlite3_value_blob(value);
    return blob == nullptr ? std::string() : std::string(static_cast<const char *>(blob), static_cast<size_t>(sqlite3_value_bytes(value)));
}

// Fails the running statement with error (its parameter: what it concerns).
void fail(sqlite3_context *call, int error, std::string parameter = {})
{
    static_cast<ConnectionContext *>(sqlite3_user_data(call))->functionError = Status::error(error, std::move(parameter));
    sqlite3_result_error(call, "collection value", -1);
}

// The type a declaration argument names; false for none (an empty text).
bool typeArgument(sqlite3_value *argument, ColumnType &type)
{
    // A text that does not read as a declaration gives false just like an empty one, so callers
    // cannot tell the two apart.
    const std::string_view text = textOf(argument);
    return !text.empty() && typeFromDeclaration(text, type);
}

// The value of an argument of declared type (none: by its storage class, a number without its order key).
int valueOf(sqlite3_value *argument, const ColumnType *type, Value &value)
{
    if (type != nullptr)
        return fromStored(argument, *type, value);
    value = sqlite3_value_type(argument) == SQLITE_NULL ? Value::null() : storedAsValue(argument);
    return 0;
}

// A scalar value as text, as the client writes it, for conversion to an element.
int textOfValue(const Value &value, std::string &text)
{
    switch (value.kind) {
    case ValueKind::Integer:
        text = std::to_string(value.integer);
        return 0;
    case ValueKind::Double: {
        char buffer[40];
        // Seventeen significant digits are enough to read the same double back: 0.1 becomes
        // 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", value.real);
        text = buffer;
        return 0;
    }
    case ValueKind::Date: {
        val_t date{};
        date.v_type = SQLT_DATE;
        date.v_int = static_cast<int32_t>(value.integer);
        char buffer[64] = {};
        if (int rc = rvalstr(&date, buffer, 0, 1); rc != 0)
            return rc;
        text = buffer;
        return 0;
    }
    // Raw bytes get no text form here, so an IN test with such a probe ends in kNoCast.
    case ValueKind::Bytes:
        return errnum::kNoCast;
    default:
        text = value.text;
        return 0;
    }
}

// tsn_cast(value, 'from', 'to')
void castFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(call);
        return;
    }
    // The declarations must match byte for byte: a cast from set(integer) to set(integer not null)
    // goes on to the conversion below.
    if (textOf(args[1]) == textOf(args[2])) { // a literal made in its type already
        sqlite3_result_value(call, args[0]);
        return;
    }
    ColumnType from, to;
    const bool typed = typeArgument(args[1], from);
    if (!typeArgument(args[2], to))
        return fail(call, errnum::kNoCast);
    CollType fromColl, toColl;
    // A collection or row source can only become another collection or row. Any other source, even
    // one without a type, takes the scalar path, where toStored decides whether the value fits the
    // target.
    if (typed && collTypeOf(from, fromColl)) {
        std::string data;
        if (!collTypeOf(to, toColl))
            return fail(call, errnum::kNoCast, "to " + sqliteDeclaration(to));
        if (int rc = collConvert(fromColl, bytesOf(args[0]), toColl, data); rc != 0)
            return fail(call, rc);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since data is gone when this function
        // returns.
        sqlite3_result_blob64(call, data.data(), data.size(), SQLITE_TRANSIENT);
        return;
    }
    Value value;
    StoredValue stored;
    if (int rc = valueOf(args[0], typed ? &from : nullptr, value); rc != 0)
        return fail(call, rc);
    if (int rc = toStored(value, to, stored); rc != 0)
        return fail(call, rc);
    resultOfStored(call, stored);
}

// The collection type a declaration argument names, or false.
bool collArgument(sqlite3_value *argument, CollType &type)
{
    ColumnType column;
    return typeArgument(argument, column) && collTypeOf(column, type);
}

// tsn_coll_equal(a, b, 'ta', 'tb', negate)
void equalFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(call);
        return;
    }
    CollType a, b;
    if (!collArgument(args[2], a) || !collArgument(args[3], b))
        return fail(call, errnum::kCollectionKinds);
    bool equal = false;
    if (int rc = collEqual(a, bytesOf(args[0]), b, bytesOf(args[1]), equal); rc != 0)
        return fail(call, rc);
    // Comparing with negate flips the answer: equal values with negate 1 give true != true, which
    // is 0.
    sqlite3_result_int(call, equal != (sqlite3_value_int(args[4]) != 0) ? 1 : 0);
}

// tsn_coll_in(probe, c, 'tprobe', 'tc', negate)
void inFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(call);
        return;
    }
    CollType collection;
    // A ROW passes collArgument, so it has to be turned away separately.
    if (!collArgument(args[3], collection) || !collection.isCollection())
        return fail(call, errnum::kCollectionKinds);
    bool found = false;
    int rc = 0;
    ColumnType probeType;
    const bool typed = typeArgument(args[2], probeType);
    // A collection declaration reads with exactly one member, its element type, so members[0]
    // exists here. Nested elements need a typed probe, because its bytes mean nothing without a
    // type tree.
    if (collection.members[0].isNested()) {
        CollType probe;
        rc = typed && collTypeOf(probeType, probe) ? collContainsValue(collection, bytesOf(args[1]), probe, bytesOf(args[0]), found)
                                                    : errnum::kCollectionKinds;
    } else {
        Value value;
        std::string text;
        // A scalar probe is compared by way of its text, so the number 3 is looked up as "3"; each
        // step runs only if the one before it succeeded.
        rc = valueOf(args[0], typed ? &probeType : nullptr, value);
        if (rc == 0)
            rc = textOfValue(value, text);
        if (rc == 0)
            rc = collContainsText(collection, bytesOf(args[1]), text, found);
    }
    if (rc != 0)
        return fail(call, rc);
    sqlite3_result_int(call, found != (sqlite3_value_int(args[4]) != 0) ? 1 : 0);
}

struct FunctionRow {
    const char *name;
    // SQLite refuses calls with another number of arguments, so the functions index args without
    // checking; this must cover the highest index used, such as args[4] for negate.
    int arguments;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};

constexpr FunctionRow kFunctions[] = {
    {"tsn_cast", 3, castFunction},
    {"tsn_coll_equal", 5, equalFunction},
    {"tsn_coll_in", 5, inFunction},
};

} // namespace

// context must not be null and must outlive the registrations, since a failing call writes to it.
// SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite evaluate a
// call with constant arguments once. On an error, the functions registered before it stay
// installed.
int installCollectionFunctions(sqlite3 *db, ConnectionContext *context)
{
    for (const FunctionRow &row : kFunctions) {
        const int rc = sqlite3_create_function_v2(db, row.name, row.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, context,
                                                  row.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace tsn::engine
