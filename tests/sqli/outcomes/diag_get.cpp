// GET DIAGNOSTICS against a fixture map, and the diagnostics a reply leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/sqli/outcomes/diag_fixture.h"
#include "sqlca.h"
#include "sqltypes.h"
#include "sqli/protocol/replyloop.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Wire;

// Reads diagnostics back through sqli_diag_get and MapException, first after errors set directly
// and then after scripted server replies. The two helpers bind an Answers object to an item list
// that ends with SQLDIAG_END: statementInfo passes -1 to ask for statement items, while
// exceptionInfo passes an exception number counted from 1. The fields of Answers start as -7 or a
// question mark, so an item that was never filled in stands out. Reading leaves the exceptions in
// place, so both helpers can be used on one statement.
struct Answers {
  int32_t number = -7;
  char more[4] = "?";
  int32_t rows = -7;
  char state[8] = "?";
  char origin[24] = "?";
  char suborigin[24] = "?";
  int32_t code = -7;
};

// A request that works returns the SQLCODE of the statement, such as -201, and not zero; a refused
// one returns -1.
int32_t statementInfo(Answers& a) {
  sqldiag_item items[] = {
      {&a.number, SQLDIAG_NUMBER, CTYPE_INT, 4},
      {a.more, SQLDIAG_MORE, CTYPE_STRING, sizeof a.more},
      {&a.rows, SQLDIAG_ROW_COUNT, CTYPE_INT, 4},
      {nullptr, SQLDIAG_END, 0, 0},
  };
  return sqli_diag_get(nullptr, items, -1);
}

int32_t exceptionInfo(Answers& a, int32_t number) {
  sqldiag_item items[] = {
      {a.state, SQLDIAG_RETURNED_SQLSTATE, CTYPE_STRING, sizeof a.state},
      {a.origin, SQLDIAG_CLASS_ORIGIN, CTYPE_STRING, sizeof a.origin},
      {a.suborigin, SQLDIAG_SUBCLASS_ORIGIN, CTYPE_STRING, sizeof a.suborigin},
      {&a.code, SQLDIAG_SQLCODE, CTYPE_INT, 4},
      {nullptr, SQLDIAG_END, 0, 0},
  };
  return sqli_diag_get(nullptr, items, number);
}

TEST(DiagGet, StatementAndExceptionItems) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _iqseterr(-201);
  Answers a;
  EXPECT_EQ(statementInfo(a), -201);
  EXPECT_EQ(a.number, 1);
  EXPECT_STREQ(a.more, "N");
  EXPECT_EQ(exceptionInfo(a, 1), -201);
  EXPECT_STREQ(a.state, "42000");
  EXPECT_STREQ(a.origin, "QZ");
  EXPECT_STREQ(a.suborigin, "QZ000");
  EXPECT_EQ(a.code, -201);
}

TEST(DiagGet, UnmappedCodeAndRoutineException) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  // The fixture map has no record for -4242, so the state falls back to QZ000.
  _iqseterr(-4242);
  Answers a;
  exceptionInfo(a, 1);
  EXPECT_STREQ(a.state, "QZ000");
  EXPECT_STREQ(a.origin, "QZ");

  diagtest::startStatement();
  _iqseterr(-937);
  _sq_udr_sqlstate("U0042", 3, "bad");
  Answers r;
  exceptionInfo(r, 1);
  EXPECT_STREQ(r.state, "U0042");
  // A state set by a routine has U0001 as both origins, where a mapped error such as -201 has QZ
  // and QZ000.
  EXPECT_STREQ(r.origin, "U0001");
  EXPECT_STREQ(r.suborigin, "U0001");

  // An exception of its own, SQLCODE 0, is known by its SQLSTATE; past the last one is a bad request.
  diagtest::startStatement();
  _sq_udr_sqlstate("01U42", 0, nullptr);
  char state[8] = "?";
  int32_t code = -7;
  // The block fetched at the top is still the right one after two more startStatement calls, as
  // the process has a single control block.
  EXPECT_EQ(MapException(1, state, &code, block), 0);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(state, "01U42");
  // One exception is recorded, so 1 is the only number accepted; 2 and 0 are both refused.
  EXPECT_EQ(MapException(2, state, &code, block), -1);
  EXPECT_EQ(SQLCODE, -489);
  EXPECT_EQ(MapException(0, state, &code, block), -1);
}

