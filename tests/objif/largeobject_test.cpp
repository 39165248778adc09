// Smart large objects through the C++ interface on the engine: the large-object manager (create, open by
// handle and by text, read, write, seek, size known or asked for, truncate, close), its errors, and the
// large-object value made by the factory registry with its ITLargeObject and ITErrorInfo interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "it.h"

namespace {

// The interface number that LoValue passes to QueryInterface to get the ITErrorInfo of a value.
constexpr unsigned long kErrorInfo = 11;

// A string without data becomes "(null)", since a std::string must not be built from a null
// pointer.
std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// A xorshift generator with a fixed seed, so each run gives the same bytes, and a shorter pattern
// is the start of a longer one. The seed must not be 0: the shifts and exclusive ors would then
// give 0 for ever.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 88172645u;
    for (char &c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

// Counts the errors that reach a handle's callbacks.
struct Heard {
    int count = 0;
    // It is static so that it can be registered as a plain function; the user pointer given to
    // AddCallback has to be the address of a Heard that outlives the calls.
    static ITCallbackResult hear(const ITErrorManager &, void *user, long)
    {
        ++static_cast<Heard *>(user)->count;
        return 0;
    }
};

// A value of a large-object type made as a row makes it, with the interfaces a test uses.
class LoValue {
public:
    // A null handle makes a NULL value. The constructor asserts nothing, so a test has to check
    // value, lo and errors before it uses them.
    LoValue(ITConnection &connection, const mi_lo *handle, const char *typeName = "blob")
        : type(connection, typeName, MI_LO_SIZE, -1, -1, -1, 0)
    {
        if (handle != nullptr)
            datum = *handle;
        // The descriptor points at the datum and type members and not at temporaries, so both live
        // as long as this object does. Its third field is the NULL flag, 1 when no handle was
        // given.
        ITMVDesc desc{MI_LO_SIZE, &connection, handle == nullptr ? 1 : 0, &datum, &type, nullptr, nullptr, nullptr};
        value = ITFactoryList::DatumToValue(desc);
        void *out = nullptr;
        // A successful QueryInterface hands out a reference of its own, which the destructor gives
        // back separately from the one on value.
        if (value != nullptr && value->QueryInterface(ITLargeObjectIID, &out) == 1)
            lo = static_cast<ITLargeObject *>(out);
        if (value != nullptr && value->QueryInterface(kErrorInfo, &out) == 1)
            errors = static_cast<ITErrorInfo *>(out);
    }
    // Releases up to three references, the interfaces before the value they came from. Each is
    // tested first because construction may have stopped short of it.
    ~LoValue()
    {
        if (errors != nullptr)
            errors->Release();
        if (lo != nullptr)
            lo->Release();
        if (value != nullptr)
            value->Release();
    }
    // A copy would release the same references a second time and would keep pointers into the
    // members of the first object.
    LoValue(const LoValue &) = delete;
    LoValue &operator=(const LoValue &) = delete;

    // The type is declared first, so it is built before the constructor body uses it. The value is
    // released in the destructor body, while type and datum still exist.
    ITTypeInfo type;
    mi_lo datum{};
    ITValue *value = nullptr;
    ITLargeObject *lo = nullptr;
    ITErrorInfo *errors = nullptr;
};

class LargeObjects : public e2e::InProcessSuite<LargeObjects> {
public:
    // Creates the logged database that SetUp opens for each test. A failure is recorded as text in
    // setupError_, since no single test is there to fail.
    static void prepare()
    {
        if (ITDBInfo("cx_lobs", ITString::Null, ITString::Null, ITString::Null).CreateDatabase(MI_DB_LOG) != 1)
            setupError_ = "cannot create cx_lobs";
    }

protected:
    void SetUp() override
    {
        e2e::InProcessSuite<LargeObjects>::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before the connection is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(conn.Open(ITDBInfo("cx_lobs", ITString::Null, ITString::Null, ITString::Null)), 1);
    }
    void TearDown() override { conn.Close(); }

    // A new object holding bytes; its handle.
    mi_lo made(const std::string &bytes)
    {
        // The manager lives only for this call. The handle is returned by value, copied out before
        // the manager is destroyed, and the tests open the object again through it.
        ITLargeObjectManager m(conn);
        // These are EXPECT checks because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(m.CreateLO(MI_LO_RDWR), 1);
        EXPECT_EQ(m.Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
        return *m.Handle();
    }

    ITConnection conn;
};

TEST_F(LargeObjects, AManagerWithoutAnObjectOrConnectionSaysSo)
{
    ITLargeObjectManager m(conn);
    Heard heard;
    m.AddCallback(Heard::hear, &heard);
    char byte;
    EXPECT_EQ(m.Read(&byte, 1), -1);
    EXPECT_EQ(text(m.ErrorText()), "No large object is open.");
    EXPECT_EQ(static_cast<long long>(m.Size()), -1);
    EXPECT_EQ(m.Close(), 0);
    // The two errors are those of Read and Size, one each; Close reports 0 without calling the
    // callback.
    EXPECT_EQ(heard.count, 2) << "Close with nothing open raises nothing";
    // With the two extra arguments the refusal is 0 and not -1, and it does not reach the
    // callbacks of the handle.
    EXPECT_EQ(m.Read(&byte, 1, nullptr, nullptr), 0);
    EXPECT_EQ(m.Write("x", 1, nullptr, nullptr), 0);
    EXPECT_EQ(heard.count, 2) << "the callback forms do nothing";

    // This connection is never opened, and that is reported ahead of the missing object: the text
    // differs from the one above for the same Read.
    ITConnection closed;
    ITLargeObjectManager off(closed);
    EXPECT_EQ(off.Read(&byte, 1), -1);
    EXPECT_EQ(text(off.ErrorText()), "The connection is not open.");
    EXPECT_EQ(off.CreateLO(MI_LO_RDWR), 0);
}

TEST_F(LargeObjects, CreateLeavesTheObjectOpenAndTheSizeIsKnownUntilAWrite)
{
    ITLargeObjectManager m(conn);
    ASSERT_EQ(m.CreateLO(MI_LO_RDWR), 1);
    const std::string handleText = text(m.HandleText());
    ASSERT_EQ(handleText.size(), 144u);
    // The text must turn back into exactly the bytes of the handle. mi_lo_from_string allocates
    // its result, so the test frees it with mi_free.
    mi_lo *fromText = mi_lo_from_string(handleText.c_str());
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(std::memcmp(fromText, m.Handle(), sizeof(mi_lo)), 0);
    mi_free(fromText);

    EXPECT_EQ(m.Write("hello", 5), 5);
    EXPECT_EQ(static_cast<long long>(m.Size()), 5) << "asked of the server after a write";
    // SetSize makes the 5-byte object longer here, and the read further down shows that its first
    // bytes stay as they were.
    ASSERT_EQ(m.SetSize(ITInt8(1000)), 1);
    EXPECT_EQ(static_cast<long long>(m.Size()), 1000);
    // Moving beyond the end is allowed and does not lengthen the object: the size is still 1000
    // after the close.
    EXPECT_EQ(static_cast<long long>(m.Seek(ITInt8(2000), MI_LO_SEEK_SET)), 2000) << "past the end";
    EXPECT_EQ(static_cast<long long>(m.Seek(ITInt8(0), MI_LO_SEEK_SET)), 0);
    char back[5];
    EXPECT_EQ(m.Read(back, 5), 5);
    EXPECT_EQ(std::string(back, 5), "hello");

    // The callback is added only now, and the count is checked before the failing Seek below, so
    // it covers just the two Close calls.
    Heard heard;
    m.AddCallback(Heard::hear, &heard);
    EXPECT_EQ(m.Close(), 1);
    EXPECT_EQ(m.Close(), 0);
    EXPECT_EQ(heard.count, 0) << "a second Close raises nothing";
    EXPECT_EQ(static_cast<long long>(m.Size()), 1000) << "a known size outlives the close";
    EXPECT_EQ(static_cast<long long>(m.Seek(ITInt8(1), MI_LO_SEEK_SET)), -1);
    EXPECT_EQ(text(m.ErrorText()), "No large object is open.");

    // A second manager has nothing but the text to go by, so the size of 1000 has to come from the
    // stored object.
    ITLargeObjectManager again(conn);
    ASSERT_EQ(again.SetHandleText(handleText.c_str(), MI_LO_RDONLY), 1);
    EXPECT_EQ(static_cast<long long>(again.Size()), 1000);
    EXPECT_EQ(again.Write("x", 1), -1) << "opened for reading";
    EXPECT_NE(text(again.ErrorText()).find("-9823"), std::string::npos) << text(again.ErrorText());
    // The text is refused before it replaces anything, so the manager still gives the handle it
    // had.
    EXPECT_EQ(again.SetHandleText("not a handle", MI_LO_RDONLY), 0);
    EXPECT_EQ(text(again.HandleText()), handleText) << "a text that names no handle changes nothing";
}

TEST_F(LargeObjects, AHandleThatCannotBeOpenedIsKeptWithNoObjectOpen)
{
    mi_lo forged = made("abc");
    // One flipped bit leaves a handle of the right size that can still be written as text but
    // names no object that opens.
    forged.lo_bytes[20] ^= 1;
    ITLargeObjectManager m(conn);
    // SetHandle fails and yet keeps the new handle, whereas SetHandleText with an unreadable text
    // keeps the old one. A caller has to look at the result and not at Handle().
    EXPECT_EQ(m.SetHandle(&forged, MI_LO_RDONLY), 0);
    EXPECT_EQ(std::memcmp(m.Handle(), &forged, sizeof forged), 0);
    char *forgedText = mi_lo_to_string(&forged);
    EXPECT_EQ(text(m.HandleText()), forgedText);
    mi_free(forgedText);
    EXPECT_NE(text(m.ErrorText()).find("-9820"), std::string::npos) << text(m.ErrorText());
    char byte;
    EXPECT_EQ(m.Read(&byte, 1), -1);
    // The next operation replaces the -9820 text with its own error, so an error text must be read
    // before anything else is called.
    EXPECT_EQ(text(m.ErrorText()), "No large object is open.");
}

TEST_F(LargeObjects, AnObjectWrittenInOddPiecesReadsBackAfterTheConnectionIsOpenedAgain)
{
    const std::string data = pattern(3u << 20);
    // Uneven sizes, so that writes start at odd places. Five of them make 1118985 bytes; two
    // rounds and three more pieces leave 838127 of the 3145728, and the fourteenth write is cut to
    // that by std::min.
    const int pieces[] = {1, 4093, 65537, 1048577, 777};
    std::string handleText;
    {
        // The inner block ends this manager before the connection is closed below; only the text
        // of the handle is carried over.
        ITLargeObjectManager m(conn);
        ASSERT_EQ(m.CreateLO(MI_LO_RDWR), 1);
        for (size_t at = 0, i = 0; at < data.size(); ++i) {
            const int n = std::min<int>(pieces[i % 5], static_cast<int>(data.size() - at));
            ASSERT_EQ(m.Write(data.data() + at, n), n);
            at += static_cast<size_t>(n);
        }
        handleText = text(m.HandleText());
    }
    ASSERT_EQ(conn.Close(), 1);
    // Open without arguments connects to the same database again, so what is read from here on
    // comes through a new session.
    ASSERT_EQ(conn.Open(), 1);
    ITLargeObjectManager m(conn);
    ASSERT_EQ(m.SetHandleText(handleText.c_str(), MI_LO_RDONLY), 1);
    EXPECT_EQ(static_cast<long long>(m.Size()), static_cast<long long>(data.size()));
    std::string back;
    // The buffer is as large as the biggest entry of pieces, so every size used in the loop fits.
    std::vector<char> buffer(1048577);
    for (size_t i = 0;; ++i) {
        // Reading starts two places further on, with 65537 bytes where writing began with 1, so
        // the reads do not line up with the writes.
        const int n = m.Read(buffer.data(), pieces[(i + 2) % 5]);
        // A failed read gives -1, which must stop the test before n is turned into an unsigned
        // length. A result of 0 is the end of the object.
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        back.append(buffer.data(), static_cast<size_t>(n));
    }
    // The comparison is made inside EXPECT_TRUE so that a failure prints two sizes and not
    // megabytes of binary data.
    EXPECT_TRUE(back == data) << "read back " << back.size() << " bytes of " << data.size();
}

TEST_F(LargeObjects, AValueReadsAndWritesItsObjectThroughItsInterfaces)
{
    const mi_lo handle = made("contents");
    LoValue v(conn, &handle);
    ASSERT_NE(v.value, nullptr);
    ASSERT_NE(v.lo, nullptr);
    ASSERT_NE(v.errors, nullptr);
    void *two = nullptr;
    void *fifteen = nullptr;
    ASSERT_EQ(v.value->QueryInterface(ITValueIID, &two), 1);
    ASSERT_EQ(v.value->QueryInterface(ITDatumIID, &fifteen), 1);
    // Both interface numbers lead to the same address. Each query still added a reference, so one
    // is released at once and the other after the last use of datum.
    EXPECT_EQ(two, fifteen);
    static_cast<ITValue *>(two)->Release();
    auto *datum = static_cast<ITDatum *>(fifteen);
    // The pointer starts as something other than null to show that a refused QueryInterface sets
    // it to null.
    void *row = reinterpret_cast<void *>(1);
    EXPECT_EQ(v.value->QueryInterface(ITRowIID, &row), 0);
    EXPECT_EQ(row, nullptr);

    char *handleText = mi_lo_to_string(&handle);
    EXPECT_EQ(text(v.value->Printable()), handleText);
    mi_free(handleText);
    // The length is 0 although Data() does hold the handle, so code that copies it must use the
    // size of mi_lo.
    EXPECT_EQ(datum->DataLength(), 0);
    ASSERT_NE(datum->Data(), nullptr);
    EXPECT_EQ(std::memcmp(datum->Data(), &handle, sizeof handle), 0);
    datum->Release();

    char back[8];
    EXPECT_EQ(v.lo->Read(back, 8), 8);
    EXPECT_EQ(std::string(back, 8), "contents");
    EXPECT_EQ(v.value->IsUpdated(), 0);
    EXPECT_EQ(v.lo->SetSize(ITInt8(3)), 1);
    EXPECT_EQ(v.value->IsUpdated(), 0) << "a new size does not mark the value";
    EXPECT_EQ(v.lo->Write("", 0), 0);
    EXPECT_EQ(v.value->IsUpdated(), 1) << "a write of nothing does";
    EXPECT_EQ(static_cast<long long>(v.lo->Size()), 3);

    // The 7 is not accepted as a seek origin. The -1 alone does not tell why; the reason is then
    // found through the value's ITErrorInfo.
    EXPECT_EQ(static_cast<long long>(v.lo->Seek(ITInt8(0), 7)), -1);
    EXPECT_EQ(v.errors->Error(), 1);
    EXPECT_NE(text(v.errors->ErrorText()).find("-9822"), std::string::npos) << text(v.errors->ErrorText());
    EXPECT_EQ(text(v.errors->SqlState()).size(), 5u);
    EXPECT_EQ(v.errors->IsamError(), 0);
    EXPECT_EQ(static_cast<long long>(v.lo->Seek(ITInt8(1), MI_LO_SEEK_SET)), 1);
    EXPECT_EQ(v.errors->Error(), 0) << "each operation clears what the last one left";

    // A second value built from the same handle under the other type name is equal: the object it
    // names decides, not the type.
    LoValue same(conn, &handle, "clob");
    LoValue other(conn, nullptr);
    EXPECT_EQ(v.value->Equal(same.value), 1) << "the same object";
    EXPECT_EQ(v.value->Equal(other.value), 0);
    ITTypeInfo integer(conn, "integer", 4, -1, -1, -1, 0);
    int32_t seven = 7;
    // The descriptor borrows the addresses of seven and integer, both of which outlive the value
    // made from it.
    ITMVDesc desc{4, &conn, 0, &seven, &integer, nullptr, nullptr, nullptr};
    ITValue *number = ITFactoryList::DatumToValue(desc);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(v.value->Equal(number), 0) << "never equal to a value of another kind";
    number->Release();
}

TEST_F(LargeObjects, ANullValueAnswersNothingAndTakesAHandleFromItsText)
{
    LoValue v(conn, nullptr);
    ASSERT_NE(v.lo, nullptr);
    char byte;
    // Without a handle each call gives its own kind of refusal: -1 from Read and Size, a null
    // pointer from Handle and a string without data from Printable.
    EXPECT_EQ(v.lo->Read(&byte, 1), -1);
    EXPECT_EQ(static_cast<long long>(v.lo->Size()), -1);
    EXPECT_EQ(v.lo->Handle(), nullptr);
    EXPECT_EQ(v.value->Printable().Data(), nullptr);
    EXPECT_EQ(v.errors->Error(), 0) << "a NULL value raises nothing of its own";

    EXPECT_EQ(v.value->FromPrintable("no handle"), 0);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.value->IsUpdated(), 0) << "a refused text changes nothing";

    const mi_lo handle = made("xyz");
    char *handleText = mi_lo_to_string(&handle);
    // Taking a handle from text ends the NULL state and marks the value as updated. The lo
    // interface was fetched while the value was NULL and reads the new object without being asked
    // for again.
    EXPECT_EQ(v.value->FromPrintable(handleText), 1);
    mi_free(handleText);
    EXPECT_EQ(v.value->IsNull(), 0);
    EXPECT_EQ(v.value->IsUpdated(), 1);
    char back[3];
    EXPECT_EQ(v.lo->Read(back, 3), 3);
    EXPECT_EQ(std::string(back, 3), "xyz");

    // The null string makes the value NULL again, after which the same interface refuses to read.
    EXPECT_EQ(v.value->FromPrintable(ITString::Null), 1);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.lo->Read(back, 3), -1);
}

} // namespace

