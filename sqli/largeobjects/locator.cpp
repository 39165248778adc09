// The four locator operations (open, close, read, write) over the four kinds of locator: a memory
// buffer, a file named by the program, a file the program opened, and the program's own functions.
// Every operation clears the locator's status first and records a failure both there and in sqlca.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "locator.h"
#include "sqli/largeobjects/locator_internal.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// The bits of open_flags that _sqlocopen replaces with the mode of the current open; the flags
// outside this mask, which steer how a locator is opened, keep their values.
constexpr uint32_t kModeBits = LOC_RONLY | LOC_WONLY;
// A memory buffer smaller than the value is still taken when the server marked the value and the
// buffer holds at least this much.
constexpr int32_t kMarkedMinimum = 112;

// Always gives -1, so that a caller can record the failure and leave in one return statement.
int fail(loc_t *locator, int32_t code)
{
    locator->status = code;
    _iqseterr(code);
    return -1;
}

// A failure of one of the program's functions: its result goes with the error as the secondary code.
int fail_user(loc_t *locator, int32_t code, int result)
{
    locator->status = code;
    _iqset2err(code, result, nullptr);
    return -1;
}

// Room a received value needs in memory: TEXT grows by the database-to-client conversion, unless the
// DBAPICODE translation is in force (it maps byte for byte).
int64_t needed_size(const loc_t *locator, int32_t expected)
{
    if (locator->sql_type != 12 || _sqdbapi != 0)
        return expected;
    // Without locale settings or without a converter the value arrives unconverted, so its size
    // stands.
    gl_cv_desc *converter = CheckRirEnv()->settings != nullptr ? CheckRirEnv()->settings->cv_db_to_client : nullptr;
    if (converter == nullptr)
        return expected;
    // Rounded up, since a fraction of a byte still takes a whole one: 101 bytes at an expansion of
    // 1.5 give 151.5, so 152. The result is 64 bits wide so that the caller can still see a size
    // beyond int32_t.
    double grown = static_cast<double>(expected) * gl_iconv_expansion(converter);
    return static_cast<int64_t>(std::ceil(grown));
}

// Gives 0 when open_memory must go on with its own checks, 1 when the locator is already open with
// nothing to receive, and -1 after a recorded failure.
int open_memory_for_writing(loc_t *locator, int32_t expected)
{
    auto &mem = locator->data.mem;
    const int64_t needed = needed_size(locator, expected);
    // The casts to int32_t further down rely on this limit.
    if (needed > INT32_MAX)
        return fail(locator, errnum::kNoValueBuffer);
    // Only a buffer marked LOC_RTALLOC is freed here; one supplied by the program is left alone. A
    // runtime buffer of 100 bytes is kept for a value of 80, but for one of 300 it is freed and
    // the size set to LOC_ALLOC, which sends control into the allocation below. Pointer and flag
    // are reset before that, so a failed malloc leaves no pointer to freed memory.
    if ((mem.memory_flags & LOC_RTALLOC) != 0 && mem.buffer_size < needed) {
        std::free(mem.buffer);
        mem.buffer = nullptr;
        mem.buffer_size = LOC_ALLOC;
        mem.memory_flags &= ~static_cast<uint32_t>(LOC_RTALLOC);
    }
    if (mem.buffer_size == LOC_ALLOC) {
        if (needed == 0) {
            mem.buffer = nullptr;
            mem.buffer_size = 0;
            mem.current = nullptr;
            // The empty buffer counts as the runtime's, so that the next value received into this locator
            // is given a buffer again instead of being refused as too big for 0 bytes.
            mem.memory_flags |= LOC_RTALLOC;
            return 1;  // nothing to receive: open at once
        }
        mem.buffer = static_cast<char *>(std::malloc(static_cast<size_t>(needed)));
        if (mem.buffer == nullptr)
            return fail(locator, errnum::kNoValueBuffer);
        mem.buffer_size = static_cast<int32_t>(needed);
        mem.memory_flags |= LOC_RTALLOC;
    }
    if (mem.buffer_size > 0) {
        // For a value needing 500 bytes, a buffer of 112 passes if LOC_DESCFLAG is set; without
        // the flag the open fails and the indicator says 500.
        const bool marked_and_roomy = (locator->open_flags & LOC_DESCFLAG) != 0 && mem.buffer_size >= kMarkedMinimum;
        if ((mem.buffer_size < needed && !marked_and_roomy) || mem.buffer == nullptr) {
            locator->indicator = static_cast<int32_t>(needed);
            return fail(locator, errnum::kLocatorBufferTooSmall);
        }
    }
    return 0;
}

