// Request builders and value encoding: the bytes each request puts on the wire, and the refusals that
// leave nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "sqli/requests.h"
#include "support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

// What a builder wrote: the stream is flushed and the bytes handed to the peer are returned.
Bytes written(scripted::Session& session) {
  // The expected bytes are compared with what the peer received, so output still waiting in the
  // pipe's buffer has to go out first; otherwise the checks for an empty result would prove
  // nothing.
  _iflushbuff(session.pipe());
  return session.peer().sent();
}

// One capability byte to set on the session before the builder runs, since the form of some
// requests depends on it.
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

// The builders take arrays of plain char pointers. The cast only satisfies that signature: the
// literals behind it must not be written to.
char* text(const char* s) { return const_cast<char*>(s); }

TEST(RequestBuilders, WriteTheirItemsByteForByte) {
  // Static, so that the captureless lambdas in the table can name these arrays. A null pointer
  // ends each list. The two pieces hold 9 + 6 = 15 bytes, an odd length, which makes the command
  // case cover the pad byte too.
  static char* pieces[] = {text("123456789"), text("abcdef"), nullptr};
  static char* names[] = {text("a"), text("b"), nullptr};
  // Unlike command pieces, which are run together, these come out with one blank between them: "a"
  // and "bc" give "a bc".
  static char* joined[] = {text("a"), text("bc"), nullptr};
  // The two fetch cases ask for the same 4096 bytes: with the capabilities set the size takes four
  // bytes and an extra zero word follows, without them it takes two. In the prepare cases the word
  // after the code counts the question marks, and a text of blanks alone shrinks to length zero.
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
      {"empty value list", {}, [](sqlitcb* b) { _sqs_vs(SQLI_BIND, 0, nullptr, nullptr, b); }, Wire()},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case keeps capabilities and sent bytes from leaking into the next
    // one.
    scripted::Session session;
    for (const Capability& cap : c.caps) session.set_capability(cap.index, cap.value);
    c.build(session.block());
    EXPECT_EQ(scripted::hex(written(session)), scripted::hex(c.expected));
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

// Copies the value as it lies in memory, in the host's own byte order; the encoder has to turn it
// into the wire's order.
std::vector<char> bytesOf(const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  return std::vector<char>(c, c + n);
}

TEST(ValueEncoding, HostVariablesByType) {
  int16_t seven = 7;
  int32_t any = 12345;
  // The NULL case holds 12345 in its variable, yet only the type, -1 and a zero word are expected,
  // so the indicator wins over the data. In the char case the text ends at the zero byte and the x
  // bytes after it must not be sent.
  const std::vector<ValueCase> cases = {
      {"smallint 7", CTYPE_SHORT, 2, bytesOf(&seven, 2), 0, Wire().i16(1).i16(0).i16(0x0500).i16(7)},
      {"NULL integer", CTYPE_INT, 4, bytesOf(&any, 4), -1, Wire().i16(2).i16(-1).i16(0)},
      {"char(10) abc", CTYPE_CHAR, 10, {'a', 'b', 'c', '\0', 'x', 'x', 'x', 'x', 'x', 'x'}, 0,
       Wire().i16(0).i16(0).i16(0).str("abc")},
      {"boolean", CTYPE_BOOLEAN, 1, {1}, 0, Wire().i16(45).i16(0).i16(0).i32(1).byte(1).pad()},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Session session;
    std::vector<char> data = c.data;
    int16_t indicator = c.indicator;
    sqlvar_struct item{};
    item.sqltype = c.hosttype;
    item.sqllen = c.length;
    item.sqldata = data.data();
    item.sqlind = &indicator;
    EXPECT_EQ(_sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block()), 0);
    Bytes expected = Wire().i16(5).i16(1).raw(c.value);
    EXPECT_EQ(scripted::hex(written(session)), scripted::hex(expected));
  }
}

TEST(ValueEncoding, FloatTravelsAsDecimalWhenTheConnectionSaysSo) {
  scripted::Session session;
  session.conn()->db_float_as_decimal = 1;
  double value = 1.5;
  sqlvar_struct item{};
  item.sqltype = CTYPE_DOUBLE;
  item.sqllen = 8;
  item.sqldata = reinterpret_cast<char*>(&value);
  _sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block());
  Bytes sent = written(session);
  // Guards the indexed reads below. Bytes 0 to 3 are the BIND code and the count, so the first
  // value's type word is at 4 and 5.
  ASSERT_GE(sent.size(), 8u);
  EXPECT_EQ(sent[4], 0x00);
  EXPECT_EQ(sent[5], 0x05);  // type word DECIMAL, never 8 raw bytes
  // A raw double would make 18 bytes: 4 of header, 6 for the value's three leading words and 8 of
  // data.
  EXPECT_NE(sent.size(), 4u + 6u + 8u);
}

TEST(ValueEncoding, NaNIsRefusedBeforeAnythingIsWritten) {
  scripted::Session session;
  // The good value comes first on purpose: an encoder that checked each value only when writing it
  // would already have sent 1.0 before meeting the NaN.
  double values[2] = {1.0, std::nan("")};
  sqlvar_struct items[2]{};
  for (int i = 0; i < 2; ++i) {
    items[i].sqltype = CTYPE_DOUBLE;
    items[i].sqllen = 8;
    items[i].sqldata = reinterpret_cast<char*>(&values[i]);
  }
  EXPECT_EQ(_sqs_vs(SQLI_BIND, 2, items, nullptr, session.block()), -1223);
  EXPECT_TRUE(written(session).empty());
}

