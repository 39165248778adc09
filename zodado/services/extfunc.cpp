// extfunc.cpp: the replaceable service slots and their wrappers.
//
// Every wrapper looks in the slot table only once something was registered, and falls back to the
// standard library for each slot that holds nothing.

#include "zodado/services/extfunc.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <ctime>

namespace {

std::array<gl_ext_func, GL_EXT_SLOTS> slotTable{};
bool anyRegistered = false;

// The slots through which the library reads a file's bytes and moves in it.
constexpr gl_ext_slot kReadingSlots[] = {GL_EXT_FGETC, GL_EXT_FGETS, GL_EXT_FSEEK, GL_EXT_FTELL, GL_EXT_GETC,
                                         GL_EXT_UNGETC};
// The routines declared to read files unchanged: a few per reading slot is all an embedding program needs.
std::array<gl_ext_func, 4 * std::size(kReadingSlots)> plainReaders{};
size_t plainReaderCount = 0;
// Whether every reading slot holds nothing or a declared reader: asked for every token of a locale file,
// so worked out again only when a slot or a declaration changes.
bool readingPlain = true;

bool readingSlotsPlain()
{
    const auto declared = plainReaders.begin() + static_cast<std::ptrdiff_t>(plainReaderCount);
    for (gl_ext_slot slot : kReadingSlots) {
        const gl_ext_func routine = slotTable[slot];
        if (routine != nullptr && std::find(plainReaders.begin(), declared, routine) == declared)
            return false;
    }
    return true;
}


// The routine registered for slot, cast to the slot's type, or nullptr when the default serves.
template <typename Fn> Fn registered(gl_ext_slot slot)
{
    if (!anyRegistered || slotTable[slot] == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(slotTable[slot]);
}

} // namespace

extern "C" {

int _gl_set_ext_funcptr(int slot, gl_ext_func routine)
{
    slotTable[static_cast<size_t>(slot)] = routine;
    anyRegistered = true;
    readingPlain = readingSlotsPlain();
    return slot;
}

gl_ext_func _gl_get_ext_funcptr(int slot) { return slotTable[static_cast<size_t>(slot)]; }

int _gl_declare_plain_reader(gl_ext_func routine)
{
    const auto declared = plainReaders.begin() + static_cast<std::ptrdiff_t>(plainReaderCount);
    if (routine == nullptr || std::find(plainReaders.begin(), declared, routine) != declared)
        return 0;
    if (plainReaderCount == plainReaders.size())
        return -1;
    plainReaders[plainReaderCount++] = routine;
    readingPlain = readingSlotsPlain();
    return 0;
}

int _gl_file_reading_plain(void) { return readingPlain ? 1 : 0; }

int gl_setextfunc(void *error_object, int slot, gl_ext_func routine)
{
    if (static_cast<unsigned>(slot) >= GL_EXT_SLOTS) {
        *_gl_ext_errno(error_object) = 9;
        return -1;
    }
    _gl_set_ext_funcptr(slot, routine);
    return 0;
}

char *gl_ext_getenv(const char *name) { return std::getenv(name); }
// An operation handed no object still has somewhere to put its error, so that it never writes through NULL.
int *gl_ext_errno(const void *object)
{
    static int errorWithoutObject = 0;
    if (object == nullptr)
        return &errorWithoutObject;
    return const_cast<int *>(static_cast<const int *>(object));
}
int gl_ext_fclose(FILE *stream) { return std::fclose(stream); }
int gl_ext_feof(FILE *stream) { return std::feof(stream); }
int gl_ext_ferror(FILE *stream) { return std::ferror(stream); }
// The library reads a stream from one thread at a time (it keeps no locks), so the byte
// readers skip the stream lock that would otherwise dominate the reading of a large locale file.
int gl_ext_fgetc(FILE *stream) { return fgetc_unlocked(stream); }
char *gl_ext_fgets(char *buffer, int size, FILE *stream) { return std::fgets(buffer, size, stream); }
FILE *gl_ext_fopen(const char *path, const char *mode) { return std::fopen(path, mode); }
void gl_ext_free(void *block) { std::free(block); }
int gl_ext_fseek(FILE *stream, long offset, int whence) { return std::fseek(stream, offset, whence); }
long gl_ext_ftell(FILE *stream) { return std::ftell(stream); }
int gl_ext_fwrite(const void *data, int size, int count, FILE *stream)
{
    if (size <= 0 || count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), stream));
}
int gl_ext_getc(FILE *stream) { return getc_unlocked(stream); }
void *gl_ext_malloc(size_t size) { return std::malloc(size); }
int gl_ext_ungetc(int c, FILE *stream) { return std::ungetc(c, stream); }
int gl_ext_putenv(char *assignment) { return putenv(assignment); }
void *gl_ext_calloc(size_t count, size_t size) { return std::calloc(count, size); }
void *gl_ext_realloc(void *block, size_t size) { return std::realloc(block, size); }

