/*
 * Column types of the dialect and their SQLite declarations (see coltypes.h).
 */
#include "engine/values/coltypes.h"

#include <array>
#include <charconv>

#include "engine/extendedtypes/colltype.h"
#include "engine/values/decimaltext.h"
#include "engine/session/errors.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/values/timevalues.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// How a type's length is written in its declaration.
enum class LengthForm {
    // Each form fixes how sqliteDeclaration writes the length word and how typeFromDeclaration
    // reads it back. The two switches must agree for every form, or a column's type does not
    // survive in the database file.
    None,      // fixed length
    Count,     // (n)
    MaxMin,    // (max, min) for VARCHAR: length word min << 8 | max
    // The precision sits in the high byte and the scale in the low byte, so DECIMAL(8,2) has the
    // word 8 << 8 | 2 = 2050.
    Precision, // (p, s): the precision word
    Qualifier, // (word)
};

// One row per SQL type: its code, its SQLite declaration name and how the length is written there,
// the length of the fixed types, and its collation (CHAR takes SQLite's own RTRIM, which ignores the
// trailing blanks as the engine's CHAR does, so that a plain SQLite reader can use its indexes; the
// stored texts of the other types sort by value as they are, see orderedtext.h).
struct TypeRow {
    int16_t code;
    std::string_view declName;
    LengthForm form;
    int32_t fixedLength;
    std::string_view collation;
};

// Names here must be unique and in lower case, because typeFromDeclaration folds a declaration to
// lower case and then looks for an equal name. The array size must match the number of rows: a
// spare row would be zeroed, with CHAR's code 0 and an empty name that matches an empty
// declaration. fixedLength counts only where the form is None.
constexpr std::array<TypeRow, 19> kTypes = {{
    {sqlt::kChar, "char", LengthForm::Count, 0, "RTRIM"},
    {sqlt::kNchar, "nchar", LengthForm::Count, 0, "RTRIM"},
    {sqlt::kVarchar, "varchar", LengthForm::MaxMin, 0, ""},
    {sqlt::kNvarchar, "nvarchar", LengthForm::MaxMin, 0, ""},
    {sqlt::kLvarchar, "lvarchar", LengthForm::Count, 0, ""},
    {sqlt::kText, "text", LengthForm::None, kBlobLength, ""},
    {sqlt::kByte, "byte_blob", LengthForm::None, kBlobLength, ""},
    {sqlt::kSmallint, "smallint", LengthForm::None, 2, ""},
    {sqlt::kInteger, "integer", LengthForm::None, 4, ""},
    {sqlt::kInt8, "int8", LengthForm::None, 10, ""},
    {sqlt::kSerial, "serial_int", LengthForm::None, 4, ""},
    {sqlt::kSerial8, "serial8_int", LengthForm::None, 10, ""},
    {sqlt::kFloat, "float", LengthForm::None, 8, ""},
    {sqlt::kSmallfloat, "smallfloat", LengthForm::None, 4, ""},
    {sqlt::kDecimal, "decimal_text", LengthForm::Precision, 0, ""},
    {sqlt::kMoney, "money_text", LengthForm::Precision, 0, ""},
    {sqlt::kDate, "date_text", LengthForm::None, 4, ""},
    {sqlt::kDateTime, "datetime_text", LengthForm::Qualifier, 0, ""},
    {sqlt::kBoolean, "boolean", LengthForm::None, 1, ""},
}};

// INTERVAL's row stands outside kTypes, so a loop over kTypes alone misses it. rowOf and
// typeFromDeclaration each test it separately.
constexpr TypeRow kIntervalRow = {sqlt::kInterval, "ivl_text", LengthForm::Qualifier, 0, ""};

// The result points into static tables and needs no release. It is null for codes without a row,
// such as kUdtFixed and the collection types, so callers test it before use.
const TypeRow *rowOf(int16_t code)
{
    if (code == sqlt::kInterval)
        return &kIntervalRow;
    for (const TypeRow &row : kTypes)
        if (row.code == code)
            return &row;
    return nullptr;
}

bool readInt(const Token &token, int64_t &value)
{
    if (token.kind != TokenKind::Number)
        return false;
    auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
    // The whole token must be used up: a number such as 3.5 stops from_chars at the point and is
    // refused, and one beyond 64 bits sets ec.
    return ec == std::errc() && end == token.text.data() + token.text.size();
}

