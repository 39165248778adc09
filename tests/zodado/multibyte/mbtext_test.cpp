// Multibyte navigation, lengths, widths, conversions and character streams on generated locales
// (EUC-JP and ISO 8859-1) and on a small code set whose shortest character has two bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"
#include "zodado/services/libsvc.h"

namespace {

// Hands back a reference, so that a test can clear the locale's error number as well as read it.
int &errorOf(gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

// Gives nullptr when the null locale cannot be made. The result of gl_setlocale_4 goes straight to
// gl_destroystring, so a file that does not load is not reported here; the checks in SetUp look at
// what the locale holds.
gl_locale_obj *loaded(const char *file)
{
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return nullptr;
    gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, file));
    return loc;
}

// A code set of two-byte characters only: 00 00 (NUL), 00 0A (newline), 00 41 ('A') and 30 42.
gl_locale_obj *twoByteLocale()
{
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return nullptr;
    // The table that came with the null locale goes first, since the next assignment overwrites
    // the one pointer to it.
    _gl_free_multi(loc->ctype_multi);
    const uint16_t none = 0;
    loc->ctype_multi = _gl_create_multi(2, 0, &none);
    const struct {
        unsigned char a, b;
        uint16_t mask;
    } keys[] = {{0, 0, GL_CLASS_CNTRL},
                {0, 0x0A, GL_CLASS_CNTRL | GL_CLASS_SPACE},
                {0, 0x41, GL_CLASS_UPPER | GL_CLASS_ALPHA | GL_CLASS_PRINT | GL_CLASS_GRAPH},
                {0x30, 0x42, GL_CLASS_ALPHA | GL_CLASS_PRINT | GL_CLASS_GRAPH}};
    for (const auto &k : keys) {
        // The length, 2, then the bytes; the last two places lie beyond a two-byte character and
        // stay zero.
        gl_multi_key key{2, {k.a, k.b, 0, 0}};
        _gl_insert_desc_multi(&key, &k.mask, loc->ctype_multi);
    }
    std::strcpy(loc->cs_name[0], "two");
    // Comes after the table and the name are replaced, so the call sees the two-byte set and not
    // the table freed above.
    set_function_pointers(loc);
    return loc;
}

// Holds three locales made once for the whole suite and shared by its tests. Their error numbers
// carry over from call to call and from test to test, so a number is worth comparing only after
// the call that sets it, or after it was cleared.
class MultibyteText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        eucjp = loaded("ja_jp/e007.lco");
        latin = loaded("en_us/0333.lco");
        two = twoByteLocale();
    }
    static void TearDownTestSuite()
    {
        gl_lc_unload(eucjp);
        gl_lc_unload(latin);
        gl_lc_unload(two);
    }
    void SetUp() override
    {
        ASSERT_NE(eucjp, nullptr);
        // The numbers the tests count on: three bytes for the last character of kText, one byte
        // per character in latin, and a two-byte terminator in two. A failed assertion here keeps
        // the test's body from running.
        ASSERT_EQ(gl_mb_loc_max(eucjp), 3);
        ASSERT_EQ(latin->single_byte, 1);
        ASSERT_EQ(gl_mb_loc_min(two), 2);
    }
    static gl_locale_obj *eucjp;
    static gl_locale_obj *latin;
    static gl_locale_obj *two;
};
gl_locale_obj *MultibyteText::eucjp = nullptr;
gl_locale_obj *MultibyteText::latin = nullptr;
gl_locale_obj *MultibyteText::two = nullptr;

// EUC-JP (where 0xFF is no character): "a", hiragana A (2 bytes, two columns), half-width katakana A (2 bytes, one column), a JIS X 0212
// character (3 bytes).
const char kText[] = "a\xA4\xA2\x8E\xB1\x8F\xB0\xA1";

TEST_F(MultibyteText, TerminatorFollowsTheShortestCharacter)
{
    // The first byte is zero, but 00 41 is a character, so there is no terminator; the next line
    // needs both bytes zero and gets the terminator's length.
    EXPECT_EQ(gl_ismbsterm(two, "\0A"), 0);
    EXPECT_EQ(gl_ismbsterm(two, "\0\0"), 2);
    EXPECT_EQ(gl_ismbsterm(eucjp, ""), 1);
    // Filled with 'x' so that the bytes written can be told from those left alone: two zeros, then
    // the third byte unchanged.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(gl_mbsterm(two, buffer), 2);
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(buffer[2], 'x');
}

