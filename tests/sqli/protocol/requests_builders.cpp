// Request builders and value encoding: the bytes each request puts on the wire, and the refusals that
// leave nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "datetime.h"
#include "int8.h"
#include "sqlvarlen.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/protocol/requests.h"
#include "sqli/hostvars/valueenc.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

// What a builder wrote: the stream is flushed and the bytes handed to the peer are returned.
Bytes requestWritten(scripted::Session& session) {
  // Items stay in the send buffer until it is flushed, so without this step an empty result would
  // not prove that a refused request wrote nothing.
  _iflushbuff(session.pipe());
  return session.peer().sent();
}

// One capability byte of the server, by its position, and the value it is given before the builder
// runs.
struct Capability {
  int index;
  uint8_t value;
};

struct BuildCase {
  const char* name;
  std::vector<Capability> caps;
  std::function<void(sqlitcb*)> build;
  Bytes expected;
};

// The builders take lists of plain char pointers. Casting a literal is valid only as long as they
// read the text and do not write to it.
char* text(const char* s) { return const_cast<char*>(s); }

TEST(RequestBuilders, WriteTheirItemsByteForByte) {
  // Static, so that the lambdas below can use the lists without capturing them and still convert
  // to one function type. A null pointer ends each list.
  static char* pieces[] = {text("123456789"), text("abcdef"), nullptr};
  static char* names[] = {text("a"), text("b"), nullptr};
  static char* joined[] = {text("a"), text("bc"), nullptr};
  // _sqs_cmd joins its pieces with nothing between, 9 + 6 = 15 bytes under one length, while
  // _sqputtext puts a blank between "a" and "bc". Prepare counts the question marks, here 2, and
  // drops trailing blanks. A fetch size takes 32 bits and a further zero word only with both
  // capabilities set; otherwise it takes 16 bits.
  const std::vector<BuildCase> cases = {
      {"command of two pieces", {}, [](sqlitcb* b) { _sqs_cmd(pieces, 0, b); },
       Wire().i16(1).i16(0).i16(15).raw(std::string("123456789abcdef")).pad()},
      {"fetch with big buffers and fetch arrays", {{2, 0x20}, {1, 0x40}}, [](sqlitcb* b) { _sqs_fetch(4096, b); },
       Wire().i16(9).i32(4096).i16(0)},
      {"fetch on a plain server", {}, [](sqlitcb* b) { _sqs_fetch(4096, b); }, Wire().i16(9).i16(4096)},
      {"scroll fetch", {}, [](sqlitcb* b) { _sqs_sfetch(6, 20, 4096, b); }, Wire().i16(23).i16(6).i32(20).i16(4096)},
      {"rollback", {}, [](sqlitcb* b) { _sqs_roll(b); }, Wire().i16(20).i16(0)},
      {"statement id", {}, [](sqlitcb* b) { _sqs_id(7, b); }, Wire().i16(4).i16(7)},
      {"bare open", {}, [](sqlitcb* b) { _sqs_open(b); }, Wire().i16(6)},
      {"release collection", {}, [](sqlitcb* b) { _sqs_relcoll(0x01020304, b); }, Wire().i16(105).i32(0x01020304)},
      {"database open", {}, [](sqlitcb* b) { _sqs_dopen("demo", 3, b); }, Wire().i16(36).str("demo").i16(3)},
      {"prepare without trailing blanks", {}, [](sqlitcb* b) { _sqs_pre("select ? from t where a = ?  ", b); },
       Wire().i16(2).i16(2).str("select ? from t where a = ?")},
      {"prepare of a blank text", {}, [](sqlitcb* b) { _sqs_pre("   ", b); }, Wire().i16(2).i16(0).i16(0)},
      {"update without values", {}, [](sqlitcb* b) { _sqs_uexe(2, 0, nullptr, b); }, Wire().i16(33).i16(2)},
      {"update column list", {}, [](sqlitcb* b) { _sqs_ulist(2, names, b); },
       Wire().i16(32).i16(2).str("a").str("b").i16(0)},
      {"joined text", {}, [](sqlitcb* b) { _sqputtext(joined, b); }, Wire().str("a bc")},
      {"column names", {}, [](sqlitcb* b) { _sqputcol(joined, b); }, Wire().str("a").str("bc").i16(0)},
      {"empty value list", {}, [](sqlitcb* b) { _sqs_vs(SQLI_BIND, 0, nullptr, nullptr, b); }, Wire()},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    // Capabilities choose the form of a request, so they must be set before the builder runs.
    for (const Capability& cap : c.caps) session.set_capability(cap.index, cap.value);
    c.build(session.block());
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(c.expected));
    EXPECT_EQ(SQLCODE, 0);
  }
}

// One host variable of the BIND list.
struct ValueCase {
  const char* name;
  int16_t hosttype;
  int32_t length;
  std::vector<char> data;
  int16_t indicator;
  Bytes value;  // the value after the BIND code and count
};

// Copies the object representation, which lets one table hold host variables of different types;
// it suits only plain structures such as those below.
std::vector<char> bytesOf(const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  return std::vector<char>(c, c + n);
}

