// registry.cpp: code-set names to numbers, from the registry file, its cache, or the built-in table.
//
// The registry file is text: white space, "#" comments where a name is expected, a name of at most 21
// printable characters (lower-cased), and its decimal number; whatever follows the number on its line is
// ignored. The file is read with the plain standard library, since it is read before an embedding
// program may have registered its services. The process works out what each text of the file holds once
// (registry_memo.h): lookups and the cache then use that, and a file read again is only compared.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"
#include "zodado/names/registry_memo.h"

namespace {

constexpr int kNameBuffer = GL_REGISTRY_NAME_MAX + 1;
constexpr int kErrUnknown = 7;
constexpr int kErrMalformed = 11;
constexpr int kErrNoRegistry = 15;

// The process-wide selection: the cached file, the built-in table, or neither (read the file each time).
gl_registry_entry *listCache = nullptr;
const gl_registry_row *arrayCache = nullptr;

constexpr bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
constexpr bool isNameChar(int c) { return c > ' ' && c < 0x7F; }
constexpr char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

void setError(gl_locale_obj *loc, int error)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = error;
}

// Where the grammar below takes its characters from: the open file, or its text held in memory (the
// process's readings, registry_memo.h). unget() only ever puts back the character just taken.
class FileChars {
public:
    explicit FileChars(FILE *file) : file_(file) {}
    int get() { return std::fgetc(file_); }
    void unget(int c) { std::ungetc(c, file_); }

private:
    FILE *file_;
};

class TextChars {
public:
    explicit TextChars(const std::string &text) : at_(text.data()), end_(text.data() + text.size()) {}
    int get() { return at_ < end_ ? static_cast<unsigned char>(*at_++) : EOF; }
    void unget(int) { --at_; }
    const char *at() const { return at_; }

private:
    const char *at_;
    const char *end_;
};

template <class Chars> void skipSpace(Chars &in)
{
    int c;
    while ((c = in.get()) != EOF && isSpace(c)) {
    }
    if (c != EOF)
        in.unget(c);
}

// Skips to the character after the next newline; false when the file ends first.
template <class Chars> bool skipLine(Chars &in)
{
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '\n')
            return true;
    }
    return false;
}

// The next name, lower-cased, after white space and comment lines: false at the end of the file or at a
// name longer than the registry allows or than the buffer holds.
template <class Chars> bool nextName(Chars &in, char *buffer, int size)
{
    if (size < 1)
        return false;
    skipSpace(in);
    int c = in.get();
    while (c == '#') {
        if (!skipLine(in))
            return false;
        skipSpace(in);
        c = in.get();
    }
    if (c == EOF)
        return false;
    int n = 0;
    for (; c != EOF && isNameChar(c); c = in.get()) {
        if (n >= GL_REGISTRY_NAME_MAX || n >= size - 1)
            return false;
        buffer[n++] = lower(c);
    }
    if (c == EOF)
        return false;
    buffer[n] = '\0';
    in.unget(c);
    return true;
}

// A name's number (GL_CS_UNKNOWN and false when the file is malformed there).
template <class Chars> bool readNumber(Chars &in, unsigned short *number)
{
    skipSpace(in);
    int c = in.get();
    if (c < '0' || c > '9')
        return false;
    unsigned value = 0;
    for (; c >= '0' && c <= '9'; c = in.get())
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
    if (c == EOF)
        return false;
    in.unget(c);
    *number = static_cast<unsigned short>(value);
    return true;
}

FILE *openRegistry(gl_locale_obj *loc, const char *registry)
{
    if (registry != nullptr && registry[0] != '\0')
        return std::fopen(registry, "r");
    return gl_path_search_no_ext(loc, GL_REGISTRY_FILE, GL_REGISTRY_SUBDIR, GL_REGISTRY_VERSION);
}

// Whether a registry name is the key. A lookup passes hundreds of names, most of which differ from the key
// in their first byte, compared without a call.
bool sameName(const char *name, const char *key) { return name[0] == key[0] && std::strcmp(name, key) == 0; }

// The lookup key: the name lower-cased, cut after 21 characters.
void makeKey(const char *name, char key[kNameBuffer])
{
    int n = 0;
    for (; name[n] != '\0' && n < GL_REGISTRY_NAME_MAX; ++n)
        key[n] = lower(static_cast<unsigned char>(name[n]));
    key[n] = '\0';
}

