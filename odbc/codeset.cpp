// Conversions between the application's wide forms, the driver's UCS-4 strings and the client and
// database code sets (see codeset.h for what waits for the locale environment).
#include "odbc/codeset.h"

#include <cstdlib>
#include <cstring>

#include "oslib/localeenv.h"

namespace odbc::codeset {
namespace {

// Text from the application is decoded unit by unit into UCS-4 with every character checked; text
// to the application is encoded whole first, so that its full size is known, and then cut at a
// character boundary. Narrow client text maps byte for byte to the characters 0 to 0xFF, and
// database text takes that same path before an optional descriptor converts it. Functions that can
// fail return 0 or a negative kConv number, and the output string may then hold the part converted
// before the failure. A form other than 1 or 2 is handled as four-byte units throughout.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr wchar_t kClientMax = 0xFF;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends c in UTF-8; false for a value that is no character.
bool appendUtf8(std::string &out, char32_t c)
{
    if (c > kMaxCodePoint || isSurrogate(c))
        return false;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
}

// Stops at the first bad sequence; the characters decoded before it stay in out.
int32_t decodeUtf8(const unsigned char *s, size_t n, std::wstring &out)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        // The top bits of the lead byte give the number of continuation bytes: 0xC3 >> 5 is 6, so
        // one follows; 0xE2 >> 4 is 14, so two follow. A stray continuation byte such as 0x80
        // matches no pattern and ends up as 4, the mark for a bad lead.
        size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 4;
        if (extra == 4)
            return kConvBadChar;
        // A sequence that runs past the end is reported as partial before its remaining bytes are
        // looked at.
        if (i + extra >= n)
            return kConvPartial;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes. For C3 A9 this gives 3, and the loop then makes (3 << 6) |
        // 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return kConvBadChar;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Smallest value that needs each length. An overlong form such as C0 80 decodes to 0,
        // which is below 0x80, and is refused.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > kMaxCodePoint || isSurrogate(c))
            return kConvBadChar;
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return 0;
}

int32_t decodeUtf16(const uint16_t *s, size_t n, std::wstring &out)
{
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n)
                return kConvPartial;
            char32_t low = s[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return kConvBadChar;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The low half is then skipped by the extra step of i.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return kConvBadChar;
        }
        out += static_cast<wchar_t>(c);
    }
    return 0;
}

