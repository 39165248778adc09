/*
 * ghash.cpp: chained hash tables keyed by strings.
 *
 * The runtime keeps its named descriptors and cursor lists in these tables. Entries belong to the caller
 * and start with a pointer to their key; the table owns only its bucket array and the list nodes. A key
 * may be inserted twice: the newest entry is found first, and deleting it uncovers the older one.
 */
#include "genlib/control/gentcb.h"

#include <cstdlib>
#include <cstring>

namespace {

const char *entryKey(const void *entry)
{
    return *static_cast<const char *const *>(entry);
}

// The link that points at the first node of the bucket whose entry has exactly this key, or at the
// bucket's terminating null link.
ghash_node **findLink(ghash_table *table, const char *key)
{
    ghash_node **link = &table->buckets[hashpjw(key, table->nbuckets)];
    while (*link != nullptr && std::strcmp(entryKey((*link)->entry), key) != 0)
        link = &(*link)->next;
    return link;
}

} // namespace

extern "C" {

int hashpjw(const char *key, int n)
{
    uint16_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; ++p) {
        h = static_cast<uint16_t>((h << 4) + *p);
        const uint16_t g = h & 0xF000;
        if (g != 0)
            h = static_cast<uint16_t>(h ^ (g >> 8) ^ g);
    }
    return static_cast<int>(h % static_cast<unsigned>(n));
}

ghash_table *ghashcreat(int n)
{
    if (n <= 0)
        return nullptr;
    auto *table = static_cast<ghash_table *>(std::malloc(sizeof(ghash_table)));
    if (table == nullptr)
        return nullptr;
    table->buckets = static_cast<ghash_node **>(std::calloc(static_cast<size_t>(n), sizeof(ghash_node *)));
    if (table->buckets == nullptr) {
        std::free(table);
        return nullptr;
    }
    table->nbuckets = n;
    return table;
}

int ghashins(ghash_table *table, void *entry)
{
    if (table == nullptr || entry == nullptr)
        return 0;
    auto *node = static_cast<ghash_node *>(std::malloc(sizeof(ghash_node)));
    if (node == nullptr)
        return 0;
    ghash_node **bucket = &table->buckets[hashpjw(entryKey(entry), table->nbuckets)];
    node->entry = entry;
    node->next = *bucket;
    *bucket = node;
    return 1;
}

void *ghashlook(ghash_table *table, const char *key)
{
    if (table == nullptr || key == nullptr)
        return nullptr;
    ghash_node *node = *findLink(table, key);
    return node != nullptr ? node->entry : nullptr;
}

void *ghashdel(ghash_table *table, const char *key)
{
    if (table == nullptr || key == nullptr)
        return nullptr;
    ghash_node **link = findLink(table, key);
    ghash_node *node = *link;
    if (node == nullptr)
        return nullptr;
    *link = node->next;
    void *entry = node->entry;
    std::free(node);
    return entry;
}

void ghashremove(ghash_table *table)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < table->nbuckets; ++i) {
        ghash_node *node = table->buckets[i];
        while (node != nullptr) {
            ghash_node *next = node->next;
            std::free(node);
            node = next;
        }
    }
    std::free(table->buckets);
    std::free(table);
}

} // extern "C"
