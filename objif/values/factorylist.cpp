// The value-factory registry: one table of type names and the factory entries that serve them, indexed
// once by Init.
#include "objif/public/itfactory.h"
#include "objif/public/ittypeinfo.h"
#include "objif/public/itvalue.h"
#include "objif/largeobjects/lovalimpl.h"
#include "objif/values/rawdataimpl.h"
#include "objif/rows/rowvalimpl.h"
#include "objif/values/scalarvalues.h"
#include "objif/rows/setvalimpl.h"
#include "objif/types/typeinfoimpl.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct FactoryEntry {
    const char *typeName;
    ITMakeValue make;
};

// The value classes add their rows here.
const FactoryEntry kFactories[] = {
    {ITRawDataImpl::UnknownFactoryName, ITRawDataImpl::MakeValue},
    {"char", ITStringValImpl::MakeValue},
    {"nchar", ITStringValImpl::MakeValue},
    {"varchar", ITStringValImpl::MakeValue},
    {"nvarchar", ITStringValImpl::MakeValue},
    {"lvarchar", ITStringValImpl::MakeValue},
    {"text", ITStringValImpl::MakeValue},
    {"smallint", ITIntegerValImpl::MakeValue},
    {"integer", ITIntegerValImpl::MakeValue},
    {"serial", ITIntegerValImpl::MakeValue},
    {"boolean", ITIntegerValImpl::MakeValue},
    {"int8", ITInt8ValImpl::MakeValue},
    {"serial8", ITInt8ValImpl::MakeValue},
    {"date", ITDateValImpl::MakeValue},
    {"datetime", ITDateTimeValImpl::MakeValue},
    {"interval", ITIntervalValImpl::MakeValue},
    {"decimal", ITNumericValImpl::MakeValue},
    {"money", ITMoneyValImpl::MakeValue},
    {"smallfloat", ITDoubleValImpl::MakeValue},
    {"float", ITDoubleValImpl::MakeValue},
    {"blob", ITLargeObjectValImpl::MakeValue},
    {"clob", ITLargeObjectValImpl::MakeValue},
    {"row", ITRowValImpl::MakeValue},
    {"set", ITSetValImpl::MakeValue},
    {"multiset", ITSetValImpl::MakeValue},
    {"list", ITSetValImpl::MakeValue},
};

// A static inside the function is built on first use, so a lookup made while other globals are
// still being constructed finds a live map.
std::unordered_map<std::string, ITMakeValue> &index()
{
    static std::unordered_map<std::string, ITMakeValue> byName;
    return byName;
}

std::once_flag indexed;

} // namespace

// Callers arriving together wait until the table is filled. The map is not changed afterwards,
// which is why Find reads it without a lock. With a repeated name, emplace would keep the earlier
// row.
void ITFactoryList::Init()
{
    std::call_once(indexed, [] {
        for (const FactoryEntry &entry : kFactories)
            index().emplace(entry.typeName, entry.make);
    });
}

// Calls Init itself, so no caller has to do it first. Names match exactly, letter case included.
// The null test must come before the lookup, which builds a std::string from the pointer.
ITMakeValue ITFactoryList::Find(const char *typeName)
{
    Init();
    if (typeName == nullptr)
        return nullptr;
    const auto found = index().find(typeName);
    return found != index().end() ? found->second : nullptr;
}

ITValue *ITFactoryList::DatumToValue(ITMVDesc &desc)
{
    if (desc.vf_typedesc == nullptr || desc.vf_connection == nullptr)
        return nullptr;
    auto *described = static_cast<ITTypeInfoImpl *>(ITImpl::GetImpl(*desc.vf_typedesc));
    if (described != nullptr) {
        // The factory found for a type is remembered on its type object, so the search below is
        // normally done once per type. Relaxed order is enough: the function pointer stands alone,
        // and threads racing here work out the same one from the same fixed table.
        if (const ITMakeValue known = described->factory.load(std::memory_order_relaxed))
            return known(&desc);
    }
    ITMakeValue make = nullptr;
    // A distinct type without a class of its own is served as its source type is.
    // Collections are served by their kind word and rows by "row", whatever their elements or fields.
    for (const ITTypeInfo *type = desc.vf_typedesc; make == nullptr && type != nullptr; type = type->Source()) {
        make = Find(type->IsCollection() != 0 ? type->Quality().Data() : type->IsRow() != 0 ? "row" : type->Name().Data());
        // A collection is decided by its kind word alone, so its source is not tried even if that
        // word is not found.
        if (type->IsCollection())
            break;
    }
    // The table holds a row for this name, so make is not null from here on and can be called
    // unchecked. The fallback is remembered like any other answer.
    if (make == nullptr)
        make = Find(ITRawDataImpl::UnknownFactoryName);
    if (described != nullptr)
        described->factory.store(make, std::memory_order_relaxed);
    return make(&desc);
}
