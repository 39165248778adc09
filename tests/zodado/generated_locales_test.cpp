// Every locale file that the build generates from glibc's sources loads through the library's reader, and
// its items and conventions equal those of glibc for the same locale compiled by glibc's localedef.

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zodado/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/lcoread.h"

namespace {

namespace fs = std::filesystem;

// Checks the staged locale files against what glibc says of the same locales. installed() joins
// two lists under data/rir into Installed records; lco_path() turns a record into a path, and
// LoadedLocale reads that file into a locale object. The first test compiles the same locales with
// localedef, has a forked child query them, and compares both sides as text under shared keys. The
// second looks up the characters of each charmap in the loaded trees, and the last reads the
// default locale. TSN_SOURCE_DIR and RIRAVAROVIR locate the lists and the staged tree; the current
// directory stands in when they are unset.
struct Installed {
    std::string locale;  // ll_TT
    std::string charmap; // glibc's charmap name
    std::string codeset; // the registry name the file carries
    unsigned number;     // its registry number
};

std::string source_dir() { return std::getenv("TSN_SOURCE_DIR") ? std::getenv("TSN_SOURCE_DIR") : "."; }
std::string stage_dir() { return std::getenv("RIRAVAROVIR") ? std::getenv("RIRAVAROVIR") : "."; }

// Gives one vector of whitespace-separated words per line. Blank lines and lines whose first word
// begins with '#' are dropped, so callers may read r[0] without a check. A list that cannot be
// opened looks the same as an empty one.
std::vector<std::vector<std::string>> rows(const std::string &name)
{
    std::vector<std::vector<std::string>> out;
    std::ifstream in(source_dir() + "/data/rir/" + name);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        // The emptiness test has to come first, because a blank line has no row[0] to look into.
        if (!row.empty() && row[0][0] != '#')
            out.push_back(row);
    }
    return out;
}

// Takes locale, charmap and code set from locales.txt, in that file's order, and finds the number
// by looking the code set up in registry.txt. A locale whose code set is not in the registry is
// left out without a message.
std::vector<Installed> installed()
{
    std::vector<Installed> out;
    std::vector<std::pair<std::string, unsigned>> registry;
    for (const auto &r : rows("registry.txt"))
        registry.emplace_back(r[0], static_cast<unsigned>(std::stoul(r[1])));
    for (const auto &r : rows("locales.txt")) {
        // The default row has no locale folder of its own to test here; its file is read by a
        // separate test below.
        if (r[0] == "default" || r.size() < 3)
            continue;
        for (const auto &[name, number] : registry)
            if (name == r[2]) {
                out.push_back({r[0], r[1], r[2], number});
                // The first registry row of a name wins, so a name listed twice does not give the
                // locale twice.
                break;
            }
    }
    return out;
}

// The folder is the locale in lower case and the file is the registry number in at least four hex
// digits: de_DE with number 819 gives de_de/0333.lco.
std::string lco_path(const Installed &l)
{
    std::string dir = l.locale;
    for (auto &c : dir)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char file[16];
    std::snprintf(file, sizeof file, "%04x.lco", l.number);
    return stage_dir() + "/rir/lc11/" + dir + "/" + file;
}

// result stays -1 when the object cannot be created or the file cannot be opened, and otherwise
// holds the reader's own code. Tests check it before they look into loc. The object is unloaded
// with the struct, so strings taken from loc must not be used after that.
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

// glibc's locales of the same sources, compiled by localedef into a scratch LOCPATH, four at a time.
void compile_glibc_locales(const std::string &dir, const std::vector<Installed> &locales)
{
    // The echo lines feed xargs, which hands two words at a time to sh as $0 and $1. For de_DE and
    // UTF-8 that runs localedef with -i de_DE -f UTF-8 and writes to dir/de_DE.UTF-8, the name
    // glibc_answers() later asks for. The exit status is dropped: a locale that did not compile
    // shows up there as an empty answer.
    std::string cmd = "(";
    for (const auto &l : locales)
        cmd += "echo '" + l.locale + " " + l.charmap + "';";
    cmd += ") | xargs -P 4 -n 2 sh -c 'localedef -c -i \"$0\" -f \"$1\" \"" + dir +
           "/$0.$1\" >/dev/null 2>&1'";
    (void)!std::system(cmd.c_str());
}

