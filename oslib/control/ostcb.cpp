// The OS control block: created on first use by CheckOsInit and kept for the life of the process, with
// its connection slot, scratch buffer and the error word gerrno of the path and string services.

#include "oslib/control/ostcb.h"

#include <cstdlib>
#include <cstring>

#include "oslib/locale/charclass.h"
#include "oslib/locale/localeenv.h"
#ifdef TSN_THREADSAFE
#include "genlib/thread/alltcb.h"
#endif

// The wire trace belongs to the runtime, which is not linked into every program of the OS layer (its
// own tests, tools); the block runs its set-up when it is there.
extern "C" void _sqdbgsetup(void) __attribute__((weak));

namespace {

constexpr int kScratchStep = 128;

#ifdef TSN_THREADSAFE
// The calling thread's block once its record is made; reports do not make it.
ostcb *madeBlock()
{
    Alltcb *record = tsn_thread_record();
    return record != nullptr ? static_cast<ostcb *>(record->slot[ALLTCB_OSTCB]) : nullptr;
}
#else
ostcb *currentBlock = nullptr;

ostcb *madeBlock() { return currentBlock; }

// The OS API check of this system finds nothing to report.
int checkOsApi() { return 0; }
#endif


} // namespace

extern "C" {

TSN_PER_THREAD int gerrno = 0;

ostcb *osfill(ostcb *block)
{
    std::memset(block, 0, sizeof *block);
    block->be_fds[0] = -1;
    block->be_fds[1] = -1;
    block->conn_slot = -1;
    TSN_CHARCLASS_LOCK();
    std::memcpy(block->ctype, _qzctype, sizeof block->ctype);
    std::memcpy(block->lowmap, _qz2lowmap, sizeof block->lowmap);
    std::memcpy(block->upmap, _qz2upmap, sizeof block->upmap);
    return block;
}

#ifdef TSN_THREADSAFE
// A thread's block is made with its record (genlib/thread), the wire trace set up once per process.
ostcb *CheckOsInit(void)
{
    Alltcb *record = CheckAlltcbInit();
    if (record == nullptr || chkglsinit() != 0)
        return nullptr;
    return static_cast<ostcb *>(record->slot[ALLTCB_OSTCB]);
}
#else
ostcb *ostcb_alloc(void)
{
    auto *block = static_cast<ostcb *>(std::malloc(sizeof(ostcb)));
    if (!block)
        return nullptr;
    osfill(block);
    // The trace set-up asks for the block itself; with the new block current it finds it.
    ostcb *previous = currentBlock;
    currentBlock = block;
    if (_sqdbgsetup)
        _sqdbgsetup();
    currentBlock = previous;
    return block;
}

ostcb *CheckOsInit(void)
{
    if (currentBlock)
        return currentBlock;
    currentBlock = ostcb_alloc();
    if (!currentBlock)
        return nullptr;
    currentBlock->api_error = checkOsApi();
    if (chkglsinit() != 0)
        return nullptr;
    return currentBlock;
}
#endif

int getoserr(void) { return madeBlock() ? madeBlock()->api_error : 0; }

int tsn_ossetconn(int slot)
{
    if (ostcb *block = madeBlock())
        block->conn_slot = slot;
    return slot;
}

int tsn_osgetconn(void) { return madeBlock() ? madeBlock()->conn_slot : 0; }

char *allocnbspace(int n)
{
    ostcb *block = CheckOsInit();
    if (!block)
        return nullptr;
    if (block->scratch && block->scratch_size >= n)
        return block->scratch;
    std::free(block->scratch);
    block->scratch = nullptr;
    int64_t size = block->scratch_size;
    while (size < n || size == 0)
        size += kScratchStep;
    if (size > INT32_MAX || !(block->scratch = static_cast<char *>(std::malloc(static_cast<size_t>(size))))) {
        block->scratch_size = 0;
        return nullptr;
    }
    block->scratch_size = static_cast<int32_t>(size);
    return block->scratch;
}

} // extern "C"
