// gluregistry.h: the reader of rir/etc/dllregistry, the list of the Unicode plug-in's libraries.
#ifndef TSN_ZODADO_GLUREGISTRY_H
#define TSN_ZODADO_GLUREGISTRY_H

#include <cstdio>
#include <string>
#include <vector>

namespace gl {

// The longest library name accepted: a longer one cannot name a file in rir/dll.
constexpr size_t kLibraryNameMax = 255;

// Reads up to `most` lines of the registry: each line, without its newline, is a library's file name;
// the end of the file ends the last line. Later lines are not read. False when a line read is not a plain
// file name inside rir/dll (empty, ".", "..", a '/', a NUL byte, or longer than kLibraryNameMax), so that
// the registry can only name files of that folder.
bool readDllRegistry(FILE *file, size_t most, std::vector<std::string> &names);

} // namespace gl

#endif // TSN_ZODADO_GLUREGISTRY_H
