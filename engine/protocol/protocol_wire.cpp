/*
 * Reading and writing the byte-level forms of the SQLI stream (see protocol_wire.h).
 */
#include "engine/protocol/protocol_wire.h"

#include <algorithm>
#include <array>

namespace tsn::engine::wire {
namespace {

constexpr unsigned kNoDecimal = 0xFFFF;
constexpr size_t kDecimalMaxBytes = DECSIZE + 2; // exponent byte and 17 digit bytes
// The largest length the uint16 prefix of the string form can tell.
constexpr size_t kStringMax = 0xFFFF;

} // namespace

// The first failure sticks: later reads are refused even if they would fit, and needed_ keeps the
// size the first one wanted. A 4-byte read at offset 10 of 12 bytes sets it to 14.
bool Reader::require(size_t n)
{
    if (short_)
        return false;
    if (n > left()) {
        short_ = true;
        needed_ = pos_ + n;
        return false;
    }
    return true;
}

// The position moves only on success. The view points into the reader's data, so those bytes must
// outlive it.
bool Reader::take(size_t n, std::string_view &out)
{
    if (!require(n)) {
        out = {};
        return false;
    }
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
}

int16_t Reader::i16()
{
    return static_cast<int16_t>(u16());
}

uint16_t Reader::u16()
{
    std::string_view b;
    if (!take(2, b))
        return 0;
    // The bytes pass through uint8_t because a signed char of 0xFF would otherwise spread ones
    // over the high byte.
    return static_cast<uint16_t>((static_cast<uint8_t>(b[0]) << 8) | static_cast<uint8_t>(b[1]));
}

int32_t Reader::i32()
{
    std::string_view b;
    if (!take(4, b))
        return 0;
    uint32_t v = 0;
    for (char c : b)
        v = (v << 8) | static_cast<uint8_t>(c);
    return static_cast<int32_t>(v);
}

std::string_view Reader::raw(size_t n)
{
    std::string_view out;
    take(n, out);
    return out;
}

std::string_view Reader::padded(size_t n)
{
    std::string_view out;
    if (!take(n, out))
        return {};
    // Three bytes use up four. If only the pad is missing the read still fails, with the position
    // already past the bytes.
    if ((n & 1) != 0) {
        std::string_view pad;
        if (!take(1, pad))
            return {};
    }
    return out;
}

bool Reader::decimal(dec_t &d)
{
    d = dec_t{};
    d.sign = -1;
    unsigned n = u16();
    // Both cases return false with d NULL; isShort tells missing bytes from the no-value length.
    if (short_ || n == kNoDecimal)
        return false;
    std::string_view bytes = padded(n);
    if (short_)
        return false;
    // Digits past what a dec_t holds are dropped, as the client drops them.
    std::array<unsigned char, kDecimalMaxBytes> packed{};
    size_t kept = std::min(bytes.size(), packed.size());
    std::copy_n(bytes.begin(), kept, packed.begin());
    // At least two bytes are loaded, so a count of 0 or 1 reads zeros from the cleared array as
    // its missing bytes.
    lddecimal(packed.data(), static_cast<int>(std::max<size_t>(kept, 2)), &d);
    return true;
}

void Writer::i16(int value)
{
    // Keeps the low 16 bits, so -1 goes out as 0xFFFF.
    u16(static_cast<unsigned>(value) & 0xFFFF);
}

void Writer::u16(unsigned value)
{
    out_.push_back(static_cast<char>((value >> 8) & 0xFF));
    out_.push_back(static_cast<char>(value & 0xFF));
}

void Writer::i32(int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out_.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void Writer::padded(std::string_view bytes)
{
    out_.append(bytes);
    if ((bytes.size() & 1) != 0)
        out_.push_back('\0');
}

void Writer::string(std::string_view text)
{
    // Cut before the length is written, so that the prefix and the bytes agree.
    text = text.substr(0, std::min(text.size(), kStringMax));
    u16(static_cast<unsigned>(text.size()));
    padded(text);
}

void Writer::decimal(const dec_t &d)
{
    std::array<unsigned char, DECSIZE + 1> packed{};
    // One head byte plus one byte for each base-100 digit: two digits give a count of 3 and a pad
    // byte, no digits a count of 1.
    int length = std::clamp<int>(d.ndigits, 0, DECSIZE) + 1;
    stdecimal(&d, packed.data(), length);
    u16(static_cast<unsigned>(length));
    padded(std::string_view(reinterpret_cast<const char *>(packed.data()), static_cast<size_t>(length)));
}

} // namespace tsn::engine::wire
