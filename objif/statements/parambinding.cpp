// Binding parameter values: each value's bytes, length, NULL flag and type text as the client API takes
// them in binary form, with the few types whose value object keeps a wider form converted.
#include <cstdio>
#include <new>

#include "objif/statements/connectedimpl.h"
#include "objif/public/ittypeinfo.h"
#include "objif/values/valueimpl.h"

namespace {

// Types whose binding differs from passing the value object's data under its type name: character types
// are named with their length, and a few value objects keep a wider number than the client API's form.
enum class Rule { Plain, Char, NChar, SmallFloat, SmallInt, Boolean };

struct TypeRule {
    const char *name;
    Rule rule;
};

constexpr TypeRule kTypeRules[] = {
    {"char", Rule::Char},         {"nchar", Rule::NChar},       {"smallfloat", Rule::SmallFloat},
    {"real", Rule::SmallFloat},   {"smallint", Rule::SmallInt}, {"boolean", Rule::Boolean},
};

// Type names are the server's, in ASCII: compared without the locale, as this runs for every value of
// every run.
bool sameName(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

Rule ruleOf(const ITString &type)
{
    if (type.Data() == nullptr)
        return Rule::Plain;
    for (const TypeRule &t : kTypeRules) {
        if (sameName(type.Data(), t.name))
            return t.rule;
    }
    return Rule::Plain;
}

} // namespace

bool ITParamBinding::Allocate(int count)
{
    const auto n = static_cast<size_t>(count > 0 ? count : 0);
    try {
        values.assign(n, nullptr);
        lengths.assign(n, 0);
        nulls.assign(n, 0);
        types.assign(n, nullptr);
        converted.assign(n, Converted{});
        typeTexts.assign(n, std::string());
    } catch (const std::bad_alloc &) {
        return false;
    }
    bound = 0;
    return true;
}

bool ITParamBinding::Bind(ITValue *v, bool formatNChar)
{
    const size_t i = bound;
    if (v == nullptr || i >= values.size())
        return false;
    // A value whose last setting was refused holds nothing the program gave: sent, it would store NULL or
    // what it held before while the run said success.
    void *refused = nullptr;
    if (v->QueryInterface(ITRefusedValueIID, &refused) != 0) {
        static_cast<ITValue *>(refused)->Release();
        return false;
    }
    const ITTypeInfo &type = v->TypeOf();
    // A value under the placeholder of a type the server did not know could be given no value: sent, it
    // would store NULL where the program meant something else.
    if (type.IsSimple() == 0 && type.IsRow() == 0 && type.IsCollection() == 0 && type.IsConstructed() == 0)
        return false;
    const ITString &name = type.Name();
    const Rule rule = ruleOf(name);
    if (rule == Rule::Char || (formatNChar && rule == Rule::NChar)) {
        char text[32];
        std::snprintf(text, sizeof text, rule == Rule::Char ? "char(%ld)" : "nchar(%ld)", type.Size());
        typeTexts[i] = text;
        types[i] = typeTexts[i].data();
    } else {
        types[i] = const_cast<char *>(name.Data() != nullptr ? name.Data() : "");
    }
    nulls[i] = v->IsNull() != 0 ? 1 : 0;
    if (nulls[i] != 0) {
        values[i] = nullptr;
        lengths[i] = 0;
        bound = i + 1;
        return true;
    }
    ITDatum *d = nullptr;
    if (v->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)) == 0 || d == nullptr)
        return false;
    Converted &c = converted[i];
    switch (rule) {
    case Rule::SmallFloat:
        c.smallFloat = static_cast<float>(*static_cast<const double *>(d->Data()));
        values[i] = &c.smallFloat;
        lengths[i] = sizeof c.smallFloat;
        break;
    case Rule::SmallInt:
        c.smallInt = static_cast<short>(*static_cast<const int *>(d->Data()));
        values[i] = &c.smallInt;
        lengths[i] = sizeof c.smallInt;
        break;
    case Rule::Boolean:
        c.boolean = *static_cast<const int *>(d->Data()) != 0 ? 1 : 0;
        values[i] = &c.boolean;
        lengths[i] = 1;
        break;
    case Rule::Plain:
    case Rule::Char:
    case Rule::NChar:
        values[i] = d->Data();
        lengths[i] = static_cast<int>(d->DataLength());
        break;
    }
    d->Release();
    bound = i + 1;
    return true;
}
