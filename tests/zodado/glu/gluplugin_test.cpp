// The ICU plug-in, called through the bridge's bound entry points the way the locale functions call it:
// characters of several code sets, classes, case and widths, sort order against ICU's own collator,
// code-set conversion, and its locale map.

#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glu_icu/locmap.h"
#include "zodado/gllocale.h"
#include "zodado/conversion/glcv.h"
#include "zodado/glu/glubridge.h"

namespace {

// Checks the plug-in by calling the fn_glu_* entry points directly with fixed bytes and comparing
// results, lengths and status numbers. The suite setup switches the bridge on and initialises it
// once, and the tests depend on that state until the suite teardown unloads it. Tests that need a
// locale get their handle from open(), which records it so that TearDown can close it; conversion
// handles are opened and closed within their own test. The sort test uses ICU's own collator as
// the reference, and the locale map test calls the parser alone, without the fixture.
class GluPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both the switch and the environment variable are set before gl_init_glu runs.
        gl_useglu(1);
        setenv("GL_USEGLU", "1", 1);
        // This locale object only serves the initialisation and carries its error number, so it
        // can go as soon as that is done. The tests work on handles instead.
        gl_locale_obj *loc = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
        ASSERT_EQ(gl_init_glu(loc), 0) << loc->error;
        gl_lc_unload(loc);
    }
    // Takes back the switch and the variable as well as the plug-in, since both belong to the
    // process and a later suite would inherit them.
    static void TearDownTestSuite()
    {
        gl_unload_glu();
        gl_useglu(0);
        unsetenv("GL_USEGLU");
    }
    // Runs after each test, even one that an ASSERT ended early, so handles are closed here and
    // not in the test bodies. It has to come before the suite teardown unloads the plug-in.
    void TearDown() override
    {
        for (glu_handle h : opened_)
            fn_glu_lc_close(h, nullptr);
    }
    // Asks whether the spec is served, then opens it. The checks are EXPECTs because gtest's
    // ASSERT macros can't be used in a function that returns a value, so a failed open still
    // returns null to the test.
    glu_handle open(const char *spec)
    {
        int16_t status = 0;
        EXPECT_EQ(fn_glu_useIcuLocCall(pMap, spec, &status), 1) << spec;
        glu_handle h = fn_glu_lc_open(pMap, spec, &status);
        EXPECT_NE(h, nullptr) << spec;
        EXPECT_EQ(status, 0);
        // A null handle is kept out of the list, so TearDown closes only what was really opened.
        if (h != nullptr)
            opened_.push_back(h);
        return h;
    }

    std::vector<glu_handle> opened_;
};

// A spec needs a locale and a code set that are both in the map. Letter case in the locale doesn't
// matter (EN_us is served) and an @ modifier is accepted, but a missing code set is refused with
// or without the dot.
TEST_F(GluPlugin, ServesTheLocalesAndCodeSetsOfItsMapOnly)
{
    struct Case {
        const char *spec;
        int served;
    };
    const Case cases[] = {
        {"en_US.57372", 1}, {"de_DE.819", 1}, {"ja_JP.57351", 1}, {"th_TH.57373@thai", 1}, {"EN_us.57372", 1},
        {"xx_YY.57372", 0}, {"en_US.99999", 0}, {"en_US", 0},        {"", 0},                {"en_US.", 0},
    };
    for (const Case &c : cases) {
        int16_t status = 0;
        EXPECT_EQ(fn_glu_useIcuLocCall(pMap, c.spec, &status), c.served) << c.spec;
    }
    // Starts from 0 again so that the 8 can only come from the refused open.
    int16_t status = 0;
    EXPECT_EQ(fn_glu_lc_open(pMap, "xx_YY.57372", &status), nullptr);
    EXPECT_EQ(status, 8);
}

