// The success exception of a statement after statements that left other exceptions, other names or a
// message behind: it is always the plain success, carrying the connection's names of the moment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/sqli/outcomes/diag_fixture.h"
#include "sqlca.h"

namespace {

// Checks that a success is recorded afresh, whatever the statement before it left in the exception
// area or in sqlca. Each Before holds a statement to run; the test then clears with _sqclrca,
// records the success with _sqsetCODE and passes the block to expectPlainSuccess. That order
// matters, because the connection names and sqlerrm are picked up when the code is recorded, not
// when the block is cleared.
struct Before {
  const char* what;
  std::function<void(sqlitcb*)> statement;
};

void expectPlainSuccess(const sqlitcb* block, const char* server, const char* connection) {
  const sqli_diagarea& area = *block->diag_area;
  // In a helper, ASSERT_EQ returns from the helper alone: a wrong count keeps exc[0] from being
  // read, but the calling test goes on.
  ASSERT_EQ(area.count, 1);
  const sqli_diagexc& e = area.exc[0];
  EXPECT_EQ(e.sqlcode, 0);
  EXPECT_STREQ(e.sqlstate, "");
  EXPECT_EQ(e.msglen, 0);
  EXPECT_STREQ(e.msgtext, "");
  EXPECT_STREQ(e.msgparam, "");
  EXPECT_STREQ(e.server, server);
  EXPECT_STREQ(e.connection, connection);
  EXPECT_STREQ(SQLSTATE, "00000");
}

TEST(DiagSuccess, SuccessAfterAnyStatementIsThePlainSuccess) {
  const Before cases[] = {
      {"success", [](sqlitcb* block) { _sqsetCODE(block); }},
      {"error with a parameter", [](sqlitcb*) { _iqset2err(-1803, 0, "the parameter"); }},
      {"warning after success",
       [](sqlitcb* block) {
         _sqsetCODE(block);
         CpyWarn("01004", block);
       }},
      {"warnings only",
       [](sqlitcb* block) {
         CpyWarn("01Q05", block);
         CpyWarn("01004", block);
       }},
      {"routine message",
       [](sqlitcb*) {
         _iqseterr(-937);
         _sq_udr_sqlstate("U0123", 5, "hello");
       }},
      {"success with a message",
       [](sqlitcb* block) {
         // The clear that follows has to empty sqlerrm, or the next success would take this text
         // as its parameter.
         std::strcpy(block->sqlca_ptr->sqlerrm, "left over");
         _sqsetCODE(block);
       }},
  };
  for (const Before& before : cases) {
    SCOPED_TRACE(before.what);
    sqlitcb* block = diagtest::startStatement();
    ASSERT_NE(block, nullptr);
    _sqsetconnsrvrnm("srv1", "con1", block);
    before.statement(block);
    _sqclrca(block);
    EXPECT_EQ(_sqsetCODE(block), 0);
    expectPlainSuccess(block, "srv1", "con1");
    // Twice over: the second success finds the first one's record.
    _sqclrca(block);
    EXPECT_EQ(_sqsetCODE(block), 0);
    expectPlainSuccess(block, "srv1", "con1");
  }
  // The names would otherwise last into later tests; the block is fetched anew because the one in
  // the loop is out of scope.
  _sqsetconnsrvrnm(nullptr, nullptr, diagtest::startStatement());
}

TEST(DiagSuccess, SuccessCarriesTheNamesOfTheCurrentConnection) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _sqsetconnsrvrnm("srv1", "con1", block);
  _sqsetCODE(block);
  expectPlainSuccess(block, "srv1", "con1");
  _sqclrca(block);
  // The names change between the clear and the code, so the new record must show srv2 and nothing
  // left of srv1.
  _sqsetconnsrvrnm("srv2", "a much longer connection name", block);
  _sqsetCODE(block);
  expectPlainSuccess(block, "srv2", "a much longer connection name");
  _sqclrca(block);
  _sqsetconnsrvrnm(nullptr, nullptr, block);
  _sqsetCODE(block);
  // Null names are recorded as empty strings and do not leave the former ones standing.
  expectPlainSuccess(block, "", "");
}

TEST(DiagSuccess, SuccessWithAMessageKeepsItAsItsParameter) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  _sqsetCODE(block);
  _sqclrca(block);
  // The text has to be written after the clear, which empties sqlerrm, and before the code is
  // recorded, which copies it into msgparam.
  std::strcpy(block->sqlca_ptr->sqlerrm, "kept");
  _sqsetCODE(block);
  ASSERT_EQ(block->diag_area->count, 1);
  EXPECT_STREQ(block->diag_area->exc[0].msgparam, "kept");
  block->sqlca_ptr->sqlerrm[0] = '\0';
}

}  // namespace
