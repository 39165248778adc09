// The stored form of an INT8 in row buffers and on the wire: a big-endian 16-bit sign (0 = NULL), then
// the low and the high 32-bit words of the magnitude, big-endian.
#include "int8.h"
#include "oslib/storedforms/byteorder.h"

extern "C" void stint8(const tsn_int8_t *v, unsigned char *buf)
{
    stint(v->sign, buf);
    stlong(static_cast<int32_t>(v->words[0]), buf + 2);
    stlong(static_cast<int32_t>(v->words[1]), buf + 6);
}

extern "C" void ldint8(const unsigned char *buf, tsn_int8_t *v)
{
    v->sign = static_cast<int16_t>(ldint(buf));
    v->words[0] = static_cast<uint32_t>(ldlong(buf + 2));
    v->words[1] = static_cast<uint32_t>(ldlong(buf + 6));
}
