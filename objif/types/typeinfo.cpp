// The descriptions of server types: sameness and compatibility, columns of a row type, and the making of
// a description from a client-API descriptor, from a source type, or by name from the server.
#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/types/typeinfoimpl.h"

namespace {

// A type text sent to the server is at most this long, with its terminator.
constexpr size_t kTypeText = 99;

// Works from a const connection by way of its implementation object. The result is null when the
// handle has no implementation, and may be null otherwise too, so MiTypeId tests it before calling
// the client API.
mi_connection *clientConnection(const ITConnection &connection)
{
    auto *impl = static_cast<ITConnectionImpl *>(ITImpl::GetImpl(connection));
    return impl != nullptr ? impl->GetConn() : nullptr;
}

// A datetime or interval name carries its qualifier in the descriptor; the description names the type
// alone.
ITString simpleName(const char *name)
{
    // strstr must not be given a null pointer, so a missing name leaves here as the null string.
    if (name == nullptr)
        return ITString::Null;
    // The word is looked for inside the name because the qualifier follows it: "datetime year to
    // second" becomes "datetime". Other names pass through unchanged.
    if (std::strstr(name, "datetime") != nullptr)
        return "datetime";
    if (std::strstr(name, "interval") != nullptr)
        return "interval";
    return name;
}

// The names simpleName leaves a datetime or interval description: without a qualifier they name no type
// the server can give, so asking it (two round trips at every comparison) could only fail.
bool namesNoServerType(const ITString &name)
{
    return name.Equal("datetime") || name.Equal("interval");
}

} // namespace

// A null id is allowed: MiTypeId then looks it up from the name when it is first needed. The id is
// kept as a pointer, not copied. The source stays null until SetSource is called, and that is what
// makes IsDistinct answer 0 for an ordinary type.
ITTypeInfoImpl::ITTypeInfoImpl(const ITConnection &of, const ITString &named, const mi_typeid *id)
    : typeId(id), typeName(named), typeConnection(of)
{
}

ITTypeInfoImpl::~ITTypeInfoImpl()
{
    // The source handle was allocated by SetSource and belongs to this description; for a type
    // without a source this deletes null, which does nothing.
    delete source;
}

// Gives the id from construction if there was one, otherwise asks the server by name and keeps the
// answer. It can therefore cost a round trip, and callers must accept null.
const mi_typeid *ITTypeInfoImpl::MiTypeId()
{
    // All four conditions guard the call: no id yet, an open connection, a name to send, and a
    // name the server could resolve. A lookup that yields null leaves typeId null, so a later call
    // tries again.
    if (typeId == nullptr && typeConnection.IsOpen() && typeName.Data() != nullptr && !namesNoServerType(typeName)) {
        if (mi_connection *conn = clientConnection(typeConnection))
            typeId = mi_typestring_to_id(conn, typeName.Data());
    }
    return typeId;
}

// Tests run from cheapest to dearest: the same object, then connection stamp and name, then type
// ids, which may have to be fetched from the server.
int ITTypeInfoImpl::SameType(ITTypeInfoImpl *other)
{
    if (other == nullptr)
        return 0;
    if (other == this)
        return 1;
    // Equal names count only under equal stamps, since the same name on another connection's
    // server may be another type.
    if (typeConnection.GetStamp().Equal(other->typeConnection.GetStamp()) && typeName.Equal(other->typeName))
        return 1;
    // Reached when names or stamps differ. Each side resolves its id over its own connection.
    const mi_typeid *mine = MiTypeId();
    const mi_typeid *theirs = other->MiTypeId();
    // A missing id on either side means "not the same", so two unresolved types never match here.
    // The casts are there because mi_typeid_equals takes non-const pointers.
    return mine != nullptr && theirs != nullptr &&
                   mi_typeid_equals(const_cast<mi_typeid *>(mine), const_cast<mi_typeid *>(theirs)) != 0
               ? 1
               : 0;
}

