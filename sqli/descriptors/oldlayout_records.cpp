// Old-layout statement records: the field copies both ways, the old copy that a current record keeps,
// and the process-wide list that maps an old copy back to its current record.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "oldlayout.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// Each option bit of the old record and the current flag it stands for.
struct OptionBit {
    uint16_t old_bit;
    uint32_t current_bit;
};
// Both copy directions walk this table, so a pair added here takes effect each way. A current flag
// above the low 16 bits needs a pair to reach the old record, since copycurs9to7 cuts the flag
// word to 16 bits.
constexpr OptionBit kOptionBits[] = {
    {SQ7_OPT_REOPT, SQC_REOPT},
    {SQ7_OPT_SERVERCLOSED, SQC_SERVERCLOSED},
    {SQ7_OPT_CLOSEDONCE, SQC_CLOSEDONCE},
    {SQ7_OPT_PREPARED, SQC_PREPARED},
    {SQ7_OPT_AUTOFREE_NOW, SQC_AUTOFREE_NOW},
    {SQ7_OPT_DEFPREP, SQC_DEFPREP},
};
constexpr uint32_t kOptionFlagsFromWord = 0x10000 | 0x20000 | 0x40000 | 0x80000;

constexpr int kBuckets = 128;

// An entry of the list; the hash table wants the key pointer first.
struct CursorEntry {
    // Points at text in the same allocation, so an entry must not be copied or moved while it is
    // in the table, and freeing the entry frees its key too.
    char *key;
    void *old;
    sqcursor *current;
    // Two hexadecimal digits per address byte and the terminator: 17 characters where addresses
    // have 8 bytes.
    char text[2 * sizeof(uintptr_t) + 1];
};

ghash_table *curhashtab = nullptr;
// The number of entries in the table. delfrcurlist drops the table when it reaches zero, and
// add2curlist creates it again on the next use.
int32_t cur_total = 0;

// The key of an old record: its whole address in hexadecimal, so that records whose addresses differ
// only above the low 32 bits have different keys.
void key_of(const void *old, char (&text)[2 * sizeof(uintptr_t) + 1])
{
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(old));
}

}  // namespace

