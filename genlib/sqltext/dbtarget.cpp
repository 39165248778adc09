/*
 * dbtarget.cpp: the split of a database target ("database@server", "//server/path" or a
 * database name alone) into the server and database names of a connection.
 */
#include <cstring>
#include <string_view>

#include "genlib/locale/rirenv.h"
#include "genlib/sqltext/sqltext.h"

namespace {

// The offset of the first c that is a whole character of the locale, or npos; a byte that is no
// character ends the search.
size_t findChar(gl_locale_obj *loc, std::string_view text, char c)
{
    for (size_t i = 0; i < text.size();) {
        const int n = tsn::sqltext::charLength(loc, text.data() + i, text.size() - i);
        if (n <= 0)
            break;
        if (n == 1 && text[i] == c)
            return i;
        i += static_cast<size_t>(n);
    }
    return std::string_view::npos;
}

void copyPart(std::string_view part, char *out)
{
    if (!part.empty())
        std::memcpy(out, part.data(), part.size());
    out[part.size()] = '\0';
}

} // namespace

extern "C" int _gpdbenv(const char *spec, char *server, int server_size, char *database, int database_size,
                        int *has_path, int *slashes)
{
    if (server != nullptr && server_size > 0)
        server[0] = '\0';
    if (database != nullptr && database_size > 0)
        database[0] = '\0';
    if (has_path != nullptr)
        *has_path = 0;
    if (slashes != nullptr)
        *slashes = 0;
    if (spec == nullptr || spec[0] == '\0' || server == nullptr || database == nullptr || server_size <= 0 ||
        database_size <= 0)
        return -1;

    const std::string_view text(spec);
    gl_locale_obj *client = tsn::sqltext::clientLocale();
    std::string_view serverPart;
    std::string_view databasePart;
    bool twoSlashes = false;
    if (const size_t at = findChar(tsn::sqltext::fileLocale(), text, '@'); at != std::string_view::npos) {
        databasePart = text.substr(0, at);
        serverPart = text.substr(at + 1);
        if (serverPart.empty())
            return -1;
    } else if (text.starts_with("//")) {
        twoSlashes = true;
        const std::string_view rest = text.substr(2);
        const size_t slash = findChar(client, rest, '/');
        serverPart = rest.substr(0, slash);
        databasePart = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (serverPart.empty())
            return -1;
    } else {
        databasePart = text;
    }
    if (serverPart.size() >= static_cast<size_t>(server_size) ||
        databasePart.size() >= static_cast<size_t>(database_size))
        return -1;

    copyPart(serverPart, server);
    copyPart(databasePart, database);
    // In the "//" form the database part starts with the '/' that ended the server name.
    const std::string_view searched = twoSlashes && !databasePart.empty() ? databasePart.substr(1) : databasePart;
    if (has_path != nullptr)
        *has_path = findChar(client, searched, '/') != std::string_view::npos ? 1 : 0;
    if (slashes != nullptr)
        *slashes = twoSlashes ? 1 : 0;
    return 0;
}
