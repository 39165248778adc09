// ITLargeObjectManagerImpl: the calls on one large object (see lomgrimpl.h). Each call on an open object
// clears this object's error texts first, so they describe only that call, and takes the client API's
// events for the length of the call; the object stays in the connection's chain from Open to Close.
#include <cstdarg>

#include "errnums.h"
#include "objif/largeobjects/lomgrimpl.h"

namespace {

ITInt8 failed() { return ITInt8(-1); }

// A sign of 0 marks a number that has no value. knownSize uses it for a size not yet asked for,
// and Seek and Size test it to see whether the client API filled in a result.
tsn_int8_t nullInt8()
{
    tsn_int8_t v{};
    v.sign = 0;
    return v;
}

} // namespace

ITLargeObjectManagerImpl::ITLargeObjectManagerImpl(const ITConnection &conn)
    : connection(conn), knownSize(nullInt8())
{
    // The base class starts out active. This object must take events only during its own calls, or
    // it would record errors of other operations on the same connection.
    SetActive(0);
}

ITLargeObjectManagerImpl::~ITLargeObjectManagerImpl()
{
    // Close returns early, still chained, when the connection is not open or no object is. The
    // separate Unchain makes sure that the connection's chain keeps no pointer to a destroyed
    // object.
    Close();
    Unchain();
}

ITCallbackResult ITLargeObjectManagerImpl::GotEvent(int event, void *data)
{
    // Other kinds of event get 0, which lets the connection offer them to the next operation in
    // its chain.
    if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING || event == kOwnErrorEvent)
        return ITErrorManagerImpl::GotEvent(event, data);
    return 0;
}

void ITLargeObjectManagerImpl::Raise(int number, ...)
{
    va_list args;
    va_start(args, number);
    DispatchError(number, args);
    va_end(args);
}

void ITLargeObjectManagerImpl::Chain()
{
    if (ITImpl *manager = ITImpl::GetImpl(connection); manager != nullptr)
        AddErrorManager(static_cast<ITErrorManagerImpl *>(manager));
}

void ITLargeObjectManagerImpl::Unchain()
{
    if (ITImpl *manager = ITImpl::GetImpl(connection); manager != nullptr)
        RemoveErrorManager(static_cast<ITErrorManagerImpl *>(manager));
}

// The common gate of the calls that need an open object: it raises the first condition that fails
// and returns null, and the caller then returns its own failure value. It runs before ClearError,
// so an error raised here stays readable.
mi_connection *ITLargeObjectManagerImpl::Ready()
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return nullptr;
    }
    if (descriptor == -1) {
        Raise(errnum::kObjNoLargeObject);
        return nullptr;
    }
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr)
        Raise(errnum::kObjNoConnection);
    return conn;
}

int ITLargeObjectManagerImpl::Read(char *buffer, int length)
{
    mi_connection *conn = Ready();
    if (conn == nullptr)
        return -1;
    ClearError();
    // The client API reports errors through the callback while mi_lo_read runs, and the connection
    // offers them to this object, which accepts them only between these two SetActive calls.
    // ClearError has to come before the call, or it would wipe what the call reported.
    SetActive(1);
    const int result = mi_lo_read(conn, descriptor, buffer, length);
    SetActive(0);
    return result;
}

int ITLargeObjectManagerImpl::Write(const char *buffer, int length)
{
    mi_connection *conn = Ready();
    if (conn == nullptr)
        return -1;
    ClearError();
    SetActive(1);
    const int result = mi_lo_write(conn, descriptor, buffer, length);
    SetActive(0);
    // The write may have made the object longer, so the remembered size is dropped and the next
    // Size asks the server again.
    if (result != -1)
        knownSize = nullInt8();
    return result;
}

ITInt8 ITLargeObjectManagerImpl::Seek(ITInt8 offset, int whence)
{
    mi_connection *conn = Ready();
    if (conn == nullptr)
        return failed();
    const tsn_int8_t from = offset;
    tsn_int8_t result = nullInt8();
    ClearError();
    SetActive(1);
    mi_lo_seek(conn, descriptor, &from, whence, &result);
    SetActive(0);
    // The outcome is judged by result alone: it started with sign 0, and if the seek has not
    // filled it in, the caller gets -1.
    return result.sign != 0 ? ITInt8(result) : failed();
}

int ITLargeObjectManagerImpl::SetSize(ITInt8 size)
{
    mi_connection *conn = Ready();
    if (conn == nullptr)
        return 0;
    const tsn_int8_t bytes = size;
    ClearError();
    SetActive(1);
    const int result = mi_lo_truncate(conn, descriptor, &bytes);
    SetActive(0);
    // After a failed truncate the size is uncertain and is forgotten. After a successful one it is
    // known without asking: SetSize(100) followed by Size() gives 100 with no mi_lo_stat call.
    if (result == -1) {
        knownSize = nullInt8();
        return 0;
    }
    knownSize = bytes;
    return 1;
}

