// The statement handle: each operation goes to the statement object it shares.
#include "objif/itstatement.h"
#include "objif/preparedimpl.h"

namespace {

// Forwards calls without keeping state: the constructor hands a new ITStatementImpl to the
// ITErrorManager base, and each operation casts the base's impl pointer back and returns what the
// implementation returns. Copying and assignment are left to the base, so one implementation can
// serve several handles, and a Prepare or SetParam through one of them shows through the others.
ITStatementImpl *statementOf(ITImpl *impl)
{
    // Unchecked downcast: it holds because the constructor stores an ITStatementImpl and copies
    // take theirs from another ITStatement.
    return static_cast<ITStatementImpl *>(impl);
}

} // namespace

ITStatement::ITStatement(const ITConnection &connection) : ITErrorManager(new ITStatementImpl(connection)) {}
ITStatement::ITStatement(const ITStatement &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}
ITStatement &ITStatement::operator=(const ITStatement &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
ITStatement::~ITStatement() = default;

int ITStatement::Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers)
{
    return statementOf(impl)->Prepare(text, count, types, outers);
}
int ITStatement::Drop() { return statementOf(impl)->Drop(); }
const ITString &ITStatement::Command() const { return statementOf(impl)->Command(); }
const ITString &ITStatement::QueryText() const { return statementOf(impl)->QueryText(); }
int ITStatement::NumParams() const { return statementOf(impl)->NumParams(); }
ITValue *ITStatement::Param(int i) { return statementOf(impl)->Param(i); }
int ITStatement::SetParam(int i, ITDatum *value) { return statementOf(impl)->SetParam(i, value); }
int ITStatement::Exec() { return statementOf(impl)->Exec(); }
long ITStatement::RowCount() const { return statementOf(impl)->RowCount(); }
ITInt8 ITStatement::LastSerial() const { return statementOf(impl)->LastSerial(); }