// Every path returns a new description, never null, so the handle built on it can be queried even
// after a failure; a placeholder then answers 0 to each kind test.
ITTypeInfoImpl *ITTypeInfoImpl::FromServer(ITConnection &connection, const ITString &name, long precision, long scale,
                                           long qualifier)
{
    if (!connection.IsOpen()) {
        connection.DispatchError(errnum::kObjNotOpen);
        return new ITTypeInfoImpl(connection, ITString::Null, nullptr);
    }
    mi_connection *conn = connection.GetConn();
    // The connection reports itself open but yields no client-API connection. The event is the
    // same as for a closed one, but the placeholder is named "(invalid)" instead of having a null
    // name.
    if (conn == nullptr) {
        connection.DispatchError(errnum::kObjNotOpen);
        return new ITTypeInfoImpl(connection, "(invalid)", nullptr);
    }
    // written starts at -1 so that a null name, which skips the formatting, fails the fits test
    // below. For "char" the length becomes part of the text: precision 20 gives "char(20)".
    char text[kTypeText] = {};
    int written = -1;
    if (name.Data() != nullptr)
        written = name.EqualNoCase("char") ? std::snprintf(text, sizeof text, "char(%ld)", precision)
                                          : std::snprintf(text, sizeof text, "%s", name.Data());
    // A name too long for a type text is not cut into another type's name, and no name is not asked
    // about: the client API is given it as it stands and refuses it as it refuses a text the server does
    // not know, with the same event.
    const bool fits = written >= 0 && static_cast<size_t>(written) < sizeof text;
    // snprintf returns the length it needed, not the length it stored. A name of 98 characters
    // fits the 99 bytes; one of 99 returns 99, fails the test and is passed whole from name.
    mi_type_desc *descriptor = mi_typestring_to_typedesc(conn, fits ? text : name.Data());
    // The placeholder keeps the requested name, so it can still be reported and compared by name.
    if (descriptor == nullptr)
        return new ITTypeInfoImpl(connection, name, nullptr);
    return FromTypeDesc(connection, descriptor, precision, scale, qualifier);
}

// Picks the class by testing the type id, with distinct first, so that a distinct type is
// described through its source whatever kind that source has. Member, column and source types come
// back through here by way of the ITTypeInfo constructor, which handles nested types to any depth.
ITTypeInfoImpl *ITTypeInfoImpl::FromTypeDesc(const ITConnection &connection, mi_type_desc *descriptor,
                                             long precision, long scale, long qualifier)
{
    // Without a descriptor there is nothing to describe: a placeholder, which is compatible with nothing.
    if (descriptor == nullptr)
        return new ITTypeInfoImpl(connection, ITString::Null, nullptr);
    const char *name = mi_type_typename(descriptor);
    mi_typeid *id = mi_typedesc_typeid(descriptor);
    if (mi_typeid_is_distinct(id)) {
        // A source that is itself distinct is unwound one level per call. Size, precision and the
        // rest are then taken from the source, not from the arguments.
        const ITTypeInfo source(connection, mi_get_type_source_type(descriptor));
        return FromSourceTypeInfo(connection, name, source, id);
    }
    if (mi_typeid_is_row(id)) {
        if (mi_row_desc *row = mi_get_row_desc_from_type_desc(descriptor))
            return new ITTypeInfoImplRow(connection, name, row, id);
        // Without a row descriptor the columns are unknown; the placeholder still has name and id,
        // so SameType works while IsRow answers 0.
        return new ITTypeInfoImpl(connection, name, id);
    }
    if (mi_typeid_is_collection(id)) {
        // Stays null for a collection that is none of the three kinds; such a type gets a
        // placeholder below, because a collection description needs both a quality and a member
        // type.
        const char *quality = mi_typeid_is_set(id)        ? "set"
                              : mi_typeid_is_multiset(id) ? "multiset"
                              : mi_typeid_is_list(id)     ? "list"
                                                          : nullptr;
        mi_type_desc *element = mi_type_element_typedesc(descriptor);
        if (quality == nullptr || element == nullptr)
            return new ITTypeInfoImpl(connection, name, id);
        return new ITTypeInfoImplColl(connection, name, quality, ITTypeInfo(connection, element), id);
    }
    if (mi_typeid_is_constructor(id)) {
        mi_type_desc *constructor = mi_type_constructor_typedesc(descriptor);
        mi_type_desc *element = mi_type_element_typedesc(descriptor);
        // If either part is missing, control falls through to the tests below rather than
        // returning.
        if (constructor != nullptr && element != nullptr)
            return new ITTypeInfoImplCons(connection, name, ITTypeInfo(connection, constructor),
                                          ITTypeInfo(connection, element), id);
    }
    // A complex type that found no description above stops here, so that it is not described as a
    // simple one.
    if (mi_typeid_is_complex(id))
        return new ITTypeInfoImpl(connection, name, id);
    const ITString simple = simpleName(name);
    // Char takes its size from the maximum length, the others from the type length. A size of -1
    // is what Variable reports as variable length.
    const long size = simple.EqualNoCase("char") ? mi_type_maxlength(descriptor) : mi_type_length(descriptor);
    // Each number is chosen on its own: precision 10 with scale -1 keeps the 10 and reads the
    // scale from the descriptor.
    return new ITTypeInfoImplSimple(connection, simple, size, precision != -1 ? precision : mi_type_precision(descriptor),
                                    scale != -1 ? scale : mi_type_scale(descriptor),
                                    qualifier != -1 ? qualifier : mi_type_qualifier(descriptor),
                                    mi_type_byvalue(descriptor), id);
}

