// Big-endian integer loads and stores at any alignment, and the native and network forms of SMALLFLOAT
// and FLOAT with their all-0xFF NULL pattern.

#include "oslib/storedforms/byteorder.h"

#include <bit>
#include <cstring>

namespace {

// The network form is IEEE 754 with the most significant byte first; on a little-endian host it is the
// native image reversed.
constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;
// The build stops on a host with any other byte order, because the plain copy and the full
// reversal in copyFloatImage cover just these two.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the host float format must be IEEEI or IEEEM");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "SMALLFLOAT and FLOAT are IEEE single and double");

inline const unsigned char *bytes(const void *p) { return static_cast<const unsigned char *>(p); }
inline unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

// Copies an n-byte float image between native and network form.
void copyFloatImage(const void *src, void *dst, int size, bool network)
{
    // A big-endian host already holds the network form, so there both forms are a straight copy.
    if (!network || !kHostIsLittleEndian) {
        std::memcpy(dst, src, size);
        return;
    }
    // Reversing is its own inverse, so loads and stores share this loop. The single 1.0 is 3F 80
    // 00 00 in network form and 00 00 80 3F natively. src and dst must not overlap, or bytes would
    // be overwritten before they are read.
    for (int i = 0; i < size; ++i)
        bytes(dst)[size - 1 - i] = bytes(src)[i];
}

// The pattern reads the same in both byte orders, so the test works on the raw field before any
// conversion. size may be at most 8, the length of fltnull.
bool isNullPattern(const void *p, int size) { return std::memcmp(p, fltnull, size) == 0; }

} // namespace

extern "C" {

// The extern declaration in byteorder.h gives this constant external linkage; a const defined
// without it would be local to this file in C++.
const unsigned char fltnull[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

const char *tsn_host_float_format(void) { return kHostIsLittleEndian ? "IEEEI" : "IEEEM"; }

int ldint(const void *p)
{
    const unsigned char *b = bytes(p);
    // Narrowing to 16 bits before the return to int extends the sign: bytes FF FE give 0xFFFE,
    // which becomes -2.
    return static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
}

void stint(int value, void *p)
{
    unsigned char *b = bytes(p);
    // Bits above the low 16 are dropped without notice: 40000 is stored as 9C 40, and ldint reads
    // it back as -25536.
    b[0] = static_cast<unsigned char>(value >> 8);
    b[1] = static_cast<unsigned char>(value);
}

// Not a partner of ldint on a little-endian host: 1 is stored as 01 00, which ldint reads as 256.
void stshort(int16_t value, void *p) { std::memcpy(p, &value, sizeof value); }

int32_t ldlong(const void *p)
{
    return tsn_load_be32(p);
}

int32_t stlong(int32_t value, void *p)
{
    unsigned char *b = bytes(p);
    uint32_t v = static_cast<uint32_t>(value);
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
    return value;
}

int64_t ldptr(const void *p)
{
    const unsigned char *b = bytes(p);
    uint64_t v = 0;
    // Each round moves the earlier bytes up by eight bits, so the first byte ends as the most
    // significant. The unsigned accumulator keeps the shifts clear of the sign bit.
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return static_cast<int64_t>(v);
}

void stptr(int64_t value, void *p)
{
    unsigned char *b = bytes(p);
    uint64_t v = static_cast<uint64_t>(value);
    // Filled from the last byte back, since v gives up its lowest byte first.
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

double network_ldfloat(const void *p, int flag)
{
    float f;
    copyFloatImage(p, &f, sizeof f, flag == 1);
    return f;
}

double network_lddbl(const void *p, int flag)
{
    double d;
    copyFloatImage(p, &d, sizeof d, flag == 1);
    return d;
}

void network_stfloat(double value, void *p, int flag)
{
    // The value is rounded to single precision here, so a FLOAT value such as 0.1 does not come
    // back unchanged from a SMALLFLOAT field.
    float f = static_cast<float>(value);
    copyFloatImage(&f, p, sizeof f, flag == 1);
}

void network_stdbl(double value, void *p, int flag) { copyFloatImage(&value, p, sizeof value, flag == 1); }

double ldfloat(const void *p) { return network_ldfloat(p, 0); }
double lddbl(const void *p) { return network_lddbl(p, 0); }
void stfloat(double value, void *p) { network_stfloat(value, p, 0); }
void stdbl(double value, void *p) { network_stdbl(value, p, 0); }

float network_ldfltnull(const void *p, int16_t *isnull, int flag)
{
    if (isNullPattern(p, 4)) {
        *isnull = 1;
        // Built from its bits, so the NULL result does not pass through the conversion to double
        // and back below.
        return std::bit_cast<float>(0xFFFFFFFFu);
    }
    *isnull = 0;
    return static_cast<float>(network_ldfloat(p, flag));
}

float ldfltnull(const void *p, int16_t *isnull) { return network_ldfltnull(p, isnull, 0); }

double network_lddblnull(const void *p, int16_t *isnull, int flag)
{
    *isnull = isNullPattern(p, 8) ? 1 : 0;
    // The load also runs for NULL and then yields a NaN, which compares unequal even to itself;
    // callers must test *isnull, not the value.
    return network_lddbl(p, flag);
}

double lddblnull(const void *p, int16_t *isnull) { return network_lddblnull(p, isnull, 0); }

void network_stfltnull(double value, void *p, int isnull, int flag)
{
    if (isnull)
        std::memcpy(p, fltnull, 4);
    else
        network_stfloat(value, p, flag);
}

void stfltnull(double value, void *p, int isnull) { network_stfltnull(value, p, isnull, 0); }

void network_stdblnull(double value, void *p, int isnull, int flag)
{
    if (isnull)
        std::memcpy(p, fltnull, 8);
    else
        network_stdbl(value, p, flag);
}

void stdblnull(double value, void *p, int isnull) { network_stdblnull(value, p, isnull, 0); }

} // extern "C"
