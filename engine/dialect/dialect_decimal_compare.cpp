/*
 * Comparisons that meet a DECIMAL or MONEY value (see decimalsql.h). DECIMAL and MONEY columns and the
 * results of the decimal functions are stored texts whose bytes order as their values; SQLite compares a
 * text with a number by kind (every number below every text), not by value. So each side of such a
 * comparison that is not a plain DECIMAL or MONEY column is passed through tsn_decordered, which gives any
 * number that stored text, and every side compares byte by byte as its value does, exactly. The sides are
 * read as the collection comparisons read theirs (sqlsides.h); a side whose extent is in doubt, or a
 * comparison with a side of a type that is no number (a text column, a date), is left to SQLite.
 */
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "engine/values/coltypes.h"
#include "engine/values/decimalsql.h"
#include "engine/dialect/sqlsides.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

using sides::kNoToken;

bool isComparisonOperator(const Token &t)
{
    static constexpr std::array<std::string_view, 8> kOperators = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    for (std::string_view op : kOperators)
        if (t.isSymbol(op))
            return true;
    return false;
}

// What a side is, for the rule above.
enum class SideKind {
    StoredDecimal, // a plain DECIMAL or MONEY column: already the stored text
    Decimal,       // another DECIMAL or MONEY expression
    Number,        // another number, a literal, a marker, or a value of unknown type
    Other          // a value of a type that is no number
};

struct Side {
    size_t begin, end;
    SideKind kind;
};

bool isPlainColumn(const std::vector<Token> &tokens, size_t begin, size_t end)
{
    return (end == begin + 1 && tokens[begin].isName())
           || (end == begin + 3 && tokens[begin].isName() && tokens[begin + 1].isSymbol(".") && tokens[begin + 2].isName());
}

SideKind kindOf(const std::vector<Token> &tokens, size_t begin, size_t end, const std::vector<TableRef> &tables)
{
    // A quoted literal is read in the type of what it is compared with (a DECIMAL's is its stored text).
    if (end == begin + 1 && tokens[begin].kind == TokenKind::String)
        return SideKind::Number;
    const std::optional<ColumnType> type = expressionType(tokens, begin, end, tables);
    if (!type)
        return SideKind::Number;
    if (type->code == sqlt::kDecimal || type->code == sqlt::kMoney)
        return isPlainColumn(tokens, begin, end) ? SideKind::StoredDecimal : SideKind::Decimal;
    return isNumeric(type->code) ? SideKind::Number : SideKind::Other;
}

// The "=" tokens of UPDATE's SET clause, which assign rather than compare.
std::vector<bool> assignments(const std::vector<Token> &tokens)
{
    std::vector<bool> marks(tokens.size(), false);
    if (tokens.empty() || !tokens[0].is("update"))
        return marks;
    size_t i = 0;
    while (i < tokens.size() && !tokens[i].is("set"))
        ++i;
    int depth = 0;
    for (; i < tokens.size() && !(depth == 0 && tokens[i].is("where")); ++i) {
        if (tokens[i].isSymbol("("))
            ++depth;
        else if (tokens[i].isSymbol(")"))
            --depth;
        else if (depth == 0 && tokens[i].isSymbol("="))
            marks[i] = true;
    }
    return marks;
}

class Finder {
public:
    Finder(const std::vector<Token> &tokens, const std::vector<TableRef> &tables) : tokens_(tokens), tables_(tables) {}

    // The sides of the comparison, BETWEEN or IN list whose operator is at i; empty when there is none
    // there or a side's extent is in doubt.
    std::vector<Side> sidesAt(size_t i) const;

private:
    bool before(size_t end, Side &side) const;
    bool after(size_t begin, Side &side) const;

    const std::vector<Token> &tokens_;
    const std::vector<TableRef> &tables_;
};

bool Finder::before(size_t end, Side &side) const
{
    bool sound = false;
    const size_t begin = sides::sideBefore(tokens_, end, sound);
    if (begin == kNoToken || !sound || begin >= end)
        return false;
    side = Side{begin, end, kindOf(tokens_, begin, end, tables_)};
    return true;
}

bool Finder::after(size_t begin, Side &side) const
{
    bool sound = false;
    const size_t end = sides::sideAfter(tokens_, begin, sound);
    if (end == kNoToken || !sound || end <= begin)
        return false;
    side = Side{begin, end, kindOf(tokens_, begin, end, tables_)};
    return true;
}

