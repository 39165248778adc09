// stream_fixture.h: in-memory streams for the readers and writers of the locale library's text files.
#ifndef TSN_TESTS_ZODADO_STREAM_FIXTURE_H
#define TSN_TESTS_ZODADO_STREAM_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>

// A stream reading text; closed when the fixture goes.
class TextStream {
public:
    explicit TextStream(std::string text) : text_(std::move(text))
    {
        file_ = text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
    }
    ~TextStream()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;
    FILE *get() const { return file_; }
    // What is left unread.
    std::string rest()
    {
        std::string left;
        int c;
        while ((c = std::fgetc(file_)) != EOF)
            left.push_back(static_cast<char>(c));
        return left;
    }

private:
    std::string text_;
    FILE *file_ = nullptr;
};

// Captures what a writer prints.
template <typename Fn> std::string captured(Fn write)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    write(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

#endif // TSN_TESTS_ZODADO_STREAM_FIXTURE_H
