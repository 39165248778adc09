// Fuzz target: the catalog functions' reading of outside text: names and patterns an application passes
// (counted, folded, unquoted and made into SQL literals), database names put in front of the catalog
// tables, table-type lists, LIKE patterns, and the procedure texts the server returns (read into
// parameters and their types). A literal must never let a quote escape it, and a name accepted as a
// database name must carry nothing that ends or comments out a query's text.
//
// Input: pieces separated by NUL bytes: a name, a pattern, a procedure text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace {

// Every quote inside a literal's body is one of a doubled pair.
void checkLiteral(const std::string &body)
{
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\'')
            continue;
        if (i + 1 >= body.size() || body[i + 1] != '\'')
            std::abort();
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0')
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    pieces.resize(3);
    static odbc::DbcBlock plain, delimited;
    delimited.delimident = 1;
    for (const std::string &piece : pieces) {
        (void)odbc::catalog::patternLength(piece);
        checkLiteral(odbc::catalog::literal(piece));
        checkLiteral(odbc::catalog::literal(odbc::catalog::ownerValue(piece)));
        checkLiteral(odbc::catalog::literal(odbc::catalog::nameValue(&plain, piece)));
        checkLiteral(odbc::catalog::literal(odbc::catalog::nameValue(&delimited, piece)));
        // A quoted database name may hold blanks, but never a quote; a bare one nothing but name characters.
        if (odbc::catalog::isDatabaseName(piece) &&
            (piece.find('\'') != std::string::npos ||
             (piece.front() != '"' && (piece.find(' ') != std::string::npos || piece.find("--") != std::string::npos))))
            std::abort();
    }
    (void)odbc::catalog::likeMatch(pieces[0], pieces[1]);
    for (const odbc::catalog::Parameter &p : odbc::catalog::parametersOf(pieces[2]))
        (void)odbc::catalog::measuresOf(p.coltype, p.collength, (size & 1) != 0);
    return 0;
}
