// Locators of the four kinds for the end-to-end tests (see blob_locators.h).
#include "e2e/support/blob_locators.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace e2e {
namespace {

// The functions hand over odd-sized pieces, so that pieces and segments never line up.
constexpr int kFunctionPiece = 777;

// A path that cannot be opened gives an empty string, the same as an empty file; fileExists()
// tells the two apart.
std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

const char *nameOf(LocatorKind kind)
{
    switch (kind) {
    case LocatorKind::Memory:
        return "memory";
    case LocatorKind::NamedFile:
        return "named file";
    case LocatorKind::OpenFile:
        return "open file";
    case LocatorKind::Functions:
        return "functions";
    }
    return "?";
}

BlobLocator::~BlobLocator() { reset(); }

// Releases what the last use acquired, judging by the locator's own kind, so it must run before
// the locator is set up again. Only a buffer flagged LOC_RTALLOC is freed: when sending from
// memory the buffer is the storage of bytes_. The opens and closes counts carry on.
void BlobLocator::reset()
{
    if (locator_.kind == LOCMEMORY && (locator_.data.mem.memory_flags & LOC_RTALLOC) != 0)
        std::free(locator_.data.mem.buffer);
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    // Clearing the flag and buffer keeps a second reset(), such as the destructor's, from freeing
    // the same memory twice.
    locator_ = loc_t{};
}

// The locator keeps a plain pointer to this object, so the object must stay at its address while
// the locator is in use.
void BlobLocator::useFunctions()
{
    locator_.kind = LOCUSER;
    locator_.user_data = this;
    locator_.open_fn = openFn;
    locator_.close_fn = closeFn;
    locator_.read_fn = readFn;
    locator_.write_fn = writeFn;
}

// Fills out in place because the locator points into its bytes_ and path_, or at the object
// itself. Without bytes the indicator is -1, yet the source is still set up, with empty content.
void BlobLocator::forSending(BlobLocator &out, LocatorKind kind, const std::optional<std::string> &bytes, bool text,
                             const std::string &folder, const std::string &tag)
{
    out.reset();
    out.kind = kind;
    out.bytes_ = bytes.value_or("");
    out.path_ = folder + "/" + tag;
    loc_t &loc = out.locator_;
    loc.indicator = bytes ? 0 : -1;
    loc.sql_type = text ? 12 : 11;
    loc.size = -1; // the file and function kinds send until their source ends
    switch (kind) {
    case LocatorKind::Memory:
        loc.kind = LOCMEMORY;
        loc.data.mem.buffer = out.bytes_.data();
        loc.data.mem.buffer_size = static_cast<int32_t>(out.bytes_.size());
        loc.size = static_cast<int32_t>(out.bytes_.size());
        break;
    case LocatorKind::NamedFile:
        std::ofstream(out.path_, std::ios::binary) << out.bytes_;
        loc.kind = LOCFNAME;
        loc.data.file.file_name = out.path_.data();
        break;
    case LocatorKind::OpenFile:
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the open below.
        std::ofstream(out.path_, std::ios::binary) << out.bytes_;
        out.fd_ = open(out.path_.c_str(), O_RDONLY | O_CLOEXEC);
        loc.kind = LOCFILE;
        loc.data.file.file_descriptor = out.fd_;
        break;
    case LocatorKind::Functions:
        out.useFunctions();
        break;
    }
}

void BlobLocator::forReceiving(BlobLocator &out, LocatorKind kind, const std::string &folder, const std::string &tag)
{
    out.reset();
    out.kind = kind;
    out.bytes_.clear();
    out.path_ = folder + "/" + tag;
    // A file left by an earlier use would otherwise pass for received data; removing a path that
    // does not exist is no error.
    std::filesystem::remove(out.path_);
    loc_t &loc = out.locator_;
    switch (kind) {
    case LocatorKind::Memory:
        loc.kind = LOCMEMORY;
        loc.data.mem.buffer_size = LOC_ALLOC;
        break;
    case LocatorKind::NamedFile:
        loc.kind = LOCFNAME;
        loc.data.file.file_name = out.path_.data();
        break;
    case LocatorKind::OpenFile:
        // Opened for reading too, since received() reads the value back through this same
        // descriptor.
        out.fd_ = open(out.path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        loc.kind = LOCFILE;
        loc.data.file.file_descriptor = out.fd_;
        break;
    case LocatorKind::Functions:
        out.useFunctions();
        break;
    }
}

// Only an indicator of -1 gives nullopt; a value of 0 bytes comes back as an empty string.
std::optional<std::string> BlobLocator::received()
{
    if (locator_.indicator == -1)
        return std::nullopt;
    switch (kind) {
    case LocatorKind::Memory:
        if (locator_.data.mem.buffer == nullptr || locator_.size <= 0)
            return std::string();
        return std::string(locator_.data.mem.buffer, static_cast<size_t>(locator_.size));
    case LocatorKind::NamedFile:
        return fileBytes(path_);
    case LocatorKind::OpenFile: {
        std::string bytes;
        // Writing through the descriptor leaves its offset at the end, where a read would find
        // nothing.
        if (lseek(fd_, 0, SEEK_SET) != 0)
            return "(cannot seek)";
        char piece[65536];
        for (ssize_t n; (n = read(fd_, piece, sizeof piece)) > 0;)
            bytes.append(piece, static_cast<size_t>(n));
        return bytes;
    }
    case LocatorKind::Functions:
        return bytes_;
    }
    return std::nullopt;
}

bool BlobLocator::fileExists() const { return std::filesystem::exists(path_); }

// Each open starts reading from the first byte again; only a write open empties bytes_, which is
// the source when sending.
int BlobLocator::openFn(loc_t *locator, int mode, int)
{
    auto *self = static_cast<BlobLocator *>(locator->user_data);
    ++self->opens;
    self->position_ = 0;
    if (mode == LOC_OPEN_WRITE)
        self->bytes_.clear();
    return 0;
}

int BlobLocator::closeFn(loc_t *locator)
{
    ++static_cast<BlobLocator *>(locator->user_data)->closes;
    return 0;
}

int BlobLocator::readFn(loc_t *locator, char *buffer, int length)
{
    auto *self = static_cast<BlobLocator *>(locator->user_data);
    // For 2000 bytes and requests of 1024, the calls return 777, 777, 446 and then 0 at the end. A
    // negative length counts as 0 instead of turning into a huge size_t.
    const size_t n = std::min({static_cast<size_t>(std::max(length, 0)), static_cast<size_t>(kFunctionPiece),
                               self->bytes_.size() - self->position_});
    std::copy_n(self->bytes_.data() + self->position_, n, buffer);
    self->position_ += n;
    return static_cast<int>(n);
}

int BlobLocator::writeFn(loc_t *locator, char *buffer, int length)
{
    static_cast<BlobLocator *>(locator->user_data)->bytes_.append(buffer, static_cast<size_t>(std::max(length, 0)));
    return length;
}

} // namespace e2e
