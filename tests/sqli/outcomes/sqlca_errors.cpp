// Recording outcomes: the reset at the start of a call, the two error setters and the stop dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqli/outcomes/sqlitcb.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

// Checks what the error setters and the clear leave in sqlca, SQLCODE and the options of the
// block, then the text of the stop dump and a buffer helper. Every test but the last makes a
// scripted Session, which starts with SQ_OPT_CLEARED set. While that bit is set a zero code
// changes nothing; recording an error takes it off, after which a zero does replace the error.
TEST(ErrorSetting, ZeroCodeRightAfterAClearChangesNothing)
{
    scripted::Session session;
    _iqseterr(0);
    EXPECT_EQ(session.block()->options & SQ_OPT_CLEARED, SQ_OPT_CLEARED);
    _iqseterr(-201);
    EXPECT_EQ(sqlca.sqlcode, -201);
    _iqseterr(0);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(SQLCODE, 0);
    EXPECT_EQ(session.block()->options & SQ_OPT_CLEARED, 0);
}

TEST(ErrorSetting, ClearResetsTheStatusRecords)
{
    scripted::Session session;
    _iqset2err(-25580, 5, "host");
    sqlca.sqlwarn.sqlwarn3 = 'W';
    EXPECT_EQ(session.clear(), 0);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(sqlca.sqlerrd[1], 0);
    EXPECT_EQ(sqlca.sqlerrm[0], '\0');
    // The warning fields are reset to blanks, not to zero bytes; the eight are read as one run of
    // characters from sqlwarn0 on.
    EXPECT_EQ(std::string(&sqlca.sqlwarn.sqlwarn0, 8), std::string(8, ' '));
    EXPECT_STREQ(SQLSTATE, "00000");
}

TEST(ErrorSetting, MessageParameterKeepsItsFirst71Characters)
{
    scripted::Session session;
    std::string text(100, 'p');
    // Index 70 is the last position kept, so the E shows that the cut falls right after it.
    text[70] = 'E';
    _iqset2err(-25580, 0, text.c_str());
    EXPECT_EQ(std::strlen(sqlca.sqlerrm), 71u);
    EXPECT_EQ(sqlca.sqlerrm[70], 'E');
}

TEST(ErrorSetting, SecondaryCodeKeepsItsLow16BitsSigned)
{
    scripted::Session session;
    const struct {
        int32_t isam;
        int32_t stored;
    } cases[] = {{70000, 4464}, {-111, -111}, {65535, -1}, {0, 0}};
    // 70000 - 65536 = 4464, and 65535 has all 16 bits set, which reads as -1.
    for (const auto &c : cases) {
        _iqset2err(-25580, c.isam, nullptr);
        EXPECT_EQ(sqlca.sqlerrd[1], c.stored) << c.isam;
    }
}

TEST(ErrorSetting, ShiftedCodeIsRecordedBelow400)
{
    scripted::Session session;
    // _sqseterr counts down from -400, where _iqseterr records the code as given.
    _sqseterr(-1);
    EXPECT_EQ(sqlca.sqlcode, -401);
}

TEST(ErrorSetting, NewCallWhileARequestIsUnderWayIsRefused)
{
    scripted::Session session;
    session.block()->request_under_way = 1;
    // The refusal is both returned and recorded as an error in sqlca.
    EXPECT_EQ(session.clear(), -439);
    EXPECT_EQ(sqlca.sqlcode, -439);
    session.block()->request_under_way = 0;
}

TEST(ErrorSetting, ReparseWordGoesToTheCurrentConnection)
{
    scripted::Session session;
    EXPECT_EQ(sqlreparse(0), 0);
    EXPECT_EQ(session.conn()->reparse, 0);
}

TEST(StopDump, PrintsTheSqlcaInItsFixedLayout)
{
    scripted::Session session;
    // The dump prints all six sqlerrd values, and the ones not set below must be known to be zero.
    std::memset(sqlca.sqlerrd, 0, sizeof sqlca.sqlerrd);
    // The dump numbers sqlerrd from 1, so the secondary code 3, kept in sqlerrd[1], is printed as
    // (2), and sqlerrd[2] as (3).
    _iqset2err(-201, 3, "tbl");
    sqlca.sqlerrd[2] = 9;
    sqlca.sqlwarn.sqlwarn0 = 'W';
    testing::internal::CaptureStderr();
    sqli_stop_whenever();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "\nProgram stopped by WHENEVER STOP\nsqlca:\n sqlcode:-201\n sqlerrm: 'tbl'\n sqlerrp: ''\n"
              " sqlerrd:\n sqlerrd(1)=0\n        (2)=3\n        (3)=9\n        (4)=0\n        (5)=0\n"
              "        (6)=0\n sqlwarn.sqlwarn0:W\n        .sqlwarn1: \n        .sqlwarn2: \n"
              "        .sqlwarn3: \n        .sqlwarn4: \n        .sqlwarn5: \n        .sqlwarn6: \n"
              "        .sqlwarn7: \n\n");
}

TEST(Buffers, CheckedReallocationKeepsABufferThatIsLargeEnough)
{
    // The second argument is the present size and the third the size needed. A null buffer is
    // allocated even though 8 is less than 16.
    void *buffer = _sqchkrealloc(nullptr, 16, 8);
    ASSERT_NE(buffer, nullptr);
    // A need equal to the present size still counts as large enough, so the same pointer comes
    // back.
    EXPECT_EQ(_sqchkrealloc(buffer, 16, 16), buffer);
    void *grown = _sqchkrealloc(buffer, 16, 64);
    ASSERT_NE(grown, nullptr);
    std::free(grown);
}

}  // namespace
