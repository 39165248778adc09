/*
 * Classification of statements by their leading words, and the token-by-token rewriting of the
 * dialect's own forms into SQLite's (see dialect.h).
 */
#include <sqlite3.h>

#include <array>

#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Leading words of each statement kind; "*" stands for any word (a name) and is not consumed.
struct Pattern {
    // Places left over are empty views, and classify takes the first empty one as the end of the
    // pattern.
    std::array<std::string_view, 4> words;
    StatementKind kind;
    int type;
};

// The first match wins, so a longer form must stand before a shorter one that starts with the same
// words. With "begin" ahead of "begin work", the body would start at WORK, and with "update" ahead
// of "update statistics", the latter would be taken for a change of a table.
constexpr std::array<Pattern, 27> kPatterns = {{
    {{"create", "database"}, StatementKind::CreateDatabase, stmt::kCreateDatabase},
    {{"drop", "database"}, StatementKind::DropDatabase, stmt::kDropDatabase},
    {{"close", "database"}, StatementKind::CloseDatabase, stmt::kCloseDatabase},
    {{"database"}, StatementKind::Database, stmt::kDatabase},
    {{"begin", "work"}, StatementKind::BeginWork, stmt::kBeginWork},
    {{"begin"}, StatementKind::BeginWork, stmt::kBeginWork},
    {{"commit", "work"}, StatementKind::CommitWork, stmt::kCommitWork},
    {{"commit"}, StatementKind::CommitWork, stmt::kCommitWork},
    {{"rollback", "work"}, StatementKind::RollbackWork, stmt::kRollbackWork},
    {{"rollback"}, StatementKind::RollbackWork, stmt::kRollbackWork},
    {{"set", "isolation", "to"}, StatementKind::SetIsolation, stmt::kSetIsolation},
    {{"create", "table"}, StatementKind::CreateTable, stmt::kCreateTable},
    {{"create", "view"}, StatementKind::CreateView, stmt::kCreateView},
    {{"create", "index"}, StatementKind::CreateIndex, stmt::kCreateIndex},
    {{"create", "unique", "index"}, StatementKind::CreateIndex, stmt::kCreateIndex},
    {{"create", "distinct", "index"}, StatementKind::CreateIndex, stmt::kCreateIndex},
    {{"create", "cluster", "index"}, StatementKind::CreateIndex, stmt::kCreateIndex},
    {{"drop", "table"}, StatementKind::DropTable, stmt::kDropTable},
    {{"drop", "view"}, StatementKind::DropView, stmt::kDropView},
    {{"drop", "index"}, StatementKind::DropIndex, stmt::kDropIndex},
    {{"grant"}, StatementKind::Grant, stmt::kGrant},
    {{"revoke"}, StatementKind::Revoke, stmt::kRevoke},
    {{"update", "statistics"}, StatementKind::UpdateStatistics, stmt::kUpdateStatistics},
    {{"select"}, StatementKind::Select, stmt::kSelect},
    {{"insert", "into"}, StatementKind::Insert, stmt::kInsert},
    {{"update"}, StatementKind::Update, stmt::kUpdate},
    {{"delete", "from"}, StatementKind::Delete, stmt::kDelete},
}};

// Counts parentheses so that the WHERE of a subquery is not taken for the statement's own: "update
// t set a = (select b from c where d = 1)" gives false.
bool hasTopLevelWhere(const std::vector<Token> &tokens, size_t body)
{
    int depth = 0;
    for (size_t i = body; i < tokens.size(); ++i) {
        if (tokens[i].isSymbol("("))
            ++depth;
        else if (tokens[i].isSymbol(")"))
            --depth;
        else if (depth == 0 && tokens[i].is("where"))
            return true;
    }
    return false;
}

// The words that may open a qualifier after CURRENT. Any other word there, such as FROM, belongs
// to the rest of the statement.
constexpr std::array<std::string_view, 7> kUnitWords = {"year", "month", "day", "hour", "minute", "second", "fraction"};

bool isUnitWord(const Token &t)
{
    for (std::string_view w : kUnitWords)
        if (t.is(w))
            return true;
    return false;
}

// TODAY, USER and CURRENT are words of the dialect only where they are not names of something: not
// followed by "(" or ".", not preceded by ".".
bool standsAlone(const std::vector<Token> &tokens, size_t i, size_t begin)
{
    // Looks back no further than begin, so a token before the range being rewritten has no say.
    if (i > begin && tokens[i - 1].isSymbol("."))
        return false;
    // At the end of the list the token stands in for its own successor, which avoids reading past
    // the end; a word is neither "(" nor ".", so the test then passes.
    const Token &next = tokens[i + 1 < tokens.size() ? i + 1 : i];
    return !next.isSymbol("(") && !next.isSymbol(".");
}

