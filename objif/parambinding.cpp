// Binding parameter values: each value's bytes, length, NULL flag and type text as the client API takes
// them in binary form, with the few types whose value object keeps a wider form converted.
#include <cstdio>
#include <new>

#include "objif/connectedimpl.h"
#include "objif/ittypeinfo.h"

namespace {

// Kinds of value whose object holds a wider number than the client API's binary form.
enum class Narrowing { None, SmallFloat, SmallInt, Boolean };

struct NarrowedType {
    const char *name;
    Narrowing kind;
};

// A type not listed here is bound with its value's own bytes, because narrowingOf then answers
// None.
constexpr NarrowedType kNarrowedTypes[] = {
    {"smallfloat", Narrowing::SmallFloat},
    {"real", Narrowing::SmallFloat},
    {"smallint", Narrowing::SmallInt},
    {"boolean", Narrowing::Boolean},
};

Narrowing narrowingOf(const ITString &type)
{
    for (const NarrowedType &t : kNarrowedTypes) {
        if (type.EqualNoCase(t.name))
            return t.kind;
    }
    return Narrowing::None;
}

} // namespace

// Sizes every array up front, since Bind stores pointers into converted and typeTexts that later
// growth would leave dangling.
bool ITParamBinding::Allocate(int count)
{
    // A negative count becomes zero entries, and Bind then refuses every value.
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

// Entries fill in call order. bound advances only on success, so the slot of a failed call is
// overwritten by the next one.
bool ITParamBinding::Bind(ITValue *v, bool formatNChar)
{
    const size_t i = bound;
    if (v == nullptr || i >= values.size())
        return false;
    const ITTypeInfo &type = v->TypeOf();
    const ITString &name = type.Name();
    const bool isChar = name.EqualNoCase("char") != 0;
    if (isChar || (formatNChar && name.EqualNoCase("nchar") != 0)) {
        // Large enough for a 64-bit size: "nchar(" takes 6, the number at most 20, then ")" and
        // the terminator, 28 bytes in all.
        char text[32];
        std::snprintf(text, sizeof text, isChar ? "char(%ld)" : "nchar(%ld)", type.Size());
        typeTexts[i] = text;
        types[i] = typeTexts[i].data();
    } else {
        // Borrows the type's own name text, which must therefore last until the run is over.
        types[i] = const_cast<char *>(name.Data() != nullptr ? name.Data() : "");
    }
    nulls[i] = v->IsNull() != 0 ? 1 : 0;
    // A NULL still carries its type text, set above, but needs no ITDatum.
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
    switch (narrowingOf(name)) {
    case Narrowing::SmallFloat:
        c.smallFloat = static_cast<float>(*static_cast<const double *>(d->Data()));
        values[i] = &c.smallFloat;
        lengths[i] = sizeof c.smallFloat;
        break;
    case Narrowing::SmallInt:
        c.smallInt = static_cast<short>(*static_cast<const int *>(d->Data()));
        values[i] = &c.smallInt;
        lengths[i] = sizeof c.smallInt;
        break;
    case Narrowing::Boolean:
        // Any nonzero int becomes 1, so 256 does not turn into a zero byte.
        c.boolean = *static_cast<const int *>(d->Data()) != 0 ? 1 : 0;
        values[i] = &c.boolean;
        lengths[i] = 1;
        break;
    case Narrowing::None:
        // Not copied: the entry points at the value's own data.
        values[i] = d->Data();
        lengths[i] = static_cast<int>(d->DataLength());
        break;
    }
    // Drops only the reference QueryInterface gave; the caller must keep v alive while the entry
    // is in use.
    d->Release();
    bound = i + 1;
    return true;
}
