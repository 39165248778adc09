// Diagnostics: the records of a handle, their rank order, and what SQLGetDiagRec and SQLGetDiagField
// answer for each field and handle type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbc/diagnostics/diag.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

// Puts errors and warnings straight on a connection's handle with the odbc recording functions,
// then checks what comes back, through the internal rank lookup in the first tests and the public
// ODBC calls, narrow and wide, in the later ones. The order in which a test adds its records
// matters, because errors keep that order while warnings are ranked behind them. Each test gets a
// fresh fixture with its own connection. Two tests also allocate an ODBC 2 environment, to compare
// the states one error gets under each version.
class Diagnostics : public ::testing::Test {
protected:
    odbctest::IniFiles files_;
    odbctest::Connection c_;
    odbc::HandleHeader *dbc() { return static_cast<odbc::HandleHeader *>(c_.dbc); }
    // Handed by reference to addRecord, which writes to it: after a lone warning it holds 1.
    int32_t word_ = 0;

    // Reads one text field through the public call. The buffer starts zeroed, so a call that fails
    // without writing gives an empty string, and a caller that cares about the difference passes
    // rc.
    std::string field(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLSMALLINT id, SQLRETURN *rc = nullptr)
    {
        SQLCHAR text[256] = {};
        SQLSMALLINT length = 0;
        SQLRETURN r = SQLGetDiagField(type, h, record, id, text, sizeof text, &length);
        if (rc != nullptr)
            *rc = r;
        return reinterpret_cast<char *>(text);
    }
};

TEST_F(Diagnostics, RecordsBeyondABlockAndTheCurrentRecord)
{
    const int32_t numbers[] = {-11060, -11061, -11066, -11071};
    for (int32_t n : numbers)
        odbc::addRecord(dbc(), n, word_);
    EXPECT_EQ(dbc()->diag.count(), 4);
    ASSERT_NE(odbc::currentRecord(dbc()), nullptr);
    // The current record is the one added last, whatever its rank.
    EXPECT_EQ(odbc::currentRecord(dbc())->native, -11071);
    // Ranks count from 1, so index i is looked up as i + 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(odbc::rankedRecord(dbc(), i + 1)->native, numbers[i]);
}

TEST_F(Diagnostics, WarningsComeAfterErrorsAndErrorsKeepTheirOrder)
{
    // The return value tells the two kinds apart: 0 for a warning, -1 for an error.
    EXPECT_EQ(odbc::addRecord(dbc(), -11003, word_), 0);
    EXPECT_EQ(word_, 1);
    EXPECT_EQ(odbc::addRecord(dbc(), -11060, word_), -1);
    EXPECT_EQ(odbc::addRecord(dbc(), -329, word_), -1);
    // The warning was added first but ranks third; the two errors move ahead of it in the order
    // they were added.
    EXPECT_EQ(odbc::rankedRecord(dbc(), 1)->native, -11060);
    EXPECT_EQ(odbc::rankedRecord(dbc(), 2)->native, -329);
    EXPECT_EQ(odbc::rankedRecord(dbc(), 3)->native, -11003);
    // An error given a row number ranks after the errors without one.
    odbc::addRecord(dbc(), -11071, word_);
    // This acts on the current record, so it has to come before -11066 is added. Despite the order
    // in the function's name, the first number is the column: the 2 is read back as the column
    // below.
    odbc::setRowColumn(dbc(), 2, 5);
    odbc::addRecord(dbc(), -11066, word_);
    // -11066 was added after -11071 yet ranks before it, because only -11071 has a row number.
    EXPECT_EQ(odbc::rankedRecord(dbc(), 3)->native, -11066);
    EXPECT_EQ(odbc::rankedRecord(dbc(), 4)->native, -11071);
    EXPECT_EQ(odbc::rankedRecord(dbc(), 4)->column, 2);
}

