/*
 * gentcb.cpp: the data-type library's control block and the error words and connection facts kept in it.
 *
 * One block per process, made on first use and never freed. Getters answer with a neutral value when the
 * block cannot be made (-406 for the error words); setters then change nothing.
 */
#include "genlib/gentcb.h"

#include <cstdlib>
#include <cstring>

#include "errnums.h"

namespace {

// The process's block; only CheckGenInit reads it.
gentcb *g_block = nullptr;

} // namespace

extern "C" {

int ansidb = 0;
int iserrno = 0;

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

int getgenerr(void)
{
    // Only reports; creating the block is left to the calls that need it.
    return g_block != nullptr ? g_block->init_status : 0;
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
