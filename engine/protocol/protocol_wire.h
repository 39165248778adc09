/*
 * The byte-level forms of the SQLI stream as the engine reads requests and writes replies: big-endian
 * integers, byte strings followed by a pad byte when their length is odd (so every item starts at an even
 * offset), the string form (uint16 length, bytes, pad), the long string form (int32 length, bytes, pad),
 * and the decimal form (uint16 byte count, the packed decimal, pad; 0xFFFF for no value).
 *
 * The reader never reads past its bytes: a read that would is refused, returns zeros and marks the
 * reader short; the caller then waits for more bytes or gives up. Nothing here knows item layouts.
 */
#ifndef TSN_ENGINE_PROTOCOL_WIRE_H
#define TSN_ENGINE_PROTOCOL_WIRE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decimal.h"

namespace tsn::engine::wire {

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    int16_t i16();
    uint16_t u16();
    int32_t i32();
    // n raw bytes.
    std::string_view raw(size_t n);
    // n bytes and the pad byte that follows an odd count.
    std::string_view padded(size_t n);
    // The string form.
    std::string_view string() { return padded(u16()); }
    // The decimal form; false for the no-value length (d is then NULL).
    bool decimal(dec_t &d);

    // Marks the reader short unless n more bytes are there (for an item whose size is known up front).
    bool require(size_t n);

    // A read ran past the end of the bytes.
    bool isShort() const { return short_; }
    // After a short read: how many bytes the data must hold, at least, for that read to succeed.
    size_t needed() const { return needed_; }
    size_t offset() const { return pos_; }
    size_t left() const { return data_.size() - pos_; }

private:
    bool take(size_t n, std::string_view &out);

    std::string_view data_;
    size_t pos_ = 0;
    size_t needed_ = 0;
    bool short_ = false;
};

class Writer {
public:
    void i16(int value);
    void u16(unsigned value);
    void i32(int32_t value);
    void raw(std::string_view bytes) { out_.append(bytes); }
    // n zero bytes at the end, to be written in place: valid until the next write.
    char *extend(size_t n)
    {
        out_.resize(out_.size() + n, '\0');
        return out_.data() + out_.size() - n;
    }
    // Room for n more bytes, taken at once rather than as the writes grow.
    void reserve(size_t n) { out_.reserve(out_.size() + n); }
    // bytes, then a pad byte when their count is odd.
    void padded(std::string_view bytes);
    // The string form; a text longer than 65535 bytes is cut to 65535.
    void string(std::string_view text);
    // The decimal form of d in the byte count its digits need.
    void decimal(const dec_t &d);

    const std::string &bytes() const { return out_; }
    std::string take() { return std::move(out_); }
    size_t size() const { return out_.size(); }
    // Drops what was written after the first size bytes.
    void truncate(size_t size) { out_.resize(std::min(size, out_.size())); }

private:
    std::string out_;
};

} // namespace tsn::engine::wire

#endif // TSN_ENGINE_PROTOCOL_WIRE_H
