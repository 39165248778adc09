/*
 * Writing the reply items (see reply.h).
 */
#include "engine/protocol/reply.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/extendedtypes/collvalue.h"
#include "engine/session/errors.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/protocol/protocol_values.h"
#include "errnums.h"
#include "genlib/numbers/decimal_internal.h"
#include "oslib/storedforms/byteorder.h"
#include "sqltypes.h"
#include "value.h"

namespace tsn::engine::reply {
namespace {

constexpr int kNetworkFloat = 1;
constexpr int kBlobDescriptorSize = 56;
constexpr int kBlobNullFlag = 0x01;
constexpr size_t kBlobSegment = 1024;
// Fields of the descriptor (56 bytes, big-endian): first and last byte positions, a word the engine uses
// for the value's place in the row's blobs, and the flags.
constexpr int kBlobStartOffset = 8;
constexpr int kBlobEndOffset = 12;
constexpr int kBlobPlaceOffset = 16;
constexpr int kBlobFlagsOffset = 38;
// The form of LVARCHAR in rows: a flag byte (0x1: NULL), the 32-bit length, the bytes.
constexpr int kLongHeader = 5;
constexpr char kLongNullFlag = 0x01;
constexpr int16_t kNullSmallint = INT16_MIN;
constexpr int32_t kSkippedInsertTypeId = 4;
// The type word's flag of a distinct type over a built-in type.
constexpr int16_t kDistinctFlag = 0x800;
constexpr int32_t kNullInteger = INT32_MIN;

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t packedSize(int32_t word)
{
    return ((word & 1) + ((word >> 8) & 0xFF) + 3) / 2;
}

// The value as an integer, whatever numeric form the core gave it in.
bool integerOf(const Value &v, int64_t &out)
{
    switch (v.kind) {
    case ValueKind::Integer:
    case ValueKind::Date:
        out = v.integer;
        return true;
    case ValueKind::Double:
        if (!(v.real >= -9.2e18 && v.real <= 9.2e18))
            return false;
        out = static_cast<int64_t>(v.real);
        return true;
    case ValueKind::Decimal:
    case ValueKind::Text: {
        const char *first = v.text.data();
        const char *last = first + v.text.size();
        auto [end, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && end == last;
    }
    default:
        return false;
    }
}

bool doubleOf(const Value &v, double &out)
{
    switch (v.kind) {
    case ValueKind::Integer:
        out = static_cast<double>(v.integer);
        return true;
    case ValueKind::Double:
        out = v.real;
        return true;
    case ValueKind::Decimal:
    case ValueKind::Text: {
        char *end = nullptr;
        out = std::strtod(v.text.c_str(), &end);
        return end != nullptr && *end == '\0' && !v.text.empty();
    }
    default:
        return false;
    }
}

bool decimalValueOf(const Value &v, dec_t &d)
{
    switch (v.kind) {
    case ValueKind::Integer:
        return decimalOf(std::to_string(v.integer), d);
    case ValueKind::Double:
        return deccvdbl(v.real, &d) == 0;
    case ValueKind::Decimal:
    case ValueKind::Text:
        return decimalOf(v.text, d);
    default:
        return false;
    }
}

std::string textOf(const Value &v)
{
    switch (v.kind) {
    case ValueKind::Integer:
    case ValueKind::Date:
        return std::to_string(v.integer);
    case ValueKind::Double: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
        return buffer;
    }
    default:
        return v.text;
    }
}

// The text of a value for a character field: the value's own when it holds one, else its text made in
// scratch. A row's texts are so written without a copy of each.
std::string_view textIn(const Value &v, std::string &scratch)
{
    switch (v.kind) {
    case ValueKind::Integer:
    case ValueKind::Date:
    case ValueKind::Double:
        scratch = textOf(v);
        return scratch;
    default:
        return v.text;
    }
}

// A character column's stored form is NULL when its first byte is 0.
bool startsWithNul(std::string_view text)
{
    return !text.empty() && text[0] == '\0';
}

// Writes value into its field of size bytes at field; the field is all zeros on entry. A value whose
// stored form would read as NULL is refused, never answered as NULL.
Status storeField(const ColumnInfo &column, const Value &value, const sqli::Capabilities &caps, char *field,
                  int32_t size, std::vector<std::string> &blobs)
{
    const int type = column.type.code;
    const bool isNull = value.isNull();
    // Made only when a value fails: every field of every row passes here.
    const auto conversion = [&column] { return Status::error(errnum::kNotNumber, column.name); };
    switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR: {
        std::memset(field, ' ', static_cast<size_t>(size));
        if (isNull) {
            if (size > 0)
                field[0] = '\0';
            return Status::success();
        }
        std::string scratch;
        const std::string_view text = textIn(value, scratch);
        if (startsWithNul(text))
            return Status::error(errnum::kNulFirst, column.name);
        std::memcpy(field, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(size)));
        return Status::success();
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
        const int32_t max = size - 1;
        if (isNull) {
            field[0] = 1;
            return Status::success();
        }
        std::string scratch;
        const std::string_view text = textIn(value, scratch);
        if (startsWithNul(text))
            return Status::error(errnum::kNulFirst, column.name);
        const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(max)));
        field[0] = static_cast<char>(n);
        std::memcpy(field + 1, text.data(), static_cast<size_t>(n));
        return Status::success();
    }
    case SQLT_SMALLINT: {
        int64_t v = kNullSmallint;
        if (!isNull && (!integerOf(value, v) || v <= INT16_MIN || v > INT16_MAX))
            return Status::error(errnum::kSmallintRange, column.name);
        stint(static_cast<int>(v), field);
        return Status::success();
    }
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: {
        int64_t v = kNullInteger;
        if (!isNull && (!integerOf(value, v) || v <= INT32_MIN || v > INT32_MAX))
            return Status::error(errnum::kIntegerRange, column.name);
        stlong(static_cast<int32_t>(v), field);
        return Status::success();
    }
    case SQLT_INT8:
    case SQLT_SERIAL8: {
        tsn_int8_t v{};
        int64_t n = 0;
        if (!isNull) {
            if (!integerOf(value, n) || n == INT64_MIN)
                return Status::error(errnum::kInt8Range, column.name);
            v = int8Of(n);
        }
        stint8(&v, reinterpret_cast<unsigned char *>(field));
        return Status::success();
    }
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
        double v = 0;
        if (!isNull && !doubleOf(value, v))
            return conversion();
        const int flag = sqli::networkFloats(caps) ? kNetworkFloat : 0;
        if (type == SQLT_FLOAT)
            network_stdblnull(v, field, isNull ? 1 : 0, flag);
        else
            network_stfltnull(v, field, isNull ? 1 : 0, flag);
        return Status::success();
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
        // A DECIMAL's own text, the engine's plain form, is packed without a decimal made of it first.
        if (value.kind == ValueKind::Decimal && (type == SQLT_DECIMAL || type == SQLT_MONEY) &&
            packPlainDecimal(value.text, field, size))
            return Status::success();
        dec_t d{};
        d.sign = -1;
        if (!isNull) {
            bool ok = false;
            if (type == SQLT_DATETIME || type == SQLT_INTERVAL)
                ok = timeDecimalOf(value.text, column.type.length, type == SQLT_INTERVAL, d);
            else
                ok = decimalValueOf(value, d);
            if (!ok)
                return type == SQLT_DATETIME || type == SQLT_INTERVAL ? Status::error(errnum::kTimeField, column.name)
                                                                      : conversion();
        }
        // A value the packed form cannot tell from NULL is refused, never answered as NULL.
        if (decstore(&d, reinterpret_cast<unsigned char *>(field), size) != 0)
            return Status::error(errnum::kNumericOverflow, column.name);
        return Status::success();
    }
    case SQLT_BYTE:
    case SQLT_TEXT: {
        if (isNull) {
            stint(kBlobNullFlag, field + kBlobFlagsOffset);
            return Status::success();
        }
        std::string bytes = textOf(value);
        if (bytes.size() > static_cast<size_t>(INT32_MAX))
            return Status::error(errnum::kBlobType, column.name);
        stlong(0, field + kBlobStartOffset);
        stlong(static_cast<int32_t>(bytes.size()) - 1, field + kBlobEndOffset);
        stlong(static_cast<int32_t>(blobs.size()), field + kBlobPlaceOffset);
        blobs.push_back(std::move(bytes));
        return Status::success();
    }
    default:
        return Status::error(errnum::kUnsupportedHost, column.name);
    }
}

