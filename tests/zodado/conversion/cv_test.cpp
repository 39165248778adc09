// Code-set conversion on hand-made conversion files: the reader's checks, the converters' stop positions,
// shift states, counting, expansion and the opening calls.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/zodado/cv_fixture.h"
#include "zodado/conversion/glcv.h"

namespace {

using cvfix::byte;
using cvfix::convert;
using cvfix::CvoText;
using cvfix::Loaded;
using cvfix::Mapping;

// Conversion files are built as text, loaded, and checked against values worked out by hand:
// descriptor fields, output bytes, stop position and error word. A CvoText describes a small
// table, cvfix::text turns it into file text, Loaded or gl::cv::loadFile reads that, and convert
// runs input through the descriptor with a given output room. Variants are made by changing a
// fresh CvoText before it becomes text, and some rely on the order in which its elements were
// pushed. The last tests open conversions by name and need the installed tree.
constexpr int kMapped = GL_CV_MAPPED;

// Lower-case letters to upper case, NUL as the terminator, '?' substituted by '!', 0xE9 unmapped.
CvoText upper()
{
    CvoText c;
    // NUL has to stay the first element and 'a' the second: later tests replace forward[0] and
    // forward[1] by position.
    c.forward.push_back(byte(0, 0, GL_CV_TERMINATOR));
    for (int b = 'a'; b <= 'z'; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b - 32)));
    for (int b = 'A'; b <= 'Z'; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b)));
    c.forward.push_back(byte('?', '!', GL_CV_SUBSTITUTE));
    // The element is present but lacks the mapped bit, so a conversion stops in front of 0xE9 with
    // error 1, just as it does at a byte such as 0x01 that has no element at all.
    c.forward.push_back({"\xE9", 0, ""});
    return c;
}

// One-byte ASCII and a three-byte character (E3 81 82) to two target bytes, on a multibyte target.
CvoText wide()
{
    CvoText c;
    c.target_max = 2;
    c.source_max = 3;
    c.factor = "1.5";
    // The low bits of the flags give the number of target bytes: 1 here, 2 for the three-byte
    // character below. An explicit length is needed for the string, since a plain literal would
    // end at its NUL.
    c.forward.push_back({std::string(1, '\0'), kMapped | GL_CV_TERMINATOR | 1, std::string(1, '\0')});
    for (int b = 1; b < 0x80; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b)));
    c.forward.push_back({"\xE3\x81\x82", kMapped | 2, "\xA4\xA2"});
    return c;
}

// The converter follows from the character lengths in the file: one byte on both sides selects the
// table-driven single-byte converter, longer characters the multibyte one.
TEST(CvLoad, GeneratedFormIsReadAndChoosesItsConverter)
{
    Loaded sb(cvfix::text(upper()));
    ASSERT_EQ(sb.result(), 0);
    EXPECT_EQ(sb.get()->converter, gl::cv::convertSingleByte);
    // Every byte with a mapping has its image in the single-byte table, also after one without (0x01),
    // which stays zero.
    ASSERT_NE(sb.get()->sb_table, nullptr);
    EXPECT_EQ(sb.get()->sb_table[0], 0);
    EXPECT_EQ(sb.get()->sb_table[1], 0);
    EXPECT_EQ(sb.get()->sb_table[static_cast<unsigned char>('a')], 'A');

    CvoText noTable = upper();
    // With the table switched off in the file the load still succeeds, so a null sb_table is a
    // valid state that users of the descriptor have to expect.
    noTable.no_table = 1;
    Loaded plain(cvfix::text(noTable));
    ASSERT_EQ(plain.result(), 0);
    EXPECT_EQ(plain.get()->sb_table, nullptr);

    Loaded mb(cvfix::text(wide()));
    ASSERT_EQ(mb.result(), 0);
    EXPECT_EQ(mb.get()->converter, gl::cv::convertMultibyte);
    // Holds because wide() maps 0x00 to 0x7F to themselves; upper() changes the lower-case letters
    // and could not have this property.
    EXPECT_EQ(mb.get()->ascii_same, 1);
    EXPECT_DOUBLE_EQ(gl_iconv_expansion(mb.get()), 1.5);
}

