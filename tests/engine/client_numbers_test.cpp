// The number text of a connection's client: the separators come from DBMONEY, else from the LC_NUMERIC of
// CLIENT_LOCALE, and the client's text becomes the engine's plain form.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/clientnumbers.h"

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
        // A DBMONEY without a separator keeps the locale's point; the other of '.' and ',' groups.
        {{{"DBMONEY", "EUR"}, {"CLIENT_LOCALE", "de_DE.8859-1"}}, ',', '.'},
        {{{"DBMONEY", "EUR"}, {"CLIENT_LOCALE", "fr_FR.8859-1"}}, ',', '.'},
        {{{"DBMONEY", "EUR"}}, '.', ','},
        // A locale that cannot be loaded leaves the defaults.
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

// Text in the client's form becomes the plain form; text that is no number in the client's form (a
// separator out of its place or its groups, a '.' the client does not write) gives nothing, so that it is
// refused rather than read as another number.
TEST(ClientNumbers, TextBecomesThePlainFormOrIsRefused)
{
    const ClientNumbers german{',', '.', {3, 3, 0, 0}};
    const ClientNumbers english{'.', ',', {3, 0, 0, 0}};
    const ClientNumbers noGrouping{',', '\0'};
    const ClientNumbers indian{'.', ',', {3, 2, 0, 0}};
    const ClientNumbers groupsOnce{',', '.', {3, CHAR_MAX, 0, 0}};
    const ClientNumbers plainClient{};
    const char *const refused = nullptr;
    const struct {
        ClientNumbers numbers;
        const char *text, *plain;
    } cases[] = {
        {german, "1.234,5", "1234.5"},
        {german, "-1.234.567,25", "-1234567.25"},
        {german, "-0,125", "-0.125"},
        {german, " -1,5e3 ", " -1.5e3 "},
        {german, "+1.000e-2", "+1000e-2"},
        {german, ",5", ".5"},
        {german, "7", "7"},
        {german, "", ""},
        {noGrouping, "2,5", "2.5"},
        {english, "1,234.5", "1234.5"},
        {english, "1234.5", "1234.5"},
        {indian, "12,34,567.5", "1234567.5"},
        {groupsOnce, "1234.567,5", "1234567.5"},
        {plainClient, "1,234.5", "1,234.5"},
        // Not numbers in the client's form.
        {german, "1,234.5", refused},
        {german, "1.5", refused},
        {german, "1.2.3", refused},
        {german, "12.34", refused},
        {german, "1.234.56", refused},
        {german, "1..234", refused},
        {german, ".234", refused},
        {german, "-.234", refused},
        {german, "1.234.", refused},
        {german, "1,5.3", refused},
        {german, "1,5e.3", refused},
        {german, "1e1.000", refused},
        {german, "DM1.234,5", refused},
        {noGrouping, "1.5", refused},
        {english, "1,5", refused},
        {english, "1.5.3", refused},
        {indian, "1,234,567", refused},
        {groupsOnce, "1.234.567", refused},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> plain = plainNumberText(c.text, c.numbers);
        if (c.plain == nullptr)
            EXPECT_FALSE(plain.has_value()) << c.text << " -> " << plain.value_or("");
        else
            EXPECT_EQ(plain.value_or("(refused)"), c.plain) << c.text;
    }
}

} // namespace
} // namespace tsn::engine