// Digits are base 100 and the exponent counts base-100 places before the point: exponent 1 with
// digits 12 and 50 is 12.50. Sign 1 is positive, 0 negative and -1 NULL.
dec_t decimalOf(int16_t exponent, int16_t sign, std::initializer_list<uint8_t> digits) {
  dec_t d{};
  d.exponent = exponent;
  d.sign = sign;
  d.ndigits = static_cast<int16_t>(digits.size());
  std::copy(digits.begin(), digits.end(), d.digits);
  return d;
}

TEST(ValueEncoding, HostVariablesByType) {
  int16_t seven = 7;
  int32_t any = 12345;
  const dec_t twelveFive = decimalOf(1, 1, {12, 50});
  // The magnitude and the sign are kept apart, low word first, and they travel that way too: sign
  // -1, then 5, then 0.
  tsn_int8_t minusFive{};
  minusFive.words[0] = 5;
  minusFive.sign = -1;
  dtime_t day{};
  day.dt_qual = TU_DTENCODE(TU_YEAR, TU_DAY);
  // Four base-100 digits before the point, 20 24 05 06, stand for 2024-05-06. On the wire the
  // exponent byte is 0x80 + 64 + 4 = 0xC4.
  day.dt_dec = decimalOf(4, 1, {20, 24, 5, 6});
  intrvl_t days{};
  days.in_qual = TU_IENCODE(3, TU_DAY, TU_DAY);
  // Sign 0 makes this -123. A negative value is packed in complement: the exponent byte 0xC2
  // becomes 0x3D, the last digit 100 - 23 = 77 and the one before it 99 - 1 = 98.
  days.in_dec = decimalOf(2, 0, {1, 23});
  // The bytes after the null must not be sent: the length on the wire is 5, not the declared 10.
  const std::vector<char> hello = {'h', 'e', 'l', 'l', 'o', '\0', 'x', 'x', 'x', 'x'};
  // Each value is a type word, an indicator word and a precision word, then the data. A NULL stops
  // after the precision word, so the NULL integer is just 2, -1, 0. For a decimal the data begins
  // with its byte count: 12.5 packs into the three bytes C1 0C 32, and a pad byte evens them out.
  const std::vector<ValueCase> cases = {
      // A dec_t host variable sends the value's own precision; a declared DECIMAL(5,2) its declaration.
      {"decimal 12.5 from a dec_t", CTYPE_DECIMAL, TSN_DECSIZE, bytesOf(&twelveFive, sizeof twelveFive), 0,
       Wire().i16(5).i16(0).i16(0x0301).i16(3).byte(0xC1).byte(0x0C).byte(0x32).pad()},
      {"decimal(5,2) 12.5", CTYPE_DECIMAL, 0x0502, bytesOf(&twelveFive, sizeof twelveFive), 0,
       Wire().i16(5).i16(0).i16(0x0502).i16(3).byte(0xC1).byte(0x0C).byte(0x32).pad()},
      {"money 12.5", CTYPE_MONEY, 0x1002, bytesOf(&twelveFive, sizeof twelveFive), 0,
       Wire().i16(8).i16(0).i16(0x1002).i16(3).byte(0xC1).byte(0x0C).byte(0x32).pad()},
      {"int8 -5", CTYPE_INT8, 10, bytesOf(&minusFive, sizeof minusFive), 0,
       Wire().i16(17).i16(0).i16(0x1300).i16(-1).i32(5).i32(0)},
      {"datetime year to day", CTYPE_DTIME, day.dt_qual, bytesOf(&day, sizeof day), 0,
       Wire().i16(10).i16(0).i16(0x0804).i16(5).byte(0xC4).byte(20).byte(24).byte(5).byte(6).pad()},
      {"interval day(3) to day -123", CTYPE_INTERVAL, days.in_qual, bytesOf(&days, sizeof days), 0,
       Wire().i16(14).i16(0).i16(0x0344).i16(3).byte(0x3D).byte(98).byte(77).pad()},
      {"lvarchar hello", CTYPE_LVARCHAR, 10, hello, 0, Wire().i16(43).i16(0).i16(0).i32(5).padded("hello")},
      {"smallint 7", CTYPE_SHORT, 2, bytesOf(&seven, 2), 0, Wire().i16(1).i16(0).i16(0x0500).i16(7)},
      {"NULL integer", CTYPE_INT, 4, bytesOf(&any, 4), -1, Wire().i16(2).i16(-1).i16(0)},
      {"char(10) abc", CTYPE_CHAR, 10, {'a', 'b', 'c', '\0', 'x', 'x', 'x', 'x', 'x', 'x'}, 0,
       Wire().i16(0).i16(0).i16(0).str("abc")},
      {"boolean", CTYPE_BOOLEAN, 1, {1}, 0, Wire().i16(45).i16(0).i16(0).i32(1).byte(1).pad()},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    // Encoding can change the host variable, as the out-of-range decimal further down shows, so
    // each case works on its own copy.
    std::vector<char> data = c.data;
    int16_t indicator = c.indicator;
    sqlvar_struct item{};
    item.sqltype = c.hosttype;
    item.sqllen = c.length;
    item.sqldata = data.data();
    item.sqlind = &indicator;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
    // 5 is the BIND code and 1 the number of items; the value words of the case follow.
    Bytes expected = Wire().i16(5).i16(1).raw(c.value);
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(expected));
  }
}

