// collate.cpp: the weight-table collation engine over wide strings. Each pass reads the weights of both
// strings in its direction, skipping ignorable characters, delivering expansions in place of the
// character that expands and collating elements as one unit; the first pass that tells the strings apart
// decides. Sort keys write the same weights so that plain byte order equals this order.

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/glubridge.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"

using namespace gl::coll;

namespace {

// The collating element covering a character of a string (-1: none) and the character's place in it.
struct MapEntry {
    int element;
    int index;
};

// Does s (len characters left) begin with the element's characters?
bool gl_wcspre(const gl_wchar *s, int len, const gl_coll_element &e)
{
    if (static_cast<uint64_t>(len) < e.count)
        return false;
    for (uint64_t i = 0; i < e.count; ++i)
        if (s[i] != e.chars[i])
            return false;
    return true;
}

std::mutex indexLock;
std::unordered_map<const gl_coll_element *, std::unique_ptr<ElementIndex>> indexes;
const ElementIndex *buildIndex(const gl_locale_obj *loc)
{
    try {
        std::lock_guard<std::mutex> hold(indexLock);
        std::unique_ptr<ElementIndex> &slot = indexes[loc->elements];
        if (slot == nullptr) {
            auto index = std::make_unique<ElementIndex>();
            for (int e = 0; e < loc->elem_count; ++e) {
                const gl_coll_element &el = loc->elements[e];
                if (el.count == 0)
                    continue;
                const uint64_t key = elementKey(el.chars[0], el.count > 1 ? el.chars[1] : 0);
                index->entries.emplace_back(key, e);
                index->firsts.set(filterBit(elementKey(el.chars[0], 0)));
                index->longest = std::max(index->longest, static_cast<int>(el.count));
                (el.count > 1 ? index->pairs : index->singles).set(filterBit(key));
            }
            std::sort(index->entries.begin(), index->entries.end());
            slot = std::move(index);
        }
        return slot.get();
    } catch (const std::bad_alloc &) {
        return nullptr; // every element is tried at every position instead
    }
}

// The filters, asked with the bit of the key of a first character alone (singleBit) or of two: whether an
// element may start with that character, be that one character, or start with those two. False means
// surely none.
bool maySpellSingle(const ElementIndex &index, size_t singleBit) { return index.singles.test(singleBit); }

bool maySpellPair(const ElementIndex &index, gl_wchar first, gl_wchar second)
{
    return index.pairs.test(filterBit(elementKey(first, second)));
}

} // namespace

namespace gl::coll {

namespace elements {

std::atomic<unsigned> changes{0};
thread_local constinit LastIndex last{};

[[gnu::noinline]] const ElementIndex *remember(const gl_locale_obj *loc, unsigned generation)
{
    last.index = buildIndex(loc);
    last.elements = loc->elements;
    last.generation = generation;
    return last.index;
}

} // namespace elements

bool mayStartElement(const ElementIndex &index, gl_wchar first, gl_wchar second)
{
    return maySpellSingle(index, singleBitOf(first)) || (second != 0 && maySpellPair(index, first, second));
}

int longestElement(const ElementIndex &index) { return index.longest; }

} // namespace gl::coll

namespace {

// The first element of the index entries with this key that s spells, or -1.
int firstSpelled(const gl_locale_obj *loc, const ElementIndex &index, uint64_t key, const gl_wchar *s, int len)
{
    auto it = std::lower_bound(index.entries.begin(), index.entries.end(), std::make_pair(key, 0));
    for (; it != index.entries.end() && it->first == key; ++it)
        if (gl_wcspre(s, len, loc->elements[it->second]))
            return it->second;
    return -1;
}

} // namespace

namespace gl::coll {

int firstElementAt(const gl_locale_obj *loc, const ElementIndex *index, const gl_wchar *s, int len)
{
    if (index == nullptr) {
        for (int e = 0; e < loc->elem_count; ++e)
            if (loc->elements[e].count > 0 && gl_wcspre(s, len, loc->elements[e]))
                return e;
        return -1;
    }
    const size_t singleBit = singleBitOf(s[0]);
    if (!mayStartWith(*index, singleBit))
        return -1;
    const int single = maySpellSingle(*index, singleBit) ? firstSpelled(loc, *index, elementKey(s[0], 0), s, len) : -1;
    const int longer = len > 1 && maySpellPair(*index, s[0], s[1])
                           ? firstSpelled(loc, *index, elementKey(s[0], s[1]), s, len)
                           : -1;
    if (single < 0 || longer < 0)
        return single < 0 ? longer : single;
    return single < longer ? single : longer;
}

} // namespace gl::coll

