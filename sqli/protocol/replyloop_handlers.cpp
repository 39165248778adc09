// Handlers of the reply items that carry a statement's results: error, put error, done, row, row id,
// cost, insert done, transaction state and close. Each reads exactly the fields of its item, so that a
// reply stays in step whatever the item holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "msgfile.h"
#include "oslib/control/codeplace.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

extern "C" {
TSN_PER_THREAD TSN_ROUND_TRIP_DATA int32_t Noansiwarn = 0;
}

namespace {

constexpr int32_t kRoutineMessageMax = 1024;
// Largest piece of a variable-length row read at once (even, so that a row's pad byte follows its last piece).
constexpr int32_t kVarRowPiece = 1 << 20;
constexpr int32_t kFullTextMax = sizeof(sqlitcb::full_error_text) - 1;  // 499
constexpr int32_t kSqlerrmMax = sizeof(sqlca_s::sqlerrm) - 1;           // 71
constexpr uint8_t kCap0Extended = 0x20;
constexpr int kRowWarning = 0x100;
constexpr int kAnsiWarning = 0x10;
constexpr int kWarnBits = 7;
constexpr int32_t kDoneItemBytes = 14;  // the DONE item after its code

// The eight flags sqlwarn0 to sqlwarn7, in order, as one array of the record's bytes (indexing from
// sqlwarn0 alone would step outside that one member).
static_assert(sizeof(sqlca_warn) == kWarnBits + 1, "sqlca_warn is the eight warning flags");

char *warn_flags(sqlca_s *ca)
{
    return reinterpret_cast<char *>(&ca->sqlwarn);
}

// sqlwarn0 and, for each set bit k of bits 0 to 6, sqlwarn(k + 1).
void set_warnings(sqlca_s *ca, int bits)
{
    char *warn = warn_flags(ca);
    warn[0] = 'W';
    for (int k = 0; k < kWarnBits; ++k) {
        if ((bits & (1 << k)) != 0)
            warn[k + 1] = 'W';
    }
}

bool extended_server(const sqlitcb *block)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[0] & kCap0Extended) != 0;
}

// Skips exactly n bytes (which may be odd: the pad of a text whose kept part has been read).
void skip_exact(int32_t n, currpipe *pipe)
{
    if (n <= 0)
        return;
    _igoblchars(n & ~1, pipe);
    if ((n & 1) != 0)
        _igetpad(pipe);
}

// Converts a text received from the server to the client's code set in place, within capacity bytes, and
// terminates it after the converted length.
void convert_received(gl_cv_desc *cv, char *text, int32_t capacity)
{
    int length = static_cast<int>(strnlen(text, static_cast<size_t>(capacity)));
    int stopped = 0;
    int converted = gcv_inplace(cv, text, &length, capacity, &stopped);
    if (converted >= 0)
        text[std::min<int32_t>(converted, capacity)] = '\0';
}

// The message text of an error item: the first 499 bytes into the full error text, 71 into sqlerrm, the
// rest of the item read and dropped.
void read_error_text(currpipe *pipe, sqlitcb *block)
{
    unsigned length = _igetunsigned(pipe);
    int32_t kept = std::min<int32_t>(static_cast<int32_t>(length), kFullTextMax);
    char *full = block->full_error_text;
    _igetbuf(full, kept, pipe);
    full[kept] = '\0';
    skip_exact(static_cast<int32_t>(length) - kept + static_cast<int32_t>(length & 1), pipe);
    sqlca_s *ca = block->sqlca_ptr;
    int32_t short_len = static_cast<int32_t>(strnlen(full, static_cast<size_t>(std::min(kept, kSqlerrmMax))));
    std::memcpy(ca->sqlerrm, full, static_cast<size_t>(short_len));
    ca->sqlerrm[short_len] = '\0';
    RirEnv *env = CheckRirEnv();
    gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
    if (length > 0 && cv != nullptr && _sqdbapi == 0) {
        convert_received(cv, ca->sqlerrm, kSqlerrmMax);
        convert_received(cv, full, kFullTextMax);
    }
}

