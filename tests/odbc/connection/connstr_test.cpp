// Connection strings: keywords and their short forms, the scanner's rules, the password, and the output
// string with its cut.
#include <gtest/gtest.h>

#include <string>

#include "odbc/connection/connstr.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbc::ConnInfo;

// Each test gets its own files_ and c_. Members are built in declaration order and destroyed in
// reverse, so files_ exists before the connection is made and outlives it; keep that order.
class ConnectionStrings : public ::testing::Test {
protected:
    odbctest::IniFiles files_;
    odbctest::Connection c_;
    odbc::HandleHeader *dbc() { return static_cast<odbc::HandleHeader *>(c_.dbc); }
    int32_t word_ = 0;

    // The handle decides what a test can observe. With dbc() an unknown keyword returns 1 and
    // leaves a diagnostic to read; with the default null the same keyword is skipped and the
    // result is 0.
    int16_t apply(ConnInfo &info, const std::wstring &text, odbc::HandleHeader *handle = nullptr)
    {
        return odbc::processDlgString(handle, info, text, word_);
    }
};

TEST_F(ConnectionStrings, KeywordsAndShortFormsStoreTheirFields)
{
    struct Case {
        std::wstring input;
        uint32_t bit;
        // A plain function pointer lets one table check different members. The lambdas below
        // convert to it only because they capture nothing.
        const wchar_t *(*field)(const ConnInfo &);
        std::wstring value;
    };
    auto server = [](const ConnInfo &i) -> const wchar_t * { return i.server; };
    auto host = [](const ConnInfo &i) -> const wchar_t * { return i.host; };
    auto database = [](const ConnInfo &i) -> const wchar_t * { return i.database; };
    auto dbLocale = [](const ConnInfo &i) -> const wchar_t * { return i.db_locale; };
    auto description = [](const ConnInfo &i) -> const wchar_t * { return i.description; };
    auto service = [](const ConnInfo &i) -> const wchar_t * { return i.service; };
    auto uid = [](const ConnInfo &i) -> const wchar_t * { return i.uid; };
    // Blanks around a value are trimmed, yet a value of blanks alone comes back as one blank.
    // Braces shield semicolons, and a doubled closing brace stands for one: {a}};b=c} gives
    // a};b=c, after which the scan goes on to HOST.
    const Case cases[] = {
        {L"host=h1", odbc::kBitHost, host, L"h1"},
        {L"HOSTNAME=h2", odbc::kBitHost, host, L"h2"},
        {L"SERVERNAME=s1", odbc::kBitServer, server, L"s1"},
        {L"srvr=s2", odbc::kBitServer, server, L"s2"},
        {L"DB=d1", odbc::kBitDatabase, database, L"d1"},
        {L"DB_LOCALE=de_DE.8859-1", odbc::kBitDbLocale, dbLocale, L"de_DE.8859-1"},
        {L"DESC=x", odbc::kBitDescription, description, L"x"},
        {L"DESCRIPTION=y z", odbc::kBitDescription, description, L"y z"},
        {L"SERV=  9088  ;", odbc::kBitService, service, L"9088"},
        {L"LOGONID=u1", odbc::kBitUid, uid, L"u1"},
        {L"FILEDSN=;SERV=a", odbc::kBitService, service, L"a"},
        {L"SERV={a;b}", odbc::kBitService, service, L"a;b"},
        {L"SERV= {a}};b=c} ;HOST=h", odbc::kBitService, service, L"a};b=c"},
        {L"SERV=   ", odbc::kBitService, service, L" "},
    };
    for (const Case &c : cases) {
        ConnInfo info;
        EXPECT_EQ(apply(info, c.input), 0) << std::string(c.input.begin(), c.input.end());
        // Masked rather than compared whole, because an input may set further bits, as the row
        // ending in HOST=h does.
        EXPECT_NE(info.flags & c.bit, 0u) << std::string(c.input.begin(), c.input.end());
        EXPECT_EQ(std::wstring(c.field(info)), c.value) << std::string(c.input.begin(), c.input.end());
    }
}

TEST_F(ConnectionStrings, NumericAndYesNoOptions)
{
    ConnInfo info;
    // CONDB is stored inverted: "no" sets no_database to 1, which also takes the database out of
    // the required mask checked below. SCUR=2 is accepted and stored as 0, whereas VMB=2 is an
    // error in the next test.
    EXPECT_EQ(apply(info, L"DESCRIBEDECIMALFLOATPOINT=1;CURB=1;CONDB=no;XCL=YES;FBS=4096;OAC=0;VMB=1;SCUR=2"), 0);
    EXPECT_EQ(info.describe_decimal_float, 1);
    EXPECT_EQ(info.cursor_behavior, odbc::kCursorPreserve);
    EXPECT_EQ(info.no_database, 1);
    EXPECT_EQ(info.exclusive, 1);
    EXPECT_EQ(info.fetch_buffer_size, 4096);
    EXPECT_EQ(info.optimize_autocommit, 0);
    EXPECT_EQ(info.vmb_char_len_exact, 1);
    EXPECT_EQ(info.scrollable_cursors, 0);
    EXPECT_EQ(odbc::allRequiredMask(info) & odbc::kBitDatabase, 0u);
    ConnInfo other;
    EXPECT_EQ(apply(other, L"CURSORBEHAVIOR=0"), 0);
    EXPECT_EQ(other.cursor_behavior, odbc::kCursorClose);
}

