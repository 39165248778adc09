// svc.cpp: memory through the replaceable services, digit counts and powers, character descriptors and
// environment values.

#include <cstring>

#include "zodado/services/extfunc.h"
#include "zodado/services/libsvc.h"

extern "C" {

// Passes allocation and environment lookups to the replaceable services and does digit counts,
// powers and descriptor arithmetic, keeping no state between calls. A zero size yields NULL
// without reaching the service, and the release functions ignore NULL, so the two pair up.
// Descriptor bytes form one big-endian number, of which at most four are read whatever the length
// says.
void *_gl_alloc_ptr(size_t size) { return size == 0 ? nullptr : _gl_ext_malloc(size); }

void _gl_free_ptr(void *block)
{
    if (block != nullptr)
        _gl_ext_free(block);
}

void gl_destroystring(char *text) { _gl_free_ptr(text); }

int _gl_digits(long value, int base)
{
    if (base < 2)
        return 1;
    int digits = 1;
    // Zero and negative values count as one digit, with no room for a sign; 100 in base 10 goes
    // 10, 1, 0 and gives 3.
    while ((value /= base) > 0)
        ++digits;
    return digits;
}

int _gl_udigits(unsigned long value, int base)
{
    if (base < 2)
        return 1;
    int digits = 1;
    while ((value /= static_cast<unsigned long>(base)) != 0)
        ++digits;
    return digits;
}

int _gl_ipow(int base, int exp)
{
    // Unsigned, so that overflow wraps modulo 2^32; a negative exp leaves 1.
    uint32_t result = 1;
    for (int i = 0; i < exp; ++i)
        result *= static_cast<uint32_t>(base);
    return static_cast<int>(result);
}

double _gl_fpow(double x, int exp)
{
    double result = 1.0;
    for (int i = 0; i < exp; ++i)
        result *= x;
    for (int i = 0; i > exp; --i)
        result /= x;
    return result;
}

void _gl_desc_offset(const gl_desc *in, int delta, gl_desc *out)
{
    *out = *in;
    const int length = out->length < 0 ? 0 : (out->length > 4 ? 4 : out->length);
    if (delta >= 0) {
        uint32_t carry = static_cast<uint32_t>(delta);
        for (int i = length - 1; i >= 0 && carry != 0; --i) {
            const uint32_t sum = out->bytes[i] + (carry & 0xFF);
            out->bytes[i] = static_cast<unsigned char>(sum);
            // Adding 0x1FF to 01 02: the low byte sums to 0x101, so 2 carries and the result is 03
            // 01. A carry past the first byte is dropped.
            carry = (carry >> 8) + (sum >> 8);
        }
        return;
    }
    // Widened first, because negating INT_MIN as an int would overflow.
    uint32_t borrow = static_cast<uint32_t>(-static_cast<int64_t>(delta));
    for (int i = length - 1; i >= 0; --i) {
        const int64_t difference = static_cast<int64_t>(out->bytes[i]) - (borrow & 0xFF);
        out->bytes[i] = static_cast<unsigned char>(difference);
        borrow = (borrow >> 8) + (difference < 0 ? 1 : 0);
    }
}

int _gl_desc_eq(const gl_desc *a, const gl_desc *b)
{
    if (a->length != b->length)
        return 0;
    const int length = a->length < 0 ? 0 : (a->length > 4 ? 4 : a->length);
    return std::memcmp(a->bytes, b->bytes, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

uint32_t _gl_desc_to_gl_wchar(const gl_desc *d)
{
    const int length = d->length > 4 ? 4 : d->length;
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | d->bytes[i];
    return value;
}

char *_gl_get_env_var(const char *name)
{
    char *value = _gl_ext_getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // extern "C"
