/*
 * The dialect's older query forms, written as forms the rest of the layer and SQLite read:
 *
 *   owner.table, db:owner.table   in a FROM list: the table (db must be the current database; the owner
 *                                 is not checked, since a table name is unique in a database)
 *   col[a,b], col[a]              substr(col, a, b - a + 1), substr(col, a, 1)
 *   x LIKE 'pattern' [|| ...]     with ESCAPE '\' after the pattern: the dialect's LIKE escapes with a
 *                                 backslash
 *   FROM a, OUTER b, c WHERE ...  FROM a, c LEFT JOIN b ON (the conditions of the WHERE that name b)
 *
 * The catalog queries of the client's ODBC driver use all of them.
 */
#include <cstdlib>

#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Room beyond the input's tokens that a pass's output is given at once, so that the few tokens a rewrite
// adds do not make the list grow (and copy every token) again.
constexpr size_t kRewriteRoom = 16;

Status syntax()
{
    return Status::error(errnum::kSyntax);
}

Token word(std::string text)
{
    return Token{TokenKind::Word, std::move(text), 0};
}

Token symbol(std::string text)
{
    return Token{TokenKind::Symbol, std::move(text), 0};
}

// The last token of the pattern after the LIKE at like, when the pattern is a quoted text, possibly
// joined with || to further texts, markers or columns, and no ESCAPE follows it; else 0. ESCAPE may
// only follow the whole pattern: placed inside an expression it would take the rest as its character.
size_t likePatternEnd(const std::vector<Token> &in, size_t like)
{
    if (!in[like].is("like") || like + 1 >= in.size() || in[like + 1].kind != TokenKind::String)
        return 0;
    size_t last = like + 1;
    while (last + 2 < in.size() && in[last + 1].isSymbol("||")
           && (in[last + 2].kind == TokenKind::String || in[last + 2].kind == TokenKind::Marker || in[last + 2].isName()))
        last += 2;
    if (last + 1 < in.size()) {
        static constexpr std::string_view kContinuing[] = {"||", "+", "-", "*", "/", "%", ".", "(", "["};
        const Token &next = in[last + 1];
        for (std::string_view op : kContinuing)
            if (next.isSymbol(op))
                return 0;
        if (next.is("escape"))
            return 0;
    }
    return last;
}

bool endsFromList(const Token &t)
{
    static constexpr std::string_view kWords[] = {"where", "group", "order",  "having", "union",
                                                  "intersect", "except", "limit", "into"};
    for (std::string_view w : kWords)
        if (t.is(w))
            return true;
    return t.kind == TokenKind::End || t.isSymbol(";");
}

// col[a,b] and col[a]; LIKE without ESCAPE.
Status rewriteSubstringsAndLike(const std::vector<Token> &in, std::vector<Token> &out)
{
    out.clear();
    out.reserve(in.size() + kRewriteRoom);
    for (size_t i = 0; i < in.size(); ++i) {
        const Token &t = in[i];
        if (t.isSymbol("[")) {
            size_t nameTokens = 0;
            if (out.size() >= 3 && out[out.size() - 1].isName() && out[out.size() - 2].isSymbol(".")
                && out[out.size() - 3].isName())
                nameTokens = 3;
            else if (!out.empty() && out.back().isName())
                nameTokens = 1;
            if (nameTokens == 0 || i + 2 >= in.size() || in[i + 1].kind != TokenKind::Number)
                return syntax();
            long first = std::strtol(in[i + 1].text.c_str(), nullptr, 10);
            long last = first;
            size_t close = i + 2;
            if (in[close].isSymbol(",")) {
                if (close + 2 >= in.size() || in[close + 1].kind != TokenKind::Number)
                    return syntax();
                last = std::strtol(in[close + 1].text.c_str(), nullptr, 10);
                close += 2;
            }
            if (!in[close].isSymbol("]") || first < 1 || last < first)
                return syntax();
            std::vector<Token> column(out.end() - static_cast<long>(nameTokens), out.end());
            out.resize(out.size() - nameTokens);
            out.push_back(word("substr"));
            out.push_back(symbol("("));
            out.insert(out.end(), column.begin(), column.end());
            out.push_back(symbol(","));
            out.push_back(Token{TokenKind::Number, std::to_string(first), 0});
            out.push_back(symbol(","));
            out.push_back(Token{TokenKind::Number, std::to_string(last - first + 1), 0});
            out.push_back(symbol(")"));
            i = close;
            continue;
        }
        out.push_back(t);
        if (const size_t last = likePatternEnd(in, i); last != 0) {
            out.insert(out.end(), in.begin() + static_cast<long>(i + 1), in.begin() + static_cast<long>(last + 1));
            out.push_back(word("escape"));
            out.push_back(Token{TokenKind::String, "\\", 0});
            i = last;
        }
    }
    return Status::success();
}

