// Sending BYTE and TEXT values: a statement's locator and file inputs after its BLOBSEND item, the
// values of one insert-cursor row, and the segment loop that cuts one value into BLOBDATA items.
#include <string>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/largeobjects/locator_internal.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

gl_cv_desc *client_to_database()
{
    RirEnv *env = CheckRirEnv();
    return env->settings != nullptr ? env->settings->cv_client_to_db : nullptr;
}

// TEXT goes through the client-to-database conversion unless the DBAPICODE translation is in force.
gl_cv_desc *converter_for(int type)
{
    return type == SQLT_TEXT && _sqdbapi == 0 ? client_to_database() : nullptr;
}

void put_abort(currpipe *pipe)
{
    _iputint(SQLI_XFERABORT, pipe);
}

// Makes sure SQLCODE reports a failure that nothing recorded yet (a failed conversion).
void record_unless_recorded(sqlitcb *block, int32_t code)
{
    if (sq_code(block) >= 0)
        _iqseterr(code);
}

/*
 * Cuts a value into segments: read(buffer, maximum, &count) delivers its bytes (0 at the end). Each
 * segment is written with its header in one put; after a segment that took a full 1024 bytes of input
 * the message buffer is flushed. Ends with the zero-length segment: 0, or -1 when a read or the
 * conversion failed (nothing more is written then).
 */
template <typename Read>
int send_segments(Read read, gl_cv_desc *converter, sqlitcb *block, currpipe *pipe)
{
    unsigned char *segment = block->blob_segbuf;
    unsigned char *converted = block->blob_convbuf;
    char *data = reinterpret_cast<char *>(segment + SQ_BLOB_HEADER);
    char carry[SQ_BLOB_CARRY_MAX];
    int32_t carried = 0;
    for (;;) {
        for (int32_t i = 0; i < carried; ++i)
            data[i] = carry[i];
        int32_t got = 0;
        if (read(data + carried, SQ_BLOB_SEGMENT - carried, &got) != 0)
            return -1;
        const int32_t input = got + carried;
        unsigned char *item = segment;
        int32_t length = got;
        if (converter != nullptr) {
            // A value that ends inside a character cannot finish its conversion.
            if (got == 0 && carried > 0)
                return -1;
            if (gcv_blob_buffer(converter, data, input, reinterpret_cast<char *>(converted + SQ_BLOB_HEADER),
                                SQ_BLOB_CONVBUF - SQ_BLOB_HEADER, &length, carry, &carried)
                != 0)
                return -1;
            item = converted;
            // A piece that was all carried over yields nothing yet; a zero length would end the value.
            if (length == 0 && input > 0)
                continue;
        }
        stint(SQLI_BLOBDATA, item);
        stint(length, item + 2);
        _iputpbuf(item, SQ_BLOB_HEADER + length, pipe);
        if (input == SQ_BLOB_SEGMENT)
            _iflushbuff(pipe);
        if (input == 0)
            return 0;
    }
}

// The NULL rule of a host-variable input (as the BIND list counts them): its indicator, or its
// indicator variable, negative; or the data's NULL pattern.
bool item_is_present(sqlvar_struct &item, int ctype)
{
    if (item.sqldata == nullptr)
        return false;
    if (item.sqlind != nullptr) {
        if (*item.sqlind < 0)
            return false;
    } else if (item.sqlidata != nullptr && item.sqlilen > 0) {
        int16_t indicator = 0;
        _sqhostind(item.sqlitype, item.sqlidata, item.sqlilen, &indicator);
        if (indicator < 0)
            return false;
    }
    return risnull(ctype, item.sqldata) == 0;
}

// Sends one host-variable input when it is a non-NULL locator or file input: 0 (also when there was
// nothing to send) or the failure's code.
int send_item(sqlvar_struct &item, sqlitcb *block)
{
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    if ((ctype != CTYPE_LOCATOR && ctype != CTYPE_FILE) || !item_is_present(item, ctype))
        return 0;
    if (ctype == CTYPE_LOCATOR)
        return _sqs_b(reinterpret_cast<loc_t *>(item.sqldata), block);
    return _sqs_fb(item.sqldata, item.sqllen > 0 ? item.sqllen : 0, CTYPE_FILE, block);
}