// One character in the locale's code set: its length and code point, and back.
TEST_F(GluPlugin, CharactersOfEachCodeSetRoundTrip)
{
    struct Case {
        const char *spec;
        const char *bytes;
        int length;
        glu_uc32 code;
        // The most bytes a character of the code set can take, not the length of this one: the
        // 57351 row has a two-byte character but a longest of 3.
        int longest;
    };
    const Case cases[] = {
        {"en_US.57372", "A", 1, 0x41, 4},
        {"en_US.57372", "\xC3\xA4", 2, 0xE4, 4},
        {"en_US.57372", "\xE2\x82\xAC", 3, 0x20AC, 4},
        {"en_US.57372", "\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"de_DE.819", "\xE4", 1, 0xE4, 1},
        {"ja_JP.57351", "\xC6\xFC", 2, 0x65E5, 3},
        {"ja_JP.57350", "\x93\xFA", 2, 0x65E5, 2},
        {"th_TH.57373", "\xA1", 1, 0x0E01, 1},
        {"zh_CN.57357", "\xD6\xD0", 2, 0x4E2D, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " " + c.bytes);
        glu_handle h = open(c.spec);
        int16_t status = 0;
        glu_uc32 code = 0;
        // A limit of -1 means the text ends at its NUL; the next call gives a byte limit instead,
        // and both must find the same length.
        EXPECT_EQ(fn_glu_mblen(h, c.bytes, -1, &status), c.length);
        EXPECT_EQ(fn_glu_mbtouc32(h, &code, c.bytes, 4, &status), c.length);
        EXPECT_EQ(code, c.code);
        char out[8] = {};
        EXPECT_EQ(fn_glu_uc32tomb(h, out, c.code, &status), c.length);
        // Cut to the expected length and compared with the original bytes, which closes the round
        // trip from bytes to code point and back.
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.length)), c.bytes);
        EXPECT_EQ(fn_glu_mb_loc_max(h, &status), c.longest);
        EXPECT_EQ(status, 0);
    }
}

