/*
 * The statement side of positioned changes: FOR UPDATE and FOR READ ONLY at the end of a SELECT, and
 * WHERE CURRENT OF cursor at the end of UPDATE and DELETE. Both clauses are taken off the statement
 * before SQLite sees it: a SELECT that reads one table's rows also fetches each row's storage row id, and
 * a change of the cursor's row becomes a change of the row with that id (the protocol side finds the
 * cursor by name and hands its row over, server_current_of.cpp).
 */
#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "errnums.h"

namespace tsn::engine {

const Statement::CursorTarget &Statement::cursorTarget() const
{
    static const CursorTarget none;
    return none;
}

Status stripForClause(std::vector<Token> &tokens, bool &forUpdate)
{
    forUpdate = false;
    const size_t end = tokens.size() - 1; // the End token
    int depth = 0;
    size_t at = end;
    for (size_t i = 0; i < end; ++i) {
        if (tokens[i].isSymbol("("))
            ++depth;
        else if (tokens[i].isSymbol(")"))
            --depth;
        else if (depth == 0 && tokens[i].is("for") && i + 1 < end
                 && (tokens[i + 1].is("update") || tokens[i + 1].is("read"))) {
            at = i;
            break;
        }
    }
    if (at == end)
        return Status::success();
    TokenCursor cursor(tokens, at + 1);
    if (cursor.accept("read")) {
        if (!cursor.accept("only"))
            return Status::error(errnum::kSyntax);
    } else {
        cursor.next(); // update
        forUpdate = true;
        if (cursor.accept("of")) {
            // The columns the cursor's changes may write: every column may be written here.
            do {
                if (!cursor.peek().isName())
                    return Status::error(errnum::kSyntax);
                cursor.next();
            } while (cursor.acceptSymbol(","));
        }
    }
    if (cursor.peek().kind != TokenKind::End)
        return Status::error(errnum::kSyntax);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.end() - 1);
    return Status::success();
}

void stripCurrentOf(std::vector<Token> &tokens, std::string &cursor)
{
    cursor.clear();
    const size_t n = tokens.size(); // the last one is the End token
    if (n < 5 || !tokens[n - 5].is("where") || !tokens[n - 4].is("current") || !tokens[n - 3].is("of")
        || !tokens[n - 2].isName())
        return;
    cursor = tokens[n - 2].text;
    tokens.erase(tokens.end() - 5, tokens.end() - 1);
}

} // namespace tsn::engine
