// Tests of BLOB and CLOB columns, whose value is a smart large object's handle: the handle written as a
// bound value and as its hexadecimal text, NULL, comparisons, the object reached again through the handle a
// later session reads; and through the protocol: the description, the row form, send/receive values and
// PUT rows whose handle field is damaged.
#include "engine/engine_fixture.h"
#include "engine/protocol_fixture.h"
#include "engine/protocol/reply.h"

namespace tsn::engine::testing {
namespace {

// Checks that BLOB and CLOB columns store 72-byte handles and hand them back unchanged, in SQL and
// on the wire. The session tests get real handles from objectHolding and store them as bound bytes
// or as the text from hexOf, then compare or reopen them. One test calls reply::rowImage directly
// to check a value while a row is being built. The wire tests compose messages with Request and
// read the answers in order with Reply, using made-up handles of the right length.
constexpr int kLoReadWrite = 8;
constexpr int kLoBadHandle = -9825;
constexpr int kUnsupportedHost = -415;

// Writes two lower-case digits per byte, high half first, so the byte 0x4f becomes "4f" and a
// handle of 72 bytes becomes 144 characters.
std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The loop variable is unsigned because a plain char may be negative from 0x80 up, and the
    // shift would then index before the digits.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 0xF];
    }
    return text;
}

class HandleColumnsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        run("create database handles with log");
        run("create table docs (n integer, b blob, c clob)");
    }

    // A new object holding bytes: its handle.
    std::string objectHolding(const std::string &bytes)
    {
        // The object is written through the descriptor, but only the handle is returned, and it
        // stays valid after the close. The checks are EXPECT because googletest allows ASSERT only
        // in functions that return void.
        std::string handle;
        int descriptor = -1;
        EXPECT_EQ(session_->loCreate(kLoReadWrite, 0, handle, descriptor).code, 0);
        EXPECT_EQ(session_->loWrite(descriptor, bytes).code, 0);
        EXPECT_EQ(session_->loClose(descriptor).code, 0);
        return handle;
    }
};

