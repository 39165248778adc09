/*
 * The extent of an operand and of a side of a comparison in a statement's tokens, as SQL's precedence
 * reads it: arithmetic (+ - * / % ||, signs, calls, casts, CASE ... END, groups) binds tighter than a
 * comparison, so a side is the whole arithmetic expression next to the operator; NOT, AND, OR, another
 * comparison, a comma, an opening parenthesis and clause words end it. The rewriters of collection
 * comparisons (collsql.cpp) and of DECIMAL comparisons (dialect_decimal.cpp) read sides alike.
 */
#ifndef TSN_ENGINE_SQLSIDES_H
#define TSN_ENGINE_SQLSIDES_H

#include <cstddef>
#include <vector>

#include "engine/dialect/dialect.h"

namespace tsn::engine::sides {

// No such token.
inline constexpr size_t kNoToken = static_cast<size_t>(-1);

// Words after which "(" opens a group rather than a function's arguments.
bool isGroupWord(const Token &t);
// The index of the token that closes the group opened at open (or that opens the group closed at close).
size_t closing(const std::vector<Token> &tokens, size_t open);
size_t opening(const std::vector<Token> &tokens, size_t close);
// The first token of the operand that ends just before end, or kNoToken.
size_t operandBefore(const std::vector<Token> &tokens, size_t end);
// The index after the operand that starts at begin, or kNoToken.
size_t operandAfter(const std::vector<Token> &tokens, size_t begin);
// Binary operators that bind tighter than comparisons and IN.
bool isArithmetic(const Token &t);
// Tokens after the right side of a comparison that bind tighter than it and would take its last operand.
bool bindsTighterAfter(const Token &t);
// The first token of the side that ends just before end, or kNoToken; sound is false when the token
// before it does not bind looser than a comparison, so that the side cannot be told.
size_t sideBefore(const std::vector<Token> &tokens, size_t end, bool &sound);
// The index after the side that starts at begin, or kNoToken; sound as for sideBefore.
size_t sideAfter(const std::vector<Token> &tokens, size_t begin, bool &sound);

} // namespace tsn::engine::sides

#endif // TSN_ENGINE_SQLSIDES_H