// "( n [, m] )" at the cursor, when present. count receives how many numbers were read (0 when the
// parenthesis is absent); false for a malformed list.
bool readLengths(TokenCursor &cursor, int64_t &first, int64_t &second, int &count)
{
    // first and second are written only when a number is read, so callers load them with the
    // type's defaults beforehand. An absent parenthesis is a success with count 0. Ranges are left
    // to the caller, as they differ by type.
    count = 0;
    if (!cursor.acceptSymbol("("))
        return true;
    if (!readInt(cursor.next(), first))
        return false;
    count = 1;
    if (cursor.acceptSymbol(",")) {
        if (!readInt(cursor.next(), second))
            return false;
        count = 2;
    }
    return cursor.acceptSymbol(")");
}

struct UnitWord {
    std::string_view word;
    int unit;
};
constexpr std::array<UnitWord, 7> kUnits = {{{"year", kUnitYear},
                                             {"month", kUnitMonth},
                                             {"day", kUnitDay},
                                             {"hour", kUnitHour},
                                             {"minute", kUnitMinute},
                                             {"second", kUnitSecond},
                                             {"fraction", kUnitFraction}}};

// The cursor moves only on a match. On false both it and unit are as they were, so the caller may
// still try something else at the same token.
bool readUnit(TokenCursor &cursor, int &unit)
{
    const Token &t = cursor.peek();
    for (const UnitWord &u : kUnits) {
        if (t.is(u.word)) {
            cursor.next();
            unit = u.unit;
            return true;
        }
    }
    return false;
}

int parseCharacterType(TokenCursor &cursor, int16_t code, DeclaredType &declared)
{
    // CHAR without a length is CHAR(1).
    int64_t first = 1, second = 0;
    int count = 0;
    if (!readLengths(cursor, first, second, count) || count > 1 || first < 1 || first > 32767)
        return errnum::kSyntax;
    declared.type = makeType(code, static_cast<int32_t>(first));
    return 0;
}

int parseVaryingType(TokenCursor &cursor, int16_t code, DeclaredType &declared)
{
    int64_t max = 0, min = 0;
    int count = 0;
    // Both numbers share one word with a byte each, hence the limit of 255. Unlike CHAR, a length
    // is required, while a missing minimum counts as 0.
    if (!readLengths(cursor, max, min, count) || count == 0 || max < 1 || max > 255 || min < 0 || min > max)
        return errnum::kSyntax;
    // VARCHAR(255,65) gives 65 << 8 | 255 = 16895, and VARCHAR(20) gives just 20.
    declared.type = makeType(code, static_cast<int32_t>((min << 8) | max));
    return 0;
}

int parseDecimalType(TokenCursor &cursor, int16_t code, DeclaredType &declared)
{
    // Without any numbers the precision is 16. A missing scale means 2 for MONEY but a floating
    // point for DECIMAL, marked by kFloatingScale.
    int64_t precision = 16, scale = code == sqlt::kMoney ? 2 : kFloatingScale;
    int count = 0;
    if (!readLengths(cursor, precision, scale, count) || precision < 1 || precision > 32)
        return errnum::kSyntax;
    // kFloatingScale is a marker and not a count of digits, so it is exempt from the test against
    // the precision.
    if (scale != kFloatingScale && (scale < 0 || scale > precision))
        return errnum::kSyntax;
    declared.type = makeType(code, static_cast<int32_t>((precision << 8) | scale));
    return 0;
}

int parseSerialType(TokenCursor &cursor, int16_t code, DeclaredType &declared)
{
    int64_t start = 1, unused = 0;
    int count = 0;
    if (!readLengths(cursor, start, unused, count) || count > 1 || start < 1)
        return errnum::kSyntax;
    // SERIAL is a four-byte integer, so its start must fit in 31 bits. SERIAL8 may start at any
    // positive 64-bit value that readInt accepts.
    if (code == sqlt::kSerial && start > 2147483647)
        return errnum::kSyntax;
    declared.type = makeType(code, 0);
    // The start value travels beside the type and not in its length word, so it does not appear in
    // the SQLite declaration.
    declared.serialStart = start;
    return 0;
}

// TEXT and BYTE may name where their data lives: IN TABLE or IN <dbspace>.
void skipBlobPlacement(TokenCursor &cursor)
{
    // Both tokens are checked before either is consumed, so an IN that no name follows stays at
    // the cursor for the caller.
    if (cursor.peek().is("in") && cursor.peek(1).isName()) {
        cursor.next();
        cursor.next();
    }
}

} // namespace

