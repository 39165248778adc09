// ITLargeObjectManager: the handle over an ITLargeObjectManagerImpl; every operation forwards to it.
#include "objif/public/itlargeobj.h"
#include "objif/largeobjects/lomgrimpl.h"

namespace {

// The two-step cast retraces how the constructor stored the pointer: as an ITErrorManagerImpl kept
// in the base's ITImpl. Nothing is checked at run time, so each forwarding method relies on impl
// being the object that the constructor made.
ITLargeObjectManagerImpl *managerOf(ITImpl *impl)
{
    return static_cast<ITLargeObjectManagerImpl *>(static_cast<ITErrorManagerImpl *>(impl));
}

} // namespace

// The implementation is born with a reference count of one, which this handle gives back when it
// is destroyed. Copies of the handle share that object, and with it one descriptor and one
// large-object handle.
ITLargeObjectManager::ITLargeObjectManager(const ITConnection &connection)
    : ITErrorManager(static_cast<ITErrorManagerImpl *>(new ITLargeObjectManagerImpl(connection)))
{
}

ITLargeObjectManager::~ITLargeObjectManager() = default;

int ITLargeObjectManager::Read(char *buffer, int length) { return managerOf(impl)->Read(buffer, length); }
int ITLargeObjectManager::Write(const char *buffer, int length) { return managerOf(impl)->Write(buffer, length); }

int ITLargeObjectManager::Read(char *, int, ITCallbackResult (*)(const ITErrorManager &, void *, long), void *)
{
    return 0;
}

int ITLargeObjectManager::Write(const char *, int, ITCallbackResult (*)(const ITErrorManager &, void *, long),
                                void *)
{
    return 0;
}

ITInt8 ITLargeObjectManager::Seek(ITInt8 offset, int whence) { return managerOf(impl)->Seek(offset, whence); }
ITInt8 ITLargeObjectManager::Size() { return managerOf(impl)->Size(); }
int ITLargeObjectManager::SetSize(ITInt8 size) { return managerOf(impl)->SetSize(size); }
// The pointer leads into the implementation object itself, so it must not be used once the last
// handle sharing that object is gone.
const mi_lo *ITLargeObjectManager::Handle() { return managerOf(impl)->Handle(); }
int ITLargeObjectManager::SetHandle(const mi_lo *handle, int flags) { return managerOf(impl)->SetHandle(handle, flags); }
// Refers to the implementation's own string, with the same lifetime as Handle().
const ITString &ITLargeObjectManager::HandleText() { return managerOf(impl)->HandleText(); }
int ITLargeObjectManager::SetHandleText(const ITString &text, int flags)
{
    return managerOf(impl)->SetHandleText(text, flags);
}
int ITLargeObjectManager::CreateLO(int flags) { return managerOf(impl)->CreateLO(flags); }
int ITLargeObjectManager::CreateLO(tsn_lo_create_spec_s *spec, int flags) { return managerOf(impl)->CreateLO(spec, flags); }
int ITLargeObjectManager::Close() { return managerOf(impl)->Close(); }