TEST_F(Diagnostics, RecordNumbersAndHeaderFields)
{
    int32_t word = 0;
    odbc::recordDriverError(dbc(), odbc::kErrGeneral, word);
    SQLINTEGER count = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLRETURN rc = 0;
    // Record 0 is the header, which has no SQLSTATE, so asking for it there is an error. Record 2
    // lies past the only record, which is the ordinary end of the list and gives SQL_NO_DATA.
    field(SQL_HANDLE_DBC, c_.dbc, 0, SQL_DIAG_SQLSTATE, &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    field(SQL_HANDLE_DBC, c_.dbc, 2, SQL_DIAG_SQLSTATE, &rc);
    EXPECT_EQ(rc, SQL_NO_DATA);
    SQLINTEGER rows = 0;
    // ODBC defines the row count and the dynamic function code for statement handles only, so a
    // connection handle refuses them.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 0, SQL_DIAG_ROW_COUNT, &rows, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &rows, 0, nullptr), SQL_ERROR);
    // Record 1 exists, so it is the unknown field number alone that causes the error.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 1, 999, &rows, 0, nullptr), SQL_ERROR);
    // SQLGetDiagRec has no header to read, so record 0 is an error here too. The null output
    // pointers do not change either answer.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, c_.dbc, 0, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, c_.dbc, 2, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(Diagnostics, EveryRecordFieldOfADriverAndAServerRecord)
{
    int32_t word = 0;
    // The record numbers in the cases are ranks, not the order of these calls:
    // kErrBadConnAttribute is recorded third but is a warning, so it is read as record 4 and the
    // error recorded after it as record 3.
    odbc::recordDriverError(dbc(), odbc::kErrNoDsn, word);
    odbc::recordServerError(dbc(), -406, "abc", word);
    odbc::recordDriverError(dbc(), odbc::kErrBadConnAttribute, word);
    odbc::recordDriverErrorEx(dbc(), odbc::kErrGeneral, odbc::kDetailIncomplete, word);
    struct Case {
        SQLSMALLINT record;
        SQLSMALLINT field;
        const char *text;
    };
    // Field 15 gives the message without its bracketed prefixes and, for record 2, without the
    // appended sqlerrm part.
    const Case cases[] = {
        {1, SQL_DIAG_SQLSTATE, "IM002"},
        {1, SQL_DIAG_CLASS_ORIGIN, "ODBC 3.0"},
        {1, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0"},
        {1, SQL_DIAG_MESSAGE_TEXT, "[Tessaran][Tessaran ODBC Driver]Data source name not found and no default driver specified."},
        {1, SQL_DIAG_CONNECTION_NAME, "Tessaran ODBC 3.0 Driver"},
        {2, SQL_DIAG_SQLSTATE, "HY001"},
        {2, SQL_DIAG_CLASS_ORIGIN, "ISO 9075"},
        {2, SQL_DIAG_SUBCLASS_ORIGIN, "ISO 9075"},
        {2, SQL_DIAG_MESSAGE_TEXT, "[Tessaran][Tessaran ODBC Driver][Tessaran]Memory allocation failed. sqlerrm(abc)"},
        {2, 15, "Memory allocation failed."},
        // A record with a detail number: the bare text is the detail's, once.
        {3, 15, odbc::driverErrorText(odbc::kDetailIncomplete)},
        // Warnings come after the errors.
        {4, SQL_DIAG_SQLSTATE, "01S00"},
        {4, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0"},
        {4, SQL_DIAG_SERVER_NAME, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(field(SQL_HANDLE_DBC, c_.dbc, c.record, c.field), c.text) << c.record << " " << c.field;
    // The starting values differ from the expected ones, so a field that is never written fails
    // the test. With row starting at 0, writing only four bytes of -1 would leave 4294967295 on a
    // little-endian machine with an eight-byte SQLLEN.
    SQLINTEGER native = 0, column = -1;
    SQLLEN row = 0;  // SQLLEN: all of it is written
    SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 2, SQL_DIAG_NATIVE, &native, 0, nullptr);
    SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 2, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 2, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
    EXPECT_EQ(native, -406);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, 0);
    // The records were added directly and not by a failing ODBC call, so the handle's return code
    // is still 0 in spite of its errors.
    SQLRETURN returned = 99;
    SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 0, SQL_DIAG_RETURNCODE, &returned, 0, nullptr);
    EXPECT_EQ(returned, 0);
}

// A message text's place for its token never shows as "%s": it holds the token in both forms, and is
// left empty when the record has none.
TEST_F(Diagnostics, TheTokenPlaceOfAMessageNeverShowsItsFormat)
{
    int32_t word = 0;
    // Two records with the same number are both kept, as records 1 and 2, each with its own token.
    odbc::recordServerError(dbc(), -206, "orders", word);
    odbc::recordServerError(dbc(), -206, "", word);
    struct Case {
        SQLSMALLINT record;
        SQLSMALLINT field;
        const char *text;
    };
    const Case cases[] = {
        {1, SQL_DIAG_MESSAGE_TEXT, "[Tessaran][Tessaran ODBC Driver][Tessaran]The table orders is not in the database."},
        {1, 15, "The table orders is not in the database."},
        {2, SQL_DIAG_MESSAGE_TEXT, "[Tessaran][Tessaran ODBC Driver][Tessaran]The table  is not in the database."},
        {2, 15, "The table  is not in the database."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(field(SQL_HANDLE_DBC, c_.dbc, c.record, c.field), c.text) << c.record << " " << c.field;
}

TEST_F(Diagnostics, CutTextsReportTheirFullLength)
{
    int32_t word = 0;
    odbc::recordDriverError(dbc(), odbc::kErrGeneral, word);
    const std::string whole = "[Tessaran][Tessaran ODBC Driver]General error.";
    SQLCHAR state[6];
    SQLCHAR text[10];
    SQLSMALLINT length = 0;
    // Ten bytes hold nine characters and the terminator, so the text is cut to "[Tessaran", while
    // length still reports all 46 characters. A caller can size a second buffer from it.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, c_.dbc, 1, state, nullptr, text, sizeof text, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text)), whole.substr(0, 9));
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(whole.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(state)), "HY000");

    // Four bytes hold "ISO" and the terminator; the reported 8 is the length of the whole "ISO
    // 9075".
    SQLCHAR origin[4];
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c_.dbc, 1, SQL_DIAG_CLASS_ORIGIN, origin, sizeof origin, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char *>(origin), "ISO");
    EXPECT_EQ(length, 8);
}

TEST_F(Diagnostics, WideFormsAnswerUtf16)
{
    int32_t word = 0;
    odbc::recordDriverError(dbc(), odbc::kErrGeneral, word);
    SQLWCHAR state[6];
    SQLWCHAR text[64];
    SQLSMALLINT length = 0;
    // SQLGetDiagRecW counts in characters, both for the buffer size of 64 and for the length of
    // 46. SQLGetDiagFieldW below counts in bytes, so it is given sizeof and reports 16 for eight
    // characters. Mixing the two units would overstate or halve a buffer.
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_DBC, c_.dbc, 1, state, nullptr, text, 64, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(state)), u"HY000");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(text)), u"[Tessaran][Tessaran ODBC Driver]General error.");
    EXPECT_EQ(length, 46);
    SQLWCHAR origin[16];
    ASSERT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, c_.dbc, 1, SQL_DIAG_CLASS_ORIGIN, origin, sizeof origin, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(origin)), u"ISO 9075");
    EXPECT_EQ(length, 16);  // bytes
}