extern "C" {

// Loads the old record's fields into a current one. Pointers are shared, not duplicated, and
// members without an old counterpart, such as old_copy, are left alone, so an existing record
// keeps its link to its old copy.
void copycurs7to9(const sqcursor7 *old, sqcursor *current)
{
    current->_SQCcursptr = old->linked;
    current->stmt_type = old->stmt_type;
    current->stmt_id = old->stmt_id;
    // The flag word is rebuilt from scratch from the old flags and the option bits, so a current
    // flag that neither of them carries is gone after this copy.
    uint32_t flags = static_cast<uint32_t>(old->flags) & ~kOptionFlagsFromWord;
    for (const OptionBit &bit : kOptionBits)
        if ((old->options & bit.old_bit) != 0)
            flags |= bit.current_bit;
    current->flags = flags;
    current->ncols = old->ncols;
    current->nin = old->nin;
    current->nout = old->nout;
    current->row_count = old->row_count;
    current->row_size = old->row_size;
    current->buffer_size = old->buffer_size;
    current->in_vars = old->in_vars;
    current->out_vars = old->out_vars;
    current->cmd_text = old->cmd_text;
    current->col_desc = old->col_desc;
    current->name_area = old->name_area;
    current->buf_start = old->buf_start;
    current->buf_pos = old->buf_pos;
    current->_SQCname = old->name;
    current->in_desc = old->in_desc;
    current->first_row = old->first_row;
    current->last_row = old->last_row;
    current->name_area_dbapi = old->name_area_dbapi;
    current->defer_open_state = old->defer_open_state;
    current->saved_in_desc_name = old->saved_in_desc_name;
    current->saved_in_vars = old->saved_in_vars;
}

void copycurs9to7(const sqcursor *current, sqcursor7 *old)
{
    old->linked = current->_SQCcursptr;
    old->stmt_type = current->stmt_type;
    old->stmt_id = current->stmt_id;
    // Only the low 16 bits fit: 0x20005 is stored as 0x0005. Higher flags reach the old record
    // through the option bits set below.
    old->flags = static_cast<uint16_t>(current->flags & 0xFFFF);
    for (const OptionBit &bit : kOptionBits)
        if ((current->flags & bit.current_bit) != 0)
            old->options = static_cast<uint16_t>(old->options | bit.old_bit);
    old->ncols = current->ncols;
    old->nin = current->nin;
    old->nout = current->nout;
    old->row_count = current->row_count;
    old->row_size = current->row_size;
    old->buffer_size = static_cast<int16_t>(current->buffer_size);
    old->in_vars = current->in_vars;
    old->out_vars = current->out_vars;
    old->cmd_text = current->cmd_text;
    old->col_desc = current->col_desc;
    old->name_area = current->name_area;
    old->buf_start = current->buf_start;
    old->buf_pos = current->buf_pos;
    old->name = current->_SQCname;
    old->in_desc = current->in_desc;
    old->first_row = current->first_row;
    old->last_row = current->last_row;
    old->name_area_dbapi = current->name_area_dbapi;
    old->defer_open_state = current->defer_open_state;
    old->saved_in_desc_name = current->saved_in_desc_name;
    old->saved_in_vars = current->saved_in_vars;
}

// Registers the pair under the old record's address and takes ownership of neither record. It
// returns 0, or -1 with the error recorded and no entry left behind.
int add2curlist(void *old, sqcursor *current)
{
    if (curhashtab == nullptr) {
        curhashtab = ghashcreat(kBuckets);
        if (curhashtab == nullptr) {
            _iqseterr(errnum::kNoMemory);
            return -1;
        }
    }
    auto *entry = static_cast<CursorEntry *>(std::calloc(1, sizeof(CursorEntry)));
    if (entry == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    key_of(old, entry->text);
    entry->key = entry->text;
    entry->old = old;
    entry->current = current;
    // A zero from ghashins means that the table did not take the entry, so it is still ours to
    // free.
    if (ghashins(curhashtab, entry) == 0) {
        std::free(entry);
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    ++cur_total;
    return 0;
}

// Null means that the address is not registered, which is a normal answer and records no error.
// The old record itself is never read, since only its address forms the key.
sqcursor *findfrcurlist(void *old)
{
    if (curhashtab == nullptr || old == nullptr)
        return nullptr;
    char key[2 * sizeof(uintptr_t) + 1];
    key_of(old, key);
    auto *entry = static_cast<CursorEntry *>(ghashlook(curhashtab, key));
    return entry != nullptr ? entry->current : nullptr;
}

// Takes the pair off the list and frees the entry only. Both records stay allocated, and returning
// the old address tells the caller that it had been registered, null that it had not.
void *delfrcurlist(void *old)
{
    if (curhashtab == nullptr || old == nullptr)
        return nullptr;
    char key[2 * sizeof(uintptr_t) + 1];
    key_of(old, key);
    auto *entry = static_cast<CursorEntry *>(ghashdel(curhashtab, key));
    if (entry == nullptr)
        return nullptr;
    std::free(entry);
    // The last removal also gives up the table. The pointer has to become null with it, because
    // every list function takes a null table to mean an empty list.
    if (--cur_total < 1) {
        ghashremove(curhashtab);
        curhashtab = nullptr;
        cur_total = 0;
    }
    return old;
}

// Gives the old-layout view of a current record. The copy is made and registered once, kept in
// old_copy, and refreshed from the current record on each call, so callers see the same address
// every time while the copy lives.
sqcursor7 *getcur7fr9(sqcursor *current)
{
    if (CheckGlobInit() == nullptr || current == nullptr)
        return nullptr;
    auto *old = static_cast<sqcursor7 *>(current->old_copy);
    if (old == nullptr) {
        old = static_cast<sqcursor7 *>(std::calloc(1, sizeof(sqcursor7)));
        if (old == nullptr) {
            _iqseterr(errnum::kNoMemory);
            return nullptr;
        }
        // Registration comes before old_copy is set: if it fails, the copy is freed and the
        // current record holds no pointer to it.
        if (add2curlist(old, current) != 0) {
            std::free(old);
            return nullptr;
        }
        current->old_copy = old;
    }
    copycurs9to7(current, old);
    return old;
}

// The way back: finds the current record registered for an old one, or makes a zeroed one, and in
// both cases overwrites its fields with the old record's. Changes made to the old copy reach the
// current record this way.
sqcursor *getcur9fr7(sqcursor7 *old, int *created)
{
    if (created != nullptr)
        *created = 0;
    if (old == nullptr)
        return nullptr;
    sqcursor *current = findfrcurlist(old);
    if (current == nullptr) {
        current = static_cast<sqcursor *>(std::calloc(1, sizeof(sqcursor)));
        if (current == nullptr) {
            _iqseterr(errnum::kNoMemory);
            return nullptr;
        }
        // A record made here is not put on the list, so later lookups will not find it. This flag
        // is how the caller learns that it holds a temporary record, which updatecur7 frees when
        // free_current is set.
        if (created != nullptr)
            *created = 1;
    }
    copycurs7to9(old, current);
    return current;
}

// A lookup alone: unlike getcur9fr7 it neither creates a record nor copies fields, so the current
// record may differ from what the old one now says.
sqcursor *getcur9(sqcursor7 *old)
{
    return findfrcurlist(old);
}

// Closes a call that worked on a current record: writes the results into the old one, then frees
// the current record if asked.
void updatecur7(sqcursor7 *old, sqcursor *current, int free_current, sqlitcb *block)
{
    // The runtime may have freed the old copy while the call ran (FREE, CLOSE DATABASE): then there is
    // nothing left to write into. The mark speaks of that call only, so it is taken down here, and the
    // records of later calls are written back again.
    const bool freed = block != nullptr && (block->options & SQ_OPT_OLDCOPY_FREED) != 0;
    if (freed)
        block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_OLDCOPY_FREED);
    else if (old != nullptr && current != nullptr)
        copycurs9to7(current, old);
    // Done whether or not anything was written back, since the current record is a separate
    // allocation from the old copy. It follows the copy, which still reads from it.
    if (free_current != 0)
        std::free(current);
}

}  // extern "C"
