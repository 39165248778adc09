// The message files the build compiles from data/msg into the staged tree: the texts that callers
// split or format, and numbers of every file of both number-to-file tables.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/genlib/messages/msg_fixture.h"

namespace {

class ShippedMessagesTest : public MessageFileTest {
protected:
    void SetUp() override {
        // The staged tree: the build folder's stage, else the installation the tests were pointed at.
        const char *build = std::getenv("TSN_BUILD_DIR");
        // Both variables are read before the base SetUp, which points RIRAVAROVIR at its private
        // tree. The build folder wins when both are set.
        const char *installed = std::getenv("RIRAVAROVIR");
        const std::filesystem::path stage = build != nullptr       ? std::filesystem::path(build) / "stage"
                                            : installed != nullptr ? std::filesystem::path(installed)
                                                                   : std::filesystem::path();
        MessageFileTest::SetUp();
        // The skip comes after the base SetUp because TearDown runs for a skipped test too, and it
        // needs the saved settings.
        if (stage.empty() || !std::filesystem::exists(stage / kEnglishDir / "lib.rvm")) {
            GTEST_SKIP() << "the staged message files are not built";
        }
        // Only the variable moves to the stage. root_ still names the temporary folder, so
        // TearDown deletes that one and never the staged files. The reset makes the library forget
        // the private tree.
        setenv("RIRAVAROVIR", stage.c_str(), 1);
        resetLibrary();
    }
};

// Names are separated by bars, so there is one more name than bars: the seven weekdays of 1200
// have six.
TEST_F(ShippedMessagesTest, NameListsSplitIntoTheirCounts) {
    const std::pair<int, long> lists[] = {{1200, 7}, {1201, 12}, {1206, 6}, {1207, 6}};
    for (const auto &[number, names] : lists) {
        const Lookup found = lookup(number);
        ASSERT_EQ(found.rc, 0) << number;
        EXPECT_EQ(std::count(found.text.begin(), found.text.end(), '|') + 1, names) << number;
    }
}

// Asked for by their own numbers, 32765 and 32766 come back as raw formats, with %s and %d not
// filled in.
TEST_F(ShippedMessagesTest, QuotedTextsStandAsGiven) {
    EXPECT_EQ(lookup(-23101).text, "Unable to load locale categories.");
    EXPECT_EQ(lookup(-1212).text, "Date conversion format must contain a month, day, and year component.");
    EXPECT_EQ(lookup(32765).text, "Cannot open file '%s'\n");
    EXPECT_EQ(lookup(32766).text, "Unknown error message number '%d'\n");
}

TEST_F(ShippedMessagesTest, EveryFileOfBothTablesAnswers) {
    // Three of these, -33501, -34394 and -49888, do not fit in 16 bits.
    const int numbers[] = {-406, -1204, -5008, -5855, -9976, -14574, -22559, -23104, -25553, -34394, -49888,
                           -7204, -33501};
    for (const char kind : {'c', 's'}) {
        ASSERT_EQ(gen_resetMessageFindFile(kind), 0);
        for (const int number : numbers) {
            const Lookup found = lookup(number);
            EXPECT_EQ(found.rc, 0) << kind << ' ' << number;
            // The lookup buffer holds 512 bytes, so a result of 0 would not reveal a text of 160
            // characters or more.
            EXPECT_LT(found.length, 160) << number;
        }
    }
}

} // namespace
