// Parameter values into the BIND item (see params.h): locating a bound value of a parameter set,
// converting it to text and writing the item's value records.
#include "odbc/parameters/params.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datetime.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/spool.h"
#include "odbc/types/digits.h"
#include "odbc/types/interval_c.h"
#include "odbc/types/plain_decimal.h"
#include "odbc/types/sqltypes_table.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqltypes.h"

namespace odbc {
namespace {

// Turns the application's bound buffers into the BIND item of a request. gatherParameters calls
// parameterValue for each parameter of a set, which locates the buffer, converts it to text and,
// for numbers, parses that text into a number; writeParameters then puts the collected values on
// the connection's pipe. Gathering comes before writing, so a value that cannot be converted
// leaves nothing of its set in the pipe. The other functions find data that comes at execution,
// release it after a set, and report each set's outcome through the status array and processed
// count of the IPD.
constexpr int32_t kMaxStringItem = 32767;    // longer text goes as LVARCHAR
// Checked in gatherParameters against values other than BYTE and TEXT, whose data travels in
// segments. A value of exactly 1048576 bytes passes, one byte more is refused.
constexpr int32_t kMaxLongValue = 1 << 20;   // the server's limit of one LVARCHAR value
constexpr int32_t kSegment = 32000;
constexpr int32_t kErrBadCType = 11064;      // invalid C or SQL type for the value
constexpr int32_t kErrValue = 11060;
constexpr int32_t kErrOutOfRange = 11210;    // 22003
constexpr int32_t kErrCastText = 11211;      // 22018
constexpr unsigned char kCapExtendedForms = 0x20; // of the first capability byte
constexpr unsigned char kCapNetworkFloats = 0x10;  // of the second: floats in network byte order

struct CTypeSize {
    int16_t c_type;
    int32_t size;
};
// Bytes of one value of the fixed-size C types (array strides).
constexpr CTypeSize kFixedSizes[] = {
    {SQL_C_SHORT, 2}, {SQL_C_SSHORT, 2}, {SQL_C_USHORT, 2}, {SQL_C_LONG, 4}, {SQL_C_SLONG, 4}, {SQL_C_ULONG, 4},
    {SQL_C_TINYINT, 1}, {SQL_C_STINYINT, 1}, {SQL_C_UTINYINT, 1}, {SQL_C_SBIGINT, 8}, {SQL_C_UBIGINT, 8},
    {SQL_C_FLOAT, 4}, {SQL_C_DOUBLE, 8}, {SQL_C_BIT, 1}, {SQL_C_DATE, 6}, {SQL_C_TYPE_DATE, 6},
    {SQL_C_TIME, 6}, {SQL_C_TYPE_TIME, 6}, {SQL_C_TIMESTAMP, 16}, {SQL_C_TYPE_TIMESTAMP, 16},
    {SQL_C_NUMERIC, 19}, {SQL_C_GUID, 16},
};

// A result of 0 means the C type has no entry in the table, as with character and binary data;
// locate then takes the record's octet length as the array stride.
int32_t fixedSize(int16_t c_type)
{
    for (const CTypeSize &entry : kFixedSizes)
        if (entry.c_type == c_type)
            return entry.size;
    return 0;
}

template <typename T>
T load(const void *p)
{
    // Copying instead of dereferencing lets the value lie at any address: row-wise arrays and bind
    // offsets may leave it unaligned.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A zero magnitude gives "0", since the division loop runs at least once.
std::string numericText(const SQL_NUMERIC_STRUCT &n)
{
    // The 128-bit little-endian magnitude in decimal digits, by repeated division.
    std::vector<uint8_t> value(n.val, n.val + SQL_MAX_NUMERIC_LEN);
    std::string digits;
    bool nonzero = true;
    while (nonzero) {
        nonzero = false;
        // Each pass divides the whole magnitude by ten, from the top byte down, and yields its
        // lowest digit. For the bytes 00 01 (256), the top byte 1 leaves remainder 1, then 256 /
        // 10 stores 25 and gives digit 6; later passes give 5 and 2. The remainder is at most 9,
        // so every quotient fits its byte.
        unsigned remainder = 0;
        for (size_t i = value.size(); i-- > 0;) {
            unsigned current = (remainder << 8) | value[i];
            value[i] = static_cast<uint8_t>(current / 10);
            remainder = current % 10;
            nonzero = nonzero || value[i] != 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    // The digits came out lowest first, "652" for 256.
    std::reverse(digits.begin(), digits.end());
    int scale = n.scale;
    if (scale > 0) {
        // Zeros are added so that at least one digit stands before the point: "5" with scale 2
        // becomes "005", then "0.05".
        if (digits.size() <= static_cast<size_t>(scale))
            digits.insert(0, static_cast<size_t>(scale) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
    } else if (scale < 0) {
        // A negative scale multiplies by a power of ten: "5" with scale -2 becomes "500".
        digits.append(static_cast<size_t>(-scale), '0');
    }
    // In the ODBC structure sign 1 is positive and 0 negative, the reverse of a usual sign flag.
    return n.sign == 0 ? "-" + digits : digits;
}

// Three fields joined by a separator, each zero-padded to its width as printf's "%0*lld" writes it: straight to
// digits when every field fits its width, through the formatter otherwise (a negative year, a field too wide).
struct PaddedField {
    long long value;
    int width;
};

// Values are not checked against the calendar: month 13 is written as "13". A year of 12345 does
// not fit width 4 and comes out whole through the formatter, and -5 becomes "-005".
void appendFields(std::string &out, char separator, const PaddedField (&fields)[3])
{
    char buffer[96];
    char *p = buffer;
    for (const PaddedField &field : fields) {
        // Every field writes at least one character, so p equals buffer for the first field alone.
        if (p != buffer)
            *p++ = separator;
        // The smallest number too wide for the field: 10000 for width 4.
        long long limit = 1;
        for (int i = 0; i < field.width; ++i)
            limit *= 10;
        if (field.value >= 0 && field.value < limit)
            p = putDigits(p, static_cast<unsigned>(field.value), field.width);
        else
            p += std::snprintf(p, sizeof buffer - static_cast<size_t>(p - buffer), "%0*lld", field.width, field.value);
    }
    out.append(buffer, static_cast<size_t>(p - buffer));
}

// The texts of a date ("yyyy-mm-dd") and a time ("hh:mm:ss") as the formats below write them.
void appendDate(std::string &out, int year, unsigned month, unsigned day)
{
    appendFields(out, '-', {{year, 4}, {month, 2}, {day, 2}});
}

void appendTime(std::string &out, unsigned hour, unsigned minute, unsigned second)
{
    appendFields(out, ':', {{hour, 2}, {minute, 2}, {second, 2}});
}

// The fraction with its leading point and without trailing zeros: 250000000 gives ".25" and 120000
// gives ".00012". Zero gives no text at all, and fractionOfQualifier adds zeros where the column
// needs them.
std::string fractionText(SQLUINTEGER nanoseconds)
{
    if (nanoseconds == 0)
        return {};
    char buffer[16];
    // The modulo keeps the value to nine digits, so the text fits the buffer; the leading zeros
    // hold each digit at its decimal place.
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(nanoseconds % 1000000000u));
    std::string text(buffer);
    while (text.back() == '0')
        text.pop_back();
    return text;
}

// The server reads a DATETIME text by the column's qualifier: one that ends in a fraction of a second
// needs the fraction's digits, also when the timestamp has none (they are then zeros).
void fractionOfQualifier(const ColumnDesc &column, std::string &text)
{
    // The end of the qualifier gives the number of fraction digits, as the codes after TU_SECOND
    // count up by one per digit. For a column ending in FRACTION(3), "10:20:30" becomes
    // "10:20:30.000" and "10:20:30.5" becomes "10:20:30.500". A longer fraction is not cut, and a
    // text without a colon has no time part to extend.
    const int32_t end = TU_END(column.length);
    if (column.baseType() != SQLT_DATETIME || end < TU_F1 || text.find(':') == std::string::npos)
        return;
    const size_t digits = static_cast<size_t>(end - TU_SECOND);
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    const size_t have = text.size() - point - 1;
    if (have < digits)
        text.append(digits - have, '0');
}

// Where set's value of a bound parameter is, after the bind offset and the array stride.
struct Located {
    const void *data = nullptr;
    const SQLLEN *indicator = nullptr;
    const SQLLEN *octet_length = nullptr;
};

// set counts from 0. Bound by column, set 3 of an SQL_C_SLONG array lies 12 bytes after its base
// and its length word 3 * sizeof(SQLLEN) after its own. Bound by row, bind_type is the size of a
// row, so with 40 all three addresses move by 120.
Located locate(const DescBlock &apd, const DescRecord &rec, int32_t set)
{
    // The offset is read through the application's pointer on each call, so a change made between
    // executions takes effect without a new bind. It moves data, indicator and length alike.
    SQLLEN offset = apd.bind_offset_ptr != nullptr ? *apd.bind_offset_ptr : 0;
    size_t dataStride, lengthStride;
    if (apd.bind_type == SQL_PARAM_BIND_BY_COLUMN) {
        int32_t fixed = fixedSize(rec.concise_type);
        dataStride = static_cast<size_t>(fixed > 0 ? fixed : std::max<SQLLEN>(rec.octet_length, 0));
        lengthStride = sizeof(SQLLEN);
    } else {
        dataStride = lengthStride = static_cast<size_t>(apd.bind_type);
    }
    auto at = [&](const void *base, size_t stride) -> const void * {
        // An unbound pointer stays null, because callers test for null to tell that no data or no
        // length word was given.
        if (base == nullptr)
            return nullptr;
        return static_cast<const char *>(base) + offset + static_cast<ptrdiff_t>(stride * static_cast<size_t>(set));
    };
    Located out;
    out.data = at(rec.data_ptr, dataStride);
    out.indicator = static_cast<const SQLLEN *>(at(rec.indicator_ptr, lengthStride));
    out.octet_length = static_cast<const SQLLEN *>(at(rec.octet_length_ptr, lengthStride));
    return out;
}

// A length or indicator word: row-wise parameter arrays (pyodbc's) pack it unaligned after the value.
SQLLEN lengthAt(const SQLLEN *word)
{
    SQLLEN value;
    std::memcpy(&value, word, sizeof value);
    return value;
}

// True for SQL_DATA_AT_EXEC and for the values SQL_LEN_DATA_AT_EXEC makes: a length of 500 is
// coded as -600, below the offset of -100. SQL_NULL_DATA and SQL_NTS lie between the two and do
// not match.
bool atExecution(SQLLEN length) { return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET; }

}  // namespace

// A server that takes extended type forms reads the owner and type name of an LVARCHAR record before its
// indicator: a long text carries both, empty, as the runtime writes them.
void putValue(currpipe *pipe, const ParamValue &value, bool extendedForms)
{
    // The record of a BYTE or TEXT value carries just a zeroed descriptor; its data follows all
    // the records, written by putSegments. A NULL has neither descriptor nor data.
    if (value.blob) {
        _iputint(value.blob_type, pipe);
        _iputint(value.null ? -1 : 0, pipe);
        _iputint(0, pipe);
        if (!value.null) {
            unsigned char descriptor[kBlobDescriptorSize] = {};
            _iputbuf(descriptor, kBlobDescriptorSize, pipe);
        }
        return;
    }
    // 32767 bytes still go as CHAR, 32768 as LVARCHAR. A NULL gathered by gatherParameters has
    // empty bytes and so goes as CHAR.
    bool longForm = value.bytes.size() > static_cast<size_t>(kMaxStringItem);
    _iputint(longForm ? SQLT_LVARCHAR : SQLT_CHAR, pipe);
    if (longForm && extendedForms) {
        _iputint(0, pipe);
        _iputint(0, pipe);
    }
    _iputint(value.null ? -1 : 0, pipe);
    _iputint(0, pipe);
    if (value.null)
        return;
    if (longForm) {
        // The long form writes its length with _iputlong, as the value may have up to
        // kMaxLongValue bytes.
        _iputlong(static_cast<int32_t>(value.bytes.size()), pipe);
        _iputpbuf(value.bytes.data(), static_cast<int32_t>(value.bytes.size()), pipe);
    } else {
        _iputlbuf(value.bytes.data(), static_cast<int32_t>(value.bytes.size()), pipe);
    }
}

namespace {

// A number as a DECIMAL value record, with the precision word of its digits, or as a FLOAT one in the
// byte order the server's capability names (whatever the library's current setting).
void putNumber(currpipe *pipe, const PlainNumber &number, bool networkFloats)
{
    if (number.form == PlainNumber::Form::Float) {
        _iputint(SQLT_FLOAT, pipe);
        _iputint(0, pipe);
        _iputint(0, pipe);
        unsigned char image[8];
        network_stdbl(number.real, image, networkFloats ? 1 : 0);
        _iputbuf(image, sizeof image, pipe);
        return;
    }
    // Any form other than Float ends here, so callers must keep out Form::None, as writeParameters
    // does.
    _iputint(SQLT_DECIMAL, pipe);
    _iputint(0, pipe);
    _iputint(static_cast<int16_t>(dec2prec(&number.decimal)), pipe);
    _iputdecimal(&number.decimal, pipe);
}

// The C types whose values are numbers (SQL_C_BIT is not: a BOOLEAN takes it as its own text).
bool numericCType(int16_t cType)
{
    switch (cType) {
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_SBIGINT: case SQL_C_UBIGINT:
    case SQL_C_FLOAT: case SQL_C_DOUBLE: case SQL_C_NUMERIC:
        return true;
    default:
        return false;
    }
}

// The SQL types whose character values ODBC reads as numeric literals.
bool numericSqlType(int16_t sqlType)
{
    switch (sqlType) {
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL:
    case SQL_DOUBLE: case SQL_BIGINT: case SQL_TINYINT:
        return true;
    default:
        return false;
    }
}

// The number of a parameter's text (a numeric literal), which is what travels: 0, or 22018 for text
// that is no number and 22003 for a number no SQL number holds.
int32_t numberOfText(ParamValue &value)
{
    // The text stays in value.bytes beside the number; writeParameters prefers the number whenever
    // its form is set.
    switch (numberOfLiteral(value.bytes, value.number)) {
    case PlainNumberRead::Number: return 0;
    case PlainNumberRead::NotANumber: return kErrCastText;
    default: return kErrOutOfRange;
    }
}

}  // namespace

// 70000 bytes go as segments of 32000, 32000 and 6000, then one of length 0 that ends the value.
// An empty value is the closing segment alone. requestBound in the batch code allows for these
// headers, so a change of kSegment must be checked against it.
void putSegments(currpipe *pipe, const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size(); at += kSegment) {
        size_t n = std::min<size_t>(kSegment, bytes.size() - at);
        _iputint(SQLI_BLOBDATA, pipe);
        _iputint(static_cast<int>(n), pipe);
        _iputpbuf(bytes.data() + at, static_cast<int32_t>(n), pipe);
    }
    _iputint(SQLI_BLOBDATA, pipe);
    _iputint(0, pipe);
}

namespace {

// The server's description of the parameter decides when there is one; without it the SQL type the
// application bound is used. blobType is written even when the result is false and has meaning
// just when it is true.
bool isBlobTarget(const StmtBlock *stmt, int32_t n, int16_t sql_type, int16_t &blobType)
{
    const std::vector<ColumnDesc> &params = stmt->exec.reply.params;
    if (n >= 1 && static_cast<size_t>(n) <= params.size()) {
        int16_t base = params[static_cast<size_t>(n - 1)].baseType();
        blobType = base;
        return base == SQLT_BYTE || base == SQLT_TEXT;
    }
    blobType = sql_type == SQL_LONGVARBINARY ? SQLT_BYTE : SQLT_TEXT;
    return sql_type == SQL_LONGVARBINARY || sql_type == SQL_LONGVARCHAR || sql_type == SQL_WLONGVARCHAR;
}

// Text of the client code set (or of the application's wide form) into the database code set.
int32_t toDatabaseText(StmtBlock *stmt, bool wide, const void *data, int64_t length, std::string &out)
{
    // length is in bytes for both forms. Wide text goes through a wstring and ends as UTF-8 when
    // the connection has no code sets; narrow text is then copied unchanged.
    DbcBlock *dbc = connectionOf(stmt);
    std::wstring driver;
    int32_t rc;
    if (wide) {
        size_t unit = codeset::unitSize(dbc->wide_form);
        rc = codeset::fromApp(dbc->wide_form, data, static_cast<long>(length / static_cast<int64_t>(unit)), driver);
    } else {
        const std::string_view text(static_cast<const char *>(data), static_cast<size_t>(length));
        if (dbc->codesets == nullptr) {
            out.assign(text);
            return 0;
        }
        return codeset::clientToDatabase(*dbc->codesets, text, out);
    }
    if (rc != 0)
        return rc;
    if (dbc->codesets == nullptr) {
        out = codeset::toUtf8(driver);
        return 0;
    }
    return codeset::toDatabase(*dbc->codesets, driver, out);
}

}  // namespace

// Expects out as gatherParameters resets it, since the NULL paths return without touching bytes or
// number. Returns 0 or an error number and records no diagnostic itself.
int32_t parameterValue(StmtBlock *stmt, int32_t n, int32_t set, ParamValue &out)
{
    DescBlock &apd = *stmt->desc.apd_in_use;
    DescBlock &ipd = stmt->desc.ipd;
    DescRecord *arec = apd.record(n);
    DescRecord *irec = ipd.record(n);
    if (arec == nullptr || irec == nullptr)
        return kErrValue;
    int16_t sqlType = irec->concise_type;
    // Settled before the NULL test, so that a NULL for a BYTE or TEXT parameter is also written as
    // a record of that type.
    out.blob = isBlobTarget(stmt, n, sqlType, out.blob_type);
    Located at = locate(apd, *arec, set);
    SQLLEN indicator = at.indicator != nullptr ? lengthAt(at.indicator) : 0;
    if (indicator == SQL_NULL_DATA) {
        out.null = true;
        return 0;
    }
    int16_t cType = arec->concise_type;
    // SQL_C_DEFAULT takes the C type belonging to the SQL type, in the local copy; the descriptor
    // record keeps what the application set.
    if (cType == SQL_C_DEFAULT && !sqlTypeToCType(sqlType, cType))
        return kErrBadCType;
    // Without a length word, character data is taken as ended by a null character.
    SQLLEN length = at.octet_length != nullptr ? lengthAt(at.octet_length) : SQL_NTS;
    const void *data = at.data;
    // Declared outside the branch because data points into it until the conversion below is done.
    std::string spooled;
    if (atExecution(length) || atExecution(indicator)) {
        // The value sent at execution was itself NULL; releaseSetData resets this mark before the
        // next set.
        if (arec->exec_area[0] == SQL_NULL_DATA) {
            out.null = true;
            return 0;
        }
        // The value sent at execution lies either in a spool file or in the record's work buffer.
        if (!arec->spool_path.empty()) {
            if (!spoolRead(arec->spool_path, spooled))
                return kErrNoMemory;
        } else {
            spooled.assign(arec->work.begin(), arec->work.end());
        }
        data = spooled.data();
        // The real byte count replaces the at-execution code, so the tests for negative lengths
        // below no longer apply.
        length = static_cast<SQLLEN>(spooled.size());
    } else if (data == nullptr) {
        return kErrValue;
    }
    bool character = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
    // The terminator is searched in units of the application's wide form, and the unit count is
    // turned into bytes, which is what toDatabaseText expects.
    if (length == SQL_NTS && character) {
        int32_t form = cType == SQL_C_WCHAR ? connectionOf(stmt)->wide_form : 0;
        length = form == 0 ? static_cast<SQLLEN>(std::strlen(static_cast<const char *>(data)))
                           : static_cast<SQLLEN>(codeset::unitLength(form, data) * static_cast<long>(codeset::unitSize(form)));
    } else if (length < 0 && (character || cType == SQL_C_BINARY)) {
        // Any other negative length takes the bound buffer's size. This includes binary data
        // without a length word, where SQL_NTS has no meaning. Fixed-size types keep the negative
        // length, as their conversion does not read it.
        length = std::max<SQLLEN>(arec->octet_length, 0);
    }
    // A wide value is whole units: an odd byte count would leave half a character behind.
    if (cType == SQL_C_WCHAR && length % static_cast<SQLLEN>(codeset::unitSize(connectionOf(stmt)->wide_form)) != 0)
        return kErrLength;
    if (character) {
        // Narrow characters bound to a BYTE column are raw bytes: a code set conversion would
        // change them.
        if (out.blob && out.blob_type == SQLT_BYTE && cType == SQL_C_CHAR) {
            out.bytes.assign(static_cast<const char *>(data), static_cast<size_t>(length));
            return 0;
        }
        int32_t rc = toDatabaseText(stmt, cType == SQL_C_WCHAR, data, length, out.bytes);
        // The SQL type decides for character data: "12.5" bound as SQL_DECIMAL travels as a
        // number, the same text bound as SQL_VARCHAR stays text.
        if (rc == 0 && !out.blob && numericSqlType(sqlType))
            rc = numberOfText(out);
        return rc;
    }
    CValue value{cType, data, length, sqlType};
    int32_t rc = textOfCValue(value, out.bytes);
    // Here the C type decides: an SQL_C_SLONG of 42 is sent as a number even when its SQL type is
    // a character one.
    if (rc == 0 && !out.blob && numericCType(cType))
        rc = numberOfText(out);
    const std::vector<ColumnDesc> &described = stmt->exec.reply.params;
    // Needs the server's description for the qualifier. Without one the fraction stays as
    // textOfCValue wrote it.
    if (rc == 0 && (cType == SQL_C_TIMESTAMP || cType == SQL_C_TYPE_TIMESTAMP) &&
        static_cast<size_t>(n) <= described.size())
        fractionOfQualifier(described[static_cast<size_t>(n - 1)], out.bytes);
    // A bit into a BOOLEAN travels in the server's own text of a BOOLEAN, which takes no digits.
    if (rc == 0 && cType == SQL_C_BIT && static_cast<size_t>(n) <= described.size() &&
        described[static_cast<size_t>(n - 1)].baseType() == SQLT_BOOLEAN)
        out.bytes.assign(1, out.bytes == "1" ? 't' : 'f');
    return rc;
}

// Fixed-size types are read at their own size and ignore value.length, so data must point to a
// whole value. out is replaced, not appended to, by the cases handled here.
int32_t textOfCValue(const CValue &value, std::string &out)
{
    const void *p = value.data;
    switch (value.c_type) {
    case SQL_C_CHAR:
    case SQL_C_BINARY:
        out.assign(static_cast<const char *>(p), static_cast<size_t>(std::max<int64_t>(value.length, 0)));
        return 0;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        out = std::to_string(load<int16_t>(p));
        return 0;
    case SQL_C_USHORT:
        out = std::to_string(load<uint16_t>(p));
        return 0;
    case SQL_C_LONG:
    case SQL_C_SLONG:
        out = std::to_string(load<int32_t>(p));
        return 0;
    case SQL_C_ULONG:
        out = std::to_string(load<uint32_t>(p));
        return 0;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        out = std::to_string(load<int8_t>(p));
        return 0;
    case SQL_C_UTINYINT:
        out = std::to_string(load<uint8_t>(p));
        return 0;
    case SQL_C_SBIGINT:
        out = std::to_string(load<int64_t>(p));
        return 0;
    case SQL_C_UBIGINT:
        out = std::to_string(load<uint64_t>(p));
        return 0;
    case SQL_C_BIT:
        // Any nonzero byte counts as 1; parameterValue later turns the digit into t or f for a
        // BOOLEAN.
        out.assign(1, load<uint8_t>(p) != 0 ? '1' : '0');
        return 0;
    case SQL_C_FLOAT:
        // Nine significant digits are enough to give back the same float, and seventeen the same
        // double.
        out = generalText(static_cast<double>(load<float>(p)), 9);
        return 0;
    case SQL_C_DOUBLE:
        out = generalText(load<double>(p), 17);
        return 0;
    case SQL_C_NUMERIC:
        out = numericText(load<SQL_NUMERIC_STRUCT>(p));
        return 0;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
        auto d = load<SQL_DATE_STRUCT>(p);
        out.clear();
        appendDate(out, d.year, d.month, d.day);
        return 0;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
        auto t = load<SQL_TIME_STRUCT>(p);
        out.clear();
        appendTime(out, t.hour, t.minute, t.second);
        return 0;
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
        auto ts = load<SQL_TIMESTAMP_STRUCT>(p);
        // The SQL type picks the parts of the timestamp. 2024-03-05 07:08:09 with fraction
        // 250000000 becomes "2024-03-05" for a date, "07:08:09" for a time and "2024-03-05
        // 07:08:09.25" otherwise; the fraction is dropped unless both parts are written.
        const bool date = value.sql_type != SQL_TYPE_TIME && value.sql_type != SQL_TIME;
        const bool time = value.sql_type != SQL_TYPE_DATE && value.sql_type != SQL_DATE;
        out.clear();
        if (date)
            appendDate(out, ts.year, ts.month, ts.day);
        if (date && time)
            out += ' ';
        if (time)
            appendTime(out, ts.hour, ts.minute, ts.second);
        if (date && time)
            out += fractionText(ts.fraction);
        return 0;
    }
    default:
        // The type is tested first, so the larger interval structure is not read from a buffer of
        // some other C type.
        if (isIntervalCType(value.c_type) && textOfIntervalStruct(load<SQL_INTERVAL_STRUCT>(p), out))
            return 0;
        return kErrBadCType;
    }
}

int32_t parameterSets(StmtBlock *stmt)
{
    SQLULEN size = stmt->desc.apd_in_use->array_size;
    // An array size of 0 still means one set, and the upper limit keeps the count within the
    // 32-bit set numbers.
    return size < 1 ? 1 : static_cast<int32_t>(std::min<SQLULEN>(size, INT32_MAX));
}

bool parameterSetIgnored(StmtBlock *stmt, int32_t set)
{
    // This status array belongs to the APD and is read as the application's instructions; outcomes
    // go to the one of the IPD. Without an array no set is skipped.
    const SQLUSMALLINT *operations = stmt->desc.apd_in_use->array_status_ptr;
    return operations != nullptr && operations[set] == SQL_PARAM_IGNORE;
}

// values may be the vector of the previous set, as Batch passes it. On an error the values from
// the failed one on are not usable, and failed holds that parameter's number, from 1.
int32_t gatherParameters(StmtBlock *stmt, int32_t set, std::vector<ParamValue> &values, int32_t &failed)
{
    int32_t count = std::max<int32_t>(stmt->desc.ipd.count, 0);
    // Parameters bound beyond the statement's markers are left out, and a statement without
    // markers gathers none.
    count = stmt->exec.markers == 0 ? 0 : std::min(count, stmt->exec.markers);
    values.resize(static_cast<size_t>(count));
    for (int32_t n = 1; n <= count; ++n) {
        ParamValue &value = values[static_cast<size_t>(n - 1)];
        // The value of the last set is written over: its strings keep their room.
        value.null = false;
        value.blob = false;
        value.blob_type = SQLT_BYTE;
        value.bytes.clear();
        // writeParameters looks at the number's form first, so a number left from the previous set
        // would be sent in place of this set's text or NULL.
        value.number.form = PlainNumber::Form::None;
        failed = n;
        if (int32_t error = parameterValue(stmt, n, set, value); error != 0)
            return error;
        if (!value.blob && value.bytes.size() > static_cast<size_t>(kMaxLongValue))
            return kErrLength;
    }
    failed = 0;
    return 0;
}

int16_t recordParameterError(StmtBlock *stmt, int32_t set, int32_t param, int32_t error, int32_t &word)
{
    // Errors from -21009 to -1 are recorded with their sign turned, so -1213 is recorded as 1213;
    // positive numbers and those from -21010 down pass unchanged. The row in the diagnostic counts
    // from 1, hence set + 1.
    int16_t rc = error < 0 && error > -21010 ? recordDriverError(stmt, -error, word) : recordDriverError(stmt, error, word);
    setRowColumn(stmt, param, set + 1);
    return rc;
}

void writeParameters(StmtBlock *stmt, const std::vector<ParamValue> &values)
{
    // A statement without parameters gets no BIND item at all, not one with a count of 0.
    if (values.empty())
        return;
    DbcBlock *dbc = connectionOf(stmt);
    currpipe *pipe = dbc->pipe;
    const bool extendedForms = dbc->conn != nullptr && (dbc->conn->capabilities[0] & kCapExtendedForms) != 0;
    const bool networkFloats = dbc->conn != nullptr && (dbc->conn->capabilities[1] & kCapNetworkFloats) != 0;
    _iputint(SQLI_BIND, pipe);
    _iputint(static_cast<int>(values.size()), pipe);
    int blobs = 0;
    for (const ParamValue &value : values) {
        // The number goes before the text: both are filled for a numeric value, and one record
        // must be written per parameter to match the count above.
        if (value.number.form != PlainNumber::Form::None)
            putNumber(pipe, value.number, networkFloats);
        else
            putValue(pipe, value, extendedForms);
        blobs += value.blob && !value.null ? 1 : 0;
    }
    if (blobs > 0) {
        // The data of BYTE and TEXT values follows the records in parameter order. NULLs are left
        // out of both the count and the loop, which must use the same test or the stream would not
        // match its count.
        _iputint(SQLI_BLOBSEND, pipe);
        _iputint(blobs, pipe);
        for (const ParamValue &value : values)
            if (value.blob && !value.null)
                putSegments(pipe, value.bytes);
    }
}

int16_t putParameters(StmtBlock *stmt, int32_t set, int32_t &word)
{
    std::vector<ParamValue> values;
    int32_t failed = 0;
    // All values are converted before the first byte is written, so a failure at the last
    // parameter leaves no partial BIND in the pipe.
    if (int32_t error = gatherParameters(stmt, set, values, failed); error != 0)
        return recordParameterError(stmt, set, failed, error, word);
    writeParameters(stmt, values);
    return 0;
}

// Finds the next parameter after the given one whose data comes at execution. With parameters 2
// and 4 waiting, after = 0 gives 2, 2 gives 4 and 4 gives 0, meaning none is left.
int32_t nextDataAtExec(StmtBlock *stmt, int32_t set, int32_t after)
{
    DescBlock &apd = *stmt->desc.apd_in_use;
    int32_t count = std::min<int32_t>(stmt->desc.ipd.count, stmt->exec.markers);
    for (int32_t n = std::max(after, 0) + 1; n <= count; ++n) {
        DescRecord *rec = apd.record(n);
        if (rec == nullptr)
            continue;
        Located at = locate(apd, *rec, set);
        // Either word can carry the code, since the length and the indicator may be bound to
        // separate buffers; parameterValue tests both too.
        if ((at.octet_length != nullptr && atExecution(lengthAt(at.octet_length))) ||
            (at.indicator != nullptr && atExecution(lengthAt(at.indicator))))
            return n;
    }
    return 0;
}

int64_t parameterLength(const DescBlock &apd, const DescRecord &rec, int32_t set)
{
    Located at = locate(apd, rec, set);
    // The length word is preferred and the indicator used when there is none. The result can be a
    // negative code such as SQL_NULL_DATA, so callers must not take it for a byte count unchecked.
    const SQLLEN *word = at.octet_length != nullptr ? at.octet_length : at.indicator;
    return word != nullptr ? lengthAt(word) : 0;
}

void releaseSetData(StmtBlock *stmt)
{
    DescBlock &apd = *stmt->desc.apd_in_use;
    // Goes through every allocated record from 1 on, not just the bound count, so that data left
    // in a record beyond the count is released too.
    for (int32_t n = 1; n < apd.capacity(); ++n) {
        DescRecord &rec = apd.records[static_cast<size_t>(n)];
        spoolRemove(rec.spool_path);
        rec.work.clear();
        // clear alone keeps the capacity; this asks for the memory of a large value to be given
        // back between sets.
        rec.work.shrink_to_fit();
        rec.exec_area[0] = 0;
    }
}

namespace {

void noteParameterStatus(StmtBlock *stmt, int32_t set, SQLUSMALLINT status)
{
    DescBlock &ipd = stmt->desc.ipd;
    if (ipd.rows_processed_ptr != nullptr)
        *ipd.rows_processed_ptr = static_cast<SQLULEN>(set) + 1;
    if (ipd.array_status_ptr != nullptr)
        ipd.array_status_ptr[set] = status;
}

}  // namespace

void noteParameterSet(StmtBlock *stmt, int32_t set, int16_t result)
{
    // Batch passes kNoData for a set the application told it to ignore. A result other than that,
    // 1 or a negative one is a plain success.
    noteParameterStatus(stmt, set,
                        result == kNoData ? SQL_PARAM_UNUSED
                        : result < 0      ? SQL_PARAM_ERROR
                        : result == 1     ? SQL_PARAM_SUCCESS_WITH_INFO
                                          : SQL_PARAM_SUCCESS);
}

void noteParameterSetUnanswered(StmtBlock *stmt, int32_t set)
{
    // The set still counts as processed, although no reply tells how it ended.
    noteParameterStatus(stmt, set, SQL_PARAM_DIAG_UNAVAILABLE);
}

}  // namespace odbc
