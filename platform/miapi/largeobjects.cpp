// Smart large objects: each call is one large-object request of the runtime on the connection (or a
// few, for reads and writes longer than one request carries), made current first. The call needs no
// statement of its own, so objects are read and written while a query's rows are still being read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "errnums.h"
#include "mi.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "sqli/largeobjects/largeobject.h"

// A limit of 0 is the default, and it is also what mi_lo_create sends when it gets no
// specification.
struct tsn_lo_create_spec_s {
    int64_t maxBytes = 0;
};

struct tsn_lo_stat_s {
    int64_t size = 0;
};

namespace {

// Runs one operation on conn: true, or false with its events raised.
bool run(mi_connection *conn, sqli_lo_call &call)
{
    if (_sqlargeobject(&call, nullptr) == 0)
        return true;
    // Warnings alone make raiseRuntimeOutcome return false, so a failed request that recorded no
    // error still gets one here. A false result therefore comes with an error event.
    if (!miapi::raiseRuntimeOutcome(conn))
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "the large-object request");
    return false;
}

sqli_lo_call callOf(sqli_lo_operation operation, MI_LO_FD fd)
{
    // Zeroing the whole request means that fields an operation does not set go out as 0 or null,
    // so callers fill in only what theirs uses.
    sqli_lo_call call{};
    call.operation = static_cast<int16_t>(operation);
    call.descriptor = fd;
    return call;
}

// The call may go on: conn is live, open and current (else the error is raised).
bool ready(mi_connection *conn, const char *function)
{
    // The order matters: enter runs only once refused has let the connection through.
    return !miapi::refused(function, conn) && miapi::enter(conn, function);
}

int badArgument(mi_connection *conn, const char *function)
{
    miapi::raiseError(conn, errnum::kClientApiBadArgument, function);
    return MI_ERROR;
}

bool toInt64(const tsn_int8_t *value, int64_t &out)
{
    // A null pointer or a value with sign 0 is turned away before any conversion, leaving out as
    // the caller set it.
    return value != nullptr && value->sign != 0 && int8totsnm_off_t(value, &out) == 0;
}

} // namespace

extern "C" {

int mi_lo_spec_init(mi_connection *, tsn_lo_create_spec_s **spec)
{
    if (spec == nullptr)
        return MI_ERROR;
    // A specification the caller already holds is reset in place and not reallocated. The pointer
    // must therefore be null or valid on entry; an uninitialised one would be written through.
    if (*spec != nullptr) {
        **spec = tsn_lo_create_spec_s{};
        return MI_OK;
    }
    *spec = new (std::nothrow) tsn_lo_create_spec_s{};
    // The nothrow allocation yields null on a shortage, so it comes back as MI_ERROR and no
    // exception reaches a C caller.
    return *spec != nullptr ? MI_OK : MI_ERROR;
}

int mi_lo_spec_free(mi_connection *, tsn_lo_create_spec_s *spec)
{
    delete spec;
    return MI_OK;
}

int mi_lo_specset_maxbytes(tsn_lo_create_spec_s *spec, const tsn_int8_t *size)
{
    int64_t bytes = 0;
    // The sign test must come last, as toInt64 is what fills bytes. With no connection at hand,
    // failure is told by the result alone, without an event.
    if (spec == nullptr || !toInt64(size, bytes) || bytes < 0)
        return MI_ERROR;
    spec->maxBytes = bytes;
    return MI_OK;
}

int mi_lo_specget_maxbytes(const tsn_lo_create_spec_s *spec, tsn_int8_t *size)
{
    if (spec == nullptr || size == nullptr)
        return MI_ERROR;
    return int8cvtsnm_off_t(spec->maxBytes, size) == 0 ? MI_OK : MI_ERROR;
}

MI_LO_FD mi_lo_create(mi_connection *conn, const tsn_lo_create_spec_s *spec, int flags, mi_lo **handle)
{
    if (!ready(conn, "mi_lo_create"))
        return MI_ERROR;
    if (handle == nullptr)
        return badArgument(conn, "mi_lo_create");
    // The reply lands in a local handle, so a failed call leaves the caller's handle bytes
    // untouched.
    mi_lo made{};
    sqli_lo_call call = callOf(SQLI_LO_CREATE, -1);
    call.flags = flags;
    call.number = spec != nullptr ? spec->maxBytes : 0;
    call.out = reinterpret_cast<char *>(made.lo_bytes);
    call.capacity = MI_LO_SIZE;
    if (!run(conn, call))
        return MI_ERROR;
    // The new descriptor comes back in count. A handle of any other size, or a negative
    // descriptor, is refused before anything reaches the caller.
    if (call.out_length != MI_LO_SIZE || call.count < 0) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "the large-object reply");
        return MI_ERROR;
    }
    // A null *handle asks for storage from malloc, which the caller then owns; otherwise the
    // caller's own mi_lo is overwritten.
    if (*handle == nullptr) {
        *handle = static_cast<mi_lo *>(std::malloc(sizeof(mi_lo)));
        if (*handle == nullptr) {
            // The object is already open by now and the caller will never learn its descriptor, so
            // it is closed here. The memory error is raised whether or not the close succeeds.
            sqli_lo_call close = callOf(SQLI_LO_CLOSE, call.count);
            run(conn, close);
            miapi::raiseError(conn, errnum::kNoMemory, nullptr);
            return MI_ERROR;
        }
    }
    **handle = made;
    return call.count;
}

