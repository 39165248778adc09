// typeinfoimpl.h: the descriptions behind ITTypeInfo handles. The base class is also the placeholder
// that stands for a type the server could not be asked about; the four kinds (simple, row, collection,
// constructed) answer their own queries. A description does not change once made, except that it looks
// its client-API type id up by name once and remembers the value factory that serves it.
#ifndef TSN_OBJIF_TYPEINFOIMPL_H
#define TSN_OBJIF_TYPEINFOIMPL_H

#include <atomic>
#include <memory>
#include <vector>

#include "mi.h"
#include "objif/public/itfactory.h"
#include "objif/public/itconnection.h"
#include "objif/public/itimpl.h"
#include "objif/public/ittypeinfo.h"

class ITTypeInfoImpl : public ITImpl {
public:
    ITTypeInfoImpl(const ITConnection &connection, const ITString &name, const mi_typeid *id);
    ~ITTypeInfoImpl() override;

    virtual const ITString &Name() const { return typeName; }
    virtual int IsSimple() const { return 0; }
    virtual int IsRow() const { return 0; }
    virtual int IsRef() const { return 0; }
    virtual int IsCollection() const { return 0; }
    virtual int IsConstructed() const { return 0; }
    virtual int IsDistinct() const { return source != nullptr ? 1 : 0; }
    virtual int SameType(ITTypeInfoImpl *other);
    virtual int CompatibleType(ITTypeInfoImpl *) { return 0; }
    virtual const ITTypeInfo *Source() const { return source; }
    virtual long Size() const { return -1; }
    virtual long Precision() const { return -1; }
    virtual long Scale() const { return -1; }
    virtual long Qualifier() const { return -1; }
    virtual int Variable() const { return 0; }
    virtual int ByValue() const { return 0; }
    virtual long ColumnCount() const { return -1; }
    virtual const ITString &ColumnName(long) const { return ITString::Null; }
    virtual long ColumnId(const ITString &) const { return -1; }
    virtual const ITTypeInfo *ColumnType(long) const { return nullptr; }
    virtual const ITTypeInfo *ColumnType(const ITString &) const { return nullptr; }
    virtual const ITString &Quality() const { return ITString::Null; }
    virtual const ITTypeInfo *ConstructorType() const { return nullptr; }
    virtual const ITTypeInfo *MemberType() const { return nullptr; }
    const mi_typeid *MiTypeId();
    const ITConnection &Connection() const { return typeConnection; }
    // The factory the registry chose for this type, null until it was asked; the registry never changes,
    // so each column of every row of a result finds its class without a lookup by name.
    std::atomic<ITMakeValue> factory{nullptr};

    // By name from the server; a placeholder (with -49897 raised) when the connection cannot ask it.
    static ITTypeInfoImpl *FromServer(ITConnection &connection, const ITString &name, long precision, long scale,
                                      long qualifier);
    // The description of the right kind for a client-API descriptor; -1 takes the descriptor's number.
    static ITTypeInfoImpl *FromTypeDesc(const ITConnection &connection, mi_type_desc *descriptor, long precision,
                                        long scale, long qualifier);
    // A distinct type named name over source.
    static ITTypeInfoImpl *FromSourceTypeInfo(const ITConnection &connection, const ITString &name,
                                              const ITTypeInfo &source, const mi_typeid *id);

protected:
    void SetSource(const ITTypeInfo &of) { source = new ITTypeInfo(of); }

private:
    const mi_typeid *typeId;
    ITString typeName;
    ITConnection typeConnection;
    ITTypeInfo *source = nullptr;
};

class ITTypeInfoImplSimple : public ITTypeInfoImpl {
public:
    ITTypeInfoImplSimple(const ITConnection &connection, const ITString &name, long size, long precision, long scale,
                         long qualifier, int byValue, const mi_typeid *id);
    int IsSimple() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override { return SameType(other); }
    long Size() const override { return size; }
    long Precision() const override { return precision; }
    long Scale() const override { return scale; }
    long Qualifier() const override { return qualifier; }
    int Variable() const override { return size == -1 ? 1 : 0; }
    int ByValue() const override { return byValue; }

private:
    long size;
    long precision;
    long scale;
    long qualifier;
    int byValue;
};

class ITTypeInfoImplRow : public ITTypeInfoImpl {
public:
    ITTypeInfoImplRow(const ITConnection &connection, const ITString &name, long count, ITTypeInfo *const *types,
                      const ITString *names, const mi_typeid *id);
    ITTypeInfoImplRow(const ITConnection &connection, const ITString &name, mi_row_desc *row, const mi_typeid *id);
    int IsRow() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override;
    long ColumnCount() const override { return static_cast<long>(types.size()); }
    const ITString &ColumnName(long index) const override;
    long ColumnId(const ITString &name) const override;
    const ITTypeInfo *ColumnType(long index) const override;
    const ITTypeInfo *ColumnType(const ITString &name) const override;

private:
    std::vector<std::unique_ptr<ITTypeInfo>> types;
    std::vector<ITString> names;
};

class ITTypeInfoImplColl : public ITTypeInfoImpl {
public:
    ITTypeInfoImplColl(const ITConnection &connection, const ITString &name, const ITString &quality,
                       const ITTypeInfo &member, const mi_typeid *id);
    int IsCollection() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override;
    // A collection's source is its member type, also for a distinct collection type.
    const ITTypeInfo *Source() const override { return &member; }
    const ITString &Quality() const override { return quality; }
    const ITTypeInfo *MemberType() const override { return &member; }

private:
    ITString quality;
    ITTypeInfo member;
};

class ITTypeInfoImplCons : public ITTypeInfoImpl {
public:
    ITTypeInfoImplCons(const ITConnection &connection, const ITString &name, const ITTypeInfo &constructor,
                       const ITTypeInfo &member, const mi_typeid *id);
    int IsConstructed() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override;
    const ITString &Quality() const override { return constructor.Name(); }
    const ITTypeInfo *ConstructorType() const override { return &constructor; }
    const ITTypeInfo *MemberType() const override { return &member; }

private:
    ITTypeInfo constructor;
    ITTypeInfo member;
};

#endif // TSN_OBJIF_TYPEINFOIMPL_H
