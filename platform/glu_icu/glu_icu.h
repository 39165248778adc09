// glu_icu.h: what the files of the ICU plug-in share: its locale and converter objects, the services the
// locale library handed over, the status codes, and one character's decoding and encoding in a locale's
// code set.
#ifndef TSN_GLU_ICU_H
#define TSN_GLU_ICU_H

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <cstdint>
#include <new>
#include <string>

#include "zodado/glu/glu_entries.h"

#define GLU_EXPORT __attribute__((visibility("default")))
#define GLU_DECLARE_EXPORT(result, name, params) extern "C" GLU_EXPORT result name params;
GLU_ENTRY_LIST(GLU_DECLARE_EXPORT)
#undef GLU_DECLARE_EXPORT

namespace glu {

// Status numbers: the locale library's error numbers.
enum Status : int16_t {
    kInvalidChar = 1,
    kNullArgument = 2,
    kNoMemory = 3,
    kNotAfterStart = 5,
    kCutChar = 7,
    kNotFound = 8,
    kStreamError = 13,
    kOutputFull = 14,
    kEndOfInput = 16,
    kReaderFailed = 17,
};

// The longest character of any code set ICU converts, in bytes.
constexpr int kCharBytesMax = 8;

inline void setStatus(int16_t *st, Status value)
{
    if (st != nullptr)
        *st = value;
}

// The services handed over by the library, the standard library until then.
struct Services {
    glu_malloc_fn malloc;
    glu_calloc_fn calloc;
    glu_realloc_fn realloc;
    glu_free_fn free;
    glu_fgetc_fn fgetc;
    glu_fseek_fn fseek;
    glu_ftell_fn ftell;
    glu_ferror_fn ferror;
    glu_feof_fn feof;
    glu_message_fn message;
    int level;
    int subLevel;
};
Services &services();
void log(const char *text);

// An object of the plug-in, in memory from the library's allocator.
template <typename T, typename... Args> T *create(Args &&...args)
{
    void *memory = services().malloc(sizeof(T));
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}
template <typename T> void destroy(T *object)
{
    if (object != nullptr) {
        object->~T();
        services().free(object);
    }
}

// A locale opened by glu_lc_open: its ICU locale, the converter of its code set and its collator.
struct Locale {
    std::string icuName;
    std::string converterName;
    UConverter *converter = nullptr;
    UCollator *collator = nullptr;
    bool utf8 = false;
    int maxBytes = 1;
    int minBytes = 1;
    ~Locale();
};
// Opens the converter and collator; false when ICU has neither for the names.
bool openLocale(Locale &loc, int16_t *st);

// One character decoded from at most `limit` bytes (limit < 0: up to the NUL terminator).
enum class Decoded { kChar, kInvalid, kCut };
struct Char {
    Decoded result;
    int length;     // bytes of the character (0 for the terminator)
    UChar32 code;   // its code point
};
Char decode(Locale &loc, const char *p, int limit);
// The bytes of one code point into out (room for loc.maxBytes bytes); the count, or -1 when the code set
// has no form for it.
int encode(Locale &loc, char *out, UChar32 code);

struct LocaleMap;
// The map loaded last (glu_loadMapData), or nullptr; the code-set conversions consult it.
const LocaleMap *currentMap();

// The Locale behind a handle, or nullptr with status 2.
Locale *localeOf(glu_handle handle, int16_t *st);

} // namespace glu

#endif // TSN_GLU_ICU_H
