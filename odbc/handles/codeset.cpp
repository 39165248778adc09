// Conversions between the application's wide forms, the driver's UCS-4 strings and the client and
// database code sets.
#include "odbc/handles/codeset.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace odbc::codeset {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr wchar_t kByteMax = 0xFF;
constexpr const char *kUnicodeLocale = "en_US.utf8";
// Error words of the locale library's converter.
constexpr int kCvInvalid = 1, kCvNoMemory = 3, kCvPartial = 7;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Writes c (a character) in UTF-8 at p: the end of what it wrote.
char *putUtf8(char *p, char32_t c)
{
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// Appends c in UTF-8; false for a value that is no character.
bool appendUtf8(std::string &out, char32_t c)
{
    if (c > kMaxCodePoint || isSurrogate(c))
        return false;
    char bytes[4];
    out.append(bytes, static_cast<size_t>(putUtf8(bytes, c) - bytes));
    return true;
}

int32_t decodeUtf8(const unsigned char *s, size_t n, std::wstring &out)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 4;
        if (extra == 4)
            return kConvBadChar;
        if (i + extra >= n)
            return kConvPartial;
        char32_t c = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return kConvBadChar;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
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
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return kConvBadChar;
        }
        out += static_cast<wchar_t>(c);
    }
    return 0;
}

char *putUnit(char *p, uint16_t unit)
{
    std::memcpy(p, &unit, sizeof unit);
    return p + sizeof unit;
}

