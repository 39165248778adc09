// Money formatting in the generated locales against glibc's strfmon in glibc's own compilation of the same
// locale sources, over the directives both define alike: national and international symbols, precisions,
// field widths, the sign flags and no grouping. Three differences are by design and left out where they
// show: field widths count display columns (glibc counts bytes, so the euro and yen signs of UTF-8 differ),
// the international symbol is written whole wherever it stands (glibc writes its fourth character, the
// space, only between a leading symbol and the digits, so "1,00 EUR " is its "1,00 EUR"), and the space
// that separates a symbol left out with '!' stays (glibc drops it, so "1,00 " is its "1,00").
#include <gtest/gtest.h>

#include <monetary.h>

#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "zodado/numbers/glnum.h"

namespace {

struct MoneyLocale {
    loctext::Generated locale;
    bool compareWidths;        // the national symbol is as many columns wide as it has bytes
    bool compareInternational; // the international symbol precedes the digits
};

constexpr MoneyLocale kMoneyLocales[] = {
    {{"en_US", "ISO-8859-1", 819}, true, true}, {{"de_DE", "ISO-8859-1", 819}, true, false},
    {{"fr_FR", "ISO-8859-1", 819}, true, false}, {{"ja_JP", "EUC-JP", 57351}, true, true},
    {{"en_US", "UTF-8", 57372}, true, true},     {{"de_DE", "UTF-8", 57372}, false, false},
    {{"fr_FR", "UTF-8", 57372}, false, false},    {{"ja_JP", "UTF-8", 57372}, false, true},
};

const char *const kFormats[] = {"%n", "%i", "%.0n", "%.1n", "%.3n", "%^n", "%!n", "%16n", "%-16n|", "%(n", "%+n",
                                "%^.0i"};
const double kAmounts[] = {0, 0.4, -0.4, 1.5, -7, 12.34, 999.996, 1234.567, -1234.567, 1234567.891, -98765432.1};

class MoneyAgainstGlibc : public ::testing::TestWithParam<MoneyLocale> {};

TEST_P(MoneyAgainstGlibc, SameText)
{
    const MoneyLocale &m = GetParam();
    const loctext::Generated &g = m.locale;
    ASSERT_TRUE(loctext::haveLocaledef());
    loctext::Loaded loaded(g);
    ASSERT_NE(loaded.loc, nullptr) << g.locale;
    const bool symbolSeparated = loaded.loc->p_sep_by_space != 0 || loaded.loc->n_sep_by_space != 0;
    std::vector<const char *> formats;
    for (const char *format : kFormats) {
        const std::string f = format;
        if ((m.compareWidths || f.find("16") == std::string::npos) &&
            (m.compareInternational || f.find('i') == std::string::npos) &&
            (!symbolSeparated || f.find('!') == std::string::npos))
            formats.push_back(format);
    }
    loctext::ScratchDir glibcDir;
    ASSERT_TRUE(loctext::compileGlibc(glibcDir.path, g));
    std::string ours;
    for (const char *format : formats)
        for (double amount : kAmounts) {
            char out[256];
            ours += (gl_mbsfmon(loaded.loc, out, sizeof out, format, amount) < 0 ? "error" : out);
            ours += '\n';
        }
    const std::string theirs = loctext::askGlibc(glibcDir.path, g, [&] {
        std::string all;
        for (const char *format : formats)
            for (double amount : kAmounts) {
                char out[256];
                all += (strfmon(out, sizeof out, format, amount) < 0 ? "error" : out);
                all += '\n';
            }
        return all;
    });
    EXPECT_EQ(ours, theirs);
}

std::string localeName(const ::testing::TestParamInfo<MoneyLocale> &info)
{
    std::string name = std::string(info.param.locale.locale) + "_" + info.param.locale.charmap;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(GeneratedLocales, MoneyAgainstGlibc, ::testing::ValuesIn(kMoneyLocales), localeName);

} // namespace
