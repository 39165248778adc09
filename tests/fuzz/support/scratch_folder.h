// The scratch folder of a fuzz target that hands its inputs to a reader as files: made once per process,
// in memory (/dev/shm) where the system has it, so that writing an input costs no disk work, and removed
// with what it holds when the process ends.
#ifndef TSN_TESTS_FUZZ_SCRATCH_FOLDER_H
#define TSN_TESTS_FUZZ_SCRATCH_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// The folder's name; the first call makes it. The name is never freed, so that the exit handler can still
// read it after static objects are gone.
inline const std::string &scratchFolder()
{
    static const std::string *folder = [] {
        std::error_code missing;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", missing) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tsn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        auto *made = new std::string(pattern);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return made;
    }();
    return *folder;
}

#endif // TSN_TESTS_FUZZ_SCRATCH_FOLDER_H