TEST(DiagGet, RefusesUnknownItemsAndExceptionNumbers) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  // Recording the success makes exception 1, so 2 is the first number past the end.
  _sqsetCODE(block);
  Answers a;
  EXPECT_EQ(exceptionInfo(a, 2), -1);
  EXPECT_EQ(SQLCODE, -489);
  // A refused request gives QZ001, not the QZ000 of a code that the map lacks.
  EXPECT_STREQ(SQLSTATE, "QZ001");
  // SQLDIAG_SQLCODE belongs to an exception, so asking for it with -1, which selects the statement
  // items, is refused.
  sqldiag_item bad[] = {{&a.code, SQLDIAG_SQLCODE, CTYPE_INT, 4}, {nullptr, SQLDIAG_END, 0, 0}};
  EXPECT_EQ(sqli_diag_get(nullptr, bad, -1), -1);
  EXPECT_EQ(SQLCODE, -489);
}

TEST(DiagGet, ErrorAfterTwoWarningsInOneReply) {
  scripted::Session session;
  sqli_resetMessageFile('c');
  // The 5 has to match the size of fixtureMap, since records beyond the announced count are not
  // loaded.
  diagtest::TempFile file(diagtest::mapBytes(diagtest::fixtureMap(), 5));
  sq_xtbl_loadfile(file.path());
  session.clear();
  // The test puts only the 7; the 12 after it comes from _sqr_messages. In the reply, 15 brings
  // warning bits 0x0003, 13 brings error -201 with an empty text, and 12 ends it.
  session.peer()
      .expect(Wire().i16(7).i16(12))
      .reply(Wire().i16(15).i16(0x0003).i32(0).i32(0).i32(0).i16(13).i16(-201).i16(0).i16(0).str("").i16(12));
  _iputint(7, session.pipe());
  sqcursor record{};
  _sqr_messages(&record, 0, session.block());
  EXPECT_EQ(SQLCODE, -201);
  Answers a;
  statementInfo(a);
  // The two warnings came first in the reply, but the error displaced them.
  EXPECT_EQ(a.number, 1);
  exceptionInfo(a, 1);
  EXPECT_EQ(a.code, -201);
  EXPECT_TRUE(session.peer().done());
}

TEST(DiagGet, ErrorTextOfTheReplyFillsTheMessage) {
  scripted::Session session;
  session.clear();
  session.peer()
      .expect(Wire().i16(7).i16(12))
      .reply(Wire().i16(13).i16(-206).i16(0).i16(0).str("orders").i16(12));
  _iputint(7, session.pipe());
  sqcursor record{};
  _sqr_messages(&record, 0, session.block());
  EXPECT_EQ(SQLCODE, -206);
  // The text that follows the error code in the reply becomes the message parameter.
  EXPECT_STREQ(tsn_get_msg_param(), "orders");
  char state[8] = "?";
  int32_t code = 0;
  EXPECT_EQ(MapException(1, state, &code, session.block()), 0);
  EXPECT_EQ(code, -206);
  EXPECT_STREQ(state, "");  // an error is known by its code

  char text[400];
  const struct {
    const char* param;
    std::string text;
  } cases[] = {
      {"orders", "The table orders is not in the database."},
      {nullptr, "The table  is not in the database."},
  };
  for (const auto& c : cases) {
    // The result is the length without the terminator, 40 for orders; a null parameter counts as
    // empty text, which leaves two blanks in a row and a length of 34.
    EXPECT_EQ(geterrmsg(-206, text, c.param), static_cast<int>(c.text.size()));
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
