// Sending the rows buffered by an insert cursor, the report of a value that could not be converted, and
// the growth of a buffer of variable-length rows (shared with the fetch buffer of such statements).
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/insert.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// Sends the rows an insert cursor has gathered, then puts its position and counters back to the
// empty state. The count of waiting rows comes from row_count without columns, from the tuple info
// array for variable-length rows, and from the distance between buf_start and buf_pos for fixed
// ones. A conversion error is recorded only after the earlier rows are sent and their reply read.
// Buffer growth uses the running total that a flush clears.
constexpr int32_t kRowCountMax = 32767;
constexpr int64_t kGrowthStep = 1028;
constexpr uint8_t kCap0Extended = 0x20;

// The buffer's room in rows of fixed length; the row count field holds at most 32767.
int16_t row_capacity(const sqcursor *cursor)
{
    if (cursor->row_size <= 0)
        return 0;
    int32_t rows = cursor->buffer_size / cursor->row_size;
    return static_cast<int16_t>(rows > kRowCountMax ? kRowCountMax : rows);
}

}  // namespace

extern "C" {

int32_t sq_insert_pending(const sqcursor *cursor)
{
    if (cursor->ncols == 0)
        return cursor->row_count;
    // The index is that of the last buffered row, -1 when there is none, hence the + 1.
    if (cursor->var_col_count != 0)
        return cursor->_SQCcl_tupleinfo != nullptr ? cursor->_SQCcl_tupleinfo[SQ_TUPINFO_INDEX] + 1 : 0;
    if (cursor->row_size <= 0 || cursor->buf_start == nullptr || cursor->buf_pos == nullptr)
        return 0;
    return static_cast<int32_t>((cursor->buf_pos - cursor->buf_start) / cursor->row_size);
}

// The server's reply is not read here; callers follow with _sqr_messages.
int _sqcurflush(sqcursor *cursor, sqlitcb *block)
{
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    _sqs_id(cursor->stmt_id, block);
    // The return types go ahead of the rows, and the flag keeps later flushes from sending them
    // again.
    if ((block->current_conn->capabilities[0] & kCap0Extended) != 0 && (cursor->flags & SQC_RETTYPE1) == 0
        && cursor->ncols > 0) {
        int nonesent = 0;
        _sqs_rettype(cursor, 0, nullptr, SQ_RT_WRITE | SQ_RT_RESEND, &nonesent, block);
        cursor->flags |= SQC_RETTYPE1;
    }
    _sqs_put(cursor, block);
    cursor->buf_pos = cursor->buf_start;
    if (cursor->ncols == 0) {
        cursor->row_count = 0;
    } else if (cursor->var_col_count != 0) {
        if (int32_t *info = cursor->_SQCcl_tupleinfo; info != nullptr) {
            info[SQ_TUPINFO_INDEX] = -1;
            info[SQ_TUPINFO_TOTAL] = 0;
        }
        cursor->row_count = 0;
    } else {
        // For fixed rows this is the room left, not the rows held: 4096 bytes with rows of 100
        // give 40, and each stored row takes one off.
        cursor->row_count = row_capacity(cursor);
    }
    return sq_code(block);
}

void _sqcvterror(sqcursor *cursor, int code, sqlitcb *block)
{
    // Counted before the flush, which resets the fields the count comes from.
    const int32_t sent = sq_insert_pending(cursor);
    if (sent > 0) {
        _sqcurflush(cursor, block);
        _sqr_messages(cursor, OptMsg, block);
    }
    if (sq_code(block) < 0)
        return;  // the server's own error stands
    _iqseterr(code);
    block->sqlca_ptr->sqlerrd[2] = sent;
}

int allocate_var_tuple_buffer(sqcursor *record, int32_t row_length, sqlitcb *)
{
    const int32_t total = record->_SQCcl_tupleinfo != nullptr ? record->_SQCcl_tupleinfo[SQ_TUPINFO_TOTAL] : 0;
    const int64_t need = static_cast<int64_t>(total) + (row_length > 0 ? row_length : 0);
    if (record->buf_start != nullptr && need <= record->buffer_size) {
        record->buf_pos = record->buf_start + total;
        return 0;
    }
    // Rounds up to whole steps: 1000 bytes held plus a row of 100 need 1100, so 2056 are
    // allocated.
    const int64_t size = (need + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (size > INT32_MAX || size <= 0) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    char *old = record->buf_start;
    const int32_t old_size = old != nullptr ? record->buffer_size : 0;
    // Sharing is settled while old is still valid, since realloc may free it.
    sqcursor *partner = old != nullptr && _sqshared(record, old) != 0 ? record->_SQCcursptr : nullptr;
    auto *grown = static_cast<char *>(std::realloc(old, static_cast<size_t>(size)));
    if (grown == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    if (size > old_size)
        std::memset(grown + old_size, 0, static_cast<size_t>(size - old_size));
    record->buf_start = grown;
    record->buffer_size = static_cast<int32_t>(size);
    record->buf_pos = grown + total;
    // Without this the partner would keep a pointer to the old block; its position goes to the
    // start, not behind the buffered rows.
    if (partner != nullptr) {
        partner->buf_start = grown;
        partner->buf_pos = grown;
        partner->buffer_size = record->buffer_size;
    }
    return 0;
}

}  // extern "C"
