// Data sources read and written in the driver manager's files, and the password scrambler.
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "odbc/connection/dsn.h"
#include "odbc/connection/scrambler.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

// Checks how connection settings travel between the driver manager's ini files and a ConnInfo. The
// fixture points the driver at a zavevozu file with one server, so a data source gets its host,
// service and protocol from that entry when its server is known. Tests write a data source through
// the installer's entry points, through storeDsn or as raw ini text, then load it and compare
// fields, flags and diagnostics. The later tests cover the wide character setting and the password
// scrambler, which needs no data source.
class DataSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        zavevozu_ = files_.dir() + "/zavevozu";
        std::ofstream(zavevozu_) << "known svtlitcp 127.0.0.1 9088\n";
        setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
    }
    odbctest::IniFiles files_;
    std::string zavevozu_;
    odbctest::Connection c_;
    odbc::DbcBlock *dbc() { return static_cast<odbc::DbcBlock *>(c_.dbc); }
    int32_t word_ = 0;
};

TEST_F(DataSources, WrittenDataSourceReadsBackWithItsServerEntry)
{
    // The attributes are a list of zero-terminated strings ended by an empty one: the last written
    // \0 closes CURB=1 and the literal's own terminator ends the list.
    ASSERT_NE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Tessaran",
                        "DSN=mine\0SERVER=known\0DATABASE=db1\0HOST=h\0SERV=s\0PRO=p\0UID=joe\0PWD=s3cret\0CURB=1\0"),
              0);
    const std::string file = files_.read();
    EXPECT_NE(file.find("[mine]"), std::string::npos);
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << "the password is stored scrambled";
    struct stat st {};
    ASSERT_EQ(stat(files_.odbcIni().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    odbc::ConnInfo info;
    ASSERT_EQ(odbc::loadDsn(dbc(), info, L"mine", word_), 0);
    EXPECT_STREQ(info.dsn, L"mine");
    EXPECT_STREQ(info.database, L"db1");
    EXPECT_STREQ(info.server, L"known");
    EXPECT_STREQ(info.host, L"127.0.0.1");   // from zavevozu, not from the data source
    EXPECT_STREQ(info.service, L"9088");
    // The entry's svtlitcp is reported without its first two letters, and the PRO=p of the
    // attribute list is not used.
    EXPECT_STREQ(info.protocol, L"tlitcp");
    EXPECT_STREQ(info.uid, L"joe");
    EXPECT_STREQ(info.pwd, L"s3cret");
    EXPECT_EQ(info.cursor_behavior, odbc::kCursorPreserve);
    // The attribute list names none of the next three settings, so these are the values a data
    // source gets by default.
    EXPECT_EQ(info.fetch_buffer_size, 32767);
    EXPECT_EQ(info.optimize_autocommit, 1);
    EXPECT_STREQ(info.client_locale, L"en_US.8859-1");
    EXPECT_TRUE(odbc::validateConnMask(info, odbc::kServerMask | odbc::kDbcMask | odbc::kDsnMask));

    ASSERT_NE(ConfigDSN(nullptr, ODBC_REMOVE_DSN, "Tessaran", "DSN=mine\0"), 0);
    EXPECT_EQ(odbc::checkDsn(nullptr, L"mine", word_), -1);
}

// The installer's wide entry takes UCS-2 lists: a name beyond ASCII reaches the file and reads back.
TEST_F(DataSources, WideConfigurationAddsAndRemovesADataSource)
{
    using namespace std::string_literals;
    // The s suffix builds the string from the literal's full length; from a plain pointer it would
    // stop at the first zero, after DSN=wide.
    const std::u16string attributes = u"DSN=wide\0SERVER=known\0DATABASE=db\u00e9\0HOST=h\0SERV=s\0PRO=p\0\0"s;
    const std::u16string driver = u"Tessaran";
    auto wide = [](const std::u16string &text) { return reinterpret_cast<LPCWSTR>(text.c_str()); };
    ASSERT_NE(ConfigDSNW(nullptr, ODBC_ADD_DSN, wide(driver), wide(attributes)), 0);
    odbc::ConnInfo info;
    ASSERT_EQ(odbc::loadDsn(dbc(), info, L"wide", word_), 0);
    EXPECT_STREQ(info.database, L"db\u00e9");
    // The temporary string lives until the end of the full expression, so the pointer that the
    // lambda returns stays valid during the call.
    ASSERT_NE(ConfigDSNW(nullptr, ODBC_REMOVE_DSN, wide(driver), wide(u"DSN=wide\0\0"s)), 0);
    EXPECT_EQ(odbc::checkDsn(nullptr, L"wide", word_), -1);
}

TEST_F(DataSources, LongestPasswordSurvivesTheFile)
{
    // A cut at any stage, whether scrambling, writing, reading or unscrambling, would show as a
    // shorter password in the comparison below.
    const std::string password(128, 'p');
    using namespace std::string_literals;
    const std::string attributes =
        "DSN=long\0SERVER=known\0DATABASE=db1\0HOST=h\0SERV=s\0PRO=p\0UID=joe\0PWD="s + password + "\0\0"s;
    ASSERT_NE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Tessaran", attributes.c_str()), 0);
    odbc::ConnInfo info;
    ASSERT_EQ(odbc::loadDsn(dbc(), info, L"long", word_), 0);
    EXPECT_EQ(std::wstring(info.pwd), std::wstring(password.begin(), password.end()));
}

// The file holds a data source's text in the client code set of its CLIENT_LOCALE; text that is not of
// that code set is refused.
TEST_F(DataSources, TextIsInTheClientCodeSetOfTheDataSource)
{
    // In the bad section the byte E9 opens a three-byte UTF-8 sequence, but a newline follows it,
    // so the description is malformed in the code set its CLIENT_LOCALE names.
    files_.write("[utf]\nDriver = Tessaran\n[bad]\nDriver = Tessaran\nSERVER = known\nCLIENT_LOCALE = en_US.utf8\n"
                 "DESCRIPTION = caf\xE9\n");
    odbc::ConnInfo info;
    // The client locale in the ConnInfo decides the bytes that storeDsn writes. In UTF-8, U+00E9
    // becomes C3 A9, U+6570 becomes E6 95 B0 and U+00FC becomes C3 BC, which the raw file is
    // searched for below.
    ASSERT_TRUE(odbc::setField(info.client_locale, L"en_US.utf8"));
    ASSERT_TRUE(odbc::setField(info.server, L"known"));
    ASSERT_TRUE(odbc::setField(info.description, L"caf\u00E9 \u6570"));
    ASSERT_TRUE(odbc::setField(info.uid, L"j\u00FCrgen"));
    ASSERT_TRUE(odbc::setField(info.pwd, L"pw"));
    ASSERT_TRUE(odbc::storeDsn(info, L"utf"));
    const std::string file = files_.read();
    EXPECT_NE(file.find("caf\xC3\xA9 \xE6\x95\xB0"), std::string::npos) << file;
    EXPECT_NE(file.find("j\xC3\xBCrgen"), std::string::npos) << file;

    odbc::ConnInfo back;
    ASSERT_EQ(odbc::loadDsn(dbc(), back, L"utf", word_), 0) << odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc);
    EXPECT_STREQ(back.description, L"caf\u00E9 \u6570");
    EXPECT_STREQ(back.uid, L"j\u00FCrgen");
    EXPECT_STREQ(back.pwd, L"pw");

    odbc::ConnInfo bad;
    SQLINTEGER native = 0;
    EXPECT_EQ(odbc::loadDsn(dbc(), bad, L"bad", word_), -1);
    odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc, &native);
    // Either of the two codes counts as the refusal of the malformed text.
    EXPECT_TRUE(native == -21001 || native == -21004) << native;
}