// SQLite keywords that keep their meaning in the dialect's queries and changes. Any other SQLite keyword
// is, in this dialect, a name (a table "nothing", a column "key"), and is written as a quoted identifier.
constexpr std::array<std::string_view, 51> kSharedKeywords = {
    "all",     "and",     "as",      "asc",     "between", "by",      "case",    "cast",   "collate",
    "cross",   "delete",  "desc",    "distinct", "else",   "end",     "escape",  "except", "exists",
    "from",    "full",    "group",   "having",  "in",      "inner",   "insert",  "intersect", "into",
    "is",      "join",    "left",    "like",    "limit",   "natural", "not",     "null",   "on",
    "or",      "order",   "outer",   "right",   "select",  "set",     "then",    "union",  "update",
    "using",   "values",  "when",    "where",   "offset",  "default",
};

// Compares exactly, so the word must already be in lower case like the list.
bool isSharedKeyword(std::string_view word)
{
    for (std::string_view k : kSharedKeywords)
        if (k == word)
            return true;
    return false;
}

// Asks the SQLite library itself, so the set of keywords follows the library in use and needs no
// list here.
bool isSqliteKeyword(const std::string &word)
{
    return sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) != 0;
}

} // namespace

// Tries the patterns in order and stops at the first whose words all match. For "create unique
// index i on t", "create index" fails at the second word, then the three-word pattern matches and
// body is 3, the index name. When none matches, the kind stays Unsupported, with type and body 0.
Classified classify(const std::vector<Token> &tokens)
{
    Classified result;
    for (const Pattern &p : kPatterns) {
        size_t n = 0;
        bool match = true;
        for (std::string_view w : p.words) {
            if (w.empty())
                break;
            if (n >= tokens.size() || !tokens[n].is(w)) {
                match = false;
                break;
            }
            ++n;
        }
        if (!match)
            continue;
        result.kind = p.kind;
        result.type = p.type;
        result.body = n;
        break;
    }
    // A change without its own WHERE gets a separate type code, while its kind stays the same.
    if (result.kind == StatementKind::Update && !hasTopLevelWhere(tokens, result.body))
        result.type = stmt::kUpdateAll;
    if (result.kind == StatementKind::Delete && !hasTopLevelWhere(tokens, result.body))
        result.type = stmt::kDeleteAll;
    return result;
}

// Appends to out, which may already hold text, and consumes one token per round except for CURRENT
// with a qualifier. The order of the tests matters: the dialect's words are replaced before the
// keyword test, which would otherwise write a word such as CURRENT as a quoted identifier.
Status rewriteTokens(const std::vector<Token> &tokens, size_t begin, size_t end, std::string &out)
{
    for (size_t i = begin; i < end; ++i) {
        const Token &t = tokens[i];
        if (!out.empty() && out.back() != ' ')
            out += ' ';
        if (t.kind == TokenKind::Word && standsAlone(tokens, i, begin)) {
            if (t.text == "today") {
                out += "tsn_today()";
                continue;
            }
            if (t.text == "user") {
                out += "tsn_user()";
                continue;
            }
            // CURRENT before OF belongs to a cursor clause and is not a time value. Looking at i +
            // 1 without a bounds test relies on the End token that closes the list.
            if (t.text == "current" && !tokens[i + 1].is("of")) {
                // The value used when no unit word follows; parseQualifier overwrites it
                // otherwise.
                int32_t word = 0x110D; // YEAR TO FRACTION(3)
                if (i + 1 < end && isUnitWord(tokens[i + 1])) {
                    TokenCursor cursor(tokens, i + 1);
                    // The qualifier must also end inside the range, as tokens from end onwards are
                    // not this call's to consume.
                    if (parseQualifier(cursor, false, word) != 0 || cursor.pos() > end)
                        return Status::error(errnum::kSyntax);
                    // Steps back by one because the loop adds one. With CURRENT at 4 and "year to
                    // second" at 5 to 7, the cursor stands at 8, i becomes 7 and the next round
                    // starts at 8.
                    i = cursor.pos() - 1;
                }
                // The qualifier travels as a decimal number, so a plain CURRENT becomes
                // tsn_current(4365), which is 0x110D.
                out += "tsn_current(" + std::to_string(word) + ")";
                continue;
            }
        }
        if (t.kind == TokenKind::Word) {
            // UNIQUE is the dialect's other spelling of DISTINCT.
            if (t.text == "unique" && i > begin && (tokens[i - 1].is("select") || tokens[i - 1].isSymbol("("))) {
                // Applies only right after SELECT or "(", as in count(unique c). Elsewhere the
                // word reaches the keyword test below and is quoted as a name.
                out += "distinct";
                continue;
            }
            // After "qualifier." every word is a column name (d.default).
            const bool qualified = i > begin && tokens[i - 1].isSymbol(".");
            // A bare "key" is quoted because it is not in the shared list, and a bare "default"
            // passes as a keyword, but the one in "d.default" is quoted although it is shared.
            if (isSqliteKeyword(t.text) && (qualified || !isSharedKeyword(t.text))) {
                writeIdent(t.text, out);
                continue;
            }
        }
        writeToken(t, out);
    }
    return Status::success();
}

} // namespace tsn::engine
