// itset.h: sets of values walked by position: the collection values (SET, MULTISET, LIST) and the
// scrollable, read-only row sets a query hands out.
#ifndef TSN_IT_SET_H
#define TSN_IT_SET_H

#include "itvalue.h"

// Where a fetch, insert or delete goes: from the current element, or to a numbered one (from 1).
enum ITPosition {
    ITPositionNext = 0,
    ITPositionPrevious = 1,
    ITPositionFirst = 2,
    ITPositionLast = 3,
    ITPositionAbsolute = 4,
    ITPositionRelative = 5
};

class ITSet : public ITValue {
public:
    virtual int IsScrollable() = 0;
    virtual int IsReadOnly() = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    // A row set changes nothing: Delete and Insert answer 0, MakeItem null.
    virtual int Delete(ITPosition where, long offset) = 0;
    virtual int Insert(ITDatum *value, ITPosition where, long offset) = 0;
    // The element at the position (one reference for the caller), or null when there is none there; a
    // refused move leaves the position where it was.
    virtual ITValue *Fetch(ITEssential **outer, ITPosition where, long offset) = 0;
    virtual ITValue *MakeItem(ITEssential **outer) = 0;

protected:
    ~ITSet() = default;
};

#endif // TSN_IT_SET_H