int decimalValue(const char *key)
{
    if (!_gl_all_decimal_digits(key) || std::strlen(key) > 5)
        return -1;
    int value = 0;
    for (const char *p = key; *p != '\0'; ++p)
        value = value * 10 + (*p - '0');
    return value <= 0xFFFF ? value : -1;
}

// Looks the key up in the registry file; false when the file does not hold it. *number is GL_CS_UNKNOWN
// with the error set when the file is malformed.
bool lookUpInFile(gl_locale_obj *loc, FILE *file, const char *key, unsigned short *number)
{
    FileChars in(file);
    char name[kNameBuffer];
    while (nextName(in, name, kNameBuffer)) {
        if (sameName(name, key)) {
            *number = _gl_next_cs_number_from_registry(loc, file);
            return true;
        }
        if (!skipLine(in)) {
            setError(loc, kErrMalformed);
            *number = GL_CS_UNKNOWN;
            return true;
        }
    }
    return false;
}

// The lookup's walk over the whole text, as lookUpInFile meets each name. *sameAsCache: whether the
// cache's walk (walkForCache) meets the same rows, which holds unless a number is read from a later line
// than its name's: a lookup goes on from the name's line, the cache's walk from the number's.
void walkForLookups(const std::string &text, gl::registry::FileReading &reading, bool *sameAsCache)
{
    TextChars in(text);
    char name[kNameBuffer];
    *sameAsCache = true;
    while (nextName(in, name, kNameBuffer)) {
        gl::registry::Row row{};
        std::memcpy(row.name, name, sizeof row.name);
        row.number = GL_CS_UNKNOWN;
        // A lookup that does not match the name skips the rest of the name's line, not of its number.
        TextChars number = in;
        row.malformed = !readNumber(number, &row.number);
        if (!row.malformed && std::memchr(in.at(), '\n', static_cast<size_t>(number.at() - in.at())) != nullptr)
            *sameAsCache = false;
        reading.lookups.push_back(row);
        if (!skipLine(in)) {
            reading.lookupsEndMalformed = true;
            break;
        }
    }
}

// What each byte is to the registry's grammar, so that a walk over the text looks each up once.
enum : unsigned char { kSpaceByte = 1, kNameByte = 2, kDigitByte = 4 };
constexpr std::array<unsigned char, 256> kByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[static_cast<size_t>(c)] = static_cast<unsigned char>((isSpace(c) ? kSpaceByte : 0) |
                                                                   (isNameChar(c) ? kNameByte : 0) |
                                                                   (c >= '0' && c <= '9' ? kDigitByte : 0));
    return kinds;
}();
constexpr std::array<char, 256> kLowerCase = [] {
    std::array<char, 256> lowered{};
    for (int c = 0; c < 256; ++c)
        lowered[static_cast<size_t>(c)] = lower(c);
    return lowered;
}();

// walkForLookups over the text's bytes directly: the registry is read on every process's first load, and
// its few thousand characters taken one call and one end check each cost more than the rest of the
// code-set check. The string's terminating NUL is no space, name character or digit, so each run stops
// at the text's end without a check of its own; where the character-by-character walk meets the end of
// the file, this one finds itself at that NUL. It meets the same names, numbers, ends and parting of the
// walks (gl::registry::readTextWalkingEach walks character by character, for the comparison).
void scanForLookups(const std::string &text, gl::registry::FileReading &reading, bool *sameAsCache)
{
    const char *p = text.c_str();
    const char *const end = p + text.size();
    const auto is = [](const char *at, unsigned char kind) {
        return (kByteKinds[static_cast<unsigned char>(*at)] & kind) != 0;
    };
    const auto skipSpaces = [&](const char *at) {
        while (is(at, kSpaceByte))
            ++at;
        return at;
    };
    const auto lineAfter = [&](const char *at) -> const char * {
        const void *newline = std::memchr(at, '\n', static_cast<size_t>(end - at));
        return newline != nullptr ? static_cast<const char *>(newline) + 1 : nullptr;
    };
    *sameAsCache = true;
    // A line is a dozen bytes or more: room for most files' rows at once.
    reading.lookups.reserve(text.size() / 12 + 1);
    for (;;) {
        p = skipSpaces(p);
        while (*p == '#') {
            p = lineAfter(p);
            if (p == nullptr)
                return;
            p = skipSpaces(p);
        }
        gl::registry::Row row{};
        // A name longer than the registry allows ends the walk; one (even an empty one) counts only when
        // a character follows it.
        for (size_t n = 0; is(p, kNameByte); ++p, ++n) {
            if (n == GL_REGISTRY_NAME_MAX)
                return;
            row.name[n] = kLowerCase[static_cast<unsigned char>(*p)];
        }
        if (p == end)
            return;
        row.number = GL_CS_UNKNOWN;
        row.malformed = true;
        const char *digit = skipSpaces(p);
        if (is(digit, kDigitByte)) {
            unsigned value = 0;
            for (; is(digit, kDigitByte); ++digit)
                value = (value * 10 + static_cast<unsigned>(*digit - '0')) & 0xFFFF;
            if (digit != end) {
                row.malformed = false;
                row.number = static_cast<unsigned short>(value);
            }
        }
        reading.lookups.push_back(row);
        // The lookup goes on after the name's line, which mostly ends right after the number: only spaces
        // and digits lie before digit.
        const char *lineEnd = std::find(p, digit, '\n');
        if (lineEnd != digit && !row.malformed)
            *sameAsCache = false;
        if (lineEnd == digit)
            lineEnd = std::find(digit, end, '\n');
        if (lineEnd == end) {
            reading.lookupsEndMalformed = true;
            return;
        }
        p = lineEnd + 1;
    }
}

