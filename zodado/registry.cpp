// registry.cpp: code-set names to numbers, from the registry file, its cache, or the built-in table.
//
// The registry file is text: white space, "#" comments where a name is expected, a name of at most 21
// printable characters (lower-cased), and its decimal number; whatever follows the number on its line is
// ignored. The file is read with the plain standard library, since it is read before an embedding
// program may have registered its services.

#include <cstdio>
#include <cstring>

#include "zodado/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/lcoformat.h"
#include "zodado/libsvc.h"
#include "zodado/registry.h"

namespace {

constexpr int kNameBuffer = GL_REGISTRY_NAME_MAX + 1;
constexpr int kErrUnknown = 7;
constexpr int kErrMalformed = 11;
constexpr int kErrNoRegistry = 15;

// The process-wide selection: the cached file, the built-in table, or neither (read the file each time).
gl_registry_entry *listCache = nullptr;
const gl_registry_row *arrayCache = nullptr;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isNameChar(int c) { return c > ' ' && c < 0x7F; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

void setError(gl_locale_obj *loc, int error)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = error;
}

void skipSpace(FILE *file)
{
    int c;
    while ((c = std::fgetc(file)) != EOF && isSpace(c)) {
    }
    if (c != EOF)
        std::ungetc(c, file);
}

// Skips to the character after the next newline; false when the file ends first.
bool skipLine(FILE *file)
{
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n')
            return true;
    }
    return false;
}

FILE *openRegistry(gl_locale_obj *loc, const char *registry)
{
    if (registry != nullptr && registry[0] != '\0')
        return std::fopen(registry, "r");
    return gl_path_search_no_ext(loc, GL_REGISTRY_FILE, GL_REGISTRY_SUBDIR, GL_REGISTRY_VERSION);
}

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
    char name[kNameBuffer];
    while (_gl_next_cs_name_from_registry(file, name, kNameBuffer)) {
        if (std::strcmp(name, key) == 0) {
            *number = _gl_next_cs_number_from_registry(loc, file);
            return true;
        }
        if (!skipLine(file)) {
            setError(loc, kErrMalformed);
            *number = GL_CS_UNKNOWN;
            return true;
        }
    }
    return false;
}

} // namespace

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
    if (size < 1)
        return 0;
    skipSpace(file);
    int c = std::fgetc(file);
    while (c == '#') {
        if (!skipLine(file))
            return 0;
        skipSpace(file);
        c = std::fgetc(file);
    }
    if (c == EOF)
        return 0;
    int n = 0;
    for (; c != EOF && isNameChar(c); c = std::fgetc(file)) {
        if (n >= GL_REGISTRY_NAME_MAX || n >= size - 1)
            return 0;
        buffer[n++] = lower(c);
    }
    if (c == EOF)
        return 0;
    buffer[n] = '\0';
    std::ungetc(c, file);
    return 1;
}

unsigned short _gl_next_cs_number_from_registry(gl_locale_obj *loc, FILE *file)
{
    skipSpace(file);
    int c = std::fgetc(file);
    if (c < '0' || c > '9') {
        setError(loc, kErrMalformed);
        return GL_CS_UNKNOWN;
    }
    unsigned value = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(file))
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
    if (c == EOF) {
        setError(loc, kErrMalformed);
        return GL_CS_UNKNOWN;
    }
    std::ungetc(c, file);
    return static_cast<unsigned short>(value);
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
    gl_registry_entry *head = nullptr;
    gl_registry_entry **tail = &head;
    char name[kNameBuffer];
    while (_gl_next_cs_name_from_registry(file, name, kNameBuffer)) {
        int error = 0;
        const unsigned short number = _gl_next_cs_number_from_registry(nullptr, file);
        auto *entry = number == GL_CS_UNKNOWN
                          ? nullptr
                          : static_cast<gl_registry_entry *>(_gl_alloc_ptr(sizeof(gl_registry_entry)));
        if (number == GL_CS_UNKNOWN)
            error = kErrMalformed;
        else if (entry == nullptr)
            error = GL_ERR_NOMEM;
        if (error != 0) {
            setError(loc, error);
            _gl_free_registry_list(head);
            std::fclose(file);
            arrayCache = rir_canned_registry;
            return;
        }
        std::memcpy(entry->name, name, sizeof entry->name);
        entry->number = number;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
        if (!skipLine(file))
            break;
    }
    std::fclose(file);
    listCache = head;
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
            if (std::strcmp(e->name, key) == 0)
                return static_cast<unsigned short>(e->number);
        }
        for (const gl_registry_row *r = arrayCache; r != nullptr && r->name != nullptr; ++r) {
            if (std::strcmp(r->name, key) == 0)
                return static_cast<unsigned short>(r->number);
        }
    } else {
        FILE *file = openRegistry(loc, registry);
        if (file == nullptr) {
            if (loc != nullptr && *_gl_ext_errno(loc) != GL_ERR_NOMEM)
                setError(loc, kErrNoRegistry);
            return GL_CS_UNKNOWN;
        }
        unsigned short number = GL_CS_UNKNOWN;
        const bool found = lookUpInFile(loc, file, key, &number);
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
