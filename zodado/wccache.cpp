// wccache.cpp: the lookup tries of LC_TIME names (days, months, eras, digits, AM/PM), built once when
// LC_TIME is read. Each trie holds the lower-cased wide form of a list's members with their positions in
// the list, so that the parser finds a name in any case with one walk instead of comparing every name.

#include "zodado/dttime_internal.h"
#include "zodado/libsvc.h"
#include "zodado/locobj_internal.h"

// One character of one or more members: the members that go on go through next; sibling is another
// character at the same position. An empty member is a complete node with the key 0 at the root.
struct gl_wc_cache {
    gl_wchar key;
    int value;
    int complete;
    gl_wc_cache *next;
    gl_wc_cache *sibling;
};

namespace {

// The node of key in the chain at *chain, appended when the chain has none; nullptr with error 3.
gl_wc_cache *findOrAdd(gl_locale_obj *loc, gl_wc_cache **chain, gl_wchar key)
{
    for (; *chain != nullptr; chain = &(*chain)->sibling)
        if ((*chain)->key == key)
            return *chain;
    auto *node = static_cast<gl_wc_cache *>(_gl_alloc_ptr(sizeof(gl_wc_cache)));
    if (node == nullptr) {
        *_gl_ext_errno(loc) = gl::dt::kErrNoMemory;
        return nullptr;
    }
    *node = gl_wc_cache{key, 0, 0, nullptr, nullptr};
    *chain = node;
    return node;
}

const gl_wc_cache *find(const gl_wc_cache *chain, gl_wchar key)
{
    for (; chain != nullptr; chain = chain->sibling)
        if (chain->key == key)
            return chain;
    return nullptr;
}

} // namespace

extern "C" {

// A NULL member is left out (lists may have gaps), so it adds nothing and succeeds.
int _gl_cache_wc_string(gl_locale_obj *loc, gl_wc_cache **root, const char *mbs, int value)
{
    if (mbs == nullptr)
        return 0;
    gl_wchar *wide = nullptr;
    if (alloc_wc_from_mb(loc, &wide, mbs) != 0)
        return -1;
    static const gl_wchar empty[1] = {0};
    const gl_wchar *s = wide[0] != 0 ? wide : empty;
    gl_wc_cache **chain = root;
    gl_wc_cache *node = nullptr;
    do {
        node = findOrAdd(loc, chain, *s == 0 ? 0 : gl::dt::lowerForLookup(loc, *s));
        if (node == nullptr) {
            _gl_free_ptr(wide);
            return -1;
        }
        chain = &node->next;
    } while (*s != 0 && *++s != 0);
    node->complete = 1;
    node->value = value;
    _gl_free_ptr(wide);
    return 0;
}

int _gl_validate_wc_string(gl_locale_obj *loc, const gl_wc_cache *root, const gl_wchar *input, int *length,
                           int *value)
{
    if (root == nullptr || input == nullptr)
        return -1;
    // The longest member that begins the input wins, so that a name that starts another ("Adar" and
    // "Adar I", the digits ten and eleven written as one and two characters) does not hide it.
    const gl_wc_cache *chain = root;
    const gl_wc_cache *best = nullptr;
    int bestLength = 0;
    for (int consumed = 0; input[consumed] != 0 && chain != nullptr;) {
        const gl_wc_cache *node = find(chain, gl::dt::lowerForLookup(loc, input[consumed]));
        if (node == nullptr)
            break;
        ++consumed;
        if (node->complete) {
            best = node;
            bestLength = consumed;
        }
        chain = node->next;
    }
    if (best != nullptr) {
        *length = bestLength;
        *value = best->value;
        return 0;
    }
    if (const gl_wc_cache *empty = find(root, 0); empty != nullptr && empty->complete) {
        *length = 0;
        *value = empty->value;
        return 0;
    }
    return -1;
}

void _gl_free_wc_cache(gl_locale_obj *loc, gl_wc_cache *root)
{
    while (root != nullptr) {
        gl_wc_cache *sibling = root->sibling;
        _gl_free_wc_cache(loc, root->next);
        _gl_free_ptr(root);
        root = sibling;
    }
}

} // extern "C"
