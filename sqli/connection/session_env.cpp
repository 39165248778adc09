// The second environment list of a new connection: the values of further environment variables, sent
// once the server has said it takes them.
#include <algorithm>
#include <cstring>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

constexpr int kEnvironmentList = 6;
constexpr uint8_t kCap0TakesEnvironment = 0x80;
constexpr int32_t kWireMax = 0xFFFF;

int32_t padded(size_t n)
{
    return static_cast<int32_t>((n + 1) & ~static_cast<size_t>(1));
}

bool sent(const evlist &list, int32_t i)
{
    return list.names[i] != nullptr && list.values[i] != nullptr;
}

void put_text(const char *text, currpipe *pipe)
{
    _iputlbuf(text, static_cast<int32_t>(std::strlen(text)), pipe);
}

}  // namespace

extern "C" {

int32_t send_secondary_env_list(connp *conn, sqlitcb *block)
{
    if (*block->sqlcode_ptr != 0 || !CONN_CAP(conn, 0, kCap0TakesEnvironment))
        return 0;
    evlist list{};
    if (_oscsevlist(&list) != 0)
        return _iqseterr(errnum::kNoMemory);
    int32_t result = _sqs_env(&list, block);
    _osfreevlist(&list);
    return result;
}

int32_t put_env_list(const evlist *list, currpipe *pipe)
{
    if (list == nullptr || list->count <= 0 || list->names == nullptr || list->values == nullptr || pipe == nullptr)
        return 1;
    int64_t total = 4 + 2;
    int32_t longest_name = 0;
    int32_t longest_value = 0;
    int32_t entries = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        if (!sent(*list, i))
            continue;
        int32_t name = padded(std::strlen(list->names[i]));
        int32_t value = padded(std::strlen(list->values[i]));
        if (name > kWireMax || value > kWireMax)
            return errnum::kNoMemory;
        total += 4 + name + value;
        longest_name = std::max(longest_name, name);
        longest_value = std::max(longest_value, value);
        ++entries;
    }
    if (entries == 0)
        return 1;
    // Every count of the list is 16 bits wide: a list that does not fit cannot be built.
    if (total > kWireMax)
        return errnum::kNoMemory;
    _iputint(SQLI_INFO, pipe);
    _iputint(kEnvironmentList, pipe);
    _iputunsigned(static_cast<unsigned>(total), pipe);
    _iputunsigned(static_cast<unsigned>(longest_name), pipe);
    _iputunsigned(static_cast<unsigned>(longest_value), pipe);
    for (int32_t i = 0; i < list->count; ++i) {
        if (!sent(*list, i))
            continue;
        put_text(list->names[i], pipe);
        put_text(list->values[i], pipe);
    }
    _iputint(0, pipe);
    _iputint(0, pipe);
    return 0;
}

int32_t _sqs_env(evlist *list, sqlitcb *block)
{
    int32_t written = put_env_list(list, _sqcurpipe(block));
    if (written < 0)
        return _iqseterr(written);
    if (written > 0)
        return *block->sqlcode_ptr;
    _sqr_eot(block);
    return *block->sqlcode_ptr;
}

}  // extern "C"
