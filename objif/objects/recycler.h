// recycler.h: memory for the objects a fetch makes and drops by the thousand (values, saved rows, the
// row value's column arrays). Blocks of the same size go back to a free list of the thread that lets
// them go and are taken from there again before new memory is asked for, so a row read, used and
// released costs no trip through the general allocator. A thread keeps a few dozen blocks of each size at
// most and frees them when it ends; sizes above a few hundred bytes go to the general allocator.
#ifndef TSN_OBJIF_RECYCLER_H
#define TSN_OBJIF_RECYCLER_H

#include <cstddef>

namespace itrecycler {

// A block of at least bytes, aligned for any object; throws std::bad_alloc as operator new does.
void *take(std::size_t bytes);
// Gives back a block that take(bytes) handed out (the same bytes).
void give(void *block, std::size_t bytes) noexcept;

} // namespace itrecycler

// The allocation of a class whose objects come and go with each row: the class and its derived classes
// are made in recycled blocks.
#define TSN_IT_RECYCLED                                                                                         \
    static void *operator new(std::size_t bytes) { return itrecycler::take(bytes); }                          \
    static void operator delete(void *block, std::size_t bytes) noexcept { itrecycler::give(block, bytes); }

#endif // TSN_OBJIF_RECYCLER_H
