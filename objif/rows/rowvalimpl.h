// rowvalimpl.h: the container base (ITContainerImpl) and the row value (ITRowValImpl). A row value keeps
// the client API's row, under the keep-alive object of whoever owns it (a saved row) or as a copy of its
// own, and makes a value object for a column only when the column is first asked for; a row defined by
// text keeps the text and gives each column its part of it when the column is made.
#ifndef TSN_OBJIF_ROWVALIMPL_H
#define TSN_OBJIF_ROWVALIMPL_H

#include "mi.h"
#include "objif/public/itrow.h"
#include "objif/rows/itemtext.h"
#include "objif/values/valueimpl.h"

class ITContainerImpl : public ITEssentialImpl {
public:
    class XITContainer : public XITDelegableEssential<ITContainer> {
    public:
        XITContainer(ITContainerImpl *of, ITEssential *outer) : XITDelegableEssential(of, outer), owner(of) {}
        long QueryInterface(const unsigned long &iid, void **out) override { return routedQuery(owner, iid, out); }
        unsigned long AddRef() override { return routedAddRef(owner); }
        unsigned long Release() override { return routedRelease(owner); }
        ITValue *GetItem(long index, ITEssential **outer) override { return owner->GetItem(index, outer); }
        long NumItems() override { return owner->NumItems(); }

    private:
        ITContainerImpl *owner;
    };

    explicit ITContainerImpl(ITMVDesc *desc) : container(this, desc->vf_outerunknown) {}
    virtual ITValue *GetItem(long, ITEssential **) { return nullptr; }
    virtual long NumItems() { return 0; }

protected:
    ITContainer *ContainerInterface() { return &container; }

private:
    XITContainer container;
};

class ITRowValImpl final : public ITValueImpl, public ITContainerImpl {
public:
    class XITRow : public XValueSlots<ITRow> {
    public:
        XITRow(ITRowValImpl *of, ITEssential *outer) : XValueSlots<ITRow>(of, outer), row(of) {}
        long NumColumns() override { return row->NumColumns(); }
        ITValue *Column(long index, ITEssential **outer) override { return row->Column(index, outer); }
        ITValue *Column(const ITString &name, ITEssential **outer) override { return row->Column(name, outer); }

    private:
        ITRowValImpl *row;
    };

    // The factory's form: the datum, when there is one, is an mi_row.
    explicit ITRowValImpl(ITMVDesc *desc);
    // A whole result row of the row descriptor rd (queries, row sets): printed with tabs, unquoted.
    ITRowValImpl(ITMVDesc *desc, mi_row_desc *rd);
    ~ITRowValImpl() override;
    static ITValue *MakeValue(ITMVDesc *desc);
    // A result row's ITRow with one reference for the caller. With an outer object the row is aggregated
    // into it: the ITRow's reference counts on the outer object, and the row keeps its one reference of
    // its own for the aggregate (nothing but the ITRow is handed out, so nothing else could hold it).
    // made, when given, receives the row value itself.
    static ITRow *MakeResultRow(ITMVDesc *desc, mi_row_desc *rd, ITEssential *outer,
                                ITRowValImpl **made = nullptr);
    // A result row that its query hands out again for the next row once the application has let it go,
    // so that reading row after row makes no new objects. Vacate lets go of the row and of every column
    // value someone else still holds (those keep their own data); a column value only the row holds and
    // whose class copies its datum stays as the column's spare. Refill takes the next row under
    // keepAlive: false when the row value cannot (it was set NULL); each spare takes its column's datum
    // when the column is asked for.
    void Vacate();
    bool Refill(mi_row *from, ITPreserveData *keepAlive);
    // Refill for a query whose next row goes into the same saved row, kept alive all along by a row that
    // came back (its columns let go then, as Vacate lets them go): the row and its keep-alive reference stay
    // until RefillInPlace takes the saved row's new copy (false as Refill, the row unchanged). KeepsAlive
    // tells whether keepAlive is the object the row holds.
    bool KeepsAlive(const ITPreserveData *keepAlive) const { return keep == keepAlive && keep != nullptr; }
    bool RefillInPlace(mi_row *from)
    {
        if (!Refillable(from) || keep == nullptr)
            return false;
        TakeRow(from);
        return true;
    }
    // The ITRow that QueryInterface answers, with its reference added, for a row made without an outer
    // object (as a refilled row is), whose interfaces count on the row itself: no query needed.
    ITRow *RowWithReference()
    {
        ITImplRef::AddRef();
        return &rowInterface;
    }
    // Where a result row goes when the application lets go of it, to take its query's next row: the
    // row's last Release lets go of its columns (a value only the row held, and that copies its datum,
    // stays as the column's spare) and leaves the row, its count 0, in returned, whose owner then holds it
    // without a reference and destroys it with delete when it does not use it again. A row with no home,
    // or set NULL, is destroyed as any object is.
    struct Home {
        ITRowValImpl *returned = nullptr;
    };
    void SetHome(Home *to) { home = to; }

