// Fuzz target for the readers of SQL text: parameter markers, database targets, names, qualified
// names and routine texts. Any bytes must be read without overrun, and what is stored in the callers'
// buffers must fit them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genlib/sqltext/sqltext.h"
#include "sqlkeywords.h"

namespace {

void require(bool condition)
{
    if (!condition)
        abort();
}

// Heap buffers of exactly the size given, so that the sanitizer sees any write past them.
std::vector<char> buffer(size_t size) { return std::vector<char>(size, 'x'); }

void splitTarget(const char *text, int serverSize, int databaseSize)
{
    std::vector<char> server = buffer(static_cast<size_t>(serverSize));
    std::vector<char> database = buffer(static_cast<size_t>(databaseSize));
    int hasPath = -1;
    int slashes = -1;
    const int rc = _gpdbenv(text, server.data(), serverSize, database.data(), databaseSize, &hasPath, &slashes);
    require(rc == 0 || rc == -1);
    require(strnlen(server.data(), server.size()) < server.size());
    require(strnlen(database.data(), database.size()) < database.size());
    require((hasPath == 0 || hasPath == 1) && (slashes == 0 || slashes == 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *s = text.c_str();
    const int length = static_cast<int>(text.size());

    require(gstrqmarks(s) >= 0);
    if (size > 0)
        require(collection_literal(s, s + size - 1) <= 1);

    splitTarget(s, 129, 261);
    splitTarget(s, 1 + (size > 0 ? data[0] % 16 : 0), 1 + (size > 1 ? data[1] % 16 : 0));

    std::vector<char> checked = buffer(129);
    if (_gchkname(s, nullptr, checked.data()) == 0)
        require(std::strlen(checked.data()) <= 128);
    _gchkname(s, "1", checked.data());
    std::vector<char> quoted = buffer(257);
    conv_delim(s, quoted.data());
    require(strnlen(quoted.data(), quoted.size()) < quoted.size());

    std::vector<char> db = buffer(SQL_PART_ROOM), srv = buffer(SQL_PART_ROOM), own = buffer(SQL_OWNER_ROOM),
                      tab = buffer(SQL_PART_ROOM), col = buffer(SQL_PART_ROOM);
    parsetab(s, db.data(), srv.data(), own.data(), tab.data(), col.data(), 1);
    parsetab(s, db.data(), srv.data(), own.data(), tab.data(), nullptr, 0);
    std::string ident = text;
    truncate_ident(ident.data());
    require(std::strlen(ident.c_str()) <= std::strlen(s));
    std::string old = text;
    truncate_to_oldsize(old.data(), static_cast<int>(std::strlen(old.c_str())), size % 2);

    require(chkstmt(s, length) <= 1);
    int offset = 0;
    for (int steps = 0; gettoken(s, length, &offset) >= 0; ++steps)
        require(steps <= length && offset <= length);
    extpos(s, "extent");
    bycbcmpr(s, "Integer", 8);
    a_kwcheck(s);
    gkwlook(s, nullptr);
    return 0;
}
