// scratchdir.h: a temporary folder for a test, removed with everything in it when the test ends, and a
// guard that restores process environment variables.
#ifndef TSN_TESTS_OSLIB_SCRATCHDIR_H
#define TSN_TESTS_OSLIB_SCRATCHDIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsn::test {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsn_oslib_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

    // Writes a file (creating its folders) with exactly these bytes.
    std::string write(const std::string &relative, const std::string &bytes) const
    {
        std::string full = file(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
        return full;
    }

private:
    std::string path_;
};

// Sets or unsets process environment variables for a test and puts the old values back afterwards.
class EnvGuard {
public:
    ~EnvGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void set(const std::string &name, const std::string &value)
    {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name)
    {
        save(name);
        unsetenv(name.c_str());
    }

private:
    void save(const std::string &name)
    {
        const char *v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace tsn::test

#endif // TSN_TESTS_OSLIB_SCRATCHDIR_H