namespace {

TEST_F(LargeObjects, AnObjectIsReadWhileAQueryHoldsTheConnection)
{
    // The object is made before the query starts, so only opening and reading it fall between the
    // two rows.
    const mi_lo handle = made("beside");
    ITQuery setup(conn);
    ASSERT_EQ(setup.ExecForStatus("create table lo_beside (k integer)"), 1);
    ASSERT_EQ(setup.ExecForStatus("insert into lo_beside values (1)"), 1);
    ASSERT_EQ(setup.ExecForStatus("insert into lo_beside values (2)"), 1);

    ITQuery query(conn);
    // Only one of the two rows is fetched before the object is opened on the same connection, so
    // the query still has a row to give.
    ASSERT_EQ(query.ExecForIteration("select k from lo_beside order by k"), 1);
    ITRow *first = query.NextRow();
    ASSERT_NE(first, nullptr);
    first->Release();

    ITLargeObjectManager m(conn);
    ASSERT_EQ(m.SetHandle(&handle, MI_LO_RDONLY), 1) << text(m.ErrorText());
    char back[6];
    EXPECT_EQ(m.Read(back, 6), 6);
    EXPECT_EQ(std::string(back, 6), "beside");

    ITRow *second = query.NextRow();
    ASSERT_NE(second, nullptr) << "the query's rows go on after the object was read";
    second->Release();
    EXPECT_EQ(query.NextRow(), nullptr);
}

// The bytes of the object a large-object value of a row names (or "(null)" for a NULL value).
std::string objectBytes(ITRow *row, long column)
{
    ITValue *value = row->Column(column);
    // The two texts in brackets keep a missing column and a NULL apart in a failed comparison.
    if (value == nullptr)
        return "(no column)";
    std::string bytes = "(null)";
    void *out = nullptr;
    if (value->IsNull() == 0 && value->QueryInterface(ITLargeObjectIID, &out) == 1) {
        auto *lo = static_cast<ITLargeObject *>(out);
        // Cleared once the value is known to have an object, so an empty object gives "" and not
        // "(null)".
        bytes.clear();
        char buffer[4096];
        // The loop ends on 0 and on -1 alike, so a failed read shows up as missing bytes in the
        // caller's comparison. With full reads 50000 bytes take 12 times 4096, then 848, then the
        // 0.
        for (int n; (n = lo->Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(n));
        lo->Release();
    }
    // Column handed out a reference too; it is released after the interface that was taken from
    // the value.
    value->Release();
    return bytes;
}

// BLOB and CLOB columns: handles written through ITStatement's parameters (as the handle's text and as a
// large-object value), read back through ITQuery and ITCursor as large-object values that read their objects.
TEST_F(LargeObjects, BlobAndClobColumnsAreLargeObjectValuesInStatementsQueriesAndCursors)
{
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table lo_cols (k integer, b blob, c clob)"), 1);
    const std::string picture = pattern(50000), story = "once upon a time";
    const mi_lo b = made(picture), c = made(story);
    ITLargeObjectManager named(conn);
    // This manager serves only to turn the handle of the picture into the text that is bound as a
    // parameter.
    ASSERT_EQ(named.SetHandle(&b, MI_LO_RDONLY), 1);
    const std::string bText = text(named.HandleText());

    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into lo_cols values (?, ?, ?)"), 1);
    // Parameters are counted from 0. The first row binds b as text and c as a value, to take both
    // ways in one insert.
    ASSERT_EQ(objiftest::setParamText(s, 0, "1"), 1);
    ASSERT_EQ(objiftest::setParamText(s, 1, bText.c_str()), 1);
    LoValue cValue(conn, &c, "clob");
    ASSERT_NE(cValue.value, nullptr);
    void *datum = nullptr;
    ASSERT_EQ(cValue.value->QueryInterface(ITDatumIID, &datum), 1);
    EXPECT_EQ(s.SetParam(2, static_cast<ITDatum *>(datum)), 1);
    // Only the extra reference from QueryInterface is given back here; cValue keeps its own until
    // the test ends, so the value still exists when Exec runs.
    static_cast<ITDatum *>(datum)->Release();
    ASSERT_EQ(s.Exec(), 1);
    ASSERT_EQ(objiftest::setParamText(s, 0, "2"), 1);
    // The second row has a NULL in b, and its c takes the text of the picture's handle, so two
    // columns of different types name one object.
    ASSERT_EQ(objiftest::setParamText(s, 1, nullptr), 1);
    ASSERT_EQ(objiftest::setParamText(s, 2, bText.c_str()), 1);
    ASSERT_EQ(s.Exec(), 1);

    ITRow *row = q.ExecOneRow("select b, c from lo_cols where k = 1");
    ASSERT_NE(row, nullptr);
    // The 0L has the type of the column number exactly, so the overload that takes a number is
    // chosen.
    ITValue *first = row->Column(0L);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first->Printable()), bText);
    EXPECT_EQ(text(first->TypeOf().Name()), "blob");
    first->Release();
    EXPECT_EQ(objectBytes(row, 0), picture);
    EXPECT_EQ(objectBytes(row, 1), story);
    row->Release();

    ITCursor cursor(conn);
    ASSERT_EQ(cursor.Prepare("select b, c from lo_cols order by k"), 1);
    ASSERT_EQ(cursor.Open(), 1);
    // The rows in the order of k: the second has no object in b, and its c gives the bytes of the
    // picture inserted as a blob in the first.
    const std::vector<std::pair<std::string, std::string>> expected = {{picture, story}, {"(null)", picture}};
    for (const auto &[bBytes, cBytes] : expected) {
        ITRow *r = cursor.NextRow();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(objectBytes(r, 0), bBytes);
        EXPECT_EQ(objectBytes(r, 1), cBytes);
        r->Release();
    }
    EXPECT_EQ(cursor.NextRow(), nullptr);
}

} // namespace
