/*
 * The locale of a database: the code set its text is stored in, chosen when the database is created.
 *
 * The client converts every text between its own code set and the one its database locale names, so the
 * engine stores and returns text bytes as they come. A database therefore only holds text of one code set
 * while every connection that opens it names the same database locale; a connection naming another is
 * refused rather than allowed to mix code sets in one file.
 */
#ifndef TSN_ENGINE_DBLOCALE_H
#define TSN_ENGINE_DBLOCALE_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsn::engine {

// The locale of a database made by a connection that names none, and of files made before the engine
// recorded one.
inline constexpr std::string_view kDefaultDbLocale = "en_US.819";

// The database locale of a connection, from the environment its connect request carried: DB_LOCALE,
// else CLIENT_LOCALE, else, when DBNLS is "1" or "2", LC_CTYPE, else the default. A client that sets
// CLIENT_LOCALE outside NLS mode sends DB_LOCALE as well (its own locale when the user set none), so the
// later choices serve a client that sends no DB_LOCALE: one with no locale settings, which sends its
// default CLIENT_LOCALE, and one in NLS mode, whose database code set is its CLIENT_LOCALE's or LC_CTYPE's.
std::string connectionDbLocale(const std::vector<std::pair<std::string, std::string>> &environment);

// Two locale names name the same locale: equal once each is normalised through the code-set registry
// (en_US.8859-1 and en_US.819 are one), or, for a name the registry cannot normalise, equal ignoring case.
bool sameDbLocale(std::string_view a, std::string_view b);

} // namespace tsn::engine

#endif // TSN_ENGINE_DBLOCALE_H