// The text in the form as bytes, without terminator, appended to bytes; at a value that is no character,
// what came before it stays appended.
int32_t encode(int32_t form, std::wstring_view text, std::string &bytes)
{
    // Written in place: no form takes more than four bytes a character.
    const size_t start = bytes.size();
    bytes.resize(start + text.size() * 4);
    char *p = bytes.data() + start;
    int32_t rc = 0;
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (c > kMaxCodePoint || isSurrogate(c)) {
            rc = kConvBadChar;
            break;
        }
        if (form == 1) {
            p = putUtf8(p, c);
        } else if (form == 2) {
            if (c < 0x10000) {
                p = putUnit(p, static_cast<uint16_t>(c));
            } else {
                p = putUnit(p, static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
                p = putUnit(p, static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
        } else {
            const uint32_t unit = c;
            std::memcpy(p, &unit, sizeof unit);
            p += sizeof unit;
        }
    }
    bytes.resize(static_cast<size_t>(p - bytes.data()));
    return rc;
}

// Bytes of the whole characters of an encoded text that fit in room bytes.
size_t wholeCharacters(int32_t form, const std::string &bytes, size_t room)
{
    if (room >= bytes.size())
        return bytes.size();
    size_t n = room - room % unitSize(form);
    if (form == 1) {
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
    } else if (form == 2 && n >= 2) {
        uint16_t last;
        std::memcpy(&last, bytes.data() + n - 2, 2);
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

int32_t toApp(int32_t form, std::wstring_view text, void *buffer, long room, long &full, bool &cut)
{
    std::string bytes;
    if (int32_t rc = encode(form, text, bytes); rc != 0)
        return rc;
    full = static_cast<long>(bytes.size());
    size_t unit = unitSize(form);
    cut = static_cast<size_t>(room < 0 ? 0 : room) < bytes.size() + unit;
    if (buffer == nullptr || room < static_cast<long>(unit))
        return 0;
    size_t n = wholeCharacters(form, bytes, static_cast<size_t>(room) - unit);
    std::memcpy(buffer, bytes.data(), n);
    std::memset(static_cast<char *>(buffer) + n, 0, unit);
    return 0;
}

int32_t appendApp(int32_t form, std::wstring_view text, std::string &out)
{
    return encode(form, text, out);
}

std::wstring fromBytes(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

int32_t toBytes(std::wstring_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c < 0 || c > kByteMax)
            return kConvBadChar;
        out += static_cast<char>(c);
    }
    return 0;
}

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size();) {
        // One character at a time, so that a stray byte costs only itself.
        size_t n = 1;
        while (i + n < text.size() && n < 4 && (s[i + n] & 0xC0) == 0x80)
            ++n;
        std::wstring one;
        if (decodeUtf8(s + i, n, one) == 0) {
            out += one;
            i += n;
        } else {
            out += static_cast<wchar_t>(s[i]);
            ++i;
        }
    }
    return out;
}

namespace {

// Converts text with cv (none: copies) into out.
int32_t convert(gl_cv_desc *cv, std::string_view text, std::string &out)
{
    if (cv == nullptr || text.empty()) {
        out.assign(text);
        return 0;
    }
    // Converted straight into out, whose room a caller reusing it keeps from one text to the next.
    int room = gl_cv_outbuflen(cv, static_cast<int>(text.size())) + 8;
    out.resize(static_cast<size_t>(room));
    char *in = const_cast<char *>(text.data());
    int inLeft = static_cast<int>(text.size());
    char *at = out.data();
    int outLeft = room;
    int substituted = 0;
    if (gl_cv_mconv(cv, nullptr, &in, &inLeft, &at, &outLeft, &substituted) != 0 || inLeft != 0) {
        out.clear();
        int reason = cv->error;
        return reason == kCvInvalid ? kConvBadChar : reason == kCvNoMemory ? kConvNoMemory
                                                   : reason == kCvPartial ? kConvPartial : kConvFailed;
    }
    out.resize(static_cast<size_t>(at - out.data()));
    return 0;
}

// Opens the conversion between two locales' code sets: 0 with cv (null when they are the same) or
// kConvNone.
int32_t openConversion(const std::string &target, const std::string &source, gl_cv_desc *&cv)
{
    int rc = gl_cv_load(&cv, target.c_str(), source.c_str(), nullptr, nullptr);
    if (rc < 0) {
        // A failed load still hands out a descriptor that carries its error word.
        gl_cv_unload(cv);
        cv = nullptr;
        return kConvNone;
    }
    return 0;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int32_t codeSetsFor(std::string_view client, std::string_view db, const CodeSets **out)
{
    static std::mutex *mutex = new std::mutex;
    // Descriptors are kept for the process: connections come and go, the pairs of locales they use are few.
    static auto *opened = new std::map<std::pair<std::string, std::string>, CodeSets>;
    std::lock_guard<std::mutex> lock(*mutex);
    auto key = std::make_pair(lowered(client), lowered(db));
    if (auto found = opened->find(key); found != opened->end()) {
        *out = &found->second;
        return 0;
    }
    CodeSets sets;
    const std::string unicode = kUnicodeLocale;
    int32_t rc = openConversion(unicode, key.first, sets.client_to_utf8);
    if (rc == 0)
        rc = openConversion(key.first, unicode, sets.utf8_to_client);
    if (rc == 0)
        rc = openConversion(unicode, key.second, sets.db_to_utf8);
    if (rc == 0)
        rc = openConversion(key.second, unicode, sets.utf8_to_db);
    if (rc != 0) {
        for (gl_cv_desc *cv : {sets.client_to_utf8, sets.utf8_to_client, sets.db_to_utf8, sets.utf8_to_db}) {
            if (cv != nullptr)
                gl_cv_unload(cv);
        }
        return rc;
    }
    *out = &opened->emplace(key, sets).first->second;
    return 0;
}

const CodeSets &defaultCodeSets()
{
    // Only an opened pair is kept: the locale files may be found later in the process.
    static std::atomic<const CodeSets *> opened{nullptr};
    static const CodeSets latin1ByBytes{nullptr, nullptr, nullptr, nullptr, true};
    if (const CodeSets *sets = opened.load(); sets != nullptr)
        return *sets;
    const CodeSets *found = nullptr;
    if (codeSetsFor(kDefaultLocale, kDefaultLocale, &found) != 0)
        return latin1ByBytes;
    opened.store(found);
    return *found;
}

namespace {

// Whether a conversion (none: the code sets are the same) gives each character 0x01..0x7F as its own byte:
// a text of them then converts to itself, and UTF-8 and the driver's strings hold it unchanged too.
bool keepsAscii(const gl_cv_desc *cv) { return cv == nullptr || cv->ascii_same != 0; }

template <typename Char>
bool plainAscii(std::basic_string_view<Char> text)
{
    for (Char c : text) {
        if (static_cast<uint32_t>(c) - 1 >= 0x7F)
            return false;
    }
    return true;
}

// Text of a code set into driver strings through UTF-8; bytes as ISO 8859-1 without locale files.
int32_t intoDriverText(const CodeSets &sets, gl_cv_desc *toUtf8, std::string_view text, std::wstring &out,
                       std::string &utf8)
{
    out.clear();
    if (sets.by_bytes || (keepsAscii(toUtf8) && plainAscii(text))) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
        return 0;
    }
    if (int32_t rc = convert(toUtf8, text, utf8); rc != 0)
        return rc;
    return decodeUtf8(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), out);
}

// Driver strings into a code set through UTF-8.
int32_t outOfDriverText(const CodeSets &sets, gl_cv_desc *fromUtf8, std::wstring_view text, std::string &out,
                        std::string &utf8)
{
    out.clear();
    if (sets.by_bytes)
        return toBytes(text, out);
    if (keepsAscii(fromUtf8) && plainAscii(text)) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char>(text[i]);
        return 0;
    }
    utf8.clear();
    if (int32_t rc = encode(1, text, utf8); rc != 0)
        return rc;
    return convert(fromUtf8, utf8, out);
}

// The UTF-8 step keeps its room for the thread's next text: values of every row pass through here.
std::string &threadUtf8()
{
    thread_local std::string utf8;
    return utf8;
}

} // namespace

