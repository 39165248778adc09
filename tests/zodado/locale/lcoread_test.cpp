// The locale object file reader: a whole locale, each category on its own, and damaged files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/zodado/lco_fixture.h"
#include "tests/zodado/stream_fixture.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/locale/lcoread.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/names/registry.h"

namespace {

using namespace lcofix;

class Locale : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = 0;
        gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    }
    void TearDown() override
    {
        gl_lc_unload(loc);
        gl_free_registry_cache();
    }
    int readWhole(const std::string &text)
    {
        TextStream in(text);
        return read_locale_file(in.get(), loc);
    }
    int readOne(int category, const std::string &text)
    {
        TextStream in(text);
        return read_one_category(loc, category, in.get());
    }
    gl_locale_obj *loc = nullptr;
};

std::wstring wide(const gl_wchar *w)
{
    std::wstring out;
    for (; w != nullptr && *w != 0; ++w)
        out.push_back(static_cast<wchar_t>(*w));
    return out;
}

TEST_F(Locale, NullObjectHasEmptyCategories)
{
    EXPECT_EQ(gl_mb_loc_max(loc), 0);
    EXPECT_EQ(gl_nl_langinfo(loc, 55), nullptr);
    EXPECT_EQ(loc->int_frac_digits, INT_MAX);
    EXPECT_EQ(gl_nl_langinfo(loc, 74), nullptr);
    EXPECT_EQ(gl_nl_langinfo(loc, -1), nullptr);
    EXPECT_EQ(loc->error, 0);
    EXPECT_EQ(gl_nl_langinfo(nullptr, 0), nullptr);
    gl_lc_unload(&loc_nomem);
    gl_lc_unload(&loc_filer);
    EXPECT_EQ(loc_nomem.error, 3);
    EXPECT_EQ(loc_filer.error, 8);
}

TEST_F(Locale, ReadsAWholeLocale)
{
    ASSERT_EQ(readWhole(wholeFile()), 0) << loc->error;
    EXPECT_EQ(gl_mb_loc_max(loc), 1);
    EXPECT_EQ(gl_mb_loc_min(loc), 1);
    EXPECT_STREQ(loc->cs_name[GL_LC_TIME - 2], "8859-1");
    EXPECT_EQ(loc->class_count, 1);
    EXPECT_STREQ(loc->classes[0].name, "full_width");
    EXPECT_EQ(loc->case_pairs[2].upper, static_cast<gl_wchar>('B'));
    EXPECT_DOUBLE_EQ(loc->case_conv_factor, 4.0);

    struct Item {
        int item;
        const char *text;
    } items[] = {{0, "%a %d %b %Y"}, {1, "Sunday"},  {8, "Sun"},       {15, "January"},  {26, "December"},
                 {35, "Jan"},        {55, ","},      {56, "."},        {57, "yes"},      {58, "no"},
                 {59, "E"},          {60, "8859-1"}, {61, "%d.%m.%iY"}, {64, "AM"},      {65, "PM"},
                 {66, "+:0:1989/01/08:+*:Heisei:H:%EC%Ey"},            {70, "zero\none"}, {71, "^[yY]"},
                 {73, "gregorian\n"}};
    for (const Item &i : items) {
        EXPECT_STREQ(gl_nl_langinfo(loc, i.item), i.text) << i.item;
        const std::string text(i.text);
        EXPECT_EQ(wide(gl_wc_nl_langinfo(loc, i.item)), std::wstring(text.begin(), text.end())) << i.item;
    }
    EXPECT_EQ(gl_nl_langinfo(loc, 27), nullptr);
    EXPECT_EQ(loc->error, 9);

    const gl_lconv *conv = gl_localeconv(loc);
    EXPECT_STREQ(conv->decimal_point, ",");
    EXPECT_STREQ(conv->grouping, "\3\2\1");
    EXPECT_STREQ(conv->mon_grouping, "\3\3");
    EXPECT_STREQ(conv->int_curr_symbol, "EUR ");
    EXPECT_STREQ(conv->positive_sign, "");
    EXPECT_EQ(conv->frac_digits, 2);
    EXPECT_EQ(conv->n_sign_posn, 1);
    EXPECT_EQ(wide(conv->currency_symbol_w), L"E");

    ASSERT_EQ(loc->era_count, 1);
    const gl_era_entry &era = loc->era_entries[0];
    EXPECT_EQ(era.era_direction, 1);
    EXPECT_EQ(era.era_offset, 0);
    EXPECT_EQ(era.start_year, 1989);
    EXPECT_EQ(era.start_month, 1);
    EXPECT_EQ(era.start_day, 8);
    EXPECT_EQ(era.end_open, 1);
    EXPECT_STREQ(era.era_name, "Heisei");
    EXPECT_STREQ(era.era_alt_name, "H");
    EXPECT_STREQ(era.era_year_format, "%EC%Ey");
    EXPECT_EQ(wide(era.era_year_format_w), L"%EC%Ey");
}

