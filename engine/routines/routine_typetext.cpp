// The routine catalog's text form of parameter and result types (routine_typetext.h).
#include "engine/routines/routine_typetext.h"

#include <cstdio>
#include <sstream>

namespace tsn::engine {
namespace {

// Turns a list of column types into one line of text and back. Reading splits the items at
// whitespace, so writing first escapes the blanks in a declaration; both directions work from the
// same table, which keeps them inverse.
struct Escape {
    char plain;
    const char *written;
};
constexpr Escape kEscapes[] = {{'%', "%25"}, {' ', "%20"}};

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const char *written = nullptr;
        for (const Escape &e : kEscapes)
            if (c == e.plain)
                written = e.written;
        if (written != nullptr)
            out += written;
        else
            out += c;
    }
    return out;
}

std::string unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const Escape *found = nullptr;
        // Near the end substr gives fewer than three characters, which match no entry, so a
        // cut-off sequence is kept as it stands.
        for (const Escape &e : kEscapes)
            if (text.substr(i, 3) == e.written)
                found = &e;
        if (found != nullptr) {
            out += found->plain;
            // With the loop's ++i this passes the whole sequence, so a decoded '%' is not read
            // again: "%2520" gives "%20", not a blank.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string routineTypesText(const std::vector<ColumnType> &types)
{
    std::string out;
    for (const ColumnType &t : types) {
        out += std::to_string(t.code) + ":" + std::to_string(t.length);
        if (!t.extended.empty())
            out.append(":").append(escaped(t.extended));
        out += " ";
    }
    return out;
}

std::vector<ColumnType> routineTypesOf(std::string_view text)
{
    std::vector<ColumnType> types;
    std::istringstream in{std::string(text)};
    std::string item;
    while (in >> item) {
        ColumnType t;
        int used = 0;
        // %n does not count in sscanf's result, so 2 means both numbers were read; other items are
        // skipped. For "13:20:a%20b" used is 5, the second colon.
        if (std::sscanf(item.c_str(), "%hd:%d%n", &t.code, &t.length, &used) != 2)
            continue;
        if (static_cast<size_t>(used) < item.size() && item[static_cast<size_t>(used)] == ':')
            t.extended = unescaped(std::string_view(item).substr(static_cast<size_t>(used) + 1));
        types.push_back(t);
    }
    return types;
}

} // namespace tsn::engine
