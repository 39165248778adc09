// collate_internal.h: what the collation files share: the error word, row lookups, pass directions,
// scratch buffers that live on the stack for short strings, and the conversions between a locale's
// multibyte text and its wide characters that the engine needs.
#ifndef TSN_ZODADO_COLLATE_INTERNAL_H
#define TSN_ZODADO_COLLATE_INTERNAL_H

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/collation/glcollate.h"
#include "zodado/glu/gluroute.h"
#include "zodado/services/libsvc.h"
#include "zodado/multibyte/mblead.h"

namespace gl::coll {

constexpr int kWeightMask = 0x3FFF;
constexpr int kExpands = 0x4000;
constexpr int kTieBreak = 0x8000;
constexpr int kIgnorable = 1;
constexpr int kMaxCharBytes = 4;

inline int &errorWord(const gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

inline bool forwardPass(const gl_locale_obj *loc, int pass) { return (loc->pass_flags[pass] & 1) != 0; }

// The element (the weight row) that the collation table keeps for a character, or nullptr when the table
// does not hold it: the table's key is the character's bytes, most significant first, at least as many as
// its shortest key. Inline, and leaving the error word alone, because every character of every comparison
// comes through here.
inline const unsigned char *rowElement(const gl_multi_table *table, gl_wchar c)
{
    if (table == nullptr)
        return nullptr;
    const int significant = c < 0x100 ? 1 : c < 0x10000 ? 2 : c < 0x1000000 ? 3 : 4;
    const int n = table->shortest > significant ? table->shortest : significant;
    if (n > 4)
        return nullptr;
    const auto walkDown = [&](auto walk) -> const unsigned char * {
        for (int i = n - 1;; --i) {
            const auto b = static_cast<unsigned char>(c >> (8 * i));
            const int flag = walk.flag(b);
            if (i == 0) {
                if (flag != GL_MULTI_COMPLETE)
                    return nullptr;
                const unsigned char *data = walk.data();
                return data != nullptr ? gl::multi::slotOf(table, data, b) : table->default_element;
            }
            if (flag != GL_MULTI_MORE || !walk.leadsOn())
                return nullptr;
            walk.down(b);
        }
    };
    if (table->flags_in_place != nullptr)
        return walkDown(gl::multi::TreeWalk<true>(table));
    return walkDown(gl::multi::TreeWalk<false>(table));
}

// The weight row of a character, false when the collation table does not hold it.
inline bool lookupRow(const gl_locale_obj *loc, gl_wchar c, uint16_t *row)
{
    const unsigned char *element = rowElement(loc->coll_multi, c);
    if (element == nullptr)
        return false;
    std::memcpy(row, element, sizeof *row);
    return true;
}

// The weight row of character c, whose n bytes are at p, through lead classes made with the collation
// table as the second tree (mblead.h): what lookupRow gives, most characters read without its checks.
inline bool rowByLead(const gl_locale_obj *loc, const gl::mb::LeadTable &leads, const unsigned char *p, int n, gl_wchar c,
                      uint16_t *row)
{
    const gl_multi_table *table = loc->coll_multi;
    const unsigned char *element = gl::mb::elementByLead(leads, table, p, n, [&] { return rowElement(table, c); });
    if (element == nullptr)
        return false;
    std::memcpy(row, element, sizeof *row);
    return true;
}

// The character at p read as gl::mb::stepByLead reads it (its length, or what the step gives for no
// character) and, for a character, its row as rowByLead finds it (known false when the table lacks it),
// in one branch on the first byte's kind.
inline int charAndRow(const gl_locale_obj *loc, const gl::mb::LeadTable &leads, const unsigned char *p, gl_wchar *c,
                      uint16_t *row, bool *known)
{
    const gl_multi_table *table = loc->coll_multi;
    const unsigned char *element = nullptr;
    const int n = gl::mb::stepWithElement(leads, loc->ctype_multi, table, p, c, &element,
                                          [&] { return rowElement(table, *c); });
    *known = element != nullptr;
    if (*known)
        std::memcpy(row, element, sizeof *row);
    return n;
}

// charAndRow of the character at p (not at the terminator) of a string that gl::mb::surelyValid passed,
// whose first four bytes are head (gl::mb::headOf), without a branch on the character's length.
inline int shapedCharAndRow(const gl_locale_obj *loc, const gl::mb::LeadTable &leads, const unsigned char *p,
                            uint32_t head, gl_wchar *c, uint16_t *row, bool *known)
{
    const gl_multi_table *table = loc->coll_multi;
    const unsigned char *element = nullptr;
    const int n =
        gl::mb::shapedStepWithElement(leads, table, p, head, c, &element, [&] { return rowElement(table, *c); });
    *known = element != nullptr;
    if (*known)
        std::memcpy(row, element, sizeof *row);
    return n;
}

// The weight row of a character; false (error 1) when the collation table does not hold it.
bool rowOf(const gl_locale_obj *loc, gl_wchar c, uint16_t *row);

// The collating elements of a locale by their first two characters (the second 0 for an element of one
// character), in table order within one key: built on first use and kept until the elements are freed, so
// that a position asks only the elements that can start there. Each thread remembers the last index it
// used; a generation count tells it when indexes were dropped.
// Filters of hashed keys let most positions, which start no element, pass without a search.
struct ElementIndex {
    std::vector<std::pair<uint64_t, int>> entries;
    std::bitset<8192> pairs;   // keys of elements of two or more characters
    std::bitset<8192> singles; // keys of elements of one character
    std::bitset<8192> firsts;  // first characters of all elements
    int longest = 0;           // characters of the longest element
};

inline uint64_t elementKey(gl_wchar first, gl_wchar second) { return static_cast<uint64_t>(first) << 32 | second; }

// The bit of a key in the filters.
inline size_t filterBit(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 51); }

inline size_t singleBitOf(gl_wchar first) { return filterBit(elementKey(first, 0)); }

inline bool mayStartWith(const ElementIndex &index, size_t singleBit) { return index.firsts[singleBit]; }

namespace elements {

// The index a thread asked about last.
struct LastIndex {
    const gl_coll_element *elements;
    const ElementIndex *index;
    unsigned generation;
};

// Moved whenever indexes are dropped.
extern std::atomic<unsigned> changes;
extern thread_local constinit LastIndex last;
// The index of elements other than the last asked about, remembered as the last.
const ElementIndex *remember(const gl_locale_obj *loc, unsigned generation);

} // namespace elements

// The index of a locale's elements, built on first use and kept until the elements are freed; nullptr
// without memory (then every element is tried at every position). Inline, because every comparison asks.
inline const ElementIndex *elementIndex(const gl_locale_obj *loc)
{
    const unsigned generation = elements::changes.load(std::memory_order_acquire);
    const elements::LastIndex &last = elements::last;
    if (last.elements != loc->elements || last.generation != generation || last.index == nullptr)
        return elements::remember(loc, generation);
    return last.index;
}
// Whether an element may start with first: false means surely none. Inline, because the walks ask it of
// almost every character.
inline bool mayStartElement(const ElementIndex &index, gl_wchar first) { return mayStartWith(index, singleBitOf(first)); }
// Whether an element may start with first followed by second (0 at the string's end): false means surely
// none, true asks firstElementAt.
bool mayStartElement(const ElementIndex &index, gl_wchar first, gl_wchar second);
// Characters of the longest element.
int longestElement(const ElementIndex &index);
// The first element, in table order, that s (len characters) spells from its start; -1 for none.
int firstElementAt(const gl_locale_obj *loc, const ElementIndex *index, const gl_wchar *s, int len);

// The comparison of two NUL-terminated multibyte strings (neither null), as _tsn_gl_im_mbfscoll gives it:
// most are decided in a walk of their first pass over their bytes, with the check of both strings fused
// in, the rest through their wide form.
int compareTerminated(gl_locale_obj *loc, const char *s1, const char *s2);

// The comparison through the wide form of both strings, once the arguments are accepted and the
// collation tables read.
int collateThroughWide(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);

// Whether the locale's installed conversion to wide gives what widen gives (each character's bytes
// packed into one value), so that the conversion may be done in widen's single walk: the library's own
// conversions, unless the plug-in serves LC_CTYPE and converts to Unicode instead.
inline bool ownConversion(const gl_locale_obj *loc, int bytes)
{
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbstoucs32) != nullptr)
        return false;
    if (bytes >= 0)
        return loc->mbfstowcfs_fp == nullptr || loc->mbfstowcfs_fp == _tsn_gl_im_mbfstowcfs ||
               loc->mbfstowcfs_fp == _tsn_gl_is_mbfstowcfs;
    return loc->mbstowcs_fp == nullptr || loc->mbstowcs_fp == _gl_im_mbstowcs || loc->mbstowcs_fp == _gl_is_mbstowcs;
}