// The value of a field of size bytes written by the client in the column's stored form.
Status loadField(const ColumnInfo &column, const char *field, int32_t size, const sqli::Capabilities &caps,
                 Value &value)
{
    const int type = column.type.code;
    const auto *bytes = reinterpret_cast<const unsigned char *>(field);
    value = Value::null();
    switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR: {
        const std::string_view text(field, static_cast<size_t>(size));
        if (size > 0 && field[0] == '\0' && text.find_first_not_of(' ', 1) == std::string_view::npos)
            return Status::success(); // the NULL pattern: a zero byte, then blanks
        value = Value::ofText(std::string(text.substr(0, text.find_last_not_of(' ') + 1)));
        return Status::success();
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
        const int32_t n = std::min<int32_t>(bytes[0], size - 1);
        if (n == 1 && field[1] == '\0')
            return Status::success(); // the NULL form
        value = Value::ofText(std::string(field + 1, static_cast<size_t>(n)));
        return Status::success();
    }
    case SQLT_SMALLINT: {
        const int v = ldint(field);
        if (v != kNullSmallint)
            value = Value::ofInteger(v);
        return Status::success();
    }
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: {
        const int32_t v = ldlong(field);
        if (v != kNullInteger)
            value = type == SQLT_DATE ? Value::ofDate(v) : Value::ofInteger(v);
        return Status::success();
    }
    case SQLT_INT8:
    case SQLT_SERIAL8: {
        tsn_int8_t v{};
        ldint8(bytes, &v);
        if (v.sign != 0)
            value = Value::ofInteger(int8Value(v));
        return Status::success();
    }
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
        int16_t isNull = 0;
        const int flag = sqli::networkFloats(caps) ? kNetworkFloat : 0;
        const double v = type == SQLT_FLOAT ? network_lddblnull(field, &isNull, flag)
                                            : network_ldfltnull(field, &isNull, flag);
        if (isNull == 0)
            value = Value::ofDouble(v);
        return Status::success();
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
        dec_t d{};
        lddecimal(bytes, size, &d);
        if (d.sign == -1)
            return Status::success();
        if (type == SQLT_DECIMAL || type == SQLT_MONEY) {
            value = Value::ofDecimal(decimalText(d));
            return Status::success();
        }
        const bool interval = type == SQLT_INTERVAL;
        std::string text;
        if (!timeTextOf(d, column.type.length, interval, text))
            return Status::error(errnum::kTimeField, column.name);
        value = interval ? Value::ofInterval(text, column.type.length) : Value::ofDateTime(text, column.type.length);
        return Status::success();
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
        // A present value is empty here: its bytes follow the PUT as BLOBDATA segments.
        if ((ldint(field + kBlobFlagsOffset) & kBlobNullFlag) == 0)
            value = type == SQLT_TEXT ? Value::ofText({}) : Value::ofBytes({});
        return Status::success();
    default:
        return Status::error(errnum::kUnsupportedHost, column.name);
    }
}

