// The DBAPICODE one-byte code translation: the two tables of the file that DBAPICODE names, loaded on the
// first translation, and the copy routines that apply them to texts going to and coming from a server.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "errnums.h"
#include "msgfile.h"
#include "oslib/locale/localeenv.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"

extern "C" {
// Each thread starts with zeroed tables and plain copies. The tables hold usable values only once
// ldtbl is 1, and a thread that translates loads its own set.
TSN_PER_THREAD unsigned char usrconvarr[256];
TSN_PER_THREAD unsigned char dbconvarr[256];
TSN_PER_THREAD int16_t ldtbl = 0;
TSN_PER_THREAD int32_t _sqdbapi = 0;
TSN_PER_THREAD sq_copyfunc CPDBTOVAR = _sqplaincopy;
TSN_PER_THREAD sq_copyfunc CPVARTODB = _sqplaincopy;
}

namespace {

constexpr char kMagic[DBAPI_HEADER_LEN + 1] = "crtc00";
constexpr int32_t kApiStep = 512;

// Reads exactly n bytes; false on a short read or an error.
bool read_exact(int fd, unsigned char *to, size_t n)
{
    // A read may return fewer bytes than asked, so the loop continues from where it stopped; end
    // of file before n bytes counts as failure.
    while (n > 0) {
        ssize_t got = ::read(fd, to, n);
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Returns 0 or an error number and leaves reporting to ldconvtbl. The tables are written only
// after the whole file has passed its checks, so a failed load leaves them and ldtbl as they were.
int32_t load_tables()
{
    const char *name = ggetenv("DBAPICODE");
    if (name == nullptr || name[0] == '\0')
        return errnum::kFileOpen;
    const char *path = rmsgfname(name);
    if (path == nullptr || path[0] == '\0')
        return errnum::kFileOpen;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errnum::kTranslationFileUnopened;
    // Zero-filled so that the header comparison below reads defined bytes even when the file is
    // shorter than the header.
    unsigned char file[DBAPI_FILE_LEN] = {};
    bool complete = read_exact(fd, file, sizeof file);
    ::close(fd);
    if (std::memcmp(file, kMagic, DBAPI_HEADER_LEN) != 0 || !complete)
        return errnum::kTranslationFileBad;
    std::memcpy(usrconvarr, file + DBAPI_HEADER_LEN, DBAPI_TABLE_LEN);
    std::memcpy(dbconvarr, file + DBAPI_HEADER_LEN + DBAPI_TABLE_LEN, DBAPI_TABLE_LEN);
    ldtbl = 1;
    return 0;
}

int translate(const char *source, char *destination, int32_t length, const unsigned char *table)
{
    // A failed load leaves ldtbl at 0, so the next translation tries the file again; on -1 the
    // destination is untouched.
    if (ldtbl == 0 && ldconvtbl() != 0)
        return -1;
    convtuple(source, length, destination, table);
    return 0;
}

}  // namespace

extern "C" {

int ldconvtbl(void)
{
    int32_t code = load_tables();
    if (code == 0)
        return 0;
    if (sqlitcb *block = getsqlitcb(); block != nullptr)
        _sqdiagerr(code, block);
    return -1;
}

void convtuple(const char *source, int32_t length, char *destination, const unsigned char *table)
{
    // The index goes through unsigned char because a plain char may be signed: byte 0xE9 must
    // select entry 233, not -23. Each byte is read before its own slot is written, which makes
    // translation in place work.
    for (int32_t i = 0; i < length; ++i)
        destination[i] = static_cast<char>(table[static_cast<unsigned char>(source[i])]);
}

int _sqDBtoVAR(const char *source, char *destination, int32_t length)
{
    return translate(source, destination, length, usrconvarr);
}

int _sqVARtoDB(const char *source, char *destination, int32_t length)
{
    return translate(source, destination, length, dbconvarr);
}

int _sqplaincopy(const char *source, char *destination, int32_t length)
{
    if (length > 0 && source != destination)
        std::memmove(destination, source, static_cast<size_t>(length));
    return 0;
}

void _sqsetdbapi(int32_t on)
{
    // Only the routines are switched here; the table file is not opened until the first
    // translation.
    _sqdbapi = on != 0 ? 1 : 0;
    CPDBTOVAR = on != 0 ? _sqDBtoVAR : _sqplaincopy;
    CPVARTODB = on != 0 ? _sqVARtoDB : _sqplaincopy;
    // What a fetched character value goes through changed with it, as with the locale's conversions.
    RirEnvChanged();
}

int32_t _sqapimem(int32_t length, struct sqlitcb *block)
{
    if (length < 0)
        return -1;
    if (block->api_buf != nullptr && block->api_bufsize >= length + 1)
        return length;
    int64_t size = block->api_bufsize > 0 ? block->api_bufsize : 0;
    // From an empty buffer, length 511 needs 512 bytes and gets one step, while length 512 needs
    // 513 and gets 1024.
    while (size < static_cast<int64_t>(length) + 1)
        size += kApiStep;
    // The old contents are dropped, not copied, so pointers into the previous buffer end here.
    std::free(block->api_buf);
    block->api_buf = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    block->api_bufsize = block->api_buf != nullptr ? static_cast<int32_t>(size) : 0;
    return block->api_buf != nullptr ? length : -1;
}

}  // extern "C"