ColumnType makeType(int16_t code, int32_t length)
{
    ColumnType type;
    type.code = code;
    const TypeRow *row = rowOf(code);
    // Fixed types ignore the length passed in, which is why callers can give 0: makeType(kInteger,
    // 0) has length 4. For other types, and for codes without a row, the caller's word is kept as
    // it is.
    type.length = row != nullptr && row->form == LengthForm::None ? row->fixedLength : length;
    return type;
}

// word is written only on success. The steps follow the grammar: first unit, its digits, TO, last
// unit, its digits; makeQualifier then decides whether the pair of units is allowed.
int parseQualifier(TokenCursor &cursor, bool interval, int32_t &word)
{
    int start = 0, end = 0;
    if (!readUnit(cursor, start))
        return errnum::kSyntax;
    int64_t firstDigits = 0, unused = 0;
    int count = 0;
    // Only an INTERVAL that does not start at FRACTION may give digits for its first unit. For a
    // DATETIME the parenthesis is left unread, so "year(4) to day" fails at the missing TO.
    // firstDigits stays 0 when no digits are written.
    if (start != kUnitFraction && interval) {
        if (!readLengths(cursor, firstDigits, unused, count) || count > 1)
            return errnum::kSyntax;
    }
    if (!cursor.accept("to") || !readUnit(cursor, end))
        return errnum::kSyntax;
    if (end == kUnitFraction) {
        int64_t digits = 3;
        if (!readLengths(cursor, digits, unused, count) || count > 1 || digits < 1 || digits > 5)
            return errnum::kSyntax;
        // A last unit of FRACTION is replaced by 10 plus its digits, 11 to 15: plain FRACTION
        // means three digits and gives 13, FRACTION(5) gives 15.
        end = 10 + static_cast<int>(digits);
    }
    Qualifier q;
    if (!makeQualifier(start, end, static_cast<int>(firstDigits), interval, q))
        return errnum::kSyntax;
    word = q.word();
    return 0;
}

int parseColumnType(TokenCursor &cursor, DeclaredType &declared, RowTypes *rowTypes)
{
    // Clears what an earlier parse left in declared, including serialStart, which only the serial
    // types set again.
    declared = DeclaredType{};
    // Named row types are tried before the built-in names. A word followed by "(" is never taken
    // as one, so types written with a length go on to the tests below.
    if (CollType named; rowTypes != nullptr && cursor.peek().kind == TokenKind::Word
                        && !cursor.peek(1).isSymbol("(") && rowTypes->find(cursor.peek().text, named)) {
        cursor.next();
        declared.type = collColumnType(named, false);
        return 0;
    }
    if (startsCollType(cursor)) {
        CollType type;
        if (int rc = parseCollType(cursor, rowTypes, type); rc != 0)
            return rc;
        declared.type = collColumnType(type, false);
        return 0;
    }
    const Token &name = cursor.next();
    if (name.kind != TokenKind::Word)
        return errnum::kSyntax;
    // w refers to the text held by name and is read again after the cursor has moved on, for
    // instance to tell TEXT from BYTE, so that token must stay valid until the return. The tests
    // below compare with lower-case words and fold nothing themselves.
    const std::string &w = name.text;
    if (w == "boolean") {
        declared.type = makeType(sqlt::kBoolean, 0);
        return 0;
    }
    if (handleTypeNamed(w, declared.type))
        return 0;
    if (w == "char" || w == "character") {
        // CHAR VARYING(20) is the same type as VARCHAR(20) and so needs its length too.
        if (cursor.accept("varying"))
            return parseVaryingType(cursor, sqlt::kVarchar, declared);
        return parseCharacterType(cursor, sqlt::kChar, declared);
    }
    if (w == "nchar")
        return parseCharacterType(cursor, sqlt::kNchar, declared);
    if (w == "varchar")
        return parseVaryingType(cursor, sqlt::kVarchar, declared);
    if (w == "nvarchar")
        return parseVaryingType(cursor, sqlt::kNvarchar, declared);
    if (w == "lvarchar") {
        int64_t length = 2048, unused = 0;
        int count = 0;
        if (!readLengths(cursor, length, unused, count) || count > 1 || length < 1 || length > 32739)
            return errnum::kSyntax;
        declared.type = makeType(sqlt::kLvarchar, static_cast<int32_t>(length));
        return 0;
    }
    if (w == "text" || w == "byte") {
        skipBlobPlacement(cursor);
        declared.type = makeType(w == "text" ? sqlt::kText : sqlt::kByte, 0);
        return 0;
    }
    if (w == "smallint") {
        declared.type = makeType(sqlt::kSmallint, 0);
        return 0;
    }
    if (w == "integer" || w == "int") {
        declared.type = makeType(sqlt::kInteger, 0);
        return 0;
    }
    if (w == "int8") {
        declared.type = makeType(sqlt::kInt8, 0);
        return 0;
    }
    if (w == "serial")
        return parseSerialType(cursor, sqlt::kSerial, declared);
    if (w == "serial8")
        return parseSerialType(cursor, sqlt::kSerial8, declared);
    if (w == "float" || w == "double") {
        if (w == "double" && !cursor.accept("precision"))
            return errnum::kSyntax;
        int64_t digits = 0, unused = 0;
        int count = 0;
        // The digits of FLOAT(n) are accepted and dropped: every FLOAT is stored with length 8.
        // DOUBLE PRECISION takes no parenthesis here.
        if (w == "float" && (!readLengths(cursor, digits, unused, count) || count > 1))
            return errnum::kSyntax;
        declared.type = makeType(sqlt::kFloat, 0);
        return 0;
    }
    if (w == "smallfloat" || w == "real") {
        declared.type = makeType(sqlt::kSmallfloat, 0);
        return 0;
    }
    if (w == "decimal" || w == "dec" || w == "numeric")
        return parseDecimalType(cursor, sqlt::kDecimal, declared);
    if (w == "money")
        return parseDecimalType(cursor, sqlt::kMoney, declared);
    if (w == "date") {
        declared.type = makeType(sqlt::kDate, 0);
        return 0;
    }
    if (w == "datetime" || w == "interval") {
        bool interval = w == "interval";
        int32_t word = 0;
        if (int rc = parseQualifier(cursor, interval, word); rc != 0)
            return rc;
        declared.type = makeType(interval ? sqlt::kInterval : sqlt::kDateTime, word);
        return 0;
    }
    return errnum::kSyntax;
}

