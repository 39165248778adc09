// The version and capability exchange that follows an opened association: at protocol level 316 the
// capability vectors are exchanged, at level 0 the server's version text is asked for, and at the levels
// between the level itself says what the server can do. The capability vector it fills decides which
// requests, value forms and field widths the rest of the runtime uses with this server.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "genlib/control/gentcb.h"
#include "oslib/storedforms/padstr.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/connection/session_read.h"
#include "sqli/protocol/wiretrace.h"

namespace {

constexpr int32_t kProtocolsLevel = 316;
constexpr int32_t kVersionLevel = 0;
constexpr int16_t kLevelRecord = 110;
constexpr int32_t kVectorSize = 16;
constexpr int32_t kVersionTextMax = 8;
constexpr std::array<unsigned char, 6> kClientVector = {0xFF, 0xFE, 0x9F, 0xFE, 0x74, 0xA8};
constexpr int32_t kVersionFieldSize = sizeof(connp::server_version);

struct CapBit {
    int byte;
    uint8_t mask;
};

// What each protocol level adds; a level has its own bits and those of every lower level listed.
struct LevelBits {
    int32_t level;
    CapBit bits[5];
    int count;
};
constexpr LevelBits kLevelBits[] = {
    {301, {{0, 0x04}, {0, 0x08}, {0, 0x10}, {0, 0x20}, {0, 0x80}}, 5},
    {303, {{1, 0x80}}, 1},
    {304, {{1, 0x20}}, 1},
    {305, {{1, 0x10}}, 1},
    {306, {{1, 0x08}}, 1},
    {307, {{1, 0x04}}, 1},
    {308, {{1, 0x02}}, 1},
    {310, {{2, 0x80}}, 1},
    {311, {{3, 0x02}}, 1},
    {312, {{3, 0x01}}, 1},
    {313, {{4, 0x80}}, 1},
    {314, {{4, 0x40}}, 1},
    {315, {{4, 0x20}}, 1},
};
constexpr int32_t kLowestBitLevel = 301;
constexpr int32_t kHighestBitLevel = 315;

// What a server version text says; the first rule whose range holds the text applies.
struct VersionRule {
    const char *from;
    const char *below;  // nullptr: no upper end
    CapBit bits[4];
    int count;
};
constexpr VersionRule kVersionRules[] = {
    {"9.03", nullptr, {{0, 0x08}, {0, 0x10}, {0, 0x20}, {0, 0x80}}, 4},
    {"9.02", nullptr, {{0, 0x10}, {0, 0x20}, {0, 0x80}}, 3},
    {"9.00", nullptr, {{0, 0x20}, {0, 0x80}}, 2},
    {"8.40", nullptr, {{1, 0x20}, {2, 0x20}, {2, 0x40}, {0, 0x80}}, 4},
    {"8.31", nullptr, {{2, 0x40}, {0, 0x80}}, 2},
    {"7.30", "7.z", {{1, 0x40}, {0, 0x02}, {0, 0x40}, {0, 0x80}}, 4},
    {"7.23", "7.z", {{0, 0x02}, {0, 0x40}, {0, 0x80}}, 3},
    {"7.22", "7.z", {{0, 0x40}, {0, 0x80}}, 2},
    {"6.00", nullptr, {{0, 0x80}}, 1},
};

void add_bits(unsigned char *capabilities, const CapBit *bits, int count)
{
    for (int i = 0; i < count; ++i)
        capabilities[bits[i].byte] |= bits[i].mask;
}

// Sends the request written so far and reads the code that opens the reply.
int32_t exchange(sqlitcb *block, currpipe *pipe)
{
    _sqflip(block);
    int32_t code = _igetint(pipe);
    block->request_under_way = 0;
    return code;
}

bool expect(int32_t code, int32_t wanted, sqlitcb *block)
{
    if (code == wanted)
        return true;
    _sqproterr(block, code);
    return false;
}

int32_t exchange_capabilities(unsigned char *capabilities, sqlitcb *block, currpipe *pipe)
{
    set_forkflag(1);
    _iputint(SQLI_PROTOCOLS, pipe);
    _iputint(static_cast<int>(kClientVector.size()), pipe);
    _iputbuf(kClientVector.data(), static_cast<int32_t>(kClientVector.size()), pipe);
    if (!expect(exchange(block, pipe), SQLI_PROTOCOLS, block))
        return -1;
    std::memset(capabilities, 0, kVectorSize);
    sqread::read_counted(capabilities, kVectorSize, pipe);
    return expect(_igetint(pipe), SQLI_EOT, block) ? 0 : -1;
}

int32_t ask_version(char *text, sqlitcb *block, currpipe *pipe)
{
    _iputint(SQLI_VERSION, pipe);
    if (!expect(exchange(block, pipe), SQLI_VERSION, block))
        return -1;
    unsigned char raw[kVersionTextMax + 1] = {};
    int32_t kept = sqread::read_counted(raw, kVersionTextMax, pipe);
    raw[kept] = '\0';
    if (!expect(_igetint(pipe), SQLI_EOT, block))
        return -1;
    char *start = reinterpret_cast<char *>(raw);
    _sq_filter(&start);
    std::snprintf(text, kVersionFieldSize, "%s", start);
    return 0;
}

// Capability bits of a version text: false when the server is too old for any.
bool version_bits(const char *text, unsigned char *capabilities)
{
    for (const VersionRule &rule : kVersionRules) {
        if (stcmpr(text, rule.from) < 0)
            continue;
        if (rule.below != nullptr && stcmpr(text, rule.below) >= 0)
            continue;
        add_bits(capabilities, rule.bits, rule.count);
        return true;
    }
    return false;
}

void level_bits(int32_t level, unsigned char *capabilities)
{
    if (level < kLowestBitLevel || level > kHighestBitLevel)
        return;
    for (const LevelBits &entry : kLevelBits) {
        if (entry.level <= level)
            add_bits(capabilities, entry.bits, entry.count);
    }
}

// What the settled capabilities mean for the stored forms, float format and VARCHAR padding.
void apply_capabilities(connp *conn, const unsigned char *capabilities)
{
    if ((capabilities[1] & 0x20) != 0)
        gset_dbver(0);
    int32_t format = PIPE_FLOAT_HOST;
    if ((capabilities[1] & 0x10) != 0)
        format = PIPE_FLOAT_NETWORK;
    else if (conn != nullptr && conn->db_float_as_decimal != 0)
        format = PIPE_FLOAT_DECIMAL;
    if (conn != nullptr && conn->pipe != nullptr)
        conn->pipe->float_format = format;
    tsnGEN_setFloatType(format);
    if (conn == nullptr)
        return;
    conn->pad_varchar = (capabilities[1] & 0x04) != 0 ? 1 : 0;
    if ((capabilities[5] & 0x80) != 0 && ggetenv("TSN_PAD_VARCHAR") != nullptr)
        conn->pad_varchar = 0;
}

}  // namespace