TEST(ValueEncoding, FloatTravelsAsDecimalWhenTheConnectionSaysSo) {
  scripted::Session session;
  // 1.5 becomes the base-100 digits 1 and 50 with exponent 1, so the body is C1 01 32. The
  // precision word 0x0201 says two digits, one of them after the point.
  session.conn()->db_float_as_decimal = 1;
  double value = 1.5;
  sqlvar_struct item{};
  item.sqltype = CTYPE_DOUBLE;
  item.sqllen = 8;
  item.sqldata = reinterpret_cast<char*>(&value);
  _sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block());
  // Type word DECIMAL, the converted value's precision, and its DECIMAL body; never 8 raw bytes.
  Bytes expected = Wire().i16(5).i16(1).i16(5).i16(0).i16(0x0201).i16(3).byte(0xC1).byte(0x01).byte(0x32).pad();
  EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(expected));
}

// Extended types on a server that takes their names (capability byte 0 bit 0x20): the names follow the
// type word, which carries the built-in code alone for a distinct type.
TEST(ValueEncoding, ExtendedTypesCarryTheirNames) {
  int32_t seven = 7;
  char abc[] = "abc";
  // A variable-length value is reached through this length and pointer pair. The fixed one below
  // has no length of its own and relies on sqllen.
  tsn_var_t varying{};
  varying.length = 3;
  varying.data = abc;
  // There is no terminating null, so the four bytes are bounded by the item's length alone.
  char fixed[4] = {'w', 'x', 'y', 'z'};
  char text[] = "hi";
  struct Case {
    const char* name;
    int16_t hosttype;
    int32_t length;
    // Selects the type word of a variable-length value: the same data goes out as 44 with 0 here
    // and as 43 with 1.
    int32_t xid;
    char* data;
    const char* owner;
    const char* type;
    Bytes value;
  } cases[] = {
      {"distinct integer", static_cast<int16_t>(SQLT_INTEGER | SQLT_DISTINCT), 4, 0, reinterpret_cast<char*>(&seven),
       "own", "dint", Wire().i16(2).str("own").str("dint").i16(0).i16(0x0A00).i32(7)},
      {"variable udt", CTYPE_VARBINARY, 0, 0, reinterpret_cast<char*>(&varying), "own", "point",
       Wire().i16(44).str("own").str("point").i16(0).i16(0).i32(3).padded("abc")},
      {"fixed udt", CTYPE_FIXBINARY, 4, 0, fixed, "own", "quad",
       Wire().i16(44).str("own").str("quad").i16(0).i16(0).i32(4).raw(std::string("wxyz"))},
      {"lvarchar udt", CTYPE_VARBINARY, 0, 1, reinterpret_cast<char*>(&varying), "", "lv",
       Wire().i16(43).str("").str("lv").i16(0).i16(0).i32(3).padded("abc")},
      {"lvarchar", CTYPE_LVARCHAR, 3, 0, text, "", "lvarchar",
       Wire().i16(43).str("").str("lvarchar").i16(0).i16(0).i32(2).raw(std::string("hi"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    // Without this bit an lvarchar goes out with no names, as in the host variable cases above.
    // With it, owner and type name stand between the type word and the indicator, and an empty
    // name is still sent as a zero length.
    session.set_capability(0, 0x20);
    int16_t indicator = 0;
    sqlvar_struct item{};
    item.sqltype = c.hosttype;
    item.sqllen = c.length;
    item.sqlxid = c.xid;
    item.sqldata = c.data;
    item.sqlind = &indicator;
    item.sqlownername = const_cast<char*>(c.owner);
    item.sqlownerlen = static_cast<int16_t>(std::strlen(c.owner));
    item.sqltypename = const_cast<char*>(c.type);
    item.sqltypelen = static_cast<int16_t>(std::strlen(c.type));
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(Wire().i16(5).i16(1).raw(c.value)));
  }
}

// Value records send their own indicator and precision words.
TEST(ValueEncoding, ValueRecordsByType) {
  char ab[] = "ab";
  char wxyz[] = "wxyz";
  // The records differ from host variables in a few ways. Characters are bounded by v_len, not by
  // a null. A NULL keeps its precision word, so the NULL datetime still sends 0x0804. A type with
  // bit 0x8000 sends its data as text even when the base type is an integer. The fixed type with
  // v_xid 5 becomes 45 and sends one byte, 'w', because v_len is 1.
  struct Case {
    const char* name;
    std::function<void(val_t&)> fill;
    Bytes value;
  } cases[] = {
      {"char", [&](val_t& v) { v.v_type = SQLT_CHAR; v.v_data = ab; v.v_len = 2; },
       Wire().i16(0).i16(0).i16(0).str("ab")},
      {"integer", [](val_t& v) { v.v_type = SQLT_INTEGER; v.v_prec = 0x0A00; v.v_int = -2; },
       Wire().i16(2).i16(0).i16(0x0A00).i32(-2)},
      {"decimal", [](val_t& v) { v.v_type = SQLT_DECIMAL; v.v_prec = 0x0502; v.v_dec = decimalOf(1, 1, {12, 50}); },
       Wire().i16(5).i16(0).i16(0x0502).i16(3).byte(0xC1).byte(0x0C).byte(0x32).pad()},
      {"int8", [](val_t& v) { v.v_type = SQLT_INT8; v.v_int8.words[0] = 5; v.v_int8.sign = 1; },
       Wire().i16(17).i16(0).i16(0).i16(1).i32(5).i32(0)},
      {"NULL datetime", [](val_t& v) { v.v_type = SQLT_DATETIME; v.v_ind = -1; v.v_prec = 0x0804; },
       Wire().i16(10).i16(-1).i16(0x0804)},
      {"text form", [&](val_t& v) { v.v_type = static_cast<int16_t>(SQLT_INTEGER | 0x8000); v.v_data = ab; v.v_len = 2; },
       Wire().i16(0x8000).i16(0).i16(0).str("ab")},
      {"fixed udt as boolean", [&](val_t& v) { v.v_type = SQLT_UDTFIXED; v.v_xid = 5; v.v_data = wxyz; v.v_len = 1; },
       Wire().i16(45).i16(0).i16(0).i16(0).i16(0).i32(1).byte('w').pad()},
      {"variable udt", [&](val_t& v) { v.v_type = SQLT_UDTVAR; v.v_data = wxyz; v.v_len = 4; },
       Wire().i16(40).i16(0).i16(0).i16(0).i16(0).i32(4).raw(std::string("wxyz"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    session.set_capability(0, 0x20);
    // Zeroed first, so fields that a case does not set, such as the indicator or the names, go out
    // as zero words.
    val_t value{};
    c.fill(value);
    // The null third argument makes the list come from the value records in the fourth.
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, nullptr, &value, session.block()), 0);
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(Wire().i16(5).i16(1).raw(c.value)));
  }
}

// An indicator of 0 makes a character host variable present; a descriptor item of an SQL character type
// is NULL when it holds the NULL form (an empty text), whatever its indicator.
TEST(ValueEncoding, IndicatorZeroAndTheValuesOwnNullForm) {
  // The same empty text gives two results. As a host variable it is a present value of length 0,
  // four zero words for type, indicator, precision and length. As an SQL type the indicator
  // becomes -1 and no length follows.
  const struct {
    const char* name;
    int16_t hosttype;
    const char* text;
    Bytes value;
  } cases[] = {
      {"char host variable, empty", CTYPE_CHAR, "", Wire().i16(0).i16(0).i16(0).i16(0)},
      {"string host variable, empty", CTYPE_STRING, "", Wire().i16(0).i16(0).i16(0).i16(0)},
      {"SQL char item, empty", SQLT_CHAR, "", Wire().i16(0).i16(-1).i16(0)},
      {"SQL varchar item, empty", SQLT_VARCHAR, "", Wire().i16(13).i16(-1).i16(0)},
      {"SQL char item, text", SQLT_CHAR, "ab", Wire().i16(0).i16(0).i16(0).str("ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    char data[8] = {};
    // The longest text is "ab", which fits the eight bytes with its null.
    std::strcpy(data, c.text);
    int16_t indicator = 0;
    sqlvar_struct item{};
    item.sqltype = c.hosttype;
    item.sqllen = sizeof data;
    item.sqldata = data;
    item.sqlind = &indicator;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(Wire().i16(5).i16(1).raw(c.value)));
  }
}

// An int host variable that is present is written in one step; whatever the item (present or NULL, with
// or without an indicator or data, another integer type, a distinct type on a server that takes type names,
// a buffer with no room for the whole item), _sqs_v leaves the bytes, the request flag and the outcome that
// the general way leaves.
TEST(ValueEncoding, AnIntHostVariableLeavesWhatTheGeneralWayLeaves) {
  // Negative, so it cannot be mistaken for a number of free bytes.
  constexpr int32_t kWholeBuffer = -1;
  static const int16_t kZero = 0;
  static const int16_t kOne = 1;
  static const int16_t kMinusOne = -1;
  // A present int takes 2 + 2 + 2 + 4 = 10 bytes. With 10 free it just fits, with 8 its value
  // would be cut in two, and with 0 nothing fits. These are the limits at which the short way has
  // to hand over to the general one. Free counts must be even, because the filler below goes in
  // two bytes at a time.
  const struct {
    const char* name;
    int16_t hosttype;
    int32_t value;
    bool data;
    const int16_t* indicator;
    int32_t left;  // bytes free in the send buffer when the item is written
    uint8_t cap0;
  } cases[] = {
      {"present, no indicator", CTYPE_INT, 1234567, true, nullptr, kWholeBuffer, 0},
      {"negative", CTYPE_INT, -2, true, nullptr, kWholeBuffer, 0},
      {"largest", CTYPE_INT, INT32_MAX, true, nullptr, kWholeBuffer, 0},
      {"smallest value", CTYPE_INT, INT32_MIN + 1, true, nullptr, kWholeBuffer, 0},
      {"the NULL form", CTYPE_INT, INT32_MIN, true, nullptr, kWholeBuffer, 0},
      {"the NULL form, indicator 0", CTYPE_INT, INT32_MIN, true, &kZero, kWholeBuffer, 0},
      {"the NULL form, indicator 1", CTYPE_INT, INT32_MIN, true, &kOne, kWholeBuffer, 0},
      {"indicator -1", CTYPE_INT, 5, true, &kMinusOne, kWholeBuffer, 0},
      {"no data", CTYPE_INT, 5, false, nullptr, kWholeBuffer, 0},
      {"extended-type server", CTYPE_INT, 5, true, nullptr, kWholeBuffer, 0x20},
      {"distinct type", static_cast<int16_t>(CTYPE_INT | SQLT_DISTINCT), 5, true, nullptr, kWholeBuffer, 0x20},
      {"room for the item alone", CTYPE_INT, 77, true, nullptr, 10, 0},
      {"room for part of it", CTYPE_INT, 77, true, nullptr, 8, 0},
      {"a full buffer", CTYPE_INT, 77, true, nullptr, 0, 0},
      {"smallint", CTYPE_SHORT, 9, true, nullptr, kWholeBuffer, 0},
      {"date", CTYPE_DATE, 9, true, nullptr, kWholeBuffer, 0},
  };
  using Way = void (*)(sqlvar_struct*, int, int16_t*, sqlitcb*);
  // The three effects that callers can observe; the two ways must agree on each of them.
  struct Outcome {
    std::string bytes;
    int under_way;
    int32_t code;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&c](Way way) {
      // Both ways start from their own session, value and indicator, so nothing the first run
      // changes can reach the second.
      scripted::Session session(64);
      int32_t value = c.value;
      int16_t indicator = c.indicator != nullptr ? *c.indicator : 0;
      sqlvar_struct item{};
      item.sqltype = c.hosttype;
      item.sqllen = 4;
      item.sqldata = c.data ? reinterpret_cast<char*>(&value) : nullptr;
      item.sqlind = c.indicator != nullptr ? &indicator : nullptr;
      session.set_capability(0, c.cap0);
      while (c.left != kWholeBuffer && session.pipe()->send_left > c.left) _iputint(0x0102, session.pipe());
      // Set by hand, so that a way which clears the flag can be told from one which leaves it
      // alone.
      session.block()->request_under_way = 1;
      way(&item, item.sqltype, item.sqlind, session.block());
      // Read before the flush in requestWritten, which might change it. The braces below are
      // evaluated left to right, so reading it there would come too late.
      const int under_way = session.block()->request_under_way;
      return Outcome{scripted::hex(requestWritten(session)), under_way, *session.block()->sqlcode_ptr};
    };
    // The general way is the reference. Even a failing case passes as long as both ways fail
    // alike.
    const Outcome general = run(_sqs_v_general);
    const Outcome taken = run(_sqs_v);
    EXPECT_EQ(taken.bytes, general.bytes);
    EXPECT_EQ(taken.under_way, general.under_way);
    EXPECT_EQ(taken.code, general.code);
  }
}

// A list of host variables that none of the checks looks at is written straight; beside an item that needs
// checks (a double) the same items are written by the checked way. Each list's items come out byte for byte
// alike on both ways, after the count that includes the double.
TEST(ValueEncoding, UncheckedItemsWriteAlikeBesideAnItemThatNeedsChecks) {
  int16_t seven = 7;
  int32_t minusTwo = -2;
  int32_t day = 45000;
  // INT32_MIN is the NULL form of an integer, so this item is NULL although it has no indicator.
  int32_t intNull = INT32_MIN;
  char abc[10] = "abc";
  // Ends in blanks, so a difference in how the two ways treat trailing blanks would show in the
  // bytes.
  char fixed[4] = {'w', 'x', ' ', ' '};
  tsn_int8_t five{};
  five.words[0] = 5;
  five.sign = 1;
  char yes = 1;
  struct Item {
    int16_t hosttype;
    int32_t length;
    void* data;
    int16_t indicator;  // 1: none
  };
  const struct {
    const char* name;
    std::vector<Item> items;
  } cases[] = {
      {"smallint", {{CTYPE_SHORT, 2, &seven, 1}}},
      {"int, date and char", {{CTYPE_INT, 4, &minusTwo, 1}, {CTYPE_DATE, 4, &day, 0}, {CTYPE_CHAR, 10, abc, 1}}},
      {"NULL by indicator and by the NULL form", {{CTYPE_INT, 4, &minusTwo, -1}, {CTYPE_INT, 4, &intNull, 1}}},
      {"fixchar, string, int8 and boolean",
       {{CTYPE_FIXCHAR, 4, fixed, 0}, {CTYPE_STRING, 10, abc, 1}, {CTYPE_INT8, 10, &five, 1},
        {CTYPE_BOOLEAN, 1, &yes, 1}}},
  };
  double half = 0.5;
  // The outcome of one call, including the count of blob inputs, which has to stay 0 because none
  // of these lists holds a blob.
  struct Written {
    Bytes bytes;
    int32_t code;
    int lobs;
  };
  const auto write = [](std::vector<sqlvar_struct>& list) {
    scripted::Session session;
    const int32_t code = _sqs_vs(SQLI_BIND, static_cast<int>(list.size()), list.data(), nullptr, session.block());
    return Written{requestWritten(session), code, session.block()->blob_input_count};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Given its full size at once, since the items keep pointers into it; growing it later would
    // leave them dangling.
    std::vector<int16_t> indicators(c.items.size() + 1);
    std::vector<sqlvar_struct> list;
    for (size_t i = 0; i < c.items.size(); ++i) {
      sqlvar_struct item{};
      item.sqltype = c.items[i].hosttype;
      item.sqllen = c.items[i].length;
      item.sqldata = static_cast<char*>(c.items[i].data);
      indicators[i] = c.items[i].indicator;
      item.sqlind = c.items[i].indicator != 1 ? &indicators[i] : nullptr;
      list.push_back(item);
    }
    // The double needs a check for NaN, and one such item is enough to send the whole list through
    // the checked way.
    sqlvar_struct checked{};
    checked.sqltype = CTYPE_DOUBLE;
    checked.sqllen = 8;
    checked.sqldata = reinterpret_cast<char*>(&half);
    std::vector<sqlvar_struct> alone = {checked};
    std::vector<sqlvar_struct> beside = list;
    // Appended last, so the other items keep their order and the double's bytes are simply the
    // tail.
    beside.push_back(checked);
    const Written straight = write(list);
    const Written double_alone = write(alone);
    const Written both = write(beside);
    ASSERT_EQ(straight.code, 0);
    ASSERT_EQ(both.code, 0);
    // Guards the step below: moving four bytes into a shorter vector would be undefined.
    ASSERT_GE(straight.bytes.size(), 4U);
    // The first four bytes are the BIND code and the count, two bytes each. The count differs
    // between the lists, so only what follows can be compared.
    const Bytes items(straight.bytes.begin() + 4, straight.bytes.end());
    const Bytes last(double_alone.bytes.begin() + 4, double_alone.bytes.end());
    // The header is rebuilt with the larger count. For the single smallint that is 5, 2, then the
    // smallint's words, then the double's.
    Bytes expected = Wire().i16(5).i16(static_cast<int16_t>(beside.size())).raw(items).raw(last);
    EXPECT_EQ(scripted::hex(both.bytes), scripted::hex(expected));
    EXPECT_EQ(straight.lobs, 0);
    EXPECT_EQ(both.lobs, 0);
  }
}

// A collection without a type description is refused before any of the list is written; a NULL one goes.
TEST(ValueEncoding, CollectionIsRefusedBeforeAnythingIsWritten) {
  coll_t collection{};
  int32_t one = 1;
  // The plain integer stands first on purpose: if items were checked only as they were written, it
  // would already be in the buffer when the collection is refused.
  sqlvar_struct items[2]{};
  items[0].sqltype = CTYPE_INT;
  items[0].sqllen = 4;
  items[0].sqldata = reinterpret_cast<char*>(&one);
  items[1].sqltype = CTYPE_COLLECTION;
  items[1].sqldata = reinterpret_cast<char*>(&collection);
  {
    scripted::Session session;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, items, nullptr, session.block()), -1815);
    EXPECT_TRUE(requestWritten(session).empty());
  }
  {
    scripted::Session session;
    // The value record list gets the same refusal, with no need to fill in more than the types.
    val_t values[2]{};
    values[0].v_type = SQLT_INTEGER;
    values[1].v_type = SQLT_SET;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, nullptr, values, session.block()), -1815);
    EXPECT_TRUE(requestWritten(session).empty());
  }
  {
    scripted::Session session;
    int16_t null = -1;
    // A NULL collection sends only its type word, -1 and 0, so no type description is needed and
    // the list is accepted. This changes the shared items, so the block has to come after the one
    // that expects a refusal.
    items[1].sqlind = &null;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, items, nullptr, session.block()), 0);
    EXPECT_EQ(scripted::hex(requestWritten(session)),
              scripted::hex(Wire().i16(5).i16(2).i16(2).i16(0).i16(0x0A00).i32(1).i16(44).i16(-1).i16(0)));
  }
}

