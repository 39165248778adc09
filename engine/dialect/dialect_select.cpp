/*
 * Analysis of SELECT, INSERT, UPDATE and DELETE for their descriptions: the outline of a SELECT (its
 * select list and tables), the types of its result columns, and the types of input markers (see
 * dialect.h).
 *
 * SQLite gives the declared type of every result column it can trace to a table column; for the others
 * (expressions, and view columns that are expressions) the type is inferred here the way the product
 * types expressions: from the operands' declared types and the functions applied, with VARCHAR(255) for
 * what cannot be told.
 */
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "engine/extendedtypes/collvalue.h"
#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "engine/values/valueconv.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr std::array<std::string_view, 22> kClauseWords = {
    "where", "group", "order", "having", "union", "join",  "left", "right", "inner", "outer",  "cross",
    "on",    "natural", "full", "using", "into", "for",  "limit", "intersect", "except", "as", "with"};

bool isClauseWord(const Token &t)
{
    for (std::string_view w : kClauseWords)
        if (t.is(w))
            return true;
    return false;
}

bool isFromEnd(const Token &t)
{
    return t.is("where") || t.is("group") || t.is("order") || t.is("having") || t.is("union") || t.is("into")
           || t.is("for") || t.is("limit") || t.is("intersect") || t.is("except");
}

bool isJoinWord(const Token &t)
{
    return t.is("join") || t.is("left") || t.is("right") || t.is("inner") || t.is("cross") || t.is("natural")
           || t.is("full");
}

bool opensGroup(const Token &t)
{
    return t.isSymbol("(") || t.isSymbol("{");
}

bool closesGroup(const Token &t)
{
    return t.isSymbol(")") || t.isSymbol("}");
}

// Index past the group in parentheses (or the braces of a collection literal) that opens at i, or
// i + 1 for any other token.
size_t skipGroup(const std::vector<Token> &tokens, size_t i, size_t end)
{
    if (!opensGroup(tokens[i]))
        return i + 1;
    int depth = 0;
    for (size_t j = i; j < end; ++j) {
        if (opensGroup(tokens[j]))
            ++depth;
        else if (closesGroup(tokens[j]) && --depth == 0)
            return j + 1;
    }
    return end;
}

// Reads the table references of a FROM clause from i; returns the index where the clause ends.
size_t readFrom(TableLookup &catalog, const std::vector<Token> &tokens, size_t i, size_t end, SelectOutline &outline,
                bool &joined)
{
    while (i < end && !isFromEnd(tokens[i])) {
        if (tokens[i].isSymbol(",")) {
            joined = true;
            ++i;
            continue;
        }
        if (isJoinWord(tokens[i]) || tokens[i].is("outer")) {
            joined = true;
            while (i < end && (isJoinWord(tokens[i]) || tokens[i].is("outer")))
                ++i;
            continue;
        }
        if (tokens[i].is("on") || tokens[i].is("using")) {
            ++i;
            while (i < end && !tokens[i].isSymbol(",") && !isJoinWord(tokens[i]) && !isFromEnd(tokens[i]))
                i = skipGroup(tokens, i, end);
            continue;
        }
        TableRef ref;
        if (tokens[i].isSymbol("(")) {
            i = skipGroup(tokens, i, end);
        } else if (tokens[i].isName()) {
            ref.name = tokens[i].text;
            ++i;
            // owner.table: the owner is not part of the name here
            if (i + 1 < end && tokens[i].isSymbol(".") && tokens[i + 1].isName()) {
                ref.name = tokens[i + 1].text;
                i += 2;
            }
        } else {
            ++i;
            continue;
        }
        if (i < end && tokens[i].is("as"))
            ++i;
        if (i < end && tokens[i].isName() && !isClauseWord(tokens[i])) {
            ref.alias = tokens[i].text;
            ++i;
        }
        // A table that cannot be read is left unknown, as one that is not there.
        const CatalogTable *table = nullptr;
        if (!ref.name.empty() && catalog.find(ref.name, table).ok() && table != nullptr) {
            ref.table = *table;
            ref.known = true;
        }
        outline.tables.push_back(std::move(ref));
    }
    return i;
}

// The alias of a select item: "expr AS name" or "expr name".
std::string aliasOf(const std::vector<Token> &tokens, size_t begin, size_t end)
{
    if (end - begin < 2 || !tokens[end - 1].isName())
        return {};
    const Token &before = tokens[end - 2];
    if (before.is("as"))
        return tokens[end - 1].text;
    if (tokens[end - 1].is("end"))
        return {};
    // A cast's type may end in words of its own (null::datetime year to second): none is an alias.
    for (size_t i = end - 1; i > begin; --i) {
        if (!tokens[i - 1].isSymbol("::"))
            continue;
        TokenCursor cursor(tokens, i);
        DeclaredType declared;
        if (parseColumnType(cursor, declared) == 0 && cursor.pos() == end)
            return {};
        break;
    }
    if (before.kind == TokenKind::Symbol && before.text != ")" && before.text != "}") // "}" ends a collection literal
        return {};
    if (before.kind == TokenKind::Word && (before.is("distinct") || before.is("unique") || before.is("all")))
        return {};
    // A word after an operator word is its operand (2 IN s, a AND b), not an alias.
    static constexpr std::array<std::string_view, 8> kOperatorWords = {"in", "and", "or", "not", "like", "matches", "is", "between"};
    for (std::string_view word : kOperatorWords)
        if (before.is(word))
            return {};
    return tokens[end - 1].text;
}

struct ColumnRef {
    std::string qualifier;
    std::string name;
};

// A plain column reference over [begin, end): name, or qualifier . name.
std::optional<ColumnRef> columnRef(const std::vector<Token> &tokens, size_t begin, size_t end)
{
    if (end - begin == 1 && tokens[begin].isName())
        return ColumnRef{{}, tokens[begin].text};
    if (end - begin == 3 && tokens[begin].isName() && tokens[begin + 1].isSymbol(".") && tokens[begin + 2].isName())
        return ColumnRef{tokens[begin].text, tokens[begin + 2].text};
    return std::nullopt;
}

