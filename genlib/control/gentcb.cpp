/*
 * gentcb.cpp: the data-type library's control block and the error words and connection facts kept in it.
 *
 * One block per process (per thread in the thread-safe build), made on first use and never freed. Getters answer with a neutral value when the
 * block cannot be made (-406 for the error words); setters then change nothing.
 */
#include "genlib/control/gentcb.h"

#include <cstdlib>
#include <cstring>

#include "errnums.h"
#ifdef TSN_THREADSAFE
#include "genlib/thread/alltcb.h"
#endif

namespace {

#ifdef TSN_THREADSAFE
// The calling thread's block, made with its record; not made by a mere report.
gentcb *madeBlock()
{
    Alltcb *record = tsn_thread_record();
    return record != nullptr ? static_cast<gentcb *>(record->slot[ALLTCB_GENTCB]) : nullptr;
}
#else
// The process's block; only CheckGenInit reads it.
gentcb *g_block = nullptr;

gentcb *madeBlock() { return g_block; }
#endif

} // namespace

extern "C" {

TSN_PER_THREAD int ansidb = 0;
TSN_PER_THREAD int iserrno = 0;

gentcb *genfill(gentcb *block)
{
    std::memset(block, 0, sizeof *block);
    block->msg_fd = -1;
    return block;
}

gentcb *gentcb_alloc(void)
{
    auto *block = static_cast<gentcb *>(std::malloc(sizeof(gentcb)));
    if (block == nullptr)
        return nullptr;
    return genfill(block);
}

int checkGenApi(void)
{
    return 0;
}

#ifdef TSN_THREADSAFE
gentcb *CheckGenInit(void)
{
    Alltcb *record = CheckAlltcbInit();
    return record != nullptr ? static_cast<gentcb *>(record->slot[ALLTCB_GENTCB]) : nullptr;
}
#else
gentcb *CheckGenInit(void)
{
    if (g_block != nullptr)
        return g_block;
    gentcb *block = gentcb_alloc();
    if (block == nullptr)
        return nullptr;
    block->init_status = checkGenApi();
    g_block = block;
    return g_block;
}
#endif

int getgenerr(void)
{
    // Only reports; creating the block is left to the calls that need it.
    gentcb *block = madeBlock();
    return block != nullptr ? block->init_status : 0;
}

int get_toerrno(void)
{
    gentcb *block = CheckGenInit();
    return block != nullptr ? block->toerrno : errnum::kNoMemory;
}

void set_toerrno(int code)
{
    if (gentcb *block = CheckGenInit())
        block->toerrno = code;
}

int get_glserror(void)
{
    gentcb *block = CheckGenInit();
    return block != nullptr ? block->glserror : errnum::kNoMemory;
}

int set_glserror(int code)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    block->glserror = code;
    return code;
}

int gen_setansidb(int flag)
{
    ansidb = flag;
    return ansidb;
}

int tsnGEN_setFloatType(int type)
{
    if (gentcb *block = CheckGenInit())
        block->float_type = type;
    return type;
}

int tsnGEN_getFloatType(void)
{
    gentcb *block = CheckGenInit();
    return block != nullptr ? block->float_type : -1;
}

int gset_dbver(int x)
{
    if (gentcb *block = CheckGenInit())
        block->flags |= GEN_NEW_DBVER;
    return x;
}

int gget_dbver(void)
{
    gentcb *block = CheckGenInit();
    return block != nullptr ? (block->flags & GEN_NEW_DBVER) : 0;
}

} // extern "C"