int open_memory(loc_t *locator, int mode, int32_t expected)
{
    if (mode == LOC_OPEN_WRITE) {
        int r = open_memory_for_writing(locator, expected);
        if (r != 0)
            return r;
    }
    auto &mem = locator->data.mem;
    // Memory locators need a size from 0 to buffer_size; unlike files and program functions, they
    // do not accept -1 as "no limit".
    if (mem.buffer_size < locator->size || locator->size < 0) {
        locator->indicator = expected;
        return fail(locator, errnum::kLocatorBufferTooSmall);
    }
    // Each successful open starts again at the front of the buffer; reads and writes advance this
    // pointer, and memory_room measures from it.
    mem.current = mem.buffer;
    return 0;
}

int open_named_file(loc_t *locator, int mode)
{
    auto &file = locator->data.file;
    std::string name;
    if (sqloc::file_name(file.file_name, 0, name) != 0)
        return fail(locator, errnum::kFileOpen);
    int fd;
    if (mode == LOC_OPEN_READ) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } else if ((locator->open_flags & LOC_APPEND) != 0) {
        fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        // The file is created only when it does not exist; other errors, such as a denied
        // permission, remain failures. O_APPEND is not used, so open_file has to move to the end
        // itself.
        if (fd < 0 && errno == ENOENT)
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    } else {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return fail(locator, errnum::kFileOpen);
    file.file_descriptor = fd;
    return 0;
}

int open_file(loc_t *locator, int mode)
{
    // Checked before a file is opened, so this refusal leaves no descriptor behind. A size of -1
    // means no limit.
    if (locator->size < -1)
        return fail(locator, errnum::kLocatorBufferTooSmall);
    if (locator->kind == LOCFNAME) {
        if (int r = open_named_file(locator, mode); r != 0)
            return r;
    }
    auto &file = locator->data.file;
    if (mode == LOC_OPEN_WRITE && (locator->open_flags & LOC_APPEND) != 0) {
        off_t end = ::lseek(file.file_descriptor, 0, SEEK_END);
        if (end < 0) {
            // Only a descriptor opened by this call is closed; that of a LOCFILE locator belongs
            // to the program.
            if (locator->kind == LOCFNAME) {
                ::close(file.file_descriptor);
                file.file_descriptor = -1;
            }
            return fail(locator, errnum::kFileOpen);
        }
        // Only the reported position is capped: in a 3 GB file it reads 2147483647, while the
        // descriptor stands at the true end.
        file.file_position = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
    }
    return 0;
}

int open_user(loc_t *locator, int mode, int32_t expected)
{
    if (locator->size < -1)
        return fail(locator, errnum::kLocatorBufferTooSmall);
    if (locator->open_fn == nullptr)
        return fail_user(locator, errnum::kUserOpen, -1);
    int result = locator->open_fn(locator, mode, expected);
    if (result < 0)
        return fail_user(locator, errnum::kUserOpen, result);
    return 0;
}

// The bytes a read or write may still move: all of maximum when size is -1, else what size leaves.
int32_t allowance(const loc_t *locator, int32_t maximum)
{
    if (locator->size == -1)
        return maximum;
    // With size 1000 and 900 bytes already moved, a maximum of 400 is cut to 100. The subtraction
    // is done in 64 bits so that it cannot overflow.
    int64_t left = static_cast<int64_t>(locator->size) - locator->transfer_count;
    if (left < 0)
        left = 0;
    return left < maximum ? static_cast<int32_t>(left) : maximum;
}

// Room left between the memory locator's position and the end of its buffer.
int64_t memory_room(const loc_t *locator)
{
    const auto &mem = locator->data.mem;
    // No room means that a read delivers 0 bytes and a write of 1 byte or more is refused.
    if (mem.buffer == nullptr || mem.current == nullptr || mem.buffer_size <= 0)
        return 0;
    int64_t used = mem.current - mem.buffer;
    if (used < 0 || used > mem.buffer_size)
        return 0;
    return mem.buffer_size - used;
}

}  // namespace

namespace sqloc {

int file_name(const char *name, int length, std::string &out)
{
    if (name == nullptr)
        return -1;
    // Looking one byte past the limit lets a name that is too long show up as 261, without
    // scanning further for its NUL.
    size_t n = length > 0 ? strnlen(name, static_cast<size_t>(length)) : strnlen(name, kMaxFileName + 1);
    while (n > 0 && name[n - 1] == ' ')
        --n;
    if (n == 0 || n > kMaxFileName)
        return -1;
    out.assign(name, n);
    return 0;
}

}  // namespace sqloc

