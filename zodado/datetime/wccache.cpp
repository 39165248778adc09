// wccache.cpp: the lookup tries of LC_TIME names (days, months, eras, digits, AM/PM), built once when
// LC_TIME is read. Each trie holds the lower-cased wide form of a list's members with their positions in
// the list, so that the parser finds a name in any case with one walk instead of comparing every name.
// The multibyte tries hold the lower-cased bytes of multibyte strings the same way.

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

#include <cstring>
#include <vector>

// One character of one or more members of a wide trie: the members that go on go through next; sibling
// is another character at the same position (both the places of nodes in the trie, -1 for none). An
// empty member is a complete node with the key 0 in the root chain.
struct WideNode {
    gl_wchar key;
    int value;
    int complete;
    int next;
    int sibling;
};

// A wide trie: its nodes side by side after this header, the root chain beginning at the first, so that
// a locale's tries of LC_TIME names (a hundred and more characters) take a few allocations each instead
// of one per character. The trie moves when it grows.
struct gl_wc_cache {
    int count;
    int capacity;
    WideNode *nodes() { return reinterpret_cast<WideNode *>(this + 1); }
    const WideNode *nodes() const { return reinterpret_cast<const WideNode *>(this + 1); }
};
static_assert(sizeof(gl_wc_cache) % alignof(WideNode) == 0);

// The same keyed by one byte of a lower-cased character.
struct gl_mb_cache {
    unsigned char key;
    int value;
    int complete;
    gl_mb_cache *next;
    gl_mb_cache *sibling;
};

namespace {

// The node of key in the chain at *chain, appended when the chain has none; nullptr with error 3.
template <typename Node, typename Key> Node *findOrAdd(gl_locale_obj *loc, Node **chain, Key key)
{
    for (; *chain != nullptr; chain = &(*chain)->sibling)
        if ((*chain)->key == key)
            return *chain;
    auto *node = static_cast<Node *>(_gl_alloc_ptr(sizeof(Node)));
    if (node == nullptr) {
        *_gl_ext_errno(loc) = gl::dt::kErrNoMemory;
        return nullptr;
    }
    *node = Node{key, 0, 0, nullptr, nullptr};
    *chain = node;
    return node;
}

template <typename Node, typename Key> const Node *find(const Node *chain, Key key)
{
    for (; chain != nullptr; chain = chain->sibling)
        if (chain->key == key)
            return chain;
    return nullptr;
}

// The longest member that begins the input wins, so that a name that starts another ("Adar" and
// "Adar I", the digits ten and eleven written as one and two characters) does not hide it. key(i) is
// the input's i-th lower-cased key, 0 at its end; an empty member is a complete node with the key 0 at
// the root.
template <typename Node, typename KeyAt> int matchLongest(const Node *root, KeyAt key, int *length, int *value)
{
    using Key = decltype(root->key);
    const Node *chain = root;
    const Node *best = nullptr;
    int bestLength = 0;
    for (int consumed = 0; key(consumed) != 0 && chain != nullptr;) {
        const Node *node = find(chain, key(consumed));
        if (node == nullptr)
            break;
        ++consumed;
        if (node->complete) {
            best = node;
            bestLength = consumed;
        }
        chain = node->next;
    }
    if (best == nullptr)
        best = find(root, Key{0});
    if (best == nullptr || !best->complete)
        return -1;
    *length = bestLength;
    *value = best->value;
    return 0;
}

template <typename Node> void freeTrie(Node *root)
{
    while (root != nullptr) {
        Node *sibling = root->sibling;
        freeTrie(root->next);
        _gl_free_ptr(root);
        root = sibling;
    }
}

// The lower-cased bytes of the multibyte string s (at most limit characters, all when limit is -1) into
// out, ended by 0, and in *used the bytes of s they came from; false for an invalid character.
bool lowerBytes(gl_locale_obj *loc, const char *s, int limit, std::vector<unsigned char> *out, int *used)
{
    const char *p = s;
    for (int n = 0; (limit < 0 || n < limit) && !gl_ismbsterm(loc, p); ++n) {
        if (loc->single_byte) {
            const auto b = static_cast<unsigned char>(*p++);
            out->push_back(loc->sb_tolower != nullptr ? loc->sb_tolower[b] : b);
            continue;
        }
        char lower[8] = {};
        const int r = _gl_im_tomlower(loc, lower, p);
        const int from = r >> 8, written = r & 0xFF;
        if (r <= 0 || from <= 0 || written <= 0 || written > 4)
            return false;
        for (int i = 0; i < written; ++i)
            out->push_back(static_cast<unsigned char>(lower[i]));
        p += from;
    }
    out->push_back(0);
    *used = static_cast<int>(p - s);
    return true;
}

// The trie with room for one node more, moved to a larger block when full: false with error 3 when
// memory runs out (the trie is then as it was).
bool roomForOne(gl_locale_obj *loc, gl_wc_cache **trie)
{
    if (*trie != nullptr && (*trie)->count < (*trie)->capacity)
        return true;
    const int capacity = *trie == nullptr ? 16 : 2 * (*trie)->capacity;
    auto *grown = static_cast<gl_wc_cache *>(_gl_alloc_ptr(sizeof(gl_wc_cache) + sizeof(WideNode) * static_cast<size_t>(capacity)));
    if (grown == nullptr) {
        *_gl_ext_errno(loc) = gl::dt::kErrNoMemory;
        return false;
    }
    grown->count = 0;
    if (*trie != nullptr) {
        grown->count = (*trie)->count;
        std::memcpy(static_cast<void *>(grown->nodes()), (*trie)->nodes(), sizeof(WideNode) * static_cast<size_t>((*trie)->count));
        _gl_free_ptr(*trie);
    }
    grown->capacity = capacity;
    *trie = grown;
    return true;
}

// The place of key's node among the children of parent (-1: the root chain), added at the chain's end when
// it has none; -1 with error 3 when memory runs out.
int wideNodeOf(gl_locale_obj *loc, gl_wc_cache **trie, int parent, gl_wchar key)
{
    int last = -1;
    if (*trie != nullptr) {
        const WideNode *nodes = (*trie)->nodes();
        int place = parent < 0 ? ((*trie)->count > 0 ? 0 : -1) : nodes[parent].next;
        for (; place >= 0; place = nodes[place].sibling) {
            if (nodes[place].key == key)
                return place;
            last = place;
        }
    }
    if (!roomForOne(loc, trie))
        return -1;
    WideNode *nodes = (*trie)->nodes();
    const int added = (*trie)->count++;
    nodes[added] = WideNode{key, 0, 0, -1, -1};
    if (last >= 0)
        nodes[last].sibling = added;
    else if (parent >= 0)
        nodes[parent].next = added;
    return added;
}

// The place of key's node in the chain beginning at place, or -1.
int findWide(const WideNode *nodes, int place, gl_wchar key)
{
    for (; place >= 0; place = nodes[place].sibling) {
        if (nodes[place].key == key)
            return place;
    }
    return -1;
}

} // namespace

