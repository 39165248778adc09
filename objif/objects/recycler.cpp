// Free lists of recycled blocks, one per size class and thread. A sanitizer build passes every block
// straight to the general allocator, so that a use after release is still caught there.
#include "objif/objects/recycler.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TSN_IT_RECYCLER_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TSN_IT_RECYCLER_OFF 1
#endif
#endif

#ifndef TSN_IT_RECYCLER_OFF
namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);
constexpr std::size_t kClasses = 32; // blocks up to kClasses * kGrain bytes
constexpr int kKeep = 64;            // blocks a thread keeps of each size

struct Block {
    Block *next;
};

// A thread's lists. Freed when the thread ends; a block given back after that (a static object released
// at exit) goes to the general allocator.
struct Lists {
    Block *head[kClasses] = {};
    int count[kClasses] = {};
    ~Lists();
};

thread_local bool t_ended = false;
thread_local Lists t_lists;

Lists::~Lists()
{
    t_ended = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
        while (Block *b = head[c]) {
            head[c] = b->next;
            ::operator delete(b);
        }
        count[c] = 0;
    }
}

// The size class of bytes, or kClasses when it is too large to recycle.
std::size_t classOf(std::size_t bytes)
{
    const std::size_t c = (bytes + kGrain - 1) / kGrain;
    return c >= 1 && c <= kClasses ? c - 1 : kClasses;
}

} // namespace
#endif

namespace itrecycler {

void *take(std::size_t bytes)
{
#ifndef TSN_IT_RECYCLER_OFF
    const std::size_t c = classOf(bytes);
    if (c < kClasses && !t_ended) {
        Lists &lists = t_lists;
        if (Block *b = lists.head[c]) {
            lists.head[c] = b->next;
            --lists.count[c];
            return b;
        }
        // Every block of a class has the class's full size, whichever object asked first.
        return ::operator new((c + 1) * kGrain);
    }
#endif
    return ::operator new(bytes);
}

void give(void *block, [[maybe_unused]] std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
#ifndef TSN_IT_RECYCLER_OFF
    const std::size_t c = classOf(bytes);
    if (c < kClasses && !t_ended) {
        Lists &lists = t_lists;
        if (lists.count[c] < kKeep) {
            auto *b = static_cast<Block *>(block);
            b->next = lists.head[c];
            lists.head[c] = b;
            ++lists.count[c];
            return;
        }
    }
#endif
    ::operator delete(block);
}

} // namespace itrecycler