std::optional<ColumnType> resolveColumn(const std::vector<TableRef> &tables, const ColumnRef &ref)
{
    for (const TableRef &t : tables) {
        if (!t.known)
            continue;
        if (!ref.qualifier.empty() && ref.qualifier != t.alias && ref.qualifier != t.name)
            continue;
        int index = t.table.columnIndex(ref.name);
        if (index >= 0)
            return t.table.columns[static_cast<size_t>(index)].type;
    }
    return std::nullopt;
}

ColumnType floatingDecimal()
{
    return makeType(sqlt::kDecimal, (32 << 8) | 255);
}

ColumnType unknownType()
{
    return makeType(sqlt::kVarchar, 255);
}

// The token ranges of the selects after the first of a compound SELECT (from each SELECT word to the
// next top-level UNION, ORDER BY or the end).
std::vector<std::pair<size_t, size_t>> unionBranches(const std::vector<Token> &tokens, const SelectOutline &outline)
{
    std::vector<std::pair<size_t, size_t>> branches;
    int depth = 0;
    size_t start = 0;
    for (size_t i = outline.listBegin; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
        const bool ends = t.kind == TokenKind::End || (depth == 0 && (t.is("union") || t.is("order")));
        if (ends && start != 0) {
            branches.emplace_back(start, i);
            start = 0;
        }
        if (depth == 0 && t.is("union")) {
            size_t select = i + 1;
            if (tokens[select].is("all"))
                ++select;
            if (tokens[select].is("select"))
                start = select;
        }
        if (t.kind == TokenKind::End || (depth == 0 && t.is("order")))
            break;
    }
    return branches;
}

// The type of a result column whose values come from columns of types a and b: the same type, a wider whole
// number, a float for other numbers, else VARCHAR long enough for both (so that CHAR values of different
// lengths, 'TABLE' and 'SYSTEM TABLE', keep their own lengths rather than take blanks).
ColumnType unionType(const ColumnType &a, const ColumnType &b)
{
    auto width = [](const ColumnType &t) -> int32_t {
        if (t.code == sqlt::kVarchar || t.code == sqlt::kNvarchar)
            return t.length & 0xFF;
        return isCharacter(t.code) ? t.length : 20;
    };
    if (a.code == b.code && a.length == b.length)
        return a;
    auto wholeRank = [](int16_t c) {
        return c == sqlt::kSmallint ? 1 : c == sqlt::kInteger || c == sqlt::kSerial ? 2 : c == sqlt::kInt8 || c == sqlt::kSerial8 ? 3 : 0;
    };
    if (wholeRank(a.code) > 0 && wholeRank(b.code) > 0)
        return wholeRank(a.code) >= wholeRank(b.code) ? makeType(a.code == sqlt::kSerial ? sqlt::kInteger : a.code, a.length)
                                                      : makeType(b.code == sqlt::kSerial ? sqlt::kInteger : b.code, b.length);
    if (isNumeric(a.code) && isNumeric(b.code))
        return makeType(sqlt::kFloat, 8);
    const int32_t longest = std::max(width(a), width(b));
    if (longest > 255)
        return makeType(sqlt::kLvarchar, std::max(longest, 2048));
    return makeType(sqlt::kVarchar, longest);
}

class Inference {
public:
    Inference(const std::vector<Token> &tokens, const std::vector<TableRef> &tables) : tokens_(tokens), tables_(tables) {}

    std::optional<ColumnType> infer(size_t begin, size_t end) const;

private:
    std::optional<ColumnType> primary(size_t begin, size_t end) const;
    std::optional<ColumnType> function(const std::string &name, size_t argsBegin, size_t argsEnd) const;
    static std::optional<ColumnType> arithmetic(const std::optional<ColumnType> &a, const std::optional<ColumnType> &b,
                                                const std::string &op);

    const std::vector<Token> &tokens_;
    const std::vector<TableRef> &tables_;
};

// Binary operators by binding, loosest first.
constexpr std::array<std::array<std::string_view, 9>, 5> kOperatorLevels = {{
    {"or"},
    {"and"},
    {"=", "<>", "!=", "<", ">", "<=", ">=", "like", "matches"},
    {"+", "-", "||"},
    {"*", "/"},
}};

bool isOperatorAt(const Token &t, std::string_view op)
{
    return (t.kind == TokenKind::Symbol || t.kind == TokenKind::Word) && t.text == op;
}

std::optional<ColumnType> Inference::infer(size_t begin, size_t end) const
{
    if (begin >= end)
        return std::nullopt;
    for (size_t level = 0; level < kOperatorLevels.size(); ++level) {
        int depth = 0;
        // The last operator of the level at depth 0 (left associativity); a sign is not an operator.
        for (size_t i = end; i-- > begin;) {
            const Token &t = tokens_[i];
            if (t.isSymbol(")"))
                ++depth;
            else if (t.isSymbol("("))
                --depth;
            if (depth != 0 || i == begin)
                continue;
            for (std::string_view op : kOperatorLevels[level]) {
                if (op.empty() || !isOperatorAt(t, op))
                    continue;
                const Token &before = tokens_[i - 1];
                bool unary = (op == "-" || op == "+")
                             && (before.kind == TokenKind::Symbol && before.text != ")");
                if (unary)
                    continue;
                if (level <= 2)
                    return makeType(sqlt::kInteger, 0);
                std::optional<ColumnType> left = infer(begin, i), right = infer(i + 1, end);
                if (op == "||") {
                    int length = 0;
                    for (const auto &side : {left, right})
                        length += side && isCharacter(side->code) ? (side->length & 0xFF) : 20;
                    return makeType(sqlt::kVarchar, length > 255 ? 255 : length);
                }
                return arithmetic(left, right, std::string(op));
            }
        }
    }
    return primary(begin, end);
}

