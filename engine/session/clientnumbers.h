/*
 * The number text of a connection's client: a client sends the text of a character host variable as it
 * stands, in its own conventions (a German client writes 1.234,5), and the engine reads number text with
 * '.' as its decimal point and no grouping. The separators come from the environment of the connect
 * request as the client library takes them: the LC_NUMERIC separators and grouping of CLIENT_LOCALE, and
 * when DBMONEY is set its decimal separator (the locale's when it names none), the other of '.' and ','
 * then grouping.
 */
#ifndef TSN_ENGINE_CLIENTNUMBERS_H
#define TSN_ENGINE_CLIENTNUMBERS_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsn::engine {

// The client's decimal point and thousands separator ('\0': none); only one-byte ASCII separators are
// kept, since the text reaches the engine in the database's code set, not the client's. grouping holds
// the group sizes from the right as a locale gives them: a size, 0 to repeat the last one, a negative
// (CHAR_MAX) entry to stop grouping.
struct ClientNumbers {
    char point = '.';
    char thousands = '\0';
    signed char grouping[4] = {3, 0, 0, 0};
};

ClientNumbers clientNumbersOf(const std::vector<std::pair<std::string, std::string>> &environment);

// text in the client's form in the engine's: thousands separators dropped and the client's point made
// '.'. Nothing when the text is not a number in the client's form (a separator out of place or out of
// its groups, a '.' the client does not write): such text is refused, never read as another number. A
// client with '.' for point and no grouping keeps its text as it is.
std::optional<std::string> plainNumberText(std::string_view text, const ClientNumbers &numbers);

} // namespace tsn::engine

#endif // TSN_ENGINE_CLIENTNUMBERS_H