// A conversion file opened again with the same bytes shares the tables its first open built; one whose
// bytes changed is read again. Each descriptor is released on its own.
TEST(CvLoad, AFileOpenedAgainWithTheSameBytesSharesItsTables)
{
    // Files opened by earlier tests may have filled the store, and a full store shares nothing.
    gl::cv::forgetLoadedFiles();
    const std::string path = ::testing::TempDir() + "cv_kept_" + std::to_string(getpid()) + ".cvo";
    // Every call rewrites the same path, so sharing cannot rest on the file name alone. The
    // temporary stream is destroyed at the end of its statement, which flushes the text before
    // fopen reads it.
    const auto open = [&](const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        gl_cv_desc *cv = gl::cv::newDescriptor();
        EXPECT_EQ(gl::cv::loadFile(cv, std::fopen(path.c_str(), "r")), 0);
        return cv;
    };
    CvoText changed = upper();
    // Element 1 is 'a', after NUL at 0. Changing its image from 'A' to 'Z' leaves the rest of the
    // table alone, so "ab" gives "ZB" instead of "AB".
    changed.forward[1] = byte('a', 'Z');
    gl_cv_desc *first = open(cvfix::text(upper()));
    gl_cv_desc *again = open(cvfix::text(upper()));
    gl_cv_desc *other = open(cvfix::text(changed));
    // Equal pointers show that the table itself is shared, not merely rebuilt with the same
    // contents.
    EXPECT_EQ(again->forward, first->forward);
    EXPECT_NE(other->forward, first->forward);
    EXPECT_EQ(convert(again, "ab", 8).output, "AB");
    EXPECT_EQ(convert(other, "ab", 8).output, "ZB");
    // The descriptor that built the tables goes first, while the second still uses them; releasing
    // them here would break the conversion that follows.
    gl_cv_unload(first);
    EXPECT_EQ(convert(again, "ab", 8).output, "AB");
    gl_cv_unload(again);
    gl_cv_unload(other);
    std::remove(path.c_str());
}

TEST(CvLoad, SingleByteTableHoldsEveryByteWhenAllMap)
{
    CvoText c;
    // Each byte maps to its complement, 0 to 255 and 255 to 0. Apart from byte 255, an entry left
    // at its initial zero would therefore show up as wrong.
    for (int b = 0; b < 256; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(255 - b)));
    Loaded loaded(cvfix::text(c));
    ASSERT_EQ(loaded.result(), 0);
    ASSERT_NE(loaded.get()->sb_table, nullptr);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(loaded.get()->sb_table[b], 255 - b);
}

TEST(CvLoad, MalformedFilesAreRefusedWithTheirError)
{
    struct Case {
        const char *what;
        void (*spoil)(CvoText &);
        int error;
    };
    // Each entry damages one thing in an otherwise valid file. The sequences begin with their byte
    // count, so "50102030405" announces five bytes and "1zz" one byte that is not hexadecimal. A
    // factor of 1e39 is a valid number but exceeds the largest float, about 3.4e38. The last entry
    // adds a two-byte key to a source whose characters have one byte.
    const Case cases[] = {
        {"wrong file type", [](CvoText &c) { c.header.replace(0, 9, "FILE_KIND"); }, 8},
        {"other compiler version",
         [](CvoText &c) { c.header.replace(c.header.find("=9"), 2, "=8"); }, 8},
        {"third line without '='", [](CvoText &c) { c.header.replace(c.header.find("HEADER_LINES="), 13, "HEADER_LINES "); },
         8},
        {"fewer header lines than announced",
         [](CvoText &c) { c.header.replace(c.header.find("=4"), 2, "=90"); }, 8},
        {"source minimum above maximum", [](CvoText &c) { c.source_min = 2; }, 8},
        {"target minimum negative", [](CvoText &c) { c.target_min = -1; }, 8},
        {"byte sequence of five bytes", [](CvoText &c) { c.sequences[0] = "50102030405"; }, 8},
        {"byte sequence with a bad digit", [](CvoText &c) { c.sequences[1] = "1zz"; }, 8},
        {"expansion factor not a number", [](CvoText &c) { c.factor = "x"; }, 8},
        {"expansion factor negative", [](CvoText &c) { c.factor = "-1"; }, 8},
        {"expansion factor beyond a float", [](CvoText &c) { c.factor = "1e39"; }, 8},
        {"keys longer than the source's characters",
         [](CvoText &c) { c.forward.push_back({"\xC3\xA9", kMapped | 1, "\xE9"}); }, 8},
    };
    for (const Case &c : cases) {
        // A fresh copy for every case keeps the damage of one from hiding that of the next.
        CvoText text = upper();
        c.spoil(text);
        Loaded loaded(cvfix::text(text));
        EXPECT_EQ(loaded.result(), -1) << c.what;
        EXPECT_EQ(loaded.error(), c.error) << c.what;
        // A refused file must leave no table behind, so that a null forward reliably marks a
        // descriptor that was not loaded.
        EXPECT_EQ(loaded.get()->forward, nullptr) << c.what;
    }
}