TEST_F(Diagnostics, Odbc2ApplicationsGetTheirOwnStates)
{
    SQLHENV env = nullptr;
    SQLHDBC old = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set before a connection is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &old);
    int32_t word = 0;
    // The same error goes on both connections, so the environment's version is all that can make
    // the states differ.
    odbc::recordDriverError(static_cast<odbc::HandleHeader *>(old), odbc::kErrGeneral, word);
    odbc::recordDriverError(dbc(), odbc::kErrGeneral, word);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, old), "S1000");
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), "HY000");
    // A connection has to be freed before the environment it belongs to.
    SQLFreeHandle(SQL_HANDLE_DBC, old);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The server's errors that ODBC has a class for, in both forms of the map (the ODBC 2 form renames the
// classes ODBC 3 renamed).
TEST_F(Diagnostics, ServerErrorsTakeOdbcsClassesInBothForms)
{
    SQLHENV env = nullptr;
    SQLHDBC old = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &old);
    struct Case {
        int32_t native;
        const char *odbc3;
        const char *odbc2;
    };
    // Most pairs are equal. The rest show the renaming: -1218 is 22007 in ODBC 3 but 22008 in ODBC
    // 2, and -324 is 42000 against 37000. The last, -9999, gets the same pair that kErrGeneral
    // gets in the test above.
    const Case cases[] = {
        {-236, "21S01", "21S01"},  {-610, "22001", "22001"},  {-1207, "22003", "22003"},
        {-1210, "22008", "22008"}, {-1218, "22007", "22008"}, {-1260, "07006", "07006"},
        {-1261, "22008", "22008"}, {-1262, "22007", "22008"}, {-1263, "22008", "22008"},
        {-1264, "22007", "22008"}, {-1265, "22015", "22015"}, {-324, "42000", "37000"},
        {-201, "42000", "37000"},  {-1213, "22018", "22005"}, {-107, "HYT00", "S1T00"},
        {-268, "23000", "23000"},  {-9999, "HY000", "S1000"},
    };
    for (const Case &c : cases) {
        int32_t word = 0;
        // Errors keep their order, so without clearing, the error of an earlier case would still
        // rank ahead of the one being checked.
        odbc::clearDiagnostics(dbc());
        odbc::clearDiagnostics(static_cast<odbc::HandleHeader *>(old));
        odbc::recordServerError(dbc(), c.native, nullptr, word);
        odbc::recordServerError(static_cast<odbc::HandleHeader *>(old), c.native, nullptr, word);
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), c.odbc3) << c.native;
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, old), c.odbc2) << c.native;
    }
    // The driver's serialization failure (a deadlock the server reports on a read or insert).
    int32_t word = 0;
    // Removes the -9999 record left by the last case, which would otherwise rank first.
    odbc::clearDiagnostics(dbc());
    odbc::recordDriverError(dbc(), 11037, word);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc), "40001");
    SQLFreeHandle(SQL_HANDLE_DBC, old);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