TEST_F(MultibyteText, SteppingForwardAndBack)
{
    const char *p = kText;
    // Lengths of the four characters of kText, so the steps end at offsets 1, 3, 5 and 8. Each
    // step is undone from its end, which must lead back to where it began.
    for (int length : {1, 2, 2, 3}) {
        const char *next = gl_full_mbsnext(eucjp, p);
        // Fatal, because the step back below starts from next and the loop goes on from it.
        ASSERT_EQ(next, p + length);
        EXPECT_EQ(gl_full_mbsprev(eucjp, kText, next), p);
        p = next;
    }
    struct Case {
        const char *text;
        // Bytes that may be looked at. A4 A2 is whole but is cut at 1 or 0, while A4 41 has both
        // its bytes within the limit and fails because 41 cannot follow A4.
        int limit;
        int error;
    } cut[] = {{"\xA4\xA2", 1, GL_ERR_CHAR_CUT}, {"\xA4\xA2", 0, GL_ERR_CHAR_CUT}, {"\x8F\xB0\xA1", 2, GL_ERR_CHAR_CUT},
               {"\xA4\x41", 2, GL_ERR_INVALID_CHAR}, {"\xFF", 1, GL_ERR_INVALID_CHAR}};
    for (const auto &c : cut) {
        // Cleared so that no row passes on the number the row before it left; the first three
        // expect the same one.
        errorOf(eucjp) = 0;
        EXPECT_EQ(_tsn_gl_full_mbsnext(eucjp, c.text, c.limit), nullptr) << c.limit;
        EXPECT_EQ(errorOf(eucjp), c.error) << c.limit;
    }
    EXPECT_EQ(gl_full_mbsprev(eucjp, kText, kText), nullptr);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_NOT_AFTER_START);
    // Between these two places lies just A4, the first byte of a two-byte character, so no
    // character ends at offset 2.
    EXPECT_EQ(gl_full_mbsprev(eucjp, kText + 1, kText + 2), nullptr);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    const char abc[] = "abc";
    EXPECT_EQ(gl_full_mbsprev(latin, abc, abc + 2), abc + 1);
}