// Builds a description of the same kind as source, under the new name and id, by copying what
// source answers; attaching the source afterwards makes it distinct.
ITTypeInfoImpl *ITTypeInfoImpl::FromSourceTypeInfo(const ITConnection &connection, const ITString &name,
                                                   const ITTypeInfo &source, const mi_typeid *id)
{
    ITTypeInfoImpl *made;
    if (source.IsSimple()) {
        made = new ITTypeInfoImplSimple(connection, name, source.Size(), source.Precision(), source.Scale(),
                                        source.Qualifier(), source.ByValue(), id);
    } else if (source.IsCollection() && source.MemberType() != nullptr) {
        made = new ITTypeInfoImplColl(connection, name, source.Quality(), *source.MemberType(), id);
    } else if (source.IsConstructed() && source.ConstructorType() != nullptr && source.MemberType() != nullptr) {
        made = new ITTypeInfoImplCons(connection, name, *source.ConstructorType(), *source.MemberType(), id);
    } else if (source.IsRow()) {
        const long count = source.ColumnCount();
        // A negative count would turn into a huge size_t, so it is clamped to 0 first.
        std::vector<ITTypeInfo *> types(static_cast<size_t>(count > 0 ? count : 0));
        std::vector<ITString> names(types.size());
        for (long i = 0; i < count; ++i) {
            // The cast only satisfies the parameter type: the row constructor copies from these
            // pointers and does not change or keep them. They still belong to source.
            types[static_cast<size_t>(i)] = const_cast<ITTypeInfo *>(source.ColumnType(i));
            names[static_cast<size_t>(i)] = source.ColumnName(i);
        }
        made = new ITTypeInfoImplRow(connection, name, count, types.data(), names.data(), id);
    } else {
        // A source of no kind: a description that knows only its name and source.
        made = new ITTypeInfoImpl(connection, name, id);
    }
    // SetSource overwrites its pointer without deleting an earlier one, so it must run once per
    // description.
    made->SetSource(source);
    return made;
}

ITTypeInfoImplSimple::ITTypeInfoImplSimple(const ITConnection &connection, const ITString &name, long sizeOf,
                                           long precisionOf, long scaleOf, long qualifierOf, int byValueOf,
                                           const mi_typeid *id)
    : ITTypeInfoImpl(connection, name, id), size(sizeOf), precision(precisionOf), scale(scaleOf),
      qualifier(qualifierOf), byValue(byValueOf)
{
}

ITTypeInfoImplRow::ITTypeInfoImplRow(const ITConnection &connection, const ITString &name, long count,
                                     ITTypeInfo *const *columnTypes, const ITString *columnNames, const mi_typeid *id)
    : ITTypeInfoImpl(connection, name, id)
{
    // A count of 0 or less adds no columns, and ColumnCount is then 0. Both vectors grow together,
    // so one index serves types and names.
    for (long i = 0; i < count; ++i) {
        // A missing column type is kept as a handle without a description rather than dropped, so that
        // the positions of the others stay.
        const ITTypeInfo *column = columnTypes != nullptr ? columnTypes[i] : nullptr;
        // The cast selects the constructor that makes a handle without a description; a bare
        // nullptr would fit several constructors.
        types.push_back(std::make_unique<ITTypeInfo>(column != nullptr ? *column
                                                                       : ITTypeInfo(static_cast<mi_type_desc *>(nullptr))));
        names.push_back(columnNames != nullptr ? columnNames[i] : ITString::Null);
    }
}

