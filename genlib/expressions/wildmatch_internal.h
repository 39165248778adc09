// wildmatch_internal.h: what the LIKE and MATCHES engines share: blanks of the client locale, the escape
// rule, and the outcome of a partial match, which lets a matcher go back to the last many only.
#ifndef TSN_GENLIB_WILDMATCH_INTERNAL_H
#define TSN_GENLIB_WILDMATCH_INTERNAL_H

#include "errnums.h"
#include "genlib/expressions/wildmatch.h"

namespace tsn::wildmatch {

// Outcome of matching the pattern from one subject position. NoMatch: a many met earlier may try the
// next position. NoMatchAnywhere: no position can match (the last many has tried them all, or an escape
// misuse in an ANSI-mode database or a character outside the code set ends the match). AtMany: the walk
// has reached a many, which becomes the place to go back to.
enum class Outcome { NoMatch, Match, NoMatchAnywhere, AtMany };

// Whether wc is a blank (class blank) of the client locale.
bool isBlank(gl_wchar wc);

// Whether c lies in lo..hi by the locale's collation (by value when it collates by code).
bool inRange(gl_wchar c, gl_wchar lo, gl_wchar hi);

// What an escape character at the pattern position means.
enum class Escape {
    Literal,     // the next character is taken literally
    EndsPattern, // the escape ends the pattern: the match succeeds
    Refused      // misuse in an ANSI-mode database: -1278 is set, the match fails
};

// Applies the escape rule to the character x after an escape (present false: the escape ends the
// pattern); records a misuse as the database mode says.
Escape escapeRule(bool present, gl_wchar x, gl_wchar esc, gl_wchar many, gl_wchar one, bool sets);

} // namespace tsn::wildmatch

#endif // TSN_GENLIB_WILDMATCH_INTERNAL_H
