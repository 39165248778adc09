// lcocollate.cpp: the LC_COLLATE section of a locale object file: the collation table, the passes and
// their weight tables, collating elements and expansions, the per-byte candidate tables of the
// single-byte collation, and the normalisation lists that pattern matching uses (the strings a
// collation ignores, and each member of a class of equal-weighted strings mapped to one representative).

#include <cstring>
#include <map>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/services/extfunc.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::lco {
namespace {


// Returns count elements of zeroed memory, or nullptr. Callers lean on the zeroes: pointers not
// filled yet read as null when a read stops half way, and arrays made one entry longer than needed
// end in a null entry.
template <typename T> T *newZeroed(size_t count)
{
    auto *p = static_cast<T *>(_gl_alloc_ptr(sizeof(T) * count));
    if (p != nullptr)
        std::memset(static_cast<void *>(p), 0, sizeof(T) * count);
    return p;
}

// Copies the 16-bit weight row out of a table element with memcpy, since the untyped pointer
// promises no alignment. The row is only a safe index into rows_ and weights once
// readCollateTables has checked the table against max_row.
uint16_t rowOf(const gl_multi_table *table, const void *element)
{
    uint16_t row;
    std::memcpy(&row, element, sizeof row);
    (void)table;
    return row;
}

// Reads k characters into a new array; false with the error set.
bool readChars(FILE *file, gl_locale_obj *loc, unsigned k, gl_wchar **chars)
{
    *chars = newZeroed<gl_wchar>(k);
    if (*chars == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return false;
    }
    // The array already hangs on the object through chars, so a failure in this loop leaves it
    // there and frees nothing here.
    for (unsigned i = 0; i < k; ++i) {
        if (!readWideChar(file, &(*chars)[i])) {
            setError(loc, kErrMalformed);
            return false;
        }
    }
    // Keeps the largest character count seen over all elements and expansions: counts of 2, 3 and
    // 2 raise a ratio of 1 to 3.
    if (k > loc->coll_char_ratio)
        loc->coll_char_ratio = k;
    return true;
}

// The count is one hexadecimal digit, and 0 is refused, so an element or expansion that was read
// whole has a chars[0]. The range is tested only after a successful read, when *k holds a value.
bool readCount(FILE *file, unsigned *k) { return readHexAfterSpace(file, 1, k) && *k >= 1 && *k <= GL_LCO_ELEM_CHARS_MAX; }

// Reads the collating elements, each as count, weight row, then characters. loc->max_row must be
// set before the call, because each row is checked against it.
bool readElements(FILE *file, gl_locale_obj *loc, int count)
{
    if (count == 0)
        return true;
    if ((loc->elements = newZeroed<gl_coll_element>(static_cast<size_t>(count))) == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return false;
    }
    // Set before the loop, so that after a failure the count still covers the whole zeroed array;
    // entries not reached have null chars.
    loc->elem_count = count;
    for (int i = 0; i < count; ++i) {
        unsigned k = 0;
        unsigned row = 0;
        if (!readCount(file, &k) || !readHex(file, 4, &row) || static_cast<int>(row) > loc->max_row) {
            setError(loc, kErrMalformed);
            return false;
        }
        loc->elements[i].row = static_cast<uint16_t>(row);
        loc->elements[i].count = k;
        if (!readChars(file, loc, k, &loc->elements[i].chars))
            return false;
    }
    return true;
}

// Reads the expansions in the order by which weights name them: the low 14 bits of an expansion
// weight index this array. Unlike elements they carry no row of their own.
bool readExpansions(FILE *file, gl_locale_obj *loc, int count)
{
    if (count == 0)
        return true;
    if ((loc->expansions = newZeroed<gl_coll_expansion>(static_cast<size_t>(count))) == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return false;
    }
    loc->exp_count = count;
    for (int i = 0; i < count; ++i) {
        unsigned k = 0;
        if (!readCount(file, &k)) {
            setError(loc, kErrMalformed);
            return false;
        }
        loc->expansions[i].count = k;
        if (!readChars(file, loc, k, &loc->expansions[i].chars))
            return false;
    }
    return true;
}

// The rows of a collation sorted into ignored rows and classes of rows with equal weights, and the
// strings that belong to them.
class NormalisationLists {
public:
    // The weights, expansions and max_row of loc must be complete by now: rows_ gets one entry for
    // each row from 0 to max_row and is never resized.
    explicit NormalisationLists(gl_locale_obj *loc) : loc_(loc), rows_(static_cast<size_t>(loc->max_row) + 1) {}

