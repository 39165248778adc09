// The number text of a connection's client: the separators come from DBMONEY, else from the LC_NUMERIC of
// CLIENT_LOCALE, and the client's text becomes the engine's plain form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/clientnumbers.h"

namespace tsn::engine {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

TEST(ClientNumbers, SeparatorsFromDbmoneyOrTheClientLocale)
{
    const struct {
        Environment environment;
        char point, thousands;
    } cases[] = {
        {{}, '.', '\0'},
        {{{"CLIENT_LOCALE", "en_US.8859-1"}}, '.', ','},
        {{{"CLIENT_LOCALE", "de_DE.8859-1"}}, ',', '.'},
        {{{"CLIENT_LOCALE", "de_DE.utf8"}}, ',', '.'},
        // DBMONEY wins over the locale, whichever comes first.
        {{{"CLIENT_LOCALE", "de_DE.8859-1"}, {"DBMONEY", "$."}}, '.', ','},
        {{{"DBMONEY", "DM,"}, {"CLIENT_LOCALE", "en_US.8859-1"}}, ',', '.'},
        // A DBMONEY without a separator, or a locale that cannot be loaded, leaves the rest to decide.
        {{{"DBMONEY", "EUR"}, {"CLIENT_LOCALE", "de_DE.8859-1"}}, ',', '.'},
        {{{"CLIENT_LOCALE", "xx_XX.8859-1"}}, '.', '\0'},
        {{{"CLIENT_LOCALE", "de_DE.8859-1@../../x"}}, '.', '\0'},
    };
    for (const auto &c : cases) {
        const ClientNumbers numbers = clientNumbersOf(c.environment);
        const std::string what = c.environment.empty() ? "(none)" : c.environment.front().second;
        EXPECT_EQ(numbers.point, c.point) << what;
        EXPECT_EQ(numbers.thousands, c.thousands) << what;
    }
}

TEST(ClientNumbers, TextBecomesThePlainForm)
{
    const ClientNumbers german{',', '.'};
    const ClientNumbers english{'.', ','};
    const ClientNumbers noGrouping{',', '\0'};
    const struct {
        ClientNumbers numbers;
        const char *text, *plain;
    } cases[] = {
        {german, "1.234,5", "1234.5"},
        {german, "-0,125", "-0.125"},
        {german, " -1,5e3 ", " -1.5e3 "},
        {german, "7", "7"},
        {noGrouping, "1.5", "1.5"},
        {noGrouping, "2,5", "2.5"},
        // A client that writes '.' keeps its text.
        {english, "1,234.5", "1,234.5"},
        {english, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plainNumberText(c.text, c.numbers), c.plain) << c.text;
}

} // namespace
} // namespace tsn::engine
