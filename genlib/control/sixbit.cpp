/*
 * sixbit.cpp: the six-bit printable form of binary data.
 *
 * The association layer writes binary fields of the connection request and the ASCII session header in
 * this form: Base64 bit order over the alphabet A-Z a-z 0-9 . _, with no padding and no terminator.
 */
#include "genlib/control/gentcb.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";

// Value of each 7-bit character code; characters outside the alphabet decode as 0.
constexpr std::array<unsigned char, 128> kDecode = [] {
    std::array<unsigned char, 128> table{};
    for (unsigned v = 0; v < 64; ++v)
        table[static_cast<unsigned char>(kAlphabet[v])] = static_cast<unsigned char>(v);
    return table;
}();

unsigned char decodeChar(char c)
{
    const auto code = static_cast<unsigned char>(c);
    // Codes of 128 and above never come from conbinto6; they decode like any other stranger.
    return code < kDecode.size() ? kDecode[code] : 0;
}

} // namespace

extern "C" {

const char *conbinto6(const char *in, char *out, int n)
{
    const auto *src = reinterpret_cast<const unsigned char *>(in);
    for (int i = 0; i < n; i += 3) {
        const int left = n - i;
        const unsigned b0 = src[i];
        const unsigned b1 = left > 1 ? src[i + 1] : 0;
        const unsigned b2 = left > 2 ? src[i + 2] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        if (left > 1)
            *out++ = kAlphabet[((b1 & 0xF) << 2) | (b2 >> 6)];
        if (left > 2)
            *out++ = kAlphabet[b2 & 0x3F];
    }
    return in;
}

const char *con6tobin(const char *in, char *out, int n)
{
    for (int i = 0; i + 1 < n; i += 4) {
        const int left = n - i;
        const unsigned p = decodeChar(in[i]);
        const unsigned q = decodeChar(in[i + 1]);
        const unsigned r = left > 2 ? decodeChar(in[i + 2]) : 0;
        const unsigned s = left > 3 ? decodeChar(in[i + 3]) : 0;
        *out++ = static_cast<char>(((p << 2) | (q >> 4)) & 0xFF);
        if (left > 2)
            *out++ = static_cast<char>((((q & 0xF) << 4) | (r >> 2)) & 0xFF);
        if (left > 3)
            *out++ = static_cast<char>((((r & 3) << 6) | s) & 0xFF);
    }
    return in;
}

} // extern "C"