ITTypeInfoImplRow::ITTypeInfoImplRow(const ITConnection &connection, const ITString &name, mi_row_desc *row,
                                     const mi_typeid *id)
    : ITTypeInfoImpl(connection, name, id)
{
    const int count = mi_column_count(row);
    for (int i = 0; i < count; ++i) {
        types.push_back(std::make_unique<ITTypeInfo>(connection, mi_column_typedesc(row, i)));
        names.emplace_back(mi_column_name(row, i));
    }
}

// Rows are compatible when their columns have the same types in the same order. Column names are
// not compared: (a integer, b date) matches (x integer, y date).
int ITTypeInfoImplRow::CompatibleType(ITTypeInfoImpl *other)
{
    if (other == nullptr || !other->IsRow())
        return 0;
    if (SameType(other))
        return 1;
    // Equal counts also keep the index in the loop valid for both rows.
    if (other->ColumnCount() != ColumnCount())
        return 0;
    for (long i = 0; i < ColumnCount(); ++i) {
        const ITTypeInfo *theirs = other->ColumnType(i);
        // A column handle without a description is the same as nothing, so it makes this
        // comparison fail.
        if (theirs == nullptr || !types[static_cast<size_t>(i)]->SameType(*theirs))
            return 0;
    }
    return 1;
}

const ITString &ITTypeInfoImplRow::ColumnName(long index) const
{
    return index >= 0 && index < ColumnCount() ? names[static_cast<size_t>(index)] : ITString::Null;
}

// With duplicate names the first position wins. No match gives -1, which ColumnType turns into
// null.
long ITTypeInfoImplRow::ColumnId(const ITString &name) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].Equal(name))
            return static_cast<long>(i);
    }
    return -1;
}

const ITTypeInfo *ITTypeInfoImplRow::ColumnType(long index) const
{
    // The pointer stays owned by the row, so it must not be deleted or used after the description
    // is gone.
    return index >= 0 && index < ColumnCount() ? types[static_cast<size_t>(index)].get() : nullptr;
}

const ITTypeInfo *ITTypeInfoImplRow::ColumnType(const ITString &name) const
{
    return ColumnType(ColumnId(name));
}

ITTypeInfoImplColl::ITTypeInfoImplColl(const ITConnection &connection, const ITString &name,
                                       const ITString &qualityOf, const ITTypeInfo &memberOf, const mi_typeid *id)
    : ITTypeInfoImpl(connection, name, id), quality(qualityOf), member(memberOf)
{
}

// Needs the same quality and the same member type: a set of integer is not compatible with a list
// of integer.
int ITTypeInfoImplColl::CompatibleType(ITTypeInfoImpl *other)
{
    if (other == nullptr || !other->IsCollection())
        return 0;
    if (SameType(other))
        return 1;
    if (!quality.Equal(other->Quality()))
        return 0;
    return other->MemberType() != nullptr && member.SameType(*other->MemberType()) ? 1 : 0;
}

ITTypeInfoImplCons::ITTypeInfoImplCons(const ITConnection &connection, const ITString &name,
                                       const ITTypeInfo &constructorOf, const ITTypeInfo &memberOf,
                                       const mi_typeid *id)
    : ITTypeInfoImpl(connection, name, id), constructor(constructorOf), member(memberOf)
{
}

// Constructor and member must each be the same type as their counterpart; being merely compatible
// is not enough.
int ITTypeInfoImplCons::CompatibleType(ITTypeInfoImpl *other)
{
    if (other == nullptr || !other->IsConstructed())
        return 0;
    if (SameType(other))
        return 1;
    if (other->ConstructorType() == nullptr || !constructor.SameType(*other->ConstructorType()))
        return 0;
    return other->MemberType() != nullptr && member.SameType(*other->MemberType()) ? 1 : 0;
}
