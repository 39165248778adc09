// Message texts by number: lookup, buffer limits, fall-back texts, the English retry and the directory
// search, on small installation trees made for each test.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "genlib/locale/rirenv.h"
#include "tests/genlib/messages/msg_fixture.h"

namespace {

using tsn::msg::Message;

// The tests rely on these lengths: 18 characters for -1204 and 19 for -1205. There is no entry for
// 32766, so an absent number gets the library's built-in text.
const std::vector<Message> kEnglish = {
    {-1204, "Year out of range."},
    {-1205, "Month out of range."},
    {1200, "Sun|Mon|Tue|Wed|Thu|Fri|Sat"},
};

class MessageLookupTest : public MessageFileTest {};

TEST_F(MessageLookupTest, FindsTextAndFullLength) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    const Lookup found = lookup(-1205);
    EXPECT_EQ(found.rc, 0);
    EXPECT_EQ(found.text, "Month out of range.");
    EXPECT_EQ(found.length, 19);
    EXPECT_STREQ(mmsgtext(1200), "Sun|Mon|Tue|Wed|Thu|Fri|Sat");
}

// The size passed includes the terminating zero. The text has 18 characters, so size 19 takes it
// whole, 18 leaves room for 17 of them, and 1 holds just the terminator. The reported length stays
// 18 in each case, which tells a caller how large a buffer to bring.
TEST_F(MessageLookupTest, CutsTextToBufferSize) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    const std::string text = "Year out of range.";
    const int full = static_cast<int>(text.size());
    struct Case {
        int size;
        int rc;
        std::string expected;
    };
    const Case cases[] = {
        {full + 1, 0, text},
        {full, -1232, text.substr(0, text.size() - 1)},
        {2, -1232, "Y"},
        {1, -1232, ""},
    };
    for (const Case &c : cases) {
        // One element more than the size passed, filled with '#', serves as a guard that shows a
        // write past the end.
        std::vector<char> buffer(static_cast<size_t>(c.size) + 1, '#');
        int length = -1;
        EXPECT_EQ(rgetlmsg(-1204, buffer.data(), c.size, &length), c.rc) << c.size;
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.size;
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '#') << "wrote past the buffer, size " << c.size;
        EXPECT_EQ(length, full) << c.size;
    }
    // With size 0 there is no room even for the terminator, so nothing may be written. The null
    // pointer shows that the length is optional.
    char untouched = '#';
    EXPECT_EQ(rgetlmsg(-1204, &untouched, 0, nullptr), -1232);
    EXPECT_EQ(untouched, '#');
}

TEST_F(MessageLookupTest, MissingNumberGivesUnknownNumberText) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    Lookup missing = lookup(-1299);
    EXPECT_EQ(missing.rc, -1228);
    EXPECT_EQ(missing.text, "Unknown error message number '-1299'\n");

    // The file's own format is used, but never as a printf format: only its first conversion is filled.
    resetLibrary();
    // An entry numbered 32766 replaces the built-in unknown-number text. In the expected result %d
    // takes the number and %% becomes a single percent sign, while %s and %n stay as plain
    // characters.
    std::vector<Message> withFormat = kEnglish;
    withFormat.push_back({32766, "No text for %d (100%% sure) %s %n"});
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", withFormat);
    missing = lookup(-1299);
    EXPECT_EQ(missing.rc, -1228);
    EXPECT_EQ(missing.text, "No text for -1299 (100% sure) %s %n");
}

