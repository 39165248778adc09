// cvconvert.cpp: the converters. One loop, instantiated per way of reading a source character and writing
// its target bytes, serves the stateless converters; the stateful converter adds the shift states and
// their byte sequences. Every converter stops before the first character it cannot convert completely.

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "zodado/conversion/cv_internal.h"
#include "zodado/multibyte/mblead.h"
#include "zodado/services/extfunc.h"
#include "zodado/glu/glubridge.h"
#include "zodado/services/libsvc.h"

namespace gl::cv {

namespace {

constexpr const char *kLookupFailed = "Error in Translation.";
constexpr const char *kUnmapped = "Error in Translation (GL_EILSEQ)";
constexpr const char *kNoRoom = "Error in Translation (GL_E2BIG)";

// The width of the unit that ends a NUL-terminated input: the source's shortest character, so that a
// UCS-2, UTF-16 or UCS-4 text ends at its first all-zero code unit and not at a zero byte inside one.
int terminatorWidth(const gl_cv_desc *cv)
{
    return cv->source_min_len >= 1 && cv->source_min_len <= 4 ? cv->source_min_len : 1;
}

bool allZero(const unsigned char *bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// A NUL-terminated input counts up to its terminator, so that no character read runs past it.
int terminatedLength(const char *text, int width)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = 0;
    while (!allZero(p + n, width) && n < static_cast<size_t>(INT_MAX))
        n += static_cast<size_t>(width);
    n += static_cast<size_t>(width);
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The caller's positions and counts, copied in and stored back on every return.
class Cursor {
public:
    Cursor(const gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft)
        : in_(in), inleft_(inleft), out_(out), outleft_(outleft), unit(terminatorWidth(cv)),
          p(reinterpret_cast<const unsigned char *>(*in)),
          left(inleft != nullptr ? *inleft : terminatedLength(*in, unit)),
          o(out != nullptr ? reinterpret_cast<unsigned char *>(*out) : nullptr), room(*outleft),
          terminated(inleft == nullptr)
    {
    }

    // Stores the positions after the last complete character and hands back result.
    int finish(int result)
    {
        *in_ = reinterpret_cast<char *>(const_cast<unsigned char *>(p));
        if (inleft_ != nullptr)
            *inleft_ = left;
        if (out_ != nullptr)
            *out_ = reinterpret_cast<char *>(o);
        *outleft_ = room;
        return result;
    }

    // n is at most four: a character's target bytes or one byte sequence.
    void put(const unsigned char *bytes, int n)
    {
        if (o != nullptr) {
            for (int i = 0; i < n; ++i)
                o[i] = bytes[i];
            o += n;
        }
        room -= n;
    }

    bool atAscii() const { return static_cast<unsigned char>(p[0] - 1) < 0x7F && room > 0; }

    void consume(int n)
    {
        p += n;
        left -= n;
    }

    // Whether the character of length bytes at text ends a NUL-terminated input: its element says so, or
    // it is the all-zero unit itself, so that a file that forgets the terminator bit never makes a
    // converter read on.
    bool endsInput(unsigned char flags, const unsigned char *text, int length) const
    {
        return terminated && ((flags & GL_CV_TERMINATOR) != 0 || (length == unit && allZero(text, unit)));
    }

    // The same for the character just consumed.
    bool ended(unsigned char flags, int length) const { return endsInput(flags, p - length, length); }

    // Copies the longest run of bytes 0x01..0x7F that input and output both hold, eight at a time while
    // it can; the first byte is known to be one.
    void copyAscii()
    {
        const int limit = left < room ? left : room;
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHigh = 0x8080808080808080ULL;
        int n = 0;
        while (n + 8 <= limit) {
            uint64_t w;
            std::memcpy(&w, p + n, sizeof w);
            if (((w | ((w - kOnes) & ~w)) & kHigh) != 0)
                break;
            if (o != nullptr)
                std::memcpy(o + n, &w, sizeof w);
            n += 8;
        }
        for (; n < limit && static_cast<unsigned char>(p[n] - 1) < 0x7F; ++n) {
            if (o != nullptr)
                o[n] = p[n];
        }
        if (o != nullptr)
            o += n;
        room -= n;
        consume(n);
    }

    char **in_;
    int *inleft_;
    char **out_;
    int *outleft_;
    int unit;
    const unsigned char *p;
    int left;
    unsigned char *o;
    int room;
    bool terminated;
};

// The second level of a tree read in place, as addresses by first byte: its records hold their arrays as
// distances, which every character of two bytes would otherwise add up. The thread keeps it for the last
// two trees it converted with until any code table is freed or changed (which moves the generation of
// the lead classes, gl::mb::leads::changes), so that making it (one pass over the root) is paid once.
struct SecondLevel {
    const gl_multi_table *tree;
    unsigned generation;
    // The flags of the node under a first byte that leads on, or nullptr where the walk decides; and its
    // data (nullptr: the default element).
    const unsigned char *flags[256];
    const unsigned char *data[256];
};

constexpr int kSecondLevelsKept = 2;
thread_local SecondLevel secondLevels[kSecondLevelsKept];
thread_local int oldestSecondLevel;

// Making a second level is one pass over the root's 256 places: paid for a text this long, or found made
// by this thread before; a shorter text walks the tree as any tree read in place, so that converters used
// by turns, more of them than a thread keeps, do not make one at every call.
constexpr int kSecondLevelWorth = 4096;

const SecondLevel *secondLevelOf(const gl_multi_table *table, int textLength)
{
    const unsigned generation = gl::mb::leads::changes.load(std::memory_order_acquire);
    for (const SecondLevel &kept : secondLevels) {
        if (kept.tree == table && kept.generation == generation)
            return &kept;
    }
    if (textLength < kSecondLevelWorth)
        return nullptr;
    SecondLevel &level = secondLevels[oldestSecondLevel];
    oldestSecondLevel = (oldestSecondLevel + 1) % kSecondLevelsKept;
    const gl_multi_node *root = &table->root;
    const bool leadsOn = root->flags != nullptr && root->child_index != nullptr && root->children != nullptr;
    for (int b = 0; b < 256; ++b) {
        level.flags[b] = nullptr;
        level.data[b] = nullptr;
        if (!leadsOn || root->flags[b] != GL_MULTI_MORE)
            continue;
        const gl_multi_node *second = multi::childOf(root, static_cast<unsigned char>(b));
        level.flags[b] = second->flags != nullptr ? multi::flagsOf(second) : nullptr;
        level.data[b] = second->data != nullptr ? multi::dataOf(second) : nullptr;
    }
    level.tree = table;
    level.generation = generation;
    return &level;
}

// Reading a source character: through the byte tree, or as one table index per byte. The tree's walk is
// chosen by the kind of its nodes (multi::TreeWalk), asked once per call of the converter; a tree read in
// place reads a character of two bytes from its second level as addresses.
template <bool RecordsBelowRoot> struct TreeSource {
    TreeSource(const gl_multi_table *, int) {}
    const unsigned char *read(const gl_cv_desc *, const gl_multi_table *table, const Cursor &c, int *length,
                              int *error) const
    {
        return lookupThrough<RecordsBelowRoot>(table, c.p, c.left, length, error);
    }
};

template <> struct TreeSource<true> {
    TreeSource(const gl_multi_table *table, int textLength) : level(secondLevelOf(table, textLength)) {}
    const unsigned char *read(const gl_cv_desc *, const gl_multi_table *table, const Cursor &c, int *length,
                              int *error) const
    {
        // What the walk finds for a complete character of two bytes, without its steps.
        const unsigned char *flags = level != nullptr ? level->flags[c.p[0]] : nullptr;
        if (flags != nullptr && c.left >= 2 && flags[c.p[1]] == GL_MULTI_COMPLETE) {
            *length = 2;
            const unsigned char *data = level->data[c.p[0]];
            return data == nullptr ? table->default_element : multi::slotOf(table, data, c.p[1]);
        }
        return lookupThrough<true>(table, c.p, c.left, length, error);
    }
    const SecondLevel *level;
};

struct ByteSource {
    ByteSource(const gl_multi_table *, int) {}
    const unsigned char *read(const gl_cv_desc *, const gl_multi_table *table, const Cursor &c, int *length,
                              int *) const
    {
        *length = 1;
        if (table->root.data == nullptr)
            return table->default_element;
        return multi::slotOf(table, table->root.data, c.p[0]);
    }
};

// One 2- or 4-byte code unit in host (little-endian) order, looked up most significant byte first.
template <bool RecordsBelowRoot> struct LittleEndianSource {
    LittleEndianSource(const gl_multi_table *, int) {}
    const unsigned char *read(const gl_cv_desc *cv, const gl_multi_table *table, const Cursor &c, int *length,
                              int *error) const
    {
        const int width = cv->source_min_len;
        if (c.left < width) {
            *error = kErrCut;
            return nullptr;
        }
        unsigned char key[4];
        for (int i = 0; i < width; ++i)
            key[i] = c.p[width - 1 - i];
        int walked = 0;
        const unsigned char *element = lookupThrough<RecordsBelowRoot>(table, key, width, &walked, error);
        *length = width;
        return element;
    }
};

// Writing the target bytes of an element: as they stand, exactly one, or one code unit reversed.
struct PlainTarget {
    static int size(const gl_cv_desc *, const unsigned char *element) { return element[0] & GL_CV_COUNT_MASK; }
    static void write(const gl_cv_desc *, Cursor &c, const unsigned char *element, int n) { c.put(element + 1, n); }
};

struct ByteTarget {
    static int size(const gl_cv_desc *, const unsigned char *) { return 1; }
    static void write(const gl_cv_desc *, Cursor &c, const unsigned char *element, int n) { c.put(element + 1, n); }
};

struct LittleEndianTarget {
    static int size(const gl_cv_desc *cv, const unsigned char *) { return cv->target_min_len; }
    static void write(const gl_cv_desc *, Cursor &c, const unsigned char *element, int n)
    {
        unsigned char unit[4];
        for (int i = 0; i < n; ++i)
            unit[i] = element[n - i];
        c.put(unit, n);
    }
};

template <typename Source, typename Target>
int convertStateless(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    Cursor c(cv, in, inleft, out, outleft);
    const gl_multi_table *table = cv->forward;
    const bool ascii = cv->ascii_same != 0;
    const Source source(table, c.left);
    while (c.left > 0) {
        if (ascii && c.atAscii()) {
            c.copyAscii();
            continue;
        }
        int length = 0;
        int error = 0;
        const unsigned char *element = source.read(cv, table, c, &length, &error);
        if (element == nullptr)
            return c.finish(fail(cv, error, kLookupFailed));
        const unsigned char flags = element[0];
        if (unmapped(flags))
            return c.finish(fail(cv, GL_ERR_INVALID_CHAR, kUnmapped));
        const int n = Target::size(cv, element);
        if (c.room < n)
            return c.finish(fail(cv, GL_ERR_OUTPUT_FULL, kNoRoom));
        Target::write(cv, c, element, n);
        c.consume(length);
        if ((flags & GL_CV_SUBSTITUTE) != 0 && substituted != nullptr)
            *substituted = 1;
        if (c.ended(flags, length))
            break;
    }
    return c.finish(0);
}

// Whether every byte 0x01..0x7F converts to itself, exactly and alone.
bool asciiSame(const gl_cv_desc *cv)
{
    if (cv->forward == nullptr || cv->source_stateful != 0 || cv->target_stateful != 0 ||
        cv->converter == convertLittleEndianSource || cv->converter == convertLittleEndianTarget)
        return false;
    for (int b = 1; b < 0x80; ++b) {
        const unsigned char key = static_cast<unsigned char>(b);
        int length = 0;
        int error = 0;
        const unsigned char *element = lookup(cv->forward, &key, 1, &length, &error);
        if (element == nullptr || (element[0] & ~GL_CV_TERMINATOR) != (GL_CV_MAPPED | 1) || element[1] != key)
            return false;
    }
    return true;
}

bool bothLengths(int min, int max, int value) { return min == value && max == value; }

bool fixedWide(int min, int max) { return bothLengths(min, max, 2) || bothLengths(min, max, 4); }

bool littleEndianHost()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Single-byte tables outlive their descriptors: whoever asked a descriptor for its table may read it after
// the descriptor is released. Each distinct table is therefore kept once for the life of the process; the
// number kept is bounded, and a table beyond the bound is not built, as when its memory cannot be had.
constexpr size_t kMaxKeptTables = 4096;
using ByteTable = std::array<unsigned char, 256>;

unsigned char *keptTable(const ByteTable &bytes)
{
    static std::mutex lock;
    static auto *kept = new std::set<ByteTable>(); // never released: tables handed out stay readable
    std::lock_guard<std::mutex> hold(lock);
    auto found = kept->find(bytes);
    if (found == kept->end()) {
        if (kept->size() >= kMaxKeptTables)
            return nullptr;
        try {
            found = kept->insert(bytes).first;
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return const_cast<unsigned char *>(found->data());
}

// Runs the single-byte converter over the byte values in order, each on its own, so that a byte without
// a mapping (which stays zero) does not end the filling: every byte the converter maps has its image.
unsigned char *buildByteTable(gl_cv_desc *cv)
{
    ByteTable table{};
    const int saved = cv->error;
    for (int b = 0; b < 256; ++b) {
        char value = static_cast<char>(b);
        char *in = &value;
        int inleft = 1;
        char *out = reinterpret_cast<char *>(&table[static_cast<size_t>(b)]);
        int outleft = 1;
        convertSingleByte(cv, &in, &inleft, &out, &outleft, nullptr);
    }
    cv->error = saved;
    return keptTable(table);
}

// Whether the descriptor's forward tree is read in place, so that its converter runs the loop of that kind.
bool forwardInPlace(const gl_cv_desc *cv) { return cv->forward != nullptr && cv->forward->flags_in_place != nullptr; }

} // namespace

int fail(gl_cv_desc *cv, int error, const char *message)
{
    if (message != nullptr)
        gl_message(message);
    if (!isFallback(cv))
        *_gl_ext_errno(cv) = error;
    return -1;
}

int convertMultibyte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    if (forwardInPlace(cv))
        return convertStateless<TreeSource<true>, PlainTarget>(cv, in, inleft, out, outleft, substituted);
    return convertStateless<TreeSource<false>, PlainTarget>(cv, in, inleft, out, outleft, substituted);
}

int convertSingleByte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    return convertStateless<ByteSource, ByteTarget>(cv, in, inleft, out, outleft, substituted);
}

int convertByteToMultibyte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    return convertStateless<ByteSource, PlainTarget>(cv, in, inleft, out, outleft, substituted);
}

int convertLittleEndianSource(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    if (forwardInPlace(cv))
        return convertStateless<LittleEndianSource<true>, PlainTarget>(cv, in, inleft, out, outleft, substituted);
    return convertStateless<LittleEndianSource<false>, PlainTarget>(cv, in, inleft, out, outleft, substituted);
}

int convertLittleEndianTarget(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    if (forwardInPlace(cv))
        return convertStateless<TreeSource<true>, LittleEndianTarget>(cv, in, inleft, out, outleft, substituted);
    return convertStateless<TreeSource<false>, LittleEndianTarget>(cv, in, inleft, out, outleft, substituted);
}

int convertStateful(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, char **out, int *outleft,
                    int *substituted)
{
    if (state->reset != 0) {
        state->source_shift = 0;
        state->target_shift = 0;
    }
    Cursor c(cv, in, inleft, out, outleft);
    const bool closes = state->end != 0;
    if (c.left == 0 && closes && state->target_shift != 0) {
        // Nothing left to convert, but the output still has to return to the initial state.
        if (c.room < cv->seq_len[1])
            return c.finish(fail(cv, GL_ERR_OUTPUT_FULL, kNoRoom));
        c.put(cv->seq[1], cv->seq_len[1]);
        state->target_shift = 0;
        return c.finish(0);
    }
    while (c.left > 0) {
        const gl_multi_table *table = state->source_shift != 0 && cv->shifted != nullptr ? cv->shifted : cv->forward;
        int length = 0;
        int error = 0;
        const unsigned char *element = lookup(table, c.p, c.left, &length, &error);
        if (element == nullptr)
            return c.finish(fail(cv, error, kLookupFailed));
        const unsigned char flags = element[0];
        if (unmapped(flags))
            return c.finish(fail(cv, GL_ERR_INVALID_CHAR, kUnmapped));
        const int targetShift = (flags & GL_CV_SHIFTED_OUT) != 0 ? 1 : 0;
        const unsigned char *prefix = nullptr;
        int prefixLength = 0;
        if (targetShift != state->target_shift) {
            prefix = cv->seq[targetShift != 0 ? 0 : 1];
            prefixLength = cv->seq_len[targetShift != 0 ? 0 : 1];
        }
        const bool last = c.terminated ? c.endsInput(flags, c.p, length) : c.left == length;
        const bool suffix = closes && targetShift != 0 && last;
        const int n = flags & GL_CV_COUNT_MASK;
        // A character that does not fit leaves the state as it was, so that the caller can resume with it.
        if (c.room < prefixLength + n + (suffix ? cv->seq_len[1] : 0))
            return c.finish(fail(cv, GL_ERR_OUTPUT_FULL, kNoRoom));
        c.put(prefix, prefixLength);
        c.put(element + 1, n);
        state->target_shift = targetShift;
        if (suffix) {
            c.put(cv->seq[1], cv->seq_len[1]);
            state->target_shift = 0;
        }
        if ((flags & GL_CV_TOGGLE_SOURCE) != 0)
            state->source_shift = state->source_shift != 0 ? 0 : 1;
        if ((flags & GL_CV_SUBSTITUTE) != 0 && substituted != nullptr)
            *substituted = 1;
        c.consume(length);
        if (c.ended(flags, length))
            break;
    }
    return c.finish(0);
}

int chooseConverter(gl_cv_desc *cv)
{
    cv->sb_table = nullptr;
    const bool stateless = cv->source_stateful == 0 && cv->target_stateful == 0;
    if (littleEndianHost() && cv->source_stateful == 0 && fixedWide(cv->source_min_len, cv->source_max_len)) {
        cv->converter = convertLittleEndianSource;
    } else if (littleEndianHost() && cv->target_stateful == 0 && fixedWide(cv->target_min_len, cv->target_max_len)) {
        cv->converter = convertLittleEndianTarget;
    } else if (stateless && cv->source_max_len == 1 && cv->target_max_len == 1) {
        cv->converter = convertSingleByte;
        if (cv->no_table == 0)
            cv->sb_table = buildByteTable(cv);
    } else if (stateless && cv->source_max_len == 1) {
        // One-byte keys make every byte a complete character, so the table's first level is the lookup.
        cv->converter = convertByteToMultibyte;
    } else {
        cv->converter = convertMultibyte;
    }
    cv->ascii_same = asciiSame(cv) ? 1 : 0;
    return 0;
}

} // namespace gl::cv

