// What the session makes of the connect reply and the environment: server version, retry count,
// time-out, DBPATH, and the capability bits of servers below the capability exchange.
#include <gtest/gtest.h>

#include <cstring>

#include "odbc/session.h"

namespace {

TEST(SessionSettings, ServerVersionText)
{
    struct Case {
        const char *text;
        int16_t version;
    };
    // The number is the major version times 100 plus the minor: 9.21 gives 921, with or without
    // words before it or a suffix such as .UC1 after it. Text that holds no number, the empty
    // string included, falls back to 500.
    const Case cases[] = {
        {"Tessaran Version 9.21.UC1", 921}, {"9.20", 920}, {"7.31", 731}, {"Version none", 500}, {"", 500},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::serverVersionOf(c.text), c.version) << c.text;
}

TEST(SessionSettings, RetriesAndTimeOut)
{
    // An explicit "0" is kept as zero retries, while an unset value, a word or a negative number
    // falls back to 1.
    EXPECT_EQ(odbc::connectRetries(nullptr), 1);
    EXPECT_EQ(odbc::connectRetries("0"), 0);
    EXPECT_EQ(odbc::connectRetries("word"), 1);
    EXPECT_EQ(odbc::connectRetries("-3"), 1);
    EXPECT_EQ(odbc::connectRetries("4"), 4);
    // The setting is scaled by 1000, so "5" gives 5000; unset, zero and negative values all become
    // -1.
    EXPECT_EQ(odbc::connectTimeout(nullptr), -1);
    EXPECT_EQ(odbc::connectTimeout("0"), -1);
    EXPECT_EQ(odbc::connectTimeout("5"), 5000);
    EXPECT_EQ(odbc::connectTimeout("-7"), -1);
}

TEST(SessionSettings, DbpathFromCandidates)
{
    // A directory with or without its leading slash gives the same path, so the slash is never
    // doubled.
    const odbc::DbpathEntry withDirectory[] = {{"srv", "db"}};
    const odbc::DbpathEntry withRoot[] = {{"srv", "/db"}};
    const odbc::DbpathEntry two[] = {{"srv", ""}, {"other", "x"}};
    EXPECT_EQ(odbc::dbpathOf(nullptr, 0), "");
    EXPECT_EQ(odbc::dbpathOf(withDirectory, 1), "//srv/db");
    EXPECT_EQ(odbc::dbpathOf(withRoot, 1), "//srv/db");
    // Entries are joined with a colon, and an empty directory leaves the bare //srv with no slash
    // after it.
    EXPECT_EQ(odbc::dbpathOf(two, 2), "//srv://other/x");
}

TEST(SessionSettings, CapabilityBitsOfOlderServers)
{
    struct Case {
        int32_t level;
        int16_t version;
        unsigned char byte0, byte1, byte4;
        int16_t floatAsDecimal;
    };
    // A case with level 0 is decided by the version, the others by the level. The bits do not
    // simply add up: level 310 sets 0x04 in byte 1, which 315 lacks.
    const Case cases[] = {
        {0, 600, 0x80, 0, 0, 1},
        {0, 903, 0x08 | 0x10 | 0x20 | 0x80, 0, 0, 0},
        {0, 731, 0x02 | 0x40 | 0x80, 0x40, 0, 0},
        {305, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x10 | 0x20 | 0x80, 0, 0},
        {315, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x08 | 0x10 | 0x20 | 0x80, 0x20, 0},
        {310, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0, 0},
    };
    for (const Case &c : cases) {
        unsigned char caps[16] = {};
        int16_t floatAsDecimal = 0;
        odbc::capabilityBitsOf(c.level, c.version, caps, floatAsDecimal);
        EXPECT_EQ(caps[0], c.byte0) << c.level << " " << c.version;
        EXPECT_EQ(caps[1], c.byte1) << c.level << " " << c.version;
        EXPECT_EQ(caps[4], c.byte4) << c.level << " " << c.version;
        EXPECT_EQ(floatAsDecimal, c.floatAsDecimal) << c.level << " " << c.version;
    }
}

}  // namespace
