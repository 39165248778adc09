// gluregistry.cpp: the reader of rir/etc/dllregistry.

#include "zodado/glu/gluregistry.h"

#include <string_view>

namespace gl {

namespace {

bool isLibraryFileName(std::string_view name)
{
    return !name.empty() && name.size() <= kLibraryNameMax && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

bool readDllRegistry(FILE *file, size_t most, std::vector<std::string> &names)
{
    names.clear();
    while (names.size() < most) {
        int c = std::fgetc(file);
        if (c == EOF)
            return true;
        std::string line;
        bool tooLong = false;
        for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
            // The rest of an overlong line is read but not kept: the name is refused anyway.
            if (line.size() <= kLibraryNameMax)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        if (tooLong || !isLibraryFileName(line))
            return false;
        names.push_back(std::move(line));
    }
    return true;
}

} // namespace gl
