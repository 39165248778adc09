// The handle base: a handle shares its implementation object with its copies, one reference each.
#include "objif/public/itimpl.h"
#include "objif/public/itobject.h"

ITObject::ITObject() : impl(nullptr) {}

ITObject::ITObject(const ITObject &other) : impl(other.impl)
{
    if (impl != nullptr)
        impl->AddRef();
}

ITObject &ITObject::operator=(const ITObject &other)
{
    if (impl == other.impl)
        return *this;
    // Take the new reference first: releasing ours may destroy an object that holds the other handle.
    if (other.impl != nullptr)
        other.impl->AddRef();
    ITImpl *old = impl;
    impl = other.impl;
    if (old != nullptr)
        old->Release();
    return *this;
}

ITObject::~ITObject()
{
    if (impl != nullptr)
        impl->Release();
    impl = nullptr;
}