// An item of another host language (type above 199, flag bits or not) that this runtime cannot turn into
// a value is refused before anything is written, wherever it stands among plain items.
TEST(ValueEncoding, ItemOfAnotherHostLanguageIsRefusedBeforeAnythingIsWritten) {
  int32_t one = 1;
  struct Case {
    const char* what;
    int first_type;
    int second_type;
  };
  // 0x1E6 is 230 with the bit 0x100 set, which shows that the refusal does not depend on the bare
  // number. Putting the bad item first and second shows that its place does not matter either.
  const Case cases[] = {
      {"after a plain integer", CTYPE_INT, 230},
      {"before a plain integer", 230, CTYPE_INT},
      {"with a flag bit", CTYPE_INT, 0x1E6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::Session session;
    sqlvar_struct items[2]{};
    for (int i = 0; i < 2; ++i) {
      items[i].sqltype = static_cast<int16_t>(i == 0 ? c.first_type : c.second_type);
      items[i].sqllen = 4;
      // Both items share one integer; the refusal turns on the type and not on the data.
      items[i].sqldata = reinterpret_cast<char*>(&one);
    }
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, items, nullptr, session.block()), -486);
    EXPECT_TRUE(requestWritten(session).empty());
  }
}

TEST(ValueEncoding, NaNIsRefusedBeforeAnythingIsWritten) {
  scripted::Session session;
  // The valid 1.0 comes first, so an encoder that wrote while it checked would leave it in the
  // buffer.
  double values[2] = {1.0, std::nan("")};
  sqlvar_struct items[2]{};
  for (int i = 0; i < 2; ++i) {
    items[i].sqltype = CTYPE_DOUBLE;
    items[i].sqllen = 8;
    items[i].sqldata = reinterpret_cast<char*>(&values[i]);
  }
  EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, items, nullptr, session.block()), -1223);
  EXPECT_TRUE(requestWritten(session).empty());
}