// The SQLSTATE part of an error item from a user-defined routine.
void read_routine_state(currpipe *pipe)
{
    char state[6] = {};
    _igetbuf(state, 5, pipe);
    _igetpad(pipe);
    unsigned length = _igetunsigned(pipe);
    if (length == 0) {
        char text[kRoutineMessageMax + 1] = {};
        int text_length = 0;
        if (rgetlmsg(errnum::kRoutineMessage, text, sizeof text, &text_length) != 0 || text_length > kRoutineMessageMax)
            text_length = static_cast<int>(strnlen(text, kRoutineMessageMax));
        _sq_udr_sqlstate(state, text_length, text);
        return;
    }
    char *text = static_cast<char *>(std::malloc(length));
    if (text == nullptr) {
        _igoblchars(static_cast<int32_t>(length), pipe);
        _iqseterr(errnum::kNoMemory);
        return;
    }
    _igetpbuf(text, static_cast<int32_t>(length), pipe);
    _sq_udr_sqlstate(state, static_cast<int32_t>(length), text);
    std::free(text);
}

void discard_row(currpipe *pipe, int32_t length, int32_t code)
{
    _igoblchars(length, pipe);
    _iqseterr(code);
}

// Marks a buffered row as carrying a warning: false when the warning cannot be kept (-1812 recorded).
bool mark_row_warning(sqcursor *record, sqlitcb *block)
{
    sqdrw_store *store = _iqlocate_drw_store(record);
    if (store == nullptr) {
        if ((block->options & SQ_OPT_ROWWARN_SQLCA) == 0) {
            _iqseterr(errnum::kBadRecordKind);
            return false;
        }
        block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
        block->sqlca_ptr->sqlwarn.sqlwarn4 = 'W';
        return true;
    }
    if (store->bitmap == nullptr || store->capacity < 0) {
        _iqseterr(errnum::kBadRecordKind);
        return false;
    }
    if (store->state != 1)
        std::memset(store->bitmap, 0, static_cast<size_t>(store->capacity / 8 + 1));
    int32_t index = record->row_count;
    if (index > store->capacity) {
        _iqseterr(errnum::kBadRecordKind);
        return false;
    }
    store->bitmap[index / 8] = static_cast<unsigned char>(store->bitmap[index / 8] | (1 << (index % 8)));
    store->state = 1;
    return true;
}

// True when the fetch buffer has room for length more bytes at its fill position.
// Reads a row of variable length after the rows the record keeps, growing the buffer by pieces as the
// bytes arrive rather than at once to the length the server announced: a stream that fails part way
// costs no more memory than it delivered. False when the buffer cannot grow (its error recorded, the
// rest of the row skipped) or the stream failed before the row was whole.
bool read_var_row(sqcursor *record, int32_t length, currpipe *pipe, sqlitcb *block)
{
    int32_t done = 0;
    do {
        const int32_t piece = std::min(length - done, kVarRowPiece);
        if (allocate_var_tuple_buffer(record, done + piece, block) != 0) {
            _igoblchars(length - done, pipe);  // pieces are even, so the pad follows what is left
            return false;
        }
        if (_iread(record->buf_pos + done, piece, pipe) != 0)
            return false;
        done += piece;
    } while (done < length);
    if ((length & 1) != 0)
        _igetpad(pipe);
    return true;
}

bool row_fits(const sqcursor *record, int32_t length)
{
    if (record->buf_start == nullptr || record->buf_pos == nullptr || record->buf_pos < record->buf_start)
        return false;
    int64_t used = record->buf_pos - record->buf_start;
    return used + length <= record->buffer_size;
}

// Copies the first kHead and the last kTail bytes of n (kTail <= n <= kHead + kTail) from in to out, which
// lie apart: each piece straight across (held in arrays between, the pieces were also stored on the stack).
template <size_t kHead, size_t kTail>
inline void copy_ends(char *out, const unsigned char *in, size_t n)
{
    std::memcpy(out, in, kHead);
    std::memcpy(out + n - kTail, in + n - kTail, kTail);
}

// n bytes of a row from in to out (apart). The usual row of 16 to 64 bytes is copied as its two ends,
// which meet or overlap, without the library call; a row of 32 to 48 bytes needs no more of its end than
// one piece of 16.
inline void copy_row(char *out, const unsigned char *in, int32_t length)
{
    const auto n = static_cast<size_t>(length);
    if (n > 48 && n <= 64)
        copy_ends<32, 32>(out, in, n);
    else if (n >= 32 && n <= 48)
        copy_ends<32, 16>(out, in, n);
    else if (n >= 16 && n < 32)
        copy_ends<16, 16>(out, in, n);
    else
        std::memcpy(out, in, n);
}

