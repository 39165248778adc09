/*
 * The extent of operands and comparison sides (see sqlsides.h).
 */
#include "engine/dialect/sqlsides.h"

#include <array>
#include <string_view>

#include "engine/extendedtypes/collvalue.h"

namespace tsn::engine::sides {
// Words after which "(" opens a group rather than a function's arguments.
bool isGroupWord(const Token &t)
{
    static constexpr std::array<std::string_view, 21> kWords = {
        "in", "and", "or", "not", "where", "on", "when", "then", "else", "select", "values",
        "by", "having", "exists", "between", "like", "is", "as", "set", "from", "matches"};
    for (std::string_view w : kWords)
        if (t.is(w))
            return true;
    return false;
}

// The index of the token that closes the group opened at open, or kNoToken.
size_t closing(const std::vector<Token> &tokens, size_t open)
{
    int depth = 0;
    for (size_t j = open; j < tokens.size(); ++j) {
        if (tokens[j].isSymbol("(") || tokens[j].isSymbol("{"))
            ++depth;
        else if ((tokens[j].isSymbol(")") || tokens[j].isSymbol("}")) && --depth == 0)
            return j;
    }
    return kNoToken;
}

// The index of the token that opens the group closed at close, or kNoToken.
size_t opening(const std::vector<Token> &tokens, size_t close)
{
    int depth = 0;
    for (size_t j = close + 1; j-- > 0;) {
        if (tokens[j].isSymbol(")") || tokens[j].isSymbol("}"))
            ++depth;
        else if ((tokens[j].isSymbol("(") || tokens[j].isSymbol("{")) && --depth == 0)
            return j;
    }
    return kNoToken;
}

namespace {

// The index of the CASE that the END at end closes, or kNoToken.
size_t caseOpening(const std::vector<Token> &tokens, size_t end)
{
    int depth = 0;
    for (size_t j = end + 1; j-- > 0;) {
        if (tokens[j].is("end"))
            ++depth;
        else if (tokens[j].is("case") && --depth == 0)
            return j;
    }
    return kNoToken;
}

} // namespace

namespace {

// The index after the END that closes the CASE at begin, or kNoToken.
size_t caseClosing(const std::vector<Token> &tokens, size_t begin)
{
    int depth = 0;
    for (size_t j = begin; j < tokens.size(); ++j) {
        if (tokens[j].is("case"))
            ++depth;
        else if (tokens[j].is("end") && --depth == 0)
            return j + 1;
    }
    return kNoToken;
}

} // namespace

// The first token of the operand that ends just before end: a literal, a marker, a column reference, a
// collection or row literal, a call, CASE ... END, or a group in parentheses; kNoToken when there is none.
size_t operandBefore(const std::vector<Token> &tokens, size_t end)
{
    if (end == 0)
        return kNoToken;
    const size_t last = end - 1;
    const Token &t = tokens[last];
    if (t.isSymbol(")") || t.isSymbol("}")) {
        const size_t open = opening(tokens, last);
        if (open == kNoToken)
            return kNoToken;
        if (open >= 1 && startsCollLiteral(tokens, open - 1))
            return open - 1;
        if (t.isSymbol(")") && open >= 1 && tokens[open - 1].kind == TokenKind::Word && !isGroupWord(tokens[open - 1]))
            return open - 1;
        return t.isSymbol(")") ? open : kNoToken;
    }
    if (t.is("end"))
        return caseOpening(tokens, last);
    if (t.kind == TokenKind::String || t.kind == TokenKind::Number || t.kind == TokenKind::Marker)
        return last;
    if (t.isName()) {
        if (last >= 2 && tokens[last - 1].isSymbol(".") && tokens[last - 2].isName())
            return last - 2;
        return last;
    }
    return kNoToken;
}

// The index after the operand that starts at begin, or kNoToken.
size_t operandAfter(const std::vector<Token> &tokens, size_t begin)
{
    const Token &t = tokens[begin];
    if (startsCollLiteral(tokens, begin) || (t.kind == TokenKind::Word && tokens[begin + 1].isSymbol("("))) {
        const size_t close = closing(tokens, begin + 1);
        return close == kNoToken ? kNoToken : close + 1;
    }
    if (t.isSymbol("(")) {
        const size_t close = closing(tokens, begin);
        return close == kNoToken ? kNoToken : close + 1;
    }
    if (t.is("case"))
        return caseClosing(tokens, begin);
    if ((t.isSymbol("-") || t.isSymbol("+")) && tokens[begin + 1].kind == TokenKind::Number)
        return begin + 2;
    if (t.kind == TokenKind::String || t.kind == TokenKind::Number || t.kind == TokenKind::Marker)
        return begin + 1;
    if (t.isName() && t.kind != TokenKind::End) {
        if (tokens[begin + 1].isSymbol(".") && tokens[begin + 2].isName())
            return begin + 3;
        return begin + 1;
    }
    return kNoToken;
}

// Binary operators that bind tighter than comparisons and IN, so that their operands belong to the
// comparison's side.
bool isArithmetic(const Token &t)
{
    static constexpr std::array<std::string_view, 6> kOperators = {"+", "-", "*", "/", "%", "||"};
    for (std::string_view op : kOperators)
        if (t.isSymbol(op))
            return true;
    return false;
}

namespace {

// Tokens that may stand just before the left side of a comparison or IN test: they bind looser than it,
// or end the clause before it. Anything else (LIKE, IS, a name, an unknown symbol) leaves the side's
// extent in doubt.
bool bindsLooserBefore(const Token &t)
{
    static constexpr std::array<std::string_view, 10> kSymbols = {"(", ",", "=", "==", "<>", "!=", "<", ">", "<=", ">="};
    static constexpr std::array<std::string_view, 22> kWords = {
        "and", "or", "not", "where", "on", "when", "then", "else", "select", "set", "values",
        "between", "having", "by", "case", "distinct", "unique", "all", "return", "if", "elif", "while"};
    for (std::string_view s : kSymbols)
        if (t.isSymbol(s))
            return true;
    for (std::string_view w : kWords)
        if (t.is(w))
            return true;
    return false;
}

} // namespace

namespace {

// Whether the token ends an operand, so that a sign after it is a binary operator.
bool endsOperand(const Token &t)
{
    return t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Marker
           || t.kind == TokenKind::Ident || t.isSymbol(")") || t.isSymbol("}")
           || (t.kind == TokenKind::Word && !bindsLooserBefore(t));
}

} // namespace

// Tokens after the right side of a comparison that bind tighter than it and would take its last operand.
bool bindsTighterAfter(const Token &t)
{
    return isArithmetic(t) || t.isSymbol("<") || t.isSymbol(">") || t.isSymbol("<=") || t.isSymbol(">=")
           || t.isSymbol("[") || t.is("collate") || t.is("escape");
}

// The extent of one side of a comparison or IN test: the whole arithmetic expression (operands joined by
// + - * / % ||, with unary signs) that ends just before end. Its first token, or kNoToken when no operand
// ends there; sound is false when the token before the expression does not bind looser than the
// comparison, so that the side cannot be told.
size_t sideBefore(const std::vector<Token> &tokens, size_t end, bool &sound)
{
    sound = true;
    size_t begin = operandBefore(tokens, end);
    while (begin != kNoToken) {
        while (begin >= 1 && (tokens[begin - 1].isSymbol("-") || tokens[begin - 1].isSymbol("+"))
               && (begin == 1 || !endsOperand(tokens[begin - 2])))
            --begin;
        if (begin == 0)
            return begin;
        const Token &before = tokens[begin - 1];
        if (!isArithmetic(before)) {
            sound = bindsLooserBefore(before);
            return begin;
        }
        const size_t next = operandBefore(tokens, begin - 1);
        if (next == kNoToken) {
            sound = false;
            return begin;
        }
        begin = next;
    }
    return kNoToken;
}

// The index after the side that starts at begin (as sideBefore reads it, forwards), or kNoToken.
size_t sideAfter(const std::vector<Token> &tokens, size_t begin, bool &sound)
{
    sound = true;
    size_t end = begin;
    for (;;) {
        while (tokens[end].isSymbol("-") || tokens[end].isSymbol("+"))
            ++end;
        const size_t next = operandAfter(tokens, end);
        if (next == kNoToken)
            return kNoToken;
        end = next;
        if (!isArithmetic(tokens[end]))
            break;
        ++end;
    }
    sound = !bindsTighterAfter(tokens[end]);
    return end;
}


} // namespace tsn::engine::sides