// The client locale a narrow connect reads its strings in, taken from the data source alone.
TEST_F(DataSources, ClientLocaleOfADataSourceAsLoadingStoresIt)
{
    files_.write("[named]\nSERVER=known\nCLIENT_LOCALE=en_US.utf8\n[plain]\nSERVER=known\n[empty]\nCLIENT_LOCALE=\n");
    // A section with the key missing or empty yields the default locale, while a section that does
    // not exist yields an empty string.
    const struct {
        const wchar_t *dsn;
        const wchar_t *locale;
    } cases[] = {
        {L"named", L"en_US.utf8"}, {L"plain", L"en_US.8859-1"}, {L"empty", L"en_US.8859-1"}, {L"absent", L""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(odbc::dsnClientLocale(c.dsn), c.locale);
        odbc::ConnInfo info;
        // The stored locale is compared only where loading succeeds; an absent data source is
        // refused, so for it the direct lookup above is the whole check.
        if (odbc::loadDsn(dbc(), info, c.dsn, word_) == 0) {
            EXPECT_STREQ(info.client_locale, c.locale);
        }
    }
}

TEST_F(DataSources, IncompleteDataSourceIsNotWritten)
{
    // PRO is the one key missing here compared with the list that the wide test adds successfully.
    // The installer call must report failure and also leave no partial section behind.
    EXPECT_EQ(ConfigDSN(nullptr, ODBC_ADD_DSN, "Tessaran", "DSN=half\0SERVER=known\0DATABASE=d\0HOST=h\0SERV=s\0"), 0);
    EXPECT_EQ(files_.read().find("[half]"), std::string::npos);
}

TEST_F(DataSources, MissingDataSourceAndUnknownServer)
{
    odbc::ConnInfo info;
    EXPECT_EQ(odbc::loadDsn(dbc(), info, L"absent", word_), -1);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), "IM002");

    files_.write("[lost]\nSERVER=nowhere\nDATABASE=d\n");
    // The first load left its IM002 diagnostic on the connection; clearing it makes sure the
    // native code read below belongs to the second load.
    odbc::clearDiagnostics(dbc());
    SQLINTEGER native = 0;
    EXPECT_EQ(odbc::loadDsn(dbc(), info, L"lost", word_), -1);
    odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc, &native);
    EXPECT_EQ(native, -25555);
    // The lock of the zavevozu read is free again: the next load goes through.
    files_.write("[found]\nSERVER=known\n");
    EXPECT_EQ(odbc::loadDsn(dbc(), info, L"found", word_), 0);
}

