// cv_fixture.h: conversion object files written from a few fields and a list of characters, in the text
// form the build-time generator writes, and descriptors loaded from such text.
#ifndef TSN_TESTS_ZODADO_CV_FIXTURE_H
#define TSN_TESTS_ZODADO_CV_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/conversion/cv_internal.h"
#include "zodado/conversion/glcv.h"

namespace cvfix {

// A character: its source bytes, the flags byte of its element and its target bytes.
struct Mapping {
    // Has to fit the bytes array of a gl_multi_key, since tableText() copies it there without
    // checking its length.
    std::string source;
    // The low three bits give the number of target bytes that putElement() prints, so they must
    // not exceed the target_max the table is built with.
    int flags;
    std::string target;
};

// The defaults describe a conversion from one byte to one byte without shift states; a test
// changes just the fields it is about. The shifted list reaches the text only when source_stateful
// is nonzero.
struct CvoText {
    int source_stateful = 0;
    int target_stateful = 0;
    std::string sequences[4] = {"0", "0", "0", "0"};
    int target_min = 1, target_max = 1, source_min = 1, source_max = 1;
    int no_table = 0;
    std::string factor = "1";
    // HEADER_LINES counts all four lines, itself included.
    std::string header = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nHEADER_LINES=4\nSOURCE=test\n";
    std::vector<Mapping> forward;
    std::vector<Mapping> shifted;
};

// Prints the flags byte and then as many bytes as its low three bits say, two hex digits each: a
// count of 2 gives six digits.
inline void putElement(FILE *f, const void *element)
{
    const auto *e = static_cast<const unsigned char *>(element);
    std::fprintf(f, "%02x", e[0]);
    for (int i = 1; i <= (e[0] & 7); ++i)
        std::fprintf(f, "%02x", e[i]);
}

inline std::string tableText(const std::vector<Mapping> &mappings, int target_max)
{
    gl_multi_table *table = _gl_create_multi(target_max + 1, 0, nullptr);
    for (const Mapping &m : mappings) {
        gl_multi_key key{static_cast<int>(m.source.size()), {}};
        std::memcpy(key.bytes, m.source.data(), m.source.size());
        // Zero filling pads a short target: with target_max 3, a one-byte target becomes flags,
        // byte, 0, 0. A longer target is cut to target_max.
        std::vector<unsigned char> element(static_cast<size_t>(target_max) + 1, 0);
        element[0] = static_cast<unsigned char>(m.flags);
        std::memcpy(element.data() + 1, m.target.data(), std::min<size_t>(m.target.size(), target_max));
        _gl_insert_desc_multi(&key, element.data(), table);
    }
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    _gl_fprintf_multi(f, table, putElement);
    // Closing the stream brings buffer and size up to date, so it must come before they are read;
    // the buffer then remains ours to free.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    _gl_free_multi(table);
    return text;
}

inline std::string text(const CvoText &c)
{
    std::string out = c.header;
    out += std::to_string(c.source_stateful) + " " + std::to_string(c.target_stateful) + "\n";
    for (const std::string &s : c.sequences)
        out += s + " ";
    // With the defaults this line reads "1 1 0 0 1 1 0 1".
    out += "\n" + std::to_string(c.target_min) + " " + std::to_string(c.target_max) + " 0 0 " +
           std::to_string(c.source_min) + " " + std::to_string(c.source_max) + " " + std::to_string(c.no_table) +
           " " + c.factor + "\n";
    out += tableText(c.forward, c.target_max);
    if (c.source_stateful)
        out += tableText(c.shifted, c.target_max);
    return out;
}

// A mapped character of one byte to one byte.
inline Mapping byte(unsigned char from, unsigned char to, int extra = 0)
{
    // The final 1 is the target length in the low bits, so extra should carry flags above those
    // bits only.
    return {std::string(1, static_cast<char>(from)), GL_CV_MAPPED | extra | 1, std::string(1, static_cast<char>(to))};
}

// A descriptor loaded from text: the load's result and the descriptor (released at the end).
class Loaded {
public:
    explicit Loaded(std::string text) : text_(std::move(text))
    {
        cv_ = gl::cv::newDescriptor();
        // The stream reads directly from text_, which is why the string is kept as a member.
        FILE *f = fmemopen(text_.data(), text_.size(), "r");
        result_ = gl::cv::loadFile(cv_, f);
    }
    ~Loaded() { gl_cv_unload(cv_); }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    int result() const { return result_; }
    gl_cv_desc *get() const { return cv_; }
    int error() const { return cv_->error; }

private:
    std::string text_;
    gl_cv_desc *cv_ = nullptr;
    int result_ = -1;
};

// The outcome of one conversion call over a whole input.
struct Outcome {
    int result;
    int error;
    std::string output;
    size_t consumed;
    int substituted;
};

inline Outcome convert(gl_cv_desc *cv, const std::string &input, int room, gl_cv_state *state = nullptr,
                       bool terminated = false)
{
    std::string in = input;
    // The spare byte keeps the output pointer valid when room is 0.
    std::vector<char> out(static_cast<size_t>(room) + 1, '\x7f');
    char *ip = in.data();
    int inleft = static_cast<int>(in.size());
    char *op = out.data();
    int outleft = room;
    // Stays -1 in the outcome if the call doesn't store a count.
    int substituted = -1;
    cv->error = 0;
    // With terminated set no length is passed, and the zero that std::string keeps after its data
    // marks the end of the input.
    const int result = gl_cv_mconv(cv, state, &ip, terminated ? nullptr : &inleft, &op, &outleft, &substituted);
    // Output and consumed come from what the call moved: room 8 with outleft 5 gives three bytes
    // of output.
    return {result, cv->error, std::string(out.data(), static_cast<size_t>(room - outleft)),
            static_cast<size_t>(ip - in.data()), substituted};
}

} // namespace cvfix

#endif // TSN_TESTS_ZODADO_CV_FIXTURE_H
