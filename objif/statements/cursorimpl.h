// cursorimpl.h: the implementation behind ITCursor: a prepared SELECT opened under a name from the
// connection's counter, its rows fetched by position into saved copies that live as long as the row
// values made from them, and positioned UPDATE and DELETE of the row last fetched.
#ifndef TSN_OBJIF_CURSORIMPL_H
#define TSN_OBJIF_CURSORIMPL_H

#include "objif/public/itrow.h"
#include "objif/public/itset.h"
#include "objif/public/ittypeinfo.h"
#include "objif/statements/preparedimpl.h"
#include "objif/rows/savedrow.h"

class ITCursorImpl : public ITPreparedImpl {
public:
    explicit ITCursorImpl(const ITConnection &c);
    ~ITCursorImpl() override;

    int Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers) override;
    int Drop() override;
    int Open(int flags, const ITString &table);
    ITValue *Fetch(ITEssential **outer, ITPosition position, long offset);
    ITRow *NextRow(ITEssential **outer, ITPosition position, long offset);
    int UpdateCurrent();
    int DeleteCurrent();
    int Close();
    const ITString &Name() const { return name; }
    const ITTypeInfo *RowType() const { return rowType; }
    int IsScrollable() const { return openFlags & 8; }
    int IsReadOnly() const { return openFlags & 4; }

private:
    ITString name;
    int openFlags = 0;
    ITRow *currentRow = nullptr;
    mi_row_desc *rowDesc = nullptr;
    ITTypeInfo *rowType = nullptr;
    ITSaveSet *saveSet = nullptr;
    ITString table;
    ITSavedRow *currentSavedRow = nullptr;

    void ReleaseCurrentRow();
    void ReleaseCurrentSavedRow();
};

#endif // TSN_OBJIF_CURSORIMPL_H