    // Classifies the rows first, and walks the collation table only if some row is ignored or in a
    // class. Without such a row both lists of the object stay as they were.
    bool build()
    {
        classify();
        bool anyIgnored = false;
        for (const Row &r : rows_)
            anyIgnored = anyIgnored || r.ignored;
        if (!anyIgnored && classes_.empty())
            return true;
        return collect() && store();
    }

private:
    // A row is either ignored or in a class, never both; cls is an index into classes_, and -1
    // stands for no class.
    struct Row {
        bool ignored = false;
        int cls = -1;
    };

    // The weights of a row in every pass, as the bytes of a key.
    void weightsOf(int row, std::u16string &w) const
    {
        w.clear();
        for (int p = 0; p < loc_->pass_count; ++p)
            w.push_back(static_cast<char16_t>(loc_->weights[p][row]));
    }

    // Groups rows by using their weights over all passes as a map key. If rows 5 and 9 both weigh
    // {0x20, 0x07}, row 5 enters the map, row 9 finds it, and both get a new class; a later row 12
    // with the same weights joins that class through row 5.
    void classify()
    {
        std::unordered_map<std::u16string, int> firstWithWeights;
        firstWithWeights.reserve(rows_.size());
        std::u16string w;
        for (int r = 0; r <= loc_->max_row; ++r) {
            weightsOf(r, w);
            bool allIgnore = !w.empty();
            bool tiebreak = false;
            for (char16_t v : w) {
                allIgnore = allIgnore && v == GL_LCO_WEIGHT_IGNORE;
                tiebreak = tiebreak || (v & GL_LCO_WEIGHT_TIEBREAK) != 0;
            }
            // Ignored rows leave before the map is touched, so they can't become the first row of
            // a class.
            if (allIgnore) {
                rows_[r].ignored = true;
                continue;
            }
            const auto [it, inserted] = firstWithWeights.emplace(w, r);
            // Rows with the tie-break bit are kept apart although their weights match, since the
            // character itself still decides between them.
            if (!inserted && !tiebreak && r > 0) {
                const int s = it->second;
                if (rows_[s].cls < 0) {
                    rows_[s].cls = static_cast<int>(classes_.size());
                    classes_.emplace_back();
                }
                rows_[r].cls = rows_[s].cls;
            }
            // A row whose weight is the same expansion in every pass sorts just like that
            // expansion's string, so the string joins the row's class. With 0x4003 in each pass,
            // expansion 3 is recorded for the row. Only the first such row is recorded, and it
            // gets a class of its own if it has none yet.
            if (!w.empty() && (w[0] & GL_LCO_WEIGHT_EXPANSION) != 0) {
                bool same = true;
                for (char16_t v : w)
                    same = same && v == w[0];
                const int expansion = static_cast<int>(w[0] & GL_LCO_WEIGHT_INDEX_MASK);
                if (same && expansionRow_.emplace(expansion, r).second) {
                    expansionOrder_.push_back(expansion);
                    if (rows_[r].cls < 0) {
                        rows_[r].cls = static_cast<int>(classes_.size());
                        classes_.emplace_back();
                    }
                }
            }
        }
    }

    // Turns characters into the bytes of the locale's code set and appends them. It fails, with
    // the error word set by _gl_sl_wctomb, when the collation table lacks a character.
    bool appendChars(std::string &out, const gl_wchar *chars, uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i) {
            unsigned char bytes[4];
            const int n = _gl_sl_wctomb(loc_, bytes, chars[i]);
            if (n < 0)
                return false;
            out.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
        }
        return true;
    }