// The cache's walk over the whole file: each name with its number up to the first malformed one.
template <class Chars> void walkForCache(Chars &in, gl::registry::FileReading &reading)
{
    char name[kNameBuffer];
    while (nextName(in, name, kNameBuffer)) {
        gl::registry::Row row{};
        std::memcpy(row.name, name, sizeof row.name);
        if (!readNumber(in, &row.number) || row.number == GL_CS_UNKNOWN) {
            reading.cached.clear();
            reading.cacheError = kErrMalformed;
            return;
        }
        reading.cached.push_back(row);
        if (!skipLine(in))
            break;
    }
}

// The cache's walk taken from the lookup's rows, when both meet the same ones.
void cacheFromLookups(gl::registry::FileReading &reading)
{
    reading.cached.reserve(reading.lookups.size());
    for (const gl::registry::Row &row : reading.lookups) {
        if (row.malformed || row.number == GL_CS_UNKNOWN) {
            reading.cached.clear();
            reading.cacheError = kErrMalformed;
            return;
        }
        reading.cached.push_back(row);
    }
}

void walkBoth(const std::string &text, gl::registry::FileReading &reading)
{
    bool sameRows = true;
    scanForLookups(text, reading, &sameRows);
    if (sameRows) {
        cacheFromLookups(reading);
        return;
    }
    TextChars in(text);
    walkForCache(in, reading);
}

std::shared_ptr<const gl::registry::FileReading> readingOf(FILE *file)
{
    auto reading = gl::registry::readingOf(file, walkBoth);
    if (reading == nullptr)
        std::rewind(file); // the file is walked as it is read, from its start
    return reading;
}

// lookUpInFile on the file's reading.
bool lookUpInReading(gl_locale_obj *loc, const gl::registry::FileReading &reading, const char *key,
                     unsigned short *number)
{
    for (const gl::registry::Row &row : reading.lookups) {
        if (sameName(row.name, key)) {
            if (row.malformed)
                setError(loc, kErrMalformed);
            *number = row.number;
            return true;
        }
    }
    if (reading.lookupsEndMalformed) {
        setError(loc, kErrMalformed);
        *number = GL_CS_UNKNOWN;
        return true;
    }
    return false;
}

// The cache from the file's reading: false (the built-in table taken) when the file is malformed or
// memory runs out.
bool cacheFromReading(gl_locale_obj *loc, const gl::registry::FileReading &reading)
{
    if (reading.cacheError != 0) {
        setError(loc, reading.cacheError);
        arrayCache = rir_canned_registry;
        return false;
    }
    gl_registry_entry *head = nullptr;
    gl_registry_entry **tail = &head;
    for (const gl::registry::Row &row : reading.cached) {
        auto *entry = static_cast<gl_registry_entry *>(_gl_alloc_ptr(sizeof(gl_registry_entry)));
        if (entry == nullptr) {
            setError(loc, GL_ERR_NOMEM);
            _gl_free_registry_list(head);
            arrayCache = rir_canned_registry;
            return false;
        }
        std::memcpy(entry->name, row.name, sizeof entry->name);
        entry->number = row.number;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
    }
    listCache = head;
    return true;
}

} // namespace

