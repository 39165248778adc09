// Variable-length host values (tsn_var_*) and the row-field rules of host variables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlca.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqlvarlen.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

// With no record behind the handle, the two length calls answer -1820 and the null, allocation and
// flag calls -1822. The test reads SQLCODE after getlen as well, whose result is otherwise a
// length. Only freevar treats a missing record as success.
TEST(VariableLengthValues, MissingRecordAndBadArguments) {
  tsn_var_t* none = nullptr;
  EXPECT_EQ(tsn_var_getlen(&none), -1820);
  EXPECT_EQ(SQLCODE, -1820);
  EXPECT_EQ(tsn_var_getdata(&none), nullptr);
  EXPECT_EQ(tsn_var_setlen(&none, 1), -1820);
  EXPECT_EQ(tsn_var_isnull(&none), -1822);
  EXPECT_EQ(tsn_var_setnull(&none, 1), -1822);
  EXPECT_EQ(tsn_var_dealloc(&none), -1822);
  EXPECT_EQ(tsn_var_freevar(&none), 0);
  EXPECT_EQ(tsn_var_alloc(&none, 0), -1822);
  EXPECT_EQ(tsn_var_flag(&none, 2), -1822);
}

// A null pointer passed to setdata makes the runtime create the record and mark it TSN_VAR_OWNED,
// which is what lets the later alloc replace its buffer.
TEST(VariableLengthValues, RuntimeOwnedRecordGrowsAndKeepsALargerBuffer) {
  tsn_var_t* var = nullptr;
  ASSERT_EQ(tsn_var_setdata(&var, const_cast<char*>("hello"), 5), 0);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->flags & TSN_VAR_OWNED, TSN_VAR_OWNED);
  EXPECT_EQ(tsn_var_getlen(&var), 5);
  EXPECT_EQ(std::memcmp(tsn_var_getdata(&var), "hello", 5), 0);
  ASSERT_EQ(tsn_var_alloc(&var, 20), 0);
  EXPECT_EQ(var->size, 20);
  // The address is kept because an unchanged size alone would not prove that the buffer stayed in
  // place.
  char* buffer = var->data;
  ASSERT_EQ(tsn_var_alloc(&var, 3), 0);  // larger buffer kept, first bytes zeroed
  EXPECT_EQ(var->data, buffer);
  EXPECT_EQ(var->size, 20);
  EXPECT_EQ(var->data[0], 0);
  EXPECT_EQ(tsn_var_setnull(&var, 1), 0);
  EXPECT_EQ(tsn_var_isnull(&var), 1);
  EXPECT_EQ(tsn_var_getdata(&var), nullptr);
  // The size is still 20, so a length of 21 is one too many; setlen reports -1823 and does not
  // grow the buffer, even in an owned record.
  EXPECT_EQ(tsn_var_setlen(&var, 21), -1823);
  // Freeing also clears the caller's pointer, so no stale address is left behind.
  EXPECT_EQ(tsn_var_freevar(&var), 0);
  EXPECT_EQ(var, nullptr);
}

// The zeroed flags lack TSN_VAR_OWNED, so the buffer belongs to the program. Six bytes do not fit
// in four: the call fails before length or bytes change, while two bytes fit and only shorten the
// value.
TEST(VariableLengthValues, ProgramBufferIsNeverReplaced) {
  char own[4] = {'a', 'b', 'c', 'd'};
  tsn_var_t record{};
  record.data = own;
  record.size = 4;
  record.length = 4;
  tsn_var_t* var = &record;
  EXPECT_EQ(tsn_var_setdata(&var, const_cast<char*>("longer"), 6), -1823);
  EXPECT_EQ(record.data, own);
  EXPECT_EQ(record.length, 4);
  EXPECT_EQ(std::memcmp(own, "abcd", 4), 0);
  EXPECT_EQ(tsn_var_alloc(&var, 10), -1823);
  EXPECT_EQ(record.data, own);
  EXPECT_EQ(record.size, 4);
  EXPECT_EQ(tsn_var_setdata(&var, const_cast<char*>("xy"), 2), 0);
  EXPECT_EQ(record.length, 2);
}

TEST(RowFields, ReturnTypeArrayIsReplacedByAZeroedOne) {
  sqlvar_struct* types = rtrealloc(nullptr, 0, 3);
  ASSERT_NE(types, nullptr);
  const std::vector<unsigned char> zeros(3 * sizeof(sqlvar_struct), 0);
  EXPECT_EQ(std::memcmp(types, zeros.data(), zeros.size()), 0);
  // The mark sits in the last item, so a replacement that copied old contents would show it.
  types[2].sqltype = 7;
  types = rtrealloc(types, 3, 3);  // the old one is not carried over
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types[2].sqltype, 0);
  EXPECT_EQ(rtrealloc(types, 3, 0), nullptr);
}