    // Files a string under its row's list and drops it if the row is neither ignored nor in a
    // class. The order of calls matters: store takes the last string of a class as its
    // representative.
    void save(const std::string &text, int row)
    {
        if (row < 0 || row > loc_->max_row)
            return;
        if (rows_[row].ignored)
            ignored_.push_back(text);
        else if (rows_[row].cls >= 0)
            classes_[rows_[row].cls].push_back(text);
    }

    // Gathers the strings in a fixed order: collating elements, expansions, then the table's own
    // sequences in byte order. So a class that holds any table sequence is represented by the
    // highest of them, not by an element or expansion.
    bool collect()
    {
        for (int i = 0; i < loc_->elem_count; ++i) {
            std::string text;
            if (!appendChars(text, loc_->elements[i].chars, loc_->elements[i].count))
                return false;
            save(text, loc_->elements[i].row);
        }
        // The index needs no check here, as readCollateTables has refused weights that name an
        // expansion beyond those read.
        for (int expansion : expansionOrder_) {
            std::string text;
            if (!appendChars(text, loc_->expansions[expansion].chars, loc_->expansions[expansion].count))
                return false;
            save(text, expansionRow_[expansion]);
        }
        unsigned char prefix[GL_LCO_KEY_MAX];
        saveSequences(&loc_->coll_multi->root, prefix, 0);
        return true;
    }

    bool kept(int row) const { return row >= 0 && row <= loc_->max_row && (rows_[row].ignored || rows_[row].cls >= 0); }

    // Saves every complete sequence of the collation table whose row is kept, depth first in increasing
    // byte order. A UTF-8 table holds about a million sequences in a few thousand nodes whose arrays are
    // shared, and few rows are kept: a node whose own complete bytes keep nothing (known once per pair of
    // arrays) is passed through to its children without looking at its bytes one by one.
    void saveSequences(const gl_multi_node *node, unsigned char *prefix, int length)
    {
        // A node without a flags array has no entries to visit, and the helpers below read that
        // array.
        if (node->flags == nullptr)
            return;
        const gl_multi_table *table = loc_->coll_multi;
        const bool any = keepsAny(node);
        const unsigned char *flags = gl::multi::flagsOf(node);
        const std::vector<unsigned char> &more = continuingBytes(flags);
        if (!any) {
            // The length test stops the descent at keys of GL_LCO_KEY_MAX bytes, so prefix[length]
            // stays inside the caller's four-byte buffer even if a table goes deeper.
            for (size_t i = 0; i < more.size() && length + 1 < GL_LCO_KEY_MAX; ++i) {
                prefix[length] = more[i];
                saveSequences(gl::multi::childOf(node, more[i]), prefix, length + 1);
            }
            return;
        }
        for (int b = 0; b < 256; ++b) {
            const int flag = flags[b];
            prefix[length] = static_cast<unsigned char>(b);
            if (flag == GL_MULTI_COMPLETE) {
                const int row = rowOf(table, elementOf(node, b));
                if (kept(row))
                    save(std::string(reinterpret_cast<const char *>(prefix), static_cast<size_t>(length) + 1), row);
            } else if (flag == GL_MULTI_MORE && length + 1 < GL_LCO_KEY_MAX) {
                saveSequences(gl::multi::childOf(node, static_cast<unsigned char>(b)), prefix, length + 1);
            }
        }
    }

    const unsigned char *elementOf(const gl_multi_node *node, int b) const
    {
        // Element b lies b << stride_shift bytes into the data array: with a shift of 1, byte 0x41
        // is at offset 130. A node without data gives every byte the table's default element.
        const gl_multi_table *table = loc_->coll_multi;
        return node->data != nullptr ? gl::multi::dataOf(node) + (static_cast<size_t>(b) << table->stride_shift)
                                     : table->default_element;
    }

