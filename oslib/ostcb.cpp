// The OS control block: created on first use by CheckOsInit and kept for the life of the process, with
// its connection slot, scratch buffer and the error word gerrno of the path and string services.

#include "oslib/ostcb.h"

#include <cstdlib>
#include <cstring>

#include "oslib/charclass.h"
#include "oslib/localeenv.h"

// The wire trace belongs to the runtime, which is not linked into every program of the OS layer (its
// own tests, tools); the block runs its set-up when it is there.
extern "C" void _sqdbgsetup(void) __attribute__((weak));

namespace {

constexpr int kScratchStep = 128;

ostcb *currentBlock = nullptr;

// The OS API check of this system finds nothing to report.
int checkOsApi() { return 0; }

} // namespace

extern "C" {

int gerrno = 0;

ostcb *osfill(ostcb *block)
{
    std::memset(block, 0, sizeof *block);
    block->be_fds[0] = -1;
    block->be_fds[1] = -1;
    block->conn_slot = -1;
    std::memcpy(block->ctype, _qzctype, sizeof block->ctype);
    std::memcpy(block->lowmap, _qz2lowmap, sizeof block->lowmap);
    std::memcpy(block->upmap, _qz2upmap, sizeof block->upmap);
    return block;
}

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

int getoserr(void) { return currentBlock ? currentBlock->api_error : 0; }

int tsn_ossetconn(int slot)
{
    if (currentBlock)
        currentBlock->conn_slot = slot;
    return slot;
}

int tsn_osgetconn(void) { return currentBlock ? currentBlock->conn_slot : 0; }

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