// A DECIMAL whose packed form would read as NULL is refused before anything is written, from a host
// variable or a value record; its positive counterpart goes out.
TEST(ValueEncoding, DecimalThatWouldReadAsNullIsRefused) {
  scripted::Session session;
  dec_t value{};
  // The positive form has the exponent byte 0x80 + 64 + 63 = 0xFF and the digits 99 and 1. In
  // complement the exponent byte becomes 0x00, the first digit 99 - 99 = 0 and the last 100 - 1 =
  // 99. The packed value would thus start with zero bytes, which is how a NULL decimal looks.
  value.sign = 0;  // -99.01 times 100 to the 62nd
  value.exponent = 63;
  value.ndigits = 2;
  value.digits[0] = 99;
  value.digits[1] = 1;
  sqlvar_struct item{};
  item.sqltype = CTYPE_DECIMAL;
  item.sqllen = TSN_DECSIZE;
  item.sqldata = reinterpret_cast<char*>(&value);
  EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), -1200);
  EXPECT_TRUE(requestWritten(session).empty());

  val_t record{};
  record.v_type = SQLT_DECIMAL;
  record.v_dec = value;
  EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, nullptr, &record, session.block()), -1200);
  // The peer's record covers the whole session, so this holds only if neither refused call wrote
  // anything.
  EXPECT_TRUE(requestWritten(session).empty());

  // Drops the error of the refusals, so that the accepted value starts from a reset sqlca.
  _sqclrca(session.block());
  // The item still points at this variable, so changing the sign here is enough to turn it into
  // the positive counterpart.
  value.sign = 1;
  EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
  EXPECT_FALSE(requestWritten(session).empty());
}

