// Parameter values: the host type of each type text, and the host items that point at the values.
#include "platform/miapi/params.h"

#include <cctype>
#include <cstring>

#include "datetime.h"
#include "decimal.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "int8.h"
#include "platform/miapi/collections.h"
#include "platform/miapi/types.h"
#include "platform/miapi/vardata.h"
#include "sqltypes.h"

namespace {

struct ParamForm {
    const char *name; // the type name without its length, precision or qualifier
    int hostType;
    int bytes;        // of the binary form; 0 for a character type
};

// The types a parameter's binary value may have and how the runtime takes each.
constexpr ParamForm kParamForms[] = {
    {"char", CTYPE_CHAR, 0},
    {"character", CTYPE_CHAR, 0},
    {"nchar", CTYPE_CHAR, 0},
    {"varchar", CTYPE_VARCHAR, 0},
    {"nvarchar", CTYPE_VARCHAR, 0},
    {"lvarchar", CTYPE_VARCHAR, 0},
    {"character varying", CTYPE_VARCHAR, 0},
    {"smallint", CTYPE_SHORT, 2},
    {"integer", CTYPE_INT, 4},
    {"int", CTYPE_INT, 4},
    {"serial", CTYPE_INT, 4},
    {"int8", CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t))},
    {"serial8", CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t))},
    {"bigint", CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t))},
    {"float", CTYPE_DOUBLE, 8},
    {"double precision", CTYPE_DOUBLE, 8},
    {"smallfloat", CTYPE_FLOAT, 4},
    {"real", CTYPE_FLOAT, 4},
    {"decimal", CTYPE_DECIMAL, static_cast<int>(sizeof(dec_t))},
    {"numeric", CTYPE_DECIMAL, static_cast<int>(sizeof(dec_t))},
    {"money", CTYPE_MONEY, static_cast<int>(sizeof(dec_t))},
    {"date", CTYPE_DATE, 4},
    {"datetime", CTYPE_DTIME, static_cast<int>(sizeof(dtime_t))},
    {"interval", CTYPE_INTERVAL, static_cast<int>(sizeof(intrvl_t))},
    {"boolean", CTYPE_BOOLEAN, 1},
    {"set", CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t))},
    {"multiset", CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t))},
    {"list", CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t))},
    {"row", CTYPE_ROW, static_cast<int>(sizeof(coll_t))},
    // A large-object handle: the mi_lo itself, sent as the server's send/receive form of its 72 bytes.
    {"blob", SQLT_UDTFIXED, static_cast<int>(sizeof(mi_lo))},
    {"clob", SQLT_UDTFIXED, static_cast<int>(sizeof(mi_lo))},
};

// The name part of a type text: up to its parenthesis, or its first word when a qualifier follows.
std::string baseName(const char *text)
{
    std::string name;
    for (const char *p = text; *p != '\0' && *p != '('; ++p)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (const char *qualified : {"datetime", "interval"}) {
        if (name.rfind(qualified, 0) == 0)
            return qualified;
    }
    return name;
}

const ParamForm *formOf(const char *text)
{
    const std::string name = baseName(text);
    for (const ParamForm &f : kParamForms) {
        if (name == f.name)
            return &f;
    }
    return nullptr;
}