extern "C" {

int _sqlocopen(loc_t *locator, int mode, int32_t expected)
{
    if (locator == nullptr)
        return _iqseterr(errnum::kBadLocatorKind), -1;
    locator->status = 0;
    // allowance counts from here, and _sqlocclose turns the total into the size.
    locator->transfer_count = 0;
    int r;
    switch (locator->kind) {
    case LOCMEMORY:
        r = open_memory(locator, mode, expected);
        break;
    case LOCFNAME:
    case LOCFILE:
        r = open_file(locator, mode);
        break;
    case LOCUSER:
        r = open_user(locator, mode, expected);
        break;
    default:
        return fail(locator, errnum::kBadLocatorKind);
    }
    // The 1 from an empty memory value counts as success too.
    if (r < 0)
        return -1;
    locator->open_flags = (locator->open_flags & ~kModeBits) | (static_cast<uint32_t>(mode) & kModeBits);
    return 0;
}

int _sqlocclose(loc_t *locator)
{
    if (locator == nullptr)
        return _iqseterr(errnum::kBadLocatorKind), -1;
    locator->status = 0;
    // Set before the kinds part, so a program's close function already sees the final size, and it
    // holds even if closing fails.
    locator->size = locator->transfer_count;
    switch (locator->kind) {
    case LOCMEMORY:
    case LOCFILE:
        return 0;
    case LOCFNAME: {
        int fd = locator->data.file.file_descriptor;
        // Forgotten before the close, so a second _sqlocclose fails instead of closing a number
        // that may since belong to another file.
        locator->data.file.file_descriptor = -1;
        if (fd < 0 || ::close(fd) != 0)
            return fail(locator, errnum::kFileClose);
        return 0;
    }
    case LOCUSER: {
        int result = locator->close_fn != nullptr ? locator->close_fn(locator) : -1;
        return result < 0 ? fail_user(locator, errnum::kUserClose, result) : 0;
    }
    default:
        return fail(locator, errnum::kBadLocatorKind);
    }
}

// Success with a count of 0 means that nothing more could be delivered: size used up, end of
// buffer or file, or a maximum of 0 or less.
int _sqlocread(loc_t *locator, char *buffer, int32_t maximum, int32_t *count)
{
    *count = 0;
    if (locator == nullptr)
        return _iqseterr(errnum::kBadLocatorKind), -1;
    locator->status = 0;
    const int32_t wanted = allowance(locator, maximum < 0 ? 0 : maximum);
    int32_t got = 0;
    switch (locator->kind) {
    case LOCMEMORY: {
        int64_t room = memory_room(locator);
        got = room < wanted ? static_cast<int32_t>(room) : wanted;
        if (got > 0) {
            std::memcpy(buffer, locator->data.mem.current, static_cast<size_t>(got));
            locator->data.mem.current += got;
        }
        break;
    }
    case LOCFNAME:
    case LOCFILE: {
        if (wanted == 0)
            break;
        ssize_t n;
        // A signal may interrupt the call before any byte has moved; it is then simply repeated.
        do {
            n = ::read(locator->data.file.file_descriptor, buffer, static_cast<size_t>(wanted));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return fail(locator, errnum::kFileRead);
        got = static_cast<int32_t>(n);
        break;
    }
    case LOCUSER: {
        if (wanted == 0)
            break;
        int result = locator->read_fn != nullptr ? locator->read_fn(locator, buffer, wanted) : -1;
        if (result < 0)
            return fail_user(locator, errnum::kUserRead, result);
        // A function that claims more than it was asked for is taken at what was asked.
        got = result > wanted ? wanted : result;
        break;
    }
    default:
        return fail(locator, errnum::kBadLocatorKind);
    }
    locator->transfer_count += got;
    *count = got;
    return 0;
}

int _sqlocwrite(loc_t *locator, const char *buffer, int32_t length)
{
    if (locator == nullptr)
        return _iqseterr(errnum::kBadLocatorKind), -1;
    locator->status = 0;
    // Unlike a read, a write is not cut to fit: with 100 bytes left, a length of 200 is refused
    // before anything is moved.
    if (length < 0 || allowance(locator, length) < length)
        return fail(locator, errnum::kLocatorBufferTooSmall);
    switch (locator->kind) {
    case LOCMEMORY: {
        if (memory_room(locator) < length)
            return fail(locator, errnum::kLocatorBufferTooSmall);
        if (length > 0) {
            std::memcpy(locator->data.mem.current, buffer, static_cast<size_t>(length));
            locator->data.mem.current += length;
        }
        locator->transfer_count += length;
        return 0;
    }
    case LOCFNAME:
    case LOCFILE: {
        if (length == 0)
            return 0;
        ssize_t n;
        do {
            n = ::write(locator->data.file.file_descriptor, buffer, static_cast<size_t>(length));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return fail(locator, errnum::kFileWrite);
        locator->transfer_count += static_cast<int32_t>(n);
        return 0;
    }
    case LOCUSER: {
        int result = locator->write_fn != nullptr ? locator->write_fn(locator, const_cast<char *>(buffer), length)
                                                  : -1;
        if (result < 0)
            return fail_user(locator, errnum::kUserWrite, result);
        // A result above the length is counted as the length: 120 claimed for 100 bytes adds 100.
        locator->transfer_count += result > length ? length : result;
        return 0;
    }
    default:
        return fail(locator, errnum::kBadLocatorKind);
    }
}

}  // extern "C"