bool isBlob(int type)
{
    return type == SQLT_BYTE || type == SQLT_TEXT;
}

// LVARCHAR in its row form, appended to row.
void appendLong(std::string &row, const Value &value)
{
    const bool isNull = value.isNull();
    const std::string text = isNull ? std::string() : textOf(value);
    char header[kLongHeader];
    header[0] = isNull ? kLongNullFlag : '\0';
    stlong(static_cast<int32_t>(text.size()), header + 1);
    row.append(header, sizeof header);
    row += text;
}

// The LVARCHAR field at the start of rest: its bytes (header and data) and value; 0 bytes when the field
// reaches past the row.
size_t loadLong(std::string_view rest, Value &value)
{
    value = Value::null();
    if (rest.size() < static_cast<size_t>(kLongHeader))
        return 0;
    const int32_t n = ldlong(rest.data() + 1);
    if (n < 0 || static_cast<size_t>(n) > rest.size() - kLongHeader)
        return 0;
    if ((rest[0] & kLongNullFlag) == 0)
        value = Value::ofText(std::string(rest.substr(kLongHeader, static_cast<size_t>(n))));
    return static_cast<size_t>(kLongHeader) + static_cast<size_t>(n);
}

// BOOLEAN in its row form (the variable-length form: a flag byte, the length 1, the byte 0 or 1).
void appendBoolean(std::string &row, const Value &value)
{
    char field[kLongHeader + 1] = {};
    int64_t v = 0;
    const bool isNull = value.isNull() || !integerOf(value, v);
    studt(field, isNull ? "" : (v != 0 ? "\x01" : "\x00"), isNull ? 0 : 1, isNull ? 1 : 0);
    row.append(field, isNull ? kLongHeader : sizeof field);
}