TEST_F(MultibyteText, CharacterOffset)
{
    int length = 0;
    EXPECT_EQ(gl_full_charoffset(eucjp, kText, kText, &length), 0);
    EXPECT_EQ(length, 1);
    // Offset 6 is the second byte of the character 8F B0 A1 that starts at 5, hence 1, and the
    // length is that of the whole character.
    EXPECT_EQ(gl_full_charoffset(eucjp, kText, kText + 6, &length), 1);
    EXPECT_EQ(length, 3);
    // A place before the start fails and sets the length to 0, replacing the 3 left by the call
    // above.
    EXPECT_EQ(gl_full_charoffset(eucjp, kText + 1, kText, &length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(gl_full_charoffset(eucjp, kText, kText + sizeof kText, &length), -1); // beyond the terminator
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    const char invalid[] = "\xFFx";
    EXPECT_EQ(gl_full_charoffset(eucjp, invalid, invalid + 1, &length), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
}

TEST_F(MultibyteText, LengthsWithoutTrailingBlanks)
{
    EXPECT_EQ(gl_mbsntslen(latin, "ab  "), 2);
    EXPECT_EQ(gl_mbsntslen(latin, "   "), 0);
    EXPECT_EQ(gl_mbsntslen(latin, "ab \t"), 4); // tab is a control character
    // Bytes 2 + 1 + 1 + 2: the blank inside the text counts, the two at its end do not. The same
    // text is four characters on the next line.
    EXPECT_EQ(gl_mbsntsbytes(eucjp, "\xA4\xA2 a\xA4\xA2  "), 6);
    EXPECT_EQ(gl_mbsntslen(eucjp, "\xA4\xA2 a\xA4\xA2  "), 4);
    EXPECT_EQ(_tsn_gl_mbsntslen(latin, "ab\0c ", 5), 4); // a NUL inside the bytes is a character
    EXPECT_EQ(_tsn_gl_mbsntsbytes(latin, "ab  ", 0), 0);
    EXPECT_EQ(_tsn_gl_mbsntslen(eucjp, "a\xA4", 2), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    // A negative count other than -1 is refused; -1 itself, used below with the wide text, means
    // up to the terminator.
    EXPECT_EQ(_tsn_gl_mbsntslen(latin, "ab", -2), -1);
    EXPECT_EQ(errorOf(latin), 9);
    const gl_wchar wide[] = {'a', 'b', ' ', '\t', 0};
    EXPECT_EQ(_tsn_gl_wcsntslen(latin, wide, -1), 4);
    EXPECT_EQ(gl_wcsntslen(latin, wide), 4);
    // Three characters leave the tab out, so the blank is now last and is dropped: 2 instead of 4.
    EXPECT_EQ(_tsn_gl_wcsntslen(latin, wide, 3), 2);
    EXPECT_EQ(gl_mbsntslen(latin, nullptr), -1);
    EXPECT_EQ(errorOf(latin), GL_ERR_NULL_ARG);
}

TEST_F(MultibyteText, DisplayWidths)
{
    EXPECT_EQ(gl_wcwidth(eucjp, 0xA4A2), 2);
    EXPECT_EQ(gl_wcwidth(eucjp, 'a'), 1);
    EXPECT_EQ(gl_wcwidth(eucjp, 0), 0);
    EXPECT_EQ(gl_wcwidth(eucjp, '\n'), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    EXPECT_EQ(gl_mbwidth(latin, "\x01"), 1); // a single-byte control character is one column
    EXPECT_EQ(gl_mbwidth(eucjp, ""), 0);
    EXPECT_EQ(gl_mbswidth(eucjp, kText, 100), 1 + 2 + 1 + 2);
    // The limit counts characters, not bytes: 'a' and the two-column hiragana make 3. Here -1 is
    // an error, unlike in the length functions above.
    EXPECT_EQ(gl_mbswidth(eucjp, kText, 2), 3);
    EXPECT_EQ(gl_mbswidth(eucjp, kText, -1), -1);
    EXPECT_EQ(errorOf(eucjp), 4);
    // The end lies inside the hiragana, which starts at offset 1, so its two columns are added to
    // the one of 'a'.
    EXPECT_EQ(gl_mbspwidth(eucjp, kText, kText + 2), 3); // the character that starts before the end counts
    EXPECT_EQ(gl_mbspwidth(eucjp, kText, kText), 0);
    EXPECT_EQ(gl_mbspwidth(eucjp, kText + 1, kText), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_NOT_AFTER_START);
    EXPECT_EQ(gl_mbswidth(eucjp, "a\xFF", 5), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
    const gl_wchar wide[] = {'a', 0xA4A2, 0, 'b'};
    // The zero ends the count before the limit of 4 does, so 'b' adds nothing: 1 + 2.
    EXPECT_EQ(gl_wcswidth(eucjp, wide, 4), 3);
    EXPECT_EQ(gl_wcspwidth(eucjp, wide, wide + 1), 1);
    const gl_wchar control[] = {'a', 1};
    // One character without a width makes the whole result -1, though 'a' before it has one.
    EXPECT_EQ(gl_wcswidth(eucjp, control, 2), -1);
    EXPECT_EQ(gl_wcwidth(latin, 300), -1); // beyond a single-byte code set
}

TEST_F(MultibyteText, MeasuringAndConvertingCharacters)
{
    // The two functions differ on NUL: this one gives 0, the next gives the terminator's two
    // bytes.
    EXPECT_EQ(gl_full_mblen(two, "\0\0", 2), 0);
    EXPECT_EQ(_tsn_gl_full_mblen(two, "\0\0", 2), 2);
    EXPECT_EQ(gl_full_mblen(eucjp, "\xA4\xA2", 1), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    gl_wchar wc = 7;
    EXPECT_EQ(_tsn_gl_full_mbtowc(eucjp, &wc, "", -1), -1);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    EXPECT_EQ(_tsn_gl_full_mbtowc(eucjp, &wc, "\x8F\xB0\xA1z", -1), 3);
    // The bytes are packed with the first one highest, and the 'z' after them is not taken in.
    EXPECT_EQ(wc, 0x8FB0A1u);
    EXPECT_EQ(gl_full_mbtowc(eucjp, &wc, "a", 0), -1);

    char out[4] = {};
    // The value 0x41 fits in one byte but goes out as 00 41, since no character here is shorter
    // than two bytes. The string compared below needs its explicit length because of that zero.
    EXPECT_EQ(gl_full_wctomb(two, out, 0x41), 2);
    EXPECT_EQ(std::string(out, 2), std::string("\0A", 2));
    EXPECT_EQ(gl_full_wctomb(two, out, 0x42), -1); // 00 42 is no character there
    EXPECT_EQ(errorOf(two), GL_ERR_INVALID_CHAR);
    EXPECT_EQ(gl_full_wctomb(eucjp, out, 0x8FB0A1), 3);
    EXPECT_EQ(gl_wclen(eucjp, 0xA4A2), 2);
    // In the single-byte locale the length is 1 even for a value that no single byte can hold.
    EXPECT_EQ(gl_wclen(latin, 0xA4A2), 1);
}

TEST_F(MultibyteText, ConvertingStrings)
{
    gl_wchar wide[8];
    // The count leaves out the terminator, which is still stored, as wide[4] shows.
    EXPECT_EQ(_gl_im_mbstowcs(eucjp, wide, kText, 8), 4);
    EXPECT_EQ(wide[1], 0xA4A2u);
    EXPECT_EQ(wide[4], 0u);
    // The limit of 3 is in bytes and the 8 in wide characters: 'a' and A4 A2 fill the three bytes
    // exactly, while 2 would end inside the second character.
    EXPECT_EQ(_tsn_gl_im_mbfstowcfs(eucjp, wide, kText, 3, 8), 2);
    EXPECT_EQ(_tsn_gl_im_mbfstowcfs(eucjp, wide, kText, 2, 8), -1); // cut inside a character
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
    EXPECT_EQ(_tsn_gl_im_mbfstowcfs(eucjp, wide, kText, -1, 0), 0);
    EXPECT_EQ(_tsn_gl_is_mbfstowcfs(latin, wide, "ab", -1, 8), 2);
    EXPECT_EQ(_tsn_gl_is_mbfstowcfs(latin, wide, "abcdef", -1, 3), 3);
    // One byte is converted and the 'z' stays out; E9 must come out as 0xE9, not sign-extended.
    EXPECT_EQ(_tsn_gl_is_mbfstowcfs(latin, wide, "\xE9z", 1, 8), 1);
    EXPECT_EQ(wide[0], 0xE9u);

    char bytes[16];
    const gl_wchar latinWide[] = {'a', 300, 0};
    // This conversion refuses 300, but with a count of 1 on the line after the next it stops
    // before reaching it.
    EXPECT_EQ(_tsn_gl_is_wcstombs(latin, bytes, latinWide, -1, 16), -1);
    EXPECT_EQ(errorOf(latin), GL_ERR_INVALID_CHAR);
    EXPECT_EQ(_tsn_gl_is_wcstombs(latin, bytes, latinWide, 1, 16), 1);
    // 300 would take two bytes, so it does not fit after 'a' in two; in three it goes out as one byte.
    EXPECT_EQ(_tsn_gl_full_wcstombs(latin, bytes, latinWide, -1, 2), 1);
    EXPECT_EQ(_tsn_gl_full_wcstombs(latin, bytes, latinWide, -1, 3), 2);
    // 300 is 0x12C, and its low byte 2C is what goes out.
    EXPECT_EQ(std::string(bytes, 3), std::string("a\x2C\0", 3));
    const gl_wchar eucWide[] = {'a', 0xA4A2, 0x8FB0A1, 0};
    // Filled with 'x' so that the comparison as a terminated string holds only if the call wrote
    // the terminator after its six bytes.
    std::memset(bytes, 'x', sizeof bytes);
    EXPECT_EQ(gl_full_wcstombs(eucjp, bytes, eucWide, 16), 6);
    EXPECT_EQ(std::string(bytes), std::string("a\xA4\xA2\x8F\xB0\xA1"));
    EXPECT_EQ(_tsn_gl_full_wcstombs(eucjp, bytes, eucWide + 1, -1, 1), 0); // the first does not fit
    EXPECT_EQ(_tsn_gl_full_wcstombs(eucjp, bytes, eucWide, 2, 2), 1);      // whole characters only
}

TEST_F(MultibyteText, StringLengths)
{
    const gl_wchar empty[] = {0};
    // An empty wide string still counts its terminator, one gl_wchar of four bytes.
    EXPECT_EQ(gl_wcsbytes(empty), 4);
    EXPECT_EQ(_gl_im_mbslen(eucjp, kText), 4);
    EXPECT_EQ(_tsn_gl_im_mbfslen(eucjp, kText, -1), 4);
    EXPECT_EQ(_tsn_gl_im_mbfslen(eucjp, "ab\xA4", 3), -1); // the last character would end beyond
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
    EXPECT_EQ(_tsn_gl_im_mbfslen(eucjp, kText, 0), 0);
    // Eight bytes of text and one of terminator; in the two-byte set below it is 2 + 2.
    EXPECT_EQ(gl_mbsbytes(eucjp, kText), 9);
    EXPECT_EQ(gl_mbsbytes(two, "\0A\0\0"), 4);
    // Failure is 0, which no valid text gives, since its terminator is counted.
    EXPECT_EQ(gl_mbsbytes(eucjp, "a\xFF"), 0);
    EXPECT_EQ(gl_mbsbytes(eucjp, nullptr), 0);
}

// A stream over a string, or a scratch file for writing.
FILE *streamOf(const std::string &bytes)
{
    FILE *f = std::tmpfile();
    // Written by size, so that zero bytes inside the text reach the file. The rewind then lets the
    // same stream be read from its start.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Reads the stream from its start to its end and leaves it there, so a test can go on writing
// after it.
std::string contentOf(FILE *f)
{
    std::rewind(f);
    std::string out;
    // c is an int so that a byte FF is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<char>(c));
    return out;
}

// In the code set whose shortest character has two bytes, the counted search of a terminated text
// ends at the first zero byte that starts a character; the terminated search goes on to the
// terminator itself.
TEST_F(MultibyteText, CountedSearchOfATerminatedTextEndsAtAZeroByte)
{
    const char text[] = "\x30\x42\x00\x41\x30\x42\x00"; // with the array's own zero: a terminator
    const char ch[] = "\x30\x42";
    EXPECT_EQ(_tsn_gl_mbschr(two, text, -1, ch, 2), text);
    EXPECT_EQ(_tsn_gl_mbsrchr(two, text, -1, ch, 2), text);
    // The search starts at 00 41, whose first byte is zero, so it ends at once and misses the
    // match at offset 4.
    EXPECT_EQ(_tsn_gl_mbschr(two, text + 2, -1, ch, 2), nullptr);
    // Nothing here clears the number, though another test leaves an error in the same locale, so
    // the search itself has to set it to 0.
    EXPECT_EQ(errorOf(two), 0);
    EXPECT_EQ(gl_full_mbsrchr(two, text, ch), text + 4);
}

TEST_F(MultibyteText, ReadingLines)
{
    char line[16];
    struct Case {
        std::string input;
        // The size includes the terminator: "ab\n" needs 4, and 3 gives error 14. Input that ends
        // before a newline gives 16, even when it also cuts a character.
        int size;
        int error; // 0: the line is read
    } cases[] = {{"a\xA4\xA2\n", 16, 0}, {"ab", 16, 16}, {"ab\n", 3, 14}, {"ab\n", 4, 0}, {"a\xA4", 16, 16},
                 {"a\xFF\n", 16, 1}};
    for (const auto &c : cases) {
        FILE *f = streamOf(c.input);
        errorOf(eucjp) = 0;
        char *result = gl_fgetmbs(eucjp, line, c.size, f);
        EXPECT_EQ(result == nullptr ? errorOf(eucjp) : 0, c.error) << c.input;
        if (c.error == 0) {
            EXPECT_EQ(std::string(line), c.input);
        }
        std::fclose(f);
    }
    FILE *f = streamOf(std::string("\0A\0\n", 4));
    // Six bytes are just enough: two characters of two bytes, the second being the newline, and a
    // two-byte terminator.
    EXPECT_NE(gl_fgetmbs(two, line, 6, f), nullptr);
    EXPECT_EQ(std::string(line, 6), std::string("\0A\0\n\0\0", 6));
    std::fclose(f);

    gl_wchar wide[8];
    f = streamOf("a\xA4\xA2\nrest");
    ASSERT_NE(gl_fgetwcs(eucjp, wide, 8, f), nullptr);
    EXPECT_EQ(wide[1], 0xA4A2u);
    EXPECT_EQ(wide[2], static_cast<gl_wchar>('\n'));
    EXPECT_EQ(wide[3], 0u);
    EXPECT_EQ(gl_fgetwcs(eucjp, wide, 8, f), nullptr); // "rest" has no newline
    EXPECT_EQ(errorOf(eucjp), 16);
    std::fclose(f);
}

TEST_F(MultibyteText, ReadingCharacters)
{
    char ch[4];
    FILE *f = streamOf("\xA4\xA2\x8F");
    EXPECT_EQ(gl_full_fgetmb(eucjp, ch, f), 2);
    EXPECT_EQ(gl_full_fgetwc(eucjp, f), static_cast<gl_wchar>(-1));
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT); // the file ends inside a character
    // The lone 8F was used up by the failed read above, so this one meets the end of the file.
    EXPECT_EQ(gl_full_fgetmb(eucjp, ch, f), -1);
    EXPECT_EQ(errorOf(eucjp), 16);
    std::fclose(f);
    f = streamOf("\x8F\xB0");
    EXPECT_EQ(gl_full_fgetmb(eucjp, ch, f), -1);
    EXPECT_EQ(errorOf(eucjp), 16); // the end of the file, though it cuts a character
    std::fclose(f);

    struct Bytes {
        std::string text;
        size_t at = 0;
    };
    auto reader = [](void *arg) {
        auto *b = static_cast<Bytes *>(arg);
        // The cast keeps bytes from 80 up positive, so that -1 can stand for the end of the input
        // alone.
        return b->at < b->text.size() ? static_cast<unsigned char>(b->text[b->at++]) : -1;
    };
    struct Case {
        std::string input;
        // The length is the number of bytes taken from the reader, also on failure: A4 41 fails
        // after its second byte, and empty input leaves 0.
        int result, error, length;
    } cases[] = {{"\xA4\xA2", 0, 0, 2}, {"\xA4\x41", -1, 1, 2}, {"\x8F\xB0", -1, 7, 2}, {"", -1, 16, 0}};
    for (const auto &c : cases) {
        Bytes source{c.input};
        // A value no case expects, so a length that was never set would show.
        int length = -5;
        errorOf(eucjp) = 0;
        EXPECT_EQ(gl_getmb(eucjp, ch, reader, &source, &length), c.result) << c.input;
        EXPECT_EQ(errorOf(eucjp), c.error) << c.input;
        EXPECT_EQ(length, c.length) << c.input;
    }
}

TEST_F(MultibyteText, WritingCharactersAndStrings)
{
    FILE *f = std::tmpfile();
    EXPECT_EQ(gl_fputmbs(eucjp, kText, f), 0);
    EXPECT_NE(gl_fputmb(eucjp, "\xA4\xA2", f), nullptr);
    EXPECT_EQ(gl_fputwc(eucjp, 0x8FB0A1, f), 0x8FB0A1u);
    const gl_wchar wide[] = {'z', 0xA4A2, 0};
    EXPECT_EQ(gl_fputwcs(eucjp, wide, f), 0);
    EXPECT_EQ(contentOf(f), std::string(kText) + "\xA4\xA2\x8F\xB0\xA1z\xA4\xA2");
    EXPECT_EQ(gl_fputmbs(eucjp, "a\xFF", f), -1);
    // The value splits into A4 41, which is no character in EUC-JP.
    EXPECT_EQ(gl_fputwc(eucjp, 0xA441, f), static_cast<gl_wchar>(-1));
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
    std::fclose(f);

    std::string written;
    auto writer = [](int byte, void *arg) {
        auto *out = static_cast<std::string *>(arg);
        // Takes three bytes and then refuses. The NUL below uses two, so the next character gets
        // one byte out before it fails, and count is 1.
        if (out->size() >= 3)
            return -1;
        out->push_back(static_cast<char>(byte));
        return 0;
    };
    int count = -1;
    EXPECT_EQ(gl_putmb(two, "\0\0", -1, writer, &written, &count), 0); // NUL goes out as the terminator
    EXPECT_EQ(count, 2);
    EXPECT_EQ(gl_putmb(eucjp, "\x8F\xB0\xA1", -1, writer, &written, &count), -1);
    EXPECT_EQ(errorOf(eucjp), 13);
    EXPECT_EQ(count, 1);
    // Emptied so that the writer has room again and the failure below comes from the limit of -1.
    written.clear();
    EXPECT_EQ(_tsn_gl_putmb(eucjp, "\xA4\xA2", -1, writer, &written, &count), -1); // no negative limit here
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    // A null character pointer is accepted here and gives 0.
    EXPECT_EQ(_tsn_gl_putmb(latin, nullptr, 1, writer, &written, &count), 0);
    EXPECT_EQ(gl_putmb(latin, "x", 0, writer, &written, &count), -1);
    EXPECT_EQ(errorOf(latin), GL_ERR_CHAR_CUT);
}

} // namespace
