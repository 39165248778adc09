// Temporary file names: gmktemp fills the pattern "NNNXXXXX" of a template with a letter sequence and
// the process id and creates the file exclusively, so that no other process can slip a file or a link
// in under the name between the choice and the use.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "oslib/control/ostcb.h"

namespace {

constexpr char kPattern[] = "NNNXXXXX";
constexpr int kLetters = 3;
constexpr int kPidDigits = 5;
constexpr int kSequenceCount = 26 * 26 * 26;

// The process-wide letter sequence: "aaa" to "zzz" like an odometer, then "aaa" again; a later call
// continues where the previous one stopped.
std::array<char, kLetters> sequence = {'a', 'a', 'a'};

void advanceSequence()
{
    for (int i = kLetters - 1; i >= 0; --i) {
        if (sequence[i] != 'z') {
            ++sequence[i];
            return;
        }
        sequence[i] = 'a';
    }
}

} // namespace

extern "C" {

char *gmktemp(char *template_path)
{
    gerrno = 0;
    if (!template_path) {
        gerrno = TSN_OS_ENULL;
        return nullptr;
    }
    char *pattern = std::strstr(template_path, kPattern);
    if (!pattern) {
        gerrno = TSN_OS_ENOTHING;
        return nullptr;
    }
    long pid = static_cast<long>(getpid());
    for (int i = kLetters + kPidDigits - 1; i >= kLetters; --i) {
        pattern[i] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    }
    for (int tries = 0; tries < kSequenceCount; ++tries) {
        std::memcpy(pattern, sequence.data(), kLetters);
        advanceSequence();
        int fd = open(template_path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return template_path;
        }
        if (errno != EEXIST) {
            gerrno = errno;
            return nullptr;
        }
    }
    gerrno = TSN_OS_ENOTFOUND; // every name of the sequence is taken
    return nullptr;
}

} // extern "C"