std::optional<ColumnType> Inference::arithmetic(const std::optional<ColumnType> &a, const std::optional<ColumnType> &b,
                                                const std::string &op)
{
    auto code = [](const std::optional<ColumnType> &t) { return t ? t->code : int16_t(-1); };
    int16_t ca = code(a), cb = code(b);
    if (ca == sqlt::kDate || cb == sqlt::kDate) {
        if (ca == sqlt::kDate && cb == sqlt::kDate)
            return makeType(sqlt::kInteger, 0);
        return makeType(sqlt::kDate, 0);
    }
    auto isFloat = [](int16_t c) { return c == sqlt::kFloat || c == sqlt::kSmallfloat; };
    if (isFloat(ca) || isFloat(cb))
        return makeType(sqlt::kFloat, 0);
    auto isInteger = [](int16_t c) {
        return c == sqlt::kSmallint || c == sqlt::kInteger || c == sqlt::kSerial || c == sqlt::kInt8
               || c == sqlt::kSerial8;
    };
    if (isInteger(ca) && isInteger(cb) && op != "/") {
        bool wide = ca == sqlt::kInt8 || ca == sqlt::kSerial8 || cb == sqlt::kInt8 || cb == sqlt::kSerial8;
        return makeType(wide ? sqlt::kInt8 : sqlt::kInteger, 0);
    }
    return floatingDecimal();
}

std::optional<ColumnType> Inference::primary(size_t begin, size_t end) const
{
    const Token &first = tokens_[begin];
    if (first.isSymbol("-") || first.isSymbol("+"))
        return infer(begin + 1, end);
    if (first.isSymbol("(") && skipGroup(tokens_, begin, end) == end)
        return infer(begin + 1, end - 1);
    if (end - begin == 1) {
        switch (first.kind) {
        case TokenKind::Number: {
            if (first.text.find_first_of(".eE") == std::string::npos && first.text.size() <= 9)
                return makeType(sqlt::kInteger, 0);
            size_t dot = first.text.find('.');
            if (first.text.find_first_of("eE") != std::string::npos || dot == std::string::npos)
                return floatingDecimal();
            int scale = static_cast<int>(first.text.size() - dot - 1);
            int precision = static_cast<int>(first.text.size() - 1);
            if (precision > 32 || precision < 1)
                return floatingDecimal();
            return makeType(sqlt::kDecimal, (precision << 8) | scale);
        }
        case TokenKind::String: {
            int length = first.text.empty() ? 1 : static_cast<int>(first.text.size());
            return makeType(sqlt::kChar, length > 32767 ? 32767 : length);
        }
        case TokenKind::Word:
            if (first.text == "today")
                return makeType(sqlt::kDate, 0);
            if (first.text == "current")
                return makeType(sqlt::kDateTime, 0x110D);
            if (first.text == "user")
                return makeType(sqlt::kVarchar, 32);
            break;
        default:
            break;
        }
    }
    if (first.is("current") && end - begin > 1) {
        TokenCursor cursor(tokens_, begin + 1);
        int32_t word = 0;
        if (parseQualifier(cursor, false, word) == 0 && cursor.pos() == end)
            return makeType(sqlt::kDateTime, word);
    }
    if (first.is("case")) {
        // The type of the first result.
        for (size_t i = begin + 1; i < end; i = skipGroup(tokens_, i, end)) {
            if (!tokens_[i].is("then"))
                continue;
            size_t j = i + 1;
            while (j < end && !tokens_[j].is("when") && !tokens_[j].is("else") && !tokens_[j].is("end"))
                j = skipGroup(tokens_, j, end);
            return infer(i + 1, j);
        }
        return std::nullopt;
    }
    if (std::optional<ColumnRef> ref = columnRef(tokens_, begin, end))
        return resolveColumn(tables_, *ref);
    if (first.kind == TokenKind::Word && end - begin >= 3 && tokens_[begin + 1].isSymbol("(")
        && skipGroup(tokens_, begin + 1, end) == end)
        return function(first.text, begin + 2, end - 1);
    return std::nullopt;
}

std::optional<ColumnType> Inference::function(const std::string &name, size_t argsBegin, size_t argsEnd) const
{
    size_t firstEnd = argsBegin;
    while (firstEnd < argsEnd && !tokens_[firstEnd].isSymbol(","))
        firstEnd = skipGroup(tokens_, firstEnd, argsEnd);
    size_t operandBegin = argsBegin;
    if (operandBegin < firstEnd && (tokens_[operandBegin].is("distinct") || tokens_[operandBegin].is("unique")
                                    || tokens_[operandBegin].is("all")))
        ++operandBegin;
    auto operand = [&] { return infer(operandBegin, firstEnd); };
    if (name == "count" || name == "length" || name == "char_length" || name == "octet_length"
        || name == "charlength" || name == "mod")
        return makeType(sqlt::kInteger, 0);
    if (name == "sum" || name == "avg") {
        std::optional<ColumnType> t = operand();
        if (t && (t->code == sqlt::kFloat || t->code == sqlt::kSmallfloat))
            return makeType(sqlt::kFloat, 0);
        return floatingDecimal();
    }
    if (name == "min" || name == "max" || name == "abs" || name == "upper" || name == "lower" || name == "trim"
        || name == "ltrim" || name == "rtrim")
        return operand();
    if (name == "round" || name == "trunc")
        return floatingDecimal();
    if (name == "year" || name == "month" || name == "day" || name == "weekday")
        return makeType(sqlt::kSmallint, 0);
    if (name == "date" || name == "mdy")
        return makeType(sqlt::kDate, 0);
    if (name == "filetoblob")
        return makeType(sqlt::kByte, 0);
    if (name == "filetoclob")
        return makeType(sqlt::kText, 0);
    if (name == "lotofile")
        return makeType(sqlt::kVarchar, 255);
    return std::nullopt;
}

} // namespace

