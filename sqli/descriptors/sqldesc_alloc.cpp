// ALLOCATE and DEALLOCATE DESCRIPTOR, and the owned data buffers of descriptor items: making one for an
// item's type and freeing it under the type it was made for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "locator.h"
#include "sqlcoll.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/descriptors/sqldesc.h"
#include "sqlkeywords.h"
#include "sqlvarlen.h"

// Collection values of descriptor items are released by the collection code; while it is absent from
// the link their buffers are simply freed.

namespace {

// Applies to the name after its trailing blanks are gone, so blank padding from a fixed-length
// host variable does not count towards it.
constexpr size_t kMaxName = 128;
constexpr int kOldNameLimit = 18;

struct XOpenCode {
    int sqltype;
    int code;
};
// Searched in both directions by to_xopen and from_xopen. Types and codes should each appear once,
// as the first match wins.
constexpr XOpenCode kXOpenCodes[] = {
    {SQLT_CHAR, 1}, {SQLT_SMALLINT, 5}, {SQLT_INTEGER, 4}, {SQLT_FLOAT, 6}, {SQLT_DECIMAL, 3},
};

// The name without its trailing blanks (empty for none).
std::string trimmed(const char *name)
{
    if (name == nullptr)
        return {};
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ')
        --n;
    return std::string(name, n);
}

bool is_lvarchar_item(int low)
{
    return low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR || low == CTYPE_LVARCHARPTR;
}

bool is_character(int type)
{
    return type == SQLT_CHAR || type == SQLT_VARCHAR || type == SQLT_NCHAR || type == SQLT_NVARCHAR;
}

// For buffers that are value records: the data area is a second allocation, freed first because
// its pointer is in the record.
void free_value_record(char *data)
{
    auto *record = reinterpret_cast<tsn_var_t *>(data);
    if (record == nullptr)
        return;
    std::free(record->data);
    std::free(record);
}

// Each string has its own ownership bit, and a pointer without the bit is not ours to free.
// Pointers and bits are not reset, so this suits only an item that is about to disappear with its
// descriptor.
void free_owned_strings(sqlvar_struct &item)
{
    if ((item.sqlflags & SQLVAR_OWNIDATA) != 0)
        std::free(item.sqlidata);
    if ((item.sqlflags & SQLVAR_OWNNAME) != 0)
        std::free(item.sqlname);
    if ((item.sqlflags & SQLVAR_OWNOWNER) != 0)
        std::free(item.sqlownername);
    if ((item.sqlflags & SQLVAR_OWNTYPENAME) != 0)
        std::free(item.sqltypename);
}

}  // namespace

namespace sqdesc {

// An empty name is answered here without asking the name table. No error is recorded; that is left
// to the caller.
struct sqlda *find(const char *name, sqlitcb *block)
{
    std::string key = trimmed(name);
    if (key.empty())
        return nullptr;
    return static_cast<struct sqlda *>(_iqdlocate(key.c_str(), block));
}

// The order matters: clearing needs the runtime's block, and the unknown-name error must be
// recorded after the clearing or it would be wiped out. Both out parameters are usable only when 0
// is returned.
int open_for_statement(const char *name, sqlitcb *&block, struct sqlda *&descriptor)
{
    block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    descriptor = find(name, block);
    if (descriptor == nullptr)
        return _iqseterr(errnum::kUnknownDescriptor);
    return 0;
}

int to_xopen(int type)
{
    for (const XOpenCode &entry : kXOpenCodes) {
        if (entry.sqltype == type)
            return entry.code;
    }
    return -1;
}

int from_xopen(int code)
{
    for (const XOpenCode &entry : kXOpenCodes) {
        if (entry.code == code)
            return entry.sqltype;
    }
    return -1;
}

// The tests go from most to least specific: a BOOLEAN-based type wins over the LVARCHAR flag, and
// that over the distinct flag. A distinct type with source type 0 falls through to its own low
// byte. Allocation and release both call this, so they agree on the layout.
int buffer_type(int type, int srctype)
{
    const int low = type & SQLT_TYPEMASK;
    if ((type & SQLDBOOLEAN) != 0 && (low == SQLT_UDTVAR || low == SQLT_UDTFIXED))
        return SQLT_BOOLEAN;
    if ((type & SQLDLVARCHAR) != 0)
        return SQLT_LVARCHAR;
    if ((type & SQLDISTINCT) != 0 && srctype > 0)
        return srctype & SQLT_TYPEMASK;
    return low;
}

}  // namespace sqdesc