extern "C" {

int32_t _sqverifyver(sqlitcb *block, unsigned char *capabilities, int32_t level)
{
    connp *conn = block->current_conn;
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return -1;
    if (level != 0)
        wrtintversion(level, block);
    if (level == kProtocolsLevel) {
        if (exchange_capabilities(capabilities, block, pipe) != 0)
            return -1;
        apply_capabilities(conn, capabilities);
        return 0;
    }
    char text[kVersionFieldSize] = {};
    if (level == kVersionLevel) {
        if (ask_version(text, block, pipe) != 0)
            return -1;
    } else {
        _sq_mkintverstr(level, text);
        level_bits(level, capabilities);
    }
    if (conn != nullptr)
        std::memcpy(conn->server_version, text, sizeof text);
    if (!version_bits(text, capabilities))
        return 0;
    apply_capabilities(conn, capabilities);
    return 0;
}

void wrtintversion(int32_t level, sqlitcb *block)
{
    if (_sqdbg == SQDBG_OFF)
        return;
    int32_t shown = std::min(level, kProtocolsLevel);
    set_sqdbg_level(static_cast<int16_t>(shown));
    const unsigned char record[4] = {0, static_cast<unsigned char>(kLevelRecord),
                                     static_cast<unsigned char>((shown >> 8) & 0xFF),
                                     static_cast<unsigned char>(shown & 0xFF)};
    currpipe *pipe = _sqcurpipe(block);
    dump_write_buffer(record, sizeof record, pipe != nullptr ? pipe->os_block : nullptr, pipe);
}

char *_sq_mkintverstr(int32_t level, char *out)
{
    std::snprintf(out, kVersionFieldSize, "9.%04d", level);
    return out;
}

void _sq_filter(char **text)
{
    char *start = *text;
    size_t n = std::strlen(start);
    bool early_dot = start[0] == '.' || (n > 1 && start[1] == '.') || (n > 2 && start[2] == '.');
    if (!early_dot)
        start += std::min<size_t>(n, 2);
    if (char *first = std::strchr(start, '.'); first != nullptr) {
        if (char *second = std::strchr(first + 1, '.'); second != nullptr)
            *second = '\0';
    }
    *text = start;
}

}  // extern "C"