TEST_F(Locale, BuildsTheCollationNormalisationLists)
{
    ASSERT_EQ(readWhole(wholeFile()), 0) << loc->error;
    EXPECT_EQ(loc->coll_type, 1);
    EXPECT_DOUBLE_EQ(loc->coll_char_ratio, 2.0);
    ASSERT_NE(loc->coll_ignore_strings, nullptr);
    EXPECT_STREQ(loc->coll_ignore_strings[0], "-");
    EXPECT_EQ(loc->coll_ignore_strings[1], nullptr);
    ASSERT_NE(loc->coll_equiv_pairs, nullptr);
    EXPECT_STREQ(loc->coll_equiv_pairs[0].from, "a");
    EXPECT_STREQ(loc->coll_equiv_pairs[0].to, "b");
    EXPECT_EQ(loc->coll_equiv_pairs[1].from, nullptr);
    ASSERT_NE(loc->elem_candidates, nullptr);
    EXPECT_EQ(loc->elem_candidates[static_cast<int>('c')], 1);
    EXPECT_EQ(loc->elem_candidates[static_cast<int>('d')], 0);
}

// A collation of ASCII and of two-byte characters whose four lead bytes 0xa1..0xa4 share one array of
// trail bytes, so that the compressed table holds each array once for several nodes. Rows: ASCII b on
// row b; a trail byte t on row 128 + (t - 0xa1) % 94. Row 128 is ignored; the two-byte rows fall into
// classes of equal weight three rows apart; '-' is ignored and 'b' weighs like 'a'.
std::string twoByteCollate(bool compressed)
{
    const uint16_t zero = 0;
    gl_multi_table *t = _gl_create_multi(2, GL_MULTI_MARK_COMPLETE, &zero);
    for (int b = 0; b < 128; ++b) {
        const gl_multi_key k{1, {static_cast<unsigned char>(b)}};
        const auto row = static_cast<uint16_t>(b);
        _gl_insert_desc_multi(&k, &row, t);
    }
    for (int lead = 0xa1; lead <= 0xa4; ++lead) {
        for (int trail = 0xa1; trail <= 0xfe; ++trail) {
            const gl_multi_key k{2, {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)}};
            const auto row = static_cast<uint16_t>(128 + trail - 0xa1);
            _gl_insert_desc_multi(&k, &row, t);
        }
    }
    if (compressed) {
        EXPECT_EQ(_gl_compress_multi(t), 0);
    }
    std::string s = "### LC_COLLATE\nas_specified\n" + captured([&](FILE *f) { _gl_fprintf_multi(f, t, gl_multi_put_u16); });
    _gl_free_multi(t);
    const int maxRow = 128 + 93;
    s += "0 " + std::to_string(maxRow) + " 1 0 0 300\n0001";
    for (int r = 0; r <= maxRow; ++r) {
        int w = r + 10;
        if (r == 'b')
            w = 'a' + 10;
        if (r == '-' || r == 128)
            w = 1;
        if (r > 128)
            w = 200 + (r - 129) % 30;
        char hex[8];
        std::snprintf(hex, sizeof hex, " %04x", w);
        s += hex;
    }
    return s + "\n";
}

struct Lists {
    std::vector<std::string> ignored;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool operator==(const Lists &) const = default;
};

Lists listsOf(const gl_locale_obj *loc)
{
    Lists lists;
    for (char **s = loc->coll_ignore_strings; s != nullptr && *s != nullptr; ++s)
        lists.ignored.emplace_back(*s);
    for (const gl_equiv_pair *p = loc->coll_equiv_pairs; p != nullptr && p->from != nullptr; ++p)
        lists.pairs.emplace_back(p->from, p->to);
    return lists;
}

