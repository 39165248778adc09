// localeimpl.h: the implementation object of ITLocale (itlocale.h), which does the work of every
// operation in the locale object of the calling thread's current locale environment. It keeps no locale
// of its own. In single-byte locales classes, case, character lengths and navigation come from the locale
// object's byte tables. Without a loadable locale every operation answers its failure result.
#ifndef TSN_OBJIF_LOCALEIMPL_H
#define TSN_OBJIF_LOCALEIMPL_H

#include "objif/errors/errmgrimpl.h"
#include "objif/public/itlocale.h"

class ITLocaleImpl : public ITErrorManagerImpl {
public:
    ITLocaleImpl();

    TSN_IT_LOCALE_OPERATIONS(TSN_IT_LOCALE_DECLARE)
};

#endif // TSN_OBJIF_LOCALEIMPL_H