namespace {

// One string as the passes read it: its characters, their rows (looked up once, on first use, so that
// later passes and a comparison decided early pay for no more than they read), and its position map,
// built left to right only as far as a pass has read; a backward pass starts at the end and so builds
// all of it. Short strings keep both on the stack.
class CollText {
public:
    static constexpr uint32_t kNoRow = 0xFFFFFFFFu;

    CollText(const gl_locale_obj *loc, const gl_wchar *s, int len)
        : loc_(loc), s_(s), len_(len), rows_(static_cast<size_t>(len)),
          map_(loc->elem_count > 0 ? static_cast<size_t>(len) : 0)
    {
    }
    CollText(const CollText &) = delete;
    CollText &operator=(const CollText &) = delete;

    bool ok() const { return rows_.ok() && map_.ok(); }
    int length() const { return len_; }
    gl_wchar charAt(int i) const { return s_[i]; }

    // The row of the character at i, or kNoRow when the collation table does not hold it.
    uint32_t rowAt(int i)
    {
        uint32_t *rows = rows_.get();
        for (; rowsKnown_ <= i; ++rowsKnown_) {
            uint16_t row = 0;
            rows[rowsKnown_] = lookupRow(loc_, s_[rowsKnown_], &row) ? row : kNoRow;
        }
        return rows[i];
    }

    // Whether every character has a row within the weight tables and no collating element covers any:
    // then each pass is the characters' own weights, read without the general state.
    bool plain()
    {
        if (len_ == 0)
            return true;
        for (int i = 0; i < len_; ++i)
            if (rowAt(i) > static_cast<uint32_t>(loc_->max_row) || loc_->max_row < 0 || elementAt(i) >= 0)
                return false;
        return true;
    }

    // The rows of all characters, once plain() has said yes.
    const uint32_t *rows() { return rows_.get(); }

    // The collating element that covers position i, or -1.
    int elementAt(int i)
    {
        if (loc_->elem_count <= 0)
            return -1;
        while (mapped_ <= i)
            mapNext();
        return map_.get()[i].element;
    }

private:
    // Maps the unit that starts at the scan position: the first element (in table order) that the
    // string spells from there, else the character alone.
    void mapNext()
    {
        if (!indexFetched_) {
            index_ = elementIndex(loc_);
            indexFetched_ = true;
        }
        MapEntry *map = map_.get();
        const int found = firstElementAt(loc_, index_, s_ + mapped_, len_ - mapped_);
        if (found < 0) {
            map[mapped_++] = {-1, 0};
            return;
        }
        for (int i = 0; i < static_cast<int>(loc_->elements[found].count); ++i)
            map[mapped_++] = {found, i};
    }

