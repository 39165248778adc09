// CheckGlobInit as the path of every row takes it: the call counted without leaving the caller when the
// block is started and the locale library's start stands, which is all that CheckGlobInit does then; and
// the block for a call that only reads it, not counted then.
#ifndef TSN_SQLI_COUNTED_BLOCK_H
#define TSN_SQLI_COUNTED_BLOCK_H

#include "oslib/locale/localeenv.h"
#include "sqli/outcomes/sqlitcb.h"

namespace sqblock {

// The locale library's start needs no look: it was found started at the count of environment changes
// that stands, or a start-up error of it is being recorded (that recording's own calls go on).
inline bool locale_start_stands(const sqlitcb *block)
{
    return block->locale_error_guard != 0 || block->locale_ready == RirEnvChanges();
}

// The block when CheckGlobInit would do nothing but count the call: started, its locale start standing.
// Null when CheckGlobInit has more to do (and in the thread-safe build, whose blocks are the threads').
inline sqlitcb *standing_block()
{
#ifndef TSN_THREADSAFE
    if (sqlitcb *const block = sq_started_block; block != nullptr && locale_start_stands(block))
        return block;
#endif
    return nullptr;
}

// What CheckGlobInit gives.
inline sqlitcb *counted_block()
{
    if (sqlitcb *const block = standing_block()) {
        ++block->calls;
        return block;
    }
    return CheckGlobInit();
}

// The block for a call that only reads it. Such a call changes nothing that a count of calls guards
// (the FETCH row after row takes its short way only while no call came between): once the block is
// started and its locale start stands, it is not counted.
inline sqlitcb *looked_at_block()
{
    if (sqlitcb *const block = standing_block())
        return block;
    return CheckGlobInit();
}

}  // namespace sqblock

#endif
