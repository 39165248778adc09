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

#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqlxacursor.h"

namespace cursor_build {

#ifdef TSN_CURSOR_XA
constexpr bool kProcessList = true;      // one list (chlist) for every connection
constexpr bool kActsOnAutofree = false;  // no AUTOFREE request, no free after CLOSE
constexpr bool kSavesInputs = false;     // a deferred open keeps no copy of its inputs
constexpr bool kReoptimises = false;     // no REOPTOPEN request
constexpr bool kRecordsOutcome = false;  // the cursor entries leave the diagnostics area be
#else
constexpr bool kProcessList = false;
constexpr bool kActsOnAutofree = true;
constexpr bool kSavesInputs = true;
constexpr bool kReoptimises = true;
constexpr bool kRecordsOutcome = true;
#endif

// While a cursor entry runs in the build that records no outcome, nothing it does (its own errors, the
// server's answers, a collection cursor's own entry) reaches the diagnostics area; an entry it calls that
// records its outcome (FETCH opening a deferred cursor) does so again once it returns.
class UnrecordedOutcome {
public:
    explicit UnrecordedOutcome(sqlitcb *block)
        : block_(block), was_(block != nullptr && (block->options & SQ_OPT_NODIAG) != 0)
    {
        if (!kRecordsOutcome && block_ != nullptr)
            block_->options |= SQ_OPT_NODIAG;
    }
    ~UnrecordedOutcome()
    {
        if (!kRecordsOutcome && block_ != nullptr && !was_)
            block_->options = static_cast<uint16_t>(block_->options & ~SQ_OPT_NODIAG);
    }
    UnrecordedOutcome(const UnrecordedOutcome &) = delete;
    UnrecordedOutcome &operator=(const UnrecordedOutcome &) = delete;

private:
    sqlitcb *block_;
    bool was_;
};

// FREE's rules for a statement prepared in XA work: the ordinary build asks whether the connection is in
// XA mode, this one whether an XA transaction is associated with the thread; and only this one needs a
// current connection to remove a statement that is not an XA copy at once.
inline bool xa_work(const sqlitcb *block)
{
    return kProcessList ? block->xa_xid.format_id != -1 : block->xa_mode != 0;
}
constexpr bool kRemovalNeedsConnection = kProcessList;

// sqli_autofree_set(first, cursor, mode): the modes that name the cursor, and whether they set automatic
// free on. The ordinary build takes 1 (on) and 0 (off); this one takes every mode other than 2 and 3 and
// lets the first argument choose.
inline bool names_cursor(int mode)
{
    return kProcessList ? mode != 2 && mode != 3 : mode == 0 || mode == 1;
}
inline bool autofree_on(int first, int mode)
{
    return kProcessList ? first != 0 : mode == 1;
}

}  // namespace cursor_build

#endif