TEST(CvLoad, ElementWithMoreBytesThanTheTargetHoldsIsRefused)
{
    std::string text = cvfix::text(upper());
    // The element of 'a' ("1141") announces two target bytes where the target holds one.
    const size_t at = text.find("1141");
    ASSERT_NE(at, std::string::npos);
    // In "1141" the digits 11 are the flags with a count of 1, and 41 is the image 'A'. "124141"
    // raises the count to 2 and supplies both bytes, so the element is well formed by itself and
    // conflicts only with the target maximum of 1.
    text.replace(at, 4, "124141");
    Loaded loaded(text);
    EXPECT_EQ(loaded.result(), -1);
    EXPECT_NE(loaded.error(), 0);
}

// A target maximum length outside 1..4 is refused with the error word left as the caller had it.
TEST(CvLoad, TargetLengthOutOfRangeLeavesTheErrorWord)
{
    // The two values lie just outside either end of the range.
    for (int max : {0, 5}) {
        CvoText c = upper();
        c.target_max = max;
        std::string text = cvfix::text(c);
        gl_cv_desc *cv = gl::cv::newDescriptor();
        ASSERT_NE(cv, nullptr);
        // 42 is an arbitrary marker: if the loader wrote any error of its own, or cleared the
        // word, the check after the load would see it.
        cv->error = 42;
        EXPECT_EQ(gl::cv::loadFile(cv, fmemopen(text.data(), text.size(), "r")), -1) << max;
        EXPECT_EQ(cv->error, 42) << max;
        EXPECT_EQ(cv->forward, nullptr) << max;
        gl_cv_unload(cv);
    }
}

