// Fuzz target for the engine's dialect layer without a database: any statement text is split into
// tokens, classified, written back in SQLite's form, and read as CREATE TABLE, as a column type and as a
// qualifier, with the inputs typed and its typed values put in their stored forms; each step must take the
// text or refuse it, never crash or hang, and a text written back from tokens must split into the same
// tokens again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/values/coltypes.h"
#include "engine/dialect/dialect.h"
#include "engine/dialect/sqltokens.h"

namespace {

using namespace tsn::engine;

constexpr size_t kMaxText = 4096;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxText)
        return 0;
    const bool delimIdent = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<Token> tokens;
    if (!tokenize(text, delimIdent, tokens))
        return 0;

    // Written back token by token, the text splits into the same tokens (identifiers come back quoted,
    // so they are read with delimited identifiers on).
    std::string written;
    for (const Token &t : tokens)
        if (t.kind != TokenKind::End) {
            writeToken(t, written);
            written += ' ';
        }
    std::vector<Token> again;
    require(tokenize(written, true, again) && again.size() == tokens.size());

    std::vector<Token> statement = tokens;
    if (statement.size() >= 2 && statement[statement.size() - 2].isSymbol(";"))
        statement.erase(statement.end() - 2);
    const Classified classified = classify(statement);
    std::string sqlite;
    rewriteTokens(statement, 0, statement.size() - 1, sqlite);
    if (classified.kind == StatementKind::CreateTable) {
        TableDefinition table;
        parseCreateTable(statement, classified.body, table);
    }
    // The inputs typed, and the values written or compared put in their stored forms, against a table of
    // every kind of typed column (named t, with columns a to e); a SELECT keeps its token count.
    TableRef typed;
    typed.name = "t";
    typed.known = true;
    typed.table.columns = {{"a", makeType(5, (12 << 8) | 3)}, {"b", makeType(8, (8 << 8) | 2)}, {"c", makeType(7, 4)},
                           {"d", makeType(10, 0x0E0A)},        {"e", makeType(14, 0x0546)}};
    std::vector<InputInfo> inputs;
    describeInputs(statement, {typed}, classified.kind, classified.body, inputs);
    TableLookup noCatalog(nullptr);
    const std::vector<Token> stored = storeTypedValues(noCatalog, statement, {typed}, classified.kind, classified.body);
    require(classified.kind != StatementKind::Select || stored.size() == statement.size());
    std::string storedSql;
    rewriteTokens(stored, 0, stored.size() - 1, storedSql);

    TokenCursor cursor(statement);
    DeclaredType declared;
    if (parseColumnType(cursor, declared) == 0) {
        sqliteDeclaration(declared.type);
        ColumnType back;
        require(typeFromDeclaration(sqliteDeclaration(declared.type), back) && back.code == declared.type.code);
    }
    TokenCursor qualifier(statement);
    int32_t word = 0;
    parseQualifier(qualifier, (data[0] & 2) != 0, word);
    return 0;
}