// Whether text is whole characters of the client's code set, stepped through as the runtime steps
// through a statement's text before it sends it.
bool wholeCharacters(const std::string &text)
{
    gl_locale_obj *locale = CheckRirEnv() != nullptr ? CheckRirEnv()->locale : nullptr;
    if (locale == nullptr || locale->single_byte)
        return true;
    for (size_t at = 0; at < text.size();) {
        const int n = gl_full_mblen(locale, text.data() + at, static_cast<int>(text.size() - at));
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

namespace miapi {

void ParamItems::freeRowValues()
{
    for (coll_t &value : rowValues)
        tsn_coll_free(&value);
    rowValues.clear();
}

bool ParamItems::takeRow(mi_connection *conn, const char *typeText, mi_row *row, sqlvar_struct &item)
{
    // The row's fields go out as the ROW value of its type, as a row column's value does.
    const mi_type_desc *type = namedDescriptor(conn, typeText, false);
    rowValues.emplace_back();
    if (type == nullptr || type->id->code != SQLT_ROW || valueOfRow(row, type, rowValues.back()) != 0) {
        rowValues.pop_back();
        refusal = std::string("parameter value of ").append(typeText);
        return false;
    }
    item.sqldata = reinterpret_cast<char *>(&rowValues.back());
    item.sqllen = static_cast<int32_t>(sizeof(coll_t));
    return true;
}

bool ParamItems::build(mi_connection *conn, int binary, int count, MI_DATUM *values, const int *lengths,
                       const int *nulls, char **types)
{
    freeRowValues();
    refusalError = errnum::kClientApiParameter;
    if (count < 0 || count > INT16_MAX || (count > 0 && (values == nullptr || nulls == nullptr || (binary != 0 && types == nullptr)))) {
        refusal = "parameter arrays";
        return false;
    }
    const auto n = static_cast<size_t>(count);
    items.assign(n, sqlvar_struct{});
    indicators.assign(n, 0);
    texts.assign(n, std::string());
    // Items point at the row values: no later one may move them.
    rowValues.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        sqlvar_struct &item = items[i];
        item.sqlind = &indicators[i];
        const ParamForm *form = binary != 0 ? formOf(types[i] != nullptr ? types[i] : "") : nullptr;
        if (binary != 0 && form == nullptr) {
            refusal = std::string("parameter type ").append(types[i] != nullptr ? types[i] : "(none)");
            return false;
        }
        item.sqltype = static_cast<int16_t>(form != nullptr ? form->hostType : CTYPE_CHAR);
        if (nulls[i] != 0) {
            // A NULL still names a host type, and takes no bytes; the room of its binary form is there,
            // zeroed, for a reader that looks before it sees the indicator.
            indicators[i] = -1;
            item.sqllen = form != nullptr && form->bytes != 0 ? form->bytes : 1;
            texts[i].assign(static_cast<size_t>(item.sqllen), '\0');
            item.sqldata = texts[i].data();
            continue;
        }
        if (values[i] == nullptr) {
            refusal = "parameter value";
            return false;
        }
        if (form == nullptr || form->bytes == 0) {
            // Characters: a text, or a variable-length datum, copied with the terminator the runtime reads.
            if (binary == 0) {
                texts[i] = static_cast<const char *>(values[i]);
            } else {
                const auto *var = static_cast<const mi_lvarchar *>(values[i]);
                if (var->length < 0) {
                    refusal = "parameter length";
                    return false;
                }
                texts[i].assign(var->data != nullptr ? var->data : "", static_cast<size_t>(var->length));
            }
            if (!wholeCharacters(texts[i])) {
                refusalError = errnum::kBadCharacter;
                refusal.clear();
                return false;
            }
            // The runtime reads the text up to its terminator within the declared room, except that a room
            // of one byte is a single character sent as it stands: an empty text gets a room of two (its
            // NUL and the string's terminator), so that it travels as an empty string, not as a NUL byte.
            if (texts[i].empty())
                texts[i].push_back('\0');
            item.sqldata = texts[i].data();
            item.sqllen = static_cast<int32_t>(texts[i].size() + 1);
            continue;
        }
        if (form->hostType == CTYPE_COLLECTION) {
            // The collection's own value, its description included, is what the runtime sends.
            item.sqldata = reinterpret_cast<char *>(&static_cast<mi_collection *>(values[i])->value);
            item.sqllen = form->bytes;
            continue;
        }
        if (form->hostType == CTYPE_ROW) {
            if (!takeRow(conn, types[i], static_cast<mi_row *>(values[i]), item))
                return false;
            continue;
        }
        // A large-object value is passed as a pointer to its handle with length 0 (or no lengths at all):
        // its size is the handle's. A length that is given must hold the handle, which is read whole.
        const bool handle = form->hostType == SQLT_UDTFIXED;
        const bool unsized = lengths == nullptr || (handle && lengths[i] == 0);
        if (unsized ? !handle : lengths[i] < form->bytes) {
            refusal = std::string("parameter length for ").append(types[i]);
            return false;
        }
        item.sqldata = static_cast<char *>(values[i]);
        item.sqllen = form->bytes;
        // A DATETIME or INTERVAL host item's length is the qualifier its value carries.
        if (form->hostType == CTYPE_DTIME)
            item.sqllen = static_cast<const dtime_t *>(values[i])->dt_qual;
        else if (form->hostType == CTYPE_INTERVAL)
            item.sqllen = static_cast<const intrvl_t *>(values[i])->in_qual;
    }
    list.sqld = static_cast<int16_t>(n);
    list.sqlvar = items.empty() ? nullptr : items.data();
    return true;
}

} // namespace miapi