    const gl_locale_obj *loc_;
    const gl_wchar *s_;
    int len_;
    Scratch<uint32_t, 128> rows_;
    Scratch<MapEntry, 128> map_;
    int rowsKnown_ = 0;
    int mapped_ = 0;
    const ElementIndex *index_ = nullptr;
    bool indexFetched_ = false;
};


// The reading of one string in one pass.
struct CollState {
    CollText *text;
    int cur;  // next position
    int last; // last position in the direction of travel
    int dir;
    const uint16_t *table;
    bool ended;
    const gl_coll_expansion *exp; // being delivered, or nullptr
    int exp_index;
    int exp_step; // step of the unit that expanded, taken once the expansion is delivered
};

struct Weight {
    unsigned word;
    gl_wchar tie;
};

void init_coll_state(CollState *st, const gl_locale_obj *loc, CollText *text, int pass)
{
    const bool forward = forwardPass(loc, pass);
    const int len = text->length();
    st->text = text;
    st->dir = forward ? 1 : -1;
    st->cur = forward ? 0 : len - 1;
    st->last = forward ? len - 1 : 0;
    st->table = loc->weights[pass];
    st->ended = len <= 0;
    st->exp = nullptr;
    st->exp_index = 0;
    st->exp_step = 0;
}

bool passedLast(const CollState *st) { return st->dir > 0 ? st->cur > st->last : st->cur < st->last; }

// The weight word of a row; rows beyond the table end the string like an unknown character.
bool wordOf(const gl_locale_obj *loc, const CollState *st, uint16_t row, unsigned *word)
{
    if (st->table == nullptr || row > static_cast<unsigned>(loc->max_row)) {
        errorWord(loc) = GL_ERR_INVALID_CHAR;
        return false;
    }
    *word = st->table[row];
    return true;
}

Weight endString(CollState *st)
{
    st->ended = true;
    st->exp = nullptr;
    return {0, 0};
}

Weight next_weight_general(const gl_locale_obj *loc, CollState *st)
{
    for (;;) {
        if (st->ended)
            return {0, 0};
        uint16_t row = 0;
        gl_wchar tie = 0;
        int step = 1;
        bool fromExpansion = st->exp != nullptr;
        if (fromExpansion) {
            const gl_wchar c = st->exp->chars[st->exp_index];
            st->exp_index += st->dir;
            if (st->exp_index < 0 || st->exp_index >= static_cast<int>(st->exp->count))
                st->exp = nullptr;
            if (!rowOf(loc, c, &row))
                return endString(st);
            tie = c;
            step = st->exp_step;
        } else if (const int element = st->text->elementAt(st->cur); element >= 0) {
            const gl_coll_element &e = loc->elements[element];
            row = e.row;
            tie = 1;
            step = static_cast<int>(e.count);
        } else {
            tie = st->text->charAt(st->cur);
            const uint32_t known = st->text->rowAt(st->cur);
            if (known == CollText::kNoRow) {
                errorWord(loc) = GL_ERR_INVALID_CHAR;
                return endString(st);
            }
            row = static_cast<uint16_t>(known);
        }
        unsigned word = 0;
        if (!wordOf(loc, st, row, &word))
            return endString(st);
        if ((word & kExpands) != 0) {
            const unsigned index = word & kWeightMask;
            // A character delivered by an expansion does not expand again: it is passed over.
            if (!fromExpansion && index < static_cast<unsigned>(loc->exp_count) &&
                loc->expansions[index].count > 0) {
                st->exp = &loc->expansions[index];
                st->exp_index = st->dir > 0 ? 0 : static_cast<int>(st->exp->count) - 1;
                st->exp_step = step;
                continue;
            }
            word = kIgnorable;
        }
        if (st->exp == nullptr) {
            st->cur += step * st->dir;
            if (passedLast(st))
                st->ended = true;
        }
        if (word == kIgnorable) {
            if (st->ended)
                return {0, 0};
            continue;
        }
        return {word, tie};
    }
}

// The next weight of a pass: most units are one character that the table holds, covered by no element,
// with a weight word that neither expands nor is ignorable; they are read here, the rest by the general
// reading, which starts from the same place.
inline Weight next_weight(const gl_locale_obj *loc, CollState *st)
{
    if (!st->ended && st->exp == nullptr && st->table != nullptr) {
        CollText *text = st->text;
        const uint32_t row = text->rowAt(st->cur);
        if (row != CollText::kNoRow && row <= static_cast<uint32_t>(loc->max_row) && text->elementAt(st->cur) < 0) {
            const unsigned word = st->table[row];
            if ((word & kExpands) == 0 && word != kIgnorable) {
                const gl_wchar tie = text->charAt(st->cur);
                st->cur += st->dir;
                if (passedLast(st))
                    st->ended = true;
                return {word, tie};
            }
        }
    }
    return next_weight_general(loc, st);
}

int collate_pass(const gl_locale_obj *loc, CollState *a, CollState *b)
{
    for (;;) {
        const Weight w1 = next_weight(loc, a);
        const Weight w2 = next_weight(loc, b);
        if (w1.word == 0 && w2.word == 0 && (a->ended || b->ended)) {
            if (w1.tie == 0 && w2.tie != 0)
                return -1;
            if (w1.tie != 0 && w2.tie == 0)
                return 1;
            return 0;
        }
        const unsigned v1 = w1.word & kWeightMask;
        const unsigned v2 = w2.word & kWeightMask;
        if (v1 != v2)
            return v1 < v2 ? -1 : 1;
        if ((w1.word & kTieBreak) != 0 && w1.tie != w2.tie)
            return w1.tie < w2.tie ? -1 : 1;
    }
}

int collateWeights(gl_locale_obj *loc, const gl_wchar *s1, int len1, const gl_wchar *s2, int len2)
{
    CollText text1(loc, s1, len1);
    CollText text2(loc, s2, len2);
    if (!text1.ok() || !text2.ok()) {
        errorWord(loc) = GL_ERR_NOMEM;
        return 0;
    }
    for (int pass = 0; pass < loc->pass_count; ++pass) {
        CollState a;
        CollState b;
        init_coll_state(&a, loc, &text1, pass);
        init_coll_state(&b, loc, &text2, pass);
        if (const int r = collate_pass(loc, &a, &b); r != 0)
            return r;
    }
    return 0;
}

// The byte form of a wide string for the Thai rule: NUL-terminated in out (room for 4 bytes a character
// and the terminator); false when a character has no byte form.
bool thaiBytes(gl_locale_obj *loc, const gl_wchar *s, int len, char *out, int *bytes)
{
    *bytes = narrow(loc, s, len, out, kMaxCharBytes * len);
    if (*bytes < 0)
        return false;
    out[*bytes] = '\0';
    return true;
}

int collateThai(gl_locale_obj *loc, const gl_wchar *s1, int len1, const gl_wchar *s2, int len2)
{
    Scratch<char, 512> b1(static_cast<size_t>(kMaxCharBytes) * static_cast<size_t>(len1) + 1);
    Scratch<char, 512> b2(static_cast<size_t>(kMaxCharBytes) * static_cast<size_t>(len2) + 1);
    if (!b1.ok() || !b2.ok()) {
        errorWord(loc) = GL_ERR_NOMEM;
        return 0;
    }
    int n1 = 0;
    int n2 = 0;
    if (!thaiBytes(loc, s1, len1, b1.get(), &n1) || !thaiBytes(loc, s2, len2, b2.get(), &n2))
        return 0;
    return _tsn_gl_thaismoncoll(loc, b1.get(), n1, b2.get(), n2);
}

// Sort-key bytes, counted whether or not they fit.
class KeyWriter {
public:
    KeyWriter(char *out, int n) : out_(out), room_(n > 0 && out != nullptr ? n : 0) {}
    void byte(unsigned char b)
    {
        if (count_ < room_)
            out_[count_] = static_cast<char>(b);
        ++count_;
    }
    // v in k base-254 digits, each plus 2: bytes 0 and 1 stay free for the terminator and the pass
    // separator. Values below 2 share the smallest digit.
    void write_weight(uint32_t v, int k)
    {
        uint32_t digits = v >= 2 ? v - 2 : 0;
        if (count_ + k > room_) {
            for (int i = k - 1; i >= 0; --i, digits /= 254)
                if (count_ + i < room_)
                    out_[count_ + i] = static_cast<char>(digits % 254 + 2);
            count_ += k;
            return;
        }
        char *at = out_ + count_;
        count_ += k;
        // Most values, weights and characters of one or two bytes alike, are below 254 * 254: their
        // digits above the last two are 0.
        if (digits < 254u * 254u && k >= 2) {
            for (int i = 0; i < k - 2; ++i)
                at[i] = 2;
            const uint32_t high = digits / 254;
            at[k - 2] = static_cast<char>(high + 2);
            at[k - 1] = static_cast<char>(digits - high * 254 + 2);
            return;
        }
        for (int i = k - 1; i >= 0; --i) {
            const uint32_t quotient = digits / 254;
            at[i] = static_cast<char>(digits - quotient * 254 + 2);
            digits = quotient;
        }
    }
    // Digits of a value whose maximum is m: as many as m needs.
    static int digitsFor(uint32_t m) { return 1 + (m >= 254u) + (m >= 64516u) + (m >= 16387064u) + (m >= 4162314256u); }
    void finish()
    {
        if (count_ < room_)
            out_[count_] = '\0';
    }
    int count() const { return count_; }

private:
    char *out_;
    int room_;
    int count_ = 0;
};

// The weights of one pass over characters with rows, in the pass's direction: a weight of 0 ends the pass
// in a key. Digits is the weights' digit count when the caller knows it (1 or 2, which most tables
// need), else 0.
template <int Direction, int Digits>
void writePlainWeights(const uint16_t *table, const gl_wchar *chars, const uint32_t *rows, int len, int weightDigits,
                       int tieDigits, KeyWriter *key)
{
    const int digits = Digits != 0 ? Digits : weightDigits;
    for (int j = 0; j < len; ++j) {
        const int i = Direction > 0 ? j : len - 1 - j;
        const unsigned word = table[rows[i]];
        if (word == kIgnorable)
            continue;
        if (word == 0)
            break;
        if ((word & kTieBreak) == 0) {
            key->write_weight(word, digits);
        } else {
            key->write_weight(word & kWeightMask, digits);
            key->write_weight(chars[i], tieDigits);
        }
    }
}

template <int Direction>
void writePlainWeights(const uint16_t *table, const gl_wchar *chars, const uint32_t *rows, int len, int weightDigits,
                       int tieDigits, KeyWriter *key)
{
    if (weightDigits == 2)
        writePlainWeights<Direction, 2>(table, chars, rows, len, weightDigits, tieDigits, key);
    else
        writePlainWeights<Direction, 0>(table, chars, rows, len, weightDigits, tieDigits, key);
}

// The key of one pass over characters that all have rows within the weight tables and that no collating
// element covers, straight from their rows; false, with nothing written, when a character of the string
// expands in this pass, which the general reading handles.
bool writePlainPass(const gl_locale_obj *loc, const gl_wchar *chars, const uint32_t *rows, int len, int pass,
                    int weightDigits, int tieDigits, KeyWriter *key)
{
    const uint16_t *table = loc->weights[pass];
    if (table == nullptr)
        return false;
    for (int i = 0; i < len; ++i)
        if ((table[rows[i]] & kExpands) != 0)
            return false;
    if (forwardPass(loc, pass))
        writePlainWeights<1>(table, chars, rows, len, weightDigits, tieDigits, key);
    else
        writePlainWeights<-1>(table, chars, rows, len, weightDigits, tieDigits, key);
    return true;
}

// The key of one pass by the general reading.
void writeGeneralPass(const gl_locale_obj *loc, CollText *text, int pass, int weightDigits, int tieDigits, KeyWriter *key)
{
    CollState st;
    init_coll_state(&st, loc, text, pass);
    for (Weight w = next_weight(loc, &st); w.word != 0; w = next_weight(loc, &st)) {
        key->write_weight(w.word & ((w.word & kTieBreak) != 0 ? kWeightMask : 0xFFFF), weightDigits);
        if ((w.word & kTieBreak) != 0)
            key->write_weight(w.tie, tieDigits);
    }
}

// The same over characters read as a text of their own; false without memory for it.
[[gnu::noinline]] bool writeGeneralPass(const gl_locale_obj *loc, const gl_wchar *chars, int len, int pass,
                                        int weightDigits, int tieDigits, KeyWriter *key)
{
    CollText text(loc, chars, len);
    if (!text.ok())
        return false;
    writeGeneralPass(loc, &text, pass, weightDigits, tieDigits, key);
    return true;
}

uint32_t tieMaximum(const gl_locale_obj *loc)
{
    switch (gl_mb_loc_max(loc)) {
    case 1:
        return 0xFFu;
    case 2:
        return 0xFFFFu;
    case 3:
        return 0xFFFFFFu;
    case 4:
        return 0xFFFFFFFFu;
    default:
        return 0;
    }
}

// The key of len characters: the passes written from the rows where plainRows holds them (when no
// collating element covers any character and every one has a row within the weight tables) and no
// character of the pass expands, the rest by the general reading of text, or, when the caller has none,
// of a text made over the characters for the pass.
int writeKey(gl_locale_obj *loc, const gl_wchar *chars, int len, const uint32_t *plainRows, CollText *text, char *out,
             int n)
{
    const int weightDigits = KeyWriter::digitsFor(static_cast<uint32_t>(loc->max_weight));
    const int tieDigits = KeyWriter::digitsFor(tieMaximum(loc));
    KeyWriter key(out, n);
    for (int pass = 0; pass < loc->pass_count; ++pass) {
        if (pass > 0)
            key.byte(1);
        if (plainRows != nullptr && writePlainPass(loc, chars, plainRows, len, pass, weightDigits, tieDigits, &key))
            continue;
        if (text != nullptr) {
            writeGeneralPass(loc, text, pass, weightDigits, tieDigits, &key);
        } else if (!writeGeneralPass(loc, chars, len, pass, weightDigits, tieDigits, &key)) {
            errorWord(loc) = GL_ERR_NOMEM;
            return -1;
        }
    }
    key.finish();
    return key.count();
}

int weightKey(gl_locale_obj *loc, char *out, const gl_wchar *src, int n)
{
    CollText text(loc, src, wideLength(src));
    if (!text.ok()) {
        errorWord(loc) = GL_ERR_NOMEM;
        return -1;
    }
    return writeKey(loc, src, text.length(), text.plain() ? text.rows() : nullptr, &text, out, n);
}

int codepointKey(gl_locale_obj *loc, char *out, const gl_wchar *src, int n)
{
    // The key's length is the whole string's; what is written holds whole characters only, and the
    // terminator when it fits.
    const int total = narrow(loc, src, wideLength(src), nullptr, 0);
    if (total < 0 || out == nullptr || n <= 0)
        return total;
    return gl_full_wcstombs(loc, out, src, n) < 0 ? -1 : total;
}

int thaiKey(gl_locale_obj *loc, char *out, const gl_wchar *src, int n)
{
    const int len = wideLength(src);
    Scratch<char, 512> bytes(static_cast<size_t>(kMaxCharBytes) * static_cast<size_t>(len + 1));
    if (!bytes.ok()) {
        errorWord(loc) = GL_ERR_NOMEM;
        return -1;
    }
    int count = 0;
    if (!thaiBytes(loc, src, len, bytes.get(), &count))
        return -1;
    return _gl_thaismoxfrm(loc, out, bytes.get(), n);
}

} // namespace

