// ittypeinfo.h: the description of a server type that every value, column and parameter carries: its
// name and kind (simple, row, collection, constructed), size, precision, scale and qualifier, the columns
// of a row type, the member of a collection, the source of a distinct type. Made from parts, from the
// client API's descriptors, or by name from the server.
#ifndef TSN_IT_TYPEINFO_H
#define TSN_IT_TYPEINFO_H

#include "itobject.h"
#include "itstring.h"
#include "mi.h"

class ITConnection;
class ITRef;

class ITTypeInfo : public ITObject {
public:
    // Without a connection: not supported, a handle without a description.
    explicit ITTypeInfo(const mi_type_desc *descriptor);
    explicit ITTypeInfo(const mi_row_desc *descriptor);
    // By name from the server ("char" asks for "char(precision)").
    ITTypeInfo(ITConnection &connection, const ITString &name, long precision, long scale, long qualifier);
    // A simple type from its parts.
    ITTypeInfo(const ITConnection &connection, const ITString &name, long size, long precision, long scale,
               long qualifier, int byValue, const mi_typeid *id = nullptr);
    // A row type from its column types and names.
    ITTypeInfo(const ITConnection &connection, const ITString &name, long count, ITTypeInfo **columnTypes,
               const ITString *columnNames, const mi_typeid *id = nullptr);
    // A collection type: its kind ("set", "multiset", "list") comes before its name.
    ITTypeInfo(const ITConnection &connection, const ITString &quality, const ITString &name,
               const ITTypeInfo &memberType, const mi_typeid *id = nullptr);
    // A constructed type.
    ITTypeInfo(const ITConnection &connection, const ITString &name, const ITTypeInfo &constructorType,
               const ITTypeInfo &memberType, const mi_typeid *id = nullptr);
    // The row type "(transient)" of a row descriptor.
    ITTypeInfo(const ITConnection &connection, mi_row_desc *descriptor);
    ITTypeInfo(const ITConnection &connection, mi_type_desc *descriptor);
    // A distinct type over source.
    ITTypeInfo(const ITConnection &connection, const ITString &name, const ITTypeInfo &source, const mi_typeid *id);
    ITTypeInfo(const ITTypeInfo &other);
    // Takes over the caller's reference.
    explicit ITTypeInfo(ITImpl *impl);
    ITTypeInfo &operator=(const ITTypeInfo &other) = default;
    ~ITTypeInfo() override;

    virtual const ITString &Name() const;
    // Always null.
    virtual ITRef *TypeId() const;
    virtual int IsSimple() const;
    virtual int IsRow() const;
    virtual int IsConstructed() const;
    virtual int IsRef() const;
    virtual int IsCollection() const;
    virtual int IsDistinct() const;
    virtual int SameType(const ITTypeInfo &other) const;
    virtual int CompatibleType(const ITTypeInfo &other) const;

    const ITTypeInfo *Source() const;
    long Size() const;
    long Precision() const;
    long Bound() const;
    long Scale() const;
    long Parameter() const;
    long Qualifier() const;
    int Variable() const;
    int ByValue() const;
    long ColumnCount() const;
    const ITString &ColumnName(long index) const;
    long ColumnId(const ITString &name) const;
    const ITTypeInfo *ColumnType(long index) const;
    const ITTypeInfo *ColumnType(const ITString &name) const;
    const ITString &Quality() const;
    const ITTypeInfo *ConstructorType() const;
    const ITTypeInfo *MemberType() const;
    const mi_typeid *MiTypeId() const;
};

#endif // TSN_IT_TYPEINFO_H
