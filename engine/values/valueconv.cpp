/*
 * Values between the core's interface and SQLite (see valueconv.h).
 */
#include "engine/values/valueconv.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/extendedtypes/collvalue.h"
#include "engine/values/coltypes.h"
#include "engine/values/decimaltext.h"
#include "engine/session/errors.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/values/orderedtext.h"
#include "engine/values/timevalues.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Converts values both ways between the engine's Value and what SQLite stores, by column type. On
// the way in, toStored picks a storage family for the type, checks and reshapes the value, and
// fills a StoredValue that bindStored hands to a statement. On the way out, fromStored undoes
// this, and storedReader picks a shorter reader for the types that have one, which falls back to
// fromStored for storage it does not handle. DECIMAL, DATE and INTERVAL are stored as text behind
// an order key, so their readers must take the key off with textAfterKey before parsing.
// Conversions report 0 or an error number.
constexpr int64_t kSmallintMax = 32767;      // -32768 is the client's NULL pattern
constexpr int64_t kIntegerMax = 2147483647;  // INT_MIN is the client's NULL pattern
constexpr int64_t kInt8Max = INT64_MAX;

// The column types by how their values are stored: one list for both directions.
enum class StoredFamily { Boolean, Character, Byte, Handle, Integer, Float, Decimal, Date, DateTime, Interval, Untyped };

// toStored and fromStored both switch on this result, so a type moved to another family changes
// its stored form and its reading together. A code not listed here, a collection's included, comes
// out as Untyped, which is why both methods test for collections first.
StoredFamily storedFamily(int16_t code)
{
    switch (code) {
    case sqlt::kBoolean:
        return StoredFamily::Boolean;
    case sqlt::kChar:
    case sqlt::kNchar:
    case sqlt::kVarchar:
    case sqlt::kNvarchar:
    case sqlt::kLvarchar:
    case sqlt::kText:
        return StoredFamily::Character;
    case sqlt::kByte:
        return StoredFamily::Byte;
    case sqlt::kUdtFixed:
        return StoredFamily::Handle;
    case sqlt::kSmallint:
    case sqlt::kInteger:
    case sqlt::kInt8:
    case sqlt::kSerial:
    case sqlt::kSerial8:
        return StoredFamily::Integer;
    case sqlt::kFloat:
    case sqlt::kSmallfloat:
        return StoredFamily::Float;
    case sqlt::kDecimal:
    case sqlt::kMoney:
        return StoredFamily::Decimal;
    case sqlt::kDate:
        return StoredFamily::Date;
    case sqlt::kDateTime:
        return StoredFamily::DateTime;
    case sqlt::kInterval:
        return StoredFamily::Interval;
    default:
        return StoredFamily::Untyped;
    }
}

// A BOOLEAN: 0 or 1, or the texts 't' and 'f' in either case (blanks around them ignored).
int booleanOf(const Value &value, int64_t &out)
{
    // An integer other than 0 or 1 falls through to the next test and is refused there, because
    // its kind is not Text.
    if (value.kind == ValueKind::Integer && (value.integer == 0 || value.integer == 1)) {
        out = value.integer;
        return 0;
    }
    if (value.kind != ValueKind::Text)
        return errnum::kNoConversion;
    const size_t first = value.text.find_first_not_of(' ');
    const size_t last = value.text.find_last_not_of(' ');
    // After the blanks at both ends are skipped, exactly one character may remain: " t " gives
    // first = last = 1 and passes, while "tt" gives 0 and 1 and is refused. A text of blanks only
    // has no first character and is refused too.
    if (first == std::string::npos || first != last)
        return errnum::kNoConversion;
    const char c = value.text[first];
    if (c != 't' && c != 'T' && c != 'f' && c != 'F')
        return errnum::kNoConversion;
    out = c == 't' || c == 'T' ? 1 : 0;
    return 0;
}

// A number from a value of any numeric or textual kind.
int numberOf(const Value &value, DecimalNumber &n)
{
    switch (value.kind) {
    // A date counts as its day number, so a DATE value can go into a numeric column: 6 May 2024
    // becomes 45417.
    case ValueKind::Integer:
    case ValueKind::Date:
        n = decimalFromInteger(value.integer);
        return 0;
    case ValueKind::Double: {
        std::optional<DecimalNumber> d = decimalFromDouble(value.real);
        if (!d)
            return errnum::kNotNumber;
        n = *d;
        return 0;
    }
    case ValueKind::Decimal:
    case ValueKind::Text: {
        std::optional<DecimalNumber> d = parseDecimal(value.text);
        if (!d)
            return errnum::kNotNumber;
        n = *d;
        return 0;
    }
    // DATETIME, INTERVAL and byte values have no number here, even where their text happens to
    // look like one.
    default:
        return errnum::kNotNumber;
    }
}

