// Type descriptors: made from DESCRIBE's type and length words (a distinct type's also from its name and
// source type), and for a type named by text from the server's description of a NULL cast to that type.
#include "platform/miapi/types.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "datetime.h"
#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace {

// The extended ids of the server's large-object handle types.
constexpr int kBlobId = 10;
constexpr int kClobId = 11;

// How the binary form of a type is sized: fixed bytes, the length word (character types), or variable.
enum class Form { Fixed, Counted, Variable };

struct TypeForm {
    int code;
    Form form;
    int bytes;      // of a fixed form
    bool byValue;
};

constexpr TypeForm kForms[] = {
    {SQLT_CHAR, Form::Counted, 0, false},        {SQLT_NCHAR, Form::Counted, 0, false},
    {SQLT_VARCHAR, Form::Variable, 0, false},    {SQLT_NVARCHAR, Form::Variable, 0, false},
    {SQLT_LVARCHAR, Form::Variable, 0, false},   {SQLT_SMALLINT, Form::Fixed, 2, true},
    {SQLT_INTEGER, Form::Fixed, 4, true},        {SQLT_SERIAL, Form::Fixed, 4, true},
    {SQLT_DATE, Form::Fixed, 4, true},           {SQLT_SMALLFLOAT, Form::Fixed, 4, true},
    {SQLT_FLOAT, Form::Fixed, 8, false},         {SQLT_BOOLEAN, Form::Fixed, 1, true},
    {SQLT_DECIMAL, Form::Fixed, TSN_DECSIZE, false}, {SQLT_MONEY, Form::Fixed, TSN_DECSIZE, false},
    {SQLT_DATETIME, Form::Fixed, TSN_DTIMESIZE, false}, {SQLT_INTERVAL, Form::Fixed, TSN_DTIMESIZE, false},
    {SQLT_INT8, Form::Fixed, TSN_INT8SIZE, false}, {SQLT_SERIAL8, Form::Fixed, TSN_INT8SIZE, false},
};

const TypeForm *formOf(int code)
{
    for (const TypeForm &f : kForms) {
        if (f.code == code)
            return &f;
    }
    return nullptr;
}

const mi_typeid *idOf(int code)
{
    static std::array<mi_typeid, SQLT_NTYPES> ids = [] {
        std::array<mi_typeid, SQLT_NTYPES> all{};
        for (int i = 0; i < SQLT_NTYPES; ++i)
            all[static_cast<size_t>(i)].code = i;
        return all;
    }();
    return code >= 0 && code < SQLT_NTYPES ? &ids[static_cast<size_t>(code)] : nullptr;
}

std::unique_ptr<mi_type_desc> build(int code, int sqllen)
{
    auto d = std::make_unique<mi_type_desc>();
    d->id = idOf(code);
    d->name = rtypname(code);
    d->length = -1;
    d->maxLength = sqllen;
    d->precision = 0;
    d->scale = 0;
    d->qualifier = 0;
    d->byValue = false;
    d->lengthWord = sqllen;
    if (const TypeForm *form = formOf(code)) {
        d->byValue = form->byValue;
        d->length = form->form == Form::Fixed ? form->bytes : form->form == Form::Counted ? sqllen : -1;
        d->maxLength = form->form == Form::Fixed ? form->bytes : sqllen;
    }
    if (code == SQLT_DECIMAL || code == SQLT_MONEY) {
        d->precision = (sqllen >> 8) & 0xFF;
        d->scale = sqllen & 0xFF;
    } else if (code == SQLT_DATETIME || code == SQLT_INTERVAL) {
        d->qualifier = sqllen;
        d->precision = TU_LEN(sqllen);
        char qualifier[64] = {};
        const int n = rtudesc(code, sqllen, qualifier);
        if (n > 0)
            d->name.append(" ").append(qualifier, static_cast<size_t>(n));
    } else if (code == SQLT_CHAR || code == SQLT_NCHAR || code == SQLT_VARCHAR || code == SQLT_NVARCHAR) {
        // A VARCHAR's length word holds its maximum in the low byte and its reserve in the next.
        d->precision = code == SQLT_VARCHAR || code == SQLT_NVARCHAR ? (sqllen & 0xFF) : sqllen;
        d->maxLength = d->precision;
    }
    return d;
}

