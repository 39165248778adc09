// The diagnostics area: exceptions of a statement, warnings, and the SQLSTATE of errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/sqli/outcomes/diag_fixture.h"
#include "sqlca.h"

namespace {

// Drives the outcome setters directly and checks the result in the exception list of the control
// block, in SQLSTATE and in sqlca. Each test starts with startStatement, which reloads the fixture
// map and clears the block. CpyWarn, _sqbeWARN and _sqfeWARN then feed in warnings, _iqseterr and
// _iqset2err record errors, and _sqsetCODE closes a statement with its code. The connection names,
// the option bits and the selected map outlive a statement, so a test that changes them puts them
// back before it ends.
const sqli_diagarea& area(sqlitcb* block) { return *block->diag_area; }

TEST(DiagArea, CleanStatementLeavesOneSuccessException) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(SQLSTATE, "00000");
  EXPECT_EQ(_sqsetCODE(block), 0);
  ASSERT_EQ(area(block).count, 1);
  EXPECT_EQ(area(block).exc[0].sqlcode, 0);
  // A plain success leaves the state in its record empty; the 00000 is seen through SQLSTATE
  // alone.
  EXPECT_STREQ(area(block).exc[0].sqlstate, "");
  EXPECT_STREQ(SQLSTATE, "00000");
}

TEST(DiagArea, ErrorAfterTwoWarningsLeavesOnlyTheError) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _sqbeWARN(0x01 | 0x02, block);
  // With no statement kind marked, 0x01 gives 01004 and 0x02 gives 01003; SQLSTATE keeps the first
  // of the two.
  EXPECT_STREQ(SQLSTATE, "01004");
  _iqseterr(-201);
  // The error takes the place of the warnings recorded before it, so it sits at index 0 and not
  // behind them.
  ASSERT_EQ(area(block).count, 1);
  EXPECT_EQ(area(block).exc[0].sqlcode, -201);
  EXPECT_EQ(sqlca.sqlcode, -201);
  EXPECT_STREQ(SQLSTATE, "42000");
}

TEST(DiagArea, EachWarningKeepsAnExceptionOfItsOwn) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  CpyWarn("01004", block);
  CpyWarn("01Q05", block);
  CpyWarn("01004", block);  // already there
  // Closing with code zero adds no success exception once warnings are there, so the three calls
  // above, one of them a repeat, leave two.
  _sqsetCODE(block);
  ASSERT_EQ(area(block).count, 2);
  EXPECT_STREQ(area(block).exc[0].sqlstate, "01004");
  EXPECT_STREQ(area(block).exc[1].sqlstate, "01Q05");
  EXPECT_STREQ(SQLSTATE, "01004");
}

TEST(DiagArea, WarningAfterRecordedSuccessCompletesTheFirstException) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _sqsetCODE(block);  // a done reply records the code before its warning bits are read
  _sqbeWARN(0x08, block);
  // The success record has an empty state, and the warning fills it in instead of adding a second
  // exception.
  ASSERT_EQ(area(block).count, 1);
  EXPECT_STREQ(area(block).exc[0].sqlstate, "01Q05");
  EXPECT_STREQ(SQLSTATE, "01Q05");
}

TEST(DiagArea, WarningBitsFollowTheStatementKind) {
  struct Case {
    int32_t bits;
    void (*mark)(sqlitcb*);
    const char* first;
  };
  // The same bit gives another state once a mark function has run: 0x01 is 01004 unmarked, 01006
  // after _iqrevokeflag and 01Q01 after _iqdbflag or setconnstmt.
  const Case cases[] = {
      {0x01, nullptr, "01004"},        {0x01, _iqrevokeflag, "01006"}, {0x01, _iqdbflag, "01Q01"},
      {0x01, setconnstmt, "01Q01"},    {0x02, nullptr, "01003"},       {0x04, nullptr, "01007"},
      {0x04, _iqdbflag, "01Q04"},      {0x20, nullptr, "01Q11"},       {0x20, _iqdbflag, "01Q10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    sqlitcb* block = diagtest::startStatement();
    ASSERT_NE(block, nullptr);
    if (c.mark != nullptr) c.mark(block);
    _sqbeWARN(c.bits, block);
    EXPECT_STREQ(SQLSTATE, c.first);
    _sqsetCODE(block);
  }
}

TEST(DiagArea, ClientWarningKinds) {
  // Kind 2 has no state of its own: the call still returns 0 and SQLSTATE stays at 00000.
  const std::pair<int, const char*> cases[] = {{1, "01004"}, {3, "01Q09"}, {4, "01Q07"}, {5, "01Q08"}, {2, "00000"}};
  for (const auto& [kind, state] : cases) {
    SCOPED_TRACE(kind);
    sqlitcb* block = diagtest::startStatement();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(_sqfeWARN(kind), 0);
    EXPECT_STREQ(SQLSTATE, state);
    _sqsetCODE(block);
  }
}

// Under the no-diagnostics option (entries that record no outcome) warnings of the server and of the
// client reach SQLSTATE only.
TEST(DiagArea, WarningsUnderTheNoDiagnosticsOptionSetOnlySqlstate) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  block->options |= SQ_OPT_NODIAG;
  _sqbeWARN(0x02 | 0x08, block);
  _sqfeWARN(3);
  CpyWarn("01Q05", block);
  _sqsetCODE(block);
  // The control block is shared by the whole process, so the bit must come off again or later
  // tests would record no exceptions.
  block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_NODIAG);
  EXPECT_EQ(area(block).count, 0);
  // 01003 comes from bit 0x02, the first warning raised; those that follow do not replace it.
  EXPECT_STREQ(SQLSTATE, "01003");
}

