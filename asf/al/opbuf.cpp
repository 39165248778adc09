// opbuf.cpp - the operation buffer: many small items serialised into one caller-supplied storage area.
//
// Items are reserved at the used length, which advances past them (to the next multiple of 4 from the
// base unless the buffer is packed). A string is stored as a 32-bit length in host order that counts its
// terminating NUL, the characters and the NUL; an absent string is a length of 0 and nothing else. When
// reading, every stored length is checked against the storage before it is used.

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "asf/al/alcs.h"

namespace {

constexpr int32_t kLengthWord = static_cast<int32_t>(sizeof(int32_t));

// The used length after an item of size bytes at offset, padded unless the buffer is packed.
int32_t advancedLength(const opbuf *op, int32_t offset, int32_t size)
{
    int64_t end = static_cast<int64_t>(offset) + size;
    if (!(op->flags & OPBUF_PACKED)) {
        const auto address = reinterpret_cast<uintptr_t>(op->base) + static_cast<uintptr_t>(end);
        end += static_cast<int64_t>((4 - address % 4) % 4);
    }
    return end > op->length ? op->length : static_cast<int32_t>(end);
}

}  // namespace

extern "C" opbuf *opInit(int32_t flags, int32_t pool, char *base, int32_t length)
{
    if (base == nullptr || length < 0)
        return nullptr;
    if (!(flags & OPBUF_PACKED) && reinterpret_cast<uintptr_t>(base) % 4 != 0)
        return nullptr;
    auto *op = static_cast<opbuf *>(meAlloc(pool, sizeof(opbuf)));
    if (op == nullptr)
        return nullptr;
    op->flags = flags;
    op->pool = pool;
    op->base = base;
    op->length = length;
    op->used = 0;
    return op;
}

extern "C" int32_t opTerm(opbuf *op)
{
    if (op == nullptr)
        return -1;
    return meFree(op->pool, op);
}

extern "C" void *opAlloc(opbuf *op, int32_t size, int32_t *offset)
{
    errno = 0;
    if (offset != nullptr)
        *offset = -1;
    if (op == nullptr || size <= 0)
        return nullptr;
    if (op->length - op->used < size) {
        errno = ENOMEM;
        return nullptr;
    }
    const int32_t at = op->used;
    op->used = advancedLength(op, at, size);
    if (offset != nullptr)
        *offset = at;
    return op->base + at;
}

extern "C" void *opNext(opbuf *op, int32_t *offset)
{
    if (op == nullptr)
        return nullptr;
    if (offset != nullptr)
        *offset = op->used;
    return op->used < op->length ? op->base + op->used : nullptr;
}

extern "C" char *opStrAlloc(opbuf *op, const char *text, int32_t *offset, int32_t *length)
{
    if (length != nullptr)
        *length = -1;
    if (op == nullptr) {
        if (offset != nullptr)
            *offset = -1;
        return nullptr;
    }
    const size_t textlen = text != nullptr ? std::strlen(text) : 0;
    if (text != nullptr && textlen >= static_cast<size_t>(INT32_MAX - kLengthWord)) {
        if (offset != nullptr)
            *offset = -1;
        return nullptr;
    }
    const int32_t stored = text != nullptr ? static_cast<int32_t>(textlen) + 1 : 0;
    auto *record = static_cast<char *>(opAlloc(op, kLengthWord + stored, offset));
    if (record == nullptr)
        return nullptr;
    std::memcpy(record, &stored, sizeof stored);
    if (text == nullptr)
        return nullptr;
    std::memcpy(record + kLengthWord, text, static_cast<size_t>(stored));
    if (length != nullptr)
        *length = stored - 1;
    return record + kLengthWord;
}

// Reads back the string stored at offset. length receives its length without the NUL, -1 for an absent
// string, -2 when memory is short, and -3 when the stored record does not fit the storage or lacks its
// NUL.
extern "C" char *opStrDup(opbuf *op, int32_t offset, int32_t *length, int32_t advance)
{
    int32_t dummy = 0;
    int32_t &outlen = length != nullptr ? *length : dummy;
    outlen = -3;
    if (op == nullptr || offset < 0 || offset > op->length - kLengthWord)
        return nullptr;
    int32_t stored = 0;
    std::memcpy(&stored, op->base + offset, sizeof stored);
    if (stored < 0 || stored > op->length - offset - kLengthWord)
        return nullptr;
    const char *chars = op->base + offset + kLengthWord;
    if (stored > 0 && chars[stored - 1] != '\0')
        return nullptr;
    if (advance == 1 && offset == op->used)
        op->used = advancedLength(op, offset, kLengthWord + stored);
    if (stored == 0) {
        outlen = -1;
        return nullptr;
    }
    auto *copy = static_cast<char *>(meAlloc(op->pool, static_cast<size_t>(stored)));
    if (copy == nullptr) {
        outlen = -2;
        return nullptr;
    }
    std::memcpy(copy, chars, static_cast<size_t>(stored));
    outlen = stored - 1;
    return copy;
}
