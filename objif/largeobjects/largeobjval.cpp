// ITLargeObjectValImpl: the value of smart-large-object columns (see lovalimpl.h). A value that is NULL,
// or whose handle the manager refused, answers every large-object operation with its failure result and
// raises nothing of its own.
#include "objif/largeobjects/lovalimpl.h"

// The two interface objects are members that get this value and the descriptor's vf_outerunknown,
// and the manager works on the value's connection. A NULL column leaves the manager without a
// handle, so nothing is opened for it.
ITLargeObjectValImpl::ITLargeObjectValImpl(ITMVDesc *desc)
    : ITValueImpl(desc), largeObject(this, desc->vf_outerunknown), errorInfo(this, desc->vf_outerunknown),
      manager(connection)
{
    if (null == 0) {
        // The handle counts as given whatever the open's outcome: the operations then tell that no
        // object is open.
        manager.SetHandle(static_cast<const mi_lo *>(desc->vf_datum), kOpenFlags);
        handleValid = 1;
    }
}

ITLargeObjectValImpl::~ITLargeObjectValImpl() = default;

ITValue *ITLargeObjectValImpl::MakeValue(ITMVDesc *desc)
{
    return (new ITLargeObjectValImpl(desc))->Publish(desc);
}

// Answers for the two interfaces held as members and leaves every other iid to AnswerValue.
long ITLargeObjectValImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITLargeObjectIID)
        return Answer(static_cast<ITLargeObject *>(&largeObject), out);
    if (iid == kErrorInfoIID)
        return Answer(static_cast<ITErrorInfo *>(&errorInfo), out);
    return AnswerValue(iid, out);
}

const mi_lo *ITLargeObjectValImpl::Handle()
{
    return SecureHandle() != 0 ? manager.Handle() : nullptr;
}

int ITLargeObjectValImpl::SetHandle(const mi_lo *handle, int flags)
{
    // A null handle must not reach the manager, whose SetHandle takes null as a request to reopen
    // the handle it already has. Here it just makes the value NULL.
    if (handle != nullptr) {
        // On refusal null and updated keep their earlier state, but handleValid is now 0.
        handleValid = manager.SetHandle(handle, flags);
        if (handleValid == 0)
            return 0;
        null = 0;
    } else {
        null = 1;
    }
    updated = 1;
    return 1;
}

int ITLargeObjectValImpl::Read(char *buffer, int length)
{
    return SecureHandle() != 0 ? manager.Read(buffer, length) : -1;
}

int ITLargeObjectValImpl::Write(const char *buffer, int length)
{
    if (SecureHandle() == 0)
        return -1;
    const int written = manager.Write(buffer, length);
    // A write of 0 bytes also counts as an update; only a negative result leaves the flag alone.
    if (written >= 0)
        updated = 1;
    return written;
}

ITInt8 ITLargeObjectValImpl::Seek(ITInt8 offset, int whence)
{
    return SecureHandle() != 0 ? manager.Seek(offset, whence) : ITInt8(-1);
}

ITInt8 ITLargeObjectValImpl::Size()
{
    return SecureHandle() != 0 ? manager.Size() : ITInt8(-1);
}

int ITLargeObjectValImpl::SetSize(ITInt8 size)
{
    return SecureHandle() != 0 ? manager.SetSize(size) : 0;
}

int ITLargeObjectValImpl::Error() { return manager.Error(); }
const ITString &ITLargeObjectValImpl::SqlState() { return manager.SqlState(); }
const ITString &ITLargeObjectValImpl::ErrorText() { return manager.ErrorText(); }
int ITLargeObjectValImpl::IsamError() { return manager.IsamError(); }
const ITString &ITLargeObjectValImpl::IsamErrorText() { return manager.IsamErrorText(); }

const ITString &ITLargeObjectValImpl::Printable()
{
    return SecureHandle() != 0 ? manager.HandleText() : ITString::Null;
}

int ITLargeObjectValImpl::FromPrintable(const ITString &text)
{
    // Only a text without data means NULL. Any other text must name a handle that the manager can
    // open, or the call returns 0 with null and updated unchanged.
    if (text.Data() == nullptr) {
        null = 1;
    } else {
        handleValid = manager.SetHandleText(text, kOpenFlags);
        if (handleValid == 0)
            return 0;
        null = 0;
    }
    updated = 1;
    return 1;
}

int ITLargeObjectValImpl::Equal(ITValue *other)
{
    if (other == nullptr)
        return 0;
    void *found = nullptr;
    // The query only proves that other is a large object too; the pointer it yields carries a
    // reference, given back below once the comparison is done.
    if (other->QueryInterface(ITLargeObjectIID, &found) == 0)
        return 0;
    // Compares the printed handles, not the contents: two objects holding the same bytes under
    // different handles are different.
    const int same = Printable().Equal(other->Printable());
    static_cast<ITLargeObject *>(found)->Release();
    return same;
}

void *ITLargeObjectValImpl::Data()
{
    // The cast only fits the void * result. The pointer leads to the manager's own handle, so the
    // caller must not free it; it is null when SecureHandle refuses.
    return const_cast<mi_lo *>(Handle());
}

int ITLargeObjectValImpl::SetData(void *data, long, ITPreserveData *)
{
    if (data == nullptr) {
        null = 1;
        updated = 1;
        return 1;
    }
    SetHandle(static_cast<const mi_lo *>(data), kOpenFlags);
    null = 0;
    return 1;
}