TEST(ValueEncoding, OutOfRangeDecimalIsSentAsNullAndLeftNull) {
  scripted::Session session;
  dec_t value{};
  value.sign = 1;
  // Twenty base-100 digits are more than the sixteen that a DECIMAL can have.
  value.ndigits = 20;
  sqlvar_struct item{};
  item.sqltype = CTYPE_DECIMAL;
  item.sqllen = TSN_DECSIZE;
  item.sqldata = reinterpret_cast<char*>(&value);
  int16_t indicator = 0;
  item.sqlind = &indicator;
  _sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block());
  // The encoder turns the caller's own variable into a NULL, sign -1 with no digits, so the value
  // is lost after the call even though the indicator was 0.
  EXPECT_EQ(value.sign, -1);
  EXPECT_EQ(value.ndigits, 0);
}

TEST(InsertRows, PutOfThreeFiveByteRows) {
  scripted::Session session;
  char rows[] = "aaaaabbbbbccccc";
  sqcursor record{};
  record.row_size = 5;
  record.buf_start = rows;
  // The row count is not stored anywhere: it follows from the filled part of the buffer, 15 bytes
  // / 5 per row = 3.
  record.buf_pos = rows + 15;
  _sqs_put(&record, session.block());
  // One request carries the row size and the row count once. Each row is then padded by itself, so
  // 5 bytes take 6 on the wire.
  Bytes expected = Wire().i16(17).i16(5).i16(3).padded("aaaaa").padded("bbbbb").padded("ccccc");
  EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(expected));
}

