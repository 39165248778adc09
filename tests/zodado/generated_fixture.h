// generated_fixture.h: the locale files that the build generates from glibc's sources, as the tests
// find them (lists of data/rir, files of the staged tree), glibc's own compilation of the same locales into
// a scratch LOCPATH, and the characters of a glibc charmap.
#ifndef TSN_TESTS_ZODADO_GENERATED_FIXTURE_H
#define TSN_TESTS_ZODADO_GENERATED_FIXTURE_H

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"

namespace genfix {

struct Installed {
    std::string locale;  // ll_TT
    std::string charmap; // glibc's charmap name
    std::string codeset; // the registry name the file carries
    unsigned number;     // its registry number
};

inline std::string source_dir() { return std::getenv("TSN_SOURCE_DIR") ? std::getenv("TSN_SOURCE_DIR") : "."; }
inline std::string stage_dir() { return std::getenv("RIRAVAROVIR") ? std::getenv("RIRAVAROVIR") : "."; }

inline std::vector<std::vector<std::string>> rows(const std::string &name)
{
    std::vector<std::vector<std::string>> out;
    std::ifstream in(source_dir() + "/data/rir/" + name);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        if (!row.empty() && row[0][0] != '#')
            out.push_back(row);
    }
    return out;
}

inline std::vector<Installed> installed()
{
    std::vector<Installed> out;
    std::vector<std::pair<std::string, unsigned>> registry;
    for (const auto &r : rows("registry.txt"))
        registry.emplace_back(r[0], static_cast<unsigned>(std::stoul(r[1])));
    for (const auto &r : rows("locales.txt")) {
        if (r[0] == "default" || r.size() < 3)
            continue;
        for (const auto &[name, number] : registry)
            if (name == r[2]) {
                out.push_back({r[0], r[1], r[2], number});
                break;
            }
    }
    return out;
}

// The staged file of locale ll_TT in the code set numbered number.
inline std::string lco_file(const std::string &locale, unsigned number)
{
    std::string dir = locale;
    for (auto &c : dir)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char file[16];
    std::snprintf(file, sizeof file, "%04x.lco", number);
    return stage_dir() + "/rir/lc11/" + dir + "/" + file;
}

inline std::string lco_path(const Installed &l) { return lco_file(l.locale, l.number); }

struct LoadedLocale {
    gl_locale_obj *loc = nullptr;
    int result = -1;
    explicit LoadedLocale(const std::string &path)
    {
        if (gl_create_null_locale_4(&loc) != 0)
            return;
        if (FILE *f = std::fopen(path.c_str(), "r")) {
            result = read_locale_file(f, loc);
            std::fclose(f);
        }
    }
    ~LoadedLocale() { gl_lc_unload(loc); }
};

// The first generated locale of each multibyte code set, loaded, given to fn with its charmap (one that does
// not load is passed over); gives every charmap met, so that a test can tell the code sets it needs were there.
inline std::set<std::string> forEachMultibyteCodeSet(
    const std::function<void(const std::string &charmap, const LoadedLocale &loaded)> &fn)
{
    std::set<std::string> charmaps;
    for (const Installed &l : installed()) {
        if (!charmaps.insert(l.charmap).second)
            continue;
        LoadedLocale loaded(lco_path(l));
        if (loaded.result != 0 || loaded.loc->ctype_multi == nullptr || gl_mb_loc_max(loaded.loc) == 1)
            continue;
        SCOPED_TRACE(l.charmap);
        fn(l.charmap, loaded);
    }
    return charmaps;
}

// The file of the first generated locale in UTF-8.
inline std::string firstUtf8LocalePath()
{
    for (const Installed &l : installed())
        if (l.charmap == "UTF-8")
            return lco_path(l);
    return {};
}

// glibc's locales of the same sources, compiled by localedef into a scratch LOCPATH, four at a time.
inline void compile_glibc_locales(const std::string &dir, const std::vector<Installed> &locales)
{
    std::string cmd = "(";
    for (const auto &l : locales)
        cmd += "echo '" + l.locale + " " + l.charmap + "';";
    cmd += ") | xargs -P 4 -n 2 sh -c 'localedef -c -i \"$0\" -f \"$1\" \"" + dir +
           "/$0.$1\" >/dev/null 2>&1'";
    (void)!std::system(cmd.c_str());
}

// The byte sequences of a glibc charmap (ranges expanded), read through gzip.
inline std::vector<std::string> charmap_sequences(const std::string &name)
{
    std::vector<std::string> out;
    const std::string cmd = "gzip -dc /usr/share/i18n/charmaps/" + name + ".gz";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    bool inside = false;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        const std::string l = line;
        if (l.rfind("CHARMAP", 0) == 0)
            inside = true;
        else if (l.rfind("END CHARMAP", 0) == 0)
            inside = false;
        if (!inside || l.rfind("<U", 0) != 0)
            continue;
        std::istringstream words(l);
        std::string names, seq;
        words >> names >> seq;
        std::string bytes;
        for (size_t i = 0; (i = seq.find("/x", i)) != std::string::npos; i += 4)
            bytes += static_cast<char>(std::stoi(seq.substr(i + 2, 2), nullptr, 16));
        unsigned long first = std::stoul(names.substr(2), nullptr, 16), last = first;
        if (const auto dots = names.find(".."); dots != std::string::npos)
            last = std::stoul(names.substr(dots + 4), nullptr, 16);
        for (unsigned long u = first; u <= last; ++u) {
            out.push_back(bytes);
            for (size_t i = bytes.size(); i-- > 0;) // the next sequence of a range
                if (++reinterpret_cast<unsigned char &>(bytes[i]) != 0)
                    break;
        }
    }
    pclose(p);
    return out;
}

} // namespace genfix

#endif // TSN_TESTS_ZODADO_GENERATED_FIXTURE_H
