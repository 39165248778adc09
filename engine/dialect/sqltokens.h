/*
 * The statement tokenizer of the engine: splits a statement text of this product's dialect into words,
 * numbers, string literals, delimited identifiers, input markers and symbols, dropping blanks and the
 * three comment forms ("--" to the end of the line, "{ ... }" and C-style comments); braces right after
 * SET, MULTISET or LIST, and those inside them, are symbols of a collection literal (SET{1, 2}).
 *
 * Words are folded to lower case (keywords and identifiers alike: the dialect folds undelimited names).
 * A double-quoted text is a string literal unless delimited identifiers are asked for. Every SQL text
 * that the engine hands to SQLite is written back from tokens by writeToken, which quotes each literal
 * and identifier itself, so no text of a statement is ever pasted into other SQL unescaped.
 */
#ifndef TSN_ENGINE_SQLTOKENS_H
#define TSN_ENGINE_SQLTOKENS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsn::engine {

enum class TokenKind { Word, Number, String, Ident, Marker, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // Word: lower-cased; String/Ident: the content without quotes; else as written
    size_t offset = 0;

    bool is(std::string_view word) const { return kind == TokenKind::Word && text == word; }
    bool isSymbol(std::string_view symbol) const { return kind == TokenKind::Symbol && text == symbol; }
    // A name: an undelimited word or a delimited identifier.
    bool isName() const { return kind == TokenKind::Word || kind == TokenKind::Ident; }
};

// Splits text into tokens closed by one End token. false for an unterminated literal or comment, and
// for a NUL byte before the text's trailing NULs.
bool tokenize(std::string_view text, bool delimIdent, std::vector<Token> &tokens);

// Appends the SQLite form of a token: strings single-quoted with quotes doubled, identifiers
// double-quoted with quotes doubled, everything else as held.
void writeToken(const Token &token, std::string &out);
// Appends name as a double-quoted SQLite identifier.
void writeIdent(std::string_view name, std::string &out);
// Appends text as a single-quoted SQLite string literal.
void writeLiteral(std::string_view text, std::string &out);
// Appends bytes as SQLite's blob literal (X'...').
void writeBlobLiteral(std::string_view bytes, std::string &out);
std::string quoteIdent(std::string_view name);
std::string quoteLiteral(std::string_view text);

// A cursor over a token list, for the small parsers of the dialect layer.
class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token> &tokens, size_t pos = 0) : tokens_(tokens), pos_(pos) {}

    const Token &peek(size_t ahead = 0) const
    {
        size_t at = pos_ + ahead;
        return at < tokens_.size() ? tokens_[at] : tokens_.back();
    }
    const Token &next()
    {
        const Token &t = peek();
        if (t.kind != TokenKind::End)
            ++pos_;
        return t;
    }
    bool atEnd() const { return peek().kind == TokenKind::End; }
    // Consumes the word (or symbol) when it is next.
    bool accept(std::string_view word);
    bool acceptSymbol(std::string_view symbol);
    size_t pos() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    const std::vector<Token> &tokens() const { return tokens_; }
    // Index of the token closing the parenthesis opened at open (a "(" token), or npos.
    size_t matchingParen(size_t open) const;

private:
    const std::vector<Token> &tokens_;
    size_t pos_;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SQLTOKENS_H
