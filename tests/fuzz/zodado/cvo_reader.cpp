// Fuzz target of the conversion-file reader: the input is read as a conversion object file and, when it
// loads, the input's own bytes are converted through it in every calling form. Any input must give a
// descriptor or an error, never a crash or a read beyond the input or the output room; counting only
// must count what converting writes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zodado/conversion/cv_internal.h"
#include "zodado/conversion/glcv.h"

namespace {

struct Outcome {
    int result;
    int error;
    long consumed;
    int written;
};

Outcome run(gl_cv_desc *cv, gl_cv_state *state, std::vector<char> input, int room, bool counting, bool terminated)
{
    // One byte more than the room, so that even an empty room has an output position.
    std::vector<char> out(static_cast<size_t>(room) + 1);
    char *in = input.data();
    int inleft = static_cast<int>(input.size());
    char *op = out.data();
    int outleft = room;
    cv->error = 0;
    const int result = gl_cv_mconv(cv, state, &in, terminated ? nullptr : &inleft, counting ? nullptr : &op,
                                   &outleft, nullptr);
    if (outleft < 0 || outleft > room || in < input.data() || in > input.data() + input.size())
        std::abort();
    if (!terminated && inleft != static_cast<int>(input.data() + input.size() - in))
        std::abort();
    return {result, cv->error, static_cast<long>(in - input.data()), room - outleft};
}

void convertThrough(gl_cv_desc *cv, const uint8_t *data, size_t size)
{
    std::vector<char> input(data, data + (size < 256 ? size : 256));
    const int room = static_cast<int>(size % 64);
    for (int stateful = 0; stateful < 2; ++stateful) {
        gl_cv_state a{1, 1, 0, 0};
        gl_cv_state b{1, 1, 0, 0};
        const Outcome written = run(cv, stateful ? &a : nullptr, input, room, false, false);
        const Outcome counted = run(cv, stateful ? &b : nullptr, input, room, true, false);
        if (written.result != counted.result || written.consumed != counted.consumed ||
            written.written != counted.written)
            std::abort();
    }
    std::vector<char> terminated = input;
    // A terminated text ends with an all-zero unit of its code set (up to four bytes); eight zero bytes
    // hold one whatever the alignment.
    terminated.insert(terminated.end(), 8, '\0');
    run(cv, nullptr, terminated, room, false, true);
    gl_cv_outbuflen(cv, static_cast<int>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (in == nullptr)
        return 0;
    gl_cv_desc *cv = gl::cv::newDescriptor();
    if (cv == nullptr) {
        std::fclose(in);
        return 0;
    }
    if (gl::cv::loadFile(cv, in) == 0)
        convertThrough(cv, data, size);
    gl_cv_unload(cv);
    return 0;
}
