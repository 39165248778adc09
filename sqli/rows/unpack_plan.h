// The unpacking plan of a row whose every column is built-in and goes into a host variable of its natural
// type, and the one pass that stores a row by it. The plan is made and kept by fetch_unpack.cpp; the pass
// is here so that a FETCH that takes the next row the same way as the one before (fetch.cpp) runs it in
// its own frame instead of behind another call.
#ifndef TSN_SQLI_UNPACK_PLAN_H
#define TSN_SQLI_UNPACK_PLAN_H

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decimal.h"
#include "errnums.h"
#include "genlib/numbers/decimal_packed.h"
#include "oslib/locale/localeenv.h"
#include "oslib/storedforms/byteorder.h"
#include "sqlhdr.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "value.h"

namespace sqplan {

// What a column or a row's delivery comes to.
constexpr int kOk = 0;
constexpr int kRecorded = 1;   // the error is in sqlca already
constexpr int kStalePlan = 2;  // a host item is not the one the plan was made for

// How a step stores its column. Chars and Other go through the general code of a column; the others are
// stored here. ShortChars is PlainChars whose copy and blanks the call-free pass stores itself.
enum class PlanKind : uint8_t { PlainChars, ShortChars, Chars, TwoBytes, FourBytes, Decimal, ShortDecimal, Other };

// The most bytes of a ShortChars value and of its blanks.
constexpr int32_t kShortCharsMost = 32;

// What a row's delivery comes to besides those above: the call-free pass met a value that needs a call.
constexpr int kNeedsCalls = 3;

// The passes of planned_row: the general way's, a row delivered alone, and a row delivered alone with no
// call (so that the caller's registers outlive it), which hands any value that needs one back.
enum class Pass { General, Alone, AloneCallFree };

// The field sizes of a DECIMAL or MONEY whose usual values are read as one word (ShortDecimal).
constexpr int32_t kShortDecimalLeast = 5;
constexpr int32_t kShortDecimalMost = 9;

// A CHAR or NCHAR field into a char or fixchar host, worked out from the column length, the host's type
// and length and the mode: what the general way does when no code-set conversion or DBAPICODE table is
// in force.
struct CharsCopy {
    int32_t copied;       // bytes of the value copied
    int32_t padded;       // blanks after them
    int16_t truncated;    // the indicator of a value cut to the host (0: it fits)
    bool terminated;      // a terminator follows the blanks
    int32_t terminator_at;  // where it goes (copied + padded), or -1 when it does not
    bool null_empties;    // a NULL value leaves an empty string
};

// An item's type and length read together: the first eight bytes of the item with the bytes between the
// two fields (padding) masked off, so that one compare tells whether both are the ones a plan was made for.
static_assert(offsetof(sqlvar_struct, sqltype) == 0 && offsetof(sqlvar_struct, sqllen) == 4,
              "the type and the length lead an item, in its first eight bytes");

// The bits of a field of the item's first eight bytes read as one word in the machine's byte order.
constexpr uint64_t field_bits(size_t offset, size_t size)
{
    const uint64_t ones = size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
    const size_t shift = std::endian::native == std::endian::little ? offset : 8 - offset - size;
    return ones << (8 * shift);
}

// A constant rather than a word worked out at start-up: a statement's check of its plan then loads nothing.
inline constexpr uint64_t kTypeAndLength =
    field_bits(offsetof(sqlvar_struct, sqltype), sizeof(sqlvar_struct::sqltype))
    | field_bits(offsetof(sqlvar_struct, sqllen), sizeof(sqlvar_struct::sqllen));
static_assert(std::endian::native != std::endian::little || kTypeAndLength == 0xFFFF'FFFF'0000'FFFF,
              "a two-byte type, two bytes of padding and a four-byte length");

inline uint64_t type_and_length(const sqlvar_struct &item, uint64_t mask = kTypeAndLength)
{
    uint64_t word;
    std::memcpy(&word, &item, sizeof word);
    return word & mask;
}

// One column of a plan: first what the row's delivery reads, then what the plan was made for.
struct PlanStep {
    PlanKind kind;
    int16_t hosttype;     // the host's type and length the step was made for
    int32_t hostlen;
    uint64_t host_key;    // both as type_and_length reads them
    int32_t offset;       // of the field in the row
    int32_t size;         // of the field
    int type;             // the column's type and length as the row lays it out
    int32_t collength;
    int ctype;            // the C type the value is stored as
    CharsCopy chars_copy; // how a PlainChars or ShortChars step copies
    char null_form[4];    // a TwoBytes or FourBytes host's NULL as rsetnull writes it
    // The column description the plan was made for: its type, flags and length.
    int16_t coltype;
    int16_t colflags;
    int32_t collength_key;
};

struct UnpackPlan {
    std::vector<PlanStep> steps;
    int count = 0;  // steps.size()
    const sqcoldesc *columns = nullptr;
    uint64_t serial = 0;  // of the columns' description, 0 when it has none
    const sqlvar_struct *items = nullptr;
    int64_t row_bytes = 0;
    int mode = 0;
    bool network_floats = false;
    bool usable = false;
    bool made = false;
    bool has_chars = false;
    mutable uint64_t plain_at = 0;  // RirEnvChanges() when the locale was last found converting nothing

