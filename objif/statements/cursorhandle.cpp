// The cursor handle: its own operations go to the cursor object it shares (the prepared-statement
// operations it shares with the statement handle are forwarded in preparedhandles.cpp).
#include "objif/statements/cursorimpl.h"
#include "objif/public/itcursor.h"

namespace {

// Passes cursor calls on to an ITCursorImpl that the constructor creates and the ITErrorManager
// base holds. The open state, current row and cursor name live in that object, so handles copied
// from one another move and close the same cursor. Results come back unchanged, including the
// references from Fetch and NextRow, which the caller has to release.
ITCursorImpl *cursorOf(ITImpl *impl)
{
    return static_cast<ITCursorImpl *>(impl);
}

} // namespace

ITCursor::ITCursor(const ITConnection &connection) : ITErrorManager(new ITCursorImpl(connection)) {}
ITCursor::ITCursor(const ITCursor &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}
ITCursor &ITCursor::operator=(const ITCursor &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
ITCursor::~ITCursor() = default;

int ITCursor::Open(int flags, const ITString &table) { return cursorOf(impl)->Open(flags, table); }
ITValue *ITCursor::Fetch(ITEssential **outer, ITPosition position, long offset)
{
    return cursorOf(impl)->Fetch(outer, position, offset);
}
ITRow *ITCursor::NextRow(ITEssential **outer, ITPosition position, long offset)
{
    return cursorOf(impl)->NextRow(outer, position, offset);
}
int ITCursor::UpdateCurrent() { return cursorOf(impl)->UpdateCurrent(); }
int ITCursor::DeleteCurrent() { return cursorOf(impl)->DeleteCurrent(); }
int ITCursor::Close() { return cursorOf(impl)->Close(); }
const ITString &ITCursor::Name() const { return cursorOf(impl)->Name(); }
const ITTypeInfo *ITCursor::RowType() const { return cursorOf(impl)->RowType(); }
// Gives the flag bit itself, 8 or 0, so compare it with zero and not with 1. IsReadOnly likewise
// gives 4 or 0, and both are 0 once the cursor is closed.
int ITCursor::IsScrollable() const { return cursorOf(impl)->IsScrollable(); }
int ITCursor::IsReadOnly() const { return cursorOf(impl)->IsReadOnly(); }