// The inverse of typeFromDeclaration. Collections and handle types go first because they have no
// row in the table and carry their declaration elsewhere.
std::string sqliteDeclaration(const ColumnType &type)
{
    if (isCollectionCode(type.code))
        return '"' + type.extended + '"';
    if (isHandleType(type))
        return std::string(handleDeclaration(type));
    const TypeRow *row = rowOf(type.code);
    // A code without a row is declared under TEXT's name, so its own code cannot be read back from
    // the declaration.
    if (row == nullptr)
        return "text";
    std::string out(row->declName);
    switch (row->form) {
    case LengthForm::None:
        break;
    case LengthForm::Count:
    case LengthForm::Qualifier:
        out += '(' + std::to_string(type.length) + ')';
        break;
    case LengthForm::MaxMin:
        // The declaration puts the maximum first although it is the low byte: 16895 is written as
        // (255,65).
        out += '(' + std::to_string(type.length & 0xFF) + ',' + std::to_string((type.length >> 8) & 0xFF) + ')';
        break;
    case LengthForm::Precision:
        // Here the high byte comes first: 2050 is written as (8,2).
        out += '(' + std::to_string((type.length >> 8) & 0xFF) + ',' + std::to_string(type.length & 0xFF) + ')';
        break;
    }
    return out;
}

std::string collationOf(const ColumnType &type)
{
    const TypeRow *row = rowOf(type.code);
    // An empty result leaves the column with SQLite's own order. Of the rows in the table, only
    // CHAR and NCHAR name a collation.
    if (row == nullptr || row->collation.empty())
        return {};
    std::string out(row->collation);
    if (row->form == LengthForm::Qualifier)
        out += std::to_string(type.length);
    return out;
}

