// Reading the BLOBDATA segments of one value into a locator or a file, converting piece by piece, and
// reading the codes that close a BYTE/TEXT exchange.
#include <cstring>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/connection/connrec.h"
#include "sqli/largeobjects/blob_segments.h"
#include "sqli/protocol/replyloop.h"

namespace sqblob {
namespace {

gl_cv_desc *database_to_client()
{
    RirEnv *env = CheckRirEnv();
    return env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
}

// Reads and drops n bytes of the current segment (no pad).
void skip_bytes(int32_t n, char *scratch, currpipe *pipe)
{
    while (n > 0) {
        int32_t piece = n < SQ_BLOB_DATABUF ? n : SQ_BLOB_DATABUF;
        _igetbuf(scratch, piece, pipe);
        n -= piece;
    }
}

// Converts and delivers the pieces of one value.
class Receiver {
public:
    Receiver(Sink &sink, Conversion conversion, sqlitcb *block, currpipe *pipe)
        : sink_(sink), conversion_(conversion), block_(block), pipe_(pipe),
          data_(reinterpret_cast<char *>(block->blob_segbuf)), converter_(database_to_client())
    {
        if (conversion_ == Conversion::Locale && converter_ == nullptr)
            conversion_ = Conversion::None;
    }

    // One segment of length bytes (positive): Outcome::End when all of it was delivered.
    Outcome segment(int32_t length)
    {
        sink_.grow(length);
        int32_t left = length;
        while (left > 0) {
            int32_t piece = SQ_BLOB_DATABUF - carried_;
            if (piece > left)
                piece = left;
            _igetbuf(data_ + carried_, piece, pipe_);
            left -= piece;
            Outcome delivered = deliver(carried_ + piece);
            if (delivered == Outcome::WriteFailed) {
                skip_bytes(left, data_, pipe_);
                if ((length & 1) != 0)
                    _igetpad(pipe_);
                _igoblblobs(1, pipe_);
                return delivered;
            }
            if (delivered != Outcome::End)
                return delivered;
        }
        if ((length & 1) != 0)
            _igetpad(pipe_);
        return Outcome::End;
    }

    // The value ended: a character still carried over cannot be finished.
    bool complete() const { return carried_ == 0; }

private:
    Outcome deliver(int32_t input)
    {
        switch (conversion_) {
        case Conversion::None:
            return written(sink_.write(data_, input));
        case Conversion::DbApi:
            if (_sqapimem(input, block_) < 0) {
                _iqseterr(errnum::kNoMemory);
                return Outcome::WriteFailed;
            }
            CPDBTOVAR(data_, block_->api_buf, input);
            return written(sink_.write(block_->api_buf, input));
        case Conversion::Locale:
            break;
        }
        char carry[SQ_BLOB_CARRY_MAX];
        int32_t carried = 0;
        int32_t produced = 0;
        auto *output = reinterpret_cast<char *>(block_->blob_convbuf);
        if (gcv_blob_buffer(converter_, data_, input, output, SQ_BLOB_CONVBUF, &produced, carry, &carried) != 0) {
            // Recorded as a protocol error; the rest of the value is skipped like a refused piece so that
            // the stream stays in step.
            protocol_error(block_);
            carried_ = 0;
            return Outcome::WriteFailed;
        }
        sink_.grow(produced - (input - carried));
        std::memcpy(data_, carry, static_cast<size_t>(carried));
        carried_ = carried;
        return written(sink_.write(output, produced));
    }

    static Outcome written(int result) { return result == 0 ? Outcome::End : Outcome::WriteFailed; }

    Sink &sink_;
    Conversion conversion_;
    sqlitcb *block_;
    currpipe *pipe_;
    char *data_;
    gl_cv_desc *converter_;
    int32_t carried_ = 0;
};

// An error reply in place of a segment: handled, and it must be followed by the end of transmission.
Outcome error_reply(sqlitcb *block, currpipe *pipe)
{
    _sqg_err(block);
    int32_t code = _igetint(pipe);
    if (code != SQLI_EOT) {
        _sqproterr(block, code);
        return Outcome::Protocol;
    }
    return Outcome::ErrorReply;
}

}  // namespace

void protocol_error(sqlitcb *block)
{
    if (sq_code(block) >= 0)
        _iqseterr(errnum::kUnexpectedReply);
}

tblob start_locator(loc_t *locator, const char *descriptor, int32_t sql_type)
{
    tblob stored{};
    tblobload(&stored, descriptor);
    const bool null_value = (stored.tb_flags & TBLOB_NULL) != 0;
    locator->indicator = null_value ? -1 : 0;
    if ((stored.tb_flags & TBLOB_BLOBFLAG) != 0)
        locator->open_flags |= LOC_DESCFLAG;
    else
        locator->open_flags &= ~static_cast<uint32_t>(LOC_DESCFLAG);
    locator->status = 0;
    locator->sql_type = sql_type & SQLT_TYPEMASK;
    locator->size = 0;
    return stored;
}

Conversion conversion_for(int coltype, bool text_only)
{
    const bool text = (coltype & SQLT_TYPEMASK) == SQLT_TEXT;
    if (text_only && !text)
        return Conversion::None;
    if (_sqdbapi != 0)
        return Conversion::DbApi;
    return text ? Conversion::Locale : Conversion::None;
}

Outcome receive_value(Sink &sink, Conversion conversion, bool chaining, sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr) {
        protocol_error(block);
        return Outcome::Protocol;
    }
    if (blob_buffer(block) != 0) {
        // -406 is recorded; the value is read off so that the stream stays in step.
        return _igoblblobs(1, pipe) == 0 ? Outcome::WriteFailed : Outcome::Protocol;
    }
    Receiver receiver(sink, conversion, block, pipe);
    for (;;) {
        int32_t code = _igetint(pipe);
        while (code != SQLI_BLOBDATA) {
            if (code == SQLI_ERR)
                return error_reply(block, pipe);
            if (!chaining) {
                _sqproterr(block, code);
                return Outcome::Protocol;
            }
            // Replies of earlier requests that were sent without waiting come first.
            if (process_msgs(record, code, block) != 0)
                return Outcome::ErrorReply;
            code = _igetint(pipe);
        }
        int32_t length = _igetint(pipe);
        if (length < 0) {
            _sqproterr(block, SQLI_BLOBDATA);
            return Outcome::Protocol;
        }
        if (length == 0) {
            if (!receiver.complete()) {
                protocol_error(block);
                return Outcome::Protocol;
            }
            return Outcome::End;
        }
        Outcome outcome = receiver.segment(length);
        if (outcome != Outcome::End)
            return outcome;
    }
}

bool read_closing_codes(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return false;
    int32_t code = _igetint(pipe);
    while (code == SQLI_CLOSE) {
        _sqg_sqclose(record);
        code = _igetint(pipe);
    }
    if (code == SQLI_ERR)
        return error_reply(block, pipe) == Outcome::ErrorReply;
    if (code != SQLI_EOT) {
        _sqproterr(block, code);
        return false;
    }
    return true;
}

}  // namespace sqblob