TEST_F(ConnectionStrings, BadValuesFailWithTheirDetail)
{
    struct Case {
        std::wstring input;
        SQLINTEGER native;
    };
    // Order matters for the password: PWD is refused until a user name has been stored, so UID has
    // to come first in the string.
    const Case cases[] = {
        {L"CONNECTDATABASE=maybe", -11060},
        {L"VMB=2", -11060},
        {L"PWD=secret", -11302},           // no user name yet
        {L"UID=joe;PWD=", -11302},          // a user name with an empty password
        {L"UID=" + std::wstring(40, L'u'), -11071},
        {L"WHATEVER=1", -11005},
    };
    for (const Case &c : cases) {
        ConnInfo info;
        // All cases share one connection handle, so a record left by the previous case must not be
        // mistaken for this one's.
        odbc::clearDiagnostics(dbc());
        // Nonzero covers both outcomes: -1 for an error and 1 for a warning, such as the one for
        // an unknown keyword.
        EXPECT_NE(apply(info, c.input, dbc()), 0) << std::string(c.input.begin(), c.input.end());
        SQLINTEGER native = 0;
        odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc, &native);
        EXPECT_EQ(native, c.native) << std::string(c.input.begin(), c.input.end());
    }
    ConnInfo info;
    EXPECT_EQ(apply(info, L"WHATEVER=1;SERV=a"), 0);  // without a handle the unknown pair is skipped
    EXPECT_STREQ(info.service, L"a");
    ConnInfo empty;
    // An empty password is an error only beside a non-empty user name; with both empty the string
    // passes.
    EXPECT_EQ(apply(empty, L"UID=;PWD="), 0);
}

TEST_F(ConnectionStrings, UnknownKeyIsAWarningAndTheRestIsApplied)
{
    ConnInfo info;
    EXPECT_EQ(apply(info, L"DSN=x;Foo=1;UID=u;PWD=p", dbc()), 1);
    EXPECT_STREQ(info.uid, L"u");
    EXPECT_STREQ(info.pwd, L"p");
    SQLINTEGER native = 0;
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc, &native), "01S00");
    EXPECT_EQ(native, -11005);
}

TEST_F(ConnectionStrings, DecimalValuesAndATrailingKey)
{
    struct Case {
        std::wstring input;
        int16_t rc;
        int32_t vmb;
        uint32_t flags;
    };
    // Numbers are read leniently: a leading blank, a plus sign or a leading zero is accepted and
    // reading stops at the first non-digit, so 1x counts as 1. A rejected -1 leaves the value at 0
    // but still sets the flag bit.
    const Case cases[] = {
        {L"VMB=01", 0, 1, odbc::kBitVmbCharLenExact},
        {L"VMB=+1", 0, 1, odbc::kBitVmbCharLenExact},
        {L"VMB=1x", 0, 1, odbc::kBitVmbCharLenExact},
        {L"VMB= 0", 0, 0, odbc::kBitVmbCharLenExact},
        {L"VMB=-1", -1, 0, odbc::kBitVmbCharLenExact},
        // A last key without "=" is a pair with an empty value.
        {L"VMB=1;UID", 0, 1, odbc::kBitVmbCharLenExact | odbc::kBitUid},
        {L"VMB=1; Foo ", 1, 1, odbc::kBitVmbCharLenExact},
    };
    for (const Case &c : cases) {
        ConnInfo info;
        odbc::clearDiagnostics(dbc());
        EXPECT_EQ(apply(info, c.input, dbc()), c.rc) << std::string(c.input.begin(), c.input.end());
        EXPECT_EQ(info.vmb_char_len_exact, c.vmb) << std::string(c.input.begin(), c.input.end());
        // Exact equality also proves that a new ConnInfo starts with no bits set and that the
        // unknown Foo adds none.
        EXPECT_EQ(info.flags, c.flags) << std::string(c.input.begin(), c.input.end());
    }
}