// A BOOLEAN field read as LVARCHAR's: its byte as 0 or 1.
void booleanOfLong(Value &value)
{
    if (value.isNull())
        return;
    const std::string &b = value.text;
    value = b.size() == 1 && (b[0] == 0 || b[0] == 1) ? Value::ofInteger(b[0]) : Value::ofText(b);
}

// A BLOB or CLOB handle in its row form (the variable-length form: a flag byte, the length 72, the
// handle; NULL as the flag and the length 0); a value that is no handle fails the row rather than travel
// as NULL.
Status appendHandle(std::string &row, const ColumnInfo &column, const Value &value)
{
    std::string handle;
    if (!value.isNull() && handleBytes(value, handle) != 0)
        return Status::error(errnum::kLoBadHandle, column.name);
    char header[kLongHeader];
    header[0] = value.isNull() ? kLongNullFlag : '\0';
    stlong(value.isNull() ? 0 : kHandleSize, header + 1);
    row.append(header, sizeof header);
    row += handle;
    return Status::success();
}

// A handle field read as LVARCHAR's: its bytes; anything but NULL or 72 bytes makes the row not valid.
bool handleOfLong(Value &value)
{
    if (value.isNull())
        return true;
    if (value.text.size() != static_cast<size_t>(kHandleSize))
        return false;
    value = Value::ofBytes(std::move(value.text));
    return true;
}

// A collection or row column in its row form: the 32-bit length, then the stored form.
Status appendCollection(std::string &row, const ColumnInfo &column, const Value &value)
{
    CollType type;
    std::string form;
    if (!collTypeOf(column.type, type))
        return Status::error(errnum::kCollectionDiffers, column.name);
    const std::string *data = value.isNull() ? nullptr : &value.text;
    if (int rc = collStoredForm(type, data, form); rc != 0)
        return Status::error(rc, column.name);
    char length[4];
    stlong(static_cast<int32_t>(form.size()), length);
    row.append(length, sizeof length);
    row += form;
    return Status::success();
}

// The collection field at the start of rest, as a value in its stored form; 0 bytes when the field
// reaches past the row.
size_t loadCollection(std::string_view rest, Value &value)
{
    if (rest.size() < 4)
        return 0;
    const int32_t n = ldlong(rest.data());
    if (n < 0 || static_cast<size_t>(n) > rest.size() - 4)
        return 0;
    value = Value::ofBytes(std::string(rest.substr(4, static_cast<size_t>(n))));
    value.qualifier = kCollectionStoredForm;
    return 4 + static_cast<size_t>(n);
}

// The fields of an error after its code.
void errorFields(wire::Writer &out, const Status &status)
{
    out.i16(status.code);
    out.i16(status.isam);
    out.i16(0);
    out.string(status.param);
}

} // namespace

void error(wire::Writer &out, const Status &status)
{
    out.i16(sqli::kErr);
    errorFields(out, status);
}

void putError(wire::Writer &out, int64_t rows, const Status &status)
{
    out.i16(sqli::kPutErr);
    out.i32(clampToInt32(rows));
    errorFields(out, status);
}

void done(wire::Writer &out, uint16_t warnings, int64_t rows, int64_t rowid, int64_t serial)
{
    out.i16(sqli::kDone);
    out.u16(warnings);
    out.i32(clampToInt32(rows));
    out.i32(clampToInt32(rowid));
    out.i32(clampToInt32(serial));
}

void reassociation(wire::Writer &out, const Reassociation &other)
{
    out.i16(sqli::kReassoc);
    out.string(other.server);
    out.string(other.database);
    out.i16(static_cast<int>(other.kind));
    out.i32(other.flags);
    out.string(other.second);
    out.string(other.log);
}