bool typeFromDeclaration(std::string_view declaration, ColumnType &type)
{
    // The size test keeps front() and back() off an empty view and keeps a lone quote from
    // counting as a pair.
    if (declaration.size() >= 2 && declaration.front() == '"' && declaration.back() == '"')
        declaration = declaration.substr(1, declaration.size() - 2);
    // Collections are tried before the case is folded, so their parser sees the declaration as it
    // was written.
    if (CollType coll; collTypeOfDeclaration(declaration, coll)) {
        type = collColumnType(coll, false);
        return true;
    }
    std::string lower(declaration);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // text, and the views cut from it below, point into lower, which must not change from here on.
    std::string_view text = lower;
    if (handleTypeOfDeclaration(text, type))
        return true;
    // Without a parenthesis open is npos, and substr then takes the whole text as the name.
    size_t open = text.find('(');
    std::string_view name = text.substr(0, open);
    int64_t first = 0, second = 0;
    int count = 0;
    if (open != std::string_view::npos) {
        std::string_view args = text.substr(open + 1);
        if (args.empty() || args.back() != ')')
            return false;
        args.remove_suffix(1);
        size_t comma = args.find(',');
        std::string_view a = args.substr(0, comma);
        // from_chars skips no blanks and must reach the end of the piece, so "char()" and
        // "char(1x)" are refused, and so is "decimal_text(8, 2)" with a blank after the comma.
        auto r1 = std::from_chars(a.data(), a.data() + a.size(), first);
        if (r1.ec != std::errc() || r1.ptr != a.data() + a.size())
            return false;
        count = 1;
        if (comma != std::string_view::npos) {
            std::string_view b = args.substr(comma + 1);
            auto r2 = std::from_chars(b.data(), b.data() + b.size(), second);
            if (r2.ec != std::errc() || r2.ptr != b.data() + b.size())
                return false;
            count = 2;
        }
    }
    const TypeRow *found = nullptr;
    for (const TypeRow &row : kTypes)
        if (row.declName == name)
            found = &row;
    if (kIntervalRow.declName == name)
        found = &kIntervalRow;
    if (found == nullptr)
        return false;
    int32_t length = 0;
    switch (found->form) {
    case LengthForm::None:
        // The number of arguments must fit the form exactly: "integer(4)" is not a declaration
        // that sqliteDeclaration writes, so it is refused.
        if (count != 0)
            return false;
        break;
    case LengthForm::Count:
    case LengthForm::Qualifier:
        if (count != 1)
            return false;
        length = static_cast<int32_t>(first);
        break;
    case LengthForm::MaxMin:
        if (count != 2)
            return false;
        // The arguments are swapped back into the word: "varchar(255,65)" gives 65 << 8 | 255 =
        // 16895.
        length = static_cast<int32_t>((second << 8) | first);
        break;
    case LengthForm::Precision:
        if (count != 2)
            return false;
        length = static_cast<int32_t>((first << 8) | second);
        break;
    }
    // For fixed types length is still 0 here, and makeType puts in the length from the table.
    type = makeType(found->code, length);
    type.notNull = false;
    return true;
}

// Character types, TEXT, BYTE and collections fall to the default and go unchecked. A new type
// code does the same until it is listed here.
bool needsValueCheck(const ColumnType &type)
{
    switch (type.code) {
    case sqlt::kSmallint:
    case sqlt::kInteger:
    case sqlt::kInt8:
    case sqlt::kSerial:
    case sqlt::kSerial8:
    case sqlt::kFloat:
    case sqlt::kSmallfloat:
    case sqlt::kDecimal:
    case sqlt::kMoney:
    case sqlt::kDate:
    case sqlt::kDateTime:
    case sqlt::kInterval:
    case sqlt::kBoolean:
    case sqlt::kUdtFixed:
        return true;
    default:
        return false;
    }
}

// Each type listed here is also in needsValueCheck. Integers and binary floating-point types are
// checked but not converted.
bool hasConvertedForm(const ColumnType &type)
{
    switch (type.code) {
    case sqlt::kDecimal:
    case sqlt::kMoney:
    case sqlt::kDate:
    case sqlt::kDateTime:
    case sqlt::kInterval:
    case sqlt::kBoolean:
    case sqlt::kUdtFixed:
        return true;
    default:
        return false;
    }
}

bool isSerial(int16_t code)
{
    return code == sqlt::kSerial || code == sqlt::kSerial8;
}

// TEXT counts as a character type, BYTE does not.
bool isCharacter(int16_t code)
{
    return code == sqlt::kChar || code == sqlt::kNchar || code == sqlt::kVarchar || code == sqlt::kNvarchar
           || code == sqlt::kLvarchar || code == sqlt::kText;
}

// The serial types count as numbers; BOOLEAN, DATE, DATETIME and INTERVAL do not, although they
// are checked and converted like DECIMAL.
bool isNumeric(int16_t code)
{
    switch (code) {
    case sqlt::kSmallint:
    case sqlt::kInteger:
    case sqlt::kInt8:
    case sqlt::kSerial:
    case sqlt::kSerial8:
    case sqlt::kFloat:
    case sqlt::kSmallfloat:
    case sqlt::kDecimal:
    case sqlt::kMoney:
        return true;
    default:
        return false;
    }
}

} // namespace tsn::engine
