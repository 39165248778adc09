/*
 * GRANT and REVOKE of table privileges:
 *
 *   GRANT privileges ON table TO users [WITH GRANT OPTION] [AS grantor]
 *   REVOKE privileges ON table FROM users [CASCADE | RESTRICT]
 *
 * privileges: ALL [PRIVILEGES] or a list of SELECT, UPDATE and REFERENCES (each with an optional column
 * list), INSERT, DELETE, INDEX, ALTER; users: PUBLIC, names or quoted names.
 */
#include "engine/dialect/dialect.h"

namespace tsn::engine {
namespace {

struct PrivilegeWord {
    std::string_view word;
    char letter;
    bool columns; // may name columns
};

constexpr PrivilegeWord kPrivileges[] = {
    {"select", 's', true}, {"update", 'u', true}, {"insert", 'i', false}, {"delete", 'd', false},
    {"index", 'x', false}, {"alter", 'a', false}, {"references", 'r', true},
};

const PrivilegeWord *privilegeOf(const Token &t)
{
    for (const PrivilegeWord &p : kPrivileges)
        if (t.is(p.word))
            return &p;
    return nullptr;
}

bool readUser(TokenCursor &cursor, std::string &user)
{
    const Token &t = cursor.peek();
    if (!t.isName() && t.kind != TokenKind::String)
        return false;
    user = cursor.next().text;
    return true;
}

} // namespace

bool parseTablePrivileges(const std::vector<Token> &tokens, size_t body, bool grant, std::string &table,
                          PrivilegeChange &change)
{
    TokenCursor cursor(tokens, body);
    if (cursor.accept("all")) {
        cursor.accept("privileges");
        change.tableLetters = "suidxar";
        if (!grant)
            change.columnLetters = "sur";
    } else {
        do {
            const PrivilegeWord *p = privilegeOf(cursor.peek());
            if (p == nullptr)
                return false;
            cursor.next();
            std::vector<std::string> columns;
            if (p->columns && cursor.acceptSymbol("(")) {
                do {
                    if (!cursor.peek().isName())
                        return false;
                    columns.push_back(cursor.next().text);
                } while (cursor.acceptSymbol(","));
                if (!cursor.acceptSymbol(")"))
                    return false;
            }
            // A column privilege is granted per column; REVOKE names none and ends both kinds.
            if (columns.empty() || !grant)
                change.tableLetters += p->letter;
            if (!grant && p->columns)
                change.columnLetters += p->letter;
            for (std::string &c : columns)
                change.columns.emplace_back(std::move(c), p->letter);
        } while (cursor.acceptSymbol(","));
    }
    if (!cursor.accept("on") || !cursor.peek().isName())
        return false;
    table = cursor.next().text;
    if (!cursor.accept(grant ? "to" : "from"))
        return false;
    do {
        std::string user;
        if (!readUser(cursor, user))
            return false;
        change.users.push_back(std::move(user));
    } while (cursor.acceptSymbol(","));
    if (grant) {
        if (cursor.accept("with")) {
            if (!cursor.accept("grant") || !cursor.accept("option"))
                return false;
            change.grantable = true;
        }
        if (cursor.accept("as") && !readUser(cursor, change.grantor))
            return false;
    } else if (!cursor.accept("cascade")) {
        cursor.accept("restrict");
    }
    return cursor.atEnd();
}

} // namespace tsn::engine