std::optional<ColumnType> expressionType(const std::vector<Token> &tokens, size_t begin, size_t end,
                                         const std::vector<TableRef> &tables)
{
    return Inference(tokens, tables).infer(begin, end);
}

namespace {

// The name a described expression column takes: its alias, the column it names, or a label.
std::string expressionName(const std::vector<Token> &tokens, size_t begin, size_t end, const std::string &alias)
{
    if (!alias.empty())
        return alias;
    if (std::optional<ColumnRef> ref = columnRef(tokens, begin, end))
        return ref->name;
    const Token &first = tokens[begin];
    if (first.kind == TokenKind::Word && end - begin >= 3 && tokens[begin + 1].isSymbol("(")
        && skipGroup(tokens, begin + 1, end) == end) {
        static constexpr std::array<std::string_view, 5> kAggregates = {"count", "sum", "avg", "min", "max"};
        for (std::string_view a : kAggregates) {
            if (first.text != a)
                continue;
            if (a == "count" && end - begin == 4 && tokens[begin + 2].isSymbol("*"))
                return "(count(*))";
            return "(" + first.text + ")";
        }
    }
    if (end - begin == 1 && (first.kind == TokenKind::Number || first.kind == TokenKind::String))
        return "(constant)";
    return "(expression)";
}

bool isComparison(const Token &t)
{
    static constexpr std::array<std::string_view, 9> kOps = {"=", "<>", "!=", "<", ">", "<=", ">=", "like", "matches"};
    for (std::string_view op : kOps)
        if (isOperatorAt(t, op))
            return true;
    return false;
}

// The column reference that ends just before index i (name or qualifier . name), if any.
std::optional<ColumnRef> refEndingAt(const std::vector<Token> &tokens, size_t i, size_t floor)
{
    if (i < floor + 1 || !tokens[i - 1].isName())
        return std::nullopt;
    if (i >= floor + 3 && tokens[i - 2].isSymbol(".") && tokens[i - 3].isName())
        return ColumnRef{tokens[i - 3].text, tokens[i - 1].text};
    if (i >= floor + 2 && tokens[i - 2].isSymbol("."))
        return std::nullopt;
    return ColumnRef{{}, tokens[i - 1].text};
}

std::optional<ColumnRef> refStartingAt(const std::vector<Token> &tokens, size_t i)
{
    if (!tokens[i].isName())
        return std::nullopt;
    if (tokens[i + 1].isSymbol(".") && tokens[i + 2].isName())
        return ColumnRef{tokens[i].text, tokens[i + 2].text};
    return ColumnRef{{}, tokens[i].text};
}

// A value of INSERT ... VALUES: its tokens and the column it is written into.
struct ValueItem {
    size_t begin, end;
    std::string column;
};

// The items of each SELECT of INSERT INTO t [(columns)] SELECT ... [UNION [ALL] SELECT ...] at begin,
// each with its column, without an alias; none when a SELECT's list has * or not one item per column.
std::vector<ValueItem> insertSelectItems(const std::vector<Token> &tokens, size_t begin,
                                         const std::vector<std::string> &names)
{
    std::vector<ValueItem> items;
    const size_t end = tokens.size() - 1;
    // An item ends with an alias when a name that is no value word follows a value's end.
    auto isWord = [](const Token &t, std::initializer_list<std::string_view> words) {
        for (std::string_view w : words)
            if (t.is(w))
                return true;
        return false;
    };
    auto endsValue = [&](const Token &t) {
        return t.kind == TokenKind::Number || t.kind == TokenKind::String || t.isSymbol(")")
               || (t.isName() && !isWord(t, {"is", "not", "and", "or", "then", "else", "when", "case", "between",
                                              "like", "in", "distinct", "escape", "select", "all", "unique"}));
    };
    auto isAlias = [&](const Token &t) { return t.isName() && !isWord(t, {"end", "null", "true", "false"}); };
    size_t i = begin;
    while (i < end && tokens[i].is("select")) {
        ++i;
        while (i < end && (tokens[i].is("distinct") || tokens[i].is("unique") || tokens[i].is("all")))
            ++i;
        std::vector<std::pair<size_t, size_t>> list;
        size_t itemBegin = i;
        for (;; i = skipGroup(tokens, i, end)) {
            const bool last = i >= end || tokens[i].is("from") || tokens[i].is("union") || tokens[i].is("intersect")
                              || tokens[i].is("except");
            if (last || tokens[i].isSymbol(",")) {
                size_t itemEnd = i;
                if (itemEnd >= itemBegin + 3 && tokens[itemEnd - 2].is("as") && tokens[itemEnd - 1].isName())
                    itemEnd -= 2;
                else if (itemEnd >= itemBegin + 2 && isAlias(tokens[itemEnd - 1]) && endsValue(tokens[itemEnd - 2])
                         && !tokens[itemEnd - 2].isSymbol("."))
                    itemEnd -= 1;
                list.emplace_back(itemBegin, itemEnd);
                itemBegin = i + 1;
            }
            if (last)
                break;
        }
        bool whole = list.size() == names.size();
        for (const auto &[b, e] : list)
            whole = whole && e > b && !tokens[e - 1].isSymbol("*");
        if (!whole)
            return {};
        for (size_t k = 0; k < list.size(); ++k)
            items.push_back(ValueItem{list[k].first, list[k].second, names[k]});
        // On to the next SELECT of a compound, past this one's FROM, WHERE, GROUP BY ...
        while (i < end && !tokens[i].is("union") && !tokens[i].is("intersect") && !tokens[i].is("except"))
            i = skipGroup(tokens, i, end);
        if (i < end)
            ++i;
        if (i < end && tokens[i].is("all"))
            ++i;
    }
    return items;
}

// The values of INSERT INTO t [(columns)] VALUES (...) at body, each with its column (the target's
// columns in order when the statement names none), or the items of INSERT ... SELECT as
// insertSelectItems gives them; none for another form or an unknown target.
std::vector<ValueItem> insertValueItems(const std::vector<Token> &tokens, const TableRef &target, size_t body)
{
    std::vector<ValueItem> items;
    if (!target.known)
        return items;
    TokenCursor cursor(tokens, body);
    cursor.next(); // the table
    if (cursor.acceptSymbol(".") && cursor.peek().isName())
        cursor.next();
    std::vector<std::string> names;
    if (cursor.acceptSymbol("(")) {
        while (cursor.peek().isName()) {
            names.push_back(cursor.next().text);
            if (!cursor.acceptSymbol(","))
                break;
        }
        cursor.acceptSymbol(")");
    } else {
        for (const CatalogColumn &c : target.table.columns)
            names.push_back(c.name);
    }
    if (cursor.peek().is("select"))
        return insertSelectItems(tokens, cursor.pos(), names);
    if (!cursor.accept("values") || !cursor.peek().isSymbol("("))
        return items;
    const size_t close = cursor.matchingParen(cursor.pos());
    size_t i = cursor.pos() + 1;
    for (size_t item = 0; close != std::string_view::npos && i < close; ++item) {
        size_t j = i;
        while (j < close && !tokens[j].isSymbol(","))
            j = skipGroup(tokens, j, close);
        if (item < names.size())
            items.push_back(ValueItem{i, j, names[item]});
        i = j + 1;
    }
    return items;
}

} // namespace

