/*
 * Conversion of row values to the output types a client asked for (see output_types.h).
 */
#include "engine/protocol/output_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "engine/extendedtypes/collcompare.h"
#include "engine/extendedtypes/colltype.h"
#include "engine/protocol/reply.h"
#include "errnums.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

// DECIMAL and MONEY asked for without a column of that type: 32 digits, floating scale.
constexpr int32_t kFloatingDecimal = 32 << 8 | 0xFF;
// A VARCHAR carries its length in one byte before the text, and reply::fieldSize masks the length
// with 0xFF, so a length of 256 would come out as 0.
constexpr int32_t kShortVarcharMax = 255;

// Goes by the numeric order of the SQLT codes, so flag bits must be masked off before the call.
bool builtIn(int code)
{
    return code <= SQLT_SERIAL8 || code == SQLT_REFSERIAL8;
}

bool opaque(int code)
{
    return code == SQLT_UDTVAR || code == SQLT_UDTFIXED;
}

// The type in which a BOOLEAN column is sent when asked for as code with length; false when none.
bool booleanAs(int code, int32_t length, ColumnType &type)
{
    // type is filled in before the code is judged, so it means something only when the result is
    // true.
    type = ColumnType::of(static_cast<int16_t>(code), length);
    switch (code) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
        // A CHAR without length has no room for the letter, so the request is refused.
        return length > 0;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        // A length of 0 becomes 1, which leaves room for the letter, and 300 becomes 255.
        type.length = std::clamp<int32_t>(length, 1, kShortVarcharMax);
        return true;
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_INT8:
    case SQLT_SERIAL8:
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
        return true;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
        // The asked length is ignored. With 32 digits and an odd length word the packed field
        // takes (1 + 32 + 3) / 2 = 18 bytes, more than a BOOLEAN's 6, so fixedRows says no to it.
        type.length = kFloatingDecimal;
        return true;
    default:
        return false;
    }
}

bool isCharacter(int code)
{
    return code == SQLT_CHAR || code == SQLT_NCHAR || code == SQLT_VARCHAR || code == SQLT_NVARCHAR;
}

// A BOOLEAN value (Integer 0 or 1) in the form of type.
Value booleanValue(const Value &value, const ColumnType &type)
{
    // NULL stays NULL; the row writer gives it the NULL form of the new column type.
    if (value.isNull())
        return value;
    const bool truth = value.integer != 0;
    if (isCharacter(type.code))
        return Value::ofText(truth ? "t" : "f");
    // An Integer serves all the numeric types, since storeField makes the float or decimal from
    // it.
    return Value::ofInteger(truth ? 1 : 0);
}

std::string trimmedLower(const std::string &text)
{
    // Only blanks are trimmed, not tabs. A text that is empty or all blanks gives an empty word,
    // which truthOf refuses; " T " gives "t".
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    std::string word = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char &c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// A value of a built-in column as BOOLEAN (Integer 0 or 1); false when it is no truth value.
bool truthOf(const Value &value, Value &truth)
{
    // truth may be set even when the result is false, so callers use it only on true.
    switch (value.kind) {
    case ValueKind::Null:
        truth = value;
        return true;
    case ValueKind::Integer:
        truth = Value::ofInteger(value.integer);
        return value.integer == 0 || value.integer == 1;
    case ValueKind::Double:
        // Compared before any cast: a float far outside the 64-bit range has no integer form.
        truth = Value::ofInteger(value.real == 1 ? 1 : 0);
        return value.real == 0 || value.real == 1;
    case ValueKind::Decimal: {
        char *end = nullptr;
        const double number = std::strtod(value.text.c_str(), &end);
        truth = Value::ofInteger(number == 1 ? 1 : 0);
        // The first test refuses a text with no number at its start, the second one with anything
        // left after the number. "1.00" passes as 1, while "1.5" and "1x" are refused.
        return end != value.text.c_str() && *end == '\0' && (number == 0 || number == 1);
    }
    case ValueKind::Text: {
        const std::string word = trimmedLower(value.text);
        truth = Value::ofInteger(word == "t" ? 1 : 0);
        return word == "t" || word == "f";
    }
    default:
        return false;
    }
}

// The types whose values carry their own lengths in rows, by the client's reckoning.
bool ownLengthColumn(int code)
{
    return (code >= SQLT_SET && code <= SQLT_ROW) || opaque(code);
}

} // namespace

