// Fuzz target for the engine's reading of a connection's locale settings: any DB_LOCALE, CLIENT_LOCALE
// and (in NLS mode) LC_CTYPE values a connect request carries give the connection's database locale, and
// any two locale names compare the same way either way round, each name equal to itself; any DBMONEY and
// CLIENT_LOCALE give the separators of the client's number text, which never make a text longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clientnumbers.h"
#include "engine/dblocale.h"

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
    if (tsn::engine::plainNumberText(text, numbers).size() > text.size())
        std::abort();
    return 0;
}