Status outlineSelect(TableLookup &catalog, const std::vector<Token> &tokens, size_t begin, size_t end,
                     SelectOutline &outline)
{
    outline = SelectOutline{};
    size_t i = begin + 1;
    bool distinct = false;
    while (i < end && (tokens[i].is("distinct") || tokens[i].is("unique") || tokens[i].is("all"))) {
        distinct = distinct || !tokens[i].is("all");
        ++i;
    }
    outline.listBegin = i;
    size_t itemBegin = i;
    for (; i < end; i = skipGroup(tokens, i, end)) {
        if (tokens[i].is("from") || isFromEnd(tokens[i]))
            break;
        if (tokens[i].isSymbol(",")) {
            outline.items.emplace_back(itemBegin, i);
            itemBegin = i + 1;
        }
    }
    if (i > itemBegin)
        outline.items.emplace_back(itemBegin, i);
    for (auto &[b, e] : outline.items) {
        std::string alias = aliasOf(tokens, b, e);
        if (!alias.empty())
            e -= (e - b >= 2 && tokens[e - 2].is("as")) ? 2 : 1;
        outline.aliases.push_back(alias);
    }
    bool joined = false;
    if (i < end && tokens[i].is("from")) {
        outline.from = i;
        i = readFrom(catalog, tokens, i + 1, end, outline, joined);
    }
    bool grouped = false;
    for (; i < end; i = skipGroup(tokens, i, end)) {
        if (tokens[i].is("where") && outline.where == 0) {
            outline.where = i;
            size_t j = i + 1;
            while (j < end && !isFromEnd(tokens[j]))
                j = skipGroup(tokens, j, end);
            outline.whereEnd = j;
            i = j - 1;
            continue;
        }
        if (tokens[i].is("group") || tokens[i].is("having") || tokens[i].is("union") || tokens[i].is("intersect")
            || tokens[i].is("except"))
            grouped = true;
    }
    bool plain = !outline.items.empty();
    for (const auto &[b, e] : outline.items)
        plain = plain && (columnRef(tokens, b, e).has_value() || (e - b == 1 && tokens[b].isSymbol("*")));
    outline.simple = plain && !distinct && !grouped && !joined && outline.tables.size() == 1 && outline.tables[0].known;
    return Status::success();
}

Status describeColumns(sqlite3 *db, TableLookup &catalog, sqlite3_stmt *statement, const std::vector<Token> &tokens,
                       const SelectOutline &outline, std::vector<ColumnInfo> &columns)
{
    columns.clear();
    int count = sqlite3_column_count(statement);
    bool itemsMatch = outline.items.size() == static_cast<size_t>(count);
    Inference inference(tokens, outline.tables);
    for (int i = 0; i < count; ++i) {
        ColumnInfo info;
        const char *name = sqlite3_column_name(statement, i);
        info.name = name != nullptr ? name : "";
        const char *declaration = sqlite3_column_decltype(statement, i);
        if (declaration != nullptr && typeFromDeclaration(declaration, info.type)) {
            const char *table = sqlite3_column_table_name(statement, i);
            const char *origin = sqlite3_column_origin_name(statement, i);
            const char *database = sqlite3_column_database_name(statement, i);
            int notNull = 0;
            if (table != nullptr && origin != nullptr)
                sqlite3_table_column_metadata(db, database, table, origin, nullptr, nullptr, &notNull, nullptr,
                                              nullptr);
            info.type.notNull = notNull != 0;
            if (itemsMatch && !outline.aliases[static_cast<size_t>(i)].empty())
                info.name = outline.aliases[static_cast<size_t>(i)];
            columns.push_back(std::move(info));
            continue;
        }
        std::optional<ColumnType> type;
        if (itemsMatch) {
            auto [b, e] = outline.items[static_cast<size_t>(i)];
            type = inference.infer(b, e);
            info.name = expressionName(tokens, b, e, outline.aliases[static_cast<size_t>(i)]);
        } else {
            type = resolveColumn(outline.tables, ColumnRef{{}, info.name});
        }
        info.type = type.value_or(unknownType());
        info.type.notNull = false;
        columns.push_back(std::move(info));
    }
    // The later selects of a UNION may hold longer or other values than the first one's columns.
    for (const auto &[b, e] : unionBranches(tokens, outline)) {
        SelectOutline branch;
        if (Status s = outlineSelect(catalog, tokens, b, e, branch); !s.ok() || branch.items.size() != columns.size())
            continue;
        Inference branchInference(tokens, branch.tables);
        for (size_t i = 0; i < columns.size(); ++i) {
            auto [ib, ie] = branch.items[i];
            columns[i].type = unionType(columns[i].type, branchInference.infer(ib, ie).value_or(unknownType()));
        }
    }
    return Status::success();
}

