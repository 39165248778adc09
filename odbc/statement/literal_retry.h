/*
 * The retry of INSERT and UPDATE statements whose quoted literals the server refuses where it expects a
 * TEXT or BYTE value (native errors -617, -202, -280 and -282, with the position it stopped at): the
 * refused literal becomes a parameter marker bound to the literal's characters, and the rewritten text
 * runs on a helper statement of the same connection, the application's own parameters bound in their
 * new places. Each further refused literal is rewritten in turn.
 */
#ifndef TSN_ODBC_LITERAL_RETRY_H
#define TSN_ODBC_LITERAL_RETRY_H

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

struct StmtBlock;

// One rewrite of a statement text.
struct LiteralRewrite {
    std::string text;            // the text with the literal replaced by "?"
    std::string literal;         // the literal's characters (a doubled quote given once)
    int32_t markers_before = 0;  // markers of the text before the new one
};

// Rewrites the literal that the server's error names in text: offset is the 1-based position the server
// stopped at, native its error, kind the statement kind (4 UPDATE, 6 INSERT), newerServer a server of
// version 9 or later. The literal is the one opening at or after the offset, or the last one opening
// before it when the error is -617 or an older server stopped at the comma after it (or before a
// closing parenthesis). False when the offset lies outside the text or no such literal exists.
bool rewriteLiteral(std::string_view text, int32_t offset, int32_t native, int16_t kind, bool newerServer,
                    LiteralRewrite &out);

// Whether a native error is one of the four that the retry answers.
bool isRefusedLiteral(int32_t native);

// What a successful retry leaves on the statement: the literals (the helper statement's parameter
// buffers) and which marker of the rewritten text is which.
struct LiteralRetry {
    std::vector<std::string> literals;    // the literals' characters
    std::vector<std::string> buffers;     // each literal once per parameter set, NUL after each
    std::vector<std::vector<SQLLEN>> lengths;
    std::vector<int32_t> slots;           // per marker of the text: a literal's index, or -1 - the
                                          // application's parameter number minus 1
    bool prepared_only = false;           // from SQLPrepare: each execution binds and runs the helper
};

// The retry after a failed prepare (prepareOnly, from SQLPrepare) or direct execution of stmt, whose
// current diagnostic record is the server's error. False when it does not apply (another error, a
// statement other than INSERT or UPDATE, parameter arrays bound by row): the failure stands as it was.
// Else rc is the result of the last attempt, and the statement's diagnostics are that attempt's.
bool retryLiterals(StmtBlock *stmt, bool prepareOnly, int16_t &rc, int32_t &word);
// An execution of a statement prepared through the retry: the application's current parameters and the
// literals bound on the helper, which runs the rewritten text.
int16_t executeRetried(StmtBlock *stmt, int16_t entry, int32_t &word);

}  // namespace odbc

#endif
