// collate_sb.cpp: collation of single-byte strings straight from their bytes, pass by pass, with no wide
// conversion and no allocation. One variant per mix of the locale's features (expansions, collating
// elements, backward passes) keeps the common locales on the shortest loop.
//
// Unlike the general engine, a byte the collation table does not list weighs by the table's default row,
// a collating element breaks ties by its first byte, and where a byte both expands and starts an element
// the expansion wins.

#include <cstring>

#include "zodado/codetables/codetable.h"
#include "zodado/collation/collate_internal.h"

using namespace gl::coll;

namespace {

enum Features { kPlain = 0, kExp = 1, kElem = 2 };

unsigned rowOfByte(const gl_locale_obj *loc, unsigned char b)
{
    const gl_multi_table *t = loc->coll_multi;
    uint16_t row = 0;
    if (t == nullptr)
        return 0;
    const unsigned char *slot = t->root.data != nullptr ? t->root.data + (static_cast<size_t>(b) << t->stride_shift)
                                                        : t->default_element;
    std::memcpy(&row, slot, sizeof row);
    return row;
}

// The weight word of a row in a pass; a row beyond the table, or a character of an expansion that
// would expand again, is passed over like an ignorable one.
unsigned wordOfRow(const gl_locale_obj *loc, const uint16_t *table, unsigned row)
{
    if (table == nullptr || row > static_cast<unsigned>(loc->max_row))
        return kIgnorable;
    const unsigned word = table[row];
    return (word & kExpands) != 0 ? kIgnorable : word;
}

// The expansion that a row's weight word in a pass names, or nullptr (no expansion, or an empty one,
// which is passed over).
const gl_coll_expansion *expansionOfRow(const gl_locale_obj *loc, const uint16_t *table, unsigned row)
{
    if (table == nullptr || row > static_cast<unsigned>(loc->max_row) || (table[row] & kExpands) == 0)
        return nullptr;
    const unsigned index = table[row] & kWeightMask;
    return index < static_cast<unsigned>(loc->exp_count) && loc->expansions[index].count > 0 ? &loc->expansions[index]
                                                                                               : nullptr;
}

struct Unit {
    unsigned word;
    unsigned char tie;
};

// A forward reading of one string in one pass.
template <int F> struct ForwardCursor {
    const gl_locale_obj *loc;
    int pass;
    const uint16_t *table;
    const unsigned char *p;
    const unsigned char *end; // nullptr: the string ends at its NUL
    const gl_coll_expansion *exp = nullptr;
    uint64_t exp_pos = 0;

    bool atEnd() const { return end != nullptr ? p >= end : *p == 0; }

    // The collating element that the bytes at p spell, or nullptr.
    const gl_coll_element *true_elem() const
    {
        for (int e = 0; e < loc->elem_count; ++e) {
            const gl_coll_element &el = loc->elements[e];
            if (end != nullptr && static_cast<uint64_t>(end - p) < el.count)
                continue;
            uint64_t i = 0;
            while (i < el.count && p[i] != 0 && el.chars[i] == p[i])
                ++i;
            if (i == el.count && el.count > 0)
                return &el;
        }
        return nullptr;
    }

    // The next unit whose weight word is not 1; false at the end.
    bool next(Unit *u)
    {
        for (;;) {
            unsigned row;
            unsigned char tie;
            if (exp != nullptr) {
                tie = static_cast<unsigned char>(exp->chars[exp_pos]);
                if (++exp_pos >= exp->count)
                    exp = nullptr;
                row = rowOfByte(loc, tie);
            } else {
                if (atEnd())
                    return false;
                tie = *p;
                const gl_coll_element *el = nullptr;
                if constexpr ((F & kExp) != 0) {
                    gl_coll_expansion *const *candidates = loc->exp_candidates[pass];
                    if (candidates != nullptr && candidates[tie] != nullptr) {
                        ++p;
                        if (candidates[tie]->count > 0) {
                            exp = candidates[tie];
                            exp_pos = 0;
                        }
                        continue;
                    }
                }
                if constexpr ((F & kElem) != 0) {
                    if (loc->elem_candidates != nullptr && loc->elem_candidates[tie] != 0)
                        el = true_elem();
                }
                if (el != nullptr) {
                    row = el->row;
                    p += el->count;
                    // An element's weight may be an expansion, which the byte candidates cannot name.
                    if constexpr ((F & kExp) != 0) {
                        if (const gl_coll_expansion *x = expansionOfRow(loc, table, row); x != nullptr) {
                            exp = x;
                            exp_pos = 0;
                            continue;
                        }
                    }
                } else {
                    row = rowOfByte(loc, tie);
                    ++p;
                }
            }
            const unsigned word = wordOfRow(loc, table, row);
            if (word != kIgnorable) {
                *u = {word, tie};
                return true;
            }
        }
    }
};

// A backward reading: from the last byte down to the first.
struct BackwardCursor {
    const gl_locale_obj *loc;
    const uint16_t *table;
    const unsigned char *first;
    const unsigned char *p; // one past the next byte

