/*
 * The statement tokenizer of the engine and the writer of SQLite tokens (see sqltokens.h).
 */
#include "engine/dialect/sqltokens.h"

#include <algorithm>
#include <array>

namespace tsn::engine {
namespace {

bool isWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isWordChar(unsigned char c)
{
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::array<std::string_view, 7> kTwoCharSymbols = {"<=", ">=", "<>", "!=", "==", "||", "::"};

// Reads a quoted text starting at the quote at pos; a doubled quote stands for one. Returns the
// position after the closing quote, or npos when the text ends first.
size_t readQuoted(std::string_view text, size_t pos, std::string &content)
{
    char quote = text[pos];
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            content += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == quote) {
            content += quote;
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

size_t readNumber(std::string_view text, size_t pos)
{
    size_t i = pos;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            i = j;
            while (i < text.size() && isDigit(text[i]))
                ++i;
        }
    }
    return i;
}

// Skips a comment at pos; returns the position after it, pos when none starts there, npos when it is
// not closed.
size_t skipComment(std::string_view text, size_t pos)
{
    if (text.compare(pos, 2, "--") == 0) {
        size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    if (text[pos] == '{') {
        size_t end = text.find('}', pos);
        return end == std::string_view::npos ? end : end + 1;
    }
    if (text.compare(pos, 2, "/*") == 0) {
        size_t end = text.find("*/", pos + 2);
        return end == std::string_view::npos ? end : end + 2;
    }
    return pos;
}

// Whether the last token opens the braces of a collection literal (SET{, MULTISET{, LIST{).
bool opensCollection(const std::vector<Token> &tokens)
{
    if (tokens.empty())
        return false;
    const Token &t = tokens.back();
    return t.is("set") || t.is("multiset") || t.is("list");
}

} // namespace

bool tokenize(std::string_view text, bool delimIdent, std::vector<Token> &tokens)
{
    tokens.clear();
    // SQLite reads a text only up to its first NUL, so a NUL inside a statement would run what stands
    // before it alone; a C client's terminator counted into the length is no part of the statement.
    text = text.substr(0, text.find_last_not_of('\0') + 1);
    if (text.find('\0') != std::string_view::npos)
        return false;
    // A statement has about a token for every few bytes: room for them at once spares the copies of
    // every token each time the list would grow (bounded, so a huge text does not claim memory up front).
    tokens.reserve(std::min<size_t>(text.size() / 3 + 8, 4096));
    size_t i = 0;
    int braces = 0; // depth inside the braces of collection literals, where braces are no comments
    while (i < text.size()) {
        unsigned char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if ((c == '{' && (braces > 0 || opensCollection(tokens))) || (c == '}' && braces > 0)) {
            braces += c == '{' ? 1 : -1;
            Token brace;
            brace.kind = TokenKind::Symbol;
            brace.text.assign(1, static_cast<char>(c));
            brace.offset = i++;
            tokens.push_back(std::move(brace));
            continue;
        }
        size_t after = skipComment(text, i);
        if (after == std::string_view::npos)
            return false;
        if (after != i) {
            i = after;
            continue;
        }
        Token token;
        token.offset = i;
        if (isWordStart(c)) {
            size_t end = i;
            while (end < text.size() && isWordChar(text[end]))
                ++end;
            token.kind = TokenKind::Word;
            token.text.assign(text.substr(i, end - i));
            for (char &ch : token.text)
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch - 'A' + 'a');
            i = end;
        } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            size_t end = readNumber(text, i);
            token.kind = TokenKind::Number;
            token.text.assign(text.substr(i, end - i));
            i = end;
        } else if (c == '\'' || c == '"') {
            size_t end = readQuoted(text, i, token.text);
            if (end == std::string_view::npos)
                return false;
            token.kind = (c == '"' && delimIdent) ? TokenKind::Ident : TokenKind::String;
            i = end;
        } else if (c == '?') {
            token.kind = TokenKind::Marker;
            token.text = "?";
            ++i;
        } else {
            token.kind = TokenKind::Symbol;
            size_t length = 1;
            for (std::string_view two : kTwoCharSymbols) {
                if (text.compare(i, 2, two) == 0) {
                    length = two.size();
                    break;
                }
            }
            token.text = std::string(text.substr(i, length));
            i += length;
        }
        tokens.push_back(std::move(token));
    }
    Token end;
    end.offset = text.size();
    tokens.push_back(end);
    return true;
}

void writeIdent(std::string_view name, std::string &out)
{
    out += '"';
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void writeLiteral(std::string_view text, std::string &out)
{
    out += '\'';
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
}

void writeBlobLiteral(std::string_view bytes, std::string &out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "X'";
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    out += '\'';
}

std::string quoteIdent(std::string_view name)
{
    std::string out;
    writeIdent(name, out);
    return out;
}

std::string quoteLiteral(std::string_view text)
{
    std::string out;
    writeLiteral(text, out);
    return out;
}

void writeToken(const Token &token, std::string &out)
{
    switch (token.kind) {
    case TokenKind::String:
        writeLiteral(token.text, out);
        break;
    case TokenKind::Ident:
        writeIdent(token.text, out);
        break;
    case TokenKind::End:
        break;
    default:
        out += token.text;
        break;
    }
}

bool TokenCursor::accept(std::string_view word)
{
    if (!peek().is(word))
        return false;
    next();
    return true;
}

bool TokenCursor::acceptSymbol(std::string_view symbol)
{
    if (!peek().isSymbol(symbol))
        return false;
    next();
    return true;
}

size_t TokenCursor::matchingParen(size_t open) const
{
    int depth = 0;
    for (size_t i = open; i < tokens_.size(); ++i) {
        if (tokens_[i].isSymbol("("))
            ++depth;
        else if (tokens_[i].isSymbol(")") && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

} // namespace tsn::engine
