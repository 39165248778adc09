// Save sets and saved rows: the copies of fetched rows that row values keep alive.
#include "errnums.h"
#include "objif/rows/savedrow.h"
#include "platform/miapi/savesets.h"

ITSaveSet::ITSaveSet(ITConnection &c) : connection(c), stamp(c.GetStamp())
{
    if (mi_connection *conn = connection.CheckOutConn()) {
        set = mi_save_set_create(conn);
        connection.CheckInConn();
    }
    // A connection lent to another operation stays lent to it.
    if (set == nullptr)
        connection.DispatchError(errnum::kObjSaveSet);
}

ITSaveSet::~ITSaveSet()
{
    if (set != nullptr)
        mi_save_set_destroy(set);
}

int ITSaveSet::IsValid() const
{
    return set != nullptr && stamp.EqualConnInstance(connection.GetStamp()) != 0 ? 1 : 0;
}

long ITSaveSet::NumItems()
{
    return IsValid() ? mi_save_set_count(set) : 0;
}

mi_row *ITSaveSet::AddItem(mi_row *row)
{
    return IsValid() ? mi_save_set_insert(set, row) : nullptr;
}

// Copies are freed, and the set destroyed, even after the connection changed: the set holds nothing of
// the connection, and keeping them would only lose the memory.
int ITSaveSet::RemoveItem(mi_row *copy)
{
    return set != nullptr ? mi_save_set_delete(copy) : 1;
}

ITSavedRow::ITSavedRow(mi_row *row, ITSaveSet *of) : set(of)
{
    if (row != nullptr && set != nullptr) {
        set->AddRef();
        holdsSet = true;
        copy = set->AddItem(row);
    }
}

void ITSavedRow::Vacate()
{
    if (copy != nullptr)
        set->RemoveItem(copy);
    copy = nullptr;
}

void ITSavedRow::HandBack()
{
    if (copy != nullptr && tsn_mi_save_set_refetch(copy) != 0)
        Vacate();
}

void ITSavedRow::Replace(mi_row *row)
{
    Vacate();
    if (row != nullptr && holdsSet)
        copy = set->AddAgain(row);
}

ITSavedRow::~ITSavedRow()
{
    if (copy != nullptr)
        set->RemoveItem(copy);
    if (holdsSet)
        set->Release();
}

void ITRowInSet::SetRow(ITRow *r)
{
    if (cached != nullptr)
        cached->Release();
    cached = r;
    if (cached != nullptr)
        cached->AddRef();
}

ITRow *ITRowInSet::GetRow()
{
    if (cached != nullptr)
        cached->AddRef();
    return cached;
}

ITRowInSet::~ITRowInSet()
{
    SetRow(nullptr);
}
