// The cursor handle: each operation goes to the cursor object it shares.
#include "objif/cursorimpl.h"
#include "objif/itcursor.h"

namespace {

// The cast is unchecked. It holds because the constructor from a connection gives the base an
// ITCursorImpl.
ITCursorImpl *cursorOf(ITImpl *impl)
{
    return static_cast<ITCursorImpl *>(impl);
}

} // namespace

ITCursor::ITCursor(const ITConnection &connection) : ITErrorManager(new ITCursorImpl(connection)) {}
// The cast names the base's copy constructor among its overloads, one of which takes a connection.
ITCursor::ITCursor(const ITCursor &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}
ITCursor &ITCursor::operator=(const ITCursor &other)
{
    // When the two handles have different cursors, callbacks registered through this one are
    // removed from the old cursor first.
    ITErrorManager::operator=(other);
    return *this;
}
// The base destructor removes the callbacks registered through this handle.
ITCursor::~ITCursor() = default;

int ITCursor::Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers)
{
    // Nothing is checked or changed on the way. These operations need an implementation to be
    // present, whereas the error methods of the base answer 0 or null texts without one.
    return cursorOf(impl)->Prepare(text, count, types, outers);
}
int ITCursor::Drop() { return cursorOf(impl)->Drop(); }
const ITString &ITCursor::Command() const { return cursorOf(impl)->Command(); }
const ITString &ITCursor::QueryText() const { return cursorOf(impl)->QueryText(); }
int ITCursor::NumParams() const { return cursorOf(impl)->NumParams(); }
ITValue *ITCursor::Param(int i) { return cursorOf(impl)->Param(i); }
int ITCursor::SetParam(int i, ITDatum *value) { return cursorOf(impl)->SetParam(i, value); }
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
int ITCursor::IsScrollable() const { return cursorOf(impl)->IsScrollable(); }
int ITCursor::IsReadOnly() const { return cursorOf(impl)->IsReadOnly(); }