// What glibc's compiled locale answers. glibc keeps memory of a locale loaded from LOCPATH for good, so a
// child process asks it and sends back the answers, one "key<TAB>hex bytes" line each.
using Answers = std::map<std::string, std::string>;

// Hex keeps tabs and newlines inside a value from breaking the line format between child and
// parent. A null pointer and an empty string both give an empty result.
std::string hex(const char *s)
{
    std::string out;
    char buf[3];
    for (; s && *s; ++s) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(*s));
        out += buf;
    }
    return out;
}

std::string hex_grouping(const char *g)
{
    // glibc ends a grouping at CHAR_MAX; the library's "stop" is -1.
    std::string out;
    // Each byte is converted by itself so that only CHAR_MAX is replaced. Groups of three and then
    // a stop, 03 7f where char is signed, become "03ff", which is also what the library's 03 ff
    // gives.
    for (; g && *g; ++g)
        out += *g == CHAR_MAX ? std::string("ff") : hex(std::string(1, *g).c_str());
    return out;
}

// The keys are "item" plus the library's item number, the lconv field names, and "monetary0" to
// "monetary7". The map is empty when the pipe fails or when the child cannot open the locale,
// since the child then writes nothing.
Answers glibc_answers(const std::string &dir, const Installed &l, const std::vector<std::pair<int, nl_item>> &items)
{
    const std::string name = l.locale + "." + l.charmap;
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Set before newlocale(), which searches this folder, and only in the child, so the test
        // process keeps its own environment.
        setenv("LOCPATH", dir.c_str(), 1);
        std::string out;
        if (locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
            for (const auto &[item, gitem] : items)
                out += "item" + std::to_string(item) + "\t" + hex(nl_langinfo_l(gitem, loc)) + "\n";
            // localeconv() answers for the thread's current locale, so the new one must be made
            // current first.
            uselocale(loc);
            const lconv *c = localeconv();
            const std::pair<const char *, const char *> strings[] = {
                {"decimal_point", c->decimal_point}, {"thousands_sep", c->thousands_sep},
                {"int_curr_symbol", c->int_curr_symbol}, {"currency_symbol", c->currency_symbol},
                {"mon_decimal_point", c->mon_decimal_point}, {"mon_thousands_sep", c->mon_thousands_sep},
                {"positive_sign", c->positive_sign}, {"negative_sign", c->negative_sign}};
            for (const auto &[key, value] : strings)
                out += std::string(key) + "\t" + hex(value) + "\n";
            out += "grouping\t" + hex_grouping(c->grouping) + "\n";
            out += "mon_grouping\t" + hex_grouping(c->mon_grouping) + "\n";
            const char chars[] = {c->int_frac_digits, c->frac_digits, c->p_cs_precedes, c->p_sep_by_space,
                                  c->n_cs_precedes, c->n_sep_by_space, c->p_sign_posn, c->n_sign_posn};
            for (int i = 0; i < 8; ++i)
                out += "monetary" + std::to_string(i) + "\t" + std::to_string(static_cast<signed char>(chars[i])) + "\n";
        }
        (void)!write(fds[1], out.data(), out.size());
        // _exit() skips the exit handlers and the flushing of stdio buffers copied from the
        // parent, which could otherwise print test output twice.
        _exit(0);
    }
    // The parent must drop its own write end, or read() would never report the end of the data and
    // the loop below would hang.
    close(fds[1]);
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    // The child is waited for only after the pipe is drained; waiting first could block both sides
    // once the pipe is full.
    waitpid(child, nullptr, 0);
    Answers answers;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            answers[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return answers;
}

