// The SQLSTATE map: reading map files (bounds, corrupt files) and the mapping rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sqli/outcomes/diag_fixture.h"

namespace {

using diagtest::Mapping;
using diagtest::TempFile;
using diagtest::mapBytes;

// Writes small map files and checks how many records are taken from them, which error a bad or
// absent file gives, and how a code and a warning state become SQLSTATE. The selected map and its
// table belong to the process, so each load is preceded by sqli_resetMessageFile, either directly
// or within startStatement. loadedCount reads the result back through ldxtbl and returns the error
// code in place of a count when that call fails.
int32_t loadedCount() {
  const sq_xtbl_entry* table = nullptr;
  int32_t count = -1;
  int32_t error = 0;
  if (ldxtbl(&table, &count, &error) != 0) return error;
  return count;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  int32_t load_result;
  int32_t count;  // entries loaded, when the load succeeds
};

TEST(DiagMap, ReadsOnlyWhatTheFileHoldsAndAnnounces) {
  std::vector<Mapping> three = {{0, 0, "00000"}, {-201, 0, "42000"}, {-1202, 0, "22012"}};
  // A file has a 10-byte header, six of magic and four of count, then records of 13 bytes. The
  // smaller of the announced count and the whole records present is loaded: a cut at 10 + 13 + 7 =
  // 30 bytes leaves one whole record and 7 bytes of the next, so the count is 1.
  std::vector<ReadCase> cases = {
      {"exact", mapBytes(three, 3), 0, 3},
      {"more records than the count", mapBytes(three, 2), 0, 2},
      {"count larger than the file", mapBytes(three, 1000), 0, 3},
      {"count past the 16-bit search", mapBytes(three, 0x80000000u), 0, 3},
      {"empty map", mapBytes({}, 0), 0, 0},
      {"cut inside a record", mapBytes(three, 3).substr(0, 10 + 13 + 7), 0, 1},
      {"wrong magic", mapBytes(three, 3, "xsmp01"), -498, 0},
      {"shorter than the header", std::string("xsm"), -498, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.bytes);
    sqli_resetMessageFile('c');
    EXPECT_EQ(sq_xtbl_loadfile(file.path()), c.load_result);
    if (c.load_result == 0) {
      EXPECT_EQ(loadedCount(), c.count);
    }
  }
}

TEST(DiagMap, MissingFileGivesTheErrorOfTheSelectedMap) {
  sqli_resetMessageFile('c');
  EXPECT_EQ(sq_xtbl_loadfile("/nonexistent/cxsmpmsg.pam"), -1829);
  sqli_resetMessageFile('s');
  // The error depends on the selected letter: -1829 for c, -461 for s.
  EXPECT_EQ(sq_xtbl_loadfile("/nonexistent/xsmpmsg.pam"), -461);
  sqli_resetMessageFile('c');
}

TEST(DiagMap, RefusesUnknownMapLetter) {
  EXPECT_EQ(sqli_resetMessageFile('x'), -1);
  EXPECT_EQ(sqli_resetMessageFile('s'), 0);
  EXPECT_STREQ(sq_xtbl_name(), "xsmpmsg.pam");
  EXPECT_EQ(sqli_resetMessageFile('c'), 0);
  EXPECT_STREQ(sq_xtbl_name(), "cxsmpmsg.pam");
}

TEST(DiagMap, MapsCodesByTheRules) {
  sqlitcb* block = diagtest::startStatement();
  ASSERT_NE(block, nullptr);
  struct Case {
    int32_t code;
    const char* warning;
    const char* state;
    int32_t result;
  };
  // The result is the message number kept with the state, or 0 when there is none. A warning state
  // counts only when the code is zero: the last row has 01004 beside -1202 and still gives 22012.
  const Case cases[] = {
      {-201, "", "42000", 0},        {-1202, "", "22012", 36012}, {-999, "", "QZ000", 0},
      {-937, "", "*****", 0},        {0, "", "00000", 0},         {0, "01004", "01004", 36004},
      {0, "01Q05", "01Q05", 36110},  {0, "01Q11", "01Q11", 0},    {100, "", "02000", 0},
      {-1202, "01004", "22012", 36012},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char state[6] = "?????";
    EXPECT_EQ(MapSqlstate(state, c.code, c.warning, block), c.result);
    EXPECT_STREQ(state, c.state);
  }
}

TEST(DiagMap, SearchFindsEveryEntryOfADescendingTable) {
  std::vector<sq_xtbl_entry> table;
  // The codes run 500, 493 and so on down to -494, which makes 143 entries. The neighbours of 1
  // are 3 and -4, so the search for it below has to fail.
  for (int32_t code = 500; code >= -500; code -= 7) table.push_back({code, "00000", 0});
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(srchCODE(table[i].sqlcode, static_cast<int32_t>(table.size()), table.data()), static_cast<int32_t>(i));
  }
  EXPECT_EQ(srchCODE(1, static_cast<int32_t>(table.size()), table.data()), -1);
  // With a count of zero no entry may be matched, even though the pointer leads to a filled table.
  EXPECT_EQ(srchCODE(0, 0, table.data()), -1);
}

}  // namespace