void describeInputs(const std::vector<Token> &tokens, const std::vector<TableRef> &tables, StatementKind kind,
                    size_t body, std::vector<InputInfo> &inputs)
{
    inputs.clear();
    std::vector<int> ordinal(tokens.size(), -1);
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == TokenKind::Marker) {
            ordinal[i] = static_cast<int>(inputs.size());
            inputs.emplace_back();
        }
    if (inputs.empty())
        return;
    auto assign = [&](size_t markerToken, const std::optional<ColumnRef> &ref) {
        if (!ref || ordinal[markerToken] < 0)
            return;
        InputInfo &input = inputs[static_cast<size_t>(ordinal[markerToken])];
        if (input.known)
            return;
        if (std::optional<ColumnType> type = resolveColumn(tables, *ref)) {
            input.known = true;
            input.column = ref->name;
            input.type = *type;
        }
    };
    auto written = [&](size_t markerToken) {
        if (ordinal[markerToken] >= 0)
            inputs[static_cast<size_t>(ordinal[markerToken])].written = true;
    };
    // INSERT INTO t [(columns)] VALUES (...): each value stands for its column.
    if (kind == StatementKind::Insert && !tables.empty())
        for (const ValueItem &item : insertValueItems(tokens, tables[0], body))
            if (item.end == item.begin + 1 && tokens[item.begin].kind == TokenKind::Marker) {
                assign(item.begin, ColumnRef{{}, item.column});
                written(item.begin);
            }
    // UPDATE t SET column = ?, ...: the marker is written into the column (typed below as column op ?).
    if (kind == StatementKind::Update) {
        size_t i = body;
        while (i < tokens.size() && !tokens[i].is("set"))
            ++i;
        for (; i + 3 < tokens.size() && !tokens[i].is("where"); i = skipGroup(tokens, i, tokens.size() - 1))
            if ((tokens[i].is("set") || tokens[i].isSymbol(",")) && tokens[i + 1].isName() && tokens[i + 2].isSymbol("=")
                && tokens[i + 3].kind == TokenKind::Marker && i + 4 < tokens.size()
                && (tokens[i + 4].isSymbol(",") || tokens[i + 4].is("where") || tokens[i + 4].kind == TokenKind::End))
                written(i + 3);
    }
    // column op ?, ? op column, column [NOT] BETWEEN ? AND ?, column [NOT] IN (?, ...), SET column = ?
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Marker)
            continue;
        if (i >= 1 && isComparison(tokens[i - 1]))
            assign(i, refEndingAt(tokens, i - 1, 0));
        if (i + 2 < tokens.size() && isComparison(tokens[i + 1]))
            assign(i, refStartingAt(tokens, i + 2));
        // BETWEEN ? AND ?: walk back to BETWEEN.
        size_t k = i;
        if (k >= 2 && tokens[k - 1].is("and") && tokens[k - 2].kind == TokenKind::Marker)
            k -= 2;
        if (k >= 1 && tokens[k - 1].is("between")) {
            size_t refEnd = k - 1;
            if (refEnd >= 1 && tokens[refEnd - 1].is("not"))
                --refEnd;
            assign(i, refEndingAt(tokens, refEnd, 0));
        }
        // IN ( ..., ?, ... )
        size_t j = i;
        while (j >= 1 && (tokens[j - 1].kind == TokenKind::Marker || tokens[j - 1].isSymbol(",")))
            --j;
        if (j >= 2 && tokens[j - 1].isSymbol("(") && tokens[j - 2].is("in")) {
            size_t refEnd = j - 2;
            if (refEnd >= 1 && tokens[refEnd - 1].is("not"))
                --refEnd;
            assign(i, refEndingAt(tokens, refEnd, 0));
        }
    }
}

// --- Values in the stored forms of their columns ---------------------------------------------------

