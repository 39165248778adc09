// Every locale file that the build generates from glibc's sources loads through the library's reader, and
// its items and conventions equal those of glibc for the same locale compiled by glibc's localedef.

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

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

#include "zodado/codetables/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "tests/zodado/generated_fixture.h"
#include "tests/zodado/locale_text.h"

namespace {

namespace fs = std::filesystem;
using namespace genfix;

// What glibc's compiled locale answers. glibc keeps memory of a locale loaded from LOCPATH for good, so a
// child process asks it and sends back the answers, one "key<TAB>hex bytes" line each.
using Answers = std::map<std::string, std::string>;

// Two hex digits per byte keep any tab or newline inside a locale string from breaking the
// "key<TAB>value" lines the child sends. Null and the empty string both give "", so a comparison
// through this function does not tell them apart.
std::string hex(const char *s)
{
    std::string out;
    char buf[3];
    for (; s && *s; ++s) {
        // The cast keeps a byte above 0x7f from being sign-extended where char is signed: 0xe4
        // would print as ffffffe4 and be cut to "ff" by the three-byte buffer.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(*s));
        out += buf;
    }
    return out;
}

// Puts both sides' groupings into one spelling: "\3\3" gives "0303", and glibc's CHAR_MAX and the
// library's -1 both give "ff".
std::string hex_grouping(const char *g)
{
    // glibc ends a grouping at CHAR_MAX; the library's "stop" is -1.
    std::string out;
    // hex reads up to a NUL, so a single group size has to be wrapped in a string of its own
    // first.
    for (; g && *g; ++g)
        out += *g == CHAR_MAX ? std::string("ff") : hex(std::string(1, *g).c_str());
    return out;
}

// Asks for each pair's second member and files the answer under "item" plus its first, the
// library's number. The map is empty when glibc cannot load the locale, which the caller must
// check before it uses at().
Answers glibc_answers(const std::string &dir, const Installed &l, const std::vector<std::pair<int, nl_item>> &items)
{
    const std::string name = l.locale + "." + l.charmap;
    const std::string all = loctext::inGlibcChild(dir, [&] {
        std::string out;
        if (locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
            for (const auto &[item, gitem] : items)
                out += "item" + std::to_string(item) + "\t" + hex(nl_langinfo_l(gitem, loc)) + "\n";
            // localeconv takes no locale argument and answers for the thread's current locale, so
            // loc has to be made current first.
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
            // These fields travel by position, as "monetary0" to "monetary7", so the order must
            // stay the same as in the array the test builds from gl_localeconv.
            const char chars[] = {c->int_frac_digits, c->frac_digits, c->p_cs_precedes, c->p_sep_by_space,
                                  c->n_cs_precedes, c->n_sep_by_space, c->p_sign_posn, c->n_sign_posn};
            // Through signed char an unset field (CHAR_MAX) reads 127 where char is signed and -1
            // where it is not.
            for (int i = 0; i < 8; ++i)
                out += "monetary" + std::to_string(i) + "\t" +
                       std::to_string(static_cast<signed char>(chars[i])) + "\n";
        }
        return out;
    });
    Answers answers;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        // The first tab ends the key. An empty value still makes an entry, so at() finds it and
        // returns "".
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
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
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
    // Without a lower bound, an empty or nearly empty list would let the loop below pass having
    // checked next to nothing.
    ASSERT_GE(locales.size(), 30u);
    compile_glibc_locales(scratch, locales);
    for (const auto &l : locales) {
        SCOPED_TRACE(l.locale + "." + l.codeset);
        LoadedLocale ours(lco_path(l));
        ASSERT_NE(ours.loc, nullptr);
        ASSERT_EQ(ours.result, 0) << "error " << ours.loc->error;
        EXPECT_STREQ(ours.loc->cs_name[0], l.codeset.c_str());

        std::vector<std::pair<int, nl_item>> all = items;
        // Days run from Sunday on both sides: full names are items 1 to 7, abbreviated ones 8 to
        // 14.
        for (int i = 0; i < 7; ++i) {
            all.emplace_back(1 + i, DAY_1 + i);
            all.emplace_back(8 + i, ABDAY_1 + i);
        }
        // Full month names are items 15 to 26 and abbreviated ones 35 to 46.
        for (int i = 0; i < 12; ++i) {
            all.emplace_back(15 + i, MON_1 + i);
            all.emplace_back(35 + i, ABMON_1 + i);
        }
        const Answers glibc = glibc_answers(scratch, l, all);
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
        // Same order as the array in glibc_answers, since the index is the only key.
        const signed char chars[] = {c->int_frac_digits, c->frac_digits, c->p_cs_precedes, c->p_sep_by_space,
                                     c->n_cs_precedes, c->n_sep_by_space, c->p_sign_posn, c->n_sign_posn};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(std::to_string(chars[i]), glibc.at("monetary" + std::to_string(i))) << "monetary field " << i;
    }
    fs::remove_all(scratch);
}

// Looks up each byte sequence of a charmap in the loaded character table and, where there is one,
// the collation table. Locales that share a charmap are represented by the first one listed.
TEST(GeneratedLocales, EveryCharmapCharacterIsACharacterOfTheLoadedTrees)
{
    std::vector<std::string> seen;
    for (const auto &l : installed()) {
        if (std::find(seen.begin(), seen.end(), l.charmap) != seen.end())
            continue;
        seen.push_back(l.charmap);
        SCOPED_TRACE(l.locale + "." + l.codeset);
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0);
        const auto sequences = charmap_sequences(l.charmap);
        ASSERT_FALSE(sequences.empty());
        // Failures are counted and reported once per charmap, so one broken table does not print a
        // message for every character.
        int wrong = 0;
        for (const auto &seq : sequences) {
            const int n = static_cast<int>(seq.size());
            int length = 0;
            // A non-null result is not enough: for a two-byte sequence, a match of length 1 has
            // found only its first byte and counts as wrong.
            const bool in_ctype =
                _gl_retrieve_text_multi_limit(seq.data(), ours.loc->ctype_multi, n, &length, ours.loc) != nullptr &&
                length == n;
            // Only type 1, collation by a specified table, is looked up in coll_multi; other
            // types, such as Thai (2), pass without a lookup.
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
    LoadedLocale ours(stage_dir() + "/rir/lc11/default.lco");
    // The path is fixed and not taken from installed(), so this checks the default file by itself.
    ASSERT_EQ(ours.result, 0);
    EXPECT_STREQ(ours.loc->cs_name[0], "8859-1");
    // Item 1 is the first full day name.
    EXPECT_STREQ(gl_nl_langinfo(ours.loc, 1), "Sunday");
}

} // namespace