// What the format allows loads: header counts of three lines or fewer skip nothing, any finite factor
// from 0 up, and minimum lengths of 0.
TEST(CvLoad, FormsTheFormatAllowsAreRead)
{
    struct Case {
        const char *what;
        void (*change)(CvoText &);
    };
    // The count includes the three fixed lines, so N=6 is followed by three more lines to skip.
    // The third line is accepted under the names LINES, X and N alike: its number matters, not the
    // word before the equals sign.
    const Case cases[] = {
        {"three header lines", [](CvoText &c) { c.header = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nLINES=3\n"; }},
        {"header count below three", [](CvoText &c) { c.header = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nLINES=1\n"; }},
        {"header count zero", [](CvoText &c) { c.header = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nX=0\n"; }},
        {"six header lines", [](CvoText &c) { c.header = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nN=6\none\ntwo\nthree\n"; }},
        {"expansion factor zero", [](CvoText &c) { c.factor = "0"; }},
        {"large expansion factor", [](CvoText &c) { c.factor = "1000"; }},
        {"minimum lengths zero", [](CvoText &c) { c.source_min = c.target_min = 0; }},
    };
    for (const Case &c : cases) {
        CvoText text = upper();
        c.change(text);
        Loaded loaded(cvfix::text(text));
        EXPECT_EQ(loaded.result(), 0) << c.what;
        // The room of 4 is passed in directly, so even a factor of 0 does not hinder the
        // conversion; the factor serves to estimate room beforehand.
        EXPECT_EQ(convert(loaded.get(), "ab", 4).output, "AB") << c.what;
    }
}

// The single-byte table stays readable after its descriptor is released, and equal tables are one.
TEST(CvLoad, SingleByteTableOutlivesItsDescriptor)
{
    CvoText reversed;
    for (int b = 0; b < 256; ++b)
        reversed.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(255 - b)));
    const std::string text = cvfix::text(reversed);
    const unsigned char *table = nullptr;
    {
        // Both descriptors are gone at the closing brace, yet the pointer kept outside is read
        // afterwards. The second load happens while the first is alive and must find the same
        // table.
        Loaded first(text);
        ASSERT_EQ(first.result(), 0);
        table = first.get()->sb_table;
        ASSERT_NE(table, nullptr);
        Loaded second(text);
        EXPECT_EQ(second.get()->sb_table, table);
    }
    // The complement of 0 is 255 and that of 200 is 55, so the contents are intact as well as the
    // address.
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[200], 55);
}

// Every prefix of a valid file is refused cleanly: no read beyond the text, no descriptor half built.
TEST(CvLoad, EveryTruncationIsRefused)
{
    const std::string whole = cvfix::text(wide());
    // The bound stops two characters short of the whole: for a text of 100 characters the longest
    // prefix tried has 98, and the one lacking just its last character is left out.
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        Loaded loaded(whole.substr(0, n));
        ASSERT_EQ(loaded.result(), -1) << n;
        EXPECT_NE(loaded.error(), 0) << n;
        EXPECT_EQ(loaded.get()->forward, nullptr) << n;
    }
}

TEST(CvConvert, StopPositionsAndErrors)
{
    Loaded sb(cvfix::text(upper()));
    Loaded mb(cvfix::text(wide()));
    ASSERT_EQ(sb.result(), 0);
    ASSERT_EQ(mb.result(), 0);
    struct Case {
        const char *what;
        gl_cv_desc *cv;
        std::string input;
        int room;
        int result, error;
        std::string output;
        size_t consumed;
        int substituted;
    };
    // Error 1 means invalid, 7 cut off by the end of the input, 14 no room. In each failure
    // consumed points at the start of the character that stopped it, and output holds the whole
    // characters before it. E3 81 at the end could still become E3 81 82, hence 7, while E3 41
    // cannot, hence 1. With room 3, "ab" leaves one byte where the next character needs two, so
    // nothing of it is written. Literals are split after \xE9 because the following c would be
    // read as another hex digit.
    const Case cases[] = {
        {"single byte", sb.get(), "abZ", 8, 0, 0, "ABZ", 3, 0},
        {"substitution", sb.get(), "a?", 8, 0, 0, "A!", 2, 1},
        {"unmapped stops before it", sb.get(), "ab\xE9" "c", 8, -1, 1, "AB", 2, 0},
        {"byte not in the table", sb.get(), "a\x01", 8, -1, 1, "A", 1, 0},
        {"no room keeps what fits", sb.get(), "abcd", 2, -1, 14, "AB", 2, 0},
        {"multibyte", mb.get(), "x\xE3\x81\x82y", 8, 0, 0, "x\xA4\xA2y", 5, 0},
        {"character cut by the count", mb.get(), "ab\xE3\x81", 8, -1, 7, "ab", 2, 0},
        {"invalid continuation", mb.get(), "a\xE3\x41", 8, -1, 1, "a", 1, 0},
        {"invalid first byte", mb.get(), "ab\xFF", 8, -1, 1, "ab", 2, 0},
        {"character does not fit", mb.get(), "ab\xE3\x81\x82", 3, -1, 14, "ab", 2, 0},
        {"ASCII run longer than the room", mb.get(), "abcdefghijklmnopqrstuvwxyz", 19, -1, 14,
         "abcdefghijklmnopqrs", 19, 0},
        {"empty input", mb.get(), "", 4, 0, 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        const cvfix::Outcome o = convert(c.cv, c.input, c.room);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
        EXPECT_EQ(o.output, c.output) << c.what;
        EXPECT_EQ(o.consumed, c.consumed) << c.what;
        EXPECT_EQ(o.substituted, c.substituted) << c.what;
    }
}

TEST(CvConvert, TerminatedInputStopsAfterItsTerminator)
{
    Loaded sb(cvfix::text(upper()));
    ASSERT_EQ(sb.result(), 0);
    // The input is given as seven bytes, but the terminator ends it first: three letters and the
    // NUL are consumed, and the NUL is converted into the output too.
    const cvfix::Outcome o = convert(sb.get(), std::string("abc\0def", 7), 16, nullptr, true);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.output, std::string("ABC\0", 4));
    EXPECT_EQ(o.consumed, 4u);

    // A file that forgets the terminator bit still ends a terminated input at the NUL.
    CvoText plain = upper();
    // Replaces the NUL element by one that maps the same way but lacks the terminator bit.
    plain.forward[0] = byte(0, 0);
    Loaded unmarked(cvfix::text(plain));
    ASSERT_EQ(unmarked.result(), 0);
    const cvfix::Outcome u = convert(unmarked.get(), std::string("ab\0cd", 5), 16, nullptr, true);
    EXPECT_EQ(u.output, std::string("AB\0", 3));
    EXPECT_EQ(u.consumed, 3u);
}

// Sources of two- and four-byte units end at their first all-zero unit, not at a zero byte inside one.
TEST(CvConvert, TerminatedWideSourcesEndAtAZeroUnit)
{
    // Table keys are written most significant byte first, while the input has the host's order:
    // the key 00 41 matches the input bytes 41 00, and 20 AC matches AC 20.
    CvoText ucs2; // UCS-2 in host (little-endian) order
    ucs2.source_min = ucs2.source_max = 2;
    ucs2.forward = {{std::string("\0\0", 2), kMapped | GL_CV_TERMINATOR | 1, std::string(1, '\0')},
                    {std::string("\0A", 2), kMapped | 1, "A"},
                    {"\x20\xAC", kMapped | 1, "\x80"}};
    CvoText utf16 = ucs2; // UTF-16 in table order: units of two bytes, characters of two or four
    // A minimum of 2 with a maximum of 4 makes this a source of two-byte units whose characters
    // may take two of them; its input below is in the same byte order as the keys.
    utf16.source_max = 4;
    utf16.forward.push_back({std::string("\xD8\x00\xDC\x00", 4), kMapped | 1, "?"});
    CvoText ucs4; // UCS-4 whose file forgets the terminator bit
    ucs4.source_min = ucs4.source_max = 4;
    ucs4.forward = {{std::string(4, '\0'), kMapped | 1, std::string(1, '\0')},
                    {std::string("\0\0\0A", 4), kMapped | 1, "A"}};
    struct Case {
        const char *what;
        const CvoText *file;
        std::string input;
        std::string output;
        size_t consumed;
    };
    // In the UTF-16 input DC 00 is followed by 00 00, so two zero bytes already meet at offset 5,
    // across a unit boundary. The end must be found at offset 6, on a whole unit, which gives 2 +
    // 4 + 2 = 8 bytes consumed. The bytes after each terminator must stay unread.
    const Case cases[] = {
        {"UCS-2", &ucs2, std::string("A\0\xAC\x20\0\0A\0", 8), std::string("A\x80\0", 3), 6},
        {"UTF-16", &utf16, std::string("\0A\xD8\x00\xDC\x00\0\0\0A", 10), std::string("A?\0", 3), 8},
        {"UCS-4", &ucs4, std::string("A\0\0\0\0\0\0\0A\0\0\0", 12), std::string("A\0", 2), 8},
    };
    for (const Case &c : cases) {
        Loaded loaded(cvfix::text(*c.file));
        ASSERT_EQ(loaded.result(), 0) << c.what;
        const cvfix::Outcome o = convert(loaded.get(), c.input, 16, nullptr, true);
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.output, c.output) << c.what;
        EXPECT_EQ(o.consumed, c.consumed) << c.what;
    }
}

TEST(CvConvert, CountingOnlyMatchesConverting)
{
    Loaded mb(cvfix::text(wide()));
    ASSERT_EQ(mb.result(), 0);
    for (const std::string &input : {std::string("a\xE3\x81\x82" "b"), std::string("\xE3\x81\x82\xE3\x81"),
                                    std::string("abc\xE3\x81\x82")}) {
        // The rooms end at different points: the first input needs 1 + 2 + 1 = 4 bytes, so room 2
        // stops before the three-byte character, room 3 before "b", and room 5 holds everything.
        // The third input needs exactly 5.
        for (int room : {0, 2, 3, 5, 16}) {
            const cvfix::Outcome written = convert(mb.get(), input, room);
            // The call moves the pointer and lowers the counts, so each room starts from a new
            // set.
            std::string in = input;
            char *ip = in.data();
            int inleft = static_cast<int>(in.size());
            int outleft = room;
            int substituted = 0;
            // Clears what the writing call left, so that the error compared below belongs to the
            // counting call.
            mb.get()->error = 0;
            const int result = gl_mconvlen(mb.get(), nullptr, &ip, &inleft, &outleft, &substituted);
            EXPECT_EQ(result, written.result);
            EXPECT_EQ(mb.get()->error, written.error);
            // No buffer is passed, but outleft falls as if bytes had been written, and the
            // difference is the length the output would have.
            EXPECT_EQ(room - outleft, static_cast<int>(written.output.size()));
            EXPECT_EQ(static_cast<size_t>(ip - in.data()), written.consumed);
        }
    }
}

// A target written with shift sequences: ESC $ enters the shifted state, ESC ( leaves it.
CvoText shifting()
{
    CvoText c;
    c.target_stateful = 1;
    // The leading digit is the byte count: 2 bytes, 1B 24, enter the shifted state, and 1B 28
    // leave it.
    c.sequences[0] = "21b24";
    c.sequences[1] = "21b28";
    c.target_max = 2;
    c.source_max = 2;
    // A lone two-byte character grows to six bytes with both sequences around it, within the 2 * 4
    // = 8 that this factor allows.
    c.factor = "4";
    for (int b = 0; b < 0x80; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b), b == 0 ? GL_CV_TERMINATOR : 0));
    // The images 24 22 and 24 24 are also the ASCII characters $" and $$, so without the shift
    // sequences around them the output could not be told from plain text.
    c.forward.push_back({"\xA4\xA2", kMapped | GL_CV_SHIFTED_OUT | 2, "\x24\x22"});
    c.forward.push_back({"\xA4\xA4", kMapped | GL_CV_SHIFTED_OUT | 2, "\x24\x24"});
    return c;
}

TEST(CvConvert, ShiftSequencesAreWrittenOncePerRun)
{
    Loaded st(cvfix::text(shifting()));
    ASSERT_EQ(st.result(), 0);
    struct Case {
        std::string input;
        std::string output;
    };
    // A run of shifted characters shares one pair of sequences, an ASCII character between two
    // runs forces a second pair, and the end of the input closes an open run. Text that never
    // shifts gets no sequence at all.
    const Case cases[] = {
        {"a\xA4\xA2\xA4\xA4" "b", "a\x1b$$\"$$\x1b(b"},
        {"\xA4\xA2", "\x1b$$\"\x1b("},
        {"\xA4\xA2" "a\xA4\xA4", "\x1b$$\"\x1b(a\x1b$$$\x1b("},
        {"ab", "ab"},
    };
    for (const Case &c : cases) {
        const cvfix::Outcome o = convert(st.get(), c.input, 32);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.output, c.output);
    }

    // The same text in pieces through one state gives the same bytes: the closing sequence comes with
    // the last piece only, also when that piece is empty.
    const std::string input = "a\xA4\xA2\xA4\xA4";
    // The cuts tried are 0, 1, 3 and 5. At 3 the first piece ends while shifted and the second
    // continues with $$ and no new prefix; at 5 the second piece is empty and yields just the
    // closing sequence.
    for (size_t cut = 0; cut <= input.size(); cut += 1) {
        if (cut == 2 || cut == 4)
            continue; // inside a character
        gl_cv_state state{1, 0, 0, 0};
        const cvfix::Outcome first = convert(st.get(), input.substr(0, cut), 32, &state);
        // With reset still set the second piece would forget the shift left by the first; end
        // tells the converter that it may now close the run.
        state.reset = 0;
        state.end = 1;
        const cvfix::Outcome second = convert(st.get(), input.substr(cut), 32, &state);
        EXPECT_EQ(first.result, 0);
        EXPECT_EQ(second.result, 0);
        EXPECT_EQ(first.output + second.output, "a\x1b$$\"$$\x1b(") << cut;
        EXPECT_EQ(state.target_shift, 0);
    }
}

