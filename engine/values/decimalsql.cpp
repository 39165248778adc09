/*
 * DECIMAL and MONEY arithmetic of statements (see decimalsql.h): the client library's decimal
 * operations as SQLite functions and aggregates.
 */
#include "engine/values/decimalsql.h"

#include <string>
#include <string_view>

#include "decimal.h"
#include "engine/values/decimaltext.h"
#include "engine/values/orderedtext.h"
#include "engine/protocol/protocol_values.h"
#include "engine/session/sqlfunctions.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

enum class Operand { Value, Null, NotNumber };

// The dec_t of n, laid out in base-100 digits (more than 32 digits are rounded by the library).
bool decimalOfNumber(const DecimalNumber &n, dec_t &out)
{
    std::string digits = n.digits;
    int point = n.point;
    if (point % 2 != 0) { // the point must fall between base-100 digits
        digits.insert(0, 1, '0');
        ++point;
    }
    if (digits.size() % 2 != 0)
        digits.push_back('0');
    std::string pairs;
    for (size_t i = 0; i < digits.size(); i += 2)
        pairs.push_back(static_cast<char>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
    return decload(&out, n.negative ? 0 : 1, point / 2, reinterpret_cast<const unsigned char *>(pairs.data()),
                   static_cast<int>(pairs.size()))
           == 0;
}

bool decimalOfText(std::string_view text, dec_t &out)
{
    std::optional<DecimalNumber> n = parseDecimal(text);
    return n && decimalOfNumber(*n, out);
}

// An argument as a decimal: integers and stored or plain number texts exactly, a floating-point number by
// its shortest text (the digits the value was written with). Other values read as SQLite reads them.
Operand operandOf(sqlite3_value *value, dec_t &out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return Operand::Null;
    case SQLITE_INTEGER:
        return decimalOfNumber(decimalFromInteger(sqlite3_value_int64(value)), out) ? Operand::Value
                                                                                    : Operand::NotNumber;
    case SQLITE_TEXT: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const std::string_view text(bytes == nullptr ? "" : bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
        if (decimalOfText(textAfterKey(text), out))
            return Operand::Value;
        break;
    }
    default:
        break;
    }
    std::optional<DecimalNumber> n = decimalFromDouble(sqlite3_value_double(value));
    return n && decimalOfNumber(*n, out) ? Operand::Value : Operand::NotNumber;
}

void fail(sqlite3_context *call, int32_t error)
{
    static_cast<ConnectionContext *>(sqlite3_user_data(call))->functionError = Status::error(error);
    sqlite3_result_error(call, "decimal arithmetic", -1);
}

// The stored text of an exact value, as a DECIMAL column holds it (orderedtext.h).
std::string storedTextOf(const DecimalNumber &exact)
{
    return orderedText(exact, formatDecimal(exact));
}

