// The calling thread's record and its blocks: made on the thread's first runtime call (the process's
// keys and mutexes before the first record), initialised as the ordinary build initialises its blocks, and
// given back when the thread ends.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/thread/alltcb.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"

extern "C" void _sqdbgsetup(void) __attribute__((weak));

namespace {

// The thread's record once its blocks are made and initialised: what every accessor of the thread-safe
// build reads first, without a look-up under the key. An X_tcb body given another record puts that one
// here for the length of its call.
thread_local Alltcb *t_record = nullptr;

constexpr size_t kBlockSizes[] = {sizeof(gentcb), sizeof(ostcb), sizeof(sqlitcb), 0, sizeof(RirEnvLocale)};

// Where a block keeps the record it belongs to.
void setOwner(int type, void *block, Alltcb *record)
{
    switch (type) {
    case ALLTCB_GENTCB:
        static_cast<gentcb *>(block)->owner = record;
        break;
    case ALLTCB_OSTCB:
        static_cast<ostcb *>(block)->owner = record;
        break;
    case ALLTCB_SQLITCB:
        static_cast<sqlitcb *>(block)->owner = record;
        break;
    case ALLTCB_SAVEAREA:
        static_cast<RirEnvLocale *>(block)->owner = record;
        break;
    default:
        break;
    }
}

bool keysMade()
{
    static std::once_flag once;
    static int result = -1;
    std::call_once(once, [] { result = Init_keys(); });
    return result == 0;
}

// The wire trace belongs to the process: it is set up once, by the first thread that has its record (the
// set-up reads the environment through that thread's blocks), not by each thread's OS block.
void setUpTrace()
{
    static std::once_flag once;
    if (_sqdbgsetup)
        std::call_once(once, _sqdbgsetup);
}

// The thread's own sqlca, SQLCODE and SQLSTATE, which the SQLI block points to and owns.
bool giveStatusRecords(sqlitcb *block)
{
    block->sqlca_ptr = static_cast<sqlca_s *>(std::calloc(1, sizeof(sqlca_s)));
    block->sqlcode_ptr = static_cast<int32_t *>(std::calloc(1, sizeof(int32_t)));
    block->sqlstate_ptr = static_cast<char *>(std::calloc(6, 1));
    if (block->sqlca_ptr == nullptr || block->sqlcode_ptr == nullptr || block->sqlstate_ptr == nullptr)
        return false;
    std::memcpy(block->sqlstate_ptr, "00000", 6);
    return true;
}

void freeStatusRecords(sqlitcb *block)
{
    std::free(block->sqlca_ptr);
    std::free(block->sqlcode_ptr);
    std::free(block->sqlstate_ptr);
    block->sqlca_ptr = nullptr;
    block->sqlcode_ptr = nullptr;
    block->sqlstate_ptr = nullptr;
}

// Gives a new block its initial values; false (the block taken out of the record again) when that needs
// memory that cannot be had.
bool initialise(Alltcb *record, int type)
{
    void *block = record->slot[type];
    switch (type) {
    case ALLTCB_GENTCB:
        genfill(static_cast<gentcb *>(block));
        break;
    case ALLTCB_OSTCB:
        osfill(static_cast<ostcb *>(block));
        break;
    case ALLTCB_SQLITCB:
        globfill(static_cast<sqlitcb *>(block));
        if (!giveStatusRecords(static_cast<sqlitcb *>(block))) {
            freeStatusRecords(static_cast<sqlitcb *>(block));
            std::free(block);
            record->slot[type] = nullptr;
            return false;
        }
        break;
    default:
        break;
    }
    setOwner(type, block, record);
    return true;
}

void freeSqliBlock(sqlitcb *block)
{
    std::free(block->blob_segbuf);
    std::free(block->blob_convbuf);
    std::free(block->convbuf.data);
    freeStatusRecords(block);
    for (char *&text : block->reassoc.text) {
        std::free(text);
        text = nullptr;
    }
    std::free(block->api_buf);
    std::free(block->old_in_items);
    std::free(block->old_out_items);
    ghashremove(static_cast<ghash_table *>(block->descriptor_table));
    if (block->diag_area != nullptr)
        std::free(block->diag_area->exc);
    std::free(block->diag_area);
    std::free(block);
}

void freeGenBlock(gentcb *block)
{
    std::free(block->dt_current);
    std::free(block->dec_text);
    std::free(block->tessaran_dir);
    std::free(block->msg_chunk);
    std::free(block->msgtext_buf);
    if (block->msg_stream != nullptr)
        std::fclose(block->msg_stream);
    if (block->msg_fd >= 0)
        tsn_close(block->msg_fd);
    std::free(block);
}

void freeOsBlock(ostcb *block)
{
    std::free(block->scratch);
    std::free(block);
}

}  // namespace