    // The plan holds for these columns and item records: the same records and the same description (the
    // same serial; a description without one has each column's type, flags and length compared). Each
    // item's type and length are compared as its column is delivered (planned_row).
    bool holds_for(const sqcoldesc *cols, int n, const sqlvar_struct *hosts, bool floats, int upd_mode) const
    {
        if (!made || cols != columns || hosts != items || n != count || floats != network_floats || upd_mode != mode)
            return false;
        if (serial != 0 && cols[0].serial == serial)
            return true;
        const PlanStep *const made_for = steps.data();
        for (int i = 0; i < n; ++i) {
            const PlanStep &step = made_for[i];
            const sqcoldesc &col = cols[i];
            if (col.coltype != step.coltype || col.length != step.collength_key || col.flags != step.colflags)
                return false;
        }
        return true;
    }

    // Each item has the type and length the plan was made for.
    bool hosts_match(const sqlvar_struct *hosts) const
    {
        for (int i = 0; i < count; ++i) {
            const PlanStep &step = steps[static_cast<size_t>(i)];
            if (type_and_length(hosts[i]) != step.host_key)
                return false;
        }
        return true;
    }
};

// The plan by which the rows left in the cursor's buffer after a row delivered alone are delivered alone
// too while no other call comes between (the thread's plan): the rows are of the record's row size and
// all of them lie within the buffer. nullptr when they do not.
const UnpackPlan *plan_for_rows_left(const sqcursor *cursor);

// The stores of planned_row's kinds that go through the general code of a column (see planned_row), for
// a row delivered alone outside the unpacking code.
struct GeneralSteps {
    sqcursor *cursor;
    int mode;
    sqlitcb *block;
    int chars_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const;
    int other_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const;
};

// Whether character values are copied as they stand: no locale conversion and no DBAPICODE table in
// force. Either may change from one statement to the next; the plan notes the count of environment
// changes at which neither was found, so that only a change (DBAPICODE's moves it too) looks again.
bool plain_characters_found(const UnpackPlan &plan);
inline bool plain_characters(const UnpackPlan &plan)
{
    return plan.plain_at == RirEnvChanges() || plain_characters_found(plan);
}

// n bytes from in to out as memmove copies them. The usual short CHAR value is copied without the
// library call: both halves are loaded before either is stored, so overlapping ranges copy alike.
[[gnu::always_inline]] inline void copy_value(char *out, const char *in, size_t n)
{
    constexpr size_t kHalf = 16;
    if (n >= kHalf && n <= 2 * kHalf) {
        char head[kHalf];
        char tail[kHalf];
        std::memcpy(head, in, kHalf);
        std::memcpy(tail, in + n - kHalf, kHalf);
        std::memcpy(out, head, kHalf);
        std::memcpy(out + n - kHalf, tail, kHalf);
    } else if (n >= kHalf / 2 && n < kHalf) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, in, sizeof head);
        std::memcpy(&tail, in + n - sizeof tail, sizeof tail);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
    } else {
        std::memmove(out, in, n);
    }
}

// n bytes (at most kShortCharsMost) from in to out, without a call: two stores of a width that may
// overlap, every byte loaded before any is stored.
template <typename Word> [[gnu::always_inline]] inline void copy_two(char *out, const char *in, int32_t n)
{
    Word head;
    Word tail;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + n - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
}

struct Bytes16 {
    char bytes[16];
};

