// The locale start-up's hold and each thread's mark (see initglshold.h).
#include <cstdlib>

#include "genlib/thread/alltcb.h"
#include "genlib/thread/initglshold.h"

namespace {

int *thisThreadsMark()
{
    return static_cast<int *>(tsnOS_th_getspecific(initgls_key));
}

// The calling thread's mark, made on its first start-up and freed when it ends (InitglsDestructor).
int *madeMark()
{
    if (int *mark = thisThreadsMark())
        return mark;
    auto *mark = static_cast<int *>(std::calloc(1, sizeof(int)));
    if (mark == nullptr || tsnOS_th_setspecific(initgls_key, mark) != 0) {
        std::free(mark);
        return nullptr;
    }
    return mark;
}

}  // namespace

extern "C" {

int tsn_initgls_enter(void)
{
    if (tsn_thread_keys() != 0)
        return -1;
    int *mark = madeMark();
    if (mark == nullptr || tsnOS_recursive_mutexLock(initgls_once) != 0)
        return -1;
    ++*mark;
    return 0;
}

void tsn_initgls_leave(void)
{
    --*thisThreadsMark();
    tsnOS_recursive_mutexUnLock(initgls_once);
}

int tsn_initgls_running_here(void)
{
    if (tsn_thread_keys() != 0)
        return 0;
    const int *mark = thisThreadsMark();
    return mark != nullptr && *mark > 0 ? 1 : 0;
}

}  // extern "C"
