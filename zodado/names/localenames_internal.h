// localenames_internal.h: the pieces of the locale spec grammar that the file-name rewrites (localenames.cpp) and
// the exported rewrites between forms of a locale spec (localenames_rewrite.cpp) share.
#ifndef TSN_ZODADO_LOCALENAMES_INTERNAL_H
#define TSN_ZODADO_LOCALENAMES_INTERNAL_H

#include <cstddef>
#include <string>
#include <string_view>

#include "zodado/gllocale.h"

namespace gl::spec {

// Only this much of a locale spec or category list is considered.
constexpr size_t kSpecMax = 285;

struct Keyword {
    std::string_view text;
    int category;
};
// Recognised by prefix in this order; the list index is the row number plus one.
constexpr Keyword kKeywords[] = {
    {"GL_CTYPE", 2}, {"GL_COLLATE", 3}, {"GL_TIME", 6}, {"GL_MONETARY", 5}, {"GL_NUMERIC", 4}, {"GL_MESSAGES", 7},
};
constexpr std::string_view kEquals = " = ";
constexpr std::string_view kSeparator = " ; ";

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isNameChar(char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void setError(gl_locale_obj *loc, int error);
// The list index (1..6) of the keyword text starts with, its length in *length; 0 for none.
int keywordAt(std::string_view text, size_t *length);
// Parses one plain locale spec at text, appending its locale file name to out and storing its code-set
// number; the length read, or 0 when the text is not a locale spec.
size_t parseSpec(gl_locale_obj *loc, std::string_view text, std::string &out, unsigned short *number,
                 const char *registry);

} // namespace gl::spec

#endif // TSN_ZODADO_LOCALENAMES_INTERNAL_H