extern "C" {

// Hands its error code back without recording it, and writes *data only on success, so after a
// failure the caller still has its old buffer.
int _sqadjustbuf(char **data, int type, int length, int srctype, sqlitcb *)
{
    const int buftype = sqdesc::buffer_type(type, srctype);
    if (buftype == SQLT_UDTVAR || buftype == CTYPE_VARBINARY) {
        // A variable-length value starts as an empty record, whose data pointer is null from the
        // zeroing. The length is not needed because the record carries its own.
        auto *record = static_cast<tsn_var_t *>(std::calloc(1, sizeof(tsn_var_t)));
        if (record == nullptr)
            return errnum::kNoMemory;
        record->flags = TSN_VAR_OWNED;
        *data = reinterpret_cast<char *>(record);
        return 0;
    }
    // For character types the larger of this size and the length counts, plus one: a length of 300
    // with a memory size of 255 gives 301 bytes.
    int size = rtypmsize(buftype, length);
    if (size <= 0)
        return errnum::kUnsized;
    // Character conversions write up to the item's length and terminate what they deliver: the buffer
    // holds the whole length word (a VARCHAR's may pass its 255-byte memory size) and one byte more.
    if (is_character(buftype))
        size = (length > size ? length : size) + 1;
    char *buffer = static_cast<char *>(std::calloc(1, static_cast<size_t>(size)));
    if (buffer == nullptr)
        return errnum::kNoMemory;
    // A BYTE or TEXT item receives into memory the runtime allocates (and frees with the item): a zeroed
    // locator has no kind, and every fetch of a value into it would be refused.
    if (buftype == SQLT_BYTE || buftype == SQLT_TEXT) {
        auto *locator = reinterpret_cast<loc_t *>(buffer);
        locator->kind = LOCMEMORY;
        locator->data.mem.buffer_size = LOC_ALLOC;
    }
    *data = buffer;
    return 0;
}

// Picks the way to free from the item's type fields, so it must run before they are changed to
// describe another type. Data without SQLVAR_OWNDATA belongs to the application and is not
// touched.
void tsn_free_sqldata(struct sqlvar_struct *item)
{
    if (item == nullptr || (item->sqlflags & SQLVAR_OWNDATA) == 0)
        return;
    const int low = item->sqltype & SQLT_TYPEMASK;
    const int type = sqdesc::buffer_type(item->sqltype, item->sqlsourcetype);
    if (is_lvarchar_item(low) || type == SQLT_UDTVAR || type == CTYPE_VARBINARY) {
        free_value_record(item->sqldata);
    } else if (type == SQLT_BYTE || type == SQLT_TEXT) {
        auto *locator = reinterpret_cast<loc_t *>(item->sqldata);
        // The memory behind the locator is freed only if the runtime allocated it, as LOC_RTALLOC
        // records; the locator itself is ours in either case.
        if (locator != nullptr && locator->kind == LOCMEMORY && (locator->data.mem.memory_flags & LOC_RTALLOC) != 0)
            std::free(locator->data.mem.buffer);
        std::free(locator);
    } else if (SQLT_ISCOLLORROW(type)) {
        auto *value = reinterpret_cast<coll_t *>(item->sqldata);
        // On failure the function leaves early, so that the pointer and the ownership bit still
        // describe the value.
        if (tsn_cl_dealloc(&value) != 0)
            return;  // the value stays with the item; the failure is recorded
    } else {
        std::free(item->sqldata);
    }
    // Clearing the pointer and the bit together makes a second call on the same item stop at the
    // first test.
    item->sqldata = nullptr;
    item->sqlflags &= ~static_cast<uint32_t>(SQLVAR_OWNDATA | SQLVAR_LVARPTR);
}

// Checks everything before allocating, then builds the descriptor and enters it in the name table,
// from where sqli_desc_dealloc takes it out again.
int sqli_desc_alloc(const char *name, int count)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    // The header counts items in 16 bits.
    if (count <= 0 || count > INT16_MAX)
        return _iqseterr(errnum::kBadCount);
    std::string key = trimmed(name);
    if (key.empty())
        return _iqseterr(errnum::kNoDescriptorName);
    if (key.size() > kMaxName)
        return _iqseterr(errnum::kDescriptorNameTooLong);
    // Compared after trimming, so "d1" and "d1  " are the same descriptor and the second
    // allocation is refused.
    if (_iqdlocate(key.c_str(), block) != nullptr)
        return _iqseterr(errnum::kDescriptorNameInUse);
    const size_t items = static_cast<size_t>(count);
    // For three items this is the header, three item records and three 16-bit indicators in one
    // block. Items and indicators are therefore never freed singly; the free of the descriptor
    // releases them.
    const size_t size = sizeof(struct sqlda) + items * (sizeof(sqlvar_struct) + sizeof(int16_t));
    auto *descriptor = static_cast<struct sqlda *>(std::calloc(1, size));
    if (descriptor == nullptr)
        return _iqseterr(errnum::kNoMemory);
    auto *vars = reinterpret_cast<sqlvar_struct *>(descriptor + 1);
    auto *indicators = reinterpret_cast<int16_t *>(vars + count);
    descriptor->sqld = static_cast<int16_t>(count);
    // Holds the number of items allocated. GET checks item numbers against it and DEALLOCATE walks
    // by it, while sqld is the count that GET reports.
    descriptor->desc_occ = static_cast<int16_t>(count);
    descriptor->sqlvar = vars;
    // The cut is made on a copy, because the name table below must receive the full name: longer
    // names that share their beginning have to stay distinct.
    std::string shown = key;
    truncate_to_oldsize(shown.data(), static_cast<int>(shown.size()), 1);
    std::strncpy(descriptor->desc_name, shown.c_str(), kOldNameLimit);
    for (int i = 0; i < count; ++i) {
        // -1 marks an unset type, which GET hands out as -1, and the indicator of -1 makes a fresh
        // item read as NULL.
        vars[i].sqltype = -1;
        vars[i].sqlitype = -1;
        indicators[i] = -1;
        vars[i].sqlind = &indicators[i];
    }
    // Zero means the name was not entered; nothing else refers to the descriptor yet, so it is
    // freed here.
    if (_iqdadd(key.c_str(), static_cast<int>(key.size()), descriptor, block) == 0) {
        std::free(descriptor);
        return _iqseterr(errnum::kNoMemory);
    }
    return _iqseterr(0);
}

int sqli_desc_dealloc(const char *name)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    std::string key = trimmed(name);
    if (key.empty())
        return _iqseterr(errnum::kNoDescriptorName);
    // The name is removed from the table first, so no lookup can return the descriptor while its
    // items are being released.
    auto *descriptor = static_cast<struct sqlda *>(_iqddelete(key.c_str(), block));
    if (descriptor == nullptr)
        return _iqseterr(errnum::kUnknownDescriptor);
    // The items lie inside the descriptor's own block, so whatever they own has to be freed before
    // the block is.
    for (int i = 0; i < descriptor->desc_occ; ++i) {
        sqlvar_struct &item = descriptor->sqlvar[i];
        tsn_free_sqldata(&item);
        free_owned_strings(item);
    }
    std::free(descriptor);
    return _iqseterr(0);
}

}  // extern "C"