TEST(CvConvert, ShiftedCharacterThatDoesNotFitLeavesTheStateToResume)
{
    Loaded st(cvfix::text(shifting()));
    ASSERT_EQ(st.result(), 0);
    gl_cv_state state{1, 1, 0, 0};
    // "a" fits; the shifted character needs its prefix, two bytes and the closing sequence: seven bytes.
    const cvfix::Outcome o = convert(st.get(), "a\xA4\xA2", 6, &state);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, 14);
    EXPECT_EQ(o.output, "a");
    EXPECT_EQ(o.consumed, 1u);
    // The prefix was not written, so the state must not claim a shift; otherwise the retry would
    // leave out ESC $ and its bytes would read as ASCII.
    EXPECT_EQ(state.target_shift, 0);
    state.reset = 0;
    // The retry hands over just the unconsumed character, which takes 2 + 2 + 2 = 6 of the 7
    // bytes.
    const cvfix::Outcome rest = convert(st.get(), "\xA4\xA2", 7, &state);
    EXPECT_EQ(rest.result, 0);
    EXPECT_EQ(rest.output, "\x1b$$\"\x1b(");
}

// A source with a shifted state: SO (0x0E) switches to the second table, SI (0x0F) back.
TEST(CvConvert, StatefulSourceSwitchesTables)
{
    CvoText c;
    c.source_stateful = 1;
    c.factor = "1";
    for (int b = 0; b < 0x80; ++b)
        c.forward.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b)));
    // The bytes were pushed in order, so the index equals the byte value. A toggle element has no
    // target bytes: it changes the table in use and adds nothing to the output.
    c.forward[0x0E] = {"\x0E", GL_CV_MAPPED | GL_CV_TOGGLE_SOURCE, ""};
    for (int b = 0; b < 0x80; ++b)
        c.shifted.push_back(byte(static_cast<unsigned char>(b), static_cast<unsigned char>(b | 0x80)));
    c.shifted[0x0F] = {"\x0F", GL_CV_MAPPED | GL_CV_TOGGLE_SOURCE, ""};
    Loaded loaded(cvfix::text(c));
    ASSERT_EQ(loaded.result(), 0);
    // Between the two toggles 'a' (0x61) becomes 0xE1 and 'b' (0x62) 0xE2, while the same letters
    // outside stay as they are.
    const cvfix::Outcome o = convert(loaded.get(), "a\x0E" "ab\x0F" "c", 16);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.output, "a\xE1\xE2" "c");
}

