// The handle ITTypeInfo: each constructor makes or shares a description, each query forwards to it. A
// handle without a description (the two constructors without a connection) answers as the placeholder
// does: null names and types, -1 numbers, 0 tests.
#include "objif/types/typeinfoimpl.h"

namespace {

// The cast is unchecked, so each implementation stored in an ITTypeInfo must be an ITTypeInfoImpl.
ITTypeInfoImpl *described(ITImpl *impl)
{
    return static_cast<ITTypeInfoImpl *>(impl);
}

} // namespace

// The pointer is ignored. The row description uses this constructor to hold the place of a column
// whose type is missing.
ITTypeInfo::ITTypeInfo(const mi_type_desc *) {}
ITTypeInfo::ITTypeInfo(const mi_row_desc *) {}

// The connection is not const because FromServer may raise an event on it. After a failure the
// handle still has a description, a placeholder.
ITTypeInfo::ITTypeInfo(ITConnection &connection, const ITString &name, long precision, long scale, long qualifier)
{
    impl = ITTypeInfoImpl::FromServer(connection, name, precision, scale, qualifier);
}

// The numbers are stored as given, without asking the server. With a null id, MiTypeId may look
// the name up later.
ITTypeInfo::ITTypeInfo(const ITConnection &connection, const ITString &name, long size, long precision, long scale,
                       long qualifier, int byValue, const mi_typeid *id)
{
    impl = new ITTypeInfoImplSimple(connection, name, size, precision, scale, qualifier, byValue, id);
}

// Types and names are copied into the description, so the caller's arrays need not outlive the
// call.
ITTypeInfo::ITTypeInfo(const ITConnection &connection, const ITString &name, long count, ITTypeInfo **columnTypes,
                       const ITString *columnNames, const mi_typeid *id)
{
    impl = new ITTypeInfoImplRow(connection, name, count, columnTypes, columnNames, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &connection, const ITString &quality, const ITString &name,
                       const ITTypeInfo &memberType, const mi_typeid *id)
{
    // The order changes here: this constructor takes quality before name, the description takes
    // name before quality. Both are ITString, so the compiler would not notice a swap.
    impl = new ITTypeInfoImplColl(connection, name, quality, memberType, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &connection, const ITString &name, const ITTypeInfo &constructorType,
                       const ITTypeInfo &memberType, const mi_typeid *id)
{
    impl = new ITTypeInfoImplCons(connection, name, constructorType, memberType, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &connection, mi_row_desc *descriptor)
{
    // A row descriptor is all there is to go on, so the description gets a fixed name and no type
    // id.
    impl = new ITTypeInfoImplRow(connection, "(transient)", descriptor, nullptr);
}

ITTypeInfo::ITTypeInfo(const ITConnection &connection, mi_type_desc *descriptor)
{
    // Three times -1 means that precision, scale and qualifier all come from the descriptor. A
    // null descriptor gives a placeholder, not a handle without a description.
    impl = ITTypeInfoImpl::FromTypeDesc(connection, descriptor, -1, -1, -1);
}

ITTypeInfo::ITTypeInfo(const ITConnection &connection, const ITString &name, const ITTypeInfo &source,
                       const mi_typeid *id)
{
    impl = ITTypeInfoImpl::FromSourceTypeInfo(connection, name, source, id);
}

ITTypeInfo::ITTypeInfo(const ITTypeInfo &other) = default;

// The pointer is stored as it is, with no count taken here.
ITTypeInfo::ITTypeInfo(ITImpl *given)
{
    impl = given;
}

ITTypeInfo::~ITTypeInfo() = default;

// The reference points into the description, so it must not be used once the last handle sharing
// that description is gone.
const ITString &ITTypeInfo::Name() const { return impl ? described(impl)->Name() : ITString::Null; }
// Answers null for every type; the client-API id comes from MiTypeId.
ITRef *ITTypeInfo::TypeId() const { return nullptr; }
int ITTypeInfo::IsSimple() const { return impl ? described(impl)->IsSimple() : 0; }
int ITTypeInfo::IsRow() const { return impl ? described(impl)->IsRow() : 0; }
int ITTypeInfo::IsConstructed() const { return impl ? described(impl)->IsConstructed() : 0; }
int ITTypeInfo::IsRef() const { return impl ? described(impl)->IsRef() : 0; }
int ITTypeInfo::IsCollection() const { return impl ? described(impl)->IsCollection() : 0; }
int ITTypeInfo::IsDistinct() const { return impl ? described(impl)->IsDistinct() : 0; }

// Both handles need a description: two handles without one are not the same type.
int ITTypeInfo::SameType(const ITTypeInfo &other) const
{
    return impl && other.impl ? described(impl)->SameType(described(other.impl)) : 0;
}

// The left side's kind decides the rule: simple types require the same type, rows compare columns,
// and a placeholder answers 0 even against itself.
int ITTypeInfo::CompatibleType(const ITTypeInfo &other) const
{
    return impl && other.impl ? described(impl)->CompatibleType(described(other.impl)) : 0;
}

const ITTypeInfo *ITTypeInfo::Source() const { return impl ? described(impl)->Source() : nullptr; }
long ITTypeInfo::Size() const { return impl ? described(impl)->Size() : -1; }
long ITTypeInfo::Precision() const { return impl ? described(impl)->Precision() : -1; }
// Another name for Precision, as Parameter below is for Scale.
long ITTypeInfo::Bound() const { return Precision(); }
long ITTypeInfo::Scale() const { return impl ? described(impl)->Scale() : -1; }
long ITTypeInfo::Parameter() const { return Scale(); }
long ITTypeInfo::Qualifier() const { return impl ? described(impl)->Qualifier() : -1; }
int ITTypeInfo::Variable() const { return impl ? described(impl)->Variable() : 0; }
int ITTypeInfo::ByValue() const { return impl ? described(impl)->ByValue() : 0; }
// Tells "not a row", -1, from a row without columns, 0.
long ITTypeInfo::ColumnCount() const { return impl ? described(impl)->ColumnCount() : -1; }
const ITString &ITTypeInfo::ColumnName(long i) const { return impl ? described(impl)->ColumnName(i) : ITString::Null; }
long ITTypeInfo::ColumnId(const ITString &name) const { return impl ? described(impl)->ColumnId(name) : -1; }
const ITTypeInfo *ITTypeInfo::ColumnType(long i) const { return impl ? described(impl)->ColumnType(i) : nullptr; }

const ITTypeInfo *ITTypeInfo::ColumnType(const ITString &name) const
{
    return impl ? described(impl)->ColumnType(name) : nullptr;
}

// For a constructed type this is the name of its constructor type; for a collection it is "set",
// "multiset" or "list" when made from a descriptor.
const ITString &ITTypeInfo::Quality() const { return impl ? described(impl)->Quality() : ITString::Null; }
const ITTypeInfo *ITTypeInfo::ConstructorType() const { return impl ? described(impl)->ConstructorType() : nullptr; }
const ITTypeInfo *ITTypeInfo::MemberType() const { return impl ? described(impl)->MemberType() : nullptr; }
// Though const, this can ask the server and store the id in the shared description, where the
// other handles on it find it too.
const mi_typeid *ITTypeInfo::MiTypeId() const { return impl ? described(impl)->MiTypeId() : nullptr; }