using namespace gl::cv;

extern "C" {

int gl_cv_terminated_len(const gl_cv_desc *cv, const char *text)
{
    if (text == nullptr)
        return -1;
    return terminatedLength(text, cv != nullptr ? terminatorWidth(cv) : 1);
}

int gl_cv_mconv(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, char **out, int *outleft,
                int *substituted)
{
    if (substituted != nullptr)
        *substituted = 0;
    if (cv == nullptr || in == nullptr || *in == nullptr || outleft == nullptr || (out != nullptr && *out == nullptr))
        return fail(cv, GL_ERR_NULL_ARG, nullptr);
    if (cv->glu_flag != 0) {
        if (fn_glu_cv_conv == nullptr)
            return fail(cv, kErrFile, nullptr);
        // The plug-in takes an explicit count: a NUL-terminated input is measured with its terminator.
        int measured = inleft == nullptr ? gl_cv_terminated_len(cv, *in) : 0;
        int16_t status = 0;
        const char *position = *in;
        // The plug-in reads the flag as a request to substitute (never made: 0) and reports in it.
        int substitution = 0;
        const int result = fn_glu_cv_conv(cv->glu_cv, state != nullptr ? state->end : 1, &position,
                                          inleft != nullptr ? inleft : &measured, out, outleft, &substitution,
                                          &status);
        if (substituted != nullptr)
            *substituted = substitution;
        *in = const_cast<char *>(position);
        if (status > 0)
            cv->error = status;
        return result;
    }
    if (cv->forward == nullptr || cv->converter == nullptr) {
        // A descriptor whose open failed keeps the reason it holds; the fallbacks are never written.
        if (cv->error == 0)
            cv->error = kErrFile;
        return -1;
    }
    if (cv->source_stateful == 0 && cv->target_stateful == 0)
        return cv->converter(cv, in, inleft, out, outleft, substituted);
    gl_cv_state fresh{1, 1, 0, 0};
    return convertStateful(cv, state != nullptr ? state : &fresh, in, inleft, out, outleft, substituted);
}

int gl_mconvlen(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, int *outleft, int *substituted)
{
    return gl_cv_mconv(cv, state, in, inleft, nullptr, outleft, substituted);
}

double gl_iconv_expansion(gl_cv_desc *cv)
{
    if (cv == nullptr)
        return 1.0;
    if (cv->glu_flag != 0) {
        if (fn_glu_iconv_expansion == nullptr)
            return 1.0;
        int16_t status = 0;
        const double factor = fn_glu_iconv_expansion(cv->glu_cv, &status);
        if (status > 0)
            cv->error = status;
        return factor;
    }
    return static_cast<double>(cv->expansion);
}

int gl_cv_outbuflen(gl_cv_desc *cv, int n)
{
    if (n <= 0)
        return 0;
    double factor = std::ceil(gl_iconv_expansion(cv));
    if (!(factor >= 1.0))
        factor = 1.0;
    const double room = static_cast<double>(n) * factor;
    return room >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(room);
}

} // extern "C"
