/*
 * collnorm.cpp: building the collation normaliser's sequence trie from the locale's lists, and looking
 * characters up in it.
 *
 * Every listed sequence is a path from the top-level chain down through child links; the node of its last
 * character says what the sequence becomes. Sibling chains are sorted by character value, and an index by
 * the character's first byte says where on the (long) top-level chain a search starts.
 */
#include "genlib/expressions/collnorm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch.h"

normalizer_t gnormalizer = {nullptr, nullptr, 0};
unsigned char _gnorminit = 0;

namespace {

// The locale the normaliser was built from, so that a switch of environment rebuilds it.
const gl_locale_obj *builtFor = nullptr;

gl_locale_obj *clientLocale()
{
    (void)chkglsinit();
    return CheckRirEnv()->locale;
}

// The most significant nonzero byte of a character value.
unsigned firstByte(gl_wchar wc)
{
    while (wc > 255)
        wc >>= 8;
    return wc;
}

void freeChain(norm_node *n)
{
    while (n != nullptr) {
        norm_node *next = n->sibling;
        freeChain(n->child);
        std::free(n->replacement);
        std::free(n);
        n = next;
    }
}

// A multibyte sequence of the locale as wide characters; false when it is not text of the code set.
bool toWide(gl_locale_obj *loc, const char *text, std::vector<gl_wchar> &out)
{
    const size_t n = std::strlen(text);
    out.assign(n + 1, 0);
    if (loc == nullptr) {
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(text[i]);
        return true;
    }
    const int got = loc->mbstowcs_fp(loc, out.data(), text, static_cast<int>(n + 1));
    if (got < 0)
        return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

norm_node *newNode(gl_wchar wc)
{
    auto *n = static_cast<norm_node *>(std::calloc(1, sizeof(norm_node)));
    if (n != nullptr) {
        n->wc = wc;
        n->replen = -1;
    }
    return n;
}

// Puts the sequence into the trie with what it becomes (replacement NULL with length 0: deleted; length
// -1: a representative outside the code set, no effect). The later listing of one sequence wins.
bool insertSequence(normalizer_t &norm, const std::vector<gl_wchar> &seq, const gl_wchar *replacement, int replen)
{
    norm_node **link = &norm.root;
    norm_node *node = nullptr;
    for (gl_wchar wc : seq) {
        while (*link != nullptr && (*link)->wc != wc)
            link = &(*link)->sibling;
        if (*link == nullptr && (*link = newNode(wc)) == nullptr)
            return false;
        node = *link;
        link = &node->child;
    }
    gl_wchar *copy = nullptr;
    if (replen > 0) {
        copy = static_cast<gl_wchar *>(std::malloc(sizeof(gl_wchar) * (static_cast<size_t>(replen) + 1)));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, replacement, sizeof(gl_wchar) * static_cast<size_t>(replen));
        copy[replen] = 0;
    }
    std::free(node->replacement);
    node->replacement = copy;
    node->replen = replen;
    if (static_cast<int32_t>(seq.size()) > norm.longest)
        norm.longest = static_cast<int32_t>(seq.size());
    return true;
}

void sortChains(norm_node **chain)
{
    std::vector<norm_node *> nodes;
    for (norm_node *n = *chain; n != nullptr; n = n->sibling)
        nodes.push_back(n);
    std::sort(nodes.begin(), nodes.end(), [](const norm_node *a, const norm_node *b) { return a->wc < b->wc; });
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->sibling = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        sortChains(&nodes[i]->child);
    }
    *chain = nodes.empty() ? nullptr : nodes[0];
}

int fail(normalizer_t &norm, int code)
{
    rfreenormalizer(&norm);
    set_toerrno(code);
    return 0;
}

} // namespace

extern "C" {

void rfreenormalizer(normalizer_t *norm)
{
    if (norm == nullptr)
        return;
    freeChain(norm->root);
    std::free(norm->index);
    norm->root = nullptr;
    norm->index = nullptr;
    norm->longest = 0;
}

int build_normalizer(char **ignore_strings, const gl_equiv_pair *equiv_pairs)
{
    _gnorminit = 0;
    builtFor = nullptr;
    rfreenormalizer(&gnormalizer);
    rfreeprevpattern();
    if (CheckGenInit() == nullptr) {
        set_toerrno(errnum::kNoMemory);
        return 0;
    }
    gl_locale_obj *loc = clientLocale();
    normalizer_t norm = {nullptr, nullptr, 0};
    std::vector<gl_wchar> seq, rep;
    for (char **s = ignore_strings; s != nullptr && *s != nullptr; ++s) {
        if (**s == '\0')
            continue;
        if (!toWide(loc, *s, seq))
            return fail(norm, errnum::kBadCharacter);
        if (!seq.empty() && !insertSequence(norm, seq, nullptr, 0))
            return fail(norm, errnum::kNoMemory);
    }
    for (const gl_equiv_pair *p = equiv_pairs; p != nullptr && p->from != nullptr; ++p) {
        if (*p->from == '\0')
            continue;
        if (!toWide(loc, p->from, seq))
            return fail(norm, errnum::kBadCharacter);
        const bool valid = p->to != nullptr && toWide(loc, p->to, rep);
        if (!seq.empty() && !insertSequence(norm, seq, valid ? rep.data() : nullptr,
                                            valid ? static_cast<int>(rep.size()) : -1))
            return fail(norm, errnum::kNoMemory);
    }
    sortChains(&norm.root);
    norm.index = static_cast<norm_node **>(std::calloc(256, sizeof(norm_node *)));
    if (norm.index == nullptr)
        return fail(norm, errnum::kNoMemory);
    for (norm_node *n = norm.root; n != nullptr; n = n->sibling) {
        const unsigned b = firstByte(n->wc);
        if (norm.index[b] == nullptr)
            norm.index[b] = n;
    }
    gnormalizer = norm;
    builtFor = loc;
    _gnorminit = 1;
    return 1;
}

int gnormready(void)
{
    gl_locale_obj *loc = clientLocale();
    if (_gnorminit && builtFor == loc)
        return 1;
    // The lists are part of the collation tables, which a locale may leave to their first use.
    gl_collation_load(loc);
    return build_normalizer(loc ? loc->coll_ignore_strings : nullptr, loc ? loc->coll_equiv_pairs : nullptr);
}

norm_node *search_node(const normalizer_t *norm, norm_node *start, gl_wchar wc)
{
    if (start == nullptr) {
        if (norm == nullptr || norm->index == nullptr)
            return nullptr;
        start = norm->index[firstByte(wc)];
    }
    for (norm_node *n = start; n != nullptr && n->wc <= wc; n = n->sibling)
        if (n->wc == wc)
            return n;
    return nullptr;
}

int get_char_ratio(const gl_locale_obj *loc)
{
    gl_collation_load(loc);
    const double ratio = loc != nullptr ? std::ceil(loc->coll_char_ratio) : 1.0;
    return ratio >= 1.0 && ratio < 1024.0 ? static_cast<int>(ratio) : 1;
}

int maxlen_for_normalize(int n)
{
    const gl_locale_obj *loc = CheckRirEnv()->locale;
    gl_collation_load(loc);
    double ratio = loc != nullptr ? loc->coll_char_ratio : 1.0;
    if (!(ratio >= 1.0 && ratio < 1024.0))
        ratio = 1.0;
    return static_cast<int>(std::ceil(n * ratio + n));
}

} // extern "C"
