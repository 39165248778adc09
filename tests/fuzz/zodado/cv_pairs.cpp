// Fuzz target of conversion between every installed pair of code sets: the first byte picks a conversion
// file of the installed tree, the second the output room, the rest is converted with a count, as a
// NUL-terminated text and counting only. Positions must stay within the input and the room, a success
// must use up the input, and counting must count what converting writes.

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zodado/conversion/cv_internal.h"
#include "zodado/conversion/glcv.h"

namespace {

// Loaded once before the first input and kept for the process (reachable, so never counted as leaked).
std::vector<gl_cv_desc *> *installed = nullptr;

std::vector<gl_cv_desc *> loadInstalled()
{
    std::vector<gl_cv_desc *> out;
    const char *root = std::getenv("RIRAVAROVIR");
    const std::string dir = std::string(root != nullptr ? root : ".") + "/rir/cv9";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        // The files named by code sets ("utf8_8859-1.cvo") are links to the numbered ones.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cvo") != 0 || name.find('_') != std::string::npos)
            continue;
        gl_cv_desc *cv = gl::cv::newDescriptor();
        if (cv != nullptr && gl::cv::loadFile(cv, std::fopen((dir + "/" + name).c_str(), "r")) == 0)
            out.push_back(cv);
        else
            gl_cv_unload(cv);
    }
    closedir(d);
    return out;
}

struct Outcome {
    int result;
    long consumed;
    int written;
};

Outcome run(gl_cv_desc *cv, std::vector<char> input, int room, bool counting, bool terminated)
{
    std::vector<char> out(static_cast<size_t>(room));
    char *in = input.data();
    int inleft = static_cast<int>(input.size());
    char *op = out.data();
    int outleft = room;
    const int result = gl_cv_mconv(cv, nullptr, &in, terminated ? nullptr : &inleft, counting ? nullptr : &op,
                                   &outleft, nullptr);
    if (outleft < 0 || outleft > room || in < input.data() || in > input.data() + input.size())
        std::abort();
    if (!terminated && (inleft != static_cast<int>(input.data() + input.size() - in) || (result == 0 && inleft != 0)))
        std::abort();
    if (!counting && op != out.data() + (room - outleft))
        std::abort();
    return {result, static_cast<long>(in - input.data()), room - outleft};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    installed = new std::vector<gl_cv_desc *>(loadInstalled());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (installed == nullptr)
        installed = new std::vector<gl_cv_desc *>(loadInstalled());
    if (installed->empty()) {
        std::fprintf(stderr, "no conversion files under RIRAVAROVIR/rir/cv9\n");
        std::abort();
    }
    if (size < 2)
        return 0;
    gl_cv_desc *cv = (*installed)[data[0] % installed->size()];
    const std::vector<char> input(data + 2, data + size);
    const int full = gl_cv_outbuflen(cv, static_cast<int>(input.size()));
    const int room = data[1] == 0xFF ? full : data[1] % (full + 1);
    const Outcome written = run(cv, input, room, false, false);
    const Outcome counted = run(cv, input, room, true, false);
    if (written.result != counted.result || written.consumed != counted.consumed || written.written != counted.written)
        std::abort();
    // With the room the expansion factor promises, only invalid input stops a conversion.
    if (room == full && written.result != 0 && cv->error == GL_ERR_OUTPUT_FULL)
        std::abort();
    std::vector<char> terminated = input;
    // A terminated text ends with an all-zero unit of its code set (up to four bytes); eight zero bytes
    // hold one whatever the alignment.
    terminated.insert(terminated.end(), 8, '\0');
    run(cv, terminated, full + 1, false, true);
    return 0;
}