TEST_F(Locale, CompressedCollationTableGivesTheSameNormalisationLists)
{
    const auto file = [](bool compressed) {
        return header() + ctype() + twoByteCollate(compressed) + numeric() + monetary() + time() + messages();
    };
    ASSERT_EQ(readWhole(file(false)), 0) << loc->error;
    const Lists plain = listsOf(loc);
    gl_lc_unload(loc);
    ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    ASSERT_EQ(readWhole(file(true)), 0) << loc->error;
    const Lists shared = listsOf(loc);

    // '-' and the four characters on row 128; 'a' and 'b' make one pair, the 93 other two-byte rows 30
    // classes of three or four rows, each of four characters.
    EXPECT_EQ(plain.ignored, (std::vector<std::string>{"-", "\xa1\xa1", "\xa2\xa1", "\xa3\xa1", "\xa4\xa1"}));
    EXPECT_EQ(plain.pairs.size(), 1u + (93u * 4u - 30u));
    EXPECT_EQ(shared, plain);
}

// Loads each category of the file at path, one open each, into a fresh object.
void loadEachCategory(gl_locale_obj **loc, const std::string &path)
{
    gl_lc_unload(*loc);
    ASSERT_EQ(gl_create_null_locale_4(loc), 0);
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        FILE *file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(read_one_category(*loc, category, file), 0) << category << " error " << (*loc)->error;
        std::fclose(file);
    }
}

TEST_F(Locale, FileRewrittenUnderTheSameIdentityIsReadAsItIsNow)
{
    char folder[] = "/tmp/tsn_lcomarkers_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/x.lco";
    const auto write = [&](const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    write(header() + ctype() + collate() + numeric() + monetary() + time() + messages());
    loadEachCategory(&loc, path);
    EXPECT_STREQ(loc->decimal_point, ",");
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);

    // The same size and modification time, two sections swapped: where
    // the sections began before is no longer where they begin.
    write(header() + ctype() + collate() + monetary() + numeric() + time() + messages());
    const timespec times[2] = {first.st_atim, first.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    loadEachCategory(&loc, path);
    EXPECT_STREQ(loc->decimal_point, ",");
    EXPECT_STREQ(loc->currency_symbol, "E");
    EXPECT_EQ(loc->frac_digits, 2);
    EXPECT_STREQ(loc->msg3, "yes");
    std::remove(path.c_str());
    rmdir(folder);
}

// A plain file's markers are found in its mapped bytes: where the lines a stream gives would show one,
// and nowhere else, as in a stream that is read line by line; a search from a given start finds them
// wherever the stream stood.
TEST(LcoMarkers, MappedFileFindsTheMarkersTheLinesShow)
{
    const std::string longLine(GL_LCO_LINE_MAX - 1, 'x');
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"marker lines", "a\n### LC_CTYPE\nb\n### LC_NUMERIC\nc\n"},
        {"a marker cut from a long line", longLine + "### LC_NUMERIC\nc\n"},
        {"a marker inside a long line", longLine.substr(1) + "### LC_NUMERIC\nc\n### LC_NUMERIC\n"},
        {"indented, then the last line without a newline", "  ### LC_NUMERIC\n### LC_NUMERIC"},
        {"no marker", "### LC_NUMERICS\n#\n"},
        {"hashes inside lines before the marker", "x# LC\n#x### LC_NUMERIC\n### LC_NUMERIC\nc\n"},
        {"hashes off a long line's piece starts", longLine.substr(2) + "#### LC_NUMERIC\n### LC_NUMERIC\nc\n"},
    };
    char folder[] = "/tmp/tsn_lcomapped_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = std::string(folder) + "/" + std::to_string(n++);
        FILE *out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), out);
        std::fclose(out);
        // Searched from a start given while the stream stands at its end, first in the file (scanned) and
        // in a stream that is no file (read line by line), then as the streams stand (the file's markers
        // remembered by then).
        FILE *given = std::fopen(path.c_str(), "r");
        ASSERT_NE(given, nullptr);
        TextStream givenStream(c.text);
        for (FILE *f : {given, givenStream.get()}) {
            std::fseek(f, 0, SEEK_END);
            (void)std::fgetc(f);
        }
        const bool inGiven = gl::lco::findMarker(given, GL_LC_NUMERIC, GL_LCO_LINE_MAX, 0);
        EXPECT_EQ(inGiven, gl::lco::findMarker(givenStream.get(), GL_LC_NUMERIC, GL_LCO_LINE_MAX, 0));
        FILE *file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        TextStream stream(c.text);
        const bool inFile = gl::lco::findMarker(file, GL_LC_NUMERIC, GL_LCO_LINE_MAX);
        EXPECT_EQ(inFile, gl::lco::findMarker(stream.get(), GL_LC_NUMERIC, GL_LCO_LINE_MAX));
        EXPECT_EQ(inFile, inGiven);
        if (inFile) {
            EXPECT_EQ(std::ftell(file), std::ftell(stream.get()));
            EXPECT_EQ(std::ftell(file), std::ftell(given));
            EXPECT_EQ(std::ftell(file), std::ftell(givenStream.get()));
        }
        std::fclose(given);
        std::fclose(file);
        std::remove(path.c_str());
    }
    rmdir(folder);
}

