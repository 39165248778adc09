// Save sets: rows that outlive their fetch, each freed alone or with its set.
#include <algorithm>
#include <new>

#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/rows.h"
#include "platform/miapi/savesets.h"

namespace {

// A row the set lets go: a statement's fetch target still in use goes back to its statement alone.
void release(mi_row *row)
{
    row->set = nullptr;
    if (!row->fetchTarget)
        delete row;
}

} // namespace

extern "C" {

mi_save_set *mi_save_set_create(mi_connection *conn)
{
    if (miapi::refused("mi_save_set_create", conn))
        return nullptr;
    auto *set = new (std::nothrow) mi_save_set;
    if (set == nullptr)
        miapi::raiseError(conn, errnum::kNoMemory, "mi_save_set_create");
    return set;
}

mi_row *mi_save_set_insert(mi_save_set *set, mi_row *row)
{
    if (set == nullptr || row == nullptr)
        return nullptr;
    // A statement's fetch target that no set holds is taken in whole: it is valid only until the next
    // fetch, which then goes into a new row (ownTarget), so the set's row needs no copy of its own.
    const bool takeIn = row->fetchTarget && row->set == nullptr;
    mi_row *copy = takeIn ? row : miapi::copyRow(row);
    if (copy == nullptr)
        return nullptr;
    try {
        set->rows.push_back(copy);
    } catch (const std::bad_alloc &) {
        if (!takeIn)
            delete copy;
        return nullptr;
    }
    copy->set = set;
    return copy;
}

int mi_save_set_delete(mi_row *copy)
{
    if (copy == nullptr || copy->set == nullptr)
        return -1;
    std::vector<mi_row *> &rows = copy->set->rows;
    // Copies are mostly freed in the order they were made, so the search starts at the oldest.
    const auto found = std::find(rows.begin(), rows.end(), copy);
    if (found == rows.end())
        return -1;
    rows.erase(found);
    release(copy);
    return 0;
}

int tsn_mi_save_set_refetch(mi_row *copy)
{
    if (copy == nullptr || copy->set == nullptr || !copy->fetchTarget)
        return -1;
    copy->refetch = true;
    return 0;
}

int mi_save_set_count(mi_save_set *set)
{
    return set != nullptr ? static_cast<int>(set->rows.size()) : -1;
}

int mi_save_set_destroy(mi_save_set *set)
{
    if (set == nullptr)
        return -1;
    for (mi_row *row : set->rows)
        release(row);
    delete set;
    return 0;
}

} // extern "C"
