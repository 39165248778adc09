// tablestore.cpp: the process's store of code tables read from images (tablestore.h). The store owns
// a copy of each kept table's header, whose tree it never frees; the tables that borrow it hold the
// same pointers with `borrowed` set, so that freeing, reading into, inserting into or compressing them
// leaves the tree alone.

#include <cstring>
#include <mutex>
#include <vector>

#include "zodado/services/libsvc.h"
#include "zodado/codetables/tablestore.h"

namespace gl::multi {
namespace {

// Enough for the tables of a few locales and conversions; more comes only from a program that opens
// many distinct files, which then reads the rest as before.
constexpr size_t kTablesKept = 48;

struct StoredTable {
    StoredTableKey key;
    gl_multi_table *table;
};

struct TableStore {
    TableStore() { tables.reserve(kTablesKept); }
    std::mutex lock;
    std::vector<StoredTable> tables;
};

TableStore &store()
{
    static auto *tables = new TableStore;
    return *tables;
}

bool sameKey(const StoredTableKey &a, const StoredTableKey &b)
{
    return a.textHash == b.textHash && a.textLength == b.textLength && a.elementSize == b.elementSize &&
           a.longestAllowed == b.longestAllowed;
}

// table takes the tree of kept, keeping its own default element's storage.
void lend(const gl_multi_table *kept, gl_multi_table *table)
{
    unsigned char *defaultElement = table->default_element;
    *table = *kept;
    table->default_element = defaultElement;
    std::memcpy(defaultElement, kept->default_element, static_cast<size_t>(kept->element_size));
    table->borrowed = 1;
}

} // namespace

bool borrowStoredTable(const StoredTableKey &key, gl_multi_table *table)
{
    TableStore &kept = store();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (const StoredTable &stored : kept.tables) {
        if (!sameKey(stored.key, key) || stored.table->element_size != table->element_size)
            continue;
        _gl_free_ptr(table->root.flags);
        lend(stored.table, table);
        return true;
    }
    return false;
}

bool storeTable(const StoredTableKey &key, gl_multi_table *table)
{
    if (table->borrowed)
        return false;
    TableStore &kept = store();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.tables.size() >= kTablesKept)
        return false;
    auto *owner = static_cast<gl_multi_table *>(_gl_alloc_ptr(sizeof(gl_multi_table)));
    auto *defaultElement = static_cast<unsigned char *>(_gl_alloc_ptr(static_cast<size_t>(table->element_size)));
    if (owner == nullptr || defaultElement == nullptr) {
        _gl_free_ptr(owner);
        _gl_free_ptr(defaultElement);
        return false;
    }
    *owner = *table;
    owner->default_element = defaultElement;
    std::memcpy(defaultElement, table->default_element, static_cast<size_t>(table->element_size));
    owner->borrowed = 0;
    kept.tables.push_back(StoredTable{key, owner});
    table->borrowed = 1;
    return true;
}

} // namespace gl::multi