// The sort key of len characters of a locale that collates by weight tables, when every character has a
// row within the tables (rows) and no collating element covers any: what gl_wcsxfrm writes for them.
int plainKey(gl_locale_obj *loc, const gl_wchar *chars, const uint32_t *rows, int len, char *out, int n);

// The sort key of a NUL-terminated multibyte string read from its bytes, into *key as gl_full_mbsxfrm
// gives it (the caller has seen that the locale's own conversion gives the wide form): false, with
// nothing changed, when the key must be made through the wide form.
bool keyFromBytes(gl_locale_obj *loc, const char *src, char *out, int n, int *key);

// A buffer of n elements: on the stack up to Inline elements, else allocated (ok() false without memory).
template <typename T, size_t Inline> class Scratch {
public:
    explicit Scratch(size_t n) { reset(n); }
    ~Scratch() { release(); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    // Room for n elements in place of the old; false without memory.
    bool reset(size_t n)
    {
        release();
        data_ = n <= Inline ? inline_ : static_cast<T *>(_gl_alloc_ptr(n * sizeof(T)));
        return data_ != nullptr;
    }
    bool ok() const { return data_ != nullptr; }
    T *get() { return data_; }

private:
    void release()
    {
        if (data_ != inline_)
            _gl_free_ptr(data_);
        data_ = inline_;
    }
    T inline_[Inline];
    T *data_ = inline_;
};

// Characters of a multibyte string of the locale's code set: the count, or -1 (error 1 or 7) at an
// invalid or cut-off character. bytes -1: up to the code set's terminator. The first capacity characters
// are stored in out, without a terminator.
int widen(gl_locale_obj *loc, const char *s, int bytes, gl_wchar *out, int capacity);
// Byte length of the string up to its terminator (the terminator's bytes not counted), as the string
// functions of the locale measure it; -1 at an invalid character.
int terminatedBytes(gl_locale_obj *loc, const char *s);
// The multibyte form of count wide characters, at most limit bytes written to out (bytes beyond the limit
// are counted, not written): the full byte count, or -1 (error 1) for a value without a multibyte form.
int narrow(gl_locale_obj *loc, const gl_wchar *w, int count, char *out, int limit);
// Length of a NUL-terminated wide string.
int wideLength(const gl_wchar *w);
// The arguments of a comparison that no comparison can take: a missing string (error 2), or one string
// counted and the other terminated (error 6 for mixed lengths). The comparison then answers 0.
bool refusedPair(gl_locale_obj *loc, const void *s1, int len1, const void *s2, int len2);

} // namespace gl::coll

#endif // TSN_ZODADO_COLLATE_INTERNAL_H
