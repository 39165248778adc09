// The error manager handle: forwards to its implementation and removes the callbacks registered
// through it when it leaves that implementation. A handle without an implementation answers 0 and
// null texts.
#include "objif/errors/errmgrimpl.h"
#include "objif/public/iterrmgr.h"

namespace {

// Unchecked, and a null pointer stays null, so callers test impl first.
ITErrorManagerImpl *managerOf(ITImpl *impl)
{
    return static_cast<ITErrorManagerImpl *>(impl);
}

} // namespace

ITErrorManager::ITErrorManager(ITImpl *taken)
{
    impl = taken;
}

// The connection is not used; impl is left as the ITObject constructor sets it.
ITErrorManager::ITErrorManager(const ITConnection &) {}

ITErrorManager::ITErrorManager(const ITErrorManager &other) : ITObject(other) {}

ITErrorManager &ITErrorManager::operator=(const ITErrorManager &other)
{
    if (impl != other.impl) {
        // Must come before the assignment: afterwards impl is the other object, and the old one
        // would keep nodes pointing to this handle. Handles already on the same implementation
        // keep their callbacks.
        DropOwnCallbacks();
        ITObject::operator=(other);
    }
    return *this;
}

ITErrorManager::~ITErrorManager()
{
    // Callbacks are called with a reference to the handle that registered them, so none may remain
    // once it is gone.
    DropOwnCallbacks();
}

void ITErrorManager::DropOwnCallbacks()
{
    if (impl != nullptr)
        managerOf(impl)->DelCallBack(this);
}

int ITErrorManager::DispatchErrorText(const ITString &text) const
{
    return impl != nullptr ? managerOf(impl)->DispatchErrorText(text) : 0;
}

int ITErrorManager::DispatchError(int code, ...) const
{
    if (impl == nullptr)
        return 0;
    va_list args;
    va_start(args, code);
    const int result = managerOf(impl)->DispatchError(code, args);
    va_end(args);
    return result;
}

int ITErrorManager::AddErrorManager(ITErrorManager *m) const
{
    if (impl == nullptr || m == nullptr || m->impl == nullptr)
        return 0;
    // The roles turn round here: m joins the chain of this handle's implementation, which then
    // offers its events to m. Success clears this side's recorded error; a manager already in the
    // chain answers 1, and the same implementation on both sides answers 0.
    return managerOf(m->impl)->AddErrorManager(managerOf(impl));
}

int ITErrorManager::RemoveErrorManager(ITErrorManager *m) const
{
    if (impl == nullptr || m == nullptr || m->impl == nullptr)
        return 0;
    return managerOf(m->impl)->RemoveErrorManager(managerOf(impl));
}

int ITErrorManager::AddCallback(ITErrorCallback fn, void *userData)
{
    // This handle is recorded as the owner, and the newest callback is called first.
    return impl != nullptr ? managerOf(impl)->AddCallBack(this, fn, userData) : 0;
}

int ITErrorManager::DelCallback(ITErrorCallback fn, void *userData)
{
    // Removes one match of function and user data, whichever handle registered it.
    return impl != nullptr ? managerOf(impl)->DelCallBack(fn, userData) : 0;
}

const ITString &ITErrorManager::ErrorText() const
{
    return impl != nullptr ? managerOf(impl)->ErrorText() : ITString::Null;
}

const ITString &ITErrorManager::IsamErrorText() const
{
    return impl != nullptr ? managerOf(impl)->IsamErrorText() : ITString::Null;
}

const ITString &ITErrorManager::WarningText() const
{
    return impl != nullptr ? managerOf(impl)->WarningText() : ITString::Null;
}

const ITString &ITErrorManager::SqlState() const
{
    return impl != nullptr ? managerOf(impl)->SqlState() : ITString::Null;
}

int ITErrorManager::Error() const
{
    return impl != nullptr ? managerOf(impl)->Error() : 0;
}

int ITErrorManager::IsamError() const
{
    return impl != nullptr ? managerOf(impl)->IsamError() : 0;
}

int ITErrorManager::Warn() const
{
    return impl != nullptr ? managerOf(impl)->Warn() : 0;
}