TEST(InsertRows, VariableRowsGoOneRequestEach) {
  scripted::Session session;
  char rows[] = "abcdefgh";
  // The row lengths 3 and 5 follow the three leading words. Together they make up the 8 bytes
  // between buf_start and buf_pos.
  int32_t info[3 + 11] = {1, 8, 10, 3, 5};
  sqcursor record{};
  record.var_col_count = 1;
  record._SQCcl_tupleinfo = info;
  record.buf_start = rows;
  record.buf_pos = rows + 8;
  _sqs_put(&record, session.block());
  // As the lengths differ, each row gets its own request with a count of 1, and the second row
  // starts right after the first, at byte 3.
  Bytes expected = Wire().i16(17).i16(3).i16(1).padded("abc").i16(17).i16(5).i16(1).padded("defgh");
  EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(expected));
}

TEST(TextLimits, CommandTextMustFitItsLengthField) {
  // The largest length that an unsigned 16-bit field can hold.
  std::string longest(65535, 'x');
  {
    scripted::Session session;
    char* pieces[] = {longest.data(), nullptr};
    EXPECT_EQ(_sqs_cmd(pieces, 0, session.block()), 0);
    Bytes sent = requestWritten(session);
    // Three leading words make 6 bytes, and the odd text length adds one pad byte.
    ASSERT_EQ(sent.size(), 6u + 65535u + 1u);
    EXPECT_EQ(sent[4], 0xFF);
    EXPECT_EQ(sent[5], 0xFF);
  }
  {
    scripted::Session session;
    char one[] = "y";
    // Each piece fits by itself, but together they need 65536 bytes. The sum has to be checked
    // before the first word is written.
    char* pieces[] = {longest.data(), one, nullptr};
    EXPECT_EQ(_sqs_cmd(pieces, 0, session.block()), -460);
    EXPECT_TRUE(requestWritten(session).empty());
  }
  {
    scripted::Session session;
    std::string tooLong(65536, 'z');
    // _sqs_pre returns -1 and leaves the code in SQLCODE, whereas _sqs_cmd above returns the code
    // itself.
    EXPECT_EQ(_sqs_pre(tooLong.c_str(), session.block()), -1);
    EXPECT_EQ(SQLCODE, -460);
    EXPECT_TRUE(requestWritten(session).empty());
  }
}

