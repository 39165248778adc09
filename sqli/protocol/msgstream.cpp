// The put/get primitives of the message stream: integers, bytes, strings and stored values written into
// and read from the connection's current buffers, big-endian, with the pad byte after odd-length bytes.
// Small values are stored or loaded in place when the buffer holds them; everything else goes through
// _iwrite and _iread, which move between buffers.
#include <algorithm>
#include <array>
#include <cstring>

#include "oslib/control/codeplace.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

// Upper bound of one step in skip and the size of its scratch buffer, so a skip of any length
// needs only this much stack.
constexpr int32_t kSkipChunk = 128;
constexpr int32_t kDecimalMaxBytes = 18;  // one exponent byte and 17 digit bytes
// Compared with the length as read unsigned, so this value can't be taken for a real byte count.
constexpr unsigned kNoDecimal = 0xFFFF;

// Fixed-size values: in place when the buffer has room, else through _iwrite/_iread. The moves between
// buffers are out of line, so that the usual store or load keeps its bytes in registers.
template <size_t N>
[[gnu::noinline]] void put_across(std::array<unsigned char, N> bytes, currpipe *pipe)
{
    _iwrite(bytes.data(), static_cast<int32_t>(N), pipe);
}

// Stores N bytes directly only if all of them fit in the current send buffer, so an item is never
// half stored here before _iwrite takes over. After a failed flush the direct store is refused
// even with room, and _iwrite decides what becomes of the bytes.
template <size_t N>
void put_bytes(const std::array<unsigned char, N> &bytes, currpipe *pipe)
{
    if (pipe->send_left >= static_cast<int32_t>(N) && pipe->send_failed == 0) {
        std::memcpy(pipe->write_pos, bytes.data(), N);
        pipe->write_pos += N;
        pipe->send_left -= static_cast<int32_t>(N);
        return;
    }
    put_across(bytes, pipe);
}

// The result of _iread is not checked: on failure it fills the array with 0xFF, so the caller
// still gets defined bytes.
template <size_t N>
[[gnu::noinline]] std::array<unsigned char, N> get_across(currpipe *pipe)
{
    std::array<unsigned char, N> bytes;
    _iread(bytes.data(), static_cast<int32_t>(N), pipe);
    return bytes;
}

template <size_t N>
std::array<unsigned char, N> get_bytes(currpipe *pipe)
{
    // The test is for the whole item. With 3 bytes left and N = 4 nothing is consumed here, and
    // _iread joins the two parts.
    if (pipe->recv_left >= static_cast<int32_t>(N)) {
        std::array<unsigned char, N> bytes;
        std::memcpy(bytes.data(), pipe->read_pos, N);
        pipe->read_pos += N;
        pipe->recv_left -= static_cast<int32_t>(N);
        return bytes;
    }
    return get_across<N>(pipe);
}

// Keeps the low 16 bits, high byte first: 0x1234 gives 12 34, and -1 converted to unsigned gives
// FF FF.
std::array<unsigned char, 2> short_bytes(unsigned value)
{
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// Consumes n bytes in pieces of at most kSkipChunk: 300 goes as 128, 128 and 44. A piece wholly in
// the buffer is passed by moving the position; one that crosses buffers is read into scratch and
// dropped. Zero or a negative n consumes nothing and returns 0.
int skip(int64_t n, currpipe *pipe)
{
    unsigned char scratch[kSkipChunk];
    int result = 0;
    while (n > 0) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, kSkipChunk));
        if (pipe->recv_left >= piece) {
            pipe->read_pos += piece;
            pipe->recv_left -= piece;
        } else if (_iread(scratch, piece, pipe) != 0) {
            result = -1;
        }
        n -= piece;
        if (result != 0)
            break;  // the stream has failed: what is left of the item will never arrive
    }
    return result;
}

}  // namespace