TEST_F(ConnectionStrings, TypedPasswordIsKeptInTheClientCodeSet)
{
    ConnInfo info;
    EXPECT_EQ(apply(info, L"UID=u;PWD=caf\u00e9", dbc()), 0);
    EXPECT_STREQ(info.pwd, L"caf\u00e9");  // one byte in ISO 8859-1
    ConnInfo lacking;
    // The euro sign has no place in ISO 8859-1, so the conversion fails and the password stays
    // empty instead of being stored in part.
    EXPECT_EQ(apply(lacking, L"UID=u;PWD=\u20ac", dbc()), -1);
    SQLINTEGER native = 0;
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc, &native), "22018");
    EXPECT_EQ(native, -21001);
    EXPECT_STREQ(lacking.pwd, L"");
}

TEST_F(ConnectionStrings, PasswordIsKeptWholeAndMaskedInTheOutput)
{
    ConnInfo info;
    // Only the first equals sign splits a pair, so the password is a=b. The semicolon ends it, and
    // the c left over is an unknown key, skipped because no handle is given.
    EXPECT_EQ(apply(info, L"DSN=x;UID=joe;PWD=a=b;c"), 0);
    EXPECT_EQ(info.flags, odbc::kBitDsn | odbc::kBitUid | odbc::kBitPwd);
    EXPECT_STREQ(info.dsn, L"");
    EXPECT_STREQ(info.pwd, L"a=b");
    std::wstring out;
    size_t total = 0;
    EXPECT_EQ(odbc::outputFinalString(nullptr, info, out, 100, total, false, word_), 0);
    // Five asterisks stand for a three-character password, so the mask does not give away its
    // length. DSN is written with an empty value because its bit is set while the field is empty.
    EXPECT_EQ(out, L"DSN=;UID=joe;PWD=*****;");
    EXPECT_EQ(total, out.size());
}

TEST_F(ConnectionStrings, ScanEndsCleanly)
{
    // The one-letter keys b and X return 0 even with a handle, unlike Foo=1 in the warning test.
    const std::wstring inputs[] = {L"SERV=a;", L"SERV=a;   ", L"SERV=a;b=1;X=2", L"SERV=a;;;"};
    for (const std::wstring &input : inputs) {
        ConnInfo info;
        EXPECT_EQ(apply(info, input, dbc()), 0) << std::string(input.begin(), input.end());
        EXPECT_STREQ(info.service, L"a");
    }
    std::wstring value;
    // Fetches a single value without filling a ConnInfo; the key matches whatever its case, here
    // dsn for DSN.
    EXPECT_EQ(odbc::getDlgValue(nullptr, L"UID=u;dsn=mine;PWD=p", L"DSN", value, word_), 0);
    EXPECT_EQ(value, L"mine");
}

TEST_F(ConnectionStrings, OutputIsCutWithAWarning)
{
    ConnInfo info;
    apply(info, L"UID=u;CURB=1;SERV=svc");
    std::wstring out;
    size_t total = 0;
    odbc::outputFinalString(nullptr, info, out, 200, total, false, word_);
    // Pairs come out in the writer's own order, not the order of input: CURB was given before SERV
    // but follows it here.
    EXPECT_EQ(out, L"UID=u;SERV=svc;CURB=1;");
    // One more than the text, for the terminator. The text has 22 characters, so 23 are needed; a
    // size of 22 keeps 21 and loses the last semicolon, while total still reports 22.
    const size_t needed = out.size() + 1;
    std::wstring cut;
    // A local starting at 0, so that the 1 checked below can only come from the call that cuts.
    int32_t word = 0;
    EXPECT_EQ(odbc::outputFinalString(dbc(), info, cut, needed - 1, total, false, word), 1);
    EXPECT_EQ(cut, out.substr(0, needed - 2));
    EXPECT_EQ(total, out.size());
    EXPECT_EQ(word, 1);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), "01004");
}

TEST_F(ConnectionStrings, BrowseListsWhatIsMissing)
{
    ConnInfo info;
    // Set directly, without parsing, so that the DSN bit is the only one present; with it the list
    // does not ask for DRIVER.
    info.flags = odbc::kBitDsn;
    std::wstring out;
    size_t total = 0;
    odbc::outputFinalString(nullptr, info, out, 1024, total, true, word_);
    // Each missing keyword is listed with a question mark, and a leading asterisk marks an
    // optional one, as in SQLBrowseConnect. Only the start and end are compared, so the middle of
    // the list may change without failing here.
    EXPECT_TRUE(out.starts_with(L"UID=?;PWD=?;DATABASE=?;HOST=?;SRVR=?;SERV=?;PRO=?;*CLOC=?;*DLOC=?;")) << std::string(out.begin(), out.end());
    EXPECT_EQ(out.find(L"DRIVER"), std::wstring::npos);
    EXPECT_TRUE(out.ends_with(L"*RCWC=?;"));
}

}  // namespace
