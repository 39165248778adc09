// Fuzz target for the driver's readers of statement texts that build statements of their own: the one
// table of a statement, and the rewrite of a literal at the position a server's error reply gives. The
// first four bytes are the position (any value, also outside the text), the fifth the error and the
// statement kind; the rest is the text. A rewrite must replace exactly one closed literal by a marker.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "odbc/statement/literal_retry.h"
#include "odbc/statement/stmt_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                                          static_cast<uint32_t>(data[2]) << 8 | data[3]);
    constexpr int32_t kNatives[] = {-617, -202, -280, -282};
    const int32_t native = kNatives[data[4] & 3];
    const int16_t kind = (data[4] & 4) != 0 ? 4 : 6;
    const bool newer = (data[4] & 8) != 0;
    if ((data[4] & 16) != 0)
        offset = static_cast<int32_t>(static_cast<uint32_t>(offset) % (size - 4));
    const std::string text(reinterpret_cast<const char *>(data + 5), size - 5);
    for (int16_t k : {2, 4, 5, 6}) {
        const std::string table = odbc::tableOfStatement(text, k);
        if (table.size() > text.size())
            abort();
    }
    odbc::LiteralRewrite rw;
    if (odbc::rewriteLiteral(text, offset, native, kind, newer, rw)) {
        // The literal (quotes at least two bytes) became one marker; its value is no longer than it.
        if (rw.text.size() + 1 > text.size() || rw.literal.size() + 2 > text.size())
            abort();
        if (rw.markers_before < 0)
            abort();
    }
    return 0;
}