TEST(ValueEncoding, OutOfRangeDecimalIsSentAsNullAndLeftNull) {
  scripted::Session session;
  dec_t value{};
  value.sign = 1;
  value.ndigits = 20;
  sqlvar_struct item{};
  item.sqltype = CTYPE_DECIMAL;
  item.sqllen = TSN_DECSIZE;
  item.sqldata = reinterpret_cast<char*>(&value);
  int16_t indicator = 0;
  item.sqlind = &indicator;
  _sqs_vs(SQLI_BIND, 1, &item, nullptr, session.block());
  // The builder changes the program's own variable, not just the bytes sent: a sign of -1 with no
  // digits marks a NULL decimal.
  EXPECT_EQ(value.sign, -1);
  EXPECT_EQ(value.ndigits, 0);
}

TEST(InsertRows, PutOfThreeFiveByteRows) {
  scripted::Session session;
  char rows[] = "aaaaabbbbbccccc";
  sqcursor record{};
  record.row_size = 5;
  record.buf_start = rows;
  // The position is just past the last row, so the row count follows from the space used: 15 / 5 =
  // 3. Each row is padded on its own, not the block as a whole.
  record.buf_pos = rows + 15;
  _sqs_put(&record, session.block());
  Bytes expected = Wire().i16(17).i16(5).i16(3).padded("aaaaa").padded("bbbbb").padded("ccccc");
  EXPECT_EQ(scripted::hex(written(session)), scripted::hex(expected));
}

TEST(InsertRows, VariableRowsGoOneRequestEach) {
  scripted::Session session;
  char rows[] = "abcdefgh";
  // The last two values given, 3 and 5, are the row lengths; they split the eight bytes into "abc"
  // and "defgh", each sent with a row count of 1.
  int32_t info[3 + 11] = {1, 8, 10, 3, 5};
  sqcursor record{};
  record.var_col_count = 1;
  record._SQCcl_tupleinfo = info;
  record.buf_start = rows;
  record.buf_pos = rows + 8;
  _sqs_put(&record, session.block());
  Bytes expected = Wire().i16(17).i16(3).i16(1).padded("abc").i16(17).i16(5).i16(1).padded("defgh");
  EXPECT_EQ(scripted::hex(written(session)), scripted::hex(expected));
}

TEST(TextLimits, CommandTextMustFitItsLengthField) {
  std::string longest(65535, 'x');
  {
    scripted::Session session;
    char* pieces[] = {longest.data(), nullptr};
    EXPECT_EQ(_sqs_cmd(pieces, 0, session.block()), 0);
    Bytes sent = written(session);
    // Three words come before the text, and the odd length of 65535 adds one pad byte.
    ASSERT_EQ(sent.size(), 6u + 65535u + 1u);
    EXPECT_EQ(sent[4], 0xFF);
    EXPECT_EQ(sent[5], 0xFF);
  }
  {
    scripted::Session session;
    char one[] = "y";
    // The limit applies to the sum of the pieces: 65535 + 1 = 65536 no longer fits in 16 bits and
    // would wrap to 0.
    char* pieces[] = {longest.data(), one, nullptr};
    EXPECT_EQ(_sqs_cmd(pieces, 0, session.block()), -460);
    EXPECT_TRUE(written(session).empty());
  }
  {
    scripted::Session session;
    std::string tooLong(65536, 'z');
    // Here the return value is just -1 and the error number is in SQLCODE, whereas _sqs_cmd
    // returns -460 itself.
    EXPECT_EQ(_sqs_pre(tooLong.c_str(), session.block()), -1);
    EXPECT_EQ(SQLCODE, -460);
    EXPECT_TRUE(written(session).empty());
  }
}

TEST(TextLimits, ProcedureFileOfAtMost65535Bytes) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char dir[] = "/tmp/procfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/proc.sql";
  for (size_t size : {size_t{65535}, size_t{65536}}) {
    SCOPED_TRACE(size);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read; truncation drops the previous size's content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'p');
    scripted::Session session;
    int result = _sqs_procfile(path.c_str(), session.block());
    Bytes sent = written(session);
    if (size == 65535) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(sent.size(), 6u + 65535u + 1u);
    } else {
      EXPECT_EQ(result, -461);
      EXPECT_TRUE(sent.empty());
    }
  }
  {
    scripted::Session session;
    EXPECT_EQ(_sqs_procfile((std::string(dir) + "/missing.sql").c_str(), session.block()), -461);
  }
  // The file has to go first, because rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir);
}

TEST(TypeNames, LengthsAfterLvarcharAreRemoved) {
  // The match ignores case and takes blanks around the parentheses and the number. In the third
  // case the length that is not a number stops the work, so the valid lvarchar(5) after it stays
  // as well.
  const std::pair<const char*, const char*> cases[] = {
      {"set(lvarchar (20) not null)", "set(lvarchar not null)"},
      {"row(a LVARCHAR( 10 ), b lvarchar(5))", "row(a LVARCHAR, b lvarchar)"},
      {"row(a lvarchar(x), b lvarchar(5))", "row(a lvarchar(x), b lvarchar(5))"},
      {"list(lvarchar not null)", "list(lvarchar not null)"},
  };
  for (const auto& [before, after] : cases) {
    std::string name = before;
    cleanup_collstr(name.data());
    // The text is shortened in place while the string object keeps its old size, so the comparison
    // must stop at the zero byte.
    EXPECT_STREQ(name.c_str(), after);
  }
}

}  // namespace