TEST_F(HandleColumnsTest, AHandleWrittenIsReadBackAndOpensItsObjectInALaterSession)
{
    const std::string picture = "\x89PNG bytes\0 of a picture", story = "once upon a time";
    const std::string b = objectHolding(picture), c = objectHolding(story);
    ASSERT_EQ(b.size(), 72u);
    ASSERT_EQ(executeWith("insert into docs values (1, ?, ?)", {Value::ofBytes(b), Value::ofBytes(c)}).code, 0);
    // Row 2 puts the CLOB object's handle into the BLOB column as text, so reading it back as
    // bytes proves the conversion.
    run("insert into docs values (2, '" + hexOf(c) + "', null)");

    // A new session starts without an open database, hence the DATABASE statement. Whatever it
    // finds must come from the data folder and not from the memory of the session that wrote it.
    session_ = newSession();
    run("database handles");
    const auto rows = query("select n, b, c from docs order by n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].kind, ValueKind::Bytes);
    EXPECT_EQ(rows[0][1].text, b);
    EXPECT_EQ(rows[0][2].text, c);
    EXPECT_EQ(rows[1][1].text, c) << "the hexadecimal text is the handle's bytes";
    EXPECT_TRUE(rows[1][2].isNull());

    for (const auto &[handle, bytes] : {std::pair{b, picture}, std::pair{c, story}}) {
        int descriptor = -1;
        ASSERT_EQ(session_->loOpen(handle, kLoReadWrite, descriptor).code, 0);
        std::string read;
        // The limit of 1000 is well above both contents, so one read returns the whole object.
        ASSERT_EQ(session_->loRead(descriptor, 1000, read).code, 0);
        EXPECT_EQ(read, bytes);
        session_->loClose(descriptor);
    }
}

TEST_F(HandleColumnsTest, HandlesCompareAsWholeValuesAndNullAsNull)
{
    const std::string one = objectHolding("one"), two = objectHolding("two");
    // Row 1 has b = one and c NULL, row 2 has b = two and c = one, and row 3, added below, has
    // both NULL. The expected row numbers in the cases follow from this.
    ASSERT_EQ(executeWith("insert into docs values (?, ?, ?)", {Value::ofInteger(1), Value::ofBytes(one), Value::null()}).code, 0);
    ASSERT_EQ(executeWith("insert into docs values (?, ?, ?)", {Value::ofInteger(2), Value::ofBytes(two), Value::ofBytes(one)}).code, 0);
    run("insert into docs (n) values (3)");
    // A default handle is stored as the handles written later are: it equals them and a unique index sees it.
    run("create table kept (n integer, b blob default '" + hexOf(two) + "' unique)");
    run("insert into kept (n) values (1)");
    // The default was given as text and this value as bytes. They collide in the unique index only
    // if both are stored in the same form.
    EXPECT_EQ(executeWith("insert into kept values (2, ?)", {Value::ofBytes(two)}).code, -268);
    // The same handle in upper-case digits, which has to match the stored one as well.
    const std::string upper = [&] {
        std::string t = hexOf(two);
        for (char &ch : t)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    }();
    struct Case {
        std::string where;
        std::vector<Value> inputs;
        std::vector<int64_t> rows;
    };
    // NULL makes a comparison neither true nor false. For b = c, row 1 has a NULL on one side, row
    // 2 holds two different handles and row 3 has NULL on both sides, so nothing is found. For b
    // <> one, row 3 drops out and only row 2 is left. The subquery works because kept holds
    // exactly one row.
    const std::vector<Case> cases = {
        {"b is null", {}, {3}},
        {"c is null", {}, {1, 3}},
        {"b is not null and c is not null", {}, {2}},
        {"b = c", {}, {}},
        {"c = '" + hexOf(one) + "'", {}, {2}},
        {"b = '" + upper + "'", {}, {2}},
        {"b = ?", {Value::ofBytes(one)}, {1}},
        {"b <> ?", {Value::ofBytes(one)}, {2}},
        {"b = null", {}, {}},
        {"b = (select b from kept)", {}, {2}},
    };
    for (const Case &k : cases) {
        std::vector<int64_t> found;
        // Sorting by n lets the result be compared with the expected list directly.
        for (const auto &row : query("select n from docs where " + k.where + " order by n", k.inputs))
            found.push_back(row[0].integer);
        EXPECT_EQ(found, k.rows) << k.where;
    }
}

TEST_F(HandleColumnsTest, ValuesThatAreNoHandleAreRefused)
{
    const std::string handle = objectHolding("x");
    const std::string digits = hexOf(handle);
    struct Case {
        const char *what;
        std::string literal;
    };
    // A handle's text needs exactly 144 hexadecimal digits. These have 143 or 145, a wrong letter,
    // or far too few; 72 characters is the length in bytes, not in digits.
    const std::vector<Case> literals = {
        {"one digit short", digits.substr(1)},
        {"one digit more", digits + "0"},
        {"a letter that is no digit", "g" + digits.substr(1)},
        {"72 characters, a handle's length in bytes", std::string(72, 'a')},
        {"a number", "12"},
    };
    for (const Case &k : literals) {
        std::string quoted;
        for (char ch : k.literal)
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        EXPECT_EQ(errorOf("insert into docs (n, b) values (1, '" + quoted + "')"), kLoBadHandle) << k.what;
    }
    // This is a bare number, unlike the quoted '12' in the list above.
    EXPECT_EQ(errorOf("insert into docs (n, b) values (1, 12)"), kLoBadHandle);
    // Bound bytes are taken as they are, so here the length must be 72 and not 144. These go to
    // the CLOB column, while the literals above went to the BLOB.
    const std::vector<std::pair<const char *, Value>> bound = {
        {"71 bytes", Value::ofBytes(handle.substr(1))},
        {"73 bytes", Value::ofBytes(handle + "!")},
        {"an integer", Value::ofInteger(7)},
    };
    for (const auto &[what, value] : bound)
        EXPECT_EQ(executeWith("insert into docs (n, c) values (1, ?)", {value}).code, kLoBadHandle) << what;
    // The value is checked for each row written, so an UPDATE over an empty table succeeds. This
    // has to run before the insert below, after which the same statement fails.
    EXPECT_EQ(errorOf("update docs set b = 'x' || b"), 0) << "no row to write yet";
    run("insert into docs (n, b) values (1, '" + digits + "')");
    EXPECT_EQ(errorOf("update docs set b = 'x' || b"), kLoBadHandle);
    // The refused UPDATE must leave the old handle in place.
    EXPECT_EQ(query("select n from docs where b = '" + digits + "'").size(), 1u);
}

TEST_F(HandleColumnsTest, HandlesAreNoCollectionElementsOrRowFields)
{
    // The refusal covers sets, lists, unnamed row types and named ones, with the same number for
    // each.
    for (const char *sql : {"create table s (n integer, s set(blob not null))",
                            "create table l (n integer, l list(clob not null))", "create table r (r row(a blob, b int))",
                            "create row type rt (a clob)"})
        EXPECT_EQ(errorOf(sql), -201) << sql;
}

TEST_F(HandleColumnsTest, ARowImageRefusesAValueThatIsNoHandle)
{
    // The column type is filled in by hand, as rowImage needs no table or prepared statement.
    ColumnType handle;
    handle.code = 41;
    handle.length = 72;
    const std::vector<ColumnInfo> columns = {{"b", handle}};
    std::string row;
    std::vector<std::string> blobs;
    // The 72 repeated bytes are accepted although no object was created for them, so the check
    // concerns kind and length and not whether the object exists.
    for (const auto &[what, value, error] :
         {std::tuple{"a handle", Value::ofBytes(std::string(72, '\x44')), 0},
          std::tuple{"NULL", Value::null(), 0}, std::tuple{"71 bytes", Value::ofBytes(std::string(71, '\x44')), kLoBadHandle},
          std::tuple{"a number", Value::ofInteger(7), kLoBadHandle}})
        EXPECT_EQ(reply::rowImage(columns, {value}, sqli::Capabilities{}, row, blobs).code, error) << what;
}

// Through the protocol, as the runtime reads and writes these columns.
class HandleWireTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database wire");
        // Column c is NOT NULL, which shows in its described type word and causes the -391 among
        // the PUT rows.
        run("create table docs (n smallint, b blob, c clob not null)");
    }

    // Most significant byte first: 1000 becomes 00 00 03 e8 and -72 becomes ff ff ff b8. Going
    // through the unsigned type keeps the shifts free of sign bits.
    static std::string be32(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                static_cast<char>(u)};
    }

    // A handle field of a row: flag byte, 32-bit length, the bytes (NULL: the flag 1 and length 0).
    static std::string handleField(const std::string *handle)
    {
        if (handle == nullptr)
            return std::string(1, '\x01') + be32(0);
        // A whole handle takes 1 + 4 + 72 = 77 bytes, whereas NULL takes only the 5 bytes of flag
        // and length.
        return std::string(1, '\0') + be32(static_cast<int32_t>(handle->size())) + *handle;
    }

    // A send/receive value (type 44) as the runtime writes a large-object host item's, or (type 41) a
    // handle's own.
    static std::string sendReceive(const std::string &bytes, int16_t typeWord = 44)
    {
        // The length is that of the bytes passed in, and the bytes follow it without padding.
        return Request().i16(typeWord).str("").str("").i16(0).i16(0).i32(static_cast<int32_t>(bytes.size())).raw(bytes).bytes();
    }
};