void executed(wire::Writer &out, const ExecResult &result)
{
    if (result.elsewhere)
        reassociation(out, *result.elsewhere);
    if (result.serial8 && result.serial != 0) {
        out.i16(sqli::kInsertDone);
        tsn_int8_t v = int8Of(result.serial);
        unsigned char stored[INT8_STORED_SIZE];
        stint8(&v, stored);
        out.raw(std::string_view(reinterpret_cast<const char *>(stored), sizeof stored));
    }
    done(out, result.warnings, result.rows, result.rowid, result.serial8 ? 0 : result.serial);
}

void eot(wire::Writer &out)
{
    out.i16(sqli::kEot);
}

int32_t fieldSize(const ColumnType &type)
{
    switch (type.code) {
    case SQLT_SMALLINT:
        return 2;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
        return 4;
    case SQLT_FLOAT:
        return 8;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        return INT8_STORED_SIZE;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return packedSize(type.length);
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        return 1 + (type.length & 0xFF);
    case SQLT_BYTE:
    case SQLT_TEXT:
        return kBlobDescriptorSize;
    case SQLT_LVARCHAR:
        return kLongHeader + std::max<int32_t>(type.length, 0);
    case SQLT_BOOLEAN:
        return kLongHeader + 1;
    case SQLT_UDTFIXED:
        return kLongHeader + kHandleSize;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
        return 4; // the length before a value of any size
    default:
        return std::max<int32_t>(type.length, 0);
    }
}

int32_t rowSize(const std::vector<ColumnInfo> &columns)
{
    int64_t total = 0;
    for (const ColumnInfo &column : columns)
        total += fieldSize(column.type);
    return clampToInt32(total);
}

void describe(wire::Writer &out, const sqli::Capabilities &caps, int type, int id,
              const std::vector<ColumnInfo> &columns)
{
    std::string names;
    std::vector<uint16_t> offsets;
    for (const ColumnInfo &column : columns) {
        offsets.push_back(static_cast<uint16_t>(std::min<size_t>(names.size(), 0xFFFF)));
        names += column.name;
        names.push_back('\0');
    }
    out.i16(sqli::kDescribe);
    out.i16(type);
    out.i16(id);
    out.i32(0); // estimated cost
    out.i16(std::min<int32_t>(rowSize(columns), INT16_MAX));
    out.i16(static_cast<int>(columns.size()));
    out.u16(static_cast<unsigned>(std::min<size_t>(names.size(), 0xFFFF)));
    int32_t start = 0;
    const bool extended = sqli::extendedForms(caps);
    // A client that runs an INSERT without a cursor skips its items instead of reading them, and a skip
    // that takes 4 words, the two names and 6 words (where an item has 6 words before the names) is met
    // in practice. An extended type id of 4, which nothing reads for a built-in type, is then taken as an
    // empty owner name and a type name of 4 bytes, which are the two empty names: both readings take the
    // item's 28 bytes.
    const int32_t typeId = type == stmt::kInsert ? kSkippedInsertTypeId : 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnType &t = columns[i].type;
        // A distinct type over a built-in type is that type's word with 0x800; its value has the source's form.
        const bool distinct = !t.distinct.empty() && type != stmt::kInsert;
        const int16_t word = static_cast<int16_t>(t.typeWord() | (distinct ? kDistinctFlag : 0));
        out.u16(offsets[i]);
        if (extended) {
            out.i32(start); // the column's place in the row
            out.i16(word);
            // BLOB and CLOB are known by their extended id and name; an INSERT's items keep the id 4 and
            // no names (above), and its inputs are told apart by CIDESC.
            const bool handle = isHandleType(t) && type != stmt::kInsert;
            out.i32(distinct ? t.distinctId : handle ? t.extendedId : typeId);
            out.string(distinct ? t.distinctOwner : std::string()); // owner of the type
            // A collection or row column's type text, a distinct type's name; an INSERT's items keep both
            // names empty (above).
            std::string typeName = distinct ? t.distinct : std::string();
            if (CollType coll; type != stmt::kInsert && collTypeOf(t, coll))
                typeName = collTypeText(coll);
            if (handle)
                typeName = handleTypeName(t);
            out.string(typeName);
            out.i16(0);
            out.i16(0);
            out.i32(distinct ? t.code : 0); // source type
            out.i32(t.length);
        } else {
            out.i16(static_cast<int16_t>(std::min<int32_t>(start, INT16_MAX)));
            out.i16(word);
            out.i16(static_cast<int16_t>(t.length));
        }
        start += fieldSize(t);
    }
    out.padded(std::string_view(names).substr(0, 0xFFFF));
}

