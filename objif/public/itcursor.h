// itcursor.h: cursors. An ITCursor prepares a SELECT with ? placeholders set as value objects, opens it
// under a name of its own (itcurs0, itcurs1, ... for each opening on a connection), fetches rows by
// position as row values, and changes or deletes the row it stands on through that name.
#ifndef TSN_IT_CURSOR_H
#define TSN_IT_CURSOR_H

#include "itconnection.h"
#include "iterrmgr.h"
#include "itprepared.h"
#include "itrow.h"
#include "itset.h"
#include "itstring.h"
#include "ittypeinfo.h"
#include "itvalue.h"

class ITCursor : public ITErrorManager {
public:
    explicit ITCursor(const ITConnection &connection);
    ITCursor(const ITCursor &other);
    ITCursor &operator=(const ITCursor &other);
    ~ITCursor() override;

    // The row type of the SELECT is known after Prepare.
    TSN_IT_PREPARED_OPERATIONS(TSN_IT_PREPARED_DECLARE, ITCursor)

    // Opens the cursor with the parameters' values; flags 4 a read-only cursor, 8 a scrollable one (a
    // cursor that is not read-only is read one row at a time); table names the table that UpdateCurrent and
    // DeleteCurrent change (null: they do nothing). 1, or 0.
    int Open(int flags = 0, const ITString &table = ITString::Null);
    // The row at position (offset counts for ITPositionAbsolute and ITPositionRelative) with one
    // reference for the caller, or null when there is none.
    ITValue *Fetch(ITEssential **outer = nullptr, ITPosition position = ITPositionNext, long offset = 0);
    ITRow *NextRow(ITEssential **outer = nullptr, ITPosition position = ITPositionNext, long offset = 0);
    // Writes the changed columns of the current row back: 1, or 0 when none changed or it failed.
    int UpdateCurrent();
    int DeleteCurrent();
    int Close();
    const ITString &Name() const;
    const ITTypeInfo *RowType() const;
    int IsScrollable() const;
    int IsReadOnly() const;
};

#endif // TSN_IT_CURSOR_H