// The result: always the stored text of the exact value, whatever its size, so that results compare and
// sort with DECIMAL columns and with each other byte by byte as their values do.
void resultOfDecimal(sqlite3_context *call, const dec_t &value)
{
    std::optional<DecimalNumber> exact = parseDecimal(decimalText(value));
    if (!exact)
        return fail(call, errnum::kPrecision);
    const std::string stored = storedTextOf(*exact);
    sqlite3_result_text64(call, stored.data(), stored.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A value compared with a DECIMAL or MONEY value, in the stored text of its number: an integer exactly,
// a floating-point number by its shortest digits, a number text (with or without its key) by its digits.
// Anything else (NULL, a text that is no number, a blob) is given back as it is, for SQLite to compare.
void orderedFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    std::optional<DecimalNumber> number;
    switch (sqlite3_value_type(args[0])) {
    case SQLITE_INTEGER:
        number = decimalFromInteger(sqlite3_value_int64(args[0]));
        break;
    case SQLITE_FLOAT:
        number = decimalFromDouble(sqlite3_value_double(args[0]));
        break;
    case SQLITE_TEXT: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
        const std::string_view text(bytes == nullptr ? "" : bytes, static_cast<size_t>(sqlite3_value_bytes(args[0])));
        number = parseDecimal(textAfterKey(text));
        break;
    }
    default:
        break;
    }
    if (!number) {
        sqlite3_result_value(call, args[0]);
        return;
    }
    const std::string stored = storedTextOf(*number);
    sqlite3_result_text64(call, stored.data(), stored.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

using Operation = int (*)(const dec_t *, const dec_t *, dec_t *);

// A binary operation; NULL when either operand is NULL, as SQL has it.
template <Operation operation>
void binaryFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    dec_t a{}, b{}, result{};
    const Operand left = operandOf(args[0], a), right = operandOf(args[1], b);
    if (left == Operand::Null || right == Operand::Null) {
        sqlite3_result_null(call);
        return;
    }
    if (left == Operand::NotNumber || right == Operand::NotNumber)
        return fail(call, errnum::kPrecision);
    switch (operation(&a, &b, &result)) {
    case 0:
        return resultOfDecimal(call, result);
    case DEC_E_ZERODIVIDE:
        return fail(call, errnum::kDivideByZero);
    default:
        return fail(call, errnum::kPrecision);
    }
}

// SUM and AVG: the exact total of the values that are not NULL, and their count.
struct Total {
    dec_t sum;
    int64_t count;
    bool failed;
};

void totalStep(sqlite3_context *call, int, sqlite3_value **args)
{
    auto *total = static_cast<Total *>(sqlite3_aggregate_context(call, sizeof(Total)));
    if (total == nullptr) {
        sqlite3_result_error_nomem(call);
        return;
    }
    dec_t value{};
    const Operand operand = operandOf(args[0], value);
    if (operand == Operand::Null || total->failed)
        return;
    if (operand == Operand::NotNumber) {
        total->failed = true;
        return;
    }
    if (total->count == 0)
        deccopy(&value, &total->sum);
    else if (decadd(&total->sum, &value, &total->sum) != 0)
        total->failed = true;
    ++total->count;
}

template <bool average>
void totalFinal(sqlite3_context *call)
{
    auto *total = static_cast<Total *>(sqlite3_aggregate_context(call, 0));
    if (total == nullptr || total->count == 0) {
        sqlite3_result_null(call);
        return;
    }
    if (total->failed)
        return fail(call, errnum::kPrecision);
    if (!average)
        return resultOfDecimal(call, total->sum);
    dec_t count{}, mean{};
    if (!decimalOfNumber(decimalFromInteger(total->count), count) || decdiv(&total->sum, &count, &mean) != 0)
        return fail(call, errnum::kPrecision);
    resultOfDecimal(call, mean);
}

struct ScalarRow {
    const char *name;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};

constexpr ScalarRow kScalars[] = {
    {kDecimalAdd, binaryFunction<decadd>},
    {kDecimalSubtract, binaryFunction<decsub>},
    {kDecimalMultiply, binaryFunction<decmul>},
    {kDecimalDivide, binaryFunction<decdiv>},
};

} // namespace

int installDecimalFunctions(sqlite3 *db, ConnectionContext *context)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const ScalarRow &row : kScalars) {
        if (int rc = sqlite3_create_function_v2(db, row.name, 2, kFlags, context, row.function, nullptr, nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    }
    if (int rc = sqlite3_create_function_v2(db, kDecimalOrdered, 1, kFlags, context, orderedFunction, nullptr, nullptr,
                                            nullptr);
        rc != SQLITE_OK)
        return rc;
    if (int rc = sqlite3_create_function_v2(db, kDecimalSum, 1, kFlags, context, nullptr, totalStep, totalFinal<false>,
                                            nullptr);
        rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function_v2(db, kDecimalAverage, 1, kFlags, context, nullptr, totalStep, totalFinal<true>,
                                      nullptr);
}

} // namespace tsn::engine