std::vector<Side> Finder::sidesAt(size_t i) const
{
    const Token &op = tokens_[i];
    const bool comparison = isComparisonOperator(op);
    if (!comparison && !op.is("between") && !op.is("in"))
        return {}; // most tokens: asked of every one, so nothing is allocated for them
    std::vector<Side> found(1);
    if (comparison) {
        found.resize(2);
        if (before(i, found[0]) && after(i + 1, found[1]))
            return found;
        return {};
    }
    const bool negated = i >= 1 && tokens_[i - 1].is("not");
    if (op.is("between")) {
        found.resize(3);
        if (!before(negated ? i - 1 : i, found[0]) || !after(i + 1, found[1]) || !tokens_[found[1].end].is("and")
            || !after(found[1].end + 1, found[2]))
            return {};
        return found;
    }
    if (op.is("in") && tokens_[i + 1].isSymbol("(") && !tokens_[i + 2].is("select")) {
        if (!before(negated ? i - 1 : i, found[0]))
            return {};
        for (size_t at = i + 2;;) {
            Side element{};
            if (!after(at, element))
                return {};
            found.push_back(element);
            if (tokens_[element.end].isSymbol(")"))
                return found;
            if (!tokens_[element.end].isSymbol(","))
                return {};
            at = element.end + 1;
        }
    }
    return {};
}

} // namespace

void orderDecimalComparisons(std::vector<Token> &tokens, const std::vector<TableRef> &tables)
{
    const std::vector<bool> assigned = assignments(tokens);
    const Finder finder(tokens, tables);
    // For each token, how many wrappings open before it and close before it.
    std::vector<int> opens(tokens.size(), 0), closes(tokens.size(), 0);
    // Number literals of wrapped sides go as their text, which tsn_decordered reads exactly: SQLite would
    // read one with a point as a double and keep 17 of its digits at the most. A sign joins its number.
    std::vector<bool> asText(tokens.size(), false), dropped(tokens.size(), false);
    bool any = false;
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (assigned[i])
            continue;
        const std::vector<Side> found = finder.sidesAt(i);
        bool decimal = false, other = false;
        for (const Side &s : found) {
            decimal = decimal || s.kind == SideKind::StoredDecimal || s.kind == SideKind::Decimal;
            other = other || s.kind == SideKind::Other;
        }
        if (!decimal || other)
            continue;
        for (const Side &s : found) {
            if (s.kind == SideKind::StoredDecimal)
                continue;
            ++opens[s.begin];
            ++closes[s.end];
            any = true;
            const bool sign = tokens[s.begin].isSymbol("-") || tokens[s.begin].isSymbol("+");
            if (tokens[s.end - 1].kind == TokenKind::Number && (s.end == s.begin + 1 || (s.end == s.begin + 2 && sign))) {
                asText[s.end - 1] = true;
                dropped[s.begin] = s.end == s.begin + 2;
            }
        }
    }
    if (!any)
        return;
    auto made = [](TokenKind kind, std::string_view text, size_t offset) {
        Token t;
        t.kind = kind;
        t.text = std::string(text);
        t.offset = offset;
        return t;
    };
    std::vector<Token> out;
    out.reserve(tokens.size() + 8);
    for (size_t i = 0; i < tokens.size(); ++i) {
        for (int k = 0; k < closes[i]; ++k)
            out.push_back(made(TokenKind::Symbol, ")", tokens[i].offset));
        for (int k = 0; k < opens[i]; ++k) {
            out.push_back(made(TokenKind::Word, kDecimalOrdered, tokens[i].offset));
            out.push_back(made(TokenKind::Symbol, "(", tokens[i].offset));
        }
        if (dropped[i])
            continue;
        if (asText[i]) {
            const bool negative = i >= 1 && dropped[i - 1] && tokens[i - 1].isSymbol("-");
            std::string text(negative ? "-" : "");
            text += tokens[i].text;
            tokens[i].kind = TokenKind::String;
            tokens[i].text = std::move(text);
        }
        out.push_back(std::move(tokens[i]));
    }
    tokens = std::move(out);
}

} // namespace tsn::engine
