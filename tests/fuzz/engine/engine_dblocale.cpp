// Fuzz target for the engine's reading of a connection's locale settings: any DB_LOCALE, CLIENT_LOCALE
// and (in NLS mode) LC_CTYPE values a connect request carries give the connection's database locale, and
// any two locale names compare the same way either way round, each name equal to itself; any DBMONEY and
// CLIENT_LOCALE give the separators of the client's number text; a text read in them keeps its digits in
// order and never grows, and the input's digits written in the German and English forms read back as
// the plain number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/session/clientnumbers.h"
#include "engine/session/dblocale.h"

namespace {

std::string digitsOf(std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// A text read in the client's conventions keeps its digits in order and never grows.
void checkReading(std::string_view text, const tsn::engine::ClientNumbers &numbers)
{
    const std::optional<std::string> plain = tsn::engine::plainNumberText(text, numbers);
    if (plain && (plain->size() > text.size() || digitsOf(*plain) != digitsOf(text)))
        std::abort();
}

// digits as an integer part grouped by threes and a fraction, written with point and thousands, reads
// back as the plain number.
void checkGroupedText(const std::string &digits, char point, char thousands)
{
    const size_t integerDigits = digits.size() / 2 + 1;
    const std::string integer = digits.substr(0, integerDigits);
    const std::string fraction = digits.substr(integerDigits);
    std::string written;
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            written += thousands;
        written += integer[i];
    }
    const std::string plain = fraction.empty() ? integer : integer + "." + fraction;
    if (!fraction.empty())
        written += point + fraction;
    const tsn::engine::ClientNumbers numbers{point, thousands, {3, 0, 0, 0}};
    if (tsn::engine::plainNumberText("-" + written, numbers) != "-" + plain)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const size_t split = text.find('\n');
    const std::string first(text.substr(0, split));
    const std::string second(split == std::string_view::npos ? std::string_view() : text.substr(split + 1));

    const std::string locale = tsn::engine::connectionDbLocale({{"DB_LOCALE", first}, {"CLIENT_LOCALE", second}});
    if (locale.empty())
        std::abort();
    const std::string nlsLocale =
        tsn::engine::connectionDbLocale({{"DBNLS", "1"}, {"LC_CTYPE", first}, {"DB_LOCALE", second}});
    if (nlsLocale.empty())
        std::abort();
    if (tsn::engine::sameDbLocale(first, second) != tsn::engine::sameDbLocale(second, first))
        std::abort();
    if (!tsn::engine::sameDbLocale(locale, locale))
        std::abort();
    const tsn::engine::ClientNumbers numbers =
        tsn::engine::clientNumbersOf({{"DBMONEY", first}, {"CLIENT_LOCALE", second}});
    if (numbers.point == '\0' || numbers.point == numbers.thousands)
        std::abort();
    checkReading(text, numbers);
    checkReading(text, {',', '.', {3, 3, 0, 0}});
    checkReading(text, {'.', ',', {3, 2, 0, 0}});
    if (const std::string digits = digitsOf(text).substr(0, 40); !digits.empty()) {
        checkGroupedText(digits, ',', '.');
        checkGroupedText(digits, '.', ',');
    }
    return 0;
}
