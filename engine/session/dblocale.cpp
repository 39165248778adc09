/*
 * The locale of a database (see dblocale.h).
 */
#include "engine/session/dblocale.h"

#include <strings.h>

#include <cstring>
#include <mutex>

#include "zodado/names/registry.h"

namespace tsn::engine {
namespace {

// The longest locale spec the locale library reads, and room for its normalised form.
constexpr size_t kSpecMax = 285;
constexpr size_t kNormalRoom = 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The normalised form of a locale name (ll_TT.number[@modifier]), or empty when the registry cannot
// normalise it.
std::string normalised(std::string_view name)
{
    // The registry is read once into the library's cache (its built-in table when the file is missing).
    static std::once_flag cached;
    std::call_once(cached, [] { gl_cache_registry(nullptr, nullptr); });
    if (name.empty() || name.size() > kSpecMax || name.find('\0') != std::string_view::npos)
        return {};
    const std::string spec(name);
    char out[kNormalRoom] = {};
    if (gl_lc_spec2lc_norm(nullptr, spec.c_str(), out, nullptr) != 0)
        return {};
    return out;
}

} // namespace

std::string connectionDbLocale(const std::vector<std::pair<std::string, std::string>> &environment)
{
    std::string_view db;
    std::string_view client;
    std::string_view ctype;
    bool nlsMode = false;
    for (const auto &[name, value] : environment) {
        if (name == "DB_LOCALE" && !trimmed(value).empty())
            db = trimmed(value);
        else if (name == "CLIENT_LOCALE" && !trimmed(value).empty())
            client = trimmed(value);
        else if (name == "LC_CTYPE" && !trimmed(value).empty())
            ctype = trimmed(value);
        else if (name == "DBNLS")
            nlsMode = value == "1" || value == "2";
    }
    if (!db.empty())
        return std::string(db);
    if (!client.empty())
        return std::string(client);
    // A client in NLS mode without either locale takes its LC_CTYPE for the database's code set too.
    if (nlsMode && !ctype.empty())
        return std::string(ctype);
    return std::string(kDefaultDbLocale);
}

bool sameDbLocale(std::string_view a, std::string_view b)
{
    a = trimmed(a);
    b = trimmed(b);
    const std::string normalA = normalised(a);
    const std::string normalB = normalised(b);
    if (!normalA.empty() && !normalB.empty())
        return normalA == normalB;
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tsn::engine
