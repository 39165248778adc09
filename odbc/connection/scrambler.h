/*
 * The password scrambler. A password is kept in the connection settings as the user typed it (the form
 * the connect request sends) and stored in the data-source file scrambled with the user name. Scrambling
 * hides a password from a glance at the file, nothing more: the data-source file that holds one is made
 * readable by its owner only.
 */
#ifndef TSN_ODBC_SCRAMBLER_H
#define TSN_ODBC_SCRAMBLER_H

#include <string>
#include <string_view>

namespace odbc {

enum ScrambleMode { kScrambleToStored = 1, kScrambleToKept = 2 };

// Mode kScrambleToKept: the kept form of a typed or stored password (a stored one is unscrambled, a typed
// one kept as it is), never longer than its input. Mode kScrambleToStored: the stored form of a kept
// password. Storing and reading back gives the kept form again, and reading a kept form again leaves it.
std::string scramblePassword(std::string_view password, std::string_view user, ScrambleMode mode);

// Overwrites a secret before its memory is given back.
void secureWipe(std::string &secret);

}  // namespace odbc

#endif