TEST(GeneratedLocales, EveryInstalledLocaleLoadsAndMatchesGlibc)
{
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glibc's localedef is not installed";
    char pattern[] = "/tmp/tsn_glibc_locales_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;

    // The library's item numbers beside glibc's. Left out: 59 (the currency symbol here, glibc's item
    // adds a position mark), 60 (the registry's code-set name), 66 and 70 (joined by newlines here).
    const std::vector<std::pair<int, nl_item>> items = {
        {0, D_T_FMT}, {61, D_FMT}, {62, T_FMT}, {63, T_FMT_AMPM}, {64, AM_STR}, {65, PM_STR},
        {67, ERA_D_FMT}, {68, ERA_D_T_FMT}, {69, ERA_T_FMT}, {55, RADIXCHAR}, {56, THOUSEP},
        {71, YESEXPR}, {72, NOEXPR}};
    const auto locales = installed();
    // Without a lower bound, unreadable lists would give no locales and the loop would pass
    // without testing anything.
    ASSERT_GE(locales.size(), 30u);
    compile_glibc_locales(scratch, locales);
    for (const auto &l : locales) {
        SCOPED_TRACE(l.locale + "." + l.codeset);
        LoadedLocale ours(lco_path(l));
        ASSERT_NE(ours.loc, nullptr);
        ASSERT_EQ(ours.result, 0) << "error " << ours.loc->error;
        EXPECT_STREQ(ours.loc->cs_name[0], l.codeset.c_str());

        // The library's numbers run beside glibc's: 1 to 7 are the full day names from Sunday, 8
        // to 14 the short ones, 15 to 26 the full month names and 35 to 46 the short ones.
        std::vector<std::pair<int, nl_item>> all = items;
        for (int i = 0; i < 7; ++i) {
            all.emplace_back(1 + i, DAY_1 + i);
            all.emplace_back(8 + i, ABDAY_1 + i);
        }
        for (int i = 0; i < 12; ++i) {
            all.emplace_back(15 + i, MON_1 + i);
            all.emplace_back(35 + i, ABMON_1 + i);
        }
        const Answers glibc = glibc_answers(scratch, l, all);
        // Checked before the comparisons, because at() throws on a key that is not there.
        ASSERT_FALSE(glibc.empty()) << "glibc could not load the locale";
        for (const auto &[item, gitem] : all)
            EXPECT_EQ(hex(gl_nl_langinfo(ours.loc, item)), glibc.at("item" + std::to_string(item))) << "item " << item;

        const gl_lconv *c = gl_localeconv(ours.loc);
        ASSERT_NE(c, nullptr);
        const std::pair<const char *, const char *> strings[] = {
            {"decimal_point", c->decimal_point}, {"thousands_sep", c->thousands_sep},
            {"int_curr_symbol", c->int_curr_symbol}, {"currency_symbol", c->currency_symbol},
            {"mon_decimal_point", c->mon_decimal_point}, {"mon_thousands_sep", c->mon_thousands_sep},
            {"positive_sign", c->positive_sign}, {"negative_sign", c->negative_sign}};
        for (const auto &[key, value] : strings)
            EXPECT_EQ(hex(value), glibc.at(key)) << key;
        EXPECT_EQ(hex_grouping(c->grouping), glibc.at("grouping"));
        EXPECT_EQ(hex_grouping(c->mon_grouping), glibc.at("mon_grouping"));
        // The order must match the array in glibc_answers(), since the two sides are paired by
        // index alone.
        const signed char chars[] = {c->int_frac_digits, c->frac_digits, c->p_cs_precedes, c->p_sep_by_space,
                                     c->n_cs_precedes, c->n_sep_by_space, c->p_sign_posn, c->n_sign_posn};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(std::to_string(chars[i]), glibc.at("monetary" + std::to_string(i))) << "monetary field " << i;
    }
    fs::remove_all(scratch);
}

