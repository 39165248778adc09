// ITString on standard streams: the null string prints as "null"; reading takes the whole remaining
// input as one string with its line ends removed.
#include <istream>
#include <ostream>

#include "objif/public/itstring.h"

namespace {

// A line is read into a buffer of this size, at most one byte less than it (its terminator).
constexpr int kLineBuffer = 256;

} // namespace

std::ostream &operator<<(std::ostream &out, const ITString &s)
{
    return out << (s.Data() != nullptr ? s.Data() : "null");
}

std::istream &operator>>(std::istream &in, ITString &s)
{
    s = ITString::Null;
    while (in.good()) {
        char line[kLineBuffer];
        in.getline(line, kLineBuffer - 1);
        s.Append(line);
    }
    return in;
}