TEST(DiagArea, AreaGrowsPastItsFirstEightExceptions) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  char state[6];
  for (int i = 0; i < 20; ++i) {
    // Five characters and the terminator fill the buffer exactly, and the 20 states all differ,
    // since a repeated state would not get an exception of its own.
    std::snprintf(state, sizeof state, "01X%02d", i);
    CpyWarn(state, block);
  }
  ASSERT_EQ(area(block).count, 20);
  EXPECT_GE(block->diag_capacity, 20);
  EXPECT_STREQ(area(block).exc[0].sqlstate, "01X00");
  EXPECT_STREQ(area(block).exc[19].sqlstate, "01X19");
}

TEST(DiagArea, ExceptionsCarryTheNamesAndMessageParameter) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  // The names have to be set before the error, because an exception carries those in force when it
  // is recorded.
  _sqsetconnsrvrnm("srv1", "con1", block);
  _iqset2err(-1803, 0, "the parameter");
  ASSERT_EQ(area(block).count, 1);
  EXPECT_STREQ(area(block).exc[0].server, "srv1");
  EXPECT_STREQ(area(block).exc[0].connection, "con1");
  EXPECT_STREQ(area(block).exc[0].msgparam, "the parameter");
  EXPECT_STREQ(SQLSTATE, "08003");
  // Null names clear the pair; otherwise exceptions of later tests would still carry srv1 and
  // con1.
  _sqsetconnsrvrnm(nullptr, nullptr, block);
}

TEST(DiagArea, RoutineExceptionCompletesTheRoutineError) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _iqseterr(-937);
  // Other codes missing from the map give QZ000, but -937 gives five asterisks until
  // _sq_udr_sqlstate supplies the routine's state, which goes into the same exception.
  EXPECT_STREQ(SQLSTATE, "*****");
  EXPECT_EQ(_sq_udr_sqlstate("U0123", 5, "hello"), 0);
  ASSERT_EQ(area(block).count, 1);
  EXPECT_STREQ(area(block).exc[0].sqlstate, "U0123");
  EXPECT_EQ(area(block).exc[0].msglen, 5);
  EXPECT_STREQ(SQLSTATE, "U0123");
}

TEST(DiagArea, MissingMapKeepsTheErrorAndIsReportedOnce) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  // The reset drops the fixture map that startStatement loaded; with it still in use, -201 would
  // map to 42000.
  sqli_resetMessageFile('c');
  ASSERT_EQ(sq_xtbl_loadfile("/nonexistent/cxsmpmsg.pam"), -1829);
  _iqseterr(-201);
  EXPECT_EQ(sqlca.sqlcode, -201);
  EXPECT_EQ(SQLCODE, -201);
  EXPECT_STREQ(SQLSTATE, "QZ001");
  // The failure to read the map is recorded ahead of the statement's own error, yet SQLCODE and
  // sqlca keep -201.
  ASSERT_EQ(area(block).count, 2);
  EXPECT_EQ(area(block).exc[0].sqlcode, -1829);
  EXPECT_EQ(area(block).exc[1].sqlcode, -201);

  _sqclrca(block);
  _iqseterr(-1202);
  EXPECT_EQ(SQLCODE, -1202);
  // The map is still missing for the second statement, but -1829 is not recorded again, so -1202
  // stands alone.
  EXPECT_EQ(area(block).count, 1);
  sqli_resetMessageFile('s');
  sqli_resetMessageFile('c');
}

}  // namespace
