// recentmaps.h: the read-only mappings of the files a thread last looked in for table images: the text
// file a stream reads and the image beside it. The readers of one locale file ask for its image four
// times in a row (where its sections begin, its two tables, its case pairs), so each file is mapped once
// for all of them and kept mapped on the thread: a file is mapped again only when the thread asks for
// another file or the file has changed (its device, inode, size, modification or change time differ).
// What a mapping shows is still checked on every use against the hashes the image records.
#ifndef TSN_ZODADO_CODETABLES_RECENTMAPS_H
#define TSN_ZODADO_CODETABLES_RECENTMAPS_H

#include <sys/stat.h>

#include <cstddef>

namespace gl::multi {

class RecentMap {
public:
    RecentMap() = default;
    ~RecentMap() { release(); }
    RecentMap(const RecentMap &) = delete;
    RecentMap &operator=(const RecentMap &) = delete;

    // The regular file open as fd, mapped whole: false (and nothing mapped) when it cannot be.
    bool mapOpen(int fd);
    // The same for a caller that has just asked for the file's status (st, fstat of fd).
    bool mapOpen(int fd, const struct stat &st);
    // The regular file at path, mapped whole: false (and nothing mapped) when it is absent or cannot be.
    bool mapPath(const char *path);
    const unsigned char *bytes() const { return bytes_; }
    size_t size() const { return size_; }
    // The mapping stays to the end of the process (tables kept for the process read their arrays in it);
    // the thread goes on using it while the file is the same.
    void keep() { kept_ = true; }
    // Moves whenever the mapping is let go of, so that what a reader worked out from one mapping's bytes
    // is known to be of the mapping it still has.
    unsigned long mappings() const { return mappings_; }

private:
    bool sameFile(const struct stat &st) const;
    bool map(int fd, const struct stat &st);
    void release();

    const unsigned char *bytes_ = nullptr;
    size_t size_ = 0;
    bool kept_ = false;
    unsigned long mappings_ = 0;
    struct stat identity_ {};
};

// The thread's mapping of the text file last read from an image, and of that image.
RecentMap &recentText();
RecentMap &recentImage();

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLES_RECENTMAPS_H