namespace {

bool isArithmetic(const Token &t)
{
    return t.isSymbol("+") || t.isSymbol("-") || t.isSymbol("*") || t.isSymbol("/") || t.isSymbol("||");
}

// The end of the literal that starts at i (a string, or a number with an optional sign), or i.
// A sign is part of a literal only where no operand precedes it.
size_t literalEnd(const std::vector<Token> &tokens, size_t i)
{
    if (tokens[i].kind == TokenKind::String || tokens[i].kind == TokenKind::Number)
        return i + 1;
    static constexpr std::array<std::string_view, 11> kBeforeOperand = {
        "where", "and", "or", "not", "on", "having", "when", "then", "else", "between", "set"};
    if ((tokens[i].isSymbol("-") || tokens[i].isSymbol("+")) && tokens[i + 1].kind == TokenKind::Number && i >= 1) {
        const Token &before = tokens[i - 1];
        bool unary = isComparison(before) || before.isSymbol("(") || before.isSymbol(",");
        for (std::string_view word : kBeforeOperand)
            unary = unary || before.is(word);
        if (unary)
            return i + 2;
    }
    return i;
}

struct Edit {
    size_t begin, end;
    std::vector<Token> with;
};

Token makeToken(TokenKind kind, std::string text)
{
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
}

// The literal [begin, end) as the string literal of its stored form; false when it does not convert.
// SQLite's literal of a blob (X'...').
Token blobLiteral(std::string_view data)
{
    std::string blob;
    writeBlobLiteral(data, blob);
    return makeToken(TokenKind::Symbol, std::move(blob));
}

bool storedLiteral(const std::vector<Token> &tokens, size_t begin, size_t end, const ColumnType &type, Edit &edit)
{
    Value value;
    if (tokens[begin].kind == TokenKind::String)
        value = Value::ofText(tokens[begin].text);
    else
        value = Value::ofDecimal((tokens[begin].isSymbol("-") ? "-" : "") + tokens[end - 1].text);
    StoredValue stored;
    if (literalToStored(value, type, stored) != 0)
        return false;
    Token token;
    switch (stored.kind) {
    case StoredValue::Kind::Integer:
        token = makeToken(TokenKind::Number, std::to_string(stored.integer));
        break;
    case StoredValue::Kind::Text:
        token = makeToken(TokenKind::String, stored.text);
        break;
    case StoredValue::Kind::Blob: // a BLOB or CLOB handle's text
        token = blobLiteral(stored.text);
        break;
    default:
        return false;
    }
    // Empty tokens in place of a sign keep the token count, so the indexes of outlines stay true.
    edit = Edit{begin, end, {std::move(token)}};
    edit.with.resize(end - begin, makeToken(TokenKind::Symbol, ""));
    return true;
}

// [begin, end) wrapped in tsn_stored(..., type code, length word).
void wrapInStoredForm(size_t begin, size_t end, const ColumnType &type, std::vector<Edit> &edits)
{
    edits.push_back(Edit{begin, begin, {makeToken(TokenKind::Word, "tsn_stored"), makeToken(TokenKind::Symbol, "(")}});
    edits.push_back(Edit{end, end,
                         {makeToken(TokenKind::Symbol, ","), makeToken(TokenKind::Number, std::to_string(type.code)),
                          makeToken(TokenKind::Symbol, ","), makeToken(TokenKind::Number, std::to_string(type.length)),
                          makeToken(TokenKind::Symbol, ")")}});
}

// A collection or row literal written into a collection or row column (SET{1, 2}, ROW(1, 'a'), or such a
// text quoted) becomes the blob of its data; one that does not read in the column's type becomes a call
// that fails the statement with the reason. Other values are left as they are.
void storeCollectionLiteral(const std::vector<Token> &tokens, size_t begin, size_t end, const ColumnType &type,
                            std::vector<Edit> &edits)
{
    const bool quoted = end == begin + 1 && tokens[begin].kind == TokenKind::String;
    if (!quoted && !startsCollLiteral(tokens, begin))
        return;
    for (size_t i = begin; i < end; ++i)
        if (tokens[i].isSymbol("::"))
            return; // a cast, which gives the value its type (collsql.h)
    CollType coll;
    std::string data;
    size_t next = end;
    int rc = collTypeOf(type, coll) ? 0 : errnum::kCollectionDiffers;
    if (rc == 0)
        rc = quoted ? collDataOfText(tokens[begin].text, coll, data) : collDataOfLiteral(tokens, begin, coll, data, next);
    if (rc == 0 && next != end)
        rc = errnum::kSyntax;
    Edit edit{begin, end, {}};
    if (rc == 0) {
        edit.with.push_back(blobLiteral(data));
    } else {
        edit.with = {makeToken(TokenKind::Word, "tsn_refuse"), makeToken(TokenKind::Symbol, "("),
                     makeToken(TokenKind::Number, std::to_string(rc)), makeToken(TokenKind::Symbol, ")")};
    }
    // Empty tokens keep the token count, so the indexes of outlines stay true.
    edit.with.resize(std::max(edit.with.size(), end - begin), makeToken(TokenKind::Symbol, ""));
    edits.push_back(std::move(edit));
}

// A value written into a column: a literal becomes its stored form, an expression is wrapped so that
// SQLite computes it and the engine stores it; markers are bound in the column's type already.
void storeWrittenValue(const std::vector<Token> &tokens, size_t begin, size_t end, const ColumnType &type,
                       std::vector<Edit> &edits)
{
    if (isCollectionCode(type.code)) {
        storeCollectionLiteral(tokens, begin, end, type, edits);
        return;
    }
    // A sized character column keeps no more than its length, whether the text comes as a literal, an
    // expression or a bound value: each is fitted to the length on writing (textrules.h).
    const bool sized = type.code == sqlt::kChar || type.code == sqlt::kNchar || type.code == sqlt::kVarchar
                       || type.code == sqlt::kNvarchar;
    if (!(hasConvertedForm(type) || sized) || end <= begin
        || (end == begin + 1 && tokens[begin].kind == TokenKind::Marker))
        return;
    // A literal of a character column is fitted when the statement runs, by the open database's rules
    // (tsn_stored): its length may cut it on a character's end, or refuse it.
    if (Edit edit; !sized && literalEnd(tokens, begin) == end && storedLiteral(tokens, begin, end, type, edit)) {
        edits.push_back(std::move(edit));
        return;
    }
    wrapInStoredForm(begin, end, type, edits);
}

// Every table a FROM clause of the statement names, at any depth.
std::vector<TableRef> tablesOfStatement(TableLookup &catalog, const std::vector<Token> &tokens,
                                        const std::vector<TableRef> &known)
{
    std::vector<TableRef> tables = known;
    SelectOutline outline;
    bool joined = false;
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].is("from"))
            readFrom(catalog, tokens, i + 1, tokens.size() - 1, outline, joined);
    for (TableRef &t : outline.tables)
        tables.push_back(std::move(t));
    return tables;
}

} // namespace