    long QueryInterface(const unsigned long &iid, void **out) override;
    const ITString &Printable() override;
    int Equal(ITValue *other) override;
    int IsUpdated() override;
    int FromPrintable(const ITString &text) override;
    int SetNull() override;
    void *Data() override;
    long DataLength() override { return 0; }
    int SetData(void *data, long length, ITPreserveData *keep) override;
    virtual long NumColumns() { return columnCount; }
    virtual ITValue *Column(long index, ITEssential **outer);
    virtual ITValue *Column(const ITString &name, ITEssential **outer);
    long NumItems() override { return NumColumns(); }
    ITValue *GetItem(long index, ITEssential **aggregate) override { return Column(index, aggregate); }

protected:
    void Unreferenced() override;

private:
    XITRow rowInterface;
    Home *home = nullptr;
    long columnCount = -1;
    ITValue **columns = nullptr;      // made column values, null until made
    ITEssential **holders = nullptr;  // through which the row holds its reference on each; where no
                                      // value is made, the column's spare (an ITValue) or null
    const ITImplRef **spareCounts = nullptr; // the count of a made column's value that is its own holder
                                             // and copies its datum, so that it may serve as the column's
                                             // spare; null for any other
    size_t slots = 0;                 // of each array, which share one block
    ITConnectionStamp stamp;
    ITPreserveData *keep = nullptr;
    mi_row *row = nullptr;
    int resultRow;
    mi_row_desc *rowDesc = nullptr;

    // The row under keep, or (keep null) a copy of its own: 1, or 0 when there is no row or no copy.
    int init(mi_row *from, ITPreserveData *keepAlive);
    int InitValPointers();
    void clean();
    // Lets go of the row: the keep-alive reference, or the own copy.
    void DropRow();
    // Vacate's work on the columns.
    void VacateColumns();
    // Refill's test: the row value takes rows (it was not set NULL) and there is one.
    bool Refillable(const mi_row *from) const { return !null && columns != nullptr && from != nullptr; }
    // The next row, not changed yet.
    void TakeRow(mi_row *from);
    ITValue *GetColumn(long index) const;
    // The column's spare refilled with d's datum and handed out (one reference for the caller), or null
    // when it refuses the datum.
    ITValue *RefillSpare(long index, ITMVDesc &d);
    // RefillSpare with the column's datum in the row.
    ITValue *TakeSpare(long index);
    // Column's work for a column with no value made and no spare to refill: a new value object.
    ITValue *MakeColumn(long index, ITEssential **aggregate);
    int IsColumnUpdated();
    // A made column's value as it was before a change: its text, or NULL.
    struct SavedColumn {
        ITString text;
        bool null = false;
    };
    static SavedColumn SaveColumn(ITValue *column);
    // Gives each made column from column 0 up to last its saved value back.
    void RestoreTexts(const SavedColumn *saved, long last);
    // Gives column index the item's text (NULL for the word null): the made column itself, or, for a
    // column not made yet, a scratch value of its type, so that a text is taken only when every column
    // takes its part. 1, or 0 when the column refuses.
    int TakeItem(long index, const ItemText &item);
};

#endif // TSN_OBJIF_ROWVALIMPL_H