    // Tells whether some complete byte of the node has a kept row. The answer depends only on the
    // two arrays, so it is remembered by their addresses, which holds as long as the table and the
    // rows' classes don't change.
    bool keepsAny(const gl_multi_node *node)
    {
        const auto key = std::make_pair(gl::multi::flagsOf(node), gl::multi::dataOf(node));
        if (const auto found = keepsAny_.find(key); found != keepsAny_.end())
            return found->second;
        bool any = false;
        for (int b = 0; b < 256 && !any; ++b)
            any = gl::multi::flagsOf(node)[b] == GL_MULTI_COMPLETE && kept(rowOf(loc_->coll_multi, elementOf(node, b)));
        keepsAny_.emplace(key, any);
        return any;
    }

    // Lists, in increasing order, the bytes that lead on to a child node, built once per flags
    // array. saveSequences keeps the returned reference while its recursion adds entries; that
    // works because an unordered_map never moves its elements on a rehash.
    const std::vector<unsigned char> &continuingBytes(const unsigned char *flags)
    {
        auto [it, inserted] = continuing_.try_emplace(flags);
        if (inserted) {
            for (int b = 0; b < 256; ++b) {
                if (flags[b] == GL_MULTI_MORE)
                    it->second.push_back(static_cast<unsigned char>(b));
            }
        }
        return it->second;
    }

    // Hands the lists over to the object as owned strings. Each array has one zeroed entry beyond
    // the last, which marks its end.
    bool store()
    {
        if (!ignored_.empty()) {
            loc_->coll_ignore_strings = newZeroed<char *>(ignored_.size() + 1);
            if (loc_->coll_ignore_strings == nullptr)
                return noMemory();
            for (size_t i = 0; i < ignored_.size(); ++i) {
                if ((loc_->coll_ignore_strings[i] = newOwnedString(ignored_[i].data(), ignored_[i].size())) == nullptr)
                    return noMemory();
            }
        }
        // A class of n strings gives n - 1 pairs, one for each member but the representative:
        // classes of 3, 1 and 2 strings make 2 + 0 + 1 = 3 pairs.
        size_t pairs = 0;
        for (const auto &c : classes_)
            pairs += c.size() >= 2 ? c.size() - 1 : 0;
        if (pairs == 0)
            return true;
        loc_->coll_equiv_pairs = newZeroed<gl_equiv_pair>(pairs + 1);
        if (loc_->coll_equiv_pairs == nullptr)
            return noMemory();
        size_t next = 0;
        for (const auto &c : classes_) {
            if (c.size() < 2)
                continue;
            // One copy of the representative is shared by all pairs of the class, so code that
            // frees the pairs must release it once, not once per pair.
            char *to = newOwnedString(c.back().data(), c.back().size());
            if (to == nullptr)
                return noMemory();
            for (size_t i = 0; i + 1 < c.size(); ++i) {
                char *from = newOwnedString(c[i].data(), c[i].size());
                if (from == nullptr) {
                    // Before the first pair is stored nothing else points to the representative,
                    // so it is freed here; from then on the object's array holds it.
                    if (i == 0)
                        _gl_free_ptr(to);
                    return noMemory();
                }
                loc_->coll_equiv_pairs[next++] = gl_equiv_pair{from, to};
            }
        }
        return true;
    }

    bool noMemory()
    {
        setError(loc_, GL_ERR_NOMEM);
        return false;
    }

    gl_locale_obj *loc_;
    std::vector<Row> rows_;
    // Strings by class number, in the order saved; the last one is the representative.
    std::vector<std::vector<std::string>> classes_;
    std::vector<std::string> ignored_;
    // Expansion index to the first row that stands for it.
    std::map<int, int> expansionRow_;
    // The same expansions in the order their rows were met, which is the order collect saves them
    // in.
    std::vector<int> expansionOrder_;
    std::map<std::pair<const unsigned char *, const unsigned char *>, bool> keepsAny_;
    std::unordered_map<const unsigned char *, std::vector<unsigned char>> continuing_;
};