namespace {

// The columns whose fields rowImage writes by their own routines, in forms that vary or differ from
// storeField's.
bool ownForm(int16_t code)
{
    return code == SQLT_LVARCHAR || code == SQLT_BOOLEAN || code == SQLT_UDTFIXED || isCollectionCode(code);
}

// A reference to the row's own value: a conditional with a temporary on its other side would copy it,
// text and all.
const Value &valueAt(const std::vector<Value> &values, size_t i)
{
    static const Value kMissing;
    return i < values.size() ? values[i] : kMissing;
}

} // namespace

Status rowImage(const std::vector<ColumnInfo> &columns, const std::vector<Value> &values,
                const sqli::Capabilities &caps, std::string &row, std::vector<std::string> &blobs)
{
    row.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        const Value &value = valueAt(values, i);
        if (columns[i].type.code == SQLT_LVARCHAR) {
            appendLong(row, value);
            continue;
        }
        if (columns[i].type.code == SQLT_BOOLEAN) {
            appendBoolean(row, value);
            continue;
        }
        if (columns[i].type.code == SQLT_UDTFIXED) {
            if (Status s = appendHandle(row, columns[i], value); !s.ok())
                return s;
            continue;
        }
        if (isCollectionCode(columns[i].type.code)) {
            if (Status s = appendCollection(row, columns[i], value); !s.ok())
                return s;
            continue;
        }
        // The field is written where it lies in the row, zeros first as storeField wants.
        const size_t at = row.size();
        const int32_t size = fieldSize(columns[i].type);
        row.resize(at + static_cast<size_t>(size), '\0');
        if (Status s = storeField(columns[i], value, caps, row.data() + at, size, blobs); !s.ok())
            return s;
    }
    return Status::success();
}

Status rowValues(const std::vector<ColumnInfo> &columns, std::string_view row, const sqli::Capabilities &caps,
                 std::vector<Value> &values, std::vector<size_t> &blobColumns)
{
    values.assign(columns.size(), Value::null());
    blobColumns.clear();
    const Status wrongLength =
        Status::error(errnum::kUnexpectedReply, "row of " + std::to_string(row.size()) + " bytes");
    size_t at = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string_view rest = row.substr(at);
        const int16_t code = columns[i].type.code;
        if (ownForm(code)) {
            const size_t used = isCollectionCode(code) ? loadCollection(rest, values[i]) : loadLong(rest, values[i]);
            if (used == 0)
                return wrongLength;
            if (code == SQLT_BOOLEAN)
                booleanOfLong(values[i]);
            if (code == SQLT_UDTFIXED && !handleOfLong(values[i]))
                return Status::error(errnum::kLoBadHandle, columns[i].name);
            at += used;
            continue;
        }
        const int32_t size = fieldSize(columns[i].type);
        if (static_cast<size_t>(size) > rest.size())
            return wrongLength;
        if (Status s = loadField(columns[i], rest.data(), size, caps, values[i]); !s.ok())
            return s;
        if (isBlob(columns[i].type.code) && !values[i].isNull())
            blobColumns.push_back(i);
        at += static_cast<size_t>(size);
    }
    if (at != row.size())
        return wrongLength;
    return Status::success();
}

int32_t blobDescriptorPlace(std::string_view descriptor)
{
    if (descriptor.size() != static_cast<size_t>(kBlobDescriptorSize))
        return -1;
    return ldlong(descriptor.data() + kBlobPlaceOffset);
}

void blobSegments(wire::Writer &out, std::string_view value)
{
    while (!value.empty()) {
        const std::string_view segment = value.substr(0, std::min(value.size(), kBlobSegment));
        out.i16(sqli::kBlobDataReply);
        out.u16(static_cast<unsigned>(segment.size()));
        out.padded(segment);
        value.remove_prefix(segment.size());
    }
    out.i16(sqli::kBlobDataReply);
    out.u16(0);
}