// A matching column takes its size from collen, otherwise from the value. A VARCHAR of 300 is
// capped at 255 and gains a length byte, 256 in all; DECIMAL (10 << 8) | 2 takes (10 + 3) / 2 = 6
// bytes. Without a column, DECIMAL falls back to 8447, which is (32 << 8) | 255, and 18 bytes.
TEST(RowFields, FieldSizes) {
  struct Case {
    int colmatch, coltype, valtype, collen, vallen, qual;
    int size, length;
  };
  const Case cases[] = {
      {0, SQLT_VARCHAR, SQLT_VARCHAR, 0, 300, 0, 256, 255},
      {0, SQLT_VARCHAR, SQLT_VARCHAR, 0, 10, 0, 11, 10},
      {1, SQLT_DECIMAL, SQLT_DECIMAL, (10 << 8) | 2, 0, 0, 6, (10 << 8) | 2},
      {0, SQLT_DECIMAL, SQLT_DECIMAL, 0, 0, 0, 18, 8447},
      {1, SQLT_INTEGER, SQLT_INTEGER, 4, 0, 0, 4, 4},
      {0, SQLT_INT8, SQLT_INT8, 0, 0, 0, 10, 10},
      {0, SQLT_BYTE, SQLT_BYTE, 0, 0, 0, 56, 56},
      {0, SQLT_CHAR, SQLT_CHAR, 0, 7, 0, 7, 7},
      {0, SQLT_ROW, SQLT_ROW, 0, 7, 0, 0, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valtype);
    // The odd start value shows whether length was written: the ROW case returns size 0 and leaves
    // -5 in place.
    int length = -5;
    EXPECT_EQ(getfieldsize(c.colmatch, c.coltype, c.valtype, c.collen, c.vallen, c.qual, &length), c.size);
    EXPECT_EQ(length, c.length);
  }
}

TEST(RowFields, NullPatternsAndCharFitting) {
  scripted::Session session;
  struct Case {
    const char* name;
    int16_t hosttype;
    std::vector<char> data;
    int16_t indicator;
    int coltype, collen;
    std::vector<unsigned char> stored;
  };
  // INT_MIN is the integer NULL pattern. The case passes it in host byte order with indicator 0,
  // and it must still be stored as NULL, most significant byte first.
  int32_t intNull = INT_MIN;
  std::vector<char> intNullBytes(reinterpret_cast<char*>(&intNull), reinterpret_cast<char*>(&intNull) + 4);
  const std::vector<Case> cases = {
      {"NULL smallint", CTYPE_SHORT, {0, 0}, -1, SQLT_SMALLINT, 2, {0x80, 0x00}},
      {"NULL integer", CTYPE_INT, {0, 0, 0, 0}, -1, SQLT_INTEGER, 4, {0x80, 0, 0, 0}},
      {"int pattern with indicator 0", CTYPE_INT, intNullBytes, 0, SQLT_INTEGER, 4, {0x80, 0, 0, 0}},
      {"empty string is not NULL", CTYPE_CHAR, {'\0'}, 0, SQLT_CHAR, 3, {' ', ' ', ' '}},
      {"cut to the column", CTYPE_CHAR, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', '\0'}, 0, SQLT_CHAR, 5,
       {'a', 'b', 'c', 'd', 'e'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> data = c.data;
    int16_t indicator = c.indicator;
    sqlvar_struct var{};
    var.sqltype = c.hosttype;
    // The length counts the terminator, so ten letters give 11.
    var.sqllen = static_cast<int32_t>(data.size());
    var.sqldata = data.data();
    var.sqlind = &indicator;
    // The filler makes a byte that the conversion fails to write visible, such as a missing blank
    // after the empty string.
    std::vector<char> field(c.stored.size(), 'x');
    EXPECT_EQ(_sqcvardata(nullptr, &var, field.data(), c.coltype, c.collen, 0, 0, 0, session.block()), 0);
    EXPECT_EQ(std::vector<unsigned char>(field.begin(), field.end()), c.stored);
  }
}

// The same ten letters into five bytes that are cut with result 0 in the test above fail here,
// because db_ansi is set on the connection.
TEST(RowFields, AnsiDatabaseRefusesACut) {
  scripted::Session session;
  session.conn()->db_ansi = 1;
  char data[] = "abcdefghij";
  sqlvar_struct var{};
  var.sqltype = CTYPE_CHAR;
  var.sqllen = sizeof data;
  var.sqldata = data;
  char field[5];
  EXPECT_EQ(_sqcvardata(nullptr, &var, field, SQLT_CHAR, 5, 0, 0, 0, session.block()), -1);
  EXPECT_EQ(SQLCODE, -1279);
}

}  // namespace