TEST_F(MessageLookupTest, NoFileAnywhereGivesCannotOpenText) {
    const Lookup none = lookup(-1204);
    EXPECT_EQ(none.rc, -1227);
    EXPECT_EQ(none.text, "Cannot open file 'lib.rvm'\n");

    // 32765 is the number of the "cannot open" text itself. Asked for directly with no file to
    // read, it gives -1 and no fall-back text, and the buffer keeps its contents.
    char buffer[32] = "untouched";
    EXPECT_EQ(rgetlmsg(32765, buffer, sizeof buffer, nullptr), -1);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(MessageLookupTest, MissingLanguageDirectoryFallsBackToEnglish) {
    setenv("DBLANG", "de_de", 1);
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    EXPECT_EQ(lookup(-1204).text, "Year out of range.");
}

// The French file lacks -1205, so that text comes from the English one. Both files hold -1204, so
// the French answer afterwards proves that the switch to English lasted for one lookup only.
TEST_F(MessageLookupTest, RetriesInEnglishThenStartsFromUserLanguageAgain) {
    setenv("DBLANG", "fr", 1);
    writeMessages("msg/fr/lib.rvm", {{-1204, "Annee hors limites."}});
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);

    const Lookup english = lookup(-1205);
    EXPECT_EQ(english.rc, 0);
    EXPECT_EQ(english.text, "Month out of range.");
    EXPECT_EQ(lookup(-1204).text, "Annee hors limites.");
}

TEST_F(MessageLookupTest, SearchesDirectoriesInOrder) {
    setenv("DBLANG", "fr", 1);
    setenv("CLIENT_LOCALE", "de_DE.8859-1", 1);
    const std::vector<std::string> order = {
        "msg/fr", "fr", "msg/de_DE.8859-1", "msg/en_us/0333", "msg/en_US.8859-1", "msg", "msg/english",
    };
    // Each directory gets a copy, and the loop below removes the one just found, so every turn
    // uncovers the next directory in the order. Once all are gone the result is an empty string,
    // not null.
    for (const std::string &dir : order) writeBytes(dir + "/map.pam", "x");
    for (const std::string &dir : order) {
        const char *found = rmsgfname("map.pam");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found), path(dir + "/map.pam").string());
        std::filesystem::remove(path(dir + "/map.pam"));
    }
    const char *none = rmsgfname("map.pam");
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
}

TEST_F(MessageLookupTest, RefusesPathsThatCannotFit) {
    EXPECT_EQ(rmsgfname(nullptr), nullptr);
    ASSERT_EQ(chkglsinit(), 0); // the locale is loaded before the tree moves out of reach
    const std::string longRoot = "/" + std::string(230, 'r');
    setenv("RIRAVAROVIR", longRoot.c_str(), 1);
    // The reset drops the remembered installation directory; without it the new, overlong setting
    // would not be read.
    resetLibrary();
    EXPECT_EQ(rmsgfname("lib.rvm"), nullptr);
    EXPECT_EQ(lookup(-1204).rc, -1230);
}

// The numbers run from -1000 down to -1147 in steps of 3. Each absent number lies just below a
// present one: -1001 falls between two entries, and -1148 lies beyond the lowest.
TEST_F(MessageLookupTest, FindsEveryNumberAcrossIndexBlocks) {
    std::vector<Message> many;
    for (int i = 0; i < 50; ++i) many.push_back({-1000 - 3 * i, "text " + std::to_string(i)});
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", many);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lookup(-1000 - 3 * i).text, "text " + std::to_string(i)) << i;
        EXPECT_EQ(lookup(-1001 - 3 * i).rc, -1228) << i;
    }
}

// These numbers are below -32768 and do not fit the 16-bit number field of a narrow entry. The
// absent -49883 lies between two present numbers, so the search has to tell close neighbours
// apart.
TEST_F(MessageLookupTest, ReadsWideIndex) {
    writeMessages(std::string(kEnglishDir) + "/cpp.rvm",
                  {{-49897, "Not open."}, {-49882, "No connection."}, {-49800, "Low end."}}, true);
    EXPECT_EQ(lookup(-49882).text, "No connection.");
    EXPECT_EQ(lookup(-49897).text, "Not open.");
    EXPECT_EQ(lookup(-49883).rc, -1228);
}

