// Receiving one BYTE or TEXT column of a fetched row: the value is asked for by its stored descriptor
// (BLOBGET) and arrives as BLOBDATA segments, into the program's locator or into a file it names.
#include <string>

#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/largeobjects/blob_segments.h"
#include "sqli/connection/connrec.h"
#include "sqli/largeobjects/locator_internal.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

class LocatorSink : public sqblob::Sink {
public:
    explicit LocatorSink(loc_t *locator) : locator_(locator) {}
    int write(const char *bytes, int32_t length) override { return _sqlocwrite(locator_, bytes, length); }
    void grow(int32_t delta) override { locator_->size += delta; }

private:
    loc_t *locator_;
};

class FileSink : public sqblob::Sink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    int write(const char *bytes, int32_t length) override { return _sqfilwrite(fd_, bytes, length); }
    void grow(int32_t) override {}

private:
    int fd_;
};

bool connection_chains(sqlitcb *block)
{
    return block->current_conn != nullptr && block->current_conn->optmsg != 0;
}

// Length of the value a descriptor describes: its last position - first + 1; -1 when that is negative
// or too large to be a length.
int32_t value_length(const tblob &descriptor)
{
    int64_t length = static_cast<int64_t>(descriptor.tb_end) - descriptor.tb_start + 1;
    return length < 0 || length > INT32_MAX ? -1 : static_cast<int32_t>(length);
}

// Asks for the value: the statement id of the cursor, BLOBGET with the descriptor, end of request.
void request_value(const char *descriptor, sqcursor *cursor, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    _sqs_id(cursor != nullptr ? cursor->stmt_id : -1, block);
    _iputint(SQLI_BLOBGET, pipe);
    _iputbuf(descriptor, TBLOB_SIZE, pipe);
    _sqflip(block);
}

// After the segments: 0 when the value arrived whole; 1 when a refused write was the memory buffer
// being too small (the value is then truncated); -1 otherwise. The exchange is read to its end.
int finish_exchange(sqblob::Outcome outcome, sqcursor *cursor, sqlitcb *block)
{
    block->request_under_way = 0;
    switch (outcome) {
    case sqblob::Outcome::End:
        return sqblob::read_closing_codes(cursor, block) ? 0 : -1;
    case sqblob::Outcome::WriteFailed:
        if (!sqblob::read_closing_codes(cursor, block))
            return -1;
        return sq_code(block) == errnum::kLocatorBufferTooSmall ? 1 : -1;
    case sqblob::Outcome::Protocol:
    case sqblob::Outcome::ErrorReply:
        break;
    }
    return -1;
}

}  // namespace

extern "C" {

int _sqg_blob(char *descriptor, int coltype, int desclen, void *locator_data, int16_t *indicator, sqlitcb *block,
              sqcursor *cursor)
{
    auto *locator = static_cast<loc_t *>(locator_data);
    if (desclen != TBLOB_SIZE || descriptor == nullptr) {
        sqblob::protocol_error(block);
        return -1;
    }
    const tblob stored = sqblob::start_locator(locator, descriptor, coltype);
    const bool null_value = (stored.tb_flags & TBLOB_NULL) != 0;

    if (null_value) {
        *indicator = -1;
        // A named file still ends up empty, as if the NULL had been written into it.
        if (locator->kind != LOCFNAME)
            return 0;
        if (_sqlocopen(locator, LOC_OPEN_WRITE, 0) != 0)
            return -1;
        return _sqlocclose(locator) == 0 ? 0 : -1;
    }
    const int32_t expected = value_length(stored);
    if (expected < 0) {
        sqblob::protocol_error(block);
        return -1;
    }
    if (_sqlocopen(locator, LOC_OPEN_WRITE, expected) != 0)
        return -1;
    if (blob_buffer(block) != 0) {
        _sqlocclose(locator);
        return -1;
    }
    request_value(descriptor, cursor, block);
    LocatorSink sink(locator);
    auto outcome = sqblob::receive_value(sink, sqblob::conversion_for(coltype, false), connection_chains(block),
                                         cursor, block);
    int result = finish_exchange(outcome, cursor, block);
    // A locator that cannot be closed fails the receive, a truncated value too.
    if (_sqlocclose(locator) != 0)
        result = -1;
    if (result == 1) {
        *indicator = 1;
        return 0;
    }
    if (result == 0)
        *indicator = 0;
    return result;
}

int _sqg_fblob(char *descriptor, int desclen, char *filename, int namelen, int16_t *indicator, int coltype,
               sqlitcb *block, sqcursor *cursor)
{
    std::string path;
    if (sqloc::file_name(filename, namelen, path) != 0) {
        _iqseterr(errnum::kFileOpen);
        return -1;
    }
    if (desclen != TBLOB_SIZE || descriptor == nullptr) {
        sqblob::protocol_error(block);
        return -1;
    }
    int fd = _sqfilopen(path.c_str(), 0);
    if (fd < 0)
        return -1;
    tblob stored{};
    tblobload(&stored, descriptor);
    if ((stored.tb_flags & TBLOB_NULL) != 0) {
        *indicator = -1;
        return _sqfilclose(fd) == 0 ? 0 : -1;
    }
    if (blob_buffer(block) != 0) {
        _sqfilclose(fd);
        return -1;
    }
    request_value(descriptor, cursor, block);
    FileSink sink(fd);
    auto outcome = sqblob::receive_value(sink, sqblob::conversion_for(coltype, true), connection_chains(block),
                                         cursor, block);
    // A file that refused a write is never a truncation: any failure ends the fetch.
    int result = finish_exchange(outcome, cursor, block) == 0 ? 0 : -1;
    if (_sqfilclose(fd) != 0)
        result = -1;
    if (result == 0)
        *indicator = 0;
    return result;
}

}  // extern "C"
