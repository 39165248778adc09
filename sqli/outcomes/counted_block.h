// CheckGlobInit as the path of every row takes it: the call counted without leaving the caller when the
// block is started and the locale library's start stands, which is all that CheckGlobInit does then.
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

// What CheckGlobInit gives.
inline sqlitcb *counted_block()
{
#ifndef TSN_THREADSAFE
    if (sqlitcb *const block = sq_started_block; block != nullptr && locale_start_stands(block)) {
        ++block->calls;
        return block;
    }
#endif
    return CheckGlobInit();
}

}  // namespace sqblock

#endif
