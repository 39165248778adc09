// The reference count at the root of every implementation object.
#include "objif/public/itimpl.h"
#include "objif/public/itobject.h"

#include <cstdlib>

ITImplRef::ITImplRef() : refcount(0)
{
    ITImplRef::AddRef();
}

ITImplRef::~ITImplRef()
{
    // Destroying an object that others still reach would leave them dangling; nothing sane can follow.
    if (refcount > 0)
        std::abort();
}

ITImpl::ITImpl() = default;
ITImpl::~ITImpl() = default;

ITImpl *ITImpl::GetImpl(const ITObject &handle)
{
    return handle.impl;
}
