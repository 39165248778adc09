/*
 * The number text of a connection's client: a client sends the text of a character host variable as it
 * stands, in its own conventions (a German client writes 1.234,5), and the engine reads number text with
 * '.' as its decimal point and no grouping. The separators come from the environment of the connect
 * request: DBMONEY's decimal separator when it is set, else the LC_NUMERIC separators of CLIENT_LOCALE.
 */
#ifndef TSN_ENGINE_CLIENTNUMBERS_H
#define TSN_ENGINE_CLIENTNUMBERS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsn::engine {

// The client's decimal point and thousands separator ('\0': none); only one-byte ASCII separators are
// kept, since the text reaches the engine in the database's code set, not the client's.
struct ClientNumbers {
    char point = '.';
    char thousands = '\0';
};

ClientNumbers clientNumbersOf(const std::vector<std::pair<std::string, std::string>> &environment);

// text in the client's form in the engine's: thousands separators dropped and the client's point made
// '.'. A client whose point is '.' keeps its text as it is.
std::string plainNumberText(std::string_view text, const ClientNumbers &numbers);

} // namespace tsn::engine

#endif // TSN_ENGINE_CLIENTNUMBERS_H