// Builds the per-byte tables from the finished weights, expansions and elements. It returns false
// only when memory runs out and leaves the error word to the caller.
bool setCandidates(gl_locale_obj *loc)
{
    for (int p = 0; p < loc->pass_count; ++p) {
        loc->exp_candidates[p] = newZeroed<gl_coll_expansion *>(256);
        if (loc->exp_candidates[p] == nullptr)
            return false;
    }
    int scratch = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const void *element = _gl_retrieve_wchar_multi_nl(&scratch, b, loc->coll_multi);
        // A byte that is no complete key by itself, such as the lead byte of a longer character,
        // has no row and keeps null candidates.
        if (element == nullptr)
            continue;
        const uint16_t row = rowOf(loc->coll_multi, element);
        for (int p = 0; p < loc->pass_count; ++p) {
            const uint16_t w = loc->weights[p][row];
            // The entry points into loc->expansions and owns nothing: weight 0x4003 in pass p
            // makes exp_candidates[p][b] the address of expansion 3.
            if (w & GL_LCO_WEIGHT_EXPANSION)
                loc->exp_candidates[p][b] = &loc->expansions[w & GL_LCO_WEIGHT_INDEX_MASK];
        }
    }
    *_gl_ext_errno(loc) = 0;
    if (loc->elem_count > 0) {
        loc->elem_candidates = newZeroed<int32_t>(256);
        if (loc->elem_candidates == nullptr)
            return false;
        for (int i = 0; i < loc->elem_count; ++i) {
            // Marks the first character of each element, so a zero entry means no element starts
            // with that byte. First characters of 256 and above have no slot and are passed over.
            if (loc->elements[i].chars[0] < 256)
                loc->elem_candidates[loc->elements[i].chars[0]] = 1;
        }
    }
    return true;
}

} // namespace
} // namespace gl::lco

using namespace gl::lco;

extern "C" {

// Unpacks a character into its bytes, big-endian, and returns their number, or -1 with the error
// word set. buf needs room for 4 bytes and is written only on success.
int _gl_sl_wctomb(gl_locale_obj *loc, unsigned char *buf, gl_wchar wc)
{
    // Starts from the table's shortest key and grows to the bytes wc needs: with a minimum of 1,
    // 0x41 takes one byte and 0xE282AC three. With a minimum of 2, 0x41 becomes 00 41.
    int n = _gl_multi_min_length(loc->coll_multi);
    if (wc > 0xFF && n < 2)
        n = 2;
    if (wc > 0xFFFF && n < 3)
        n = 3;
    if (wc > 0xFFFFFF)
        n = 4;
    if (n >= 1 && n <= 4) {
        unsigned char key[4];
        // For 0xE282AC and n = 3 the shifts are 16, 8 and 0, giving E2 82 AC.
        for (int i = 0; i < n; ++i)
            key[i] = static_cast<unsigned char>(wc >> (8 * (n - 1 - i)));
        gl_multi_key desc{n, {key[0], key[1], key[2], key[3]}};
        // The length is only derived from the value, so the lookup decides whether the code set
        // really has such a character.
        if (_gl_retrieve_desc_multi(&desc, loc->coll_multi) != nullptr) {
            std::memcpy(buf, key, static_cast<size_t>(n));
            return n;
        }
    }
    setError(loc, GL_ERR_INVALID_CHAR);
    return -1;
}

// Reads the whole section at once. The Thai rule counts as success without any tables, and an
// unknown first line as failure.
int read_collate(FILE *file, gl_locale_obj *loc)
{
    const int kind = readCollateKind(file, loc);
    if (kind != 1)
        return kind == 2 ? 0 : -1;
    return readCollateTables(file, loc);
}

} // extern "C"

