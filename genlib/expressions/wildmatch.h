/*
 * wildmatch.h: LIKE and MATCHES pattern matching as the client evaluates it.
 *
 * One pattern language, three engines. The caller names the wildcards: LIKE passes many '%' and one '_',
 * MATCHES passes '*' and '?', and only with many '*' does '[' open a character set ([a-c], [^x], ranges by
 * the locale's collation). The escape character (backslash unless the caller gives another) takes the
 * next character literally; before anything but the escape itself, a wildcard, '[' or ']' it is misused:
 * in an ANSI-mode database that is error -1278 (the last conversion error) and ends the match, elsewhere
 * gentcb.esc_misuse becomes 1 and the character is taken literally. An escape that ends the pattern
 * matches whatever is left.
 *
 * Blanks behave as in CHAR data: blanks that end the pattern match the end of the subject, and the
 * compiled engine also ignores the subject's trailing blanks. The byte and wide engines see the subject
 * with the length they are given.
 */
#ifndef TSN_GENLIB_WILDMATCH_H
#define TSN_GENLIB_WILDMATCH_H

#include <stdint.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element types of a compiled pattern. */
enum {
    RE_END = 0,
    RE_LITERAL = 1,  /* a run of literal characters (one character inside a set) */
    RE_MANY = -1,
    RE_ONE = -2,
    RE_SET_OPEN = -3,
    RE_SET_CLOSE = -4,
    RE_SET_NOT = -5, /* only right after RE_SET_OPEN */
    RE_RANGE = -6    /* only right after a one-character literal inside a set */
};

/* One element of a compiled pattern; the list ends with an RE_END element. All literal texts of a list
 * live in one buffer owned by the first element. */
typedef struct relist {
    int32_t type;
    gl_wchar *text;     /* RE_LITERAL: NUL-terminated, normalised when compiled so */
    int32_t len;        /* characters of text */
    int32_t rawlen;     /* characters of the pattern the run came from */
    struct relist *next;
    struct reset_memo *memo; /* RE_SET_OPEN: the set's answers found so far for characters below 256 */
} relist;

/* Byte engine over counted single-byte texts (a zero byte also ends either): 1 match, 0 no match. */
int rescfixstrmatch(const char *subject, int slen, const char *pattern, int plen, int many, int one, int esc);

/* Wide engine over NUL-terminated wide strings: 1 match, 0 no match. */
int rescwildmatch(const gl_wchar *subject, const gl_wchar *pattern, gl_wchar many, gl_wchar one, gl_wchar esc);

/* Both NUL-terminated texts of the client locale through the wide engine, escape backslash: 1, 0, or -1
 * when memory runs out or a text is not in the locale's code set (the locale's error word says which). */
int rwildmatch(const char *subject, const char *pattern, int many, int one);

/* Compiles a NUL-terminated wide pattern; with normalise set, literal runs are normalised by the
 * collation normaliser (collnorm.h), which is built first when needed. NULL on failure with the error
 * in the last conversion error (-406, -1211, -202). An escape misuse in an ANSI-mode database (-1278)
 * still returns the list, closed by a many element at the point of the misuse. */
relist *rcnvtorelist(const gl_wchar *pattern, gl_wchar many, gl_wchar one, gl_wchar esc, int normalise);

/* Matches a multibyte subject of slen bytes of the client locale against a compiled list: 1 or 0. An
 * invalid character sets -202 and gives 0. */
int rrewildmatch(const char *subject, int slen, const relist *list, int normalise);

/* Frees a compiled list (NULL allowed). */
void rfreerelist(relist *list);

/* The expression evaluator's cache of its last compiled pattern: the pattern's wide text and length and
 * its list. The collation normaliser empties it whenever it is rebuilt, since the list may hold text
 * normalised by the previous one. */
extern relist *prev_relist;
extern gl_wchar *prev_restr;
extern int nprev_restr;
/* Frees the cache and empties it. */
void rfreeprevpattern(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_GENLIB_WILDMATCH_H */
