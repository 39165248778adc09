// Compiles a DBAPICODE translation source (data/dbapicode/*.txt) into the table file the runtime loads:
// "crtc00", 256 bytes database byte -> host byte, 256 bytes host byte -> database byte.
//
// Source: one pair "DB HOST" a line (numbers in decimal or 0x hex), '#' starts a comment; every byte not
// named translates to itself. The translation must be one-to-one, so that the second table is its
// inverse.
//
// Usage: dbapicode SOURCE OUTPUT
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool parse_byte(const std::string &word, int *value)
{
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || v < 0 || v > 255)
        return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: dbapicode SOURCE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::array<unsigned char, 256> to_host;
    std::array<bool, 256> named{};
    for (int i = 0; i < 256; ++i)
        to_host[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string db_word, host_word, extra;
        if (!(words >> db_word))
            continue;
        int db = 0, host = 0;
        if (!(words >> host_word) || (words >> extra) || !parse_byte(db_word, &db) || !parse_byte(host_word, &host)) {
            std::cerr << argv[1] << ":" << number << ": expected two byte values\n";
            return 1;
        }
        if (named[static_cast<size_t>(db)]) {
            std::cerr << argv[1] << ":" << number << ": byte " << db << " is translated twice\n";
            return 1;
        }
        named[static_cast<size_t>(db)] = true;
        to_host[static_cast<size_t>(db)] = static_cast<unsigned char>(host);
    }
    std::array<unsigned char, 256> to_db{};
    std::array<bool, 256> reached{};
    for (int db = 0; db < 256; ++db) {
        unsigned char host = to_host[static_cast<size_t>(db)];
        if (reached[host]) {
            std::cerr << argv[1] << ": host byte " << int(host) << " is reached twice; the translation must be one-to-one\n";
            return 1;
        }
        reached[host] = true;
        to_db[host] = static_cast<unsigned char>(db);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write("crtc00", 6);
    out.write(reinterpret_cast<const char *>(to_host.data()), 256);
    out.write(reinterpret_cast<const char *>(to_db.data()), 256);
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
