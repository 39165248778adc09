// The runtime's control block: made on the first CheckGlobInit of the process, with its start-up checks
// and the option flags read from the configuration; plus the small helpers that work on it.
#include "sqli/outcomes/sqlitcb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "oslib/control/codeplace.h"
#include "oslib/control/ostcb.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/counted_block.h"
#ifdef TSN_THREADSAFE
#include "genlib/thread/alltcb.h"
#endif

namespace {

#ifndef TSN_THREADSAFE
TSN_ROUND_TRIP_DATA sqlitcb *g_block = nullptr;
#endif

// A NULL value, as for a setting that is absent, equals nothing.
bool equals(const char *value, const char *expected)
{
    return value != nullptr && std::strcmp(value, expected) == 0;
}

// Option flags from the configuration; read once, on the first call whose checks pass.
void read_options(sqlitcb *block)
{
    const char *autofree = ggetenv("TSN_AUTOFREE");
    if (equals(autofree, "1")) {
        // Setting one flag clears the other, so the two are not both on. A value other than "1" or
        // "0" leaves both as they were.
        block->options = static_cast<uint16_t>((block->options | SQ_OPT_AUTOFREE) & ~SQ_OPT_NOAUTOFREE);
    } else if (equals(autofree, "0")) {
        block->options = static_cast<uint16_t>((block->options | SQ_OPT_NOAUTOFREE) & ~SQ_OPT_AUTOFREE);
    }
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_DEFPREP);
    if (equals(ggetenv("TSN_DEFERRED_PREPARE"), "1"))
        block->options |= SQ_OPT_DEFPREP;
    // Presence alone turns this on, whatever the value, unlike the two settings above.
    if (ggetenv("BLANK_STRINGS_NOT_NULL") != nullptr)
        block->options |= SQ_OPT_BLANKS_NOT_NULL;
}

}  // namespace

#ifndef TSN_THREADSAFE
TSN_ROUND_TRIP_DATA sqlitcb *sq_started_block = nullptr;
#endif

extern "C" {

// Zeroes the block, then sets the fields whose idle value is not zero. It must run before an
// outcome is recorded, because recording writes through the status pointers.
void globfill(sqlitcb *block)
{
    std::memset(block, 0, sizeof *block);
    block->ansiwarn_unread = 1;
    block->xa_handle = -1;
    block->xa_xid.format_id = -1;
    // 0 is a valid file descriptor, so "none" has to be -1.
    block->transfer.fd = -1;
#ifndef TSN_THREADSAFE
    // A thread's block gets status records of its own with its record.
    block->sqlca_ptr = &sqlca;
    block->sqlcode_ptr = &SQLCODE;
    block->sqlstate_ptr = SQLSTATE;
#endif
}

// The checks come first, and a failing one returns before the options are read.
int globstart(sqlitcb *block)
{
    if (int code = chkAPIerr(checkSqliApi(), block); code != 0)
        return code;
    read_options(block);
    return 0;
}

// Only allocates and fills; the start-up checks are left to globstart.
sqlitcb *GlobInit(void)
{
    auto *block = static_cast<sqlitcb *>(std::malloc(sizeof(sqlitcb)));
    if (block != nullptr)
        globfill(block);
    return block;
}

#ifdef TSN_THREADSAFE
TSN_ROUND_TRIP sqlitcb *getsqlitcb(void)
{
    Alltcb *record = tsn_thread_record();
    auto *block = record != nullptr ? static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB]) : nullptr;
    if (block != nullptr)
        ++block->calls;
    return block;
}
#else
// Even a plain lookup raises the count, which is how a remembered alone_route is found to be out
// of date.
TSN_ROUND_TRIP sqlitcb *getsqlitcb(void)
{
    if (g_block != nullptr)
        ++g_block->calls;
    return g_block;
}
#endif

int checkSqliApi(void)
{
    return 0;
}

// Clears the status records, then looks at code, the OS layer and the general library in that
// order; the first failure found is the one returned.
int chkAPIerr(int code, sqlitcb *block)
{
    int cleared = _sqclrca(block);
    if (cleared != 0)
        return cleared;
    if (code == errnum::kRuntimeCheck) {
        _iqseterr(code);
        return code;
    }
    if (getoserr() == errnum::kOsLayerCheck) {
        _iqseterr(errnum::kOsLayerCheck);
        return errnum::kOsLayerCheck;
    }
    int generr = getgenerr();
    if (generr == errnum::kDataTypeLibraryCheck)
        _iqseterr(generr);
    return generr;
}

