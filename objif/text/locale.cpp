// The locale wrapper's handle and its one process-wide instance. The handle forwards every operation
// unchanged to its ITLocaleImpl.
#include "objif/public/itlocale.h"
#include "objif/text/localeimpl.h"

namespace {

// The instance and the uses of it handed out and not given back. Not guarded: the interface belongs to
// one thread at a time.
ITLocale *pITLocaleObj = nullptr;
unsigned long itLocaleRefcount = 0;

} // namespace

ITLocale::ITLocale() : ITErrorManager(new ITLocaleImpl) {}

const ITLocale *ITLocale::Current()
{
    if (pITLocaleObj == nullptr)
        pITLocaleObj = new ITLocale;
    ++itLocaleRefcount;
    return pITLocaleObj;
}

unsigned long itLocaleRelease()
{
    // A release without a use handed out has nothing to give back.
    if (itLocaleRefcount == 0)
        return 0;
    if (--itLocaleRefcount != 0)
        return itLocaleRefcount;
    delete pITLocaleObj;
    pITLocaleObj = nullptr;
    return 0;
}

const ITLocaleImpl *ITLocale::Impl() const
{
    return static_cast<const ITLocaleImpl *>(impl);
}

#define TSN_IT_LOCALE_FORWARD(result, name, params, args) \
    result ITLocale::name params const { return Impl()->name args; }
TSN_IT_LOCALE_OPERATIONS(TSN_IT_LOCALE_FORWARD)
#undef TSN_IT_LOCALE_FORWARD
