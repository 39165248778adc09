// The statement handle: its own operations go to the statement object it shares (the prepared-statement
// operations it shares with the cursor handle are forwarded in preparedhandles.cpp).
#include "objif/public/itstatement.h"
#include "objif/statements/preparedimpl.h"

namespace {

ITStatementImpl *statementOf(ITImpl *impl)
{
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

int ITStatement::Exec() { return statementOf(impl)->Exec(); }
long ITStatement::RowCount() const { return statementOf(impl)->RowCount(); }
ITInt8 ITStatement::LastSerial() const { return statementOf(impl)->LastSerial(); }