// UCS-2 in host order (little-endian) to one byte: the table is keyed most significant byte first.
TEST(CvConvert, LittleEndianSourceUnits)
{
    CvoText c;
    c.source_min = c.source_max = 2;
    c.factor = "0.5";
    c.forward.push_back({std::string("\0\0", 2), kMapped | GL_CV_TERMINATOR | 1, std::string(1, '\0')});
    c.forward.push_back({std::string("\0A", 2), kMapped | 1, "A"});
    c.forward.push_back({"\x20\xAC", kMapped | 1, "\x80"});
    Loaded loaded(cvfix::text(c));
    ASSERT_EQ(loaded.result(), 0);
    ASSERT_EQ(loaded.get()->converter, gl::cv::convertLittleEndianSource);
    // Five bytes are two units and half of a third. The odd byte is reported as cut, error 7, and
    // not consumed, so a caller can supply the rest and go on from offset 4.
    const cvfix::Outcome o = convert(loaded.get(), std::string("A\0\xAC\x20" "A", 5), 8);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, 7);
    EXPECT_EQ(o.output, "A\x80");
    EXPECT_EQ(o.consumed, 4u);
    // The factor 0.5 counts as 1 here, so nine bytes ask for nine, more than the half that the
    // table would need.
    EXPECT_EQ(gl_cv_outbuflen(loaded.get(), 9), 9);
}

