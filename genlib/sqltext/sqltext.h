/*
 * sqltext.h: what the library's SQL-text routines share inside the library: the client locale's
 * character stepping, classes and wide conversion as these routines use them, and the test for the start
 * of a collection literal.
 *
 * The public entry points (keyword tables, name checks and quoting, parameter markers, routine
 * completeness) are declared in incl/sqlkeywords.h; the runtime's own entry points of this family are
 * declared here.
 */
#ifndef TSN_GENLIB_SQLTEXT_H
#define TSN_GENLIB_SQLTEXT_H

#include <stddef.h>

#include "sqlkeywords.h"
#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Checks a statement or cursor name of 1 to 128 bytes and copies it without trailing blanks into out
 * (room for 129 bytes). delimident is the DELIMIDENT setting in force, NULL when unset: with it a name may
 * hold letters, digits, punctuation and spaces; without it letters, digits, '_' and '$', starting with a
 * letter or '_'. 0 valid, -1 invalid (out already holds the copy when a character was refused). */
int _gchkname(const char *name, const char *delimident, char *out);

/* Splits a database target: "database@server", "//server/path" or a database name alone. server
 * and database receive NUL-terminated parts within server_size and database_size bytes; *has_path is 1
 * when the database part is a path, *slashes 1 for the "//" form. 0, or -1 for a NULL or empty
 * target, a missing server name, or a part that does not fit (outputs are then cleared or hold
 * only the parts already taken). */
int _gpdbenv(const char *spec, char *server, int server_size, char *database, int database_size,
             int *has_path, int *slashes);

/* The next token of a routine text of `length` bytes from *offset, which moves past it: -1 when nothing
 * but white space is left, -2 at a comment that does not end, 1 END, 2 PROCEDURE, 3 ';', 4 FUNCTION,
 * 5 EXTERNAL NAME (keywords compared without case as prefixes), 0 any other token or a quoted text. */
int gettoken(const char *text, int length, int *offset);

/* Moves *position past white space and comments ({...} and "--" to the end of the line): 0, or 1 (and
 * *position unchanged) when a comment does not end. */
int skipcomments(const char **position);

/* The position after the white space at s. */
const char *skipwhite(const char *s);
/* The position of the quote that closes the quoted text at s (a doubled quote belongs to the text), or
 * of the terminator when none does. */
const char *skipquote(const char *s);
/* The position after the word at s: letters, digits and '_' (after the first also '$'), a quoted text
 * with its closing quote, or any other single character. */
const char *skipword(const char *s);

#ifdef __cplusplus
}

#include <string_view>
#include <vector>

namespace tsn::sqltext {

// Character classes as the locale library numbers them.
enum : int {
    kUpper = GL_CLASS_UPPER,
    kLower = GL_CLASS_LOWER,
    kAlpha = GL_CLASS_ALPHA,
    kDigit = GL_CLASS_DIGIT,
    kAlnum = GL_CLASS_ALPHA | GL_CLASS_DIGIT,
    kSpace = GL_CLASS_SPACE,
    kPunct = GL_CLASS_PUNCT,
};

// Longest text, in characters, that these routines turn into wide characters.
constexpr size_t kMaxWideChars = 256;

// The client locale, set up on first use; NULL when the locale cannot be had (bytes are then ASCII
// characters).
gl_locale_obj *clientLocale();
// The file-name locale, or the client locale when the environment names none.
gl_locale_obj *fileLocale();

// The byte length of the character at p within `left` bytes: 0 at a NUL or when nothing is left, -1 for
// bytes that are not a character of the locale.
int charLength(gl_locale_obj *loc, const char *p, size_t left);

// The wide value of the character of n bytes at p (n from charLength).
gl_wchar wideAt(gl_locale_obj *loc, const char *p, int n);

// Whether the wide character has any class bit of mask. A character outside a single-byte class table
// sets the locale's error word to 1 and has no class.
bool hasClass(gl_locale_obj *loc, gl_wchar wc, int mask);

// One character of a decoded text: its wide value and where its bytes lie in the text.
struct TextChar {
    gl_wchar wc;
    size_t offset;
    size_t length;
};

// The first `bytes` bytes of text (up to a NUL) as characters; false when a character is invalid or the
// text has more than maxChars characters.
bool decode(gl_locale_obj *loc, const char *text, size_t bytes, std::vector<TextChar> &out,
            size_t maxChars = kMaxWideChars);

// The lower-case form of a decoded character of text.
gl_wchar lowerOf(gl_locale_obj *loc, const char *text, const TextChar &c);

// The position after the white space (the locale's space class) at pos.
size_t skipWhite(gl_locale_obj *loc, std::string_view text, size_t pos);

// Moves pos past white space and comments ({...} and "--" to the end of the line); false, with pos
// unchanged, when a comment runs to the end of the text.
bool skipComments(gl_locale_obj *loc, std::string_view text, size_t &pos);

// The length of text without its trailing blanks.
size_t withoutTrailingBlanks(std::string_view text);

// Whether text begins with SET, LIST or MULTISET (any case) followed, after optional white space, by '{'.
bool opensCollectionLiteral(gl_locale_obj *loc, std::string_view text);

} // namespace tsn::sqltext

#endif /* __cplusplus */

#endif /* TSN_GENLIB_SQLTEXT_H */
