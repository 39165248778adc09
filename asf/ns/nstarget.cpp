// nstarget.cpp - the texts that name a database: "db@server", "//server/db", a bare database name, and the
// elements of DBPATH with the database joined to their directory.

#include <cstring>
#include <string_view>

#include "asf/ns/nameservice.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"

namespace {

// Splits the text that names a database into server and database, and walks and joins the elements
// of DBPATH. parseDbenv handles the "@" form itself and passes other text to parseSlashDbenv;
// nsGetDbpentry yields one element per call, and nsNewDbenv puts the database behind a directory.
// Lengths are checked before bytes are copied, and a failed call leaves its output texts empty.
bool isSpace(char c)
{
    return qzisspace(c) != 0;
}

// Copies text into out (limit characters and a NUL); false when it is longer.
bool copyLimited(std::string_view text, char *out, size_t limit)
{
    if (text.size() > limit)
        return false;
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// The text up to its first white space.
std::string_view untilSpace(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && !isSpace(text[n]))
        ++n;
    return text.substr(0, n);
}

}  // namespace

extern "C" int32_t parseSlashDbenv(const char *text, char *server, char *database)
{
    server[0] = database[0] = '\0';
    const std::string_view spec = text != nullptr ? text : "";
    if (!spec.starts_with("//"))
        return copyLimited(spec, database, NS_DATABASE_MAX) ? 0 : errnum::kNameTooLong;

    const std::string_view rest = spec.substr(2);
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!copyLimited(name, server, NS_SERVER_MAX))
        return errnum::kServerNameTooLong;
    // The database keeps its leading slash: "//srv/db x" gives "srv" and "/db".
    // addServerCandidates drops that slash for a server engine when no other slash follows.
    const std::string_view db = slash == std::string_view::npos ? std::string_view{} : untilSpace(rest.substr(slash));
    if (!copyLimited(db, database, NS_DATABASE_MAX)) {
        // The server is already stored at this point; clearing it keeps a failure from leaving
        // half a target.
        server[0] = '\0';
        return errnum::kNameTooLong;
    }
    return 0;
}

extern "C" int32_t parseDbenv(const char *text, char *server, char *database)
{
    server[0] = database[0] = '\0';
    if (text == nullptr || text[0] == '\0')
        return 0;
    int32_t err = 0;
    const int32_t at = scan_for_at(text, &err);
    if (err == -1)
        return parseSlashDbenv(text, server, database);
    if (err != 0)
        return errnum::kNameTooLong;

    const std::string_view spec = text;
    // For "stores@srv" at is 6: the six characters before it are the database, and the text from 7
    // up to any white space is the server.
    if (!copyLimited(spec.substr(0, static_cast<size_t>(at)), database, NS_DATABASE_MAX))
        return errnum::kNameTooLong;
    if (!copyLimited(untilSpace(spec.substr(static_cast<size_t>(at) + 1)), server, NS_SERVER_MAX)) {
        database[0] = '\0';
        return errnum::kNameTooLong;
    }
    return 0;
}

// Returns 1 at the end of the list, but 0 for an empty element inside it: "/a::/b" gives "/a", an
// empty text and "/b", then 1. The cursor does not move past an element that is too long, so a
// caller must stop there.
extern "C" int32_t nsGetDbpentry(const char **cursor, char *element)
{
    element[0] = '\0';
    if (cursor == nullptr || *cursor == nullptr || **cursor == '\0')
        return 1;
    const std::string_view rest = *cursor;
    const size_t colon = rest.find(':');
    const std::string_view item = rest.substr(0, colon);
    if (item.size() >= NS_DATABASE_MAX)
        return errnum::kDbpathTooLong;
    if (!item.empty())
        std::memcpy(element, item.data(), item.size());
    element[item.size()] = '\0';
    *cursor += colon == std::string_view::npos ? item.size() : colon + 1;
    return 0;
}

extern "C" int32_t nsNewDbenv(const char *directory, const char *database, char *out)
{
    out[0] = '\0';
    const std::string_view dir = directory != nullptr ? directory : "";
    const std::string_view db = database != nullptr ? database : "";
    // An element that names only a server has no directory: the database stands alone, not under "/".
    const bool separator = !dir.empty() && !dir.ends_with('/');
    // "/data" and "db" need a separator, which makes 5 + 1 + 2 = 8 characters. out must have room
    // for NS_DATABASE_MAX + 1 bytes.
    const size_t length = dir.size() + (separator ? 1 : 0) + db.size();
    if (length > NS_DATABASE_MAX)
        return errnum::kDbpathTooLong;
    std::string_view parts[] = {dir, separator ? "/" : "", db};
    char *p = out;
    for (std::string_view part : parts) {
        if (!part.empty())
            std::memcpy(p, part.data(), part.size());
        p += part.size();
    }
    *p = '\0';
    return 0;
}