// The byte sequences of a glibc charmap (ranges expanded), read through gzip.
std::vector<std::string> charmap_sequences(const std::string &name)
{
    std::vector<std::string> out;
    const std::string cmd = "gzip -dc /usr/share/i18n/charmaps/" + name + ".gz";
    // An absent charmap makes gzip print no data, so the result is empty, and the calling test
    // asserts that it is not.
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
        // Only lines between CHARMAP and END CHARMAP define characters; the WIDTH section that can
        // follow also has lines beginning with <U.
        if (!inside || l.rfind("<U", 0) != 0)
            continue;
        std::istringstream words(l);
        std::string names, seq;
        words >> names >> seq;
        std::string bytes;
        // Each step passes over "/x" and two digits, so "/xe3/x81" gives the bytes e3 81.
        for (size_t i = 0; (i = seq.find("/x", i)) != std::string::npos; i += 4)
            bytes += static_cast<char>(std::stoi(seq.substr(i + 2, 2), nullptr, 16));
        // stoul stops at the closing bracket. In "<U3400>..<U343F>" the second number starts four
        // characters after the dots begin, and the range gives 64 sequences.
        unsigned long first = std::stoul(names.substr(2), nullptr, 16), last = first;
        if (const auto dots = names.find(".."); dots != std::string::npos)
            last = std::stoul(names.substr(dots + 4), nullptr, 16);
        for (unsigned long u = first; u <= last; ++u) {
            out.push_back(bytes);
            // Adds one to the sequence as a big-endian number. A byte that wraps to zero carries
            // into the one before it: a1 ff becomes a2 00.
            for (size_t i = bytes.size(); i-- > 0;) // the next sequence of a range
                if (++reinterpret_cast<unsigned char &>(bytes[i]) != 0)
                    break;
        }
    }
    pclose(p);
    return out;
}

TEST(GeneratedLocales, EveryCharmapCharacterIsACharacterOfTheLoadedTrees)
{
    std::vector<std::string> seen;
    for (const auto &l : installed()) {
        // One locale stands for its charmap; later ones with the same charmap are skipped.
        if (std::find(seen.begin(), seen.end(), l.charmap) != seen.end())
            continue;
        seen.push_back(l.charmap);
        SCOPED_TRACE(l.locale + "." + l.codeset);
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0);
        const auto sequences = charmap_sequences(l.charmap);
        ASSERT_FALSE(sequences.empty());
        // Misses are counted so that a bad tree gives one failure with a total instead of one per
        // character.
        int wrong = 0;
        for (const auto &seq : sequences) {
            const int n = static_cast<int>(seq.size());
            int length = 0;
            // The length must equal the whole sequence, or a shorter character at its start would
            // pass for it.
            const bool in_ctype =
                _gl_retrieve_text_multi_limit(seq.data(), ours.loc->ctype_multi, n, &length, ours.loc) != nullptr &&
                length == n;
            // The collation tree is consulted only when coll_type is 1; other locales pass this
            // half without a lookup.
            const bool in_collation =
                ours.loc->coll_type != 1 ||
                (_gl_retrieve_text_multi_limit(seq.data(), ours.loc->coll_multi, n, &length, ours.loc) != nullptr &&
                 length == n);
            if (!in_ctype || !in_collation)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "of " << sequences.size() << " characters";
    }
}

TEST(GeneratedLocales, DefaultLocaleIsEnglishInLatin1)
{
    // The default file lies directly in lc11, without a locale folder or number, so lco_path()
    // does not apply.
    LoadedLocale ours(stage_dir() + "/rir/lc11/default.lco");
    ASSERT_EQ(ours.result, 0);
    EXPECT_STREQ(ours.loc->cs_name[0], "8859-1");
    EXPECT_STREQ(gl_nl_langinfo(ours.loc, 1), "Sunday");
}

} // namespace
