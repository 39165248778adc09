// savedrow.h: rows kept beyond their fetch. ITSaveSet wraps one client-API save set of a connection;
// ITSavedRow holds one row copy in it and is the keep-alive object of the row value made from it, so the
// copy lives exactly as long as that value; ITRowInSet is a saved row of a row set that also caches the
// row value made from it. ITRowSetImpl is the scrollable, read-only set of all rows of a result.
#ifndef TSN_OBJIF_SAVEDROW_H
#define TSN_OBJIF_SAVEDROW_H

#include "mi.h"
#include "objif/public/itconnection.h"
#include "objif/public/itimpl.h"
#include "objif/public/itrow.h"
#include "objif/public/itset.h"
#include "objif/objects/recycler.h"
#include "objif/values/valueimpl.h"

class ITSaveSet : public ITImpl {
public:
    // Raises -49892 on c when no save set can be made (the connection is lent elsewhere or the client API
    // refuses).
    explicit ITSaveSet(ITConnection &c);
    ~ITSaveSet() override;
    virtual long NumItems();
    // The copy kept in the set, or null.
    virtual mi_row *AddItem(mi_row *row);
    virtual int RemoveItem(mi_row *copy);
    // AddItem for a saved row that takes the next row in place: the set was found valid when that saved
    // row first took its copy, and the set's own connection handle never changes, so the copy is made
    // without asking again.
    mi_row *AddAgain(mi_row *row) { return set != nullptr ? mi_save_set_insert(set, row) : nullptr; }
    // The set exists and its connection is still the instance it was made on.
    int IsValid() const;

private:
    ITConnection connection;
    ITConnectionStamp stamp;
    mi_save_set *set = nullptr;
};

class ITSavedRow : public ITPreserveData, public ITImpl {
public:
    TSN_IT_RECYCLED
    ITSavedRow(mi_row *row, ITSaveSet *of);
    unsigned long AddRef() override { return ITImplRef::AddRef(); }
    unsigned long Release() override { return ITImplRef::Release(); }
    mi_row *Copy() const { return copy; }
    // For a query that keeps the saved row of the row value it hands out again: before the next fetch
    // the copy is handed back to the statement to be fetched into in place (HandBack; where the client
    // API cannot, it goes back to the set), and after it the fetched row becomes the copy (Renew: nothing
    // to do when it was fetched in place, else the row is copied in; Copy() is null when the set took
    // none).
    void HandBack();
    void Renew(mi_row *row)
    {
        if (row == nullptr || row != copy)
            Replace(row);
    }

protected:
    ~ITSavedRow() override;

private:
    mi_row *copy = nullptr;
    ITSaveSet *set;
    bool holdsSet = false;

    // The copy goes back to the set, which frees it (or gives it back to its statement).
    void Vacate();
    // Renew for a row that is not the copy: the row copied in.
    void Replace(mi_row *row);
};

class ITRowInSet : public ITSavedRow {
public:
    ITRowInSet(mi_row *row, ITSaveSet *of) : ITSavedRow(row, of) {}
    void SetRow(ITRow *r);
    // With one reference added, or null.
    ITRow *GetRow();

protected:
    ~ITRowInSet() override;

private:
    ITRow *cached = nullptr;
};

class ITRowSetImpl : public ITValueImpl {
public:
    class XITRowSetImpl : public XValueSlots<ITSet> {
    public:
        XITRowSetImpl(ITRowSetImpl *of) : XValueSlots<ITSet>(of, nullptr), set(of) {}
        int IsScrollable() override { return set->IsScrollable(); }
        int IsReadOnly() override { return set->IsReadOnly(); }
        int Open() override { return set->Open(); }
        int Close() override { return set->Close(); }
        int Delete(ITPosition, long) override { return set->DeleteCurrent(); }
        int Insert(ITDatum *, ITPosition, long) override { return set->Insert(nullptr) != nullptr ? 1 : 0; }
        ITValue *Fetch(ITEssential **outer, ITPosition where, long offset) override
        {
            return set->Fetch(outer, where, offset);
        }
        ITValue *MakeItem(ITEssential **) override { return nullptr; }

    private:
        ITRowSetImpl *set;
    };

    // d describes the result's row type; the set is never aggregated. set gets one reference.
    ITRowSetImpl(ITMVDesc *d, ITSaveSet *set);
    ~ITRowSetImpl() override;

    long QueryInterface(const unsigned long &iid, void **out) override;
    const ITString &Printable() override;
    virtual int IsScrollable() { return 1; }
    virtual int IsReadOnly() { return 1; }
    virtual int Open();
    virtual int Close() { return 1; }
    virtual int DeleteCurrent() { return 0; }
    virtual ITValue *Insert(ITEssential **) { return nullptr; }
    virtual ITValue *Fetch(ITEssential **outer, ITPosition where, long offset);
    // Appends a copy of row: false when memory runs out.
    bool AddRow(mi_row *row);
    long Capacity() const { return capacity; }

private:
    XITRowSetImpl setInterface;
    long capacity = 0;
    long count = 0;
    long position = -1;
    ITRowInSet **rows = nullptr;
    ITConnection rowConnection;
    mi_row_desc *rowDesc = nullptr;
    ITSaveSet *saveSet;

    bool Move(ITPosition where, long offset);
};

#endif // TSN_OBJIF_SAVEDROW_H
