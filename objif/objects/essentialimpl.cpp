// How objects that may be aggregated route their queries and counts: the object's own ITEssential always
// reaches the object itself, every other interface reaches the outer object when there is one.
#include "objif/public/itimpl.h"

long ITEssentialImpl::XITEssential::QueryInterface(const unsigned long &iid, void **out)
{
    return owner->InnerQueryInterface(iid, out);
}

unsigned long ITEssentialImpl::XITEssential::AddRef()
{
    return owner->InnerAddRef();
}

unsigned long ITEssentialImpl::XITEssential::Release()
{
    return owner->InnerRelease();
}

ITEssentialImpl::ITEssentialImpl() : essential(this) {}
ITEssentialImpl::~ITEssentialImpl() = default;

long ITEssentialImpl::InnerQueryInterface(const unsigned long &iid, void **out)
{
    const long found = QueryInterface(iid, out);
    // The outer object holds every interface but the inner ITEssential, so it holds their references.
    if (found == 1 && outer != nullptr && iid != ITEssentialIID) {
        InnerRelease();
        outer->AddRef();
    }
    return found;
}

long ITEssentialImpl::OuterQueryInterface(const unsigned long &iid, void **out)
{
    return outer != nullptr ? outer->QueryInterface(iid, out) : InnerQueryInterface(iid, out);
}

unsigned long ITEssentialImpl::InnerAddRef()
{
    return ITImplRef::AddRef();
}

unsigned long ITEssentialImpl::InnerRelease()
{
    return ITImplRef::Release();
}

unsigned long ITEssentialImpl::OuterAddRef()
{
    return outer != nullptr ? outer->AddRef() : InnerAddRef();
}

unsigned long ITEssentialImpl::OuterRelease()
{
    return outer != nullptr ? outer->Release() : InnerRelease();
}