namespace gl::coll {

bool rowOf(const gl_locale_obj *loc, gl_wchar c, uint16_t *row)
{
    if (lookupRow(loc, c, row))
        return true;
    errorWord(loc) = GL_ERR_INVALID_CHAR;
    return false;
}

int plainKey(gl_locale_obj *loc, const gl_wchar *chars, const uint32_t *rows, int len, char *out, int n)
{
    return writeKey(loc, chars, len, rows, nullptr, out, n);
}

int wideLength(const gl_wchar *w)
{
    int n = 0;
    while (w[n] != 0)
        ++n;
    return n;
}

} // namespace gl::coll

extern "C" {

void gl_forget_element_index(const gl_coll_element *elements)
{
    if (elements == nullptr)
        return;
    std::lock_guard<std::mutex> hold(indexLock);
    indexes.erase(elements);
    gl::coll::elements::changes.fetch_add(1, std::memory_order_release);
}


int _tsn_gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *s1, int len1, const gl_wchar *s2, int len2)
{
    if (void *handle = gl::glu::serving(loc, GL_LC_COLLATE, &fn_glu_ucs32coll))
        return gl::glu::call(loc, fn_glu_ucs32coll, handle, s1, len1, s2, len2);
    if (gl_collation_load(loc) != 0)
        return 0;
    if (s1 == nullptr || s2 == nullptr) {
        errorWord(loc) = GL_ERR_NULL_ARG;
        return 0;
    }
    if ((len1 == -1) != (len2 == -1)) {
        errorWord(loc) = GL_ERR_MIXED_LENGTHS;
        return 0;
    }
    if (len1 == -1) {
        len1 = wideLength(s1);
        len2 = wideLength(s2);
    }
    if (len1 < 0)
        len1 = 0;
    if (len2 < 0)
        len2 = 0;
    if (loc->coll_type == 2)
        return collateThai(loc, s1, len1, s2, len2);
    return collateWeights(loc, s1, len1, s2, len2);
}

int gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *a, const gl_wchar *b)
{
    return _tsn_gl_full_wcscoll(loc, a, -1, b, -1);
}

int gl_wcsxfrm(gl_locale_obj *loc, char *out, const gl_wchar *src, int n)
{
    if (void *handle = gl::glu::serving(loc, GL_LC_COLLATE, &fn_glu_ucs32xfrm))
        return gl::glu::call(loc, fn_glu_ucs32xfrm, handle, out, n, src);
    if (gl_collation_load(loc) != 0)
        return -1;
    if (src == nullptr) {
        errorWord(loc) = GL_ERR_NULL_ARG;
        return -1;
    }
    if (loc->codepoint_coll)
        return codepointKey(loc, out, src, n);
    if (loc->coll_type == 2)
        return thaiKey(loc, out, src, n);
    return weightKey(loc, out, src, n);
}

} // extern "C"