std::vector<Token> storeTypedValues(TableLookup &catalog, const std::vector<Token> &tokens,
                                    const std::vector<TableRef> &known, StatementKind kind, size_t body)
{
    const std::vector<TableRef> tables = tablesOfStatement(catalog, tokens, known);
    std::vector<Edit> edits;
    std::vector<bool> written(tokens.size(), false);
    auto typeOf = [&](const std::optional<ColumnRef> &ref) -> std::optional<ColumnType> {
        if (!ref)
            return std::nullopt;
        return resolveColumn(tables, *ref);
    };
    const size_t end = tokens.size() - 1;
    // INSERT INTO t [(columns)] VALUES (...): each value is written into its column.
    if (kind == StatementKind::Insert && !tables.empty()) {
        for (const ValueItem &item : insertValueItems(tokens, tables[0], body)) {
            if (std::optional<ColumnType> type = typeOf(ColumnRef{{}, item.column}))
                storeWrittenValue(tokens, item.begin, item.end, *type, edits);
            std::fill(written.begin() + static_cast<long>(item.begin), written.begin() + static_cast<long>(item.end), true);
        }
    }
    // UPDATE t SET column = expression, ...
    if (kind == StatementKind::Update) {
        size_t i = body;
        while (i < end && !tokens[i].is("set"))
            ++i;
        while (i < end && !tokens[i].is("where")) {
            ++i;
            if (i + 1 >= end || !tokens[i].isName() || !tokens[i + 1].isSymbol("="))
                break;
            std::optional<ColumnType> type = typeOf(ColumnRef{{}, tokens[i].text});
            size_t j = i + 2;
            while (j < end && !tokens[j].isSymbol(",") && !tokens[j].is("where"))
                j = skipGroup(tokens, j, end);
            if (type)
                storeWrittenValue(tokens, i + 2, j, *type, edits);
            std::fill(written.begin() + static_cast<long>(i), written.begin() + static_cast<long>(j), true);
            i = j;
        }
    }
    // Literals compared with a column: column op literal, literal op column, BETWEEN, IN (...).
    // [listScanStart, listScanEnd): the run of list tokens found by the last scan back from a literal,
    // so that a long list is scanned once rather than once per literal.
    size_t listScanStart = 0, listScanEnd = static_cast<size_t>(-1);
    for (size_t i = 0; i < end; ++i) {
        const size_t last = literalEnd(tokens, i);
        if (last == i || written[i] || tokens[last].isSymbol("::")) // a cast gives a literal its own type
            continue;
        std::optional<ColumnType> type;
        const bool alone = (i == 0 || !isArithmetic(tokens[i - 1]) || isComparison(tokens[i - 1]))
                           && !isArithmetic(tokens[last]);
        if (alone && i >= 1 && isComparison(tokens[i - 1]))
            type = typeOf(refEndingAt(tokens, i - 1, 0));
        if (!type && alone && isComparison(tokens[last]) && last + 1 < end)
            type = typeOf(refStartingAt(tokens, last + 1));
        // BETWEEN literal AND literal: from the second operand back to BETWEEN.
        size_t k = i;
        if (k >= 3 && tokens[k - 1].is("and")) {
            size_t first = k - 2;
            if (tokens[first].kind == TokenKind::Number && first >= 1
                && (tokens[first - 1].isSymbol("-") || tokens[first - 1].isSymbol("+")))
                --first;
            if (first >= 1 && tokens[first - 1].is("between")
                && (literalEnd(tokens, first) == k - 1 || tokens[first].kind == TokenKind::Marker))
                k = first;
        }
        if (!type && alone && k >= 1 && tokens[k - 1].is("between")) {
            size_t refEnd = k - 1;
            if (refEnd >= 1 && tokens[refEnd - 1].is("not"))
                --refEnd;
            type = typeOf(refEndingAt(tokens, refEnd, 0));
        }
        // IN ( ..., literal, ... )
        if (!type && (tokens[last].isSymbol(",") || tokens[last].isSymbol(")"))) {
            size_t j = i;
            while (j >= 1 && (tokens[j - 1].isSymbol(",") || tokens[j - 1].kind == TokenKind::String
                              || tokens[j - 1].kind == TokenKind::Number || tokens[j - 1].kind == TokenKind::Marker
                              || tokens[j - 1].isSymbol("-") || tokens[j - 1].isSymbol("+"))) {
                if (j == listScanEnd) { // the rest of the run was scanned for the literal before
                    j = listScanStart;
                    break;
                }
                --j;
            }
            listScanStart = j;
            listScanEnd = i;
            if (j >= 2 && tokens[j - 1].isSymbol("(") && tokens[j - 2].is("in")) {
                size_t refEnd = j - 2;
                if (refEnd >= 1 && tokens[refEnd - 1].is("not"))
                    --refEnd;
                type = typeOf(refEndingAt(tokens, refEnd, 0));
            }
        }
        if (Edit edit; type && hasConvertedForm(*type) && storedLiteral(tokens, i, last, *type, edit))
            edits.push_back(std::move(edit));
        i = last - 1;
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin > b.begin; });
    std::vector<Token> out = tokens;
    for (const Edit &edit : edits) {
        auto at = out.erase(out.begin() + static_cast<long>(edit.begin), out.begin() + static_cast<long>(edit.end));
        out.insert(at, edit.with.begin(), edit.with.end());
    }
    return out;
}

Status targetTable(TableLookup &catalog, const std::vector<Token> &tokens, size_t body, StatementKind kind,
                   TableRef &target)
{
    target = TableRef{};
    if (kind != StatementKind::Insert && kind != StatementKind::Update && kind != StatementKind::Delete)
        return Status::success();
    size_t i = body;
    if (!tokens[i].isName())
        return Status::error(errnum::kSyntax);
    target.name = tokens[i].text;
    if (tokens[i + 1].isSymbol(".") && tokens[i + 2].isName())
        target.name = tokens[i + 2].text;
    const CatalogTable *table = nullptr;
    if (Status s = catalog.find(target.name, table); !s.ok())
        return s;
    if (table != nullptr) {
        target.table = *table;
        target.known = true;
    }
    return Status::success();
}

} // namespace tsn::engine