// The text in the form as bytes, without terminator.
int32_t encode(int32_t form, std::wstring_view text, std::string &bytes)
{
    for (wchar_t w : text) {
        // A negative wchar_t becomes a very large value here and so fails the range check below.
        char32_t c = static_cast<char32_t>(w);
        if (c > kMaxCodePoint || isSurrogate(c))
            return kConvBadChar;
        if (form == 1) {
            appendUtf8(bytes, c);
        } else if (form == 2) {
            // Units are appended in the machine's own byte order, the order in which fromApp reads
            // them.
            auto put = [&](uint16_t unit) { bytes.append(reinterpret_cast<const char *>(&unit), 2); };
            if (c < 0x10000) {
                put(static_cast<uint16_t>(c));
            } else {
                put(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
                put(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
        } else {
            uint32_t unit = c;
            bytes.append(reinterpret_cast<const char *>(&unit), 4);
        }
    }
    return 0;
}

// Bytes of the whole characters of an encoded text that fit in room bytes.
size_t wholeCharacters(int32_t form, const std::string &bytes, size_t room)
{
    if (room >= bytes.size())
        return bytes.size();
    // From here n is less than bytes.size(), so bytes[n], the first byte left out, can be read.
    size_t n = room - room % unitSize(form);
    if (form == 1) {
        // If the first byte left out is a continuation byte, the cut splits a character, so it
        // moves back to the lead byte. With 61 C3 A9 and room for 2, bytes[2] is A9 and n drops to
        // 1.
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
    } else if (form == 2 && n >= 2) {
        uint16_t last;
        std::memcpy(&last, bytes.data() + n - 2, 2);
        // A high surrogate at the end has lost its low half to the cut and is dropped too.
        if (last >= 0xD800 && last <= 0xDBFF)
            n -= 2;
    }
    return n;
}

}  // namespace

size_t unitSize(int32_t form) { return form == 1 ? 1 : form == 2 ? 2 : 4; }

long unitLength(int32_t form, const void *text)
{
    long n = 0;
    if (form == 1)
        return static_cast<long>(std::strlen(static_cast<const char *>(text)));
    if (form == 2) {
        for (const auto *s = static_cast<const uint16_t *>(text); s[n] != 0; ++n) {
        }
        return n;
    }
    for (const auto *s = static_cast<const uint32_t *>(text); s[n] != 0; ++n) {
    }
    return n;
}

// A null text gives an empty string and success. Any negative length, not just SQL_NTS, makes the
// text be measured up to its terminator; otherwise length counts units, not bytes.
int32_t fromApp(int32_t form, const void *text, long length, std::wstring &out)
{
    out.clear();
    if (text == nullptr)
        return 0;
    size_t n = length < 0 ? static_cast<size_t>(unitLength(form, text)) : static_cast<size_t>(length);
    if (form == 1)
        return decodeUtf8(static_cast<const unsigned char *>(text), n, out);
    if (form == 2) {
        // The application's buffer need not be aligned for 16-bit reads.
        std::basic_string<uint16_t> units(n, 0);
        std::memcpy(units.data(), text, n * 2);
        return decodeUtf16(units.data(), n, out);
    }
    for (size_t i = 0; i < n; ++i) {
        uint32_t c;
        std::memcpy(&c, static_cast<const char *>(text) + i * 4, 4);
        if (c > kMaxCodePoint || isSurrogate(c))
            return kConvBadChar;
        out += static_cast<wchar_t>(c);
    }
    return 0;
}

// When encoding fails, full, cut and the buffer are left untouched.
int32_t toApp(int32_t form, std::wstring_view text, void *buffer, long room, long &full, bool &cut)
{
    std::string bytes;
    if (int32_t rc = encode(form, text, bytes); rc != 0)
        return rc;
    full = static_cast<long>(bytes.size());
    size_t unit = unitSize(form);
    // The terminator counts as well: five UTF-8 bytes in a room of 5 are cut, because six are
    // needed. A negative room counts as none.
    cut = static_cast<size_t>(room < 0 ? 0 : room) < bytes.size() + unit;
    // With no buffer, or no room for even a terminator, nothing is written, but full and cut are
    // already set.
    if (buffer == nullptr || room < static_cast<long>(unit))
        return 0;
    size_t n = wholeCharacters(form, bytes, static_cast<size_t>(room) - unit);
    std::memcpy(buffer, bytes.data(), n);
    std::memset(static_cast<char *>(buffer) + n, 0, unit);
    return 0;
}

std::wstring fromClient(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    // Without the step through unsigned char, a byte such as 0xE9 would turn negative where char
    // is signed and give a wrong character.
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

int32_t toClient(std::wstring_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t c : text) {
        // wchar_t is signed on some platforms, hence the test for negative values.
        if (c < 0 || c > kClientMax)
            return kConvBadChar;
        out += static_cast<char>(c);
    }
    return 0;
}

int32_t toDatabase(std::wstring_view text, std::string &out)
{
    if (int32_t rc = toClient(text, out); rc != 0)
        return rc;
    RirEnv *env = CheckRirEnv();
    gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_client_to_db : nullptr;
    // Without a descriptor the client bytes already are the result.
    if (cv == nullptr || out.empty())
        return 0;
    char *converted = nullptr;
    if (gcv_malloc(cv, out.c_str(), nullptr, &converted) < 0)
        return kConvFailed;
    // The converted text is a separate allocation that is copied up to its terminator and must be
    // freed here.
    out = converted;
    std::free(converted);
    return 0;
}

}  // namespace odbc::codeset
