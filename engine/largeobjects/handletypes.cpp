/*
 * BLOB and CLOB column types (see handletypes.h).
 */
#include "engine/largeobjects/handletypes.h"

#include <array>

#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "errnums.h"
#include "oslib/storedforms/hexdigit.h"

namespace tsn::engine {
namespace {

// Ties two column types to one table, so that a type word, a SQLite declaration or an extended id
// leads to the same ColumnType, and turns a given value into the raw bytes of a handle. typeWhere
// searches the table and typeOf builds the type from a row, while rowOf goes back from a type to
// its row for the name and declaration lookups. A further handle type needs only a row here, with
// an extended id of its own.
struct HandleType {
    std::string_view name;        // the type word and DESCRIBE's type name
    std::string_view declaration; // the SQLite declaration (blob affinity: values stay as bound)
    int32_t extendedId;
};

constexpr std::array<HandleType, 2> kHandleTypes = {{
    {"blob", "blob_handle", 10},
    {"clob", "clob_handle", 11},
}};

ColumnType typeOf(const HandleType &row)
{
    ColumnType type = ColumnType::of(sqlt::kUdtFixed, kHandleSize);
    type.extendedId = row.extendedId;
    return type;
}

const HandleType *rowOf(const ColumnType &type)
{
    // The extended id counts only together with this type code; a type with another code is no
    // handle type even if its id is 10 or 11.
    if (type.code != sqlt::kUdtFixed)
        return nullptr;
    for (const HandleType &row : kHandleTypes)
        if (row.extendedId == type.extendedId)
            return &row;
    return nullptr;
}

// The type of the row that `matches`; false when none does.
template <typename Matches>
bool typeWhere(Matches matches, ColumnType &type)
{
    for (const HandleType &row : kHandleTypes)
        if (matches(row)) {
            type = typeOf(row);
            return true;
        }
    return false;
}

} // namespace

bool handleTypeNamed(std::string_view word, ColumnType &type)
{
    return typeWhere([word](const HandleType &row) { return row.name == word; }, type);
}

bool handleTypeOfId(int32_t extendedId, ColumnType &type)
{
    return typeWhere([extendedId](const HandleType &row) { return row.extendedId == extendedId; }, type);
}

bool handleTypeOfDeclaration(std::string_view declaration, ColumnType &type)
{
    return typeWhere([declaration](const HandleType &row) { return row.declaration == declaration; }, type);
}

bool isHandleType(const ColumnType &type)
{
    return rowOf(type) != nullptr;
}

std::string_view handleTypeName(const ColumnType &type)
{
    const HandleType *row = rowOf(type);
    return row != nullptr ? row->name : std::string_view();
}

std::string_view handleDeclaration(const ColumnType &type)
{
    const HandleType *row = rowOf(type);
    return row != nullptr ? row->declaration : std::string_view();
}

int handleBytes(const Value &value, std::string &bytes)
{
    if (value.kind != ValueKind::Bytes && value.kind != ValueKind::Text)
        return errnum::kLoBadHandle;
    const std::string &given = value.text;
    if (value.kind == ValueKind::Bytes) {
        if (given.size() != static_cast<size_t>(kHandleSize))
            return errnum::kLoBadHandle;
        bytes = given;
        return 0;
    }
    // Checking the length first keeps the indexes 2 * i and 2 * i + 1 below within the text, up to
    // 143.
    if (given.size() != 2 * static_cast<size_t>(kHandleSize))
        return errnum::kLoBadHandle;
    // Decoding goes to a local string, so a bad digit halfway leaves the caller's bytes as they
    // were.
    std::string out(static_cast<size_t>(kHandleSize), '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = tsn::oslib::hexDigitValue(given[2 * i]);
        const int low = tsn::oslib::hexDigitValue(given[2 * i + 1]);
        if (high < 0 || low < 0)
            return errnum::kLoBadHandle;
        // The digits "4c" give high 4 and low 12, so the byte is 4 * 16 + 12 = 76.
        out[i] = static_cast<char>(high << 4 | low);
    }
    bytes = std::move(out);
    return 0;
}

} // namespace tsn::engine