// Removes the owner and database qualifiers of the tables of FROM lists.
Status rewriteQualifiedTables(const std::vector<Token> &in, const std::string &database, std::vector<Token> &out)
{
    out.clear();
    out.reserve(in.size());
    std::vector<int> fromDepths; // depths of the FROM lists being read
    int depth = 0;
    bool tablePlace = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const Token &t = in[i];
        if (t.isSymbol("("))
            ++depth;
        if (t.isSymbol(")")) {
            --depth;
            while (!fromDepths.empty() && fromDepths.back() > depth)
                fromDepths.pop_back();
        }
        const bool inFrom = !fromDepths.empty() && fromDepths.back() == depth;
        if (inFrom && endsFromList(t))
            fromDepths.pop_back();
        if (inFrom && tablePlace && t.isName() && !t.is("outer")) {
            size_t at = i;
            // db[@server]:
            size_t colon = at + 1;
            if (in[colon].isSymbol("@") && in[colon + 1].isName())
                colon += 2;
            if (in[colon].isSymbol(":")) {
                if (in[at].text != database)
                    return Status::error(errnum::kNoTable, in[at].text);
                at = colon + 1;
                if (!in[at].isName())
                    return syntax();
            }
            if (in[at + 1].isSymbol(".") && in[at + 2].isName() && !in[at + 3].isSymbol(".")
                && !in[at + 3].isSymbol("("))
                at += 2;
            out.push_back(in[at]);
            i = at;
            tablePlace = false;
            continue;
        }
        out.push_back(t);
        if (t.is("from")) {
            fromDepths.push_back(depth);
            tablePlace = true;
        } else if (inFrom) {
            tablePlace = t.isSymbol(",") || t.is("outer") || t.is("join");
        }
    }
    return Status::success();
}

// The range [begin, end) of the token list at the given depth that a FROM list or WHERE condition spans,
// starting at begin.
size_t clauseEnd(const std::vector<Token> &tokens, size_t begin, bool where)
{
    int depth = 0;
    for (size_t i = begin; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")") && --depth < 0)
            return i;
        else if (depth == 0 && endsFromList(t) && !(where && t.is("where")) && !(!where && t.is("into")))
            return i;
    }
    return tokens.size() - 1;
}

bool mentions(const std::vector<Token> &tokens, size_t begin, size_t end, const std::string &name)
{
    for (size_t i = begin; i + 1 < end; ++i)
        if (tokens[i].isName() && tokens[i].text == name && tokens[i + 1].isSymbol(".")
            && (i == begin || !tokens[i - 1].isSymbol(".")))
            return true;
    return false;
}

