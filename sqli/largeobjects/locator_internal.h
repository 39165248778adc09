/*
 * Helpers shared by the locator, file and blob code of the runtime (not part of any interface).
 */
#ifndef TSN_SQLI_LOCATOR_INTERNAL_H
#define TSN_SQLI_LOCATOR_INTERNAL_H

#include <cstddef>
#include <string>

namespace sqloc {

// Longest file name a locator, a file host variable or the file operations take.
constexpr size_t kMaxFileName = 260;

// The file name without its trailing blanks (length 0: name is NUL-terminated; else at most length
// bytes, up to a NUL): 0 with out set, or -1 when it is missing, empty or longer than kMaxFileName.
int file_name(const char *name, int length, std::string &out);

}  // namespace sqloc

#endif