TEST_F(MessageLookupTest, ServesNeighbourFromCachedIndexBlock) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    ASSERT_EQ(lookup(-1205).rc, 0);
    // Spoil the index on disk (same file, same open descriptor): only the cached block can still answer.
    std::FILE *file = std::fopen(path(std::string(kEnglishDir) + "/lib.rvm").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const std::string garbage(3 * tsn::msg::kNarrowEntrySize, '\x7f');
    // The write starts after the header and covers exactly the three entries. The texts behind
    // them stay intact, so a lookup that still knows its entry can read its text.
    std::fseek(file, tsn::msg::kHeaderSize, SEEK_SET);
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
    EXPECT_EQ(lookup(-1204).text, "Year out of range.");
}

// The read asks for 64 bytes and must get 18: the stream has to end with its own text and not run
// on into whatever follows in the message file.
TEST_F(MessageLookupTest, StreamHoldsExactlyTheText) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    FILE *stream = nullptr;
    int length = 0;
    ASSERT_EQ(lrseekmsg(-1204, &length, &stream), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(length, 18);
    char text[64] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 18u);
    EXPECT_STREQ(text, "Year out of range.");
    EXPECT_EQ(rseekmsg(-1299, &stream), -1228);
}

// The two numbers need not belong to the same file by the number table; a fixed file answers for
// both. A path that is refused leaves the earlier file in force, and an empty one brings back the
// search by number.
TEST_F(MessageLookupTest, FixedFileServesEveryNumber) {
    writeMessages("elsewhere/mine.rvm", {{-25553, "No zavevozu."}, {-1204, "Fixed year."}});
    ASSERT_EQ(_setmsgfile(path("elsewhere/mine.rvm").c_str()), 0);
    EXPECT_EQ(lookup(-25553).text, "No zavevozu.");
    EXPECT_EQ(lookup(-1204).text, "Fixed year.");
    EXPECT_EQ(_setmsgfile(std::string(260, 'p').c_str()), -1);
    EXPECT_EQ(lookup(-1204).text, "Fixed year.");

    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    ASSERT_EQ(_setmsgfile(""), 0);
    EXPECT_EQ(lookup(-1204).text, "Year out of range.");
}

TEST_F(MessageLookupTest, ServerTableChoosesServerFiles) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", {{-1204, "Client text."}});
    writeMessages(std::string(kEnglishDir) + "/slib.rvm", {{-1204, "Server text."}});
    ASSERT_EQ(gen_resetMessageFindFile('s'), 0);
    EXPECT_EQ(lookup(-1204).text, "Server text.");
    ASSERT_EQ(gen_resetMessageFindFile('c'), 0);
    EXPECT_EQ(lookup(-1204).text, "Client text.");

    // An unknown kind is reported and leaves the remembered file name empty, yet the next lookup
    // still finds the client text.
    EXPECT_EQ(gen_resetMessageFindFile('x'), -1);
    EXPECT_STREQ(CheckGenInit()->msg_leaf, "");
    EXPECT_EQ(lookup(-1204).text, "Client text.");
}

TEST_F(MessageLookupTest, FreeFdKeepsNoDescriptorOpen) {
    setenv("TSN_FREE_FD", "1", 1);
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    EXPECT_EQ(lookup(-1204).text, "Year out of range.");
    EXPECT_EQ(CheckGenInit()->msg_fd, -1);

    // The stream must stay readable although the library holds no descriptor of its own once the
    // call has returned.
    FILE *stream = nullptr;
    ASSERT_EQ(rseekmsg(-1205, &stream), 0);
    EXPECT_EQ(CheckGenInit()->msg_fd, -1);
    char text[64] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 19u);
    EXPECT_STREQ(text, "Month out of range.");
}

TEST_F(MessageLookupTest, MessageTextBufferFollowsTheNumberAsked) {
    writeMessages(std::string(kEnglishDir) + "/lib.rvm", kEnglish);
    // The first text is compared before the next call, so the test promises nothing about an older
    // pointer once another number has been asked for.
    const char *year = mmsgtext(-1204);
    ASSERT_NE(year, nullptr);
    EXPECT_STREQ(year, "Year out of range.");
    EXPECT_STREQ(mmsgtext(-1205), "Month out of range.");
    EXPECT_STREQ(mmsgtext(-1299), "Unknown error message number '-1299'\n");
}

} // namespace