TEST(CvConvert, LittleEndianTargetUnits)
{
    CvoText c;
    c.target_min = c.target_max = 2;
    c.factor = "2";
    c.forward.push_back({"A", kMapped | 2, std::string("\0A", 2)});
    c.forward.push_back({"\x80", kMapped | 2, "\x20\xAC"});
    Loaded loaded(cvfix::text(c));
    ASSERT_EQ(loaded.result(), 0);
    // Two characters fill four of the five bytes. The one left cannot hold half a unit, so the
    // third character stops with error 14; the output shows each unit with its low byte first.
    const cvfix::Outcome o = convert(loaded.get(), "A\x80" "A", 5);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, 14);
    EXPECT_EQ(o.output, std::string("A\0\xAC\x20", 4));
}

TEST(CvSizes, OutputRoomUsesTheFactorRoundedUp)
{
    struct Case {
        const char *factor;
        int n, room;
    };
    // Rounding applies to the factor before multiplying, not to the product: 1.01 becomes 2, so 7
    // bytes give 14 and not 8. A negative length gives 0, and 4 * 1000000000, too large for an
    // int, is held at 2147483647.
    const Case cases[] = {{"2.0", 7, 14}, {"1.01", 7, 14}, {"1.5", 10, 20}, {"1", 0, 0}, {"3", -5, 0},
                          {"4", 1000000000, 2147483647}};
    for (const Case &c : cases) {
        CvoText text = upper();
        text.factor = c.factor;
        Loaded loaded(cvfix::text(text));
        ASSERT_EQ(loaded.result(), 0);
        EXPECT_EQ(gl_cv_outbuflen(loaded.get(), c.n), c.room) << c.factor << " " << c.n;
    }
}