// A type text the server is asked about: letters, digits, '_', blanks, parentheses and commas, as a type
// name with its length, precision or qualifier is written. Anything else could change the statement.
bool plainTypeText(const char *text)
{
    const size_t n = std::strlen(text);
    if (n == 0 || n > 98 || std::isalpha(static_cast<unsigned char>(text[0])) == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) == 0 && c != '_' && c != ' ' && c != '(' && c != ')' && c != ',')
            return false;
    }
    return true;
}

// The type the server gives a NULL cast to text: its descriptor, or nullptr, with the error raised when
// report is set.
const mi_type_desc *askServer(mi_connection *conn, const char *text, bool report)
{
    if (!plainTypeText(text)) {
        if (report)
            miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_typestring_to_typedesc");
        return nullptr;
    }
    const std::string statement = std::string("select null::") + text + " from systables where tabid = 1";
    sqcursor *prepared = sqli_prep(1, "tsnmitypes", statement.c_str(), nullptr, nullptr, -1, 0, 0);
    if (prepared == nullptr) {
        if (report)
            miapi::raiseRuntimeOutcome(conn);
        return nullptr;
    }
    sqlda *described = nullptr;
    const mi_type_desc *found = nullptr;
    bool complex = false;
    if (sqli_describe_stmt(1, prepared, &described, nullptr) >= 0 && described != nullptr && described->sqld == 1) {
        const sqlvar_struct &column = described->sqlvar[0];
        const int code = SQLT_BASETYPE(column.sqltype);
        complex = SQLT_ISCOLLORROW(code);
        if (code != SQLT_NULL && !complex)
            found = miapi::describedType(conn, column);
    } else if (report) {
        miapi::raiseRuntimeOutcome(conn);
    }
    std::free(described);
    sqli_curs_free(1, prepared);
    if (complex)
        found = miapi::fetchedDescriptor(text);
    if (found == nullptr && report)
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_typestring_to_typedesc");
    return found;
}

} // namespace