// The TUPLE items that follow in the receive buffer, whole, without flags and of the fixed row length,
// copied into the fetch buffer one after the other instead of one reply-loop turn each. The checks are
// those _sqg_tuple makes of each item; at the first item they do not pass (or the end of what the
// buffer holds) the reply loop takes over again, so the stream stays in step.
void copy_following_rows(sqcursor *record, int32_t length, currpipe *pipe, bool extended)
{
    const int32_t header = extended ? 8 : 6;
    const int32_t item = header + length + (length & 1);
    // A reply whose receive buffer holds no further row of that length (a singleton's, the last of a
    // batch) has nothing for the run.
    if (length <= 0 || pipe->recv_left < item)
        return;
    // Every such item starts with the same header bytes (code, no flags, length): one compare of a word
    // stands for the per-field checks. An item is at least 8 bytes, so the word never reads past it.
    unsigned char expected[8] = {0, SQLI_TUPLE, 0, 0};
    if (extended)
        stlong(length, expected + 4);
    else
        stint(length, expected + 4);
    unsigned char used[8] = {};
    std::memset(used, 0xFF, static_cast<size_t>(header));
    uint64_t want = 0, mask = 0;
    std::memcpy(&want, expected, sizeof want);
    std::memcpy(&mask, used, sizeof mask);
    want &= mask;
    const unsigned char *const first = pipe->read_pos;
    const unsigned char *in = first;
    char *out = record->buf_pos;
    // As many rows as both the fetch buffer has room for and the receive buffer holds whole: the run
    // ends at the item after the last of them at the latest.
    const int64_t room = record->buf_start + record->buffer_size - out;
    const int64_t most = std::min<int64_t>(room / length, pipe->recv_left / item);
    const unsigned char *const past_most = first + most * item;
    while (in < past_most) {
        uint64_t seen;
        std::memcpy(&seen, in, sizeof seen);
        if ((seen & mask) != want)
            break;
        copy_row(out, in + header, length);
        in += item;
        out += length;
    }
    const auto rows = static_cast<int32_t>((in - first) / item);
    pipe->read_pos = const_cast<unsigned char *>(in);
    pipe->recv_left -= rows * item;
    record->buf_pos = out;
    // The count wraps as it does row by row.
    record->row_count = static_cast<int16_t>(record->row_count + rows);
}

}  // namespace

