// itrow.h: rows and containers. A row value (a ROW column, a row of a collection, a whole result row)
// answers ITRow: its columns by number or name, each a value object made when it is first asked for.
// ITContainer reaches the same columns as numbered items (see itcontainer.h for the iterator over them).
#ifndef TSN_IT_ROW_H
#define TSN_IT_ROW_H

#include "itvalue.h"

class ITContainer : public ITEssential {
public:
    // One reference for the caller, or null outside the items.
    virtual ITValue *GetItem(long index, ITEssential **outer = nullptr) = 0;
    virtual long NumItems() = 0;

protected:
    ~ITContainer() = default;
};

class ITRow : public ITValue {
public:
    // -1 for a NULL row whose type is not known.
    virtual long NumColumns() = 0;
    // The column's value with one reference for the caller; null outside the columns, for a NULL row, or
    // once the connection that read the row was closed or reopened (for a column not asked for before).
    virtual ITValue *Column(long index, ITEssential **outer = nullptr) = 0;
    virtual ITValue *Column(const ITString &name, ITEssential **outer = nullptr) = 0;

protected:
    ~ITRow() = default;
};

#endif // TSN_IT_ROW_H
