// The wire form of a collection or ROW value in a request: its stored form (a 32-bit length T, then the
// type description, the handle, the data length, the flags and the data), T counted without its own
// four bytes, and a pad byte when T is odd. Names in the description are 128 bytes wide on a connection
// with long identifiers (capability byte 1 bit 0x20), else 18.
#include <vector>

#include "collection.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"

namespace {

constexpr unsigned char kCap1LongNames = 0x20;
constexpr int kHeadShort = 26;
constexpr int kHeadLong = 136;
constexpr int kEntryShort = 84;
constexpr int kEntryLong = 414;
constexpr int kTrailer = 12;

}  // namespace

extern "C" int64_t _sqcollformsize(const coll_t *value, int long_names)
{
    const coll_typeinfo *ti = value->cl_typeinfo != nullptr ? value->cl_typeinfo : value->cl_svr_typeinfo;
    const bool null = (value->cl_flags & TSN_COLL_ISNULL) != 0;
    const int entries = ti == nullptr || null || ti->ti_count < 1 ? 1 : ti->ti_count;
    return 4 + (long_names != 0 ? kHeadLong : kHeadShort) +
           static_cast<int64_t>(long_names != 0 ? kEntryLong : kEntryShort) * entries + kTrailer +
           (value->cl_len > 0 ? value->cl_len : 0);
}

extern "C" coll_t *_iputcollection(coll_t *value, currpipe *pipe)
{
    if (value == nullptr || pipe == nullptr)
        return value;
    const bool longNames = pipe->owner != nullptr && CONN_CAP(pipe->owner, 1, kCap1LongNames);
    std::vector<char> form(static_cast<size_t>(_sqcollformsize(value, longNames ? 1 : 0)));
    stcollection(value, form.data(), longNames ? 1 : 0);
    _iputpbuf(form.data(), static_cast<int32_t>(form.size()), pipe);
    return value;
}
