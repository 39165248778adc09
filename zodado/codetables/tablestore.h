// tablestore.h: the process's store of code tables read from table images. Every locale object and
// conversion descriptor opened in a process reads its own tables, and a connection opens the same few
// files several times over; a table read once is kept, and a later read of the same text lends its tree
// to the new table instead of building it again. Kept trees are only ever read and stay to the end of
// the process; the store holds a bounded number of them.
#ifndef TSN_ZODADO_TABLESTORE_H
#define TSN_ZODADO_TABLESTORE_H

#include <cstdint>

#include "zodado/codetables/codetable.h"

namespace gl::multi {

// What a table read from an image depends on: the text it was made from (its hash and length, as the
// image records them and the text was found to hold), the element size and the longest key allowed.
struct StoredTableKey {
    uint64_t textHash = 0;
    uint64_t textLength = 0;
    int elementSize = 0;
    int longestAllowed = 0;
};

// Lends the kept tree of the same key to an empty table made by creation (its own root array freed, its
// default element copied): true, or false with the table untouched when none is kept.
bool borrowStoredTable(const StoredTableKey &key, gl_multi_table *table);

// Keeps the tree of a table just read whole, which then borrows it like every later reader: true, or false
// when the store is full (or out of memory), which leaves the table owning its tree.
bool storeTable(const StoredTableKey &key, gl_multi_table *table);

} // namespace gl::multi

#endif // TSN_ZODADO_TABLESTORE_H