// The block, made and started: the process's, or in the thread-safe build the calling thread's.
static sqlitcb *startedBlock()
{
#ifdef TSN_THREADSAFE
    // The thread's record carries the block in its slot, so making the record is what provides the
    // block here.
    Alltcb *record = CheckAlltcbInit();
    return record != nullptr ? static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB]) : nullptr;
#else
    // A failed allocation leaves g_block NULL, so the next call tries again.
    if (g_block == nullptr) {
        g_block = GlobInit();
        if (g_block == nullptr)
            return nullptr;
    }
    if (sq_started_block == nullptr) {
        // Set before the checks run, so a failing check gives NULL to this call only; later calls
        // get the block without repeating them.
        sq_started_block = g_block;
        if (globstart(g_block) != 0)
            return nullptr;
    }
    return g_block;
#endif
}

// NULL does not mean that no block exists: after a failed check getsqlitcb still finds it, and the
// recorded error can be read there.
TSN_ROUND_TRIP sqlitcb *CheckGlobInit(void)
{
    sqlitcb *block = startedBlock();
    if (block == nullptr)
        return nullptr;
    // startedBlock does not count, so the call is counted here as getsqlitcb would.
    ++block->calls;
    // The locale library's start is looked at again only when its environments changed since it was
    // last found started.
    if (!sqblock::locale_start_stands(block)) {
        int code = chkglsinit_noting(&block->locale_ready);
        if (code != 0) {
            block->locale_error_guard = 1;
            _iqseterr(code);
            block->locale_error_guard = 0;
            return nullptr;
        }
    }
    return block;
}

int32_t sqlreparse(int32_t flag)
{
    sqlitcb *block = getsqlitcb();
    if (block != nullptr && block->current_conn != nullptr)
        block->current_conn->reparse = flag;
    return flag;
}

// The old buffer is freed even when the new allocation fails, so the caller must replace its
// pointer with the result, NULL included. Sizes of 0 or less ask for one byte.
void *_sqrealloc(void *buffer, int32_t size)
{
    std::free(buffer);
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

// With capacity 100, needed 50 keeps an existing buffer and needed 200 replaces it, losing its
// contents. The caller has to update its own capacity, which is passed by value.
void *_sqchkrealloc(void *buffer, int32_t capacity, int32_t needed)
{
    if (capacity < needed)
        return _sqrealloc(buffer, needed);
    if (buffer != nullptr)
        return buffer;
    return std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1);
}

// Prints and returns; it does not end the process itself.
void sqli_stop_whenever(void)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        return;
    const sqlca_s *ca = block->sqlca_ptr;
    std::FILE *err = stderr;
    std::fputs("\nProgram stopped by WHENEVER STOP\nsqlca:\n", err);
    std::fprintf(err, " sqlcode:%d\n", ca->sqlcode);
    // The precision bounds the read, so a text filling all 72 bytes needs no NUL.
    std::fprintf(err, " sqlerrm: '%.72s'\n", ca->sqlerrm);
    std::fprintf(err, " sqlerrp: '%.8s'\n", ca->sqlerrp);
    std::fputs(" sqlerrd:\n", err);
    std::fprintf(err, " sqlerrd(1)=%d\n", ca->sqlerrd[0]);
    // Entries are printed numbered from 1, so sqlerrd[2] appears as (3).
    for (int i = 1; i < 6; ++i)
        std::fprintf(err, "        (%d)=%d\n", i + 1, ca->sqlerrd[i]);
    // Walks the eight flags as one array, which relies on their being consecutive chars from
    // sqlwarn0 on.
    const char *warn = &ca->sqlwarn.sqlwarn0;
    std::fprintf(err, " sqlwarn.sqlwarn0:%c\n", warn[0]);
    for (int i = 1; i < 8; ++i)
        std::fprintf(err, "        .sqlwarn%d:%c\n", i, warn[i]);
    std::fputs("\n", err);
    std::fflush(err);
}

}  // extern "C"