void tuple(wire::Writer &out, const sqli::Capabilities &caps, std::string_view row)
{
    out.i16(sqli::kTuple);
    out.u16(0); // no warnings on the row
    if (sqli::extendedForms(caps))
        out.i32(static_cast<int32_t>(row.size()));
    else
        out.i16(static_cast<int16_t>(row.size()));
    out.padded(row);
}

RowWriter::RowWriter(const std::vector<ColumnInfo> &columns, const sqli::Capabilities &caps)
    : columns_(columns), caps_(caps)
{
    int64_t at = 0;
    for (const ColumnInfo &column : columns) {
        if (ownForm(column.type.code))
            return;
        Form form = Form::Other;
        switch (column.type.code) {
        case SQLT_INTEGER:
        case SQLT_SERIAL:
        case SQLT_DATE:
            form = Form::Word;
            break;
        case SQLT_CHAR:
        case SQLT_NCHAR:
            form = Form::Char;
            break;
        case SQLT_DECIMAL:
        case SQLT_MONEY:
            form = Form::Decimal;
            break;
        default:
            break;
        }
        const int32_t size = fieldSize(column.type);
        fields_.push_back(Field{static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX)), size, form});
        at += size;
    }
    // A row the length word cannot tell goes the image's way, which tells it as tuple does.
    if (at <= (sqli::extendedForms(caps) ? INT32_MAX : INT16_MAX))
        fixedSize_ = static_cast<int32_t>(at);
}

// The field as storeField writes it: the value kinds a column of its form mostly holds are written here,
// any other value by storeField. false with status set when the value does not fit.
inline bool RowWriter::writeField(const Field &field, const ColumnInfo &column, const Value &value, char *row,
                           std::vector<std::string> &blobs, Status &status) const
{
    char *at = row + field.offset;
    switch (field.form) {
    case Form::Word:
        if ((value.kind == ValueKind::Integer || value.kind == ValueKind::Date) && value.integer > INT32_MIN &&
            value.integer <= INT32_MAX) {
            tsn_store_be32(static_cast<int32_t>(value.integer), at);
            return true;
        }
        break;
    case Form::Char:
        if (value.kind == ValueKind::Text && !startsWithNul(value.text)) {
            std::memset(at, ' ', static_cast<size_t>(field.size));
            std::memcpy(at, value.text.data(), std::min<size_t>(value.text.size(), static_cast<size_t>(field.size)));
            return true;
        }
        break;
    case Form::Decimal:
        if (value.kind == ValueKind::Decimal && packPlainDecimal(value.text, at, field.size))
            return true;
        break;
    case Form::Other:
        break;
    }
    status = storeField(column, value, caps_, at, field.size, blobs);
    return status.ok();
}

void RowWriter::reserve(wire::Writer &out, int32_t rows) const
{
    constexpr size_t kMostReserved = size_t{1} << 20;
    if (fixedSize_ < 0 || rows <= 0)
        return;
    const size_t item = (sqli::extendedForms(caps_) ? 8 : 6) + static_cast<size_t>(fixedSize_) +
                        static_cast<size_t>(fixedSize_ & 1);
    out.reserve(std::min(item * static_cast<size_t>(rows), kMostReserved));
}

Status RowWriter::tuple(wire::Writer &out, const std::vector<Value> &values, std::vector<std::string> &blobs)
{
    if (fixedSize_ < 0 || values.size() < columns_.size()) {
        if (Status s = rowImage(columns_, values, caps_, image_, blobs); !s.ok())
            return s;
        reply::tuple(out, caps_, image_);
        return Status::success();
    }
    // The item's head, then the fields where they lie, on the zeros storeField wants, and the pad byte.
    const bool extended = sqli::extendedForms(caps_);
    const size_t head = extended ? 8 : 6;
    const size_t start = out.size();
    char *item = out.extend(head + static_cast<size_t>(fixedSize_) + static_cast<size_t>(fixedSize_ & 1));
    tsn_store_be16(sqli::kTuple, item);
    tsn_store_be16(0, item + 2); // no warnings on the row
    if (extended)
        tsn_store_be32(fixedSize_, item + 4);
    else
        tsn_store_be16(fixedSize_, item + 4);
    char *row = item + head;
    Status status;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!writeField(fields_[i], columns_[i], values[i], row, blobs, status)) {
            out.truncate(start);
            return status;
        }
    }
    return status;
}

} // namespace tsn::engine::reply
