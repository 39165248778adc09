/*
 * What the XA-style build of the cursor unit (TSN_CURSOR_XA) does otherwise than the ordinary build, in
 * one place. In that build the statements and cursors belong to the whole process rather than to the
 * connection current when they were made: one list holds every connection's records and lookups by name
 * do not depend on the current connection. The build keeps the automatic-free setting but never acts on
 * it, keeps no saved input copy of a deferred open, sends no re-optimising open and leaves the
 * diagnostics area to the statements around it.
 */
#ifndef TSN_SQLI_CURSOR_BUILD_H
#define TSN_SQLI_CURSOR_BUILD_H

#include "sqli/sqcursor.h"

namespace cursor_build {

#ifdef TSN_CURSOR_XA
constexpr bool kProcessList = true;      // one list (chlist) for every connection
constexpr bool kActsOnAutofree = false;  // no AUTOFREE request, no free after CLOSE
constexpr bool kSavesInputs = false;     // a deferred open keeps no copy of its inputs
constexpr bool kReoptimises = false;     // no REOPTOPEN request
constexpr bool kRecordsOutcome = false;  // OPEN, CLOSE, FREE and the settings leave the diagnostics area be
#else
constexpr bool kProcessList = false;
constexpr bool kActsOnAutofree = true;
constexpr bool kSavesInputs = true;
constexpr bool kReoptimises = true;
constexpr bool kRecordsOutcome = true;
#endif

}  // namespace cursor_build

#ifdef TSN_CURSOR_XA
extern "C" {
/* The process's list of statement and cursor records, most recently located first. */
extern sqcurnode *chlist;
/* Not 0: names are delimited identifiers, kept as written; 0: they are folded to lower case. Nothing in
 * the runtime sets it; a program sets it before its first statement. */
extern int delimident;
}
#endif

#endif