int32_t fromClient(const CodeSets &sets, std::string_view text, std::wstring &out)
{
    return intoDriverText(sets, sets.client_to_utf8, text, out, threadUtf8());
}

int32_t toClient(const CodeSets &sets, std::wstring_view text, std::string &out)
{
    return outOfDriverText(sets, sets.utf8_to_client, text, out, threadUtf8());
}

int32_t toClient(const CodeSets &sets, std::wstring_view text, std::string &out, std::string &work)
{
    return outOfDriverText(sets, sets.utf8_to_client, text, out, work);
}

int32_t toDatabase(const CodeSets &sets, std::wstring_view text, std::string &out)
{
    return outOfDriverText(sets, sets.utf8_to_db, text, out, threadUtf8());
}

int32_t fromDatabase(const CodeSets &sets, std::string_view text, std::wstring &out)
{
    return intoDriverText(sets, sets.db_to_utf8, text, out, threadUtf8());
}

int32_t fromDatabase(const CodeSets &sets, std::string_view text, std::wstring &out, std::string &work)
{
    return intoDriverText(sets, sets.db_to_utf8, text, out, work);
}

int32_t clientToDatabase(const CodeSets &sets, std::string_view text, std::string &out)
{
    if (sets.by_bytes || (keepsAscii(sets.client_to_utf8) && keepsAscii(sets.utf8_to_db) && plainAscii(text))) {
        out.assign(text);
        return 0;
    }
    std::wstring driver;
    if (int32_t rc = fromClient(sets, text, driver); rc != 0)
        return rc;
    return toDatabase(sets, driver, out);
}

bool databaseTextIsClientText(const CodeSets &sets, std::string_view text)
{
    return sets.by_bytes || (keepsAscii(sets.db_to_utf8) && keepsAscii(sets.utf8_to_client) && plainAscii(text));
}

}  // namespace odbc::codeset