namespace gl::lco {

// Compares the line with its newline included, so a line that merely begins with one of the two
// words matches neither.
int readCollateKind(FILE *file, gl_locale_obj *loc)
{
    std::string line;
    readLine(file, GL_LCO_LINE_MAX, &line);
    if (line == GL_LCO_COLL_THAI) {
        loc->coll_type = 2;
        return 2;
    }
    if (line != GL_LCO_COLL_AS_SPECIFIED) {
        loc->coll_type = 0;
        return -1;
    }
    loc->coll_type = 1;
    return 1;
}

// Expects the file just after the section's first line. The steps build on each other: the header
// gives the limits for the elements, the weights are checked against the expansion count, and the
// lists and candidate tables are derived from all of these. A failure returns at once and leaves
// what was read on the object for the caller to release.
int readCollateTables(FILE *file, gl_locale_obj *loc)
{
    if (loc->coll_multi == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return -1;
    }
    if (_gl_fscanf_multi(file, loc->coll_multi, GL_LCO_KEY_MAX, gl_multi_get_u16) != 0) {
        setError(loc, _gl_multi_err(loc->coll_multi));
        return -1;
    }
    int header[6];
    for (int &value : header) {
        if (!readInt(file, &value)) {
            setError(loc, kErrMalformed);
            return -1;
        }
        // Needed after the sixth number too, because the pass flags that follow are read by
        // readHex, which skips no white space.
        _gl_skip_whitespace(file);
    }
    const auto [codepoint, maxRow, passes, elements, expansions, maxWeight] = header;
    // These limits guard every later index and allocation. The last test makes sure that no
    // element of the collation table names a row above maxRow, so later code can use a table row
    // as an index without checking it.
    if (maxRow < 0 || maxRow >= GL_LCO_ROWS_MAX || passes < 1 || passes > GL_LCO_PASSES_MAX || elements < 0 ||
        elements > GL_LCO_ELEMENTS_MAX || expansions < 0 || expansions > GL_LCO_EXPANSIONS_MAX || maxWeight < 0 ||
        maxWeight > 0xFFFF || !gl::multi::elementsAtMost(loc->coll_multi, static_cast<unsigned>(maxRow))) {
        setError(loc, kErrMalformed);
        return -1;
    }
    loc->coll_codepoint_order = codepoint;
    loc->max_row = maxRow;
    loc->max_weight = maxWeight;
    loc->pass_count = passes;
    for (int p = 0; p < passes; ++p) {
        unsigned flag = 0;
        // A pass runs forward (1) or backward (2); the engines know no other direction.
        if (!readHex(file, 4, &flag) || (flag != 1 && flag != 2)) {
            setError(loc, kErrMalformed);
            return -1;
        }
        loc->pass_flags[p] = static_cast<int32_t>(flag);
        // Not zeroed: the weight loop below fills every row of every pass before anything reads
        // them.
        loc->weights[p] = static_cast<uint16_t *>(_gl_alloc_ptr(sizeof(uint16_t) * (maxRow + 1)));
        if (loc->weights[p] == nullptr) {
            setError(loc, GL_ERR_NOMEM);
            return -1;
        }
    }
    if (!readElements(file, loc, elements) || !readExpansions(file, loc, expansions))
        return -1;
    FileChars chars = FileChars::forRun(file);
    // The weights come row by row, with all passes of a row together: with two passes, the fifth
    // number is the weight of row 2 in pass 0.
    for (int r = 0; r <= maxRow; ++r) {
        for (int p = 0; p < passes; ++p) {
            unsigned w = 0;
            // An expansion weight must name an expansion the section holds.
            if (!readHexAfterSpace(chars, 4, &w) ||
                ((w & GL_LCO_WEIGHT_EXPANSION) != 0 && static_cast<int>(w & GL_LCO_WEIGHT_INDEX_MASK) >= expansions)) {
                setError(loc, kErrMalformed);
                return -1;
            }
            loc->weights[p][r] = static_cast<uint16_t>(w);
        }
    }
    // A collation in code point order gets no normalisation lists. For the others this must come
    // after the weight loop, since the classes are made from the weights.
    if (codepoint != 1) {
        NormalisationLists lists(loc);
        if (!lists.build())
            return -1;
    }
    _gl_skip_whitespace(file);
    if (!setCandidates(loc)) {
        setError(loc, GL_ERR_NOMEM);
        return -1;
    }
    return 0;
}

} // namespace gl::lco