// The largest magnitude an integer column of code holds and the error past it; the negative limit is
// one short of the machine's, whose smallest value is the client's NULL pattern.
struct IntegerLimit {
    int64_t max;
    int error;
};

IntegerLimit integerLimit(int16_t code)
{
    switch (code) {
    case sqlt::kSmallint:
        return {kSmallintMax, errnum::kSmallintRange};
    case sqlt::kInteger:
    case sqlt::kSerial:
        return {kIntegerMax, errnum::kIntegerRange};
    default:
        return {kInt8Max, errnum::kInt8Range};
    }
}

// The limits are symmetric: for a SMALLINT, -32767 passes and -32768 gives the range error, since
// a client would take it for NULL. Negating max cannot overflow, as every max here is a positive
// value of int64_t.
int integerRange(int16_t code, int64_t v)
{
    const IntegerLimit limit = integerLimit(code);
    return v < -limit.max || v > limit.max ? limit.error : 0;
}

int integerFromNumber(const DecimalNumber &n, int16_t code, int64_t &v)
{
    // A number too large even for int64_t gets the error of the column's own type, so an oversized
    // value for a SMALLINT reports the SMALLINT range and not the INT8 one.
    if (!decimalToInt64(n, v))
        return integerLimit(code).error;
    return integerRange(code, v);
}

// The integer a value holds for an integer column of code: an integer as it is, anything else through
// its number; 0 or the column type's range error.
int integerOf(const Value &value, int16_t code, int64_t &v)
{
    if (value.kind == ValueKind::Integer) {
        v = value.integer;
        return integerRange(code, v);
    }
    DecimalNumber n;
    if (int rc = numberOf(value, n); rc != 0)
        return rc;
    return integerFromNumber(n, code, v);
}

// A SMALLFLOAT column holds a float: d is rounded to one, or refused when it lies past a float's range.
int narrowForColumn(int16_t code, double &d)
{
    if (code != sqlt::kSmallfloat)
        return 0;
    // The test must come before the cast: converting a double beyond a float's range to float is
    // undefined in C++. An infinite d is refused here as well.
    if (std::fabs(d) > FLT_MAX)
        return errnum::kSmallFloatRange;
    d = static_cast<double>(static_cast<float>(d));
    return 0;
}

// A number too large for a double shows up as an infinite result and is refused before any
// narrowing to a SMALLFLOAT.
int doubleFromNumber(const DecimalNumber &n, int16_t code, double &d)
{
    d = decimalToDouble(n);
    if (!std::isfinite(d))
        return errnum::kNotNumber;
    return narrowForColumn(code, d);
}

// Fits n to the column and writes it at the column's scale. The type's length packs both figures:
// 2050 is 0x0802, so the high byte gives precision 8 and the low byte scale 2. n is taken by
// value, so the fitting works on a copy and leaves the caller's number alone.
int decimalText(DecimalNumber n, const ColumnType &type, std::string &text)
{
    int precision = (type.length >> 8) & 0xFF;
    int scale = type.length & 0xFF;
    if (!fitDecimal(n, precision, scale))
        return errnum::kPrecision;
    text = formatDecimal(n, scale);
    return 0;
}

// Text of a value for a character column.
std::string textOf(const Value &value)
{
    switch (value.kind) {
    case ValueKind::Integer:
        return std::to_string(value.integer);
    case ValueKind::Double: {
        // A double is written through its decimal form, not with std::to_string, which would force
        // six decimals on it. One that has no decimal form gives an empty text.
        std::optional<DecimalNumber> d = decimalFromDouble(value.real);
        return d ? formatDecimal(*d) : std::string();
    }
    case ValueKind::Date:
        return formatDate(static_cast<int32_t>(value.integer));
    // The other kinds carry their text already; a DATETIME or INTERVAL therefore reaches a
    // character column in its own qualifier's form.
    default:
        return value.text;
    }
}

