// wildmatch_internal.h: what the LIKE and MATCHES engines share: blanks of the client locale, the escape
// rule, and the outcome of a partial match that lets a failed many stop every earlier many from retrying.
#ifndef TSN_GENLIB_WILDMATCH_INTERNAL_H
#define TSN_GENLIB_WILDMATCH_INTERNAL_H

#include "genlib/wildmatch.h"

namespace tsn::wildmatch {

constexpr int kEscapeMisuse = -1278;
constexpr int kBadChar = -202;
constexpr int kNoMemory = -406;
constexpr int kNoElement = -1211;

// Outcome of matching the rest of a pattern at one subject position. NoMatchAnywhere: the rest, which
// starts with a many, fails at every later position too, so no earlier many need try further; it also
// ends the whole match after an escape misuse in an ANSI-mode database.
enum class Outcome { NoMatch, Match, NoMatchAnywhere };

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