TEST_F(HandleWireTest, ColumnsAreDescribedAsTheirTypeAndTravelInTheirRowForm)
{
    const std::string h1(72, '\x11'), h2(72, '\x22');
    // The first handle goes out under type 44 and the second under type 41, so one insert covers
    // both accepted forms.
    Reply inserted(exchange(Request()
                                .command("insert into docs values (1, ?, ?)", 2)
                                .i16(5)
                                .i16(2)
                                .raw(sendReceive(h1))
                                .raw(sendReceive(h2, 41))
                                .i16(7)
                                .eot()));
    ASSERT_EQ(inserted.code(), 15) << errorOf(inserted.bytes());
    // A handle's value is taken only by a BLOB or CLOB column.
    Reply refused(exchange(
        Request().command("insert into docs values (?, null, ?)", 2).i16(5).i16(2).raw(sendReceive(h1, 41)).raw(sendReceive(h2)).i16(7).eot()));
    // The error text begins with the number and a slash. Searching backwards from position 0 can
    // match only at the start, so this is a prefix test. The refused value is the first one, a
    // handle sent to the smallint column.
    EXPECT_EQ(errorOf(refused.bytes()).rfind(std::to_string(kUnsupportedHost) + "/", 0), 0u) << errorOf(refused.bytes());
    run("insert into docs values (2, null, '" + hexOf(h1) + "')");

    Reply r(exchange(Request().command("select b, c from docs order by n").i16(22).i16(49).eot()));
    ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());
    const DescribeItem d = r.describe();
    ASSERT_EQ(d.columns.size(), 2u);
    // Both columns share the type word 41, so the extended id and the type name have to tell them
    // apart. The bit 0x100 is set only for c, the NOT NULL column.
    EXPECT_EQ(d.columns[0].typeWord, 41);
    EXPECT_EQ(d.columns[0].length, 72);
    EXPECT_EQ(d.columns[0].extendedId, 10);
    EXPECT_EQ(d.columns[0].typeName, "blob");
    EXPECT_EQ(d.columns[1].typeWord, 41 | 0x100);
    EXPECT_EQ(d.columns[1].extendedId, 11);
    EXPECT_EQ(d.columns[1].typeName, "clob");
    // The row size counts full handles, 2 * 77 = 154, even though a row with a NULL is shorter on
    // the wire.
    EXPECT_EQ(d.rowSize, 2 * 77);

    // The id from the describe reply names the statement in all later messages, and this step
    // comes before the fetch.
    exchange(Request().i16(4).i16(d.id).i16(6).eot());
    Reply fetched(exchange(Request().i16(4).i16(d.id).i16(9).i32(1 << 16).i16(0).eot()));
    ASSERT_EQ(fetched.code(), 14) << errorOf(fetched.bytes());
    EXPECT_EQ(fetched.tuple(), handleField(&h1) + handleField(&h2));
    // The second row follows in the same reply, so the code and the tuple must be read in turn.
    // Its b is NULL and its c is the handle that was inserted as text.
    ASSERT_EQ(fetched.code(), 14);
    EXPECT_EQ(fetched.tuple(), handleField(nullptr) + handleField(&h1));

    // An input describe tells BLOB from CLOB too (an INSERT's own items carry no type names).
    Reply inputs(exchange(Request().prepare("update docs set c = ? where b = ?", 2).i16(124).eot()));
    ASSERT_EQ(inputs.code(), 125) << errorOf(inputs.bytes());
    ASSERT_EQ(inputs.in().i16(), 2);
    // Inputs are described in the order of their question marks, so c, the CLOB, comes before b.
    for (const auto &[word, id, name] : {std::tuple{41 | 0x100, 11, "clob"}, std::tuple{41, 10, "blob"}}) {
        EXPECT_EQ(inputs.in().i16(), word);
        EXPECT_EQ(inputs.in().i32(), id);
        EXPECT_EQ(inputs.in().string(), "");
        EXPECT_EQ(inputs.in().string(), name);
        // These three fields are read only to move on to the length behind them.
        inputs.in().i16();
        inputs.in().i16();
        inputs.in().i32();
        EXPECT_EQ(inputs.in().i32(), 72);
    }
}

