// The BYTE/TEXT values of a batch of rows fetched at once: the rows' locators are prepared, the values
// asked for in one ARRAYBLOBS request, and received one after the other into each row's locator.
#include "oslib/control/ostcb.h"
#include "errnums.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/largeobjects/blob_rows.h"
#include "sqli/largeobjects/blob_segments.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

constexpr int kTruncationWarning = 1;

// Results of get_ar_blobs. After kSkipped the value was read off in step (a refused write or open); after
// kFailed the stream is out of step.
enum { kReceived = 0, kTruncated = 1, kFailed = -1, kErrorReply = -2, kSkipped = -3 };

class LocatorSink : public sqblob::Sink {
public:
    explicit LocatorSink(loc_t *locator) : locator_(locator) {}
    int write(const char *bytes, int32_t length) override { return _sqlocwrite(locator_, bytes, length); }
    void grow(int32_t delta) override { locator_->size += delta; }

private:
    loc_t *locator_;
};

// Row k lies k locators past sqldata, so sqldata must still point at the first row's element.
loc_t *row_locator(const sqlvar_struct &item, int32_t row)
{
    return reinterpret_cast<loc_t *>(item.sqldata) + row;
}

// The host variable of a BYTE/TEXT column must be an array of locators.
int32_t check_host(const sqlvar_struct &item)
{
    const int host = item.sqltype & SQLT_TYPEMASK;
    if (item.sqldata == nullptr)
        return errnum::kNoStorage;
    // The file type is tested on the raw host type, before the mapping to a C type, so that it
    // gets its own error rather than the general one for a wrong type.
    if (host == CTYPE_FILE)
        return errnum::kFileHostType;
    if (sq_hostctype(host) != CTYPE_LOCATOR)
        return errnum::kBlobType;
    return 0;
}

// Stores a row's indicator in its element of the indicator array or of the indicator variable: false
// when the item has neither.
bool store_indicator(const sqlvar_struct &item, int32_t row, int16_t indicator)
{
    // The indicator array takes precedence; the indicator variable is used only when there is no
    // array.
    if (item.sqlind != nullptr) {
        item.sqlind[row] = indicator;
        return true;
    }
    if (item.sqlidata != nullptr) {
        int32_t step = sqblob::indicator_element_size(item.sqlitype, item.sqlilen);
        // Elements of the indicator variable are as wide as its type: with 4-byte elements row 3
        // is stored at byte 12. The 64-bit product keeps a large batch from overflowing the
        // offset.
        _sqindhost(indicator, item.sqlitype, item.sqlidata + static_cast<int64_t>(step) * row, item.sqlilen);
        return true;
    }
    return false;
}

bool is_null(const char *descriptor)
{
    tblob stored{};
    tblobload(&stored, descriptor);
    return (stored.tb_flags & TBLOB_NULL) != 0;
}

// Skips the segments of one value: true when they were read in step.
bool skip_value(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr || _igoblblobs(1, pipe) != 0) {
        sqblob::protocol_error(block);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int has_blobs(sqcursor *cursor, int rows, int count, struct sqlvar_struct *items, int, sqlitcb *block)
{
    if (cursor == nullptr || items == nullptr)
        return 0;
    const int32_t columns = count < cursor->ncols ? count : cursor->ncols;
    // All columns are checked before the walk below starts, so a bad host type in the last column
    // leaves the locators of the earlier ones untouched.
    for (int32_t column = 0; column < columns; ++column) {
        if (!sqblob::is_blob_column(cursor, column))
            continue;
        if (int32_t error = check_host(items[column]); error != 0)
            return _iqseterr(error);
    }
    int values = 0;
    auto prepare = [&](int32_t row, int32_t column, const char *descriptor) {
        sqlvar_struct &item = items[column];
        loc_t *locator = row_locator(item, row);
        const auto &desc = cursor->col_desc[column];
        // A distinct type over a built-in one is prepared by its source type, so the locator's
        // type is that of the underlying value.
        const int32_t sql_type = (desc.flags & SQD_BUILTIN_DISTINCT) != 0 ? static_cast<int32_t>(desc.source_type)
                                                                          : static_cast<int32_t>(desc.coltype);
        const tblob stored = sqblob::start_locator(locator, descriptor, sql_type);
        const bool null_value = (stored.tb_flags & TBLOB_NULL) != 0;
        // For a value that is present this 0 is provisional: ret_arr_blobs stores it again after
        // the transfer, or 1 when the value was truncated.
        store_indicator(item, row, null_value ? -1 : 0);
        if (!null_value)
            ++values;
        return 0;
    };
    // The callback always returns 0, so a non-zero result here comes from the walk itself.
    if (sqblob::walk_blob_fields(cursor, rows, count, items, prepare, block) != 0)
        return sq_code(block);
    return values;
}

int send_ar_bl_spec(const char *descriptor, int desclen, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (desclen != TBLOB_SIZE || descriptor == nullptr || pipe == nullptr) {
        sqblob::protocol_error(block);
        return -1;
    }
    // A NULL value is passed over without an item, which keeps the number of BLOBGETs equal to the
    // count has_blobs made from the same descriptors.
    if (is_null(descriptor))
        return 0;
    _iputint(SQLI_BLOBGET, pipe);
    _iputbuf(descriptor, TBLOB_SIZE, pipe);
    return 0;
}

int snd_blob_spec(sqcursor *cursor, int rows, int values, int count, struct sqlvar_struct *items, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr || cursor == nullptr) {
        sqblob::protocol_error(block);
        return -1;
    }
    _iputint(SQLI_ARRAYBLOBS, pipe);
    // The count goes out ahead of the items, so values must be what has_blobs returned for the
    // same rows, count and items.
    _iputint(values, pipe);
    _sqs_id(cursor->stmt_id, block);
    auto request = [block](int32_t, int32_t, const char *descriptor) {
        return send_ar_bl_spec(descriptor, TBLOB_SIZE, block);
    };
    if (sqblob::walk_blob_fields(cursor, rows, count, items, request, block) != 0)
        return -1;
    // The request is ended only once every descriptor has been written; a walk that fails returns
    // before this.
    _sqflip(block);
    return 0;
}

