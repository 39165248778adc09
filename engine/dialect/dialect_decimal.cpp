/*
 * The dialect's DECIMAL and MONEY arithmetic (see decimalsql.h): chains of + - * / whose operands are
 * primaries (literals, markers, column names, function calls, groups in parentheses) are parsed with
 * their precedence, and each operation with a DECIMAL or MONEY operand is written as a call of the
 * decimal functions; SUM and AVG of such an operand call the decimal aggregates. Everything else is
 * written back as it was, groups in parentheses rewritten inside.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "engine/values/decimalsql.h"

namespace tsn::engine {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Words after which a sign starts an operand, and which never end one; sorted, since every token of a
// statement is looked up in them (several times).
constexpr std::array<std::string_view, 48> kKeywords = {
    "all",    "and",   "any",    "as",     "between", "by",    "case",   "cross",   "distinct", "else",
    "end",    "escape", "except", "exists", "first",  "from",  "full",   "group",   "having",   "in",
    "inner",  "intersect", "into", "is",    "join",   "left",  "like",   "limit",   "matches",  "natural",
    "not",    "on",    "or",     "order",  "outer",   "return", "right", "select",  "set",      "skip",
    "some",   "then",  "union",  "unique", "values",  "when",  "where",  "with"};
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));

bool isKeyword(const Token &t)
{
    return t.kind == TokenKind::Word && std::binary_search(kKeywords.begin(), kKeywords.end(), std::string_view(t.text));
}

bool isArithmeticOperator(const Token &t)
{
    return t.isSymbol("+") || t.isSymbol("-") || t.isSymbol("*") || t.isSymbol("/");
}

// Operators that bind tighter than * and /, or that change what the operand next to them is: a chain
// beside one of them is left as it is.
bool bindsTighter(const Token &t)
{
    return t.isSymbol("||") || t.isSymbol("::") || t.isSymbol("[") || t.isSymbol(".") || t.is("collate");
}

// Whether a token ends an operand, so that a sign after it is a binary operator.
bool endsOperand(const Token &t)
{
    switch (t.kind) {
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Marker:
    case TokenKind::Ident:
        return true;
    case TokenKind::Word:
        return !isKeyword(t);
    case TokenKind::Symbol:
        return t.text == ")";
    default:
        return false;
    }
}

enum class Kind { Decimal, Blocking, Other };

struct Node {
    size_t begin = 0, end = 0; // a primary's tokens (leaf)
    std::string_view op;       // an operation: its operator
    std::unique_ptr<Node> left, right;
    Kind kind = Kind::Other;
};

class Rewriter {
public:
    Rewriter(const std::vector<Token> &tokens, const std::vector<TableRef> &tables) : in_(tokens), tables_(tables) {}

    void range(size_t begin, size_t end, std::vector<Token> &out) const;

private:
    size_t matching(size_t open, size_t end) const;
    size_t primaryEnd(size_t i, size_t end) const;
    Kind kindOf(size_t begin, size_t end) const;
    size_t chain(size_t begin, size_t first, size_t end, std::vector<Token> &out) const;
    void emit(const Node &node, std::vector<Token> &out) const;
    void operand(const Node &node, std::vector<Token> &out) const;
    void leaf(size_t begin, size_t end, std::vector<Token> &out) const;

    const std::vector<Token> &in_;
    const std::vector<TableRef> &tables_;
};

size_t Rewriter::matching(size_t open, size_t end) const
{
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (in_[i].isSymbol("("))
            ++depth;
        else if (in_[i].isSymbol(")") && --depth == 0)
            return i;
    }
    return kNone;
}

// The end of the primary that starts at i (signs first where no operand precedes them), or kNone.
size_t Rewriter::primaryEnd(size_t i, size_t end) const
{
    size_t j = i;
    while (j < end && (in_[j].isSymbol("+") || in_[j].isSymbol("-"))) {
        if (j > 0 && endsOperand(in_[j - 1]))
            return kNone;
        ++j;
    }
    if (j >= end)
        return kNone;
    const Token &t = in_[j];
    if (t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Marker)
        return j + 1;
    if (t.isSymbol("(")) {
        const size_t close = matching(j, end);
        return close == kNone ? kNone : close + 1;
    }
    if (!t.isName() || isKeyword(t))
        return kNone;
    if (j + 1 < end && in_[j + 1].isSymbol("(")) {
        const size_t close = matching(j + 1, end);
        return close == kNone ? kNone : close + 1;
    }
    while (j + 2 < end && in_[j + 1].isSymbol(".") && in_[j + 2].isName())
        j += 2;
    return j + 1;
}

Kind Rewriter::kindOf(size_t begin, size_t end) const
{
    const std::optional<ColumnType> type = expressionType(in_, begin, end, tables_);
    if (!type)
        return Kind::Other;
    switch (type->code) {
    case sqlt::kDecimal:
    case sqlt::kMoney:
        return Kind::Decimal;
    case sqlt::kFloat:
    case sqlt::kSmallfloat:
    case sqlt::kDate:
    case sqlt::kDateTime:
    case sqlt::kInterval:
        return Kind::Blocking;
    default:
        return Kind::Other;
    }
}

// Tokens of a primary, its groups rewritten inside, SUM and AVG of a decimal operand made exact.
void Rewriter::leaf(size_t begin, size_t end, std::vector<Token> &out) const
{
    for (size_t i = begin; i < end; ++i) {
        if (!in_[i].isSymbol("(")) {
            out.push_back(in_[i]);
            continue;
        }
        const size_t close = matching(i, end);
        if (close == kNone) {
            out.push_back(in_[i]);
            continue;
        }
        const Token *name = out.empty() ? nullptr : &out.back();
        if (name != nullptr && (name->is("sum") || name->is("avg"))) {
            size_t operand = i + 1;
            if (operand < close && (in_[operand].is("distinct") || in_[operand].is("unique") || in_[operand].is("all")))
                ++operand;
            if (kindOf(operand, close) == Kind::Decimal)
                out.back().text = name->is("sum") ? kDecimalSum : kDecimalAverage;
        }
        out.push_back(in_[i]);
        range(i + 1, close, out);
        out.push_back(in_[close]);
        i = close;
    }
}

void Rewriter::emit(const Node &node, std::vector<Token> &out) const
{
    if (!node.left) {
        leaf(node.begin, node.end, out);
        return;
    }
    auto symbol = [](std::string_view text) {
        Token t;
        t.kind = TokenKind::Symbol;
        t.text = std::string(text);
        return t;
    };
    if (node.kind != Kind::Decimal) {
        emit(*node.left, out);
        out.push_back(symbol(node.op));
        emit(*node.right, out);
        return;
    }
    Token name;
    name.kind = TokenKind::Word;
    name.text = node.op == "+" ? kDecimalAdd : node.op == "-" ? kDecimalSubtract : node.op == "*" ? kDecimalMultiply
                                                                                                  : kDecimalDivide;
    out.push_back(name);
    out.push_back(symbol("("));
    operand(*node.left, out);
    out.push_back(symbol(","));
    operand(*node.right, out);
    out.push_back(symbol(")"));
}

// An operand of a decimal function. A number literal goes as its text, which the function reads exactly:
// SQLite would read one with a point as a double and keep 17 of its digits at the most.
void Rewriter::operand(const Node &node, std::vector<Token> &out) const
{
    const bool signedNumber = !node.left && node.end == node.begin + 2 && in_[node.end - 1].kind == TokenKind::Number
                              && (in_[node.begin].isSymbol("-") || in_[node.begin].isSymbol("+"));
    if (!node.left && (signedNumber || (node.end == node.begin + 1 && in_[node.begin].kind == TokenKind::Number))) {
        Token text;
        text.kind = TokenKind::String;
        text.text = (in_[node.begin].isSymbol("-") ? "-" : "") + in_[node.end - 1].text;
        out.push_back(text);
        return;
    }
    emit(node, out);
}

// The chain of operations that starts with the primary [begin, first), written into out; the index after
// it, or kNone when no operation follows the primary there.
size_t Rewriter::chain(size_t begin, size_t first, size_t end, std::vector<Token> &out) const
{
    size_t at = first;
    if (at + 1 >= end || !isArithmeticOperator(in_[at]))
        return kNone; // the usual case: no operation, nothing to gather
    std::vector<std::pair<size_t, size_t>> operands;
    std::vector<std::string_view> operators;
    operands.emplace_back(begin, at);
    while (at + 1 < end && isArithmeticOperator(in_[at])) {
        const size_t next = primaryEnd(at + 1, end);
        if (next == kNone)
            break;
        operators.push_back(in_[at].text);
        operands.emplace_back(at + 1, next);
        at = next;
    }
    if (operators.empty() || (begin > 0 && bindsTighter(in_[begin - 1])) || (at < end && bindsTighter(in_[at])))
        return kNone;
    auto make = [&](size_t k) {
        auto n = std::make_unique<Node>();
        n->begin = operands[k].first;
        n->end = operands[k].second;
        n->kind = kindOf(n->begin, n->end);
        return n;
    };
    auto combine = [](std::unique_ptr<Node> left, std::string_view op, std::unique_ptr<Node> right) {
        auto n = std::make_unique<Node>();
        const bool blocked = left->kind == Kind::Blocking || right->kind == Kind::Blocking;
        n->kind = blocked ? Kind::Blocking
                          : (left->kind == Kind::Decimal || right->kind == Kind::Decimal ? Kind::Decimal : Kind::Other);
        n->op = op;
        n->left = std::move(left);
        n->right = std::move(right);
        return n;
    };
    // Terms of * and / first, then the sums of the terms, each level from the left.
    std::unique_ptr<Node> sum, term = make(0);
    std::string_view pending;
    for (size_t k = 0; k < operators.size(); ++k) {
        if (operators[k] == "*" || operators[k] == "/") {
            term = combine(std::move(term), operators[k], make(k + 1));
            continue;
        }
        sum = sum ? combine(std::move(sum), pending, std::move(term)) : std::move(term);
        pending = operators[k];
        term = make(k + 1);
    }
    std::unique_ptr<Node> whole = sum ? combine(std::move(sum), pending, std::move(term)) : std::move(term);
    emit(*whole, out);
    return at;
}

void Rewriter::range(size_t begin, size_t end, std::vector<Token> &out) const
{
    for (size_t i = begin; i < end;) {
        const size_t primary = primaryEnd(i, end);
        if (primary == kNone) {
            leaf(i, i + 1, out);
            ++i;
            continue;
        }
        if (size_t next = chain(i, primary, end, out); next != kNone) {
            i = next;
            continue;
        }
        leaf(i, primary, out);
        i = primary;
    }
}

} // namespace

void rewriteDecimalArithmetic(std::vector<Token> &tokens, const std::vector<TableRef> &tables)
{
    // Empty place-holders (left where a literal became its stored form) write nothing: without them every
    // token's neighbours are its real ones.
    std::vector<Token> plain;
    plain.reserve(tokens.size());
    for (Token &t : tokens)
        if (!(t.kind == TokenKind::Symbol && t.text.empty()))
            plain.push_back(std::move(t));
    orderDecimalComparisons(plain, tables);
    std::vector<Token> out;
    out.reserve(plain.size());
    Rewriter(plain, tables).range(0, plain.size() - 1, out);
    out.push_back(plain.back());
    tokens = std::move(out);
}

} // namespace tsn::engine
