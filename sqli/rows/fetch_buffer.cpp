// The fetch buffer's settings and size rules: the application-settable FetBufSize, BigFetBufSize and
// FetArrSize, the fetch-array size that fits the buffer, the size asked for before a describe reply has
// sized the buffer, and the sizes of the fields of a row image.
#include <cstdlib>

#include "envtable.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/fetch.h"
#include "sqltypes.h"

extern "C" {
int16_t FetBufSize = 4096;
int32_t BigFetBufSize = 4096;
int16_t FetArrSize = 0;
}

namespace {

constexpr int32_t kArrayBufferMax = 32767;
constexpr uint8_t kCap2BigBuffers = 0x20;

bool big_buffers(const sqlitcb *block)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[2] & kCap2BigBuffers) != 0;
}

int packed_size(int length)
{
    // The high byte of length is the digit count, and an odd low byte adds one: 0x1002 gives (0 +
    // 16 + 3) / 2 = 9 bytes, 0x1003 gives (1 + 16 + 3) / 2 = 10.
    return ((length & 1) + ((length >> 8) & 0xFF) + 3) / 2;
}

}  // namespace

extern "C" {

int32_t _sqfetarrsize(int32_t row_size)
{
    int32_t rows = FetArrSize;
    if (rows <= 0)
        return 0;
    // The product is taken in 64 bits so that a large row size cannot overflow it. With FetArrSize
    // 100 and 1000-byte rows, 100000 passes the limit and 32 rows remain; a row longer than 32767
    // bytes gives 0, as without arrays.
    if (row_size > 0 && static_cast<int64_t>(rows) * row_size > kArrayBufferMax)
        rows = kArrayBufferMax / row_size;
    return rows;
}

int32_t _sqdefprepbufsize(sqlitcb *block, int scroll)
{
    const bool big = big_buffers(block);
    if (scroll != 0)
        return big && BigFetBufSize > FetBufSize ? BigFetBufSize : FetBufSize;
    int32_t size = FetBufSize;
    if (const char *text = ggetenv("FET_BUF_SIZE"); text != nullptr) {
        auto wanted = static_cast<int16_t>(std::strtol(text, nullptr, 10));
        // A value below FetBufSize is ignored, so the variable cannot lower the size.
        if (wanted >= size)
            size = wanted;
    }
    // Without scroll, BigFetBufSize counts only when the connection has the capability and this
    // variable is set; the largest size then wins.
    if (const char *text = ggetenv("BIG_FET_BUF_SIZE"); big && text != nullptr) {
        long wanted = std::strtol(text, nullptr, 10);
        if (wanted > size && wanted <= INT32_MAX)
            size = static_cast<int32_t>(wanted);
        if (BigFetBufSize > size)
            size = BigFetBufSize;
    }
    return size;
}

int gettupsize(int type, int length)
{
    switch (type & SQLT_TYPEMASK) {
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return packed_size(length);
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        // Only the low byte of length is the maximum size, and one byte is added for the length:
        // 0x0514 gives 20 + 1 = 21.
        return (length & 0xFF) + 1;
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
        return 0;
    default:
        return length;
    }
}

int afrtypmsize(int type, int length)
{
    switch (type & SQLT_TYPEMASK) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
    case CTYPE_CHAR:
    case CTYPE_STRING:
    case CTYPE_VARCHAR:
    case CTYPE_FILE:
        return length;
    default:
        return rtypmsize(type & SQLT_TYPEMASK, length);
    }
}

}  // extern "C"
