// The query handle: each operation goes to the query object it shares.
#include "objif/statements/queryimpl.h"

namespace {

// The cast is unchecked. It holds because the constructor from a connection stores an ITQueryImpl
// as the handle's impl.
ITQueryImpl *queryOf(ITImpl *impl)
{
    return static_cast<ITQueryImpl *>(impl);
}

} // namespace

ITQuery::ITQuery(const ITConnection &connection) : ITErrorManager(new ITQueryImpl(connection)) {}
// Nothing is copied here beyond what the base copies, so no second ITQueryImpl is made.
ITQuery::ITQuery(const ITQuery &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}
ITQuery &ITQuery::operator=(const ITQuery &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
ITQuery::~ITQuery() = default;

int ITQuery::ExecForStatus(const ITString &text) { return queryOf(impl)->ExecForStatus(text); }
int ITQuery::ExecForIteration(const ITString &text) { return queryOf(impl)->ExecForIteration(text); }
// The row comes with one reference for the caller. Releasing it before the next call lets the
// query refill the same row object, while a row still held is left alone and another is handed
// out.
ITRow *ITQuery::NextRow(ITEssential **outer) { return queryOf(impl)->NextRow(outer); }
ITRow *ITQuery::ExecOneRow(const ITString &text, ITEssential **outer) { return queryOf(impl)->ExecOneRow(text, outer); }
ITSet *ITQuery::ExecToSet(const ITString &text, ITEssential **outer) { return queryOf(impl)->ExecToSet(text, outer); }
// The callback gets this handle and, with each row, the row's reference to release. With a null
// callback the rows are fetched and released at once.
int ITQuery::ExecForCallbacks(const ITString &text, ITRowCallback callback, void *userData, ITEssential **outer)
{
    return queryOf(impl)->ExecForCallbacks(text, callback, userData, *this, outer);
}
// Returns 0 when no statement holds the connection, as after NextRow has reached the end of the
// rows.
int ITQuery::Finish() { return queryOf(impl)->Finish(); }
const ITTypeInfo *ITQuery::RowType() { return queryOf(impl)->RowType(); }
long ITQuery::RowCount() { return queryOf(impl)->RowCount(); }
const ITString &ITQuery::Command() { return queryOf(impl)->Command(); }
ITInt8 ITQuery::LastSerial() const { return queryOf(impl)->LastSerial(); }
const ITString &ITQuery::QueryText() { return queryOf(impl)->QueryText(); }
ITRef *ITQuery::ResultRef() { return queryOf(impl)->ResultRef(); }
