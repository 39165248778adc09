// test_fifo.h: a FIFO made for a test of a writer, and its reading end, opened without waiting for a
// writer and read without waiting for one either; the FIFO is removed with the test's folder.
#ifndef TSN_TESTS_OSLIB_TEST_FIFO_H
#define TSN_TESTS_OSLIB_TEST_FIFO_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tsn::test {

class TestFifo {
public:
    // Makes the FIFO (mode 0600); made() says whether that worked.
    explicit TestFifo(std::string path) : path_(std::move(path)), made_(mkfifo(path_.c_str(), 0600) == 0) {}
    ~TestFifo() { closeReader(); }
    TestFifo(const TestFifo &) = delete;
    TestFifo &operator=(const TestFifo &) = delete;

    const std::string &path() const { return path_; }
    bool made() const { return made_; }

    // Opens the reading end: a writer that opens the FIFO from now on finds a reader.
    bool openReader()
    {
        closeReader();
        reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return reader_ >= 0;
    }
    void closeReader()
    {
        if (reader_ >= 0)
            close(reader_);
        reader_ = -1;
    }

    // What writers have left in the FIFO, taken without waiting. ended (when given) tells whether the
    // read met the end of the stream, no writer holding the FIFO open, rather than a wait for more.
    std::string drain(bool *ended = nullptr)
    {
        std::string bytes;
        char chunk[512];
        ssize_t n = -1;
        while (reader_ >= 0 && (n = read(reader_, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<size_t>(n));
        if (ended != nullptr)
            *ended = n == 0;
        return bytes;
    }

private:
    std::string path_;
    bool made_;
    int reader_ = -1;
};

} // namespace tsn::test

#endif // TSN_TESTS_OSLIB_TEST_FIFO_H