extern "C" {

void _sqg_err(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    int32_t code = _igetint(pipe);
    if (code == errnum::kIgnoredError) {
        _igetint(pipe);
        _igetint(pipe);
        _igoblchars(static_cast<int32_t>(_igetunsigned(pipe)), pipe);
        return;
    }
    sqlca_s *ca = block->sqlca_ptr;
    ca->sqlerrd[1] = _igetint(pipe);
    ca->sqlerrd[4] = _igetint(pipe);
    if (code != errnum::kNoTextError)
        read_error_text(pipe, block);
    bool extended = extended_server(block);
    if (code != 0)
        _iqseterr(code);
    else if (!extended)
        _iqseterr(errnum::kZeroCode);
    // Whether the SQLSTATE part follows is the item's own property: a routine's code 0 from a server that
    // sends it, or -937. An earlier error of the reply must not change how this item is read.
    if ((code == 0 && extended) || code == errnum::kRoutineError)
        read_routine_state(pipe);
}

void _sqg_perr(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    block->sqlca_ptr->sqlerrd[2] = _igetlong(pipe);
    _sqg_err(block);
}

TSN_ROUND_TRIP void _sqg_done(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    // The item: a warning word and three int32 (rows, then sqlerrd[5] and sqlerrd[1]). Read at once when
    // the buffer holds it all; else item by item around the status updates, so that a receive failing
    // part way is recorded where it always was.
    const unsigned char *item = sqwire::takeBytes(pipe, kDoneItemBytes);
    const int32_t word = item != nullptr ? sqwire::shortAt(item) : _igetint(pipe);
    _sqsetCODE(block);
    _sqwarnset(word, block);
    sqlca_s *ca = block->sqlca_ptr;
    const auto next_long = [pipe, &item](int offset) {
        return item != nullptr ? tsn_load_be32(item + offset) : _igetlong(pipe);
    };
    if (record != nullptr && record->stmt_type == SQ_STMT_INSERT && record->var_col_count != 0) {
        next_long(2);
        record->row_counter += 1;
    } else {
        ca->sqlerrd[2] = next_long(2);
    }
    ca->sqlerrd[5] = next_long(6);
    ca->sqlerrd[1] = next_long(10);
    if (record != nullptr)
        record->flags |= SQC_DONE;
}

TSN_ROUND_TRIP int32_t _sqwarnset(int32_t word, sqlitcb *block)
{
    if (block->ansiwarn_unread != 0) {
        block->ansiwarn_unread = 0;
        Noansiwarn = ggetenv("DBANSIWARN") == nullptr ? 1 : 0;
    }
    int32_t bits = word;
    if (Noansiwarn != 0)
        bits &= ~kAnsiWarning;
    if (bits == 0)
        return word;
    _sqbeWARN(bits, block);
    set_warnings(block->sqlca_ptr, bits);
    return word;
}

int32_t _sqwarnsetbe(int32_t word)
{
    if (sqlitcb *block = getsqlitcb(); block != nullptr)
        _sqwarnset(word, block);
    return word;
}

void *_sqansion(void *p)
{
    if (sqlitcb *block = getsqlitcb(); block != nullptr)
        block->ansiwarn_unread = 0;
    Noansiwarn = 0;
    return p;
}

TSN_ROUND_TRIP void _sqg_tuple(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    int flags = static_cast<uint16_t>(sqwire::getShort(pipe));
    if ((flags & ~kRowWarning) != 0)
        set_warnings(block->sqlca_ptr, flags);
    int32_t length = extended_server(block) ? sqwire::getLong(pipe) : sqwire::getShort(pipe);
    if (length < 0) {
        // No length can be skipped: the rest of the reply cannot be read in step.
        _iqseterr(errnum::kUnexpectedReply);
        return;
    }
    if (record->var_col_count == 0 && length != record->row_size) {
        discard_row(pipe, length, errnum::kRowLength);
        return;
    }
    if (record->var_col_count != 0) {
        if (alloc_coll_tuple_info(record, block) != 0) {
            _igoblchars(length, pipe);
            return;
        }
        if (!read_var_row(record, length, pipe, block))
            return;
        int32_t *info = record->_SQCcl_tupleinfo;
        int32_t index = ++info[SQ_TUPINFO_INDEX];
        info[SQ_TUPINFO_ROWS + index] = length;
        info[SQ_TUPINFO_TOTAL] += length;
    } else {
        if (!row_fits(record, length)) {
            discard_row(pipe, length, errnum::kUnexpectedReply);
            return;
        }
        _igetpbuf(record->buf_pos, length, pipe);
    }
    if ((flags & kRowWarning) != 0 && !mark_row_warning(record, block))
        return;
    record->row_count = static_cast<int16_t>(record->row_count + 1);
    record->buf_pos += length;
    record->flags &= ~static_cast<uint32_t>(SQC_DONE);
    if (record->var_col_count == 0 && flags == 0 && _sqcurtrace_wanted() == 0)
        copy_following_rows(record, length, pipe, extended_server(block));
}

void _sqg_tid(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    record->flags &= ~static_cast<uint32_t>(SQC_SCROLLUNSURE);
    int32_t first = _igetlong(pipe);
    if (record->row_count > 0) {
        record->first_row = first;
        record->last_row = first + record->row_count - 1;
    }
}

void _sqg_cost(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    block->sqlca_ptr->sqlerrd[0] = _igetlong(pipe);
    block->sqlca_ptr->sqlerrd[3] = _igetlong(pipe);
}

void _sqg_insertdone(sqlitcb *block)
{
    if (currpipe *pipe = _sqcurpipe(block); pipe != nullptr)
        _igetint8(&block->last_serial, pipe);
}

void _sqg_txstate(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    int16_t words[3];
    for (int16_t &word : words)
        word = static_cast<int16_t>(_igetint(pipe));
    std::memcpy(block->current_conn->tx_event, words, sizeof words);
}

void _sqg_sqclose(sqcursor *record)
{
    if (record != nullptr)
        record->flags |= SQC_SERVERCLOSED;
}

int alloc_coll_tuple_info(sqcursor *record, sqlitcb *block)
{
    int32_t *info = record->_SQCcl_tupleinfo;
    if (info != nullptr && info[SQ_TUPINFO_INDEX] < info[SQ_TUPINFO_CAPACITY])
        return 0;
    int32_t capacity = info == nullptr ? SQ_TUPINFO_STEP : info[SQ_TUPINFO_CAPACITY] + SQ_TUPINFO_STEP;
    size_t words = static_cast<size_t>(SQ_TUPINFO_ROWS + capacity + 1);
    auto *grown = static_cast<int32_t *>(std::realloc(info, words * sizeof(int32_t)));
    if (grown == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    if (info == nullptr) {
        grown[SQ_TUPINFO_INDEX] = -1;
        grown[SQ_TUPINFO_TOTAL] = 0;
    }
    grown[SQ_TUPINFO_CAPACITY] = capacity;
    record->_SQCcl_tupleinfo = grown;
    return 0;
}

}  // extern "C"
