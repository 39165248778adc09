// rirenv_services.cpp: the services the client hands to the locale library, so that the library reads
// settings through the client's environment table (and its locale copies), takes today's date from the
// client's clock (fixed dates and DBTODAY included) and keeps its error words where the client reads them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "envtable.h"
#include "datetime.h"
#include "genlib/locale/rirenv.h"
#include "zodado/services/extfunc.h"

namespace {

constexpr int kClientSide = 1;
constexpr int kNameMax = 80;
constexpr int kYearToFraction5 = TU_DTENCODE(TU_YEAR, TU_F5);

} // namespace

extern "C" {

int temperr = 0;

char *cl_ext_getenv(const char *name) { return idx_ggetenv(name, -1); }
// The error word of an object is its first member; without an object, the scratch word.
int *cl_ext_errno(const void *object)
{
    return object != nullptr ? const_cast<int *>(static_cast<const int *>(object)) : &temperr;
}
int cl_ext_fclose(FILE *f) { return std::fclose(f); }
int cl_ext_feof(FILE *f) { return std::feof(f); }
int cl_ext_ferror(FILE *f) { return std::ferror(f); }
// The library reads one stream from one thread, so the byte readers skip the stream lock, which would
// otherwise dominate the reading of a large locale file.
int cl_ext_fgetc(FILE *f) { return fgetc_unlocked(f); }
char *cl_ext_fgets(char *buffer, int size, FILE *f) { return std::fgets(buffer, size, f); }
FILE *cl_ext_fopen(const char *path, const char *mode) { return std::fopen(path, mode); }
void cl_ext_free(void *block) { std::free(block); }
int cl_ext_fseek(FILE *f, long offset, int whence) { return std::fseek(f, offset, whence); }
long cl_ext_ftell(FILE *f) { return std::ftell(f); }
int cl_ext_fwrite(const void *data, int size, int count, FILE *f)
{
    if (size <= 0 || count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), f));
}
int cl_ext_getc(FILE *f) { return getc_unlocked(f); }
void *cl_ext_malloc(size_t size) { return std::malloc(size); }
int cl_ext_ungetc(int c, FILE *f) { return std::ungetc(c, f); }
void *cl_ext_calloc(size_t count, size_t size) { return std::calloc(count, size); }
void *cl_ext_realloc(void *block, size_t size) { return std::realloc(block, size); }

// Today is the date of the current DATETIME, so that a fixed current time and DBTODAY move it too.
int cl_ext_currdate(gl_date *date)
{
    dec_t now;
    int32_t today = 0;
    if (rdtcurrent(&now) != 0 || rdttodate(&now, kYearToFraction5, &today) != 0)
        rtoday(&today);
    int16_t mdy[3] = {0, 0, 0};
    rjulmdy(today, mdy);
    date->month = mdy[0];
    date->day = mdy[1];
    date->year = mdy[2];
    return 0;
}

int cl_ext_currtime(gl_broken_time *now)
{
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    if (clock == static_cast<std::time_t>(-1) || localtime_r(&clock, &local) == nullptr)
        return -1;
    *now = gl_broken_time{0,           local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                          local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst, 0,             0};
    return 0;
}

} // extern "C"

namespace {

template <typename Fn> gl_ext_func slot(Fn fn) { return reinterpret_cast<gl_ext_func>(fn); }

struct Service {
    int slot;
    gl_ext_func routine;
};

} // namespace

extern "C" {

int cl_ext_putenv(char *assignment)
{
    if (assignment == nullptr || assignment[0] == '=')
        return -1;
    const char *equals = static_cast<const char *>(std::memchr(assignment, '=', strnlen(assignment, kNameMax + 1)));
    if (equals == nullptr)
        return -1;
    const std::string name(assignment, static_cast<size_t>(equals - assignment));
    return gputenv(name.c_str(), equals + 1);
}

int setup_glext_funcs(int mode)
{
    if (mode != kClientSide)
        return -1;
    // In the order the library expects them installed.
    const Service services[] = {
        {GL_EXT_ERRNO, slot(cl_ext_errno)},       {GL_EXT_GETENV, slot(cl_ext_getenv)},
        {GL_EXT_MALLOC, slot(cl_ext_malloc)},  {GL_EXT_CALLOC, slot(cl_ext_calloc)},
        {GL_EXT_REALLOC, slot(cl_ext_realloc)}, {GL_EXT_FREE, slot(cl_ext_free)},
        {GL_EXT_FOPEN, slot(cl_ext_fopen)},    {GL_EXT_FCLOSE, slot(cl_ext_fclose)},
        {GL_EXT_FGETC, slot(cl_ext_fgetc)},    {GL_EXT_GETC, slot(cl_ext_getc)},
        {GL_EXT_UNGETC, slot(cl_ext_ungetc)},  {GL_EXT_FGETS, slot(cl_ext_fgets)},
        {GL_EXT_FWRITE, slot(cl_ext_fwrite)},  {GL_EXT_FEOF, slot(cl_ext_feof)},
        {GL_EXT_FERROR, slot(cl_ext_ferror)},  {GL_EXT_CURRTIME, slot(cl_ext_currtime)},
        {GL_EXT_CURRDATE, slot(cl_ext_currdate)}, {GL_EXT_PUTENV, slot(cl_ext_putenv)},
        {GL_EXT_FSEEK, slot(cl_ext_fseek)},    {GL_EXT_FTELL, slot(cl_ext_ftell)},
    };
    for (const Service &s : services) {
        if (gl_setextfunc(nullptr, s.slot, s.routine) != 0)
            return -1;
    }
    // The readers hand over the file's bytes as the standard library reads them, so the locale library
    // may take the tables of the images made from those bytes.
    const gl_ext_func plainReaders[] = {slot(cl_ext_fgetc), slot(cl_ext_getc),  slot(cl_ext_ungetc),
                                        slot(cl_ext_fgets), slot(cl_ext_fseek), slot(cl_ext_ftell)};
    for (gl_ext_func routine : plainReaders) {
        if (_gl_declare_plain_reader(routine) != 0)
            return -1;
    }
    return 0;
}

} // extern "C"