int send_value(val_t &value, sqlitcb *block)
{
    const int low = value.v_type & SQLT_TYPEMASK;
    if (low == CTYPE_FILE) {
        if (value.v_data == nullptr || risnull(CTYPE_FILE, value.v_data) != 0 || value.v_ind != 0)
            return 0;
        return _sqs_fb(value.v_data, value.v_len > 0 ? value.v_len : 0, CTYPE_FILE, block);
    }
    if (sq_hostctype(low) != CTYPE_LOCATOR)
        return 0;
    auto *locator = static_cast<loc_t *>(value.v_locp);
    if (locator == nullptr || risnull(CTYPE_LOCATOR, static_cast<const char *>(value.v_locp)) != 0 || value.v_ind != 0)
        return 0;
    return _sqs_b(locator, block);
}

}  // namespace

extern "C" {

int _sqs_b(loc_t *locator, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return sq_code(block);
    if (int r = blob_buffer(block); r != 0) {
        put_abort(pipe);
        return r;
    }
    if (_sqlocopen(locator, LOC_OPEN_READ, 0) != 0) {
        put_abort(pipe);
        return sq_code(block);
    }
    if ((locator->kind == LOCFNAME || locator->kind == LOCFILE) && (locator->open_flags & LOC_USEALL) != 0)
        locator->size = -1;
    _iflushbuff(pipe);
    auto read = [locator](char *buffer, int32_t maximum, int32_t *count) {
        return _sqlocread(locator, buffer, maximum, count);
    };
    if (send_segments(read, converter_for(locator->sql_type), block, pipe) != 0) {
        record_unless_recorded(block, errnum::kUserRead);
        put_abort(pipe);
        _sqlocclose(locator);
        return errnum::kUserRead;
    }
    if (_sqlocclose(locator) != 0) {
        put_abort(pipe);
        return errnum::kUserClose;
    }
    return 0;
}

int _sqs_fb(const char *name, int namelen, int type, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return sq_code(block);
    if (int r = blob_buffer(block); r != 0) {
        put_abort(pipe);
        return r;
    }
    std::string path;
    int fd = sqloc::file_name(name, namelen, path) == 0 ? _sqfilopen(path.c_str(), 1) : -1;
    if (fd < 0) {
        record_unless_recorded(block, errnum::kFileOpen);
        put_abort(pipe);
        return errnum::kFileOpen;
    }
    _iflushbuff(pipe);
    auto read = [fd](char *buffer, int32_t maximum, int32_t *count) { return _sqfilread(fd, buffer, maximum, count); };
    if (send_segments(read, converter_for(type), block, pipe) != 0) {
        record_unless_recorded(block, errnum::kFileRead);
        put_abort(pipe);
        _sqfilclose(fd);
        return errnum::kFileRead;
    }
    if (_sqfilclose(fd) != 0) {
        put_abort(pipe);
        return errnum::kFileClose;
    }
    return 0;
}

int _sqs_blobs(struct sqlda *da, val_t *values, sqlitcb *block, int, struct sqlvar_struct *items, int count)
{
    if (block->blob_input_count == 0)
        return 0;
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return sq_code(block);
    if (da != nullptr) {
        items = da->sqlvar;
        count = da->sqld;
    }
    _iputint(SQLI_BLOBSEND, pipe);
    _iputint(block->blob_input_count, pipe);
    block->request_under_way = 1;
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        if (items != nullptr)
            result = send_item(items[i], block);
        else if (values != nullptr)
            result = send_value(values[i], block);
    }
    block->request_under_way = 0;
    return result;
}

int _sqs_tupblob(int count, struct sqlvar_struct *items, int, sqlitcb *block)
{
    if (items == nullptr)
        return 0;
    for (int i = 0; i < count; ++i) {
        block->request_under_way = 1;
        int result = send_item(items[i], block);
        block->request_under_way = 0;
        if (result != 0)
            return result;
    }
    return 0;
}

}  // extern "C"