bool fixedRows(const std::vector<OutputType> &asked, const std::vector<ColumnInfo> &columns)
{
    // Columns past the asked items are still checked here, because a collection or opaque column
    // varies in length whatever was asked.
    for (size_t i = 0; i < columns.size(); ++i) {
        const int code = columns[i].type.code;
        if (ownLengthColumn(code))
            return false;
        ColumnType converted;
        // A BOOLEAN field takes 6 bytes (flag, 32-bit length, one byte). CHAR(6) or SMALLINT fits
        // and can be padded, but CHAR(7) or an 8-byte FLOAT would outgrow the described row.
        if (code == SQLT_BOOLEAN && i < asked.size() &&
            booleanAs(asked[i].typeWord & SQLT_TYPEMASK, asked[i].length, converted) &&
            reply::fieldSize(converted) > reply::fieldSize(columns[i].type))
            return false;
    }
    // This pass looks at the request alone: asking for LVARCHAR rules out fixed rows even over a
    // column that convertOutputs leaves unconverted.
    for (const OutputType &type : asked) {
        const int code = type.typeWord & SQLT_TYPEMASK;
        if (ownLengthColumn(code) || code == SQLT_LVARCHAR || code == SQLT_BOOLEAN)
            return false;
    }
    return true;
}

// Works in place, so after an error the earlier items are already converted and the row must be
// dropped. Each row needs the columns in their original types: once a BOOLEAN column has been
// turned into CHAR, no branch matches and the next value would stay an Integer.
Status convertOutputs(const std::vector<OutputType> &asked, std::vector<ColumnInfo> &columns,
                      std::vector<Value> &values)
{
    const size_t n = std::min({asked.size(), columns.size(), values.size()});
    for (size_t i = 0; i < n; ++i) {
        ColumnInfo &column = columns[i];
        const int want = asked[i].typeWord & SQLT_TYPEMASK;
        const int have = column.type.code;
        // A pair that matches none of these branches goes out in the column's own form.
        if (have == SQLT_BOOLEAN && builtIn(want)) {
            ColumnType type;
            if (!booleanAs(want, asked[i].length, type))
                return Status::error(errnum::kNoConversion, column.name);
            column.type = type;
            values[i] = booleanValue(values[i], type);
        } else if (builtIn(have) && want == SQLT_BOOLEAN) {
            Value truth;
            if (!truthOf(values[i], truth))
                return Status::error(errnum::kNoConversion, column.name);
            column.type = ColumnType::of(SQLT_BOOLEAN, 1);
            values[i] = truth;
        } else if (isCollectionCode(have) && want == SQLT_LVARCHAR) {
            CollType type;
            std::string text;
            if (!collTypeOf(column.type, type))
                return Status::error(errnum::kNoConversion, column.name);
            // A NULL collection has no text to make, but its column still changes type below, so
            // that it travels as a NULL LVARCHAR.
            if (!values[i].isNull()) {
                if (int rc = collText(type, values[i].text, text); rc != 0)
                    return Status::error(rc, column.name);
                values[i] = Value::ofText(std::move(text));
            }
            // The asked length only describes the column; the row writer sends the whole text
            // whatever its size.
            column.type = ColumnType::of(SQLT_LVARCHAR, asked[i].length);
        } else if (builtIn(have) && opaque(want)) {
            // Refused by the types alone, so even a NULL value gets the error.
            return Status::error(errnum::kNoConversion, column.name);
        }
    }
    return Status::success();
}

} // namespace tsn::engine