MI_LO_FD mi_lo_open(mi_connection *conn, const mi_lo *handle, int flags)
{
    if (!ready(conn, "mi_lo_open"))
        return MI_ERROR;
    if (handle == nullptr)
        return badArgument(conn, "mi_lo_open");
    sqli_lo_call call = callOf(SQLI_LO_OPEN, -1);
    call.flags = flags;
    call.data = reinterpret_cast<const char *>(handle->lo_bytes);
    call.length = MI_LO_SIZE;
    if (!run(conn, call))
        return MI_ERROR;
    return call.count;
}

int mi_lo_close(mi_connection *conn, MI_LO_FD fd)
{
    if (!ready(conn, "mi_lo_close"))
        return MI_ERROR;
    sqli_lo_call call = callOf(SQLI_LO_CLOSE, fd);
    return run(conn, call) ? MI_OK : MI_ERROR;
}

int mi_lo_read(mi_connection *conn, MI_LO_FD fd, char *buffer, int length)
{
    if (!ready(conn, "mi_lo_read"))
        return MI_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0))
        return badArgument(conn, "mi_lo_read");
    int done = 0;
    // A length of SQLI_LO_MAX_TRANSFER + 10 takes two requests, the second for 10 bytes, and a
    // length of 0 sends none and returns 0. If a later piece fails, the result is MI_ERROR even
    // though earlier pieces are already in the buffer.
    while (done < length) {
        const int32_t piece = std::min<int32_t>(length - done, SQLI_LO_MAX_TRANSFER);
        sqli_lo_call call = callOf(SQLI_LO_READ, fd);
        call.number = piece;
        call.out = buffer + done;
        call.capacity = piece;
        if (!run(conn, call))
            return MI_ERROR;
        done += call.out_length;
        if (call.out_length < piece)
            break; // the end of the object
    }
    return done;
}

int mi_lo_write(mi_connection *conn, MI_LO_FD fd, const char *buffer, int length)
{
    if (!ready(conn, "mi_lo_write"))
        return MI_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0))
        return badArgument(conn, "mi_lo_write");
    int done = 0;
    // Unlike the read loop, this one runs at least once: a length of 0 still sends one empty
    // request, for which a null buffer is allowed.
    do {
        const int32_t piece = std::min<int32_t>(length - done, SQLI_LO_MAX_TRANSFER);
        sqli_lo_call call = callOf(SQLI_LO_WRITE, fd);
        call.data = buffer + done;
        call.length = piece;
        // A failure part way through does not tell the caller how many bytes earlier requests
        // carried.
        if (!run(conn, call))
            return MI_ERROR;
        done += piece;
    } while (done < length);
    return done;
}

int mi_lo_seek(mi_connection *conn, MI_LO_FD fd, const tsn_int8_t *offset, int whence, tsn_int8_t *position)
{
    if (!ready(conn, "mi_lo_seek"))
        return MI_ERROR;
    int64_t from = 0;
    // Only an offset that cannot be converted is refused. A negative one passes on to the runtime
    // together with whence.
    if (!toInt64(offset, from) || position == nullptr)
        return badArgument(conn, "mi_lo_seek");
    sqli_lo_call call = callOf(SQLI_LO_SEEK, fd);
    call.flags = whence;
    call.number = from;
    if (!run(conn, call))
        return MI_ERROR;
    int8cvtsnm_off_t(call.result, position);
    return MI_OK;
}

int mi_lo_truncate(mi_connection *conn, MI_LO_FD fd, const tsn_int8_t *size)
{
    if (!ready(conn, "mi_lo_truncate"))
        return MI_ERROR;
    int64_t bytes = 0;
    if (!toInt64(size, bytes))
        return badArgument(conn, "mi_lo_truncate");
    sqli_lo_call call = callOf(SQLI_LO_TRUNCATE, fd);
    call.number = bytes;
    return run(conn, call) ? MI_OK : MI_ERROR;
}

int mi_lo_stat(mi_connection *conn, MI_LO_FD fd, tsn_lo_stat_s **status)
{
    if (!ready(conn, "mi_lo_stat"))
        return MI_ERROR;
    if (status == nullptr)
        return badArgument(conn, "mi_lo_stat");
    // The size is fetched now and stored, so the status is a snapshot that later writes or
    // truncations do not alter.
    sqli_lo_call call = callOf(SQLI_LO_SIZE, fd);
    if (!run(conn, call))
        return MI_ERROR;
    *status = new (std::nothrow) tsn_lo_stat_s{call.result};
    if (*status == nullptr) {
        miapi::raiseError(conn, errnum::kNoMemory, nullptr);
        return MI_ERROR;
    }
    return MI_OK;
}

int tsn_lo_stat_size(const tsn_lo_stat_s *status, tsn_int8_t *size)
{
    if (status == nullptr || size == nullptr)
        return MI_ERROR;
    return int8cvtsnm_off_t(status->size, size) == 0 ? MI_OK : MI_ERROR;
}

int mi_lo_stat_free(mi_connection *, tsn_lo_stat_s *status)
{
    // Pairs with the new in mi_lo_stat, so a status must not go to free(); null is accepted.
    delete status;
    return MI_OK;
}

} // extern "C"