extern "C" {

int get_thread_context(int *created, int type, void **result)
{
    auto *record = static_cast<Alltcb *>(tsnOS_th_getspecific(allkey));
    *created = 0;
    if (record == nullptr) {
        record = static_cast<Alltcb *>(std::calloc(1, sizeof(Alltcb)));
        if (record == nullptr || tsnOS_th_setspecific(allkey, record) != 0) {
            std::free(record);
            return -1;
        }
        if (type == ALLTCB_RECORD)
            *created = 1;
    }
    if (type >= 0 && type < ALLTCB_RECORD) {
        // The current locale environment is never the record's to make: it names rir_env or an
        // environment of the process's list, set by CheckRirEnv and SetRirEnv.
        if (record->slot[type] == nullptr && kBlockSizes[type] != 0) {
            void *block = std::calloc(1, kBlockSizes[type]);
            if (block == nullptr)
                return -1;
            setOwner(type, block, record);
            record->slot[type] = block;
            *created = 1;
        }
        *result = record->slot[type];
    } else if (type == ALLTCB_RECORD) {
        *result = record;
    }
    return 0;
}

int tsn_thread_keys(void)
{
    return keysMade() ? 0 : -1;
}

Alltcb *CheckAlltcbInit(void)
{
    if (t_record != nullptr)
        return t_record;
    if (!keysMade())
        return nullptr;
    int created = 0;
    void *found = nullptr;
    if (get_thread_context(&created, ALLTCB_RECORD, &found) != 0)
        return nullptr;
    auto *record = static_cast<Alltcb *>(found);
    bool newSqliBlock = false;
    for (int type : {ALLTCB_GENTCB, ALLTCB_OSTCB, ALLTCB_SQLITCB}) {
        if (get_thread_context(&created, type, &found) != 0)
            return nullptr;
        if (created != 0 && !initialise(record, type))
            return nullptr;
        newSqliBlock = newSqliBlock || (type == ALLTCB_SQLITCB && created != 0);
    }
    t_record = record;
    setUpTrace();
    // The checks and option flags of a new block run with the record in place, since they record their
    // outcome through the accessors.
    if (newSqliBlock && globstart(static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB])) != 0)
        return nullptr;
    return record;
}

Alltcb *tsn_thread_record(void)
{
    return t_record;
}

Alltcb *tsn_enter_record(Alltcb *record)
{
    Alltcb *previous = t_record;
    t_record = record;
    return previous;
}

void tsn_leave_record(Alltcb *previous)
{
    t_record = previous;
}

void AllDestructor(void *p)
{
    auto *record = static_cast<Alltcb *>(p);
    if (record == nullptr)
        return;
    // The cleanup below records through the accessors, which must find this record while it lasts.
    t_record = record;
    auto *sqli = static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB]);
    if (sqli != nullptr && sqli->current_conn != nullptr && sqli->sqlca_ptr != nullptr)
        _sqThreadCleanup(sqli);
    if (sqli != nullptr)
        freeSqliBlock(sqli);
    if (auto *gen = static_cast<gentcb *>(record->slot[ALLTCB_GENTCB]))
        freeGenBlock(gen);
    if (auto *os = static_cast<ostcb *>(record->slot[ALLTCB_OSTCB]))
        freeOsBlock(os);
    GlsenvSaveAreaDestructor(static_cast<RirEnvLocale *>(record->slot[ALLTCB_SAVEAREA]));
    std::free(record->slot[ALLTCB_BUFFER]);
    std::free(record);
    t_record = nullptr;
}

void FreeAllTcbs(void)
{
    if (t_record == nullptr)
        return;
    AllDestructor(t_record);
    // The key would otherwise still name the freed record and have it freed again at thread exit.
    tsnOS_th_setspecific(allkey, nullptr);
}

void GlsenvSaveAreaDestructor(RirEnvLocale *area)
{
    // The snapshot's values point into the environment table, which owns them.
    std::free(area);
}

void InitglsDestructor(void *value)
{
    std::free(value);
}

}  // extern "C"