int gl::dt::cacheWideString(gl_locale_obj *loc, gl_wc_cache **root, const char *mbs, int value,
                             LowerForLookupMemo &memo)
{
    if (mbs == nullptr || root == nullptr)
        return -1;
    // The string ends at its code set's terminator (not at four NUL bytes as the locale's own strings).
    gl::dt::WideCopy wide;
    if (wide.convert(loc, mbs) != gl::dt::WideCopy::kConverted)
        return -1;
    const gl_wchar *s = wide.text();
    int place = -1;
    do {
        place = wideNodeOf(loc, root, place, *s == 0 ? 0 : memo.lower(loc, *s));
        if (place < 0)
            return -1;
    } while (*s != 0 && *++s != 0);
    WideNode &node = (*root)->nodes()[place];
    node.complete = 1;
    node.value = value;
    return 0;
}

extern "C" {

int _gl_cache_wc_string(gl_locale_obj *loc, gl_wc_cache **root, const char *mbs, int value)
{
    gl::dt::LowerForLookupMemo memo;
    return gl::dt::cacheWideString(loc, root, mbs, value, memo);
}

// As matchLongest, over the places of a wide trie.
int _gl_validate_wc_string(gl_locale_obj *loc, const gl_wc_cache *root, const gl_wchar *input, int *length,
                           int *value)
{
    if (root == nullptr || input == nullptr)
        return -1;
    const WideNode *nodes = root->nodes();
    const int rootChain = root->count > 0 ? 0 : -1;
    const auto key = [&](int i) { return input[i] == 0 ? gl_wchar{0} : gl::dt::lowerForLookup(loc, input[i]); };
    int chain = rootChain;
    int best = -1;
    int bestLength = 0;
    for (int consumed = 0; key(consumed) != 0 && chain >= 0;) {
        const int node = findWide(nodes, chain, key(consumed));
        if (node < 0)
            break;
        ++consumed;
        if (nodes[node].complete) {
            best = node;
            bestLength = consumed;
        }
        chain = nodes[node].next;
    }
    if (best < 0)
        best = findWide(nodes, rootChain, 0);
    if (best < 0 || !nodes[best].complete)
        return -1;
    *length = bestLength;
    *value = nodes[best].value;
    return 0;
}

int _gl_cache_mb_string(gl_locale_obj *loc, gl_mb_cache **root, const char *mbs, int value)
{
    if (mbs == nullptr)
        return -1;
    std::vector<unsigned char> keys;
    int used = 0;
    if (!lowerBytes(loc, mbs, -1, &keys, &used))
        return -1;
    gl_mb_cache **chain = root;
    gl_mb_cache *node = nullptr;
    size_t i = 0;
    do {
        if ((node = findOrAdd(loc, chain, keys[i])) == nullptr)
            return -1;
        chain = &node->next;
    } while (keys[i] != 0 && keys[++i] != 0);
    node->complete = 1;
    node->value = value;
    return 0;
}

int _gl_validate_mb_string(gl_locale_obj *loc, const gl_mb_cache *root, const char *input, int *length, int *value)
{
    if (root == nullptr || input == nullptr)
        return -1;
    // Lower-cased one character at a time; boundary[k] is the input bytes read when k key bytes were
    // made (-1 inside a character), so that the match length counts input bytes.
    std::vector<unsigned char> keys;
    std::vector<int> boundary(1, 0);
    for (const char *p = input; !gl_ismbsterm(loc, p);) {
        std::vector<unsigned char> one;
        int used = 0;
        if (!lowerBytes(loc, p, 1, &one, &used) || used == 0)
            break;
        keys.insert(keys.end(), one.begin(), one.end() - 1);
        p += used;
        boundary.resize(keys.size() + 1, -1);
        boundary.back() = static_cast<int>(p - input);
    }
    int matched = 0;
    const auto key = [&](int i) { return static_cast<size_t>(i) < keys.size() ? keys[static_cast<size_t>(i)] : 0; };
    if (matchLongest(root, key, &matched, value) != 0 || boundary[static_cast<size_t>(matched)] < 0)
        return -1;
    *length = boundary[static_cast<size_t>(matched)];
    return 0;
}

void _gl_free_mb_cache(gl_locale_obj *, gl_mb_cache *root) { freeTrie(root); }

void _gl_free_wc_cache(gl_locale_obj *, gl_wc_cache *root) { _gl_free_ptr(root); }

} // extern "C"