TEST_F(Locale, CodePointOrderBuildsNoLists)
{
    ASSERT_EQ(readWhole(header() + ctype() + collate(1) + numeric() + monetary() + time() + messages()), 0);
    EXPECT_EQ(loc->coll_ignore_strings, nullptr);
    EXPECT_EQ(loc->coll_equiv_pairs, nullptr);
    EXPECT_EQ(loc->coll_codepoint_order, 1);
    // Without eras there are no joined strings, alternative digits or not.
    EXPECT_EQ(gl_nl_langinfo(loc, 66), nullptr);
    EXPECT_EQ(gl_nl_langinfo(loc, 70), nullptr);
}

TEST_F(Locale, ReadsTheHeaderOrRefusesIt)
{
    struct Case {
        std::string header;
        int error; // 0: read
    } cases[] = {
        {header("8859-1", 3), 0},
        {header("8859-1", 7), 0},
        {header("abcdefghijklmnopqrstu", 3), 0},         // 21 characters: the registry's longest name
        {header("abcdefghijklmnopqrstuv", 3), 11},       // 22 characters
        {header("8859-1", 3, "COMPILER_VERSION=10"), 51},
        {"FILE_TYPE=locale_objectX\nCOMPILER_VERSION=11\nN=3\n8859-1\n", 11},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nno count\n8859-1\n", 11},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=2\n8859-1\n", 11},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=999999999\n8859-1\n", 11},
        // A count beyond an int is taken as atoi takes it: cut to an int, or the longest long cut to -1.
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=4294967300\nextra\n8859-1\n", 0},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=99999999999999999999999\n8859-1\n", 11},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=0004\nextra\n8859-1\n", 0},
        {"FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nN=5\nonly one\n", 11},
    };
    for (const Case &c : cases) {
        TextStream in(c.header + "rest");
        char name[GL_CS_NAME_MAX + 1] = {};
        int status = 0;
        EXPECT_EQ(read_file_header(in.get(), name, &status), c.error == 0 ? 1 : 0) << c.header;
        EXPECT_EQ(status, c.error) << c.header;
        if (c.error == 0) {
            EXPECT_EQ(in.rest(), "rest") << c.header;
        }
    }
}