TEST_F(HandleWireTest, PutRowsWithADamagedHandleFieldAreRefused)
{
    Reply declared(exchange(Request().prepare("insert into docs values (?, ?, ?)", 3).i16(22).i16(49).eot()));
    ASSERT_EQ(declared.code(), 8);
    const DescribeItem d = declared.describe();
    exchange(Request().i16(4).i16(d.id).i16(6).eot());
    const std::string handle(72, '\x33'), shortHandle(71, '\x33');
    // The length 2 is given explicitly because the first byte is zero and a plain literal would
    // end there. The two bytes are the smallint 1.
    const std::string n = std::string("\x00\x01", 2);
    struct Case {
        const char *what;
        std::string row;
        int error; // 0: inserted
    };
    // The errors separate three faults. A field of 71 bytes with a matching length is readable but
    // no handle, -9825. A length of 1000 in a row of 156 bytes, or a negative one, means the row
    // cannot be split into fields, -408. The last row is well formed but breaks the NOT NULL rule.
    const std::vector<Case> cases = {
        {"whole handles", n + handleField(nullptr) + handleField(&handle), 0},
        {"a handle of 71 bytes", n + handleField(&shortHandle) + handleField(&handle), kLoBadHandle},
        {"a length past the row", n + std::string(1, '\0') + be32(1000) + handle + handleField(&handle), -408},
        {"a negative length", n + std::string(1, '\0') + be32(-72) + handle + handleField(&handle), -408},
        {"NULL where the column is NOT NULL", n + handleField(&handle) + handleField(nullptr), -391},
    };
    // All rows go to the same open insert, so a refused row must not stop the ones after it from
    // being judged on their own.
    for (const Case &k : cases) {
        Request request;
        request.i16(4).i16(d.id).i16(17).i32(static_cast<int32_t>(k.row.size())).i32(1).raw(k.row);
        // Rows of odd size get one zero byte behind them that the declared size leaves out. Here
        // that is the 71-byte case, with 2 + 76 + 77 = 155 bytes.
        if (k.row.size() % 2 != 0)
            request.raw(std::string(1, '\0'));
        Reply r(exchange(request.eot()));
        // The code is read once and kept, since reading moves through the reply and the error
        // fields come after it.
        const int code = r.code();
        if (k.error == 0) {
            EXPECT_EQ(code, 15) << k.what << ": " << errorOf(r.bytes());
            continue;
        }
        ASSERT_EQ(code, 18) << k.what;
        EXPECT_EQ(r.in().i32(), 0) << k.what;
        EXPECT_EQ(r.err().code, k.error) << k.what;
    }
}

} // namespace
} // namespace tsn::engine::testing