void trimTrailingBlanks(std::string &text)
{
    // A text of blanks only has no last non-blank character and becomes empty.
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

// The limit in bytes, or -1 for a type without one, such as TEXT. VARCHAR and NVARCHAR keep it in
// the low byte of the length only: 2580 is 0x0A14, which gives a limit of 20. Using the whole
// length there would let texts through that are far too long.
int characterLimit(const ColumnType &type)
{
    switch (type.code) {
    case sqlt::kChar:
    case sqlt::kNchar:
    case sqlt::kLvarchar:
        return type.length;
    case sqlt::kVarchar:
    case sqlt::kNvarchar:
        return type.length & 0xFF;
    default:
        return -1;
    }
}

// A character column keeps no more than its declared length: cut on whole characters by the database's
// rules (bytes without them), or refused where the rules refuse a longer text written.
int clipToColumn(std::string &text, const ColumnType &type, const TextFit &fit)
{
    const int limit = characterLimit(type);
    if (limit < 0 || text.size() <= static_cast<size_t>(limit))
        return 0;
    if (fit.rules != nullptr)
        return fit.rules->fit(text, static_cast<size_t>(limit), fit.written);
    text.resize(static_cast<size_t>(limit));
    return 0;
}

// For DATETIME and INTERVAL columns the type's length holds the qualifier word. The interval flag
// matters, as some unit ranges that a DATETIME may have, such as YEAR to DAY, cannot exist for an
// INTERVAL.
bool qualifierOf(const ColumnType &type, Qualifier &q)
{
    return parseQualifierWord(type.length, type.code == sqlt::kInterval, q);
}

TimeFields dateFields(int32_t days)
{
    int year = 0, month = 0, day = 0;
    civilFromDate(days, year, month, day);
    TimeFields f;
    f.field[0] = year;
    f.field[1] = month;
    f.field[2] = day;
    return f;
}

// The fields of a DATETIME or INTERVAL value read by its own qualifier.
int ownTimeFields(const Value &value, bool interval, Qualifier &own, TimeFields &fields)
{
    // The text is meaningful only together with value.qualifier; it must be read by that one first
    // and moved to the column's qualifier afterwards, which is left to the caller.
    if (!parseQualifierWord(value.qualifier, interval, own))
        return errnum::kQualifier;
    return parseTimeText(value.text, own, interval, fields);
}

// loose: a text may also be written in a wider qualifier starting at YEAR (reading what is stored).
int storeDateTime(const Value &value, const Qualifier &q, std::string &text, bool loose = false)
{
    TimeFields fields;
    switch (value.kind) {
    case ValueKind::DateTime: {
        Qualifier own;
        TimeFields f;
        if (int rc = ownTimeFields(value, false, own, f); rc != 0)
            return rc;
        // Units the column has before the value's first one come from the current time: "07:08" of
        // HOUR TO MINUTE stored into YEAR TO MINUTE gets today's date. The stored result can
        // therefore depend on when this runs.
        fields = extendDateTime(f, own, q);
        break;
    }
    case ValueKind::Date: {
        // A date is handled as a DATETIME YEAR TO DAY, so later units start at zero: 6 May 2024 in
        // a YEAR TO MINUTE column becomes "2024-05-06 00:00".
        Qualifier dayQ;
        makeQualifier(kUnitYear, kUnitDay, 0, false, dayQ);
        fields = extendDateTime(dateFields(static_cast<int32_t>(value.integer)), dayQ, q);
        break;
    }
    case ValueKind::Text:
        if (int rc = loose ? parseDateTimeLoose(value.text, q, fields) : parseTimeText(value.text, q, false, fields);
            rc != 0)
            return rc;
        break;
    default:
        return errnum::kTimeField;
    }
    // Whatever form the value came in, the text is written anew from the fields, so equal moments
    // in one column get the same text.
    text = formatTimeText(fields, q, false);
    return 0;
}

int storeInterval(const Value &value, const Qualifier &q, std::string &text)
{
    TimeFields fields;
    switch (value.kind) {
    case ValueKind::Interval: {
        Qualifier own;
        TimeFields f;
        if (int rc = ownTimeFields(value, true, own, f); rc != 0)
            return rc;
        // An INTERVAL that starts at YEAR or MONTH cannot become one of days or smaller units,
        // because a month has no fixed length. DAY TO HOUR (start 4) into YEAR TO MONTH (start 0)
        // compares false with true and is refused. With the class settled here, a failure of
        // convertInterval below can only mean a first field too wide for the column.
        if ((own.start <= kUnitMonth) != (q.start <= kUnitMonth))
            return errnum::kTimeMix;
        if (!convertInterval(f, own, q, fields))
            return errnum::kIntervalOverflow;
        break;
    }
    case ValueKind::Text:
    case ValueKind::Decimal:
        if (int rc = parseTimeText(value.text, q, true, fields); rc != 0)
            return rc;
        break;
    case ValueKind::Integer: {
        // An integer is read as if its digits had been written as text, so it suits a qualifier
        // with a single field: 45 for a MINUTE TO MINUTE column is 45 minutes.
        if (int rc = parseTimeText(std::to_string(value.integer), q, true, fields); rc != 0)
            return rc;
        break;
    }
    default:
        return errnum::kTimeField;
    }
    text = formatTimeText(fields, q, true);
    return 0;
}

// Gives the day count of a value for a DATE column. Numbers are taken as day counts themselves,
// and the range check at the end covers every branch that gets that far, so a result of 0 means
// days also fits an int32_t.
int storeDate(const Value &value, int64_t &days)
{
    switch (value.kind) {
    case ValueKind::Date:
    case ValueKind::Integer:
        days = value.integer;
        break;
    case ValueKind::Double:
        // The bound of 1e9 is not the date range, which is checked below; it only keeps the cast
        // to an integer defined. The cast drops the fraction, so 45417.9 is day 45417.
        if (!std::isfinite(value.real) || std::fabs(value.real) > 1e9)
            return errnum::kDateRange;
        days = static_cast<int64_t>(value.real);
        break;
    case ValueKind::Text: {
        int32_t d = 0;
        if (int rc = parseDate(value.text, d); rc != 0)
            return rc;
        days = d;
        break;
    }
    case ValueKind::Decimal: {
        std::optional<DecimalNumber> n = parseDecimal(value.text);
        if (!n || !decimalToInt64(*n, days))
            return errnum::kDateRange;
        break;
    }
    case ValueKind::DateTime: {
        Qualifier own, dayQ;
        TimeFields f;
        if (int rc = ownTimeFields(value, false, own, f); rc != 0)
            return rc;
        makeQualifier(kUnitYear, kUnitDay, 0, false, dayQ);
        // Year, month or day units the value lacks come from the current date, so an HOUR TO
        // MINUTE value gives today. The combined date is still checked by dateFromCivil, since a
        // month and day joined to the current year need not exist, such as 29 February outside a
        // leap year.
        TimeFields ymd = extendDateTime(f, own, dayQ);
        int32_t d = 0;
        if (!dateFromCivil(static_cast<int>(ymd.field[0]), static_cast<int>(ymd.field[1]),
                           static_cast<int>(ymd.field[2]), d))
            return errnum::kDay;
        days = d;
        break;
    }
    default:
        return errnum::kDateField;
    }
    return days < kDateMin || days > kDateMax ? errnum::kDateRange : 0;
}

std::string storedText(sqlite3_value *stored)
{
    // The order of these two calls matters: sqlite3_value_text may convert the value to UTF-8, and
    // sqlite3_value_bytes then gives the length of that converted text.
    const unsigned char *text = sqlite3_value_text(stored);
    int length = sqlite3_value_bytes(stored);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
}

std::string storedBytes(sqlite3_value *stored)
{
    // SQLite returns a null pointer for a blob of length zero, so the null case here also covers a
    // valid empty value.
    const void *blob = sqlite3_value_blob(stored);
    int length = sqlite3_value_bytes(stored);
    return blob == nullptr ? std::string() : std::string(static_cast<const char *>(blob), static_cast<size_t>(length));
}

// The stored text of a decimal fitted to its column: its shortest text, so that equal values of columns
// of other scales are equal texts too (reading formats it at the column's scale again).
std::string orderedDecimal(const std::string &fitted)
{
    const DecimalNumber n = parseDecimal(fitted).value_or(DecimalNumber{});
    return orderedText(n, formatDecimal(n));
}

} // namespace

