// Fuzz target of the message-file reader: the input is a message file fixed as the file of every number;
// numbers from a small fixed set and from the input's own index are looked up in every way the library
// offers. A damaged file must give an error, never a crash or a read beyond the file.


#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/scratch_folder.h"
#include "msgfile.h"

namespace {

// The file the inputs are written to.
const std::string &scratchFile() {
    static const std::string path = scratchFolder() + "/messages";
    return path;
}

int bigEndian16(const uint8_t *p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

int32_t bigEndian32(const uint8_t *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

// Every way of reading number's text: into a buffer that holds it and one that cuts it, as a pointer to
// the library's text, and as a stream positioned on it.
void lookUp(int number) {
    char text[256];
    int length = 0;
    rgetlmsg(number, text, sizeof text, &length);
    char small[3];
    rgetlmsg(number, small, sizeof small, &length);
    mmsgtext(number);
    FILE *stream = nullptr;
    if (lrseekmsg(number, &length, &stream) == 0 && stream != nullptr) {
        char sink[64];
        while (std::fread(sink, 1, sizeof sink, stream) == sizeof sink) {
        }
    }
}

// Set up once: a number that is not in the file is not looked up again in another language's file, so
// that a lookup costs the file's own reads (the file stays open from one number to the next).
bool setUp() {
    setenv("DBLANG", "en_US.8859-1", 1);
    return !scratchFile().empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = setUp();
    if (!ready) return 0;
    const std::string &path = scratchFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    _setmsgfile(path.c_str());
    for (const int number : {-1204, 7}) lookUp(number);
    // Numbers that the input's own index names, narrow and wide, so that lookups also succeed.
    for (size_t entry = 0; entry < 4; ++entry) {
        if (4 + 8 * entry + 2 <= size) lookUp(bigEndian16(data + 4 + 8 * entry));
        if (4 + 10 * entry + 4 <= size) lookUp(bigEndian32(data + 4 + 10 * entry));
    }
    rclosemsg();
    return 0;
}