[[gnu::always_inline]] inline void copy_short(char *out, const char *in, int32_t n)
{
    if (n >= 16) {
        copy_two<Bytes16>(out, in, n);
    } else if (n >= 8) {
        copy_two<uint64_t>(out, in, n);
    } else if (n >= 4) {
        copy_two<uint32_t>(out, in, n);
    } else if (n > 0) {
        const char first = in[0];
        const char middle = in[n / 2];
        const char last = in[n - 1];
        out[0] = first;
        out[n / 2] = middle;
        out[n - 1] = last;
    }
}

// n blanks (at most kShortCharsMost) at out, without a call: copied from as many.
inline constexpr char kBlanks[kShortCharsMost + 1] = "                                ";

[[gnu::always_inline]] inline void blanks_short(char *out, int32_t n)
{
    copy_short(out, kBlanks, n);
}

// A character field's NULL, as the general way stores it: true with ind -1 (an empty string left where the
// host asks for one); false for a value, with ind the indicator of its copy.
[[gnu::always_inline]] inline bool chars_null(const char *in, const CharsCopy &c, char *out, int16_t &ind)
{
    if (in[0] != '\0') {
        ind = c.truncated;
        return false;
    }
    ind = -1;
    if (c.null_empties)
        out[0] = '\0';
    return true;
}

// A DECIMAL or MONEY field into a decimal or money host, as the general way stores it: the usual short
// value straight into the host, any other through lddecimal. 0 with ind set, or lddecimal's error with the
// host untouched.
[[gnu::always_inline]] inline int decimal_into(const char *in, int32_t size, char *out, int16_t &ind)
{
    const auto *packed = reinterpret_cast<const unsigned char *>(in);
    if (tsn::decimal::store_packed_word(packed, size, out))
        return 0;
    dec_t value{};
    const int r = lddecimal(packed, size, &value);
    if (value.sign == DECPOSNULL)
        ind = -1;
    else if (r != 0)
        return r;
    std::memcpy(out, &value, sizeof value);
    return 0;
}

