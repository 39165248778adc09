// Damaged message files: every count, length and offset is checked against the file, so a bad file
// gives an error and a fall-back text, never another message's text or a read beyond the file.

#include <string>
#include <vector>

#include "tests/genlib/messages/msg_fixture.h"

namespace {

using tsn::msg::Message;

// Masking each byte keeps the two's complement bits, so a negative number goes out as its 16-bit
// pattern: -1204 is 0xFB4C and becomes the bytes FB 4C.
std::string bigEndian16(int value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// The value is made unsigned first, so that shifting a negative offset brings in zeros rather than
// sign bits: -8 becomes FF FF FF F8.
std::string bigEndian32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// One eight-byte index entry: number, text length, text offset. The offset counts from the start
// of the file, not from the end of the index.
std::string narrowEntry(int number, int length, int32_t offset) {
    return bigEndian16(number) + bigEndian16(length) + bigEndian32(offset);
}

class CorruptMessageFileTest : public MessageFileTest {
protected:
    void install(const std::string &bytes) { writeBytes(std::string(kEnglishDir) + "/lib.rvm", bytes); }
};

// Only the first byte differs from a valid file, so the refusal can come from nothing else. The
// last check shows that no descriptor stays behind.
TEST_F(CorruptMessageFileTest, BadMagicIsRefusedAndClosed) {
    std::string bytes = encode({{-1204, "Year."}});
    bytes[0] = 'X';
    install(bytes);
    const Lookup bad = lookup(-1204);
    EXPECT_EQ(bad.rc, -1229);
    EXPECT_EQ(bad.text, "Unknown error message number '-1204'\n");
    EXPECT_EQ(CheckGenInit()->msg_fd, -1);
}

TEST_F(CorruptMessageFileTest, DamagedFilesGiveErrorsNotTexts) {
    // The header takes 4 bytes and the two entries 8 each. good.substr(4) therefore keeps index
    // and texts under a replaced count, and 4 + 8 + 3 bytes end inside the second entry.
    const std::string good = encode({{-1205, "Month."}, {-1204, "Year."}});
    const std::string header = bigEndian16(0xFE68);
    struct Case {
        const char *what;
        std::string bytes;
    };
    // In the handmade files the single entry ends at byte 12, where "Year." begins. The negative
    // length is thus paired with a correct offset, while offset 2 points back into the header.
    const Case cases[] = {
        {"empty file", ""},
        {"header cut short", good.substr(0, 3)},
        {"negative entry count", header + bigEndian16(-2) + good.substr(4)},
        {"count beyond the index", header + bigEndian16(40) + good.substr(4)},
        {"index cut short", good.substr(0, 4 + 8 + 3)},
        {"texts cut short", good.substr(0, good.size() - 2)},
        {"negative text length", header + bigEndian16(1) + narrowEntry(-1204, -5, 12) + "Year."},
        {"text offset inside the index", header + bigEndian16(1) + narrowEntry(-1204, 4, 2) + "Year."},
        {"text offset past the end", header + bigEndian16(1) + narrowEntry(-1204, 5, 4000) + "Year."},
        {"negative text offset", header + bigEndian16(1) + narrowEntry(-1204, 5, -8) + "Year."},
    };
    for (const Case &c : cases) {
        // Without the reset, a file or index block kept from the previous case could answer
        // instead of the new bytes.
        resetLibrary();
        install(c.bytes);
        const Lookup bad = lookup(-1204);
        EXPECT_LT(bad.rc, 0) << c.what;
        // -1232 reports a text cut to the buffer, which would pass the damage off as a real
        // message.
        EXPECT_NE(bad.rc, -1232) << c.what;
        EXPECT_EQ(bad.text.find("Year"), std::string::npos) << c.what;
        EXPECT_FALSE(bad.text.empty()) << c.what;
    }
}

TEST_F(CorruptMessageFileTest, LastIndexBlockNeverReadsTextsAsEntries) {
    // Ten entries; the texts begin with bytes that look like an entry for number 99 pointing at "BAD".
    // A search block reaching past the last entry would take them for an index entry.
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) texts.push_back('t' + std::to_string(i));
    const int32_t indexEnd = 4 + 10 * 8;
    // The first pass only gives the size, 16 bytes. With the index ending at 84, "BAD" then lies
    // at 100, and the second pass writes that offset into entries of the same size.
    std::string fakeEntries = narrowEntry(99, 3, 0) + narrowEntry(99, 3, 0);
    const int32_t badOffset = indexEnd + static_cast<int32_t>(fakeEntries.size());
    fakeEntries = narrowEntry(99, 3, badOffset) + narrowEntry(99, 3, badOffset);

    std::string index;
    std::string area = fakeEntries + "BAD";
    // Number i + 1 gets text "t" + i, placed where the area ends so far: "t0" at 84 + 19 = 103,
    // and "t6" for number 7 at 115.
    for (int i = 0; i < 10; ++i) {
        index += narrowEntry(i + 1, static_cast<int>(texts[i].size()), indexEnd + static_cast<int32_t>(area.size()));
        area += texts[i];
    }
    _setmsgfile(path("fixed.rvm").c_str());
    writeBytes("fixed.rvm", bigEndian16(0xFE68) + bigEndian16(10) + index + area);

    // Finding 7 proves the handmade file is accepted, so the error for 99 means an absent number
    // and not a refused file.
    EXPECT_EQ(lookup(7).text, "t6");
    const Lookup absent = lookup(99);
    EXPECT_EQ(absent.rc, -1228);
    EXPECT_EQ(absent.text.find("BAD"), std::string::npos);
}

} // namespace