TEST(LcoTokens, ReadsStringsAndGroups)
{
    struct StringCase {
        const char *text;
        const char *value; // nullptr: status 8
    } strings[] = {{"0\n", ""}, {"3 414243\n", "ABC"}, {"3\t414243\n", nullptr}, {"-2 41\n", nullptr},
                   {"3 4142", nullptr}, {"x", nullptr}};
    for (const auto &c : strings) {
        TextStream in(c.text);
        int status = 0;
        char *s = str_readallc(in.get(), &status);
        if (c.value == nullptr) {
            EXPECT_EQ(s, nullptr) << c.text;
            EXPECT_EQ(status, 8) << c.text;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.text;
        const std::string want = std::string(c.value) + std::string(4, '\0'); // four NUL bytes end it
        EXPECT_EQ(std::string(s, want.size()), want) << c.text;
        std::free(s);
    }
    // Without memory a malformed string still says so, and a good one is read past before status 3.
    int slotError = 0;
    ASSERT_EQ(gl_setextfunc(&slotError, GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(+[](size_t) -> void * {
                                return nullptr;
                            })),
              0);
    for (const auto &c : strings) {
        TextStream in(std::string(c.text) + " \nrest");
        int status = 0;
        EXPECT_EQ(str_readallc(in.get(), &status), nullptr) << c.text;
        EXPECT_EQ(status, c.value == nullptr ? 8 : 3) << c.text;
        if (c.value != nullptr) {
            EXPECT_EQ(in.rest(), "rest") << c.text;
        }
    }
    ASSERT_EQ(gl_setextfunc(&slotError, GL_EXT_MALLOC, nullptr), 0);
    int values[16] = {};
    int status = 0;
    TextStream three("3 3 2 1\n");
    EXPECT_EQ(read_group(three.get(), values, &status), 0);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[3], 1);
    TextStream sixteen("16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    EXPECT_EQ(read_group(sixteen.get(), values, &status), -1);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(values[0], 15);
}

int charsThroughTheHook = 0;
int countingReader(FILE *stream)
{
    ++charsThroughTheHook;
    return fgetc_unlocked(stream);
}

// A run of numbers reads straight from the stream only while no replaced reader would see its characters:
// a routine that was not declared plain is called for every one of them.
TEST(LcoTokens, ARunOfNumbersGoesThroughAReplacedReader)
{
    const gl_ext_func before = _gl_get_ext_funcptr(GL_EXT_FGETC);
    for (const bool replaced : {false, true}) {
        _gl_set_ext_funcptr(GL_EXT_FGETC, replaced ? reinterpret_cast<gl_ext_func>(countingReader) : nullptr);
        charsThroughTheHook = 0;
        TextStream in("00000041 \n0000ff61 0000004g");
        gl::lco::FileChars chars = gl::lco::FileChars::forRun(in.get());
        gl_wchar upper = 0, lower = 0, bad = 0;
        EXPECT_TRUE(gl::lco::readWideChar(chars, &upper));
        EXPECT_TRUE(gl::lco::readWideChar(chars, &lower));
        EXPECT_FALSE(gl::lco::readWideChar(chars, &bad));
        EXPECT_EQ(upper, 0x41u);
        EXPECT_EQ(lower, 0xff61u);
        EXPECT_EQ(charsThroughTheHook, replaced ? 8 + 10 + 9 : 0);
    }
    _gl_set_ext_funcptr(GL_EXT_FGETC, before);
}

// What a run of hexadecimal tokens of n digits reads from a text, token by token (the value, or "fail"
// at the first failure), and what is left unread after it; bufferSize > 0 gives the stream a buffer that
// small, so tokens lie across its refills.
std::string tokensRead(const std::string &text, int n, bool plain, size_t bufferSize)
{
    TextStream in(text);
    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
    if (bufferSize > 0)
        std::setvbuf(in.get(), buffer.data(), _IOFBF, bufferSize);
    gl::lco::FileChars chars = plain ? gl::lco::FileChars::forRun(in.get()) : gl::lco::FileChars(in.get());
    std::string read;
    for (;;) {
        unsigned value = 0;
        if (!gl::lco::readHexAfterSpace(chars, n, &value)) {
            read += "fail";
            break;
        }
        read += std::to_string(value) + ",";
    }
    return read + "|" + in.rest();
}

// What a run of numbers, or of strings, reads from a text (each value, or "fail" and the status at the
// first failure) and what is left unread after it, through the default reader (numbers and string bytes
// taken from the stream's buffer where they lie whole) or a replaced one (character by character).
std::string numbersOrStringsRead(const std::string &text, bool strings, bool plain, size_t bufferSize)
{
    const gl_ext_func before = _gl_get_ext_funcptr(GL_EXT_FGETC);
    if (!plain)
        _gl_set_ext_funcptr(GL_EXT_FGETC, reinterpret_cast<gl_ext_func>(countingReader));
    TextStream in(text);
    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
    if (bufferSize > 0)
        std::setvbuf(in.get(), buffer.data(), _IOFBF, bufferSize);
    std::string read;
    for (;;) {
        if (strings) {
            int status = 0;
            char *s = gl::lco::readString(in.get(), &status);
            if (s == nullptr) {
                read += "fail " + std::to_string(status);
                break;
            }
            // Where the stream stands after the string and its white space counts as much as its bytes.
            read += std::string(s) + "@" + std::to_string(std::ftell(in.get())) + ",";
            std::free(s);
            continue;
        }
        int value = 0;
        if (!gl::lco::readInt(in.get(), &value)) {
            read += "fail";
            break;
        }
        read += std::to_string(value) + ",";
    }
    _gl_set_ext_funcptr(GL_EXT_FGETC, before);
    return read + "|" + in.rest();
}

// Numbers and strings taken from the stream's buffer read exactly as the characters one by one do: the
// same values, the same failure, the same bytes left, wherever the buffer's refills fall.
TEST(LcoTokens, NumbersAndStringsFromTheBufferReadAsCharacterByCharacter)
{
    std::mt19937 random(54);
    std::string mixedNumbers;
    const char numberPieces[][4] = {" ", "\n", "\t", "-", "+", "0", "7", "9", "x", "--", "12"};
    for (int i = 0; i < 600; ++i)
        mixedNumbers += numberPieces[random() % (sizeof numberPieces / sizeof numberPieces[0])];
    std::string mixedStrings;
    const char stringPieces[][8] = {"3 ", "0", "1 ", "\n", " ", "41", "4a", "Ff", "g1", "-1 ", "2\t", "7f"};
    for (int i = 0; i < 600; ++i)
        mixedStrings += stringPieces[random() % (sizeof stringPieces / sizeof stringPieces[0])];
    const struct {
        const char *name;
        bool strings;
        std::string text;
    } cases[] = {
        {"numbers", false, "0 12 -34 +56\n\t789012345 1234567890 99999999999 -2147483648 7"},
        {"a sign alone", false, "12 - 3"},
        {"a number at the end", false, "12 345"},
        {"no number", false, "  x"},
        {"random numbers, signs and others", false, mixedNumbers},
        {"strings", true, "3 414243\n0\n2 4a4B \t1 7f\n"},
        {"strings between every kind of blank", true, "1 41 \r\v\f\t\n2 4243\v \x80 1 41"},
        {"a bad digit inside", true, "3 41g243\n"},
        {"cut short", true, "3 4142"},
        {"no blank before the bytes", true, "3\t414243\n"},
        {"random lengths and digits", true, mixedStrings},
    };
    for (const auto &c : cases) {
        for (size_t bufferSize : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{9}, size_t{17}, size_t{64}}) {
            SCOPED_TRACE(std::string(c.name) + " buffer=" + std::to_string(bufferSize));
            EXPECT_EQ(numbersOrStringsRead(c.text, c.strings, true, bufferSize),
                      numbersOrStringsRead(c.text, c.strings, false, bufferSize));
        }
    }
}

