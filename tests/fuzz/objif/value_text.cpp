// Fuzz target of the C++ interface's value text readers (FromPrintable): the first byte picks a value
// class, the rest is the text, on a heap copy of exactly its size. A text taken must print as a text
// that is taken again and prints the same; a text refused must leave the value as it was. Any bytes
// must be read without a crash or a read beyond the text. A row (of an integer, a character and a nested
// row column) taken from text then makes its columns from their parts of the text and prints them. The
// collections (a SET of integers, a LIST of rows, a MULTISET of SETs) work on a client-API connection
// record that is never opened, since their elements live in the client's own collections; one taken from
// text is also written back into its collection, opened and walked.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "datetime.h"
#include "genlib/coll_model.h"
#include "it.h"
#include "objif/public/itfactory.h"
#include "objif/values/rawdataimpl.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/types.h"

namespace {

struct ValueClass {
    const char *typeName;
    long size;
    int qualifier; // of a datetime or interval: its value starts as zero in that qualifier
};

// The classes reached through the registry by the server type names they serve.
constexpr ValueClass kClasses[] = {
    {"opaque_thing", 4, 0},
    {"integer", 4, 0},
    {"boolean", 1, 0},
    {"float", 8, 0},
    {"text", 4, 0},
    {"int8", 12, 0},
    {"decimal", 22, 0},
    {"money", 22, 0},
    {"date", 4, 0},
    {"datetime", 24, TU_DTENCODE(TU_YEAR, TU_F5)},
    {"interval", 24, TU_IENCODE(5, TU_DAY, TU_F5)},
    {"interval", 24, TU_IENCODE(4, TU_YEAR, TU_MONTH)},
    {"row", 8, 0},
    {"set", 0, 0},
    {"list", 0, 1},
    {"multiset", 0, 2},
};

// The collection types, by the qualifier word of their class above.
const mi_type_desc *collectionType(int which)
{
    using collmodel::Type;
    static const mi_type_desc *types[3] = {};
    if (types[which] == nullptr) {
        const Type integer{SQLT_INTEGER, {}};
        const Type row{SQLT_ROW, {integer, Type{SQLT_VARCHAR, {}}}};
        const Type shapes[] = {
            Type{SQLT_SET, {integer}},
            Type{SQLT_LIST, {row}},
            Type{SQLT_MULTISET, {Type{SQLT_SET, {integer}}}},
        };
        coll_typeinfo *ti = collmodel::typeinfoOf(shapes[which]);
        types[which] = miapi::complexDescriptor(ti);
        std::free(ti);
    }
    return types[which];
}

std::string printed(ITValue *v)
{
    const ITString &s = v->Printable();
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// The row type of the row class: (n integer, t char(8), inner row(d date)).
ITTypeInfo rowType(const ITConnection &connection)
{
    ITTypeInfo date(connection, "date", 4, -1, -1, -1, 1);
    ITTypeInfo *innerColumns[] = {&date};
    const ITString innerNames[] = {"d"};
    ITTypeInfo inner(connection, "row", 1, innerColumns, innerNames);
    ITTypeInfo integer(connection, "integer", 4, -1, -1, -1, 1);
    ITTypeInfo text(connection, "char", 8, 8, -1, -1, 0);
    ITTypeInfo *columns[] = {&integer, &text, &inner};
    const ITString names[] = {"n", "t", "inner"};
    return ITTypeInfo(connection, "row", 3, columns, names);
}

// A row taken from text makes each column from its part and prints the columns.
void makeColumns(ITValue *value)
{
    void *found = nullptr;
    if (value->QueryInterface(ITRowIID, &found) == 0)
        return;
    auto *row = static_cast<ITRow *>(found);
    for (long i = 0; i < row->NumColumns(); ++i) {
        if (ITValue *column = row->Column(i))
            column->Release();
    }
    printed(value);
    row->Release();
}

// A collection taken from text is written back into its collection, then read and walked.
void walkCollection(ITValue *value)
{
    void *found = nullptr;
    if (value->QueryInterface(ITSetIID, &found) == 0)
        return;
    auto *set = static_cast<ITSet *>(found);
    if (set->Close() == 1 && set->Open() == 1) {
        for (ITValue *v = set->Fetch(nullptr, ITPositionFirst, 0); v != nullptr; v = set->Fetch(nullptr, ITPositionNext, 0)) {
            printed(v);
            v->Release();
        }
        set->Close();
    }
    set->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const ValueClass &chosen = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    const size_t n = strnlen(reinterpret_cast<const char *>(data + 1), size - 1);
    std::unique_ptr<char[]> exact(new char[n + 1]);
    std::memcpy(exact.get(), data + 1, n);
    exact[n] = '\0';

    const bool isRow = std::strcmp(chosen.typeName, "row") == 0;
    const bool isCollection = chosen.size == 0;
    // One never opened record for the process: the collections need a client-API connection to work on.
    static mi_connection *record = miapi::newConnection(nullptr, nullptr, nullptr, nullptr);
    ITConnection connection = isCollection ? ITConnection(record) : ITConnection();
    const ITTypeInfo type = isRow          ? rowType(connection)
                            : isCollection ? ITTypeInfo(connection, const_cast<mi_type_desc *>(collectionType(chosen.qualifier)))
                                           : ITTypeInfo(connection, chosen.typeName, chosen.size, -1, -1, -1, 0);
    alignas(8) unsigned char start[32] = {1, 2, 3, 4};
    if (chosen.qualifier != 0 && !isCollection) {
        dtime_t zero{};
        zero.dt_qual = static_cast<int16_t>(chosen.qualifier);
        std::memcpy(start, &zero, sizeof zero);
    }
    ITMVDesc desc{chosen.size, &connection, isCollection ? 1 : 0, isRow || isCollection ? nullptr : start, &type,
                  nullptr, nullptr, nullptr};
    ITValue *value = ITFactoryList::DatumToValue(desc);
    if (value == nullptr)
        __builtin_trap();
    const std::string before = printed(value);
    if (value->FromPrintable(ITString(exact.get())) == 1) {
        const std::string first = printed(value);
        if (value->FromPrintable(ITString(first.c_str())) != 1 || printed(value) != first)
            __builtin_trap();
        if (isRow)
            makeColumns(value);
        if (isCollection)
            walkCollection(value);
    } else if (printed(value) != before) {
        __builtin_trap();
    }
    value->Release();
    return 0;
}