namespace miapi {

std::string fullTypeText(const mi_type_desc *d)
{
    if (d == nullptr || d->source != nullptr || d->id == nullptr || d->id->complex != nullptr)
        return d != nullptr ? d->name : std::string();
    const int code = d->id->code;
    const int word = d->lengthWord;
    char sizes[32] = {};
    if (code == SQLT_CHAR || code == SQLT_NCHAR) {
        std::snprintf(sizes, sizeof sizes, "(%d)", word);
    } else if (code == SQLT_VARCHAR || code == SQLT_NVARCHAR) {
        // The length word holds the maximum in its low byte and the reserve in the next.
        const int reserve = (word >> 8) & 0xFF;
        if (reserve != 0)
            std::snprintf(sizes, sizeof sizes, "(%d,%d)", word & 0xFF, reserve);
        else
            std::snprintf(sizes, sizeof sizes, "(%d)", word & 0xFF);
    } else if (code == SQLT_DECIMAL || code == SQLT_MONEY) {
        // A scale of 255 is a floating decimal, written with its precision alone.
        if (d->scale != 0xFF)
            std::snprintf(sizes, sizeof sizes, "(%d,%d)", d->precision, d->scale);
        else
            std::snprintf(sizes, sizeof sizes, "(%d)", d->precision);
    }
    return d->name + sizes;
}

const mi_type_desc *handleDescriptor(int extendedId)
{
    struct Handle {
        mi_typeid id;
        mi_type_desc desc;
    };
    static Handle handles[2];
    static const bool made = [] {
        const std::pair<int, const char *> kinds[] = {{kBlobId, "blob"}, {kClobId, "clob"}};
        for (size_t i = 0; i < std::size(handles); ++i) {
            Handle &h = handles[i];
            h.id = mi_typeid{SQLT_UDTFIXED, false, nullptr, kinds[i].first};
            h.desc.name = kinds[i].second;
            h.desc.id = &h.id;
            h.desc.length = static_cast<int>(sizeof(mi_lo));
            h.desc.maxLength = h.desc.length;
            h.desc.lengthWord = h.desc.length;
        }
        return true;
    }();
    (void)made;
    for (const Handle &h : handles) {
        if (h.id.extendedId == extendedId)
            return &h.desc;
    }
    return nullptr;
}

const mi_type_desc *typeDescriptor(int sqltype, int sqllen)
{
    static std::map<std::pair<int, int>, std::unique_ptr<mi_type_desc>> known;
    const int code = SQLT_BASETYPE(sqltype);
    // The server's only fixed binary type of a handle's size is its large-object handle; an INSERT's
    // description does not tell BLOB from CLOB, which bind alike.
    if (code == SQLT_UDTFIXED && sqllen == static_cast<int>(sizeof(mi_lo)))
        return handleDescriptor(kBlobId);
    auto &slot = known[{code, sqllen}];
    if (!slot)
        slot = build(code, sqllen);
    return slot.get();
}

const mi_type_desc *describedType(const mi_connection *conn, const sqlvar_struct &item)
{
    const char *name = item.sqltypename;
    int code = SQLT_BASETYPE(item.sqltype);
    if (code == SQLT_UDTFIXED) {
        if (const mi_type_desc *handle = handleDescriptor(static_cast<int>(item.sqlxid)))
            return handle;
    }
    if ((item.sqltype & SQLT_DISTINCT) == 0 || name == nullptr || *name == '\0')
        return typeDescriptor(code, item.sqllen);
    if (code == SQLT_UDTVAR)
        code = item.sqlsourcetype;
    struct Distinct {
        mi_typeid id;
        mi_type_desc desc;
    };
    // Each database numbers its own types, so a distinct type is known by its server and database as well
    // as by its name and number: same-named types of two databases are two types.
    static std::map<std::tuple<std::string, std::string, int, int, int>, std::unique_ptr<Distinct>> known;
    const std::string database = conn->target.substr(0, conn->target.find('@'));
    auto &slot = known[{conn->server + "@" + database, name, item.sqlxid, code, item.sqllen}];
    if (!slot) {
        const mi_type_desc *source = typeDescriptor(code, item.sqllen);
        slot = std::make_unique<Distinct>(Distinct{mi_typeid{code, true}, *source});
        slot->desc.name = name;
        slot->desc.id = &slot->id;
        slot->desc.source = source;
    }
    return &slot->desc;
}

const mi_type_desc *namedDescriptor(mi_connection *conn, const char *text, bool report)
{
    // The server is asked once for each collection or row type text; other types (a distinct type may be
    // dropped) are asked each time.
    static std::map<std::string, const mi_type_desc *> named;
    if (text == nullptr) {
        if (report)
            raiseError(conn, errnum::kClientApiBadArgument, "mi_typestring_to_typedesc");
        return nullptr;
    }
    if (auto known = named.find(text); known != named.end())
        return known->second;
    const mi_type_desc *found = askServer(conn, text, report);
    if (found != nullptr && found->typeinfo != nullptr)
        named.emplace(text, found);
    return found;
}

} // namespace miapi