// Tokens taken from the stream's buffer read exactly as the characters one by one do: the same values, the
// same failure, the same bytes left, wherever the buffer's refills fall.
TEST(LcoTokens, TokensFromTheBufferReadAsCharacterByCharacter)
{
    std::string mixed;
    std::mt19937 random(54);
    const char pieces[][4] = {" ", "\n", "\t", "\r", "\v", "\f", "0", "9", "a", "F", "g", "x", "-"};
    for (int i = 0; i < 400; ++i)
        mixed += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    // Runs of digits of either case broken by the bytes just outside their ranges, and bytes above 0x7F.
    std::string nearDigits;
    const std::string digitsAndNeighbours = "0123456789abcdefABCDEF/:@G`g\x80\xb0\xc1\xe6\xff ";
    for (int i = 0; i < 2000; ++i)
        nearDigits += random() % 4 != 0 ? digitsAndNeighbours[random() % 22] : digitsAndNeighbours[random() % digitsAndNeighbours.size()];
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"digits among their neighbours", nearDigits},
        {"case pairs", "00000041 00000061\n0000ff21 0000FF41\n\t 0001d400\v\f0001D41a\r\n"},
        {"a bad digit inside", "00000041 0000g061 00000042"},
        {"cut short at the end", "00000041 000000"},
        {"blanks to the end", "00000041 \n \t "},
        {"nothing", ""},
        {"a digit run longer than a token", "0123456789abcdefABCDEF0123"},
        {"random blanks, digits and others", mixed},
    };
    for (const auto &c : cases) {
        for (int n : {1, 4, 8}) {
            for (size_t bufferSize : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{9}, size_t{17}, size_t{64}}) {
                SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n) + " buffer=" + std::to_string(bufferSize));
                EXPECT_EQ(tokensRead(c.text, n, true, bufferSize), tokensRead(c.text, n, false, bufferSize));
            }
        }
    }
    EXPECT_EQ(tokensRead("00000041 \n0000ff61 0000004g", 8, true, 0), "65,65377,fail|");
}

