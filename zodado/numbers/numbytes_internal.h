// numbytes_internal.h: what the number and money formatters that write straight to bytes share: the text
// being written (plain characters as their bytes, others through the locale's conversion, a string it
// cannot take failing the whole), and a locale string as the general formatters take it.
#ifndef TSN_ZODADO_NUMBYTES_INTERNAL_H
#define TSN_ZODADO_NUMBYTES_INTERNAL_H

#include <cstddef>
#include <cstring>

#include "zodado/multibyte/glmb.h"
#include "zodado/gllocale.h"

namespace gl::num {

constexpr size_t kByteTextArea = 1024;

// Text being written, in bytes; a string it cannot take whole marks the text failed.
struct ByteText {
    ByteText(gl_locale_obj *l, unsigned limit) : loc(l), plainLimit(limit) {}
    gl_locale_obj *loc;
    unsigned plainLimit;
    char bytes[kByteTextArea]; // left unset: only what is put is read
    size_t length = 0;
    bool failed = false;

    void put(const char *from, size_t n)
    {
        if (failed || n > kByteTextArea - length) {
            failed = true;
            return;
        }
        std::memcpy(bytes + length, from, n);
        length += n;
    }
    void put(gl_wchar c)
    {
        if (c != 0 && c < plainLimit) {
            const char b = static_cast<char>(c);
            put(&b, 1);
            return;
        }
        // A single-byte locale's plain limit holds all its characters: the rest cannot be written.
        char mb[8];
        const int saved = *_gl_ext_errno(loc);
        const int n = loc->single_byte ? -1 : gl_full_wctomb(loc, mb, c);
        *_gl_ext_errno(loc) = saved;
        if (n <= 0)
            failed = true;
        else
            put(mb, static_cast<size_t>(n));
    }
    void put(const gl_wchar *s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(s[i]);
    }
};

inline size_t lengthOf(const gl_wchar *s)
{
    size_t n = 0;
    while (s != nullptr && s[n] != 0)
        ++n;
    return n;
}

// A locale string as the general formatter takes it: its wide copy, else its bytes where they are plain
// (and so their own wide form); read() is false for bytes it would have to convert.
struct LocaleString {
    const gl_wchar *text = nullptr;
    size_t length = 0;
    gl_wchar area[16];

    bool read(const gl_wchar *wide, const char *bytes, unsigned plainLimit)
    {
        if ((length = lengthOf(wide)) != 0) {
            text = wide;
            return true;
        }
        for (; bytes != nullptr && bytes[length] != '\0'; ++length) {
            const auto b = static_cast<unsigned char>(bytes[length]);
            if (b >= plainLimit || length >= sizeof area / sizeof area[0])
                return false;
            area[length] = b;
        }
        text = area;
        return true;
    }
};

} // namespace gl::num

#endif // TSN_ZODADO_NUMBYTES_INTERNAL_H
