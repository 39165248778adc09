// BYTE and TEXT columns of rows: a memory locator in the row's block whose buffer the runtime allocates on
// receipt and the row owns from then on.
#include "platform/miapi/rows.h"

#include <cstdlib>
#include <cstring>

namespace {

// The datum of an empty value, so that a column that holds a value never points nowhere.
char emptyBytes[1] = {'\0'};

// A buffer of n bytes and a terminator, counted as the runtime's so that the next receipt may reuse or
// replace it.
void giveBuffer(loc_t &locator, char *buffer, size_t n)
{
    locator.data.mem.buffer = buffer;
    locator.data.mem.buffer_size = static_cast<int32_t>(n + 1);
    locator.data.mem.current = buffer;
    locator.data.mem.memory_flags |= LOC_RTALLOC;
}

} // namespace

namespace miapi {

void startLocator(loc_t &locator, int code)
{
    locator = loc_t{};
    locator.kind = LOCMEMORY;
    locator.sql_type = code;
    locator.indicator = -1;
    locator.data.mem.buffer_size = LOC_ALLOC;
}

bool settleLocator(mi_row::Column &column, loc_t &locator)
{
    auto &mem = locator.data.mem;
    const int32_t size = column.indicator < 0 || locator.size < 0 ? 0 : locator.size;
    if (mem.buffer != nullptr && mem.buffer_size <= size) {
        // The runtime's buffer holds the bytes exactly; one more byte takes the terminator.
        auto *grown = static_cast<char *>(std::realloc(mem.buffer, static_cast<size_t>(size) + 1));
        if (grown == nullptr) {
            column.var = mi_lvarchar{0, emptyBytes, false};
            return false;
        }
        giveBuffer(locator, grown, static_cast<size_t>(size));
    }
    if (mem.buffer != nullptr)
        mem.buffer[size] = '\0';
    column.var = mi_lvarchar{size, mem.buffer != nullptr ? mem.buffer : emptyBytes, false};
    return true;
}

bool fillLocator(loc_t &locator, const char *bytes, size_t n)
{
    locator.data.mem.buffer = nullptr;
    locator.data.mem.buffer_size = LOC_ALLOC;
    locator.data.mem.memory_flags = 0;
    locator.size = 0;
    if (n >= 0x7FFFFFFF)
        return false;
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return false;
    if (n > 0)
        std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    locator.size = static_cast<int32_t>(n);
    locator.indicator = 0;
    giveBuffer(locator, copy, n);
    return true;
}

void freeLocator(loc_t &locator)
{
    if ((locator.data.mem.memory_flags & LOC_RTALLOC) != 0)
        std::free(locator.data.mem.buffer);
    locator.data.mem.buffer = nullptr;
    locator.data.mem.buffer_size = LOC_ALLOC;
    locator.data.mem.memory_flags = 0;
}

} // namespace miapi