Value storedAsValue(sqlite3_value *stored)
{
    switch (sqlite3_value_type(stored)) {
    case SQLITE_INTEGER:
        return Value::ofInteger(sqlite3_value_int64(stored));
    case SQLITE_FLOAT:
        return Value::ofDouble(sqlite3_value_double(stored));
    case SQLITE_BLOB:
        return Value::ofBytes(storedBytes(stored));
    // Text loses its order key here. A NULL also lands in this branch and comes out as a text and
    // not as a null Value, so fromStored tests for NULL before it calls this.
    default:
        return Value::ofText(std::string(textAfterKey(storedText(stored))));
    }
}

// Checks a value against its column and gives the form the column stores. The result is reset
// first, so a NULL value leaves it as the NULL that bindStored binds, whatever it held before.
int toStored(const Value &value, const ColumnType &type, StoredValue &stored, const TextFit &fit)
{
    stored = StoredValue{};
    if (value.isNull())
        return 0;
    if (isCollectionCode(type.code))
        return collToStored(value, type, stored);
    switch (storedFamily(type.code)) {
    case StoredFamily::Boolean: {
        int64_t v = 0;
        if (int rc = booleanOf(value, v); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Integer;
        stored.integer = v;
        return 0;
    }
    case StoredFamily::Character: {
        std::string text = textOf(value);
        // The length is judged with trailing blanks still in place: "ab   " has five bytes and
        // counts as too long for a CHAR(3). Trimming first would hide that from the rules that may
        // refuse it.
        if (int rc = clipToColumn(text, type, fit); rc != 0)
            return rc;
        // Only the fixed-length types lose their trailing blanks, since reading pads them back to
        // the full length. In a VARCHAR they are part of the value and stay.
        if (type.code == sqlt::kChar || type.code == sqlt::kNchar)
            trimTrailingBlanks(text);
        stored.kind = StoredValue::Kind::Text;
        stored.text = std::move(text);
        return 0;
    }
    case StoredFamily::Byte:
        if (value.kind != ValueKind::Bytes && value.kind != ValueKind::Text)
            return errnum::kBlobType;
        stored.kind = StoredValue::Kind::Blob;
        stored.text = value.text;
        return 0;
    case StoredFamily::Handle:
        stored.kind = StoredValue::Kind::Blob;
        return handleBytes(value, stored.text);
    case StoredFamily::Integer: {
        int64_t v = 0;
        if (int rc = integerOf(value, type.code, v); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Integer;
        stored.integer = v;
        return 0;
    }
    case StoredFamily::Float: {
        DecimalNumber n;
        double d = value.real;
        // A double is used as it is, with no detour through a decimal number; other kinds go
        // through numberOf first.
        if (value.kind != ValueKind::Double) {
            if (int rc = numberOf(value, n); rc != 0)
                return rc;
        } else if (!std::isfinite(d)) {
            return errnum::kNotNumber;
        }
        if (value.kind != ValueKind::Double)
            d = decimalToDouble(n);
        if (int rc = narrowForColumn(type.code, d); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Real;
        stored.real = d;
        return 0;
    }
    case StoredFamily::Decimal: {
        DecimalNumber n;
        if (int rc = numberOf(value, n); rc != 0)
            return rc;
        std::string text;
        if (int rc = decimalText(n, type, text); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Text;
        stored.text = orderedDecimal(text);
        return 0;
    }
    case StoredFamily::Date: {
        int64_t days = 0;
        if (int rc = storeDate(value, days); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Text;
        // The day count is written as text behind its key, the form storedDayCount expects: 6 May
        // 2024 is the key followed by "45417".
        stored.text = orderedText(decimalFromInteger(days), std::to_string(days));
        return 0;
    }
    case StoredFamily::DateTime: {
        Qualifier q;
        if (!qualifierOf(type, q))
            return errnum::kQualifier;
        // A DATETIME needs no order key: its fields are padded and run from the largest unit to
        // the smallest, so plain text comparison already follows time.
        stored.kind = StoredValue::Kind::Text;
        return storeDateTime(value, q, stored.text);
    }
    case StoredFamily::Interval: {
        Qualifier q;
        if (!qualifierOf(type, q))
            return errnum::kQualifier;
        std::string text;
        if (int rc = storeInterval(value, q, text); rc != 0)
            return rc;
        // The key is computed from the text about to be stored, not from the original value, so
        // units the column dropped cannot make equal texts sort apart. "3 04" of DAY TO HOUR is
        // 273600 seconds and gives 27360000000. Without a key, "10" would sort before "9", as the
        // first field is not padded.
        TimeFields fields;
        if (int rc = parseTimeText(text, q, true, fields); rc != 0)
            return rc;
        stored.kind = StoredValue::Kind::Text;
        stored.text = orderedText(decimalFromInteger(intervalKey(fields)), text);
        return 0;
    }
    case StoredFamily::Untyped:
        break;
    }
    stored = toStoredUntyped(value);
    return 0;
}

// Differs from toStored for one case only: a text for a DATETIME column may also be written in a
// wider qualifier starting at YEAR. For that same text toStored insists on the column's exact
// qualifier.
int literalToStored(const Value &value, const ColumnType &type, StoredValue &stored)
{
    if (type.code != sqlt::kDateTime || value.kind != ValueKind::Text)
        return toStored(value, type, stored);
    Qualifier q;
    if (!qualifierOf(type, q))
        return errnum::kQualifier;
    stored = StoredValue{};
    stored.kind = StoredValue::Kind::Text;
    return storeDateTime(value, q, stored.text, true);
}

// Brings a value that SQL wrote into the column's stored form by reading it with fromStored and
// storing it again. Character columns skip the reading step, because it would cut the text to the
// column's length and the length check in toStored would then see nothing too long.
int writtenToStored(sqlite3_value *written, const ColumnType &type, const TextRules *rules, StoredValue &stored)
{
    Value value;
    if (!isCollectionCode(type.code) && storedFamily(type.code) == StoredFamily::Character) {
        if (sqlite3_value_type(written) == SQLITE_NULL)
            value = Value::null();
        else
            value = Value::ofText(storedText(written)); // whole: the written length decides
    } else if (int rc = fromStored(written, type, value, rules); rc != 0) {
        return rc;
    }
    return toStored(value, type, stored, TextFit{rules, true});
}

// Keeps the value's own kind, with no column to fit it to. A date becomes a plain integer here,
// without the order key that a DATE column's text carries.
StoredValue toStoredUntyped(const Value &value)
{
    StoredValue stored;
    switch (value.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Integer:
    case ValueKind::Date:
        stored.kind = StoredValue::Kind::Integer;
        stored.integer = value.integer;
        break;
    case ValueKind::Double:
        stored.kind = StoredValue::Kind::Real;
        stored.real = value.real;
        break;
    case ValueKind::Bytes:
        stored.kind = StoredValue::Kind::Blob;
        stored.text = value.text;
        break;
    default:
        stored.kind = StoredValue::Kind::Text;
        stored.text = value.text;
        break;
    }
    return stored;
}

int bindStored(sqlite3_stmt *statement, int index, const StoredValue &stored)
{
    switch (stored.kind) {
    case StoredValue::Kind::Null:
        return sqlite3_bind_null(statement, index);
    case StoredValue::Kind::Integer:
        return sqlite3_bind_int64(statement, index, stored.integer);
    case StoredValue::Kind::Real:
        return sqlite3_bind_double(statement, index, stored.real);
    case StoredValue::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so stored may be changed
        // or destroyed before the statement runs. An empty std::string still has a non-null data
        // pointer, so it binds as an empty text and not as NULL.
        return sqlite3_bind_text64(statement, index, stored.text.data(), stored.text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    case StoredValue::Kind::Blob:
        return sqlite3_bind_blob64(statement, index, stored.text.data(), stored.text.size(), SQLITE_TRANSIENT);
    }
    return SQLITE_MISUSE;
}

namespace {

// value made NULL in place: a row's values are read again and again into the same Values, whose texts
// keep their room.
void clearValue(Value &value)
{
    value.kind = ValueKind::Null;
    value.integer = 0;
    value.real = 0;
    value.text.clear();
    value.qualifier = 0;
}

// A cleared value made an integer or a date in place, its text's room kept for the next row.
void setNumber(Value &value, ValueKind kind, int64_t number)
{
    value.kind = kind;
    value.integer = number;
}

// The text SQLite holds, without a copy; valid until the value changes.
std::string_view storedView(sqlite3_value *stored)
{
    // As in storedText, the text must be fetched before its length. The view points into SQLite's
    // memory, not into a Value, so clearing the target Value leaves it intact.
    const unsigned char *text = sqlite3_value_text(stored);
    const int length = sqlite3_value_bytes(stored);
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
}

// A value made an integer or a date in place: what fromStored leaves, its text's room kept.
void setWhole(Value &value, ValueKind kind, int64_t number)
{
    clearValue(value);
    setNumber(value, kind, number);
}

// A character column's text as the column holds it, into a cleared value; stored is not NULL.
int characterOf(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    value.kind = ValueKind::Text;
    value.text.assign(storedView(stored));
    clipToColumn(value.text, type, TextFit{rules, false});
    // Gives a fixed-length column its trailing blanks back, which toStored took off: "ab" in a
    // CHAR(5) is read as "ab" and three blanks.
    if (type.code == sqlt::kChar || type.code == sqlt::kNchar)
        value.text.resize(static_cast<size_t>(type.length), ' ');
    return 0;
}

// The shortest text a DECIMAL column stores, into a cleared value padded to the column's scale; false,
// the value untouched, when more than zeros would be needed to reach it.
bool paddedDecimalOf(std::string_view shortest, const ColumnType &type, Value &value)
{
    const int precision = (type.length >> 8) & 0xFF;
    const int scale = type.length & 0xFF;
    // precision - scale is the room before the decimal point: a DECIMAL(8,2) has six digits there.
    // With scale 2, "12.5" only needs a zero to become "12.50", which saves parsing the number.
    if (!padShortestText(shortest, scale, precision - scale, value.text))
        return false;
    value.kind = ValueKind::Decimal;
    return true;
}

int readCharacter(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    clearValue(value);
    return sqlite3_value_type(stored) == SQLITE_NULL ? 0 : characterOf(stored, type, value, rules);
}

int readDecimal(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    if (sqlite3_value_type(stored) != SQLITE_TEXT)
        return fromStored(stored, type, value, rules);
    // paddedDecimalOf expects a cleared value. When it declines, fromStored reads the same value
    // again from the start and fits it through a parsed number.
    clearValue(value);
    if (paddedDecimalOf(textAfterKey(storedView(stored)), type, value))
        return 0;
    return fromStored(stored, type, value, rules);
}

// readDecimal for the reply: the shortest text that fits the column, in its shortest form.
int readShortestDecimal(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    if (sqlite3_value_type(stored) != SQLITE_TEXT)
        return fromStored(stored, type, value, rules);
    const std::string_view shortest = textAfterKey(storedView(stored));
    const int precision = (type.length >> 8) & 0xFF;
    const int scale = type.length & 0xFF;
    // The check comes before the value is touched, and a text that does not fit takes the full
    // path through fromStored, where it is fitted or refused.
    if (!shortestFits(shortest, scale, precision - scale))
        return fromStored(stored, type, value, rules);
    clearValue(value);
    value.kind = ValueKind::Decimal;
    value.text.assign(shortest);
    // Marks the text as not padded to the column's scale. The fallback through fromStored gives
    // padded text with qualifier 0, so whoever writes the reply must look at this mark for each
    // value.
    value.qualifier = kShortestDecimalForm;
    return 0;
}

int readInteger(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    if (sqlite3_value_type(stored) != SQLITE_INTEGER)
        return fromStored(stored, type, value, rules);
    const int64_t v = sqlite3_value_int64(stored);
    // On a range error the value is left as it was, possibly still holding the row before, so it
    // may be used only when the result is 0.
    if (int rc = integerRange(type.code, v); rc != 0)
        return rc;
    setWhole(value, ValueKind::Integer, v);
    return 0;
}

// The day count a DATE column stores as text after its order key; false for any other text.
bool storedDayCount(std::string_view text, int32_t &days)
{
    // The whole text must be one number. For "5/6/2024" the parse stops at the first slash with 5,
    // the end test fails, and the caller goes on to read it as a date text. days may already have
    // been overwritten when this returns false.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    return ec == std::errc() && end == text.data() + text.size() && days >= kDateMin && days <= kDateMax;
}

int readDate(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    int32_t days = 0;
    if (sqlite3_value_type(stored) != SQLITE_TEXT || !storedDayCount(textAfterKey(storedView(stored)), days))
        return fromStored(stored, type, value, rules);
    setWhole(value, ValueKind::Date, days);
    return 0;
}

} // namespace

// Reads what SQLite holds as a value of the column's type. It accepts more than toStored writes,
// such as an integer or a plain text in a DATE column, and checks the result against the column
// again. The value is cleared first, so a stored NULL needs nothing more.
int fromStored(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules)
{
    clearValue(value);
    const int storage = sqlite3_value_type(stored);
    if (storage == SQLITE_NULL)
        return 0;
    if (isCollectionCode(type.code))
        return collFromStored(stored, type, value);
    switch (storedFamily(type.code)) {
    case StoredFamily::Boolean: {
        int64_t v = 0;
        if (int rc = booleanOf(storedAsValue(stored), v); rc != 0)
            return rc;
        setNumber(value, ValueKind::Integer, v);
        return 0;
    }
    case StoredFamily::Character:
        return characterOf(stored, type, value, rules);
    case StoredFamily::Byte:
        value = Value::ofBytes(storedBytes(stored));
        return 0;
    case StoredFamily::Handle: {
        // Only the handle's own 72 bytes: a stored text, even of a handle's digits, would never equal
        // them in a comparison or a unique index, so the column's check refuses it.
        if (sqlite3_value_type(stored) != SQLITE_BLOB || sqlite3_value_bytes(stored) != kHandleSize)
            return errnum::kLoBadHandle;
        value = Value::ofBytes(storedBytes(stored));
        return 0;
    }
    case StoredFamily::Integer: {
        int64_t v = 0;
        if (storage == SQLITE_INTEGER) {
            v = sqlite3_value_int64(stored);
            if (int rc = integerRange(type.code, v); rc != 0)
                return rc;
        } else if (int rc = integerOf(storedAsValue(stored), type.code, v); rc != 0) {
            return rc;
        }
        setNumber(value, ValueKind::Integer, v);
        return 0;
    }
    case StoredFamily::Float: {
        double d = 0;
        // An integer is accepted beside a real and widened by SQLite; text goes through a decimal
        // number instead.
        if (sqlite3_value_type(stored) == SQLITE_FLOAT || sqlite3_value_type(stored) == SQLITE_INTEGER) {
            d = sqlite3_value_double(stored);
            if (int rc = narrowForColumn(type.code, d); rc != 0)
                return rc;
        } else {
            DecimalNumber n;
            if (int rc = numberOf(storedAsValue(stored), n); rc != 0)
                return rc;
            if (int rc = doubleFromNumber(n, type.code, d); rc != 0)
                return rc;
        }
        value.kind = ValueKind::Double;
        value.real = d;
        return 0;
    }
    case StoredFamily::Decimal: {
        DecimalNumber n;
        if (storage == SQLITE_TEXT) {
            // The number is read where SQLite holds it, after its order key; the shortest text a column
            // stores mostly needs no more than zeros to reach the column's scale.
            const std::string_view shortest = textAfterKey(storedView(stored));
            if (paddedDecimalOf(shortest, type, value))
                return 0;
            std::optional<DecimalNumber> parsed = parseDecimal(shortest);
            if (!parsed)
                return errnum::kNotNumber;
            n = std::move(*parsed);
        } else if (int rc = numberOf(storedAsValue(stored), n); rc != 0) {
            return rc;
        }
        // The kind is set only after the fitting succeeds, so on an error the value is still
        // marked NULL.
        if (int rc = decimalText(n, type, value.text); rc != 0)
            return rc;
        value.kind = ValueKind::Decimal;
        return 0;
    }
    case StoredFamily::Date: {
        int64_t days = 0;
        if (storage == SQLITE_INTEGER) {
            days = sqlite3_value_int64(stored);
        } else if (storage == SQLITE_FLOAT) {
            // A real goes through storeDate for its checks before the cast to a day count.
            Value d = Value::ofDouble(sqlite3_value_double(stored));
            if (int rc = storeDate(d, days); rc != 0)
                return rc;
        } else if (storage == SQLITE_TEXT) {
            // The day count the column stores, or else a date's text.
            const std::string_view text = textAfterKey(storedView(stored));
            int32_t d = 0;
            // The stored day count is tried first, so a text of digits alone that lies in the date
            // range is a day number. When that fails, parseDate overwrites d.
            if (!storedDayCount(text, d)) {
                if (int rc = parseDate(text, d); rc != 0)
                    return rc;
            }
            days = d;
        } else {
            // Only a blob gets here, as NULL returned earlier and the other classes have their own
            // branches. storeDate has no case for bytes and answers with its date field error.
            Value t = storedAsValue(stored);
            if (int rc = storeDate(t, days); rc != 0)
                return rc;
        }
        // Needed above all for the integer branch, which takes the stored number without any check
        // of its own.
        if (days < kDateMin || days > kDateMax)
            return errnum::kDateRange;
        setNumber(value, ValueKind::Date, days);
        return 0;
    }
    case StoredFamily::DateTime:
    case StoredFamily::Interval: {
        Qualifier q;
        if (!qualifierOf(type, q))
            return errnum::kQualifier;
        std::string text;
        Value source = storedAsValue(stored);
        // A number stored in such a column is read through its text form, so an integer 45 is
        // treated like the text "45".
        if (source.kind != ValueKind::Text)
            source = Value::ofText(storedText(stored));
        // The text is parsed and written again in the column's qualifier, so the reader always
        // gets the standard form. A DATETIME is read loosely here, since what is stored may have
        // been written in a wider qualifier.
        int rc = type.code == sqlt::kDateTime ? storeDateTime(source, q, text, true) : storeInterval(source, q, text);
        if (rc != 0)
            return rc;
        // The column's qualifier word goes along with the text, and ownTimeFields relies on it
        // when the value is later stored in another column.
        value = type.code == sqlt::kDateTime ? Value::ofDateTime(std::move(text), type.length)
                                             : Value::ofInterval(std::move(text), type.length);
        return 0;
    }
    case StoredFamily::Untyped:
        break;
    }
    // Types without a declared column (expressions the engine could not type): by storage class.
    value = storedAsValue(stored);
    return 0;
}

// Lets a caller choose the reader once for a column and not go through the family switch for each
// row. The reader must be used with the same type it was chosen for, as the short readers do not
// check the family again.
StoredReader storedReader(const ColumnType &type, StoredUse use)
{
    if (isCollectionCode(type.code))
        return fromStored;
    switch (storedFamily(type.code)) {
    case StoredFamily::Integer:
        return readInteger;
    case StoredFamily::Date:
        return readDate;
    case StoredFamily::Character:
        return readCharacter;
    case StoredFamily::Decimal:
        // Only decimals depend on the use: a reply gets the shortest text with its mark, while
        // other uses get text padded to the column's scale.
        return use == StoredUse::Reply ? readShortestDecimal : readDecimal;
    default:
        return fromStored;
    }
}

} // namespace tsn::engine