// Turns the first ", OUTER table [alias]" into a LEFT JOIN. found: there was one.
Status rewriteOneOuter(const std::vector<Token> &in, std::vector<Token> &out, bool &found)
{
    found = false;
    size_t outer = 0;
    for (size_t i = 1; i < in.size(); ++i)
        if (in[i].is("outer") && in[i - 1].isSymbol(",")) {
            outer = i;
            break;
        }
    if (outer == 0)
        return Status::success();
    found = true;
    // The FROM list holding it: back to its FROM at the same depth.
    int depth = 0;
    size_t from = 0;
    for (size_t i = outer; i-- > 0;) {
        if (in[i].isSymbol(")"))
            ++depth;
        else if (in[i].isSymbol("(") && --depth < 0)
            return syntax();
        else if (depth == 0 && in[i].is("from")) {
            from = i;
            break;
        }
    }
    if (from == 0 || !in[outer + 1].isName())
        return syntax(); // OUTER ( ... ) groups are not read
    const size_t tableAt = outer + 1;
    size_t after = tableAt + 1;
    Token alias = in[tableAt];
    if (in[after].is("as"))
        ++after;
    if (in[after].isName() && !endsFromList(in[after]) && !in[after].is("outer")) {
        alias = in[after];
        ++after;
    }
    const size_t fromEnd = clauseEnd(in, from + 1, false);
    if (fromEnd < after)
        return syntax(); // ", OUTER" after the FROM list ended (in a WHERE condition, say)
    size_t whereEnd = fromEnd;
    std::vector<std::pair<size_t, size_t>> conditions;
    if (in[fromEnd].is("where")) {
        whereEnd = clauseEnd(in, fromEnd + 1, true);
        int level = 0;
        bool between = false;
        size_t start = fromEnd + 1;
        for (size_t i = start; i < whereEnd; ++i) {
            if (in[i].isSymbol("("))
                ++level;
            else if (in[i].isSymbol(")"))
                --level;
            else if (level == 0 && in[i].is("between"))
                between = true;
            else if (level == 0 && in[i].is("and")) {
                if (between) {
                    between = false;
                    continue;
                }
                conditions.emplace_back(start, i);
                start = i + 1;
            }
        }
        conditions.emplace_back(start, whereEnd);
    }
    out.assign(in.begin(), in.begin() + static_cast<long>(outer - 1)); // up to the comma
    out.insert(out.end(), in.begin() + static_cast<long>(after), in.begin() + static_cast<long>(fromEnd));
    out.push_back(word("left"));
    out.push_back(word("join"));
    out.push_back(in[tableAt]);
    out.push_back(alias);
    out.push_back(word("on"));
    std::vector<Token> kept;
    size_t joined = 0;
    for (const auto &[b, e] : conditions) {
        const bool joins = mentions(in, b, e, alias.text);
        std::vector<Token> &target = joins ? out : kept;
        if (joins ? joined++ > 0 : !kept.empty())
            target.push_back(word("and"));
        target.push_back(symbol("("));
        target.insert(target.end(), in.begin() + static_cast<long>(b), in.begin() + static_cast<long>(e));
        target.push_back(symbol(")"));
    }
    if (joined == 0)
        out.push_back(Token{TokenKind::Number, "1", 0});
    if (!kept.empty()) {
        out.push_back(word("where"));
        out.insert(out.end(), kept.begin(), kept.end());
    }
    out.insert(out.end(), in.begin() + static_cast<long>(whereEnd), in.end());
    return Status::success();
}

} // namespace

Status rewriteOldForms(const std::vector<Token> &tokens, const std::string &database, std::vector<Token> &out)
{
    std::vector<Token> substrings;
    if (Status s = rewriteSubstringsAndLike(tokens, substrings); !s.ok())
        return s;
    std::vector<Token> current;
    if (Status s = rewriteQualifiedTables(substrings, database, current); !s.ok())
        return s;
    for (bool found = true; found;) {
        std::vector<Token> next;
        if (Status s = rewriteOneOuter(current, next, found); !s.ok())
            return s;
        if (found)
            current = std::move(next);
    }
    out = std::move(current);
    return Status::success();
}

} // namespace tsn::engine
