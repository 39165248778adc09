// Readers that the connection and session exchanges share (C++ only, inside the runtime): skipping
// bytes that carry no pad of their own, and a counted byte string of which only a prefix is kept.
#ifndef TSN_SQLI_SESSION_READ_H
#define TSN_SQLI_SESSION_READ_H

#include <algorithm>
#include <cstdint>

#include "sqli/protocol/msgstream.h"

namespace sqread {

// Skips n bytes of the reply.
inline void skip_raw(int32_t n, currpipe *pipe)
{
    unsigned char scratch[128];
    while (n > 0) {
        int32_t piece = std::min<int32_t>(n, static_cast<int32_t>(sizeof scratch));
        _igetbuf(scratch, piece, pipe);
        n -= piece;
    }
}

// Reads a counted byte string (uint16 n, n bytes, pad when n is odd), keeping at most keep bytes in
// out; returns the number kept. Nothing is terminated.
inline int32_t read_counted(void *out, int32_t keep, currpipe *pipe)
{
    int32_t n = static_cast<int32_t>(_igetunsigned(pipe));
    int32_t kept = std::min(n, keep);
    _igetbuf(out, kept, pipe);
    skip_raw(n - kept + (n & 1), pipe);
    return kept;
}

}  // namespace sqread

#endif
