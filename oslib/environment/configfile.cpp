// The configuration-file reader of the environment table. A file holds lines "NAME value": '#' at the
// start of a line makes a comment, empty lines are skipped, the name runs to the first white space and
// the value from the next non-white-space byte to the end of the line (trailing blanks included). A last
// line without a newline is dropped, and a 0xFF byte after the first byte of a line ends the file.

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "oslib/locale/charclass.h"
#include "oslib/environment/envinternal.h"
#include "oslib/control/ostcb.h"

namespace {

using namespace tsn::env;

constexpr unsigned char kEndOfFileByte = 0xFF;
constexpr size_t kReadChunk = 4096;

// Reads a file through a small buffer, one byte at a time for the line scanner.
class ByteReader {
public:
    explicit ByteReader(int fd) : fd_(fd) {}
    ~ByteReader() { tsn_close(fd_); }
    ByteReader(const ByteReader &) = delete;
    ByteReader &operator=(const ByteReader &) = delete;

    // The next byte, or -1 at the end of the file or on a read error.
    int next()
    {
        if (pos_ == len_) {
            ssize_t n = tsn_read(fd_, buf_, sizeof buf_);
            if (n <= 0)
                return -1;
            len_ = static_cast<size_t>(n);
            pos_ = 0;
        }
        return buf_[pos_++];
    }

private:
    int fd_;
    unsigned char buf_[kReadChunk];
    size_t len_ = 0;
    size_t pos_ = 0;
};

// The next content line into line; false at the end of the file.
bool _ggetcfline(ByteReader &in, std::string &line)
{
    for (;;) {
        line.clear();
        int c = in.next();
        if (c < 0)
            return false;
        if (c == '\n')
            continue; // an empty line
        if (c == '#') {
            while ((c = in.next()) >= 0 && c != '\n') {
            }
            if (c < 0)
                return false;
            continue;
        }
        line.push_back(static_cast<char>(c)); // even 0xFF is content as a line's first byte
        for (;;) {
            c = in.next();
            if (c < 0 || c == kEndOfFileByte)
                return false; // an unfinished line is dropped
            if (c == '\n')
                return true;
            line.push_back(static_cast<char>(c));
        }
    }
}

bool isWhiteSpace(char c) { return qzisspace(c) != 0; }

// The flag of a locale name, or 0 for any other name.
unsigned localeFlag(std::string_view name)
{
    struct Entry {
        std::string_view name;
        unsigned flag;
    };
    static constexpr Entry kLocaleNames[] = {
        {"DBNLS", kFlagDbnls},         {"LANG", kFlagLang},           {"LC_COLLATE", kFlagLcCollate},
        {"LC_CTYPE", kFlagLcCtype},    {"LC_MONETARY", kFlagLcMonetary}, {"LC_NUMERIC", kFlagLcNumeric},
        {"LC_TIME", kFlagLcTime},
    };
    for (const Entry &e : kLocaleNames) {
        if (e.name == name)
            return e.flag;
    }
    return 0;
}

// Stores one line; 0 to go on, or the error that stops the file.
int storeLine(const std::string &line, const NameList &ignore, unsigned &flags)
{
    size_t nameEnd = 0;
    while (nameEnd < line.size() && !isWhiteSpace(line[nameEnd]))
        ++nameEnd;
    size_t valueStart = nameEnd;
    while (valueStart < line.size() && isWhiteSpace(line[valueStart]))
        ++valueStart;
    std::string name = line.substr(0, nameEnd);
    std::string value = line.substr(valueStart);

    if (std::find(ignore.begin(), ignore.end(), name) != ignore.end())
        return 0;
    unsigned flag = localeFlag(name);
    if (flag != 0 && value.empty())
        return 0;
    int r = ginsenv(name.c_str(), value.c_str(), nullptr);
    if (r == TSN_ENV_ENOTFOUND)
        return 0; // a name the table does not know is ignored
    if (r != 0)
        return r;
    if (flag != kFlagDbnls || value == "1" || value == "2")
        flags |= flag;
    return 0;
}

} // namespace

namespace tsn::env {

int ldcffile(const char *path, const NameList &ignore, unsigned &flags)
{
    int fd = tsn_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return 0; // a missing file is no error
    ByteReader in(fd);
    try {
        std::string line;
        while (_ggetcfline(in, line)) {
            int r = storeLine(line, ignore, flags);
            if (r != 0)
                return r;
        }
    } catch (const std::bad_alloc &) {
        return TSN_ENV_ENOMEM;
    }
    return 0;
}

} // namespace tsn::env