namespace gl::registry {

void readText(const std::string &text, FileReading &reading) { walkBoth(text, reading); }

void readTextWalkingEach(const std::string &text, FileReading &reading)
{
    bool sameRows = true;
    walkForLookups(text, reading, &sameRows);
    TextChars in(text);
    walkForCache(in, reading);
}

} // namespace gl::registry

extern "C" {

int _gl_all_decimal_digits(const char *text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
    }
    return 1;
}

int _gl_next_cs_name_from_registry(FILE *file, char *buffer, int size)
{
    FileChars in(file);
    return nextName(in, buffer, size) ? 1 : 0;
}

unsigned short _gl_next_cs_number_from_registry(gl_locale_obj *loc, FILE *file)
{
    FileChars in(file);
    unsigned short number = GL_CS_UNKNOWN;
    if (!readNumber(in, &number)) {
        setError(loc, kErrMalformed);
        return GL_CS_UNKNOWN;
    }
    return number;
}

void _gl_free_registry_list(gl_registry_entry *list)
{
    while (list != nullptr) {
        gl_registry_entry *next = list->next;
        _gl_free_ptr(list);
        list = next;
    }
}

void gl_free_registry_cache(void)
{
    _gl_free_registry_list(listCache);
    listCache = nullptr;
    arrayCache = nullptr;
}

void gl_cache_registry(gl_locale_obj *loc, const char *registry)
{
    gl_free_registry_cache();
    FILE *file = openRegistry(loc, registry);
    if (file == nullptr) {
        setError(loc, kErrNoRegistry);
        arrayCache = rir_canned_registry;
        return;
    }
    std::shared_ptr<const gl::registry::FileReading> reading = readingOf(file);
    if (reading == nullptr) {
        // A file too large to hold is walked as it is read.
        auto walked = std::make_shared<gl::registry::FileReading>();
        FileChars in(file);
        walkForCache(in, *walked);
        reading = walked;
    }
    std::fclose(file);
    cacheFromReading(loc, *reading);
}

int _gl_same_cs_name(const char *first, const char *second)
{
    if (first == nullptr || second == nullptr || gl_messages_wanted())
        return 0;
    char firstKey[kNameBuffer];
    char secondKey[kNameBuffer];
    makeKey(first, firstKey);
    makeKey(second, secondKey);
    return std::strcmp(firstKey, secondKey) == 0 ? 1 : 0;
}

unsigned short gl_cs_name2cs_num(gl_locale_obj *loc, const char *name, const char *registry)
{
    if (name == nullptr) {
        setError(loc, kErrUnknown);
        return GL_CS_UNKNOWN;
    }
    char key[kNameBuffer];
    makeKey(name, key);
    if (listCache != nullptr || arrayCache != nullptr) {
        for (const gl_registry_entry *e = listCache; e != nullptr; e = e->next) {
            if (sameName(e->name, key))
                return static_cast<unsigned short>(e->number);
        }
        for (const gl_registry_row *r = arrayCache; r != nullptr && r->name != nullptr; ++r) {
            if (sameName(r->name, key))
                return static_cast<unsigned short>(r->number);
        }
    } else if (const auto kept = gl::registry::ReadingPerLoad::kept(registry); kept != nullptr) {
        unsigned short number = GL_CS_UNKNOWN;
        if (lookUpInReading(loc, *kept, key, &number))
            return number;
    } else {
        FILE *file = openRegistry(loc, registry);
        if (file == nullptr) {
            if (loc != nullptr && *_gl_ext_errno(loc) != GL_ERR_NOMEM)
                setError(loc, kErrNoRegistry);
            return GL_CS_UNKNOWN;
        }
        unsigned short number = GL_CS_UNKNOWN;
        const auto reading = readingOf(file);
        gl::registry::ReadingPerLoad::keep(registry, reading);
        const bool found = reading != nullptr ? lookUpInReading(loc, *reading, key, &number)
                                              : lookUpInFile(loc, file, key, &number);
        std::fclose(file);
        if (found)
            return number;
    }
    const int value = decimalValue(key);
    if (value >= 0)
        return static_cast<unsigned short>(value);
    setError(loc, kErrUnknown);
    return GL_CS_UNKNOWN;
}

} // extern "C"