    bool next(Unit *u)
    {
        while (p > first) {
            const unsigned char b = *--p;
            const unsigned word = wordOfRow(loc, table, rowOfByte(loc, b));
            if (word != kIgnorable) {
                *u = {word, b};
                return true;
            }
        }
        return false;
    }
};

template <typename Cursor> int comparePass(Cursor &a, Cursor &b)
{
    for (;;) {
        Unit u1{};
        Unit u2{};
        const bool has1 = a.next(&u1);
        const bool has2 = b.next(&u2);
        if (!has1 || !has2)
            return has1 == has2 ? 0 : (has1 ? 1 : -1);
        const unsigned v1 = u1.word & kWeightMask;
        const unsigned v2 = u2.word & kWeightMask;
        if (v1 != v2)
            return v1 < v2 ? -1 : 1;
        if ((u1.word & kTieBreak) != 0 && u1.tie != u2.tie)
            return u1.tie > u2.tie ? 1 : -1;
    }
}

const unsigned char *endOf(const char *s, int len)
{
    return len == -1 ? nullptr : reinterpret_cast<const unsigned char *>(s) + (len > 0 ? len : 0);
}

int collate_sb_for_features(gl_locale_obj *loc, int pass, const char *s1, int len1, const char *s2, int len2,
                            int features)
{
    const auto *p1 = reinterpret_cast<const unsigned char *>(s1);
    const auto *p2 = reinterpret_cast<const unsigned char *>(s2);
    const uint16_t *table = loc->weights[pass];
    switch (features) {
    case kExp: {
        ForwardCursor<kExp> a{loc, pass, table, p1, endOf(s1, len1)};
        ForwardCursor<kExp> b{loc, pass, table, p2, endOf(s2, len2)};
        return comparePass(a, b);
    }
    case kElem: {
        ForwardCursor<kElem> a{loc, pass, table, p1, endOf(s1, len1)};
        ForwardCursor<kElem> b{loc, pass, table, p2, endOf(s2, len2)};
        return comparePass(a, b);
    }
    case kExp | kElem: {
        ForwardCursor<kExp | kElem> a{loc, pass, table, p1, endOf(s1, len1)};
        ForwardCursor<kExp | kElem> b{loc, pass, table, p2, endOf(s2, len2)};
        return comparePass(a, b);
    }
    default: {
        ForwardCursor<kPlain> a{loc, pass, table, p1, endOf(s1, len1)};
        ForwardCursor<kPlain> b{loc, pass, table, p2, endOf(s2, len2)};
        return comparePass(a, b);
    }
    }
}

int collate_sb_back(gl_locale_obj *loc, int pass, const char *s1, int len1, const char *s2, int len2)
{
    const auto *p1 = reinterpret_cast<const unsigned char *>(s1);
    const auto *p2 = reinterpret_cast<const unsigned char *>(s2);
    BackwardCursor a{loc, loc->weights[pass], p1, p1 + len1};
    BackwardCursor b{loc, loc->weights[pass], p2, p2 + len2};
    return comparePass(a, b);
}

int collateForward(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2, int features)
{
    if (refusedPair(loc, s1, len1, s2, len2))
        return 0;
    for (int pass = 0; pass < loc->pass_count; ++pass)
        if (const int r = collate_sb_for_features(loc, pass, s1, len1, s2, len2, features); r != 0)
            return r;
    return 0;
}

} // namespace

extern "C" {

int _tsn_gl_is_mbfscoll_exp(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    return collateForward(loc, s1, len1, s2, len2, kExp);
}

int _gl_is_mbscoll_exp(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _tsn_gl_is_mbfscoll_exp(loc, s1, -1, s2, -1);
}

int _tsn_gl_is_mbfscoll_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    return collateForward(loc, s1, len1, s2, len2, kElem);
}

int _gl_is_mbscoll_elem(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _tsn_gl_is_mbfscoll_elem(loc, s1, -1, s2, -1);
}

int _tsn_gl_is_mbfscoll_exp_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    return collateForward(loc, s1, len1, s2, len2, kExp | kElem);
}

int _gl_is_mbscoll_exp_elem(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _tsn_gl_is_mbfscoll_exp_elem(loc, s1, -1, s2, -1);
}

int _tsn_gl_is_mbfscoll_back(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    if (refusedPair(loc, s1, len1, s2, len2))
        return 0;
    if (len1 == -1) {
        len1 = static_cast<int>(std::strlen(s1));
        len2 = static_cast<int>(std::strlen(s2));
    }
    len1 = len1 > 0 ? len1 : 0;
    len2 = len2 > 0 ? len2 : 0;
    for (int pass = 0; pass < loc->pass_count; ++pass) {
        const int r = forwardPass(loc, pass) ? collate_sb_for_features(loc, pass, s1, len1, s2, len2, kPlain)
                                             : collate_sb_back(loc, pass, s1, len1, s2, len2);
        if (r != 0)
            return r;
    }
    return 0;
}

int _gl_is_mbscoll_back(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _tsn_gl_is_mbfscoll_back(loc, s1, -1, s2, -1);
}

} // extern "C"
