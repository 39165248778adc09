// recentmaps.cpp: the thread's mappings of the text file and the image last looked in (recentmaps.h).

#include "zodado/codetables/recentmaps.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace gl::multi {

bool RecentMap::sameFile(const struct stat &st) const
{
    // release() leaves identity_ as it was, so a null bytes_ is what marks the old identity as no
    // longer mapped.
    return bytes_ != nullptr && st.st_dev == identity_.st_dev && st.st_ino == identity_.st_ino &&
           st.st_size == identity_.st_size && st.st_mtim.tv_sec == identity_.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == identity_.st_mtim.tv_nsec && st.st_ctim.tv_sec == identity_.st_ctim.tv_sec &&
           st.st_ctim.tv_nsec == identity_.st_ctim.tv_nsec;
}

bool RecentMap::map(int fd, const struct stat &st)
{
    release();
    // mmap refuses a length of zero, so an empty file counts as one that cannot be mapped.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    void *mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    bytes_ = static_cast<const unsigned char *>(mapped);
    size_ = static_cast<size_t>(st.st_size);
    identity_ = st;
    return true;
}

void RecentMap::release()
{
    // A kept mapping is only forgotten here, since stored tables still point into it; clearing
    // kept_ below lets the next mapping be unmapped as usual.
    if (bytes_ != nullptr && !kept_)
        munmap(const_cast<unsigned char *>(bytes_), size_);
    bytes_ = nullptr;
    size_ = 0;
    kept_ = false;
    // Counts calls even with nothing mapped: a first map() moves it from 0 to 1.
    ++mappings_;
}

bool RecentMap::mapOpen(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        release();
        return false;
    }
    return mapOpen(fd, st);
}

// When the file is the same, the mapping, its kept mark and the count all stay untouched.
bool RecentMap::mapOpen(int fd, const struct stat &st) { return sameFile(st) || map(fd, st); }

bool RecentMap::mapPath(const char *path)
{
    struct stat st {};
    if (stat(path, &st) != 0) {
        release();
        return false;
    }
    if (sameFile(st))
        return true;
    // What is mapped is what was opened, whatever the name names by now.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // fstat refills st from the descriptor, so the identity recorded belongs to the file opened,
    // even if the path was replaced after stat.
    const bool mapped = fd >= 0 && fstat(fd, &st) == 0 && map(fd, st);
    // The mapping outlives its descriptor.
    if (fd >= 0)
        close(fd);
    // A failed open or fstat never reaches map(), so the previous file's mapping must be dropped
    // here.
    if (!mapped)
        release();
    return mapped;
}

RecentMap &recentText()
{
    // Destroyed at thread exit, which unmaps the file unless it was kept.
    thread_local RecentMap text;
    return text;
}

RecentMap &recentImage()
{
    thread_local RecentMap image;
    return image;
}

} // namespace gl::multi