// A piece whose length in the server's code set cannot be found is refused like one that is too long.
TEST(TextLimits, CommandPieceThatCannotBeMeasuredIsRefused) {
  scripted::Session session;
  const sq_copyfunc kept = CPVARTODB;
  const int32_t keptMode = _sqdbapi;
  // Stands in for the conversion into the server's code set and reports failure. Used as a length,
  // its -1 would make the total wrong.
  CPVARTODB = [](const char*, char*, int32_t) { return -1; };
  _sqdbapi = 1;
  char piece[] = "select 1";
  char* pieces[] = {piece, nullptr};
  const int result = _sqs_cmd(pieces, 0, session.block());
  // Put back before the checks, because both are global and later tests in the same process would
  // otherwise fail on every text.
  CPVARTODB = kept;
  _sqdbapi = keptMode;
  EXPECT_EQ(result, -460);
  EXPECT_EQ(SQLCODE, -460);
  EXPECT_TRUE(requestWritten(session).empty());
}

TEST(TextLimits, ProcedureFileOfAtMost65535Bytes) {
  // Has to be a writable array, as mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/procfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/proc.sql";
  for (size_t size : {size_t{65535}, size_t{65536}}) {
    SCOPED_TRACE(size);
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before it is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'p');
    scripted::Session session;
    int result = _sqs_procfile(path.c_str(), session.block());
    Bytes sent = requestWritten(session);
    if (size == 65535) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(sent.size(), 6u + 65535u + 1u);
    } else {
      // A file that is too long gets the same code as one that cannot be opened, and like it sends
      // nothing.
      EXPECT_EQ(result, -461);
      EXPECT_TRUE(sent.empty());
    }
  }
  {
    scripted::Session session;
    EXPECT_EQ(_sqs_procfile((std::string(dir) + "/missing.sql").c_str(), session.block()), -461);
  }
  // A file that opens but holds no text to read (a directory, a FIFO without a writer) fails as a read
  // does: the server is told the transfer ended, and the call never waits.
  const std::string fifo = std::string(dir) + "/fifo";
  // A plain blocking open of a FIFO for reading waits until a writer appears. This case would hang
  // if the file were opened that way.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {std::string(dir), fifo}) {
    SCOPED_TRACE(name);
    scripted::Session session;
    EXPECT_EQ(_sqs_procfile(name.c_str(), session.block()), -463);
    EXPECT_EQ(SQLCODE, -463);
    // The transfer has already begun when the read fails, so the single word 40 must still go out
    // to end it.
    EXPECT_EQ(scripted::hex(requestWritten(session)), scripted::hex(Wire().i16(40)));
  }
  // The directory can be removed only when it is empty, so both entries go first.
  unlink(fifo.c_str());
  unlink(path.c_str());
  rmdir(dir);
}

TEST(TypeNames, LengthsAfterLvarcharAreRemoved) {
  // Letter case and blanks around the number do not matter. A parenthesis holding something other
  // than a number ends the work: in the third case even the valid (5) after it stays.
  const std::pair<const char*, const char*> cases[] = {
      {"set(lvarchar (20) not null)", "set(lvarchar not null)"},
      {"row(a LVARCHAR( 10 ), b lvarchar(5))", "row(a LVARCHAR, b lvarchar)"},
      {"row(a lvarchar(x), b lvarchar(5))", "row(a lvarchar(x), b lvarchar(5))"},
      {"list(lvarchar not null)", "list(lvarchar not null)"},
  };
  for (const auto& [before, after] : cases) {
    std::string name = before;
    // The name is shortened in place, which works because the result is never longer than the
    // input.
    cleanup_collstr(name.data());
    // Compared as a C string, since the std::string keeps its old size and only the new null marks
    // the shorter end.
    EXPECT_STREQ(name.c_str(), after);
  }
}

}  // namespace