ITInt8 ITLargeObjectManagerImpl::Size()
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return failed();
    }
    // A remembered size is returned without a call to the server and without checking the
    // descriptor. Open, CreateLO and a successful Write reset it.
    if (knownSize.sign != 0)
        return ITInt8(knownSize);
    mi_connection *conn = Ready();
    if (conn == nullptr)
        return failed();
    ClearError();
    SetActive(1);
    tsn_lo_stat_s *status = nullptr;
    // The status exists only when the call succeeds, so it is read and freed only here. On failure
    // knownSize keeps sign 0 and the result is -1.
    if (mi_lo_stat(conn, descriptor, &status) != -1) {
        tsn_lo_stat_size(status, &knownSize);
        mi_lo_stat_free(conn, status);
    }
    SetActive(0);
    return knownSize.sign != 0 ? ITInt8(knownSize) : failed();
}

int ITLargeObjectManagerImpl::Open(int flags)
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return 0;
    }
    // There is one descriptor per manager, so an object still open is closed first. The result is
    // ignored because 0 is also the normal answer when nothing was open.
    Close();
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr) {
        Raise(errnum::kObjNoConnection);
        return 0;
    }
    knownSize = nullInt8();
    // Joining the chain has to precede mi_lo_open, or the errors of the open itself would not be
    // offered to this object. After a success it stays chained for the later calls; after a
    // failure it leaves again below.
    Chain();
    SetActive(1);
    ClearError();
    descriptor = mi_lo_open(conn, &handle, flags);
    SetActive(0);
    if (descriptor != -1)
        return 1;
    Unchain();
    return 0;
}

int ITLargeObjectManagerImpl::Close()
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return 0;
    }
    // Having nothing to close gives 0 but raises no error, which lets Open, CreateLO and the
    // destructor call Close unconditionally.
    if (descriptor == -1)
        return 0;
    int result = 0;
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr) {
        Raise(errnum::kObjNoConnection);
    } else {
        ClearError();
        SetActive(1);
        mi_lo_close(conn, descriptor);
        SetActive(0);
        // The descriptor is forgotten whatever mi_lo_close returned, so a second Close finds
        // nothing to do.
        descriptor = -1;
        result = 1;
    }
    Unchain();
    return result;
}

void ITLargeObjectManagerImpl::TakeHandleText()
{
    char *text = mi_lo_to_string(&handle);
    handleText = ITString(text);
    // The client API allocated the text, so it goes back through mi_free, after handleText has
    // been set from it.
    mi_free(text);
}

int ITLargeObjectManagerImpl::SetHandle(const mi_lo *given, int flags)
{
    // With a null handle the present one is opened again, with the new flags.
    if (given != nullptr) {
        handle = *given;
        TakeHandleText();
    }
    return Open(flags);
}

int ITLargeObjectManagerImpl::SetHandleText(const ITString &text, int flags)
{
    // A text that names no handle is refused with nothing changed: opening the earlier handle again
    // would make the call look as if it had succeeded.
    mi_lo *made = mi_lo_from_string(text.Data());
    if (made == nullptr)
        return 0;
    handleText = text;
    // The handle is copied by value, so the one allocated by the client API can be freed before
    // the open. If the open then fails, the new handle and text stay in place.
    handle = *made;
    mi_free(made);
    return Open(flags);
}

int ITLargeObjectManagerImpl::CreateLO(int flags)
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return 0;
    }
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr) {
        Raise(errnum::kObjNoConnection);
        return 0;
    }
    // A null pointer makes mi_lo_spec_init allocate a default specification. It belongs to this
    // function and is freed whether or not the creation succeeds.
    tsn_lo_create_spec_s *spec = nullptr;
    if (mi_lo_spec_init(conn, &spec) == -1)
        return 0;
    const int result = CreateLO(spec, flags);
    mi_lo_spec_free(conn, spec);
    return result;
}

int ITLargeObjectManagerImpl::CreateLO(tsn_lo_create_spec_s *spec, int flags)
{
    if (connection.IsOpen() == 0) {
        Raise(errnum::kObjNotOpen);
        return 0;
    }
    Close();
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr) {
        Raise(errnum::kObjNoConnection);
        return 0;
    }
    knownSize = nullInt8();
    Chain();
    SetActive(1);
    ClearError();
    // The target already points at the member, so the new handle is written straight into it and
    // there is no separate handle to free.
    mi_lo *target = &handle;
    descriptor = mi_lo_create(conn, spec, flags, &target);
    SetActive(0);
    Unchain();
    if (descriptor == -1)
        return 0;
    // The handle is new, so its text has to be derived again; after a failed creation the earlier
    // text remains.
    TakeHandleText();
    return 1;
}