int gl_ext_currdate(gl_date *date)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date->month = static_cast<int16_t>(local.tm_mon + 1);
    date->day = static_cast<int16_t>(local.tm_mday);
    date->year = static_cast<int16_t>(local.tm_year + 1900);
    return 0;
}

int gl_ext_currtime(gl_broken_time *out)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *out = gl_broken_time{0,          local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                          local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst, 0,            0};
    return 0;
}

#define TSN_GL_WRAPPER(ret, wrapper, slot, deflt, params, args)                                              \
    ret wrapper params                                                                                       \
    {                                                                                                        \
        if (auto fn = registered<decltype(&deflt)>(slot))                                                    \
            return fn args;                                                                                  \
        return deflt args;                                                                                   \
    }

TSN_GL_WRAPPER(char *, _gl_ext_getenv, GL_EXT_GETENV, gl_ext_getenv, (const char *name), (name))
TSN_GL_WRAPPER(int *, _gl_ext_errno, GL_EXT_ERRNO, gl_ext_errno, (const void *object), (object))
TSN_GL_WRAPPER(int, _gl_ext_fclose, GL_EXT_FCLOSE, gl_ext_fclose, (FILE * stream), (stream))
TSN_GL_WRAPPER(int, _gl_ext_feof, GL_EXT_FEOF, gl_ext_feof, (FILE * stream), (stream))
TSN_GL_WRAPPER(int, _gl_ext_ferror, GL_EXT_FERROR, gl_ext_ferror, (FILE * stream), (stream))
TSN_GL_WRAPPER(int, _gl_ext_fgetc, GL_EXT_FGETC, gl_ext_fgetc, (FILE * stream), (stream))
TSN_GL_WRAPPER(char *, _gl_ext_fgets, GL_EXT_FGETS, gl_ext_fgets, (char *buffer, int size, FILE *stream),
               (buffer, size, stream))
TSN_GL_WRAPPER(FILE *, _gl_ext_fopen, GL_EXT_FOPEN, gl_ext_fopen, (const char *path, const char *mode),
               (path, mode))
TSN_GL_WRAPPER(int, _gl_ext_fseek, GL_EXT_FSEEK, gl_ext_fseek, (FILE * stream, long offset, int whence),
               (stream, offset, whence))
TSN_GL_WRAPPER(long, _gl_ext_ftell, GL_EXT_FTELL, gl_ext_ftell, (FILE * stream), (stream))
TSN_GL_WRAPPER(int, _gl_ext_fwrite, GL_EXT_FWRITE, gl_ext_fwrite,
               (const void *data, int size, int count, FILE *stream), (data, size, count, stream))
TSN_GL_WRAPPER(int, _gl_ext_getc, GL_EXT_GETC, gl_ext_getc, (FILE * stream), (stream))
TSN_GL_WRAPPER(void *, _gl_ext_malloc, GL_EXT_MALLOC, gl_ext_malloc, (size_t size), (size))
TSN_GL_WRAPPER(int, _gl_ext_ungetc, GL_EXT_UNGETC, gl_ext_ungetc, (int c, FILE *stream), (c, stream))
TSN_GL_WRAPPER(int, _gl_ext_putenv, GL_EXT_PUTENV, gl_ext_putenv, (char *assignment), (assignment))
TSN_GL_WRAPPER(int, _gl_ext_currdate, GL_EXT_CURRDATE, gl_ext_currdate, (gl_date * date), (date))
TSN_GL_WRAPPER(int, _gl_ext_currtime, GL_EXT_CURRTIME, gl_ext_currtime, (gl_broken_time * now), (now))
TSN_GL_WRAPPER(void *, _gl_ext_calloc, GL_EXT_CALLOC, gl_ext_calloc, (size_t count, size_t size),
               (count, size))
TSN_GL_WRAPPER(void *, _gl_ext_realloc, GL_EXT_REALLOC, gl_ext_realloc, (void *block, size_t size),
               (block, size))

void _gl_ext_free(void *block)
{
    if (auto fn = registered<decltype(&gl_ext_free)>(GL_EXT_FREE)) {
        fn(block);
        return;
    }
    gl_ext_free(block);
}

#undef TSN_GL_WRAPPER

} // extern "C"
