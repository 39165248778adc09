// setvalimpl.h: the collection value (ITSetValImpl) of SET, MULTISET and LIST types. Opened, it reads
// every element of its client-API collection into a doubly linked list of its own, where the application
// walks, fetches, inserts and deletes through ITSet; each element remembers whether the collection holds
// it and whether the application deleted it, and the changes are written back into the collection when
// it is closed, when its data is asked for, when it is opened again and when it goes.
#ifndef TSN_OBJIF_SETVALIMPL_H
#define TSN_OBJIF_SETVALIMPL_H

#include "mi.h"
#include "objif/public/itset.h"
#include "objif/values/valueimpl.h"

class ITSetValImpl : public ITValueImpl {
public:
    class XITSetValImpl : public XValueSlots<ITSet> {
    public:
        XITSetValImpl(ITSetValImpl *of, ITEssential *aggregate) : XValueSlots<ITSet>(of, aggregate), set(of) {}
        int IsScrollable() override { return set->IsScrollable(); }
        int IsReadOnly() override { return set->IsReadOnly(); }
        int Open() override { return set->Open(); }
        int Close() override { return set->Close(); }
        int Delete(ITPosition where, long offset) override { return set->Delete(where, offset); }
        int Insert(ITDatum *given, ITPosition where, long offset) override { return set->Insert(given, where, offset); }
        ITValue *Fetch(ITEssential **aggregate, ITPosition where, long offset) override
        {
            return set->Fetch(aggregate, where, offset);
        }
        ITValue *MakeItem(ITEssential **aggregate) override { return set->MakeItem(aggregate); }

    private:
        ITSetValImpl *set;
    };

    explicit ITSetValImpl(ITMVDesc *vd);
    ~ITSetValImpl() override;
    static ITValue *MakeValue(ITMVDesc *vd);

    long QueryInterface(const unsigned long &iid, void **out) override;
    const ITString &Printable() override;
    int IsUpdated() override;
    int FromPrintable(const ITString &text) override;
    int SetNull() override;
    void *Data() override;
    long DataLength() override { return 0; }
    int SetData(void *data, long length, ITPreserveData *keep) override;
    virtual int IsScrollable() { return 1; }
    virtual int IsReadOnly() { return 0; }
    virtual int Open();
    virtual int Close();
    virtual int Delete(ITPosition where, long offset);
    virtual int Insert(ITDatum *given, ITPosition where, long offset);
    virtual ITValue *Fetch(ITEssential **aggregate, ITPosition where, long offset);
    virtual ITValue *MakeItem(ITEssential **aggregate);

private:
    static constexpr int kPresent = 1; // the collection holds the element
    static constexpr int kDeleted = 2; // the application deleted it

    struct item {
        item *prev = nullptr;
        item *next = nullptr;
        int state = 0;
        MI_DATUM datum = nullptr;
        int length = 0;
        ITValue *value = nullptr;
    };

    // What FromPrintable and SetData put back when they fail.
    struct Saved {
        item *first, *current, *last;
        int count, updated, null;
        mi_collection *collection;
        mi_coll_desc *collDesc;
        ITPreserveData *keep;
    };

    XITSetValImpl setInterface;
    item *first = nullptr;
    item *current = nullptr;
    item *last = nullptr;
    int count = -1;
    ITPreserveData *keep = nullptr;
    mi_collection *collection = nullptr;
    mi_coll_desc *collDesc = nullptr;

    int setPosition(ITPosition where, long offset);
    int updateItem(item *element);
    void removeAllItems();
    static void RemoveList(item *from, int n);
    int rebuildCollection();
    // Whether the write-back has anything to do: an element deleted that the collection holds, one
    // inserted, or one whose value changed.
    bool ListChanged();
    mi_collection *copycoll(mi_connection *conn, mi_collection *source);
    int BuildDesc(mi_connection *conn);
    int IsElementUpdated();
    int MemberByValue();
    Saved Save() const;
    void Restore(const Saved &saved);
    // Lets go of a collection and its descriptor: the keep-alive reference, or the own copy.
    void DropCollection(mi_coll_desc *oldDesc, mi_collection *old, ITPreserveData *oldKeep);
    // Appends an element and links it after current (or as the only one).
    void LinkAfterCurrent(item *element);
};

#endif // TSN_OBJIF_SETVALIMPL_H
