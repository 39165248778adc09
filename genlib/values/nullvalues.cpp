/*
 * nullvalues.cpp: the NULL pattern that a buffer of each host type holds (risnull tests it, rsetnull
 * writes it).
 *
 * An SQL code 0..51 is first mapped to its host type through sqlctype; codes that map outside 100..124
 * have no pattern. Buffers may sit at any alignment, so multi-byte fields go through memcpy.
 */
#include "sqltypes.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "oslib/control/codeplace.h"
#include "value.h"

namespace {

// Offset of the indicator word in the runtime's BYTE/TEXT locator (a 16-bit kind, then an 8-aligned
// union of 32 bytes).
constexpr size_t kLocatorIndicatorOffset = 40;
// Offset of the flag word in the var-binary descriptor: int16 flags first.
constexpr size_t kVarBinFlagsOffset = 0;
constexpr int16_t kVarBinNull = 0x2;

enum class Pattern : unsigned char {
    None,        // never NULL; rsetnull writes nothing
    FirstByte0,  // character types: first byte 0
    Short,       // -32768
    Int,         // INT_MIN in 4 bytes
    Long,        // the 8-byte value -2147483648
    Float,       // 4 bytes 0xFF
    Double,      // 8 bytes 0xFF
    Decimal,     // dec_t sign -1
    DateTime,    // the dec_t inside a dtime_t or intrvl_t
    Locator,     // the locator's indicator word -1
    Int8,        // sign 0
    Collection,  // coll_t flag 0x4
    VarBinary,   // descriptor flag 0x2
    Boolean,     // 0xFF
};

constexpr Pattern kPatterns[CTYPE_COUNT] = {
    /* 100 */ Pattern::FirstByte0, Pattern::Short, Pattern::Int, Pattern::Long, Pattern::Float,
    /* 105 */ Pattern::Double, Pattern::None, Pattern::Decimal, Pattern::FirstByte0, Pattern::FirstByte0,
    /* 110 */ Pattern::Int, Pattern::Decimal, Pattern::DateTime, Pattern::Locator, Pattern::FirstByte0,
    /* 115 */ Pattern::DateTime, Pattern::FirstByte0, Pattern::Int8, Pattern::Collection, Pattern::FirstByte0,
    /* 120 */ Pattern::None, Pattern::VarBinary, Pattern::Boolean, Pattern::Collection, Pattern::VarBinary,
};

Pattern patternOf(int type)
{
    if (type >= 0 && type <= SQLT_MAXTYPE)
        type = sqlctype[type];
    if (type < CTYPE_FIRST || type > CTYPE_LAST)
        return Pattern::None;
    return kPatterns[type - CTYPE_FIRST];
}

template <typename T> T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

bool allBytes(const char *p, size_t n, unsigned char byte)
{
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) != byte)
            return false;
    }
    return true;
}

constexpr size_t kDecSignOffset = offsetof(dec_t, sign);
constexpr size_t kDtimeDecOffset = offsetof(dtime_t, dt_dec);
constexpr size_t kCollFlagsOffset = offsetof(coll_t, cl_flags);
constexpr size_t kInt8SignOffset = offsetof(tsn_int8_t, sign);

void setDecimalNull(char *p)
{
    store<int16_t>(p + offsetof(dec_t, exponent), 0);
    store<int16_t>(p + kDecSignOffset, DECPOSNULL);
    store<int16_t>(p + offsetof(dec_t, ndigits), 0);
}

} // namespace

extern "C" {

TSN_ROUND_TRIP int risnull(int type, const char *buf)
{
    switch (patternOf(type)) {
    case Pattern::None: return 0;
    case Pattern::FirstByte0: return buf[0] == '\0';
    case Pattern::Short: return load<int16_t>(buf) == INT16_MIN;
    case Pattern::Int: return load<int32_t>(buf) == INT32_MIN;
    case Pattern::Long: return load<int64_t>(buf) == static_cast<int64_t>(INT32_MIN);
    case Pattern::Float: return allBytes(buf, 4, 0xFF);
    case Pattern::Double: return allBytes(buf, 8, 0xFF);
    case Pattern::Decimal: return load<int16_t>(buf + kDecSignOffset) == DECPOSNULL;
    case Pattern::DateTime: return load<int16_t>(buf + kDtimeDecOffset + kDecSignOffset) == DECPOSNULL;
    case Pattern::Locator: return load<int32_t>(buf + kLocatorIndicatorOffset) == -1;
    case Pattern::Int8: return load<int16_t>(buf + kInt8SignOffset) == INT8_SIGN_NULL;
    case Pattern::Collection: return (load<uint32_t>(buf + kCollFlagsOffset) & TSN_COLL_ISNULL) != 0;
    case Pattern::VarBinary: return (load<int16_t>(buf + kVarBinFlagsOffset) & kVarBinNull) != 0;
    case Pattern::Boolean: return static_cast<unsigned char>(buf[0]) == 0xFF;
    }
    return 0;
}

int rsetnull(int type, char *buf)
{
    switch (patternOf(type)) {
    case Pattern::None: break;
    case Pattern::FirstByte0: buf[0] = '\0'; break;
    case Pattern::Short: store<int16_t>(buf, INT16_MIN); break;
    case Pattern::Int: store<int32_t>(buf, INT32_MIN); break;
    case Pattern::Long: store<int64_t>(buf, INT32_MIN); break;
    case Pattern::Float: std::memset(buf, 0xFF, 4); break;
    case Pattern::Double: std::memset(buf, 0xFF, 8); break;
    case Pattern::Decimal: setDecimalNull(buf); break;
    case Pattern::DateTime: setDecimalNull(buf + kDtimeDecOffset); break;
    case Pattern::Locator: store<int32_t>(buf + kLocatorIndicatorOffset, -1); break;
    case Pattern::Int8: std::memset(buf, 0, sizeof(tsn_int8_t)); break;
    case Pattern::Collection:
        store<uint32_t>(buf + kCollFlagsOffset, load<uint32_t>(buf + kCollFlagsOffset) | TSN_COLL_ISNULL);
        break;
    case Pattern::VarBinary:
        store<int16_t>(buf + kVarBinFlagsOffset,
                       static_cast<int16_t>(load<int16_t>(buf + kVarBinFlagsOffset) | kVarBinNull));
        break;
    case Pattern::Boolean: buf[0] = static_cast<char>(0xFF); break;
    }
    return 0;
}

} // extern "C"
