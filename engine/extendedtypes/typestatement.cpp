/*
 * The statements that name and drop types (see typestatement.h).
 */
#include "engine/extendedtypes/typestatement.h"

#include "engine/values/coltypes.h"
#include "engine/session/sqlitehelpers.h"
#include "errnums.h"

namespace tsn::engine {

// Gives statements that create or drop a type their shared steps: readName and dropEnd check the
// tokens, and execute runs the subclass's change() inside a savepoint. A name is refused when it
// is one of five fixed words or when parseColumnType accepts it as a column type. After detach,
// execute fails before it touches the session.
bool isBuiltInTypeName(const Token &name)
{
    std::vector<Token> tokens{name, Token{}};
    TokenCursor cursor(tokens);
    DeclaredType unused;
    return name.is("boolean") || name.is("row") || name.is("set") || name.is("multiset") || name.is("list")
           || parseColumnType(cursor, unused) == 0;
}

Status TypeStatement::readName(TokenCursor &cursor)
{
    const Token &name = cursor.next();
    if (name.kind != TokenKind::Word || isBuiltInTypeName(name))
        return Status::error(errnum::kSyntax);
    name_ = name.text;
    return Status::success();
}

Status TypeStatement::dropEnd(TokenCursor &cursor)
{
    cursor.accept("restrict");
    return cursor.atEnd() ? Status::success() : Status::error(errnum::kSyntax);
}

Status TypeStatement::bind(size_t, const Value &)
{
    return Status::error(errnum::kMarkerCount);
}

Status TypeStatement::fetch(std::vector<Value> &, bool &more)
{
    more = false;
    return Status::error(errnum::kNotOpen);
}

Status TypeStatement::execute(ExecResult &result)
{
    result = ExecResult{};
    if (detached_)
        return Status::error(errnum::kNotPrepared);
    if (Status s = session_.beginSchemaChange(); !s.ok())
        return s;
    session_.context.beginStatement();
    Savepoint savepoint(session_.db);
    Status s = savepoint.status();
    if (s.ok())
        s = change();
    // The release is reached only when change() succeeded, while syncTransaction runs on either
    // outcome, so the session's view of the transaction follows a failed change too.
    if (s.ok())
        s = savepoint.release();
    session_.syncTransaction();
    return s;
}

} // namespace tsn::engine