int get_ar_blobs(loc_t *locator, const char *descriptor, sqlitcb *block)
{
    tblob stored{};
    tblobload(&stored, descriptor);
    // Both positions are inclusive: first 0 and last 9 give 10 bytes, and a last position one
    // before the first gives 0. The 64-bit arithmetic lets the range test see a result too large
    // for an int32.
    int64_t expected = static_cast<int64_t>(stored.tb_end) - stored.tb_start + 1;
    if (expected < 0 || expected > INT32_MAX) {
        sqblob::protocol_error(block);
        // The segments of a value with an impossible length are still read off, so that the stream
        // stays in step for whatever follows.
        return skip_value(block) ? kSkipped : kFailed;
    }
    if (_sqlocopen(locator, LOC_OPEN_WRITE, static_cast<int32_t>(expected)) != 0) {
        // The value still comes: it is read off so that the next one is read in step.
        if (!skip_value(block))
            return kFailed;
        return sq_code(block) == errnum::kLocatorBufferTooSmall ? kTruncated : kSkipped;
    }
    LocatorSink sink(locator);
    // Here no cursor is passed and chaining is off, unlike in the fetch of a single column:
    // further values may follow this one, and the closing codes are left to get_eot.
    auto outcome = sqblob::receive_value(sink, sqblob::conversion_for(locator->sql_type, false), false, nullptr,
                                         block);
    // The locator is closed whatever the outcome, but a failed close changes the result only when
    // the value arrived whole.
    const bool closed = _sqlocclose(locator) == 0;
    switch (outcome) {
    case sqblob::Outcome::End:
        return closed ? kReceived : kSkipped;
    case sqblob::Outcome::WriteFailed:
        return sq_code(block) == errnum::kLocatorBufferTooSmall ? kTruncated : kSkipped;
    case sqblob::Outcome::ErrorReply:
        return kErrorReply;
    case sqblob::Outcome::Protocol:
        break;
    }
    return kFailed;
}

int ret_arr_blobs(sqcursor *cursor, int rows, int count, struct sqlvar_struct *items, int need_indicator,
                  sqlitcb *block)
{
    if (cursor == nullptr || items == nullptr)
        return 0;
    int received = 0;
    int error_reply = 0;
    // Values carry no row or column of their own here; they are matched by order alone, so this
    // walk must cover the same rows and items as the one that wrote the request. A non-zero return
    // stops it.
    auto receive = [&](int32_t row, int32_t column, const char *descriptor) {
        sqlvar_struct &item = items[column];
        if (is_null(descriptor)) {
            // No segments come for a NULL value, so nothing is read. A missing indicator is
            // recorded as an error when one is needed, yet the walk goes on.
            if (!store_indicator(item, row, -1) && need_indicator != 0)
                _iqseterr(errnum::kNoIndicator);
            return 0;
        }
        loc_t *locator = row_locator(item, row);
        int r = get_ar_blobs(locator, descriptor, block);
        if (r == kErrorReply) {
            // An error reply ends the exchange, so its code is kept and returned in place of the
            // count.
            error_reply = sq_code(block);
            return 1;
        }
        if (r == kFailed)
            return 1;
        // Counted before the test for a skipped value, because its segments have been read. If the
        // third of 5 values is skipped, the result is 3 and 2 values remain for get_eot to skip; a
        // value that left the stream out of step is not counted.
        ++received;
        if (r == kSkipped)
            return 1;
        // Truncation is a warning, not a stop: the sqlca flags are raised, the indicator becomes 1
        // and the next value is received.
        if (r == kTruncated) {
            sqlca_s *ca = block->sqlca_ptr;
            ca->sqlwarn.sqlwarn0 = 'W';
            ca->sqlwarn.sqlwarn1 = 'W';
            _sqfeWARN(kTruncationWarning);
        }
        store_indicator(item, row, r == kTruncated ? 1 : 0);
        return 0;
    };
    // The walk's own result is not used; the count or the error code tells the caller how far it
    // came.
    sqblob::walk_blob_fields(cursor, rows, count, items, receive, block);
    block->request_under_way = 0;
    return error_reply != 0 ? error_reply : received;
}

int get_eot(int skip, sqlitcb *block)
{
    block->request_under_way = 0;
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return -1;
    // Values still under way must be read off first, since the closing codes come only after the
    // last of them. With skip 0 the reading starts directly at those codes.
    if (skip > 0 && _igoblblobs(skip, pipe) != 0) {
        sqblob::protocol_error(block);
        return -1;
    }
    return sqblob::read_closing_codes(nullptr, block) ? 0 : -1;
}

}  // extern "C"
