// The value-factory registry: one table of type names and the factory entries that serve them, indexed
// once by Init.
#include "objif/itfactory.h"

#include <array>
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
constexpr std::array<FactoryEntry, 0> kFactories{};

std::unordered_map<std::string, ITMakeValue> &index()
{
    static std::unordered_map<std::string, ITMakeValue> byName;
    return byName;
}

std::once_flag indexed;

} // namespace

void ITFactoryList::Init()
{
    std::call_once(indexed, [] {
        for (const FactoryEntry &entry : kFactories)
            index().emplace(entry.typeName, entry.make);
    });
}

ITMakeValue ITFactoryList::Find(const char *typeName)
{
    Init();
    if (typeName == nullptr)
        return nullptr;
    const auto found = index().find(typeName);
    return found != index().end() ? found->second : nullptr;
}
