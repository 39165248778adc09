/*
 * The unit of the blocks that hold column and element values in their binary form. It is aligned for any
 * type and made of plain bytes, so a block of value-initialised words is zero in every byte: a word of
 * std::max_align_t would be copied member by member, and its long double leaves six bytes unwritten,
 * which a coll_t laid over them would read as a description it does not have.
 */
#ifndef TSN_PLATFORM_MIAPI_BLOCKWORD_H
#define TSN_PLATFORM_MIAPI_BLOCKWORD_H

#include <cstddef>

namespace miapi {

struct alignas(std::max_align_t) BlockWord {
    unsigned char bytes[alignof(std::max_align_t)];
};
static_assert(sizeof(BlockWord) == alignof(std::max_align_t), "a block word has no padding");

} // namespace miapi

#endif