extern "C" {

mi_type_desc *mi_typestring_to_typedesc(mi_connection *conn, const char *text)
{
    if (miapi::refused("mi_typestring_to_typedesc", conn) || !miapi::enter(conn, "mi_typestring_to_typedesc"))
        return nullptr;
    return const_cast<mi_type_desc *>(miapi::namedDescriptor(conn, text, true));
}

// A lookup that finds nothing is no error: a text the server knows no type for answers NULL without an
// event, so comparing types (which looks up their ids by name) leaves the callbacks and the last error alone.
mi_typeid *mi_typestring_to_id(mi_connection *conn, const char *text)
{
    if (miapi::refused("mi_typestring_to_id", conn) || !miapi::enter(conn, "mi_typestring_to_id") || text == nullptr)
        return nullptr;
    const mi_type_desc *d = miapi::namedDescriptor(conn, text, false);
    return d != nullptr ? const_cast<mi_typeid *>(d->id) : nullptr;
}

mi_type_desc *mi_type_typedesc(mi_connection *, mi_typeid *id)
{
    if (id == nullptr)
        return nullptr;
    return const_cast<mi_type_desc *>(id->complex != nullptr ? id->complex : miapi::typeDescriptor(id->code, 0));
}

char *mi_type_typename(mi_type_desc *d) { return d != nullptr ? d->name.data() : nullptr; }
mi_typeid *mi_typedesc_typeid(mi_type_desc *d) { return d != nullptr ? const_cast<mi_typeid *>(d->id) : nullptr; }

int mi_typeid_equals(mi_typeid *a, mi_typeid *b)
{
    return a != nullptr && b != nullptr
                   && (a == b || (a->code == b->code && !a->distinct && !b->distinct && a->complex == b->complex
                                  && a->extendedId == b->extendedId))
               ? 1
               : 0;
}
// The engine keeps no constructed types; collections and rows are the complex types it describes.
int mi_typeid_is_distinct(mi_typeid *id) { return id != nullptr && id->distinct ? 1 : 0; }
int mi_typeid_is_row(mi_typeid *id) { return id != nullptr && id->code == SQLT_ROW ? 1 : 0; }
int mi_typeid_is_set(mi_typeid *id) { return id != nullptr && id->code == SQLT_SET ? 1 : 0; }
int mi_typeid_is_multiset(mi_typeid *id) { return id != nullptr && id->code == SQLT_MULTISET ? 1 : 0; }
int mi_typeid_is_list(mi_typeid *id) { return id != nullptr && id->code == SQLT_LIST ? 1 : 0; }
int mi_typeid_is_collection(mi_typeid *id) { return id != nullptr && SQLT_ISCOLL(id->code) ? 1 : 0; }
int mi_typeid_is_constructor(mi_typeid *) { return 0; }
int mi_typeid_is_complex(mi_typeid *id) { return id != nullptr && SQLT_ISCOLLORROW(id->code) ? 1 : 0; }

mi_type_desc *mi_get_type_source_type(mi_type_desc *d)
{
    return d != nullptr ? const_cast<mi_type_desc *>(d->source) : nullptr;
}
mi_row_desc *mi_get_row_desc_from_type_desc(mi_type_desc *d) { return d != nullptr ? d->fields.get() : nullptr; }
mi_type_desc *mi_type_element_typedesc(mi_type_desc *d)
{
    return d != nullptr ? const_cast<mi_type_desc *>(d->element) : nullptr;
}
mi_type_desc *mi_type_constructor_typedesc(mi_type_desc *) { return nullptr; }

int mi_type_maxlength(mi_type_desc *d) { return d != nullptr ? d->maxLength : -1; }
int mi_type_length(mi_type_desc *d) { return d != nullptr ? d->length : -1; }
int mi_type_precision(mi_type_desc *d) { return d != nullptr ? d->precision : -1; }
int mi_type_scale(mi_type_desc *d) { return d != nullptr ? d->scale : -1; }
int mi_type_qualifier(mi_type_desc *d) { return d != nullptr ? d->qualifier : -1; }
int mi_type_byvalue(mi_type_desc *d) { return d != nullptr && d->byValue ? 1 : 0; }

int mi_column_count(mi_row_desc *r) { return r != nullptr ? static_cast<int>(r->types.size()) : -1; }

mi_type_desc *mi_column_typedesc(mi_row_desc *r, int i)
{
    if (r == nullptr || i < 0 || static_cast<size_t>(i) >= r->types.size())
        return nullptr;
    return const_cast<mi_type_desc *>(r->types[static_cast<size_t>(i)]);
}

char *mi_column_name(mi_row_desc *r, int i)
{
    if (r == nullptr || i < 0 || static_cast<size_t>(i) >= r->names.size())
        return nullptr;
    return r->names[static_cast<size_t>(i)].data();
}

} // extern "C"