TEST_F(DataSources, CurrentCatalogAndOptionsThatWereSetStay)
{
    files_.write("[opts]\nSERVER=known\nDATABASE=fromfile\nOPTOFC=1\nENABLESCROLLABLECURSORS=1\nFETCHBUFFERSIZE=100\n");
    // Marks the current catalog as already chosen, so DATABASE=fromfile must not replace it: the
    // field stays empty although its flag is set.
    dbc()->catalog_set = 1;
    odbc::ConnInfo info;
    // A set flag says that the option already has a value. The file's 1 and 100 therefore lose
    // against the 0 and 5 held here, while OPTOFC, whose flag is clear, is taken from the file.
    info.flags = odbc::kBitScrollableCursors | odbc::kBitFetchBufferSize;
    info.fetch_buffer_size = 5;
    ASSERT_EQ(odbc::loadDsn(dbc(), info, L"opts", word_), 0);
    EXPECT_STREQ(info.database, L"");
    EXPECT_NE(info.flags & odbc::kBitDatabase, 0u);
    EXPECT_EQ(info.optofc, 1);
    EXPECT_EQ(info.scrollable_cursors, 0);
    EXPECT_EQ(info.fetch_buffer_size, 5);
}

// Keys are found without regard to case; a key the section lacks, or holds empty, takes its default; a
// section whose list of keys is longer than one reading of the list holds is read key by key.
TEST_F(DataSources, KeysOfAnyCaseAreFoundAndAbsentOnesTakeTheirDefaults)
{
    // The 600 names take 7090 characters, or 7690 with a terminator each, and the keys that matter
    // come after them, so a lookup that relies on one partial list would miss them.
    std::string filler;
    for (int i = 0; i < 600; ++i)
        filler.append("FILLERKEY").append(std::to_string(i)).append("=x\n");
    struct Case {
        const char *dsn;
        std::string body;
        const wchar_t *database;
        int32_t fetchBufferSize;
        int optofc;
    } cases[] = {
        {"mixed", "server=known\nDataBase=db2\nClient_Locale=\noptofc=1\nfetchbuffersize=77\n", L"db2", 77, 1},
        {"bare", "SERVER=known\n", L"", 32767, 0},
        {"long", std::string(filler).append("SERVER=known\nDATABASE=dbl\nOPTOFC=1\n"), L"dbl", 32767, 1},
    };
    for (const Case &c : cases) {
        files_.write(std::string("[").append(c.dsn).append("]\n").append(c.body));
        odbc::ConnInfo info;
        const std::wstring dsn(c.dsn, c.dsn + std::strlen(c.dsn));
        ASSERT_EQ(odbc::loadDsn(dbc(), info, dsn, word_), 0) << c.dsn;
        EXPECT_STREQ(info.server, L"known") << c.dsn;
        EXPECT_STREQ(info.database, c.database) << c.dsn;
        EXPECT_STREQ(info.client_locale, L"en_US.8859-1") << c.dsn;
        EXPECT_STREQ(info.db_locale, L"en_US.8859-1") << c.dsn;
        // A locale's flag is set even when its value is only the default; user, password and
        // description are left unflagged when the section lacks them.
        EXPECT_NE(info.flags & odbc::kBitClientLocale, 0u) << c.dsn;
        EXPECT_NE(info.flags & odbc::kBitDbLocale, 0u) << c.dsn;
        EXPECT_EQ(info.flags & (odbc::kBitUid | odbc::kBitPwd | odbc::kBitDescription), 0u) << c.dsn;
        EXPECT_EQ(info.fetch_buffer_size, c.fetchBufferSize) << c.dsn;
        EXPECT_EQ(info.optofc, c.optofc) << c.dsn;
    }
}