// The plan's columns from the row at pos, which holds all of their fields, as the general way delivers
// each: kOk, kRecorded or an error to record; kStalePlan when an item's type or length is not the plan's,
// found before that item is written (the columns before it are delivered again by whatever delivers the
// row instead). plain: character values are copied as they stand (a row delivered alone has found so
// before). The kinds stored by the general code of a column go to general (chars_step, other_step), and
// so does the general way's indicator (indicator).
//
// Pass::Alone: the row is one a FETCH delivers with nothing else to record. Whatever would record
// something (a truncation, an indicator of another type, a NULL refused for want of an indicator, a
// converted character value, an error) returns kStalePlan before that item's indicator is written (a
// truncated or NULL value itself may be stored already), and the whole row is delivered again by the
// general way, every item written before getting the same bytes again.
// Pass::AloneCallFree: as Pass::Alone, but a value whose store needs a call (a kind stored by the general
// code, a longer text, a decimal not read as one word) returns kNeedsCalls before that item is written,
// for Pass::Alone to deliver the whole row again.
template <Pass kPass, class General>
[[gnu::always_inline]] inline int planned_row(const UnpackPlan &plan, sqlvar_struct *items, const char *const pos,
                                              bool plain, bool need_indicator, const General &general)
{
    constexpr bool kAlone = kPass != Pass::General;
    constexpr bool kCallFree = kPass == Pass::AloneCallFree;
    // Nothing stores into the plan while a row is delivered: without saying so, every store into a host
    // variable could alias it and the compiler would read each step again after each store.
    const PlanStep *__restrict const steps = plan.steps.data();
    const int n = plan.count;
    const uint64_t type_and_length_mask = kTypeAndLength;
    for (int i = 0; i < n; ++i) {
        const PlanStep &step = steps[i];
        sqlvar_struct &item = items[i];
        if (type_and_length(item, type_and_length_mask) != step.host_key)
            return kStalePlan;
        char *const out = item.sqldata;
        if (out == nullptr)
            return kAlone ? kStalePlan : errnum::kNoStorage;
        const char *const in = pos + step.offset;
        // The indicator lives in a register: the kinds whose stores are called hand back their own.
        int16_t ind = 0;
        switch (step.kind) {
        case PlanKind::ShortChars:
            if constexpr (kCallFree) {
                const CharsCopy &c = step.chars_copy;
                if (chars_null(in, c, out, ind))
                    break;
                copy_short(out, in, c.copied);
                if (c.padded != 0)
                    blanks_short(out + c.copied, c.padded);
                if (c.terminator_at >= 0)
                    out[c.terminator_at] = '\0';
                // A cut value is the general way's, as the indicator's code below would find; any other
                // has the indicator 0, known here so that that code tests nothing of it.
                if (ind > 0)
                    return kStalePlan;
                ind = 0;
                break;
            }
            [[fallthrough]];
        case PlanKind::PlainChars:
            if constexpr (kCallFree)
                return kNeedsCalls;
            if (plain) {
                const CharsCopy &c = step.chars_copy;
                if (chars_null(in, c, out, ind))
                    break;
                copy_value(out, in, static_cast<size_t>(c.copied));
                if (c.padded > 0)
                    std::memset(out + c.copied, ' ', static_cast<size_t>(c.padded));
                if (c.terminated)
                    out[c.copied + c.padded] = '\0';
                break;
            }
            [[fallthrough]];
        case PlanKind::Chars:
            if constexpr (kCallFree) {
                return kNeedsCalls;
            } else {
                int16_t own = 0;
                if (int r = general.chars_step(in, step, item, own); r != kOk)
                    return r;
                ind = own;
                break;
            }
        case PlanKind::TwoBytes: {
            // SMALLINT into a short, as the general way stores it.
            const auto *b = reinterpret_cast<const unsigned char *>(in);
            if (const auto value = static_cast<int16_t>((unsigned{b[0]} << 8) | b[1]); value == INT16_MIN) {
                std::memcpy(out, step.null_form, sizeof value);
                ind = -1;
            } else {
                std::memcpy(out, &value, sizeof value);
            }
            break;
        }
        case PlanKind::FourBytes:
            // INTEGER, SERIAL or DATE into an int or a day number, as the general way stores them.
            if (const int32_t value = tsn_load_be32(in); value == INT32_MIN) {
                std::memcpy(out, step.null_form, sizeof value);
                ind = -1;
            } else {
                std::memcpy(out, &value, sizeof value);
            }
            break;
        case PlanKind::ShortDecimal: {
            // A field of a size whose usual values are read as one word: the reader is told so.
            const int32_t size = step.size;
            if (size < kShortDecimalLeast || size > kShortDecimalMost)
                __builtin_unreachable();
            if constexpr (kCallFree) {
                if (!tsn::decimal::store_packed_word(reinterpret_cast<const unsigned char *>(in), size, out))
                    return kNeedsCalls;
            } else if (int r = decimal_into(in, size, out, ind); r != 0) {
                return kAlone ? kStalePlan : r;
            }
            break;
        }
        case PlanKind::Decimal:
            if constexpr (kCallFree) {
                return kNeedsCalls;
            } else {
                if (int r = decimal_into(in, step.size, out, ind); r != 0)
                    return kAlone ? kStalePlan : r;
                break;
            }
        case PlanKind::Other:
            if constexpr (kCallFree) {
                return kNeedsCalls;
            } else {
                int16_t own = 0;
                if (int r = general.other_step(in, step, item, own); r != kOk)
                    return kAlone ? kStalePlan : r;
                ind = own;
                break;
            }
        default:
            __builtin_unreachable();  // a step is made with one of the kinds above
        }
        if constexpr (kAlone) {
            // What the general way's indicator does, where it records nothing: a cut value, an indicator
            // of another type and a NULL refused for want of an indicator are the general way's.
            // An item without either indicator is told by one test of both pointers.
            if (ind > 0)
                return kStalePlan;
            int16_t *const to = item.sqlind;
            if ((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(item.sqlidata)) == 0) {
                if (ind != 0 && need_indicator)
                    return kStalePlan;
            } else if (to != nullptr) {
                *to = ind;
            } else {
                return kStalePlan;
            }
        } else {
            if (ind == 0 && item.sqlind == nullptr && item.sqlidata == nullptr)
                continue;
            if (int r = general.indicator(item, ind); r != kOk)
                return r;
        }
    }
    return kOk;
}

// A row delivered alone by Pass::AloneCallFree: what planned_row gives. Out of line and calling nothing,
// it keeps its values in the registers a call may change, so that its caller saves none of its own for it.
int deliver_alone_call_free(const UnpackPlan &plan, sqlvar_struct *items, const char *pos, bool need_indicator);
// A row delivered alone by Pass::Alone, the kinds stored by the general code handed to it: what
// planned_row gives. For the caller whose call-free pass met a value that needs a call.
int deliver_alone_with_calls(const UnpackPlan &plan, sqlvar_struct *items, const char *pos, bool need_indicator,
                             const GeneralSteps &general);

}  // namespace sqplan

#endif