extern "C" {

// Only the low 16 bits travel, but the caller gets its argument back uncut.
int _iputint(int value, currpipe *pipe)
{
    put_bytes(short_bytes(static_cast<unsigned>(value)), pipe);
    return value;
}

int _igetint(currpipe *pipe)
{
    auto b = get_bytes<2>(pipe);
    // The cast to int16_t restores the sign: FF FF reads as -1, where _igetunsigned gives 65535
    // for the same bytes.
    return static_cast<int16_t>((b[0] << 8) | b[1]);
}

unsigned _iputunsigned(unsigned value, currpipe *pipe)
{
    put_bytes(short_bytes(value), pipe);
    return value;
}

unsigned _igetunsigned(currpipe *pipe)
{
    auto b = get_bytes<2>(pipe);
    return static_cast<unsigned>((b[0] << 8) | b[1]);
}

int32_t _iputlong(int32_t value, currpipe *pipe)
{
    std::array<unsigned char, 4> b;
    stlong(value, b.data());
    put_bytes(b, pipe);
    return value;
}

int32_t _igetlong(currpipe *pipe)
{
    auto b = get_bytes<4>(pipe);
    return ldlong(b.data());
}

int64_t _iputpptr(int64_t value, currpipe *pipe)
{
    std::array<unsigned char, 8> b;
    stptr(value, b.data());
    put_bytes(b, pipe);
    return value;
}

int64_t _igetpptr(currpipe *pipe)
{
    auto b = get_bytes<8>(pipe);
    return ldptr(b.data());
}

int _iputbyte(int value, currpipe *pipe)
{
    put_bytes(std::array<unsigned char, 1>{static_cast<unsigned char>(value)}, pipe);
    return value;
}

int _igetbyte(currpipe *pipe)
{
    // The byte is unsigned, 0 to 255, so a failed receive shows up as 255 and not as -1.
    return get_bytes<1>(pipe)[0];
}

const void *_iputbuf(const void *bytes, int32_t n, currpipe *pipe)
{
    _iwrite(bytes, n, pipe);
    return bytes;
}

void *_igetbuf(void *bytes, int32_t n, currpipe *pipe)
{
    _iread(bytes, n, pipe);
    return bytes;
}

const void *_iputpbuf(const void *bytes, int32_t n, currpipe *pipe)
{
    _iwrite(bytes, n, pipe);
    if (n > 0 && (n & 1) != 0)
        _iputpad(pipe);
    return bytes;
}

TSN_ROUND_TRIP void *_igetpbuf(void *bytes, int32_t n, currpipe *pipe)
{
    // Rounds up to the even size on the wire: 5 becomes 6, 4 stays 4. The short path needs the pad
    // in this buffer too; with exactly 5 bytes left for n = 5, the pad is fetched separately by
    // _igetpad.
    int32_t padded = n + (n & 1);
    if (n > 0 && pipe->recv_left >= padded) {
        // The whole item is in this buffer: one copy, no stepping.
        std::memcpy(bytes, pipe->read_pos, static_cast<size_t>(n));
        pipe->read_pos += padded;
        pipe->recv_left -= padded;
        return bytes;
    }
    _iread(bytes, n, pipe);
    if (n > 0 && (n & 1) != 0)
        _igetpad(pipe);
    return bytes;
}

const void *_iputlbuf(const void *bytes, int32_t n, currpipe *pipe)
{
    // The prefix counts the bytes without the pad and has room for 65535 at most. For n = 5 the
    // item is 00 05, the five bytes and a zero, 8 bytes in all.
    _iputunsigned(static_cast<unsigned>(n) & 0xFFFF, pipe);
    return _iputpbuf(bytes, n, pipe);
}

int _iputpad(currpipe *pipe)
{
    return _iputbyte(0, pipe);
}

int _igetpad(currpipe *pipe)
{
    // The pad's value is returned but not checked.
    return _igetbyte(pipe);
}

const tsn_int8_t *_iputint8(const tsn_int8_t *value, currpipe *pipe)
{
    std::array<unsigned char, INT8_STORED_SIZE> b;
    stint8(value, b.data());
    put_bytes(b, pipe);
    return value;
}

tsn_int8_t *_igetint8(tsn_int8_t *value, currpipe *pipe)
{
    auto b = get_bytes<INT8_STORED_SIZE>(pipe);
    ldint8(b.data(), value);
    return value;
}

double _iputfloat(double value, currpipe *pipe)
{
    std::array<unsigned char, 4> b;
    // The stored form depends on the connection's float_format, which _igetfloat also uses to
    // decode.
    network_stfloat(value, b.data(), pipe->float_format);
    put_bytes(b, pipe);
    return value;
}

double _igetfloat(currpipe *pipe)
{
    auto b = get_bytes<4>(pipe);
    return network_ldfloat(b.data(), pipe->float_format);
}

double _iputdbl(double value, currpipe *pipe)
{
    std::array<unsigned char, 8> b;
    network_stdbl(value, b.data(), pipe->float_format);
    put_bytes(b, pipe);
    return value;
}

double _igetdbl(currpipe *pipe)
{
    auto b = get_bytes<8>(pipe);
    return network_lddbl(b.data(), pipe->float_format);
}

const dec_t *_iputdecimal(const dec_t *value, currpipe *pipe)
{
    unsigned char packed[DECSIZE + 1] = {};
    // One exponent byte plus the digit pairs. The clamp keeps the length from 1 to DECSIZE + 1,
    // the size of packed, whatever ndigits holds. Two digit pairs give length 3, so _iputpbuf adds
    // a pad.
    int length = std::clamp<int>(value->ndigits, 0, DECSIZE) + 1;
    stdecimal(value, packed, length);
    _iputint(length, pipe);
    _iputpbuf(packed, length, pipe);
    return value;
}

dec_t *_igetdecimal(dec_t *value, currpipe *pipe)
{
    // A failed receive reads as 0xFFFF too, so value is also left untouched in that case.
    unsigned length = _igetunsigned(pipe);
    if (length == kNoDecimal)
        return value;
    unsigned char packed[kDecimalMaxBytes] = {};
    int32_t kept = std::min<int32_t>(static_cast<int32_t>(length), kDecimalMaxBytes);
    if (_iread(packed, kept, pipe) != 0)
        return value;
    // Drops the bytes beyond those kept, and the pad, so that the next item starts in the right
    // place: length 21 keeps 18 and skips 3 + 1, length 5 skips only the pad.
    skip(static_cast<int64_t>(length - kept) + (length & 1), pipe);
    // A length of 0 or 1 leaves zero bytes in the NULL-marking first two positions.
    lddecimal(packed, std::max<int32_t>(kept, 2), value);
    return value;
}

const tblob *_iputblob(const tblob *blob, currpipe *pipe)
{
    std::array<unsigned char, TBLOB_SIZE> b;
    tblobstore(blob, b.data());
    put_bytes(b, pipe);
    return blob;
}

tblob *_igetblob(tblob *blob, currpipe *pipe)
{
    auto b = get_bytes<TBLOB_SIZE>(pipe);
    tblobload(blob, b.data());
    return blob;
}

int _igoblchars(int32_t n, currpipe *pipe)
{
    if (n <= 0)
        return 0;
    // Widened before the pad is added, since the largest int32_t is odd and adding 1 would
    // overflow.
    return skip(static_cast<int64_t>(n) + (n & 1), pipe);
}

int _igoblints(int32_t n, currpipe *pipe)
{
    // Two-byte items always add up to an even size, so there is no pad to skip.
    return n > 0 ? skip(2 * static_cast<int64_t>(n), pipe) : 0;
}

int _igoblint8s(int32_t n, currpipe *pipe)
{
    return n > 0 ? skip(INT8_STORED_SIZE * static_cast<int64_t>(n), pipe) : 0;
}

int _igobltblob(currpipe *pipe)
{
    return skip(TBLOB_SIZE, pipe);
}

// Each value is a run of chunks, every one with its own code and length, closed by a chunk of
// length 0. A failed receive makes the next code read as -1, which doesn't match and ends the
// loop. With n of zero or less nothing is read.
int _igoblblobs(int32_t n, currpipe *pipe)
{
    for (int32_t value = 0; value < n; ++value) {
        for (;;) {
            if (_igetint(pipe) != SQLI_BLOBDATA)
                return -1;
            unsigned length = _igetunsigned(pipe);
            if (length == 0)
                break;
            if (_igoblchars(static_cast<int32_t>(length), pipe) != 0)
                return -1;
        }
    }
    return 0;
}

// Room in the current buffer only, not a limit on the next item: the puts carry on into another
// buffer through _iwrite.
int32_t _iget_outcnt(currpipe *pipe)
{
    return pipe->send_left;
}

}  // extern "C"
