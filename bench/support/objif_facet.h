// The interfaces of the object interface's value objects that the object-interface benchmarks ask for.
#ifndef TSN_BENCH_SUPPORT_OBJIF_FACET_H
#define TSN_BENCH_SUPPORT_OBJIF_FACET_H

#include "it.h"

namespace bench {

// The interface of T that v answers for iid, with one reference (released by the caller), or null.
template <class T>
T *facet(ITValue *v, unsigned long iid)
{
    void *found = nullptr;
    return v != nullptr && v->QueryInterface(iid, &found) == 1 ? static_cast<T *>(found) : nullptr;
}

} // namespace bench

#endif // TSN_BENCH_SUPPORT_OBJIF_FACET_H