TEST_F(Locale, ReadsTheCaseFactorFromTheLineRest)
{
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype(" 2.5\n")), 0);
    EXPECT_DOUBLE_EQ(loc->case_conv_factor, 2.5);
    for (const char *rest : {" 0.5\n", " nan\n", " inf\n", " -3\n", " 1e300\n", " x\n"}) {
        gl_free_category(loc, GL_LC_CTYPE);
        gl_make_null_category(loc, GL_LC_CTYPE);
        EXPECT_NE(readOne(GL_LC_CTYPE, header() + ctype(rest)), 0) << rest;
        EXPECT_EQ(*_gl_ext_errno(loc), 11) << rest;
    }
}

TEST_F(Locale, SelectsThaiCollationOrRefusesAnUnknownType)
{
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype()), 0);
    EXPECT_EQ(readOne(GL_LC_COLLATE, header() + "### LC_COLLATE\nthai_smo\n"), 0);
    EXPECT_EQ(loc->coll_type, 2);
    gl_free_category(loc, GL_LC_COLLATE);
    gl_make_null_category(loc, GL_LC_COLLATE);
    EXPECT_NE(readOne(GL_LC_COLLATE, header() + "### LC_COLLATE\nsomething\n"), 0);
    EXPECT_EQ(loc->coll_type, 0);
}

// Counts and indexes out of the format's range fail cleanly instead of writing past the tables.
TEST_F(Locale, RefusesCollationCountsBeyondTheirLimits)
{
    const std::string table = singleByteTable([](int b) -> uint16_t { return static_cast<uint16_t>(b); });
    struct Case {
        std::string body;
        int error;
    } cases[] = {
        {"0 255 9 0 0 1\n000100010001000100010001000100010001\n", 11},  // nine passes
        {"0 70000 1 0 0 1\n0001\n", 11},                                // rows beyond 16 bits
        {"0 255 0 0 0 1\n", 11},                                        // no passes
        {"0 255 1 0 0 1\n0003\n", 11},                                  // neither forward nor backward
        {"0 255 2 0 0 1\n00010000\n", 11},
        {"0 255 1 0 -1 1\n0001\n", 11},
        {"0 10 1 0 0 1\n0001\n", 11},                                   // table rows beyond max_row
        {"0 255 1 0 1 1\n0001 1 00000061\n 4005\n", 11},                // expansion index beyond the count
        {"0 255 1 1 0 1\n0001 1 0100 00000061\n", 11},                  // element row beyond max_row
        {"0 255 1 1 0 1\n0001 0 0001\n", 11},                           // element of no characters
    };
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype()), 0);
    for (const Case &c : cases) {
        gl_free_category(loc, GL_LC_COLLATE);
        gl_make_null_category(loc, GL_LC_COLLATE);
        loc->error = 0;
        EXPECT_NE(readOne(GL_LC_COLLATE, header() + "### LC_COLLATE\nas_specified\n" + table + c.body), 0) << c.body;
        EXPECT_EQ(loc->error, c.error) << c.body;
    }
}

TEST_F(Locale, ParsesErasOrRefusesThem)
{
    struct Case {
        const char *era;
        int error;
    } cases[] = {
        {"+:0:1989/01/08:+*:Heisei:H:%EC", 0},
        {"-:1:-660/02/11:1989/01/07:Old:O:%Ey", 0},
        {"x:0:1989/01/08:+*:Heisei:H:%EC", 49},
        {"+:0:1989/01/08:-1/01/01:A:B:C", 49},          // an end date cannot start with '-'
        {"+:0:99999999999/01/08:+*:A:B:C", 49},         // a year beyond the bounded digits
        {"+:0:1989-01-08:+*:A:B:C", 49},
        {"+:0:1989/01/08:+*:NoMoreColons", 3},
    };
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype()), 0);
    for (const Case &c : cases) {
        gl_free_category(loc, GL_LC_TIME);
        gl_make_null_category(loc, GL_LC_TIME);
        loc->error = 0;
        const int rc = readOne(GL_LC_TIME, header() + time({c.era}));
        EXPECT_EQ(rc != 0, c.error != 0) << c.era;
        EXPECT_EQ(loc->error, c.error) << c.era;
    }
    EXPECT_EQ(loc->era_entries, nullptr);
}