TEST_F(DataSources, WideFormFollowsTheUnicodeKey)
{
    struct Case {
        const char *ini;
        int32_t form;
    };
    // A missing key and an unknown value differ: without the key the form is UCS-2, but an
    // unrecognized word such as other selects UTF-8.
    const Case cases[] = {
        {"", odbc::kFormUcs2},
        {"[ODBC]\nUNICODE=UTF-8\n", odbc::kFormUtf8},
        {"[ODBC]\nUNICODE=UCS-4\n", odbc::kFormUcs4},
        {"[ODBC]\nUNICODE=other\n", odbc::kFormUtf8},
    };
    for (const Case &c : cases) {
        files_.write(c.ini);
        EXPECT_EQ(odbc::wideFormSetting(), c.form) << c.ini;
    }
}

TEST(PasswordScrambler, StoredFormReadsBackAndKeptFormStays)
{
    const std::string stored = odbc::scramblePassword("pa ss", "joe", odbc::kScrambleToStored);
    EXPECT_NE(stored.find("TSN1:"), std::string::npos);
    EXPECT_EQ(stored.find("pa ss"), std::string::npos);
    EXPECT_EQ(odbc::scramblePassword(stored, "joe", odbc::kScrambleToKept), "pa ss");
    EXPECT_EQ(odbc::scramblePassword("pa ss", "joe", odbc::kScrambleToKept), "pa ss");
    // The user name takes part in the scrambling, so the stored form does not give the password
    // back under another name.
    EXPECT_NE(odbc::scramblePassword(stored, "ann", odbc::kScrambleToKept), "pa ss");
    // Text that has the prefix but no valid scrambled form after it comes back unchanged instead
    // of failing.
    EXPECT_EQ(odbc::scramblePassword("TSN1:zz", "joe", odbc::kScrambleToKept), "TSN1:zz");
}

}  // namespace