TEST(CvOpen, FallbacksAndSameCodeSets)
{
    // Starts as a non-null value that is never dereferenced, so the null seen below must have been
    // stored by the call.
    gl_cv_desc *cv = reinterpret_cast<gl_cv_desc *>(1);
    // A return of 0 with a null descriptor means that no conversion is needed: the locales differ,
    // but their code sets are the same. It is distinct from 1 for a loaded conversion and -1 for a
    // failure.
    EXPECT_EQ(gl_cv_load(&cv, "en_us.8859-1", "de_de.8859-1", nullptr, nullptr), 0);
    EXPECT_EQ(cv, nullptr);
    EXPECT_EQ(gl_cv_open(&cv, "en_us.utf8", "de_de.utf8"), 0);
    EXPECT_EQ(cv, nullptr);

    // A spec without a code set after the dot fails with the shared cv_filer, while an unknown
    // code set given to gl_cv_load yields cv_badspec. Callers receive a descriptor in both cases
    // and read the reason from its error word.
    EXPECT_EQ(gl_cv_open(&cv, "en_us", "de_de.utf8"), -1);
    EXPECT_EQ(cv, &cv_filer);
    EXPECT_EQ(gl_cv_load(&cv, "en_us.nosuchset", "de_de.utf8", nullptr, nullptr), -1);
    EXPECT_EQ(cv, &cv_badspec);
    EXPECT_EQ(cv->error, 7);

    // Converting through a fallback fails and leaves its error word as it is.
    char text[] = "abc";
    char *in = text;
    int inleft = 3;
    char out[8];
    char *op = out;
    int outleft = 8;
    EXPECT_EQ(gl_cv_mconv(&cv_nomem, nullptr, &in, &inleft, &op, &outleft, nullptr), -1);
    EXPECT_EQ(cv_nomem.error, 3);
    EXPECT_EQ(in, text);
    // Bad arguments through a fallback do not overwrite its shared error word either.
    char *none = nullptr;
    EXPECT_EQ(gl_cv_mconv(&cv_badspec, nullptr, &none, &inleft, &op, &outleft, nullptr), -1);
    EXPECT_EQ(cv_badspec.error, 7);

    // Releasing a shared fallback reports success but must leave it intact, since later failures
    // hand out the same object.
    EXPECT_EQ(gl_cv_unload(&cv_filer), 0);
    EXPECT_EQ(cv_filer.error, 8);
    EXPECT_EQ(gl_cv_unload(&cv_nomem), 0);
    EXPECT_EQ(cv_nomem.error, 3);
    EXPECT_EQ(gl_cv_unload(nullptr), -1);

    // Unlike gl_cv_open, this call treats equal names as a failure.
    EXPECT_EQ(gl_iconv_open(&cv, "utf8", "utf8"), -1);
    EXPECT_EQ(cv, &cv_filer);
    EXPECT_EQ(gl_iconv_open(&cv, std::string(1100, 'a').c_str(), "utf8"), -1);
    EXPECT_EQ(cv, &cv_filer);
}

TEST(CvOpen, MissingFileLeavesADescriptorWithErrorEight)
{
    gl_cv_desc *cv = nullptr;
    // The pointer is set even though the open failed, so the caller can read the error and then
    // has to pass it to gl_cv_unload as after a success.
    EXPECT_EQ(gl_cv_load(&cv, "en_us.utf8", "en_us.8859-1", nullptr, "/nonexistent/dir"), -1);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->error, 8);
    EXPECT_EQ(gl_cv_unload(cv), 0);

    // By names the file is "<source>_<target>.cvo": the installed tree has none for an unknown name.
    EXPECT_EQ(gl_cv_open(&cv, "en_us.utf8", "en_us.nosuchset"), -1);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->error, 8);
    EXPECT_EQ(gl_cv_unload(cv), 0);

    EXPECT_EQ(gl_iconv_open1(&cv, nullptr), -1);
    EXPECT_EQ(cv->error, 8);
    EXPECT_EQ(gl_cv_unload(cv), 0);
}

TEST(CvOpen, InstalledPairLoadsByLocaleSpecs)
{
    gl_cv_desc *cv = nullptr;
    // The target comes first and the source second: this turns 8859-1 into UTF-8, and E9 becomes
    // C3 A9.
    ASSERT_EQ(gl_cv_load(&cv, "en_us.utf8", "en_us.8859-1", nullptr, nullptr), 1);
    const cvfix::Outcome o = convert(cv, "caf\xE9", 8);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.output, "caf\xC3\xA9");
    EXPECT_EQ(gl_cv_outbuflen(cv, 3), 6);
    EXPECT_EQ(gl_cv_unload(cv), 0);

    // By code-set names, through the file named "<source>_<target>.cvo".
    ASSERT_EQ(gl_cv_open(&cv, "en_us.utf8", "de_de.8859-1"), 1);
    EXPECT_EQ(convert(cv, "caf\xE9", 8).output, "caf\xC3\xA9");
    EXPECT_EQ(gl_cv_unload(cv), 0);
    // Success is 0 for this call, where gl_cv_load and gl_cv_open return 1. The order is again
    // target, then source, so this is the reverse conversion.
    ASSERT_EQ(gl_iconv_open(&cv, "8859-1", "utf8"), 0);
    EXPECT_EQ(convert(cv, "caf\xC3\xA9", 8).output, "caf\xE9");
    EXPECT_EQ(gl_cv_unload(cv), 0);
}

} // namespace