// A time section that breaks off fails with error 3 and keeps the strings read before the break in their
// fields (a list with its members so far, alternative digits not at all); freeing the category then
// releases them, and a later good section reads whole.
TEST_F(Locale, KeepsTheTimeStringsReadBeforeABreak)
{
    const auto cut = [](const std::string &from, const std::string &to) {
        std::string text = time();
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        std::string section;
        int days;           // day names read
        int abmonths;       // abmon_count, and of them read
        int abmonthsRead;
        bool months;
        const char *eraTime;
    } cases[] = {
        {cut(str("Tuesday"), "7 54zz"), 2, 0, 0, false, nullptr},            // a bad digit in a name
        {cut(str("Mar"), "3 4d61"), 7, 12, 2, false, nullptr},               // a list member cut short
        {cut("12\n" + str("January"), "999\n" + str("January")), 7, 12, 12, false, nullptr}, // a count beyond the limit
        {cut(str("one"), "3"), 7, 12, 12, true, "%H"},                       // the last digit without its blank
    };
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype()), 0);
    for (const Case &c : cases) {
        gl_free_category(loc, GL_LC_TIME);
        gl_make_null_category(loc, GL_LC_TIME);
        loc->error = 0;
        EXPECT_NE(readOne(GL_LC_TIME, header() + c.section), 0) << c.section;
        EXPECT_EQ(loc->error, 3) << c.section;
        EXPECT_STREQ(loc->abday[6], "Sat") << c.section;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(loc->day[i] != nullptr, i < c.days) << c.section << " day " << i;
        ASSERT_EQ(loc->abmon_count, c.abmonths) << c.section;
        for (int i = 0; i < c.abmonths; ++i)
            EXPECT_EQ(loc->abmon[i] != nullptr, i < c.abmonthsRead) << c.section << " abmon " << i;
        EXPECT_EQ(loc->mon != nullptr, c.months) << c.section;
        EXPECT_EQ(loc->alt_digits, nullptr) << c.section;
        EXPECT_EQ(loc->alt_digit_count, 0) << c.section;
        if (c.eraTime != nullptr)
            EXPECT_STREQ(loc->era_t_fmt, c.eraTime) << c.section;
        else
            EXPECT_EQ(loc->era_t_fmt, nullptr) << c.section;
    }
    gl_free_category(loc, GL_LC_TIME);
    gl_make_null_category(loc, GL_LC_TIME);
    ASSERT_EQ(readOne(GL_LC_TIME, header() + time()), 0);
    EXPECT_STREQ(loc->mon[11], "December");
    EXPECT_STREQ(loc->alt_digits[1], "one");
    EXPECT_STREQ(loc->t_fmt_ampm, "%I:%M:%S %p");
}

TEST_F(Locale, RefusesACategoryOfAnotherCodeSetOrWithoutCtype)
{
    EXPECT_NE(readOne(GL_LC_TIME, header() + time()), 0);
    EXPECT_EQ(loc->error, 57);
    EXPECT_STREQ(loc->abday[0], "Sun"); // the section itself was read
    ASSERT_EQ(readOne(GL_LC_CTYPE, header() + ctype()), 0);
    EXPECT_NE(readOne(GL_LC_NUMERIC, header("utf8") + numeric()), 0);
    EXPECT_EQ(loc->error, 58);
    EXPECT_EQ(loc->decimal_point, nullptr);
    gl_free_category(loc, GL_LC_TIME);
    gl_make_null_category(loc, GL_LC_TIME);
    EXPECT_NE(readOne(GL_LC_TIME, header() + time({}, "julian\n")), 0);
    EXPECT_EQ(loc->error, 50);
    EXPECT_NE(readOne(GL_LC_MONETARY, header() + "### LC_NUMERIC\n"), 0);
    EXPECT_EQ(loc->error, 11);
}

// Every cut of a good file fails with an error and reads nothing past its end.
TEST(LcoTruncated, EveryPrefixFailsCleanly)
{
    int status = 0;
    gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
    const std::string whole = wholeFile();
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        gl_locale_obj *loc = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
        TextStream in(whole.substr(0, cut));
        EXPECT_EQ(read_locale_file(in.get(), loc), 1) << cut;
        // A cut collation type line is an unknown type, which fails without an error number.
        EXPECT_TRUE(loc->error != 0 || loc->coll_type == 0) << cut;
        gl_lc_unload(loc);
    }
    gl_free_registry_cache();
}

} // namespace
