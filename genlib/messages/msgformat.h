// msgformat.h: the layout of message files (".rvm"), the tables that say which file holds a number, and
// the one writer of the format.
//
// A message file is big-endian throughout:
//   offset 0  uint16 magic: 0xFE68 (narrow index) or 0xFE69 (wide index)
//   offset 2  int16  number of index entries n
//   offset 4  n index entries sorted by signed message number, ascending
//             narrow (8 bytes): int16 number, int16 text length, int32 text offset from the file start
//             wide  (10 bytes): int32 number, int16 text length, int32 text offset
//   then the texts, each where its entry points, not NUL-terminated.
//
// The reader (msgindex.cpp) and the build-time compiler (tools/rvmc.cpp) both take the layout and the
// number-to-file tables from here, so that the files the build writes are the files the library looks for.
#ifndef TSN_GENLIB_MSGFORMAT_H
#define TSN_GENLIB_MSGFORMAT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tsn::msg {

inline constexpr uint16_t kMagicNarrow = 0xFE68;
inline constexpr uint16_t kMagicWide = 0xFE69;
inline constexpr int kHeaderSize = 4;
inline constexpr int kNarrowEntrySize = 8;
inline constexpr int kWideEntrySize = 10;
inline constexpr int kMaxEntries = 32767;    // the count is an int16
inline constexpr int kMaxTextLength = 32767; // each length is an int16

// One row of a number-to-file table: numbers whose absolute value lies in [low, high] are in the file
// named leaf. A row with tag 0 ends a table.
struct msg_range {
    int tag;
    int32_t low;
    int32_t high;
    const char *leaf;
};

// Component tags of the rows.
enum : int {
    kTagSql = 1,      // SQL statement and ISAM errors of the server and the runtime
    kTagLibrary = 2,  // data-type library, runtime and fall-back texts
    kTagSupport = 3,  // communication support modules
    kTagCollection = 4,
    kTagLocale = 5,
    kTagNetwork = 6,  // association layer, name service, transports
    kTagObject = 7    // C++ object interface
};

// The file of every number that no row covers.
inline constexpr const char *kDefaultLeaf = "os.rvm";

// The table of client programs (in use at start).
inline constexpr msg_range _cmftsn[] = {
    {kTagSql, 1, 999, "sql.rvm"},
    {kTagLibrary, 1000, 1999, "lib.rvm"},
    {kTagSupport, 5000, 5099, "css.rvm"},
    {kTagLibrary, 5800, 5899, "lib.rvm"},
    {kTagCollection, 9000, 9999, "coll.rvm"},
    {kTagSupport, 14500, 14599, "css.rvm"},
    {kTagLibrary, 22000, 22999, "lib.rvm"},
    {kTagLocale, 23000, 23199, "gls.rvm"},
    {kTagNetwork, 25000, 28999, "net.rvm"},
    {kTagLibrary, 32700, 32767, "lib.rvm"},
    {kTagLocale, 34000, 34999, "gls.rvm"},
    {kTagObject, 49800, 49999, "cpp.rvm"},
    {0, 0, 0, nullptr},
};

// The table of server-side use: the same ranges in files of their own.
inline constexpr msg_range _smftsn[] = {
    {kTagSql, 1, 999, "ssql.rvm"},
    {kTagLibrary, 1000, 1999, "slib.rvm"},
    {kTagSupport, 5000, 5099, "scss.rvm"},
    {kTagLibrary, 5800, 5899, "slib.rvm"},
    {kTagCollection, 9000, 9999, "scoll.rvm"},
    {kTagSupport, 14500, 14599, "scss.rvm"},
    {kTagLibrary, 22000, 22999, "slib.rvm"},
    {kTagLocale, 23000, 23199, "sgls.rvm"},
    {kTagNetwork, 25000, 28999, "snet.rvm"},
    {kTagLibrary, 32700, 32767, "slib.rvm"},
    {kTagLocale, 34000, 34999, "sgls.rvm"},
    {kTagObject, 49800, 49999, "scpp.rvm"},
    {0, 0, 0, nullptr},
};

// The row of table that covers number (by absolute value), or nullptr.
inline const msg_range *findRange(const msg_range *table, int32_t number) {
    const int64_t magnitude = std::llabs(static_cast<int64_t>(number));
    for (const msg_range *row = table; row->tag != 0; ++row) {
        if (magnitude >= row->low && magnitude <= row->high) return row;
    }
    return nullptr;
}

// The leaf name of the file that holds number.
inline const char *leafForNumber(const msg_range *table, int32_t number) {
    const msg_range *row = findRange(table, number);
    return row != nullptr ? row->leaf : kDefaultLeaf;
}

// Every leaf name of a table, the default leaf included, each once.
inline std::vector<std::string> allLeaves(const msg_range *table) {
    std::vector<std::string> leaves{kDefaultLeaf};
    for (const msg_range *row = table; row->tag != 0; ++row) {
        if (std::find(leaves.begin(), leaves.end(), row->leaf) == leaves.end()) leaves.emplace_back(row->leaf);
    }
    return leaves;
}

struct Message {
    int32_t number;
    std::string text;
};

// Writes a message file holding messages: sorted by signed number, with a narrow index when every number
// fits 16 bits and a wide one otherwise (or always wide when forceWide). Returns false, writing nothing
// into out, when there are too many messages, a text is too long, a number repeats or the file would
// pass 2 GiB.
inline bool encodeMessageFile(std::vector<Message> messages, std::string &out, bool forceWide = false) {
    if (messages.size() > static_cast<size_t>(kMaxEntries)) return false;
    std::sort(messages.begin(), messages.end(),
              [](const Message &a, const Message &b) { return a.number < b.number; });
    bool wide = forceWide;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].text.size() > static_cast<size_t>(kMaxTextLength)) return false;
        if (i > 0 && messages[i].number == messages[i - 1].number) return false;
        if (messages[i].number < INT16_MIN || messages[i].number > INT16_MAX) wide = true;
    }
    const size_t entrySize = wide ? kWideEntrySize : kNarrowEntrySize;
    size_t textOffset = kHeaderSize + messages.size() * entrySize;

    std::string file;
    auto put16 = [&file](uint32_t v) {
        file.push_back(static_cast<char>((v >> 8) & 0xFF));
        file.push_back(static_cast<char>(v & 0xFF));
    };
    auto put32 = [&file](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    put16(wide ? kMagicWide : kMagicNarrow);
    put16(static_cast<uint32_t>(messages.size()));
    for (const Message &m : messages) {
        if (textOffset > static_cast<size_t>(INT32_MAX)) return false;
        if (wide) {
            put32(static_cast<uint32_t>(m.number));
        } else {
            put16(static_cast<uint32_t>(m.number));
        }
        put16(static_cast<uint32_t>(m.text.size()));
        put32(static_cast<uint32_t>(textOffset));
        textOffset += m.text.size();
    }
    for (const Message &m : messages) file += m.text;
    out = std::move(file);
    return true;
}

} // namespace tsn::msg

#endif // TSN_GENLIB_MSGFORMAT_H