// Status 7 means the limit ended the text inside a character, so more bytes could complete it;
// status 1 means the bytes are wrong. The same byte C3 shows both: with limit 1 it is cut short,
// with limit -1 the terminating NUL is read as its next byte and doesn't fit. A limit of 0 is a
// cut even before a good character such as A.
TEST_F(GluPlugin, InvalidAndCutCharactersGiveErrorsOneAndSeven)
{
    struct Case {
        const char *spec;
        const char *bytes;
        int limit;
        int16_t status;
    };
    // The UTF-8 rows with status 1 include an overlong form (C0 80), a surrogate (ED A0 80 would
    // be D800), a value past 10FFFF (F4 90 80 80 would be 110000) and a lone trail byte (80).
    const Case cases[] = {
        {"en_US.57372", "\xC3", 1, 7},          {"en_US.57372", "\xE2\x82", 2, 7},
        {"en_US.57372", "\xC3", -1, 1},         {"en_US.57372", "\xC0\x80", -1, 1},
        {"en_US.57372", "\xED\xA0\x80", -1, 1}, {"en_US.57372", "\xF4\x90\x80\x80", -1, 1},
        {"en_US.57372", "\x80", -1, 1},         {"en_US.57372", "A", 0, 7},
        {"ja_JP.57351", "\xC6", 1, 7},          {"ja_JP.57351", "\xC6", -1, 1},
        {"ja_JP.57350", "\x93", 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " limit " + std::to_string(c.limit));
        glu_handle h = open(c.spec);
        int16_t status = 0;
        EXPECT_EQ(fn_glu_mblen(h, c.bytes, c.limit, &status), -1);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(GluPlugin, StringsConvertStepAndMeasure)
{
    glu_handle h = open("ja_JP.57372");
    // Byte offsets used below: a at 0, the two three-byte characters at 1 and 4, the blanks at 7
    // and 8, the NUL at 9.
    const char *text = "a\xE6\x97\xA5\xE6\x9C\xAC  "; // "a日本" and two blanks
    int16_t status = 0;
    glu_uc32 wide[8];
    // The count leaves out the terminator, which is still written: five characters, then a 0 in
    // wide[5].
    ASSERT_EQ(fn_glu_mbstoucs32(h, wide, 8, text, -1, &status), 5);
    EXPECT_EQ(wide[1], 0x65E5u);
    EXPECT_EQ(wide[5], 0u);
    EXPECT_EQ(fn_glu_mbslen(h, text, -1, &status), 5);
    // Counts bytes without the trailing blanks, 1 + 3 + 3 = 7, whereas mbslen just above counts
    // characters with them.
    EXPECT_EQ(fn_glu_mbsntsbytes(h, text, -1, &status), 7);
    EXPECT_EQ(fn_glu_mbsnext(h, text + 1, -1, &status), text + 4);
    EXPECT_EQ(fn_glu_mbsprev(h, text, text + 7, &status), text + 4);
    EXPECT_EQ(fn_glu_mbsprev(h, text, text + 5, &status), text + 4); // inside a character
    // The index counts characters from 0, so index 2 is the one at byte 4.
    EXPECT_EQ(fn_glu_getmbsi(h, text, 2, &status), text + 4);
    EXPECT_EQ(fn_glu_mbschr(h, text, -1, "\xE6\x9C\xAC", 4, &status), text + 4);
    EXPECT_EQ(fn_glu_mbschr(h, text, -1, "b", 4, &status), nullptr);
    // The first three characters take 1 + 2 + 2 columns.
    EXPECT_EQ(fn_glu_mbswidth(h, text, 3, &status), 5);
    // The end pointer lies inside the second character, which is counted whole: 1 + 2 = 3.
    EXPECT_EQ(fn_glu_mbspwidth(h, text, text + 2, &status), 3);
    EXPECT_EQ(fn_glu_ucs32width(wide, 5, &status), 7);
    EXPECT_EQ(status, 0);

    char replaced[16];
    std::strcpy(replaced, text);
    // A three-byte character gives way to a one-byte one, so the rest of the string has to move
    // down by two bytes.
    EXPECT_EQ(fn_glu_putmbsi(h, replaced, 1, "x", &status), replaced + 1);
    EXPECT_STREQ(replaced, "ax\xE6\x9C\xAC  ");

    // The first two characters fill the four bytes exactly (1 + 3) and the third has no room: the
    // call returns 4 but sets status 14, so the return value alone doesn't show the shortage.
    char small[4];
    EXPECT_EQ(fn_glu_ucs32tombs(h, small, sizeof small, wide, -1, &status), 4);
    EXPECT_EQ(status, 14);
    status = 0;
    // There is no character before the start of the string, which gives null and status 5.
    EXPECT_EQ(fn_glu_mbsprev(h, text, text, &status), nullptr);
    EXPECT_EQ(status, 5);
}

// Characters read one at a time from a stream (through the handed-over fgetc) or a byte reader.
struct ByteSource {
    const char *bytes;
    size_t size;
    size_t next = 0;
};
int readByte(void *arg)
{
    auto *source = static_cast<ByteSource *>(arg);
    // The cast keeps bytes from 80 up positive, so that none is mistaken for the -1 that marks the
    // end: FF comes out as 255.
    return source->next < source->size ? static_cast<unsigned char>(source->bytes[source->next++]) : -1;
}

// Reads the same bytes through both input routes, which must agree on the status. Input that ends
// before any byte gives 16, input that ends inside a character gives 7, and a byte that can't
// continue the character gives 1. In that last case the bad byte has been consumed and is counted
// in the length, hence 2 for C6 followed by a.
TEST_F(GluPlugin, CharacterInputStopsAtTheEndOrTheFirstBadByte)
{
    glu_handle h = open("ja_JP.57351");
    struct Case {
        std::string_view bytes;
        glu_uc32 first;      // the first character read, or 0xFFFFFFFF
        int16_t status;      // of that read
        int length;          // bytes the reader stored
    };
    // The literals are split because a hex escape takes every hex digit after it: without the
    // split, the letter a would become part of the escape.
    const Case cases[] = {
        {"\xC6\xFC" "a", 0x65E5, 0, 2},
        {"a", 0x61, 0, 1},
        {"", 0xFFFFFFFF, 16, 0},
        {"\xC6", 0xFFFFFFFF, 7, 1},
        {"\xC6" "a", 0xFFFFFFFF, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
        FILE *stream = tmpfile();
        ASSERT_NE(stream, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), stream);
        // C requires a repositioning between writing to a stream and reading from it, and the
        // reading has to start at the first byte.
        rewind(stream);
        int16_t status = 0;
        EXPECT_EQ(fn_glu_fgetuc32(h, stream, &status), c.first);
        EXPECT_EQ(status, c.status);
        fclose(stream);

        ByteSource source{c.bytes.data(), c.bytes.size()};
        char out[8];
        // Starts at -1 so that the 0 expected for empty input must have been stored by the call.
        int length = -1;
        status = 0;
        EXPECT_EQ(fn_glu_getmb(h, out, readByte, &source, &length, &status), c.status == 0 ? 0 : -1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(GluPlugin, ClassesCaseAndWidthsFollowIcu)
{
    struct Case {
        const char *spec;
        const char *ch;
        int classes; // within the mask asked below
        const char *upper;
        const char *lower;
        int width;
    };
    // The call answers with those of the asked classes that the character has, so each row lists
    // its full set within this mask. The Thai vowel sign has none of them, and as a combining mark
    // it also takes no column.
    const int mask = GL_CLASS_UPPER | GL_CLASS_LOWER | GL_CLASS_ALPHA | GL_CLASS_DIGIT | GL_CLASS_PUNCT;
    const Case cases[] = {
        {"de_DE.57372", "\xC3\xA4", GL_CLASS_LOWER | GL_CLASS_ALPHA, "\xC3\x84", "\xC3\xA4", 1},
        {"de_DE.57372", "\xC3\x9F", GL_CLASS_LOWER | GL_CLASS_ALPHA, "\xC3\x9F", "\xC3\x9F", 1},
        {"de_DE.819", "\xC4", GL_CLASS_UPPER | GL_CLASS_ALPHA, "\xC4", "\xE4", 1},
        // Latin-1 has no upper-case form of y with diaeresis: it keeps its own.
        {"de_DE.819", "\xFF", GL_CLASS_LOWER | GL_CLASS_ALPHA, "\xFF", "\xFF", 1},
        {"ru_RU.915", "\xD0", GL_CLASS_LOWER | GL_CLASS_ALPHA, "\xB0", "\xD0", 1},
        {"ja_JP.57372", "\xEF\xBC\xA1", GL_CLASS_UPPER | GL_CLASS_ALPHA, "\xEF\xBC\xA1", "\xEF\xBD\x81", 2},
        {"en_US.57372", "7", GL_CLASS_DIGIT, "7", "7", 1},
        {"en_US.57372", "!", GL_CLASS_PUNCT, "!", "!", 1},
        {"th_TH.57372", "\xE0\xB8\xB1", 0, "\xE0\xB8\xB1", "\xE0\xB8\xB1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " " + c.ch);
        glu_handle h = open(c.spec);
        int16_t status = 0;
        EXPECT_EQ(fn_glu_ismctype(h, c.ch, 4, mask, &status), c.classes);
        char out[8] = {};
        const int length = static_cast<int>(std::strlen(c.ch));
        // The result packs two byte lengths, the input's above the low eight bits and the output's
        // in them: a two-byte letter with a two-byte upper form gives 2 * 256 + 2 = 514.
        EXPECT_EQ(fn_glu_mbtoupper(h, out, c.ch, 4, &status), (length << 8) | static_cast<int>(std::strlen(c.upper)));
        EXPECT_STREQ(out, c.upper);
        // Without this, the bytes of the upper form could pass for the lower one wherever the two
        // are equal, as for 7 or the sharp s.
        std::memset(out, 0, sizeof out);
        fn_glu_mbtolower(h, out, c.ch, 4, &status);
        EXPECT_STREQ(out, c.lower);
        EXPECT_EQ(fn_glu_mbwidth(h, c.ch, &status), c.width);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(GluPlugin, StringCaseMappingStaysWithinTheAnnouncedSize)
{
    glu_handle h = open("tr_TR.57372");
    const char *text = "\xC4\xB1stanbul \xC9\x90"; // dotless i ... turned a: the upper form grows
    int16_t status = 0;
    const int size = fn_glu_case_conv_outbuflen(h, static_cast<int>(std::strlen(text)), &status);
    // Exactly the announced size, so the result and its terminator have to fit in it.
    std::vector<char> out(static_cast<size_t>(size));
    const int written = fn_glu_mbstoupper(h, out.data(), size, text, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(out.data(), "ISTANBUL \xE2\xB1\xAF");
    // The terminator isn't counted. The dotless i shrinks from two bytes to one and the turned a
    // grows from two to three, so 1 + 7 + 1 + 3 = 12, the same as the input.
    EXPECT_EQ(written, 12);
    char tiny[4];
    // Too small a buffer makes the whole call fail with -1, unlike fn_glu_ucs32tombs, which
    // returned a byte count beside the same status 14.
    EXPECT_EQ(fn_glu_mbstoupper(h, tiny, sizeof tiny, text, &status), -1);
    EXPECT_EQ(status, 14);
}

// Words from the locale's own letters with accents, case and punctuation.
std::vector<std::string> generatedWords(const std::vector<std::string> &letters, size_t count, unsigned seed)
{
    // A fixed seed makes the words the same in every run, so a failure can be repeated. The plain
    // remainders below keep that true across standard libraries, whose distribution classes may
    // differ.
    std::mt19937 random(seed);
    std::vector<std::string> words;
    for (size_t i = 0; i < count; ++i) {
        std::string word;
        // From 1 to 7 letters, so no word is empty. The letter list must not be empty either, as
        // its size is the divisor below.
        const size_t length = 1 + random() % 7;
        for (size_t j = 0; j < length; ++j)
            word += letters[random() % letters.size()];
        words.push_back(word);
    }
    return words;
}

TEST_F(GluPlugin, SortOrderEqualsIcusCollatorForTheSameLocale)
{
    struct Case {
        const char *spec;
        const char *icuLocale;
        std::vector<std::string> letters;
    };
    const Case cases[] = {
        {"en_US.57372", "en_US", {"a", "b", "c", "A", "B", "e", "\xC3\xA9", "-", "'", " ", "1", "z"}},
        {"de_DE.57372", "de_DE", {"a", "\xC3\xA4", "A", "\xC3\x84", "o", "\xC3\xB6", "s", "\xC3\x9F", "u", "\xC3\xBC", "-"}},
        {"fr_FR.57372", "fr_FR", {"e", "\xC3\xA9", "\xC3\xA8", "\xC3\xAA", "c", "\xC3\xA7", "E", "o", "\xC5\x93", "'"}},
        {"ja_JP.57372", "ja_JP", {"\xE3\x81\x82", "\xE3\x82\xA2", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE3\x83\xBC", "a", "\xEF\xBD\x81"}},
        {"th_TH.57372", "th_TH", {"\xE0\xB8\x81", "\xE0\xB8\x82", "\xE0\xB9\x80", "\xE0\xB9\x81", "\xE0\xB8\xB2", "\xE0\xB9\x88", "\xE0\xB8\xB1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        glu_handle h = open(c.spec);
        UErrorCode error = U_ZERO_ERROR;
        UCollator *icu = ucol_open(c.icuLocale, &error);
        ASSERT_TRUE(U_SUCCESS(error));
        std::vector<std::string> ours = generatedWords(c.letters, 2000, 14);
        std::vector<std::string> theirs = ours;
        // The sort is stable and both lists start in the same order, so words that compare equal
        // keep their places in both. The lists then match only if the two collators agree on ties
        // as well as on order.
        std::stable_sort(ours.begin(), ours.end(), [&](const std::string &a, const std::string &b) {
            int16_t status = 0;
            return fn_glu_mbscoll(h, a.c_str(), -1, b.c_str(), -1, &status) < 0;
        });
        std::stable_sort(theirs.begin(), theirs.end(), [&](const std::string &a, const std::string &b) {
            UErrorCode e = U_ZERO_ERROR;
            return ucol_strcollUTF8(icu, a.c_str(), -1, b.c_str(), -1, &e) == UCOL_LESS;
        });
        EXPECT_EQ(ours, theirs);
        // Sort keys order the words the same way.
        std::vector<std::string> keys;
        for (const std::string &word : ours) {
            int16_t status = 0;
            // A null buffer of size 0 only asks for the key's length, which excludes the
            // terminator; hence the + 1 for the second call and the resize after it.
            const int length = fn_glu_mbsxfrm(h, nullptr, 0, word.c_str(), &status);
            std::string key(static_cast<size_t>(length) + 1, '\0');
            EXPECT_EQ(fn_glu_mbsxfrm(h, key.data(), length + 1, word.c_str(), &status), length);
            key.resize(static_cast<size_t>(length));
            keys.push_back(key);
        }
        // Strings compare byte by byte as unsigned values, which is how the keys are meant to be
        // compared. Equal neighbours pass, so duplicate words do no harm.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        ucol_close(icu);
    }
}

TEST_F(GluPlugin, LegacyCodeSetsCollateLikeTheirUtf8Form)
{
    glu_handle latin1 = open("de_DE.819");
    glu_handle utf8 = open("de_DE.57372");
    // Each row holds one word twice, in Latin-1 and in UTF-8. Every row is compared with every
    // row, itself included, and the two handles must return the same number, not merely the same
    // sign.
    const char *pairs[][2] = {
        {"\xE4pfel", "\xC3\xA4pfel"}, {"Apfel", "Apfel"}, {"Stra\xDF" "e", "Stra\xC3\x9F" "e"}, {"strasse", "strasse"}};
    for (const auto &a : pairs) {
        for (const auto &b : pairs) {
            int16_t status = 0;
            EXPECT_EQ(fn_glu_mbscoll(latin1, a[0], -1, b[0], -1, &status),
                      fn_glu_mbscoll(utf8, a[1], -1, b[1], -1, &status))
                << a[1] << " " << b[1];
            EXPECT_EQ(status, 0);
        }
    }
}

TEST_F(GluPlugin, ConvertsBetweenCodeSetsOfTheMap)
{
    int16_t status = 0;
    ASSERT_EQ(fn_glu_useIcuCvtCall(57372, 819, &status), 1);
    EXPECT_EQ(fn_glu_useIcuCvtCall(57372, 4242, &status), 0);
    // The target code set comes first and the source second: this handle turns 819 into 57372.
    glu_handle cv = fn_glu_cv_open(57372, 819, &status);
    ASSERT_NE(cv, nullptr);
    // One Latin-1 byte can become two in UTF-8, so a caller sizing its buffer needs at least a
    // factor of 2.
    EXPECT_GE(fn_glu_iconv_expansion(cv, &status), 2.0);

    const char *in = "Gr\xFC\xDF" "e";
    int inleft = 5;
    char buffer[16] = {};
    char *out = buffer;
    int outleft = sizeof buffer;
    int subst = 0;
    // The call moves both pointers and lowers both counts as it goes. Five bytes become 3 + 2 + 2
    // = 7, which leaves 9 of the 16.
    EXPECT_EQ(fn_glu_cv_conv(cv, 1, &in, &inleft, &out, &outleft, &subst, &status), 0);
    EXPECT_EQ(subst, 0);
    EXPECT_EQ(std::string(buffer, out), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(inleft, 0);
    EXPECT_EQ(outleft, 16 - 7);

    in = "\xFC\xFC\xFC";
    inleft = 3;
    out = buffer;
    // The three letters need six bytes, so four are too few and the call fails with 14.
    outleft = 4;
    EXPECT_EQ(fn_glu_cv_conv(cv, 1, &in, &inleft, &out, &outleft, &subst, &status), -1);
    EXPECT_EQ(status, 14);
    fn_glu_cv_close(cv, &status);

    // UTF-8 to Latin-1: a character without a Latin-1 form is an error unless substitution is asked for.
    status = 0;
    cv = fn_glu_cv_open(819, 57372, &status);
    ASSERT_NE(cv, nullptr);
    in = "a\xE2\x82\xAC";
    inleft = 4;
    out = buffer;
    outleft = sizeof buffer;
    EXPECT_EQ(fn_glu_cv_conv(cv, 1, &in, &inleft, &out, &outleft, &subst, &status), -1);
    EXPECT_EQ(status, 1);
    status = 0;
    fn_glu_cv_conv(cv, 1, nullptr, nullptr, nullptr, &outleft, &subst, &status); // starts afresh
    in = "a\xE2\x82\xAC";
    inleft = 4;
    out = buffer;
    outleft = sizeof buffer;
    // The same variable carries the request in and the number of substitutions out. Here both are
    // 1, so the output is checked too: the a and one substitute byte.
    subst = 1;
    EXPECT_EQ(fn_glu_cv_conv(cv, 1, &in, &inleft, &out, &outleft, &subst, &status), 0);
    EXPECT_EQ(out - buffer, 2);
    EXPECT_EQ(subst, 1);
    fn_glu_cv_close(cv, &status);
}

TEST(GluLocaleMap, ReadsRowsAndRefusesAnythingElse)
{
    glu::LocaleMap map;
    size_t bad = 0;
    ASSERT_TRUE(glu::parseLocaleMap("# head\nlocale en_US en_US\n\ncodeset 57372 UTF-8 # utf8\n", map, bad));
    // The row says en_US, so finding it as en_us shows that the lookup ignores letter case.
    ASSERT_NE(map.icuLocale("en_us"), nullptr);
    EXPECT_EQ(*map.converter(57372), "UTF-8");
    EXPECT_EQ(map.converter(819), nullptr);

    struct Case {
        std::string_view text;
        size_t line;
    };
    const Case cases[] = {
        {"locale en_US\n", 1},
        {"locale en_US en_US extra\n", 1},
        {"locale english en_US\n", 1},
        {"codeset -5 UTF-8\n", 1},
        {"codeset 12x UTF-8\n", 1},
        {"# ok\ncodeset 819 ../../etc/passwd\n", 2},
        {"colour en_US red\n", 1},
        {std::string_view("locale en_US en\0US\n", 19), 1},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(glu::parseLocaleMap(c.text, map, bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
        // The map is reused and still holds en_US when the first bad text arrives, so this shows
        // that a refused text leaves no earlier locales behind.
        EXPECT_TRUE(map.locales.empty());
    }
}

} // namespace

namespace {

// While the plug-in is in use, a pair it serves is converted by it rather than from a conversion file.
TEST_F(GluPlugin, ServesConversionsOfItsCodeSets)
{
    gl_cv_desc *cv = nullptr;
    ASSERT_EQ(gl_cv_load(&cv, "en_us.utf8", "en_us.8859-1", nullptr, nullptr), 1);
    ASSERT_NE(cv, nullptr);
    // The flag shows that the plug-in took the pair; the converted bytes alone wouldn't tell which
    // side produced them.
    EXPECT_EQ(cv->glu_flag, 1);
    char text[] = "caf\xE9";
    char *in = text;
    int inleft = 4;
    char out[8] = {};
    char *op = out;
    int outleft = 8;
    EXPECT_EQ(gl_cv_mconv(cv, nullptr, &in, &inleft, &op, &outleft, nullptr), 0);
    // The output isn't measured by a terminator but by the room used: 8 - 3 = 5 bytes.
    EXPECT_EQ(std::string(out, 8 - outleft), "caf\xC3\xA9");
    EXPECT_EQ(inleft, 0);
    EXPECT_GE(gl_iconv_expansion(cv), 2.0);
    // A NUL-terminated input goes to the plug-in measured up to and with its terminator.
    char terminated[] = "\xE9t\xE9\0junk";
    in = terminated;
    op = out;
    outleft = 8;
    // With no input count, the four bytes up to and including the NUL are converted to 2 + 1 + 2 +
    // 1 = 6, and the input pointer stops just before the junk.
    EXPECT_EQ(gl_cv_mconv(cv, nullptr, &in, nullptr, &op, &outleft, nullptr), 0);
    EXPECT_EQ(std::string(out, 8 - outleft), std::string("\xC3\xA9t\xC3\xA9\0", 6));
    EXPECT_EQ(in, terminated + 4);
    EXPECT_EQ(gl_cv_unload(cv), 0);

    // The opposite direction, opened through the other entry point: five UTF-8 bytes shrink to
    // three.
    ASSERT_EQ(gl_cv_open(&cv, "en_us.8859-1", "en_us.utf8"), 1);
    EXPECT_EQ(cv->glu_flag, 1);
    char utf8[] = "\xC3\xA9t\xC3\xA9";
    in = utf8;
    inleft = 5;
    op = out;
    outleft = 8;
    EXPECT_EQ(gl_miconv(cv, &in, &inleft, &op, &outleft, nullptr), 0);
    EXPECT_EQ(std::string(out, 8 - outleft), "\xE9t\xE9");
    EXPECT_EQ(gl_cv_unload(cv), 0);
}

} // namespace
