// A temporary folder for a test, removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

struct UsersTempDir {
    std::string path;
    UsersTempDir()
    {
        char tmpl[] = "/tmp/tsn-users-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~UsersTempDir() { std::filesystem::remove_all(path); }
    // Writes a file below the folder with the given mode; returns its path.
    std::string write(const std::string &name, const std::string &content, mode_t mode = 0600) const
    {
        std::string file = path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
        chmod(file.c_str(), mode);
        return file;
    }
};
