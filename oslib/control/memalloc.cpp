// Memory wrappers of the association layer: zero-filled allocation, free and resize; the pool number is
// accepted for the callers' sake and not used.

#include <cstdlib>

#include "oslib/control/ostcb.h"

extern "C" {

void *meAlloc(int, size_t size) { return std::calloc(1, size); }

int meFree(int, void *p)
{
    if (!p)
        return -1;
    std::free(p);
    return 0;
}

void *meRealloc(int, void *p, size_t size) { return std::realloc(p, size); }

} // extern "C"
