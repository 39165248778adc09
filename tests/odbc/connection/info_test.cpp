// SQLGetInfo's answers (fixed, connection-dependent, text delivery into short buffers) and
// SQLGetFunctions' agreement with the entry points the driver library shows (an id is supported exactly
// when its function is exported).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "e2e/e2e_fixture.h"
#include "odbc/handles/handles.h"
#include "odbc/connection/info.h"
#include "sqli/connection/connrec.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

// Compares SQLGetInfo's answers with tables of expected values, then checks the function bitmaps
// of the driver library. Fixed answers are asked on a handle that was never connected, which shows
// that they need no server. Answers that depend on the server are tested by planting version,
// capability bits and options in the connection block, so these tests need no engine either. The
// bitmap test runs in a separate Python process that loads the library itself and compares what it
// claims with the symbols it exports.
struct NumberCase {
    SQLUSMALLINT type;
    int width;
    uint32_t value;
};

TEST(GetInfo, FixedNumbersHaveTheirWidthAndValue)
{
    const NumberCase cases[] = {
        {SQL_MAX_DRIVER_CONNECTIONS, 2, 0}, {SQL_ODBC_API_CONFORMANCE, 2, 1}, {SQL_IDENTIFIER_CASE, 2, 2},
        {SQL_NON_NULLABLE_COLUMNS, 2, 1}, {SQL_MAX_COLUMNS_IN_INDEX, 2, 16}, {SQL_CATALOG_LOCATION, 2, 1},
        {2250, 2, 596}, {2252, 2, 644}, {SQL_CONVERT_INTEGER, 4, 0}, {SQL_CREATE_ASSERTION, 4, 0},
        {SQL_DEFAULT_TXN_ISOLATION, 4, 2}, {SQL_NUMERIC_FUNCTIONS, 4, 14216543}, {SQL_GETDATA_EXTENSIONS, 4, 15},
        {SQL_MAX_ROW_SIZE, 4, 32767}, {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 4, 73217},
        {SQL_PARAM_ARRAY_ROW_COUNTS, 4, 2}, {SQL_CURSOR_SENSITIVITY, 4, 1}, {SQL_ASYNC_MODE, 4, 0},
    };
    odbctest::Connection c;
    for (const NumberCase &k : cases) {
        unsigned char value[8];
        // The filler makes a write beyond the answer visible: after a 2-byte answer value[2] must
        // still be 0xee, after a 4-byte one value[4].
        std::memset(value, 0xee, sizeof value);
        SQLSMALLINT length = -1;
        ASSERT_EQ(SQLGetInfo(c.dbc, k.type, value, sizeof value, &length), SQL_SUCCESS) << k.type;
        EXPECT_EQ(length, k.width) << k.type;
        uint32_t got = 0;
        if (k.width == 2) {
            // A 2-byte answer is copied through a variable of its own width; reading four bytes
            // would mix the 0xee filler into the number.
            uint16_t small;
            std::memcpy(&small, value, 2);
            got = small;
        } else {
            std::memcpy(&got, value, 4);
        }
        EXPECT_EQ(got, k.value) << k.type;
        EXPECT_EQ(value[k.width], 0xee) << k.type << ": written past the answer";
    }
}

struct TextCase {
    SQLUSMALLINT type;
    const char *value;
};

TEST(GetInfo, FixedTextsAndFlags)
{
    const TextCase cases[] = {
        {SQL_DRIVER_ODBC_VER, "03.51"}, {SQL_DBMS_NAME, "Tessaran"}, {SQL_DRIVER_NAME, "tsnodbc.so"},
        {SQL_SEARCH_PATTERN_ESCAPE, "\\"}, {SQL_CATALOG_NAME_SEPARATOR, ":"}, {SQL_SCHEMA_TERM, "Owner"},
        {SQL_KEYWORDS, ""}, {1023, "FOR UPDATE OF"}, {SQL_XOPEN_CLI_YEAR, "1995"},
        {SQL_IDENTIFIER_QUOTE_CHAR, " "}, {SQL_MULT_RESULT_SETS, "N"}, {SQL_OUTER_JOINS, "Y"},
        {SQL_DESCRIBE_PARAMETER, "Y"}, {SQL_COLUMN_ALIAS, "N"},
    };
    odbctest::Connection c;
    for (const TextCase &k : cases) {
        // Starts as a non-empty string, so that an empty answer such as that for SQL_KEYWORDS has
        // to be written and cannot pass by being left alone.
        char text[64] = "x";
        SQLSMALLINT length = -1;
        ASSERT_EQ(SQLGetInfo(c.dbc, k.type, text, sizeof text, &length), SQL_SUCCESS) << k.type;
        EXPECT_STREQ(text, k.value) << k.type;
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(k.value))) << k.type;
    }
}

TEST(GetInfo, TextsIntoShortBuffers)
{
    odbctest::Connection c;
    char text[16];
    SQLSMALLINT length = 0;
    std::memset(text, 'x', sizeof text);
    // Five bytes hold four characters and the terminator. The length still reports the whole text,
    // the 10 characters of tsnodbc.so, so a caller can size a second call.
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_NAME, text, 5, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(text, "tsno");
    EXPECT_EQ(length, 10);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "01004");
    // A probe for the length alone is answered plainly.
    length = 0;
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_NAME, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 10);
    std::memset(text, 'x', sizeof text);
    // A real buffer of size 0 differs from the null probe above: it is reported as truncation, and
    // the buffer stays untouched. With size 1 the terminator alone is written.
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_NAME, text, 0, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_NAME, text, 1, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_NAME, text, -1, &length), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY090");
    // One-character answers need room for the terminator.
    std::memset(text, 'x', sizeof text);
    // Unlike a longer text, which is cut and terminated, a one-character answer that does not fit
    // writes nothing, not even the terminator.
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_PROCEDURES, text, 1, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(length, 1);
    // Wide: UCS-2 by default under unixODBC, lengths in bytes.
    SQLWCHAR wide[8];
    // Eight units of two bytes make 16 bytes: seven characters, tsnodbc, and the terminator. The
    // full length is 10 characters, hence 20 bytes.
    EXPECT_EQ(SQLGetInfoW(c.dbc, SQL_DRIVER_NAME, wide, sizeof wide, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(wide[0], u't');
    EXPECT_EQ(wide[6], u'c');
    EXPECT_EQ(wide[7], 0);
    // One byte cannot hold even a two-byte terminator, and the wide call fails here where the
    // narrow one with size 1 only warned.
    EXPECT_EQ(SQLGetInfoW(c.dbc, SQL_DBMS_NAME, wide, 1, &length), SQL_ERROR);
    EXPECT_EQ(SQLGetInfoW(c.dbc, SQL_OUTER_JOINS, wide, sizeof wide, &length), SQL_SUCCESS);
    EXPECT_EQ(wide[0], u'Y');
    EXPECT_EQ(length, 2);
}

TEST(GetInfo, RefusalsBeforeConnectingAndUnknownTypes)
{
    odbctest::Connection c;
    char text[8];
    SQLSMALLINT length = 0;
    // This answer depends on the server, so an unconnected handle is refused with 08003; the
    // unknown type below gets HY096 on the same handle.
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_EXPRESSIONS_IN_ORDERBY, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "08003");
    EXPECT_EQ(SQLGetInfo(c.dbc, 171, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY096");
    // The driver manager's own info types: nothing written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_HSTMT, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(text[0], 'x');
}

// The fields up to keyset are planted in the connection; the rest are the answers expected from
// them.
struct ServerCase {
    int16_t version;
    bool longIds;
    int16_t delimident;
    int16_t scrollable;
    int16_t keyset;
    // The limit is 128 only in the row that has both version 930 and the long identifier bit;
    // either one alone gives 18.
    uint32_t identifierLimit;
    const char *quote;
    // A sum of ODBC's scroll option bits: 1 for forward only, 16 for static cursors when
    // scrollable is set, and 2 for keyset cursors. All three together give 19.
    uint32_t scrollOptions;
    // Not a plain version threshold: 850 expects 3 and N for ordering by expressions, while the
    // lower 740 expects 7 and Y, as 930 does.
    uint32_t systemFunctions;
    const char *orderBy;
};

TEST(GetInfo, AnswersThatFollowTheConnection)
{
    const ServerCase cases[] = {
        {850, true, 0, 0, 0, 18, " ", 1, 3, "N"},
        {930, false, 1, 1, 0, 18, "\"", 17, 7, "Y"},
        {930, true, 0, 1, 1, 128, " ", 19, 7, "Y"},
        {740, true, 0, 0, 0, 18, " ", 1, 7, "N"},
    };
    for (const ServerCase &k : cases) {
        odbctest::Connection c;
        auto *dbc = static_cast<odbc::DbcBlock *>(c.dbc);
        ASSERT_NE(dbc->conn, nullptr);
        dbc->conn->capabilities[1] = k.longIds ? 0x20 : 0;
        // Takes the place of a real connect: in this state the ordering question, refused with
        // 08003 on a fresh handle, is answered from the planted values.
        dbc->state = 4;
        dbc->server_version = k.version;
        dbc->delimident = k.delimident;
        dbc->info.scrollable_cursors = k.scrollable;
        dbc->info.report_keyset_cursors = k.keyset;
        SQLUSMALLINT small = 0;
        SQLUINTEGER word = 0;
        char text[8];
        EXPECT_EQ(SQLGetInfo(c.dbc, SQL_MAX_COLUMN_NAME_LEN, &small, 2, nullptr), SQL_SUCCESS);
        EXPECT_EQ(small, k.identifierLimit) << k.version;
        EXPECT_EQ(SQLGetInfo(c.dbc, SQL_IDENTIFIER_QUOTE_CHAR, text, sizeof text, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(text, k.quote) << k.version;
        EXPECT_EQ(SQLGetInfo(c.dbc, SQL_SCROLL_OPTIONS, &word, 4, nullptr), SQL_SUCCESS);
        EXPECT_EQ(word, k.scrollOptions) << k.version;
        EXPECT_EQ(SQLGetInfo(c.dbc, SQL_SYSTEM_FUNCTIONS, &word, 4, nullptr), SQL_SUCCESS);
        EXPECT_EQ(word, k.systemFunctions) << k.version;
        EXPECT_EQ(SQLGetInfo(c.dbc, SQL_EXPRESSIONS_IN_ORDERBY, text, sizeof text, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(text, k.orderBy) << k.version;
        // The planted capability and state are replaced before c goes out of scope at the end of
        // this pass, so its cleanup does not meet a connection that looks open.
        dbc->conn->capabilities[1] = 0;
        dbc->state = 2;
    }
    // The major number is padded to two digits, a release part of 0000 is put in, and the rest
    // follows after a blank. Words before the number are skipped, and text without digits gives an
    // empty result.
    EXPECT_EQ(odbc::dbmsVersionText("9.30.UC1"), L"09.30.0000 UC1");
    EXPECT_EQ(odbc::dbmsVersionText("Tessaran Server Version 12.10.FC3"), L"12.10.0000 FC3");
    EXPECT_EQ(odbc::dbmsVersionText("no digits"), L"");
}

// The bitmap of the library a driver manager loads, read through Python's ctypes, against its symbols.
TEST(GetFunctions, BitmapsAgreeWithTheLibrarysEntryPoints)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char dir[] = "/tmp/tsnfuncXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string script = std::string(dir) + "/functions.py";
    // For each id the script compares the ODBC 3 bitmap, the single answer, the ODBC 2 array for
    // ids below 100, and the presence of the symbol. Id 1001 is bit 9 of word 62, as 62 * 16 + 9 =
    // 1001. The variable for the single answer starts as 7, so one that is never written disagrees
    // with any bit.
    std::ofstream(script)
        << "import ctypes, sys\n"
           "d = ctypes.CDLL(sys.argv[1])\n"
           "env = ctypes.c_void_p(); dbc = ctypes.c_void_p()\n"
           "d.SQLAllocHandle(1, None, ctypes.byref(env))\n"
           "d.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)\n"
           "d.SQLAllocHandle(2, env, ctypes.byref(dbc))\n"
           "bits = (ctypes.c_ushort * 250)(); old = (ctypes.c_ushort * 100)(); one = ctypes.c_ushort(7)\n"
           "assert d.SQLGetFunctions(dbc, 999, bits) == 0 and d.SQLGetFunctions(dbc, 0, old) == 0\n"
           "names = {4:'SQLBindCol',5:'SQLCancel',7:'SQLConnect',8:'SQLDescribeCol',9:'SQLDisconnect',\n"
           "  11:'SQLExecDirect',12:'SQLExecute',13:'SQLFetch',16:'SQLFreeStmt',17:'SQLGetCursorName',\n"
           "  18:'SQLNumResultCols',19:'SQLPrepare',20:'SQLRowCount',21:'SQLSetCursorName',23:'SQLTransact',\n"
           "  6:'SQLColAttribute',24:'SQLBulkOperations',\n"
           "  40:'SQLColumns',41:'SQLDriverConnect',43:'SQLGetData',44:'SQLGetFunctions',45:'SQLGetInfo',\n"
           "  47:'SQLGetTypeInfo',48:'SQLParamData',49:'SQLPutData',52:'SQLSpecialColumns',53:'SQLStatistics',\n"
           "  54:'SQLTables',56:'SQLColumnPrivileges',58:'SQLDescribeParam',59:'SQLExtendedFetch',\n"
           "  60:'SQLForeignKeys',61:'SQLMoreResults',62:'SQLNativeSql',63:'SQLNumParams',65:'SQLPrimaryKeys',\n"
           "  66:'SQLProcedureColumns',67:'SQLProcedures',68:'SQLSetPos',69:'SQLSetScrollOptions',\n"
           "  70:'SQLTablePrivileges',72:'SQLBindParameter',1001:'SQLAllocHandle',1003:'SQLCloseCursor',\n"
           "  1004:'SQLCopyDesc',1005:'SQLEndTran',1006:'SQLFreeHandle',1007:'SQLGetConnectAttr',\n"
           "  1008:'SQLGetDescField',1009:'SQLGetDescRec',1010:'SQLGetDiagField',1011:'SQLGetDiagRec',\n"
           "  1012:'SQLGetEnvAttr',1014:'SQLGetStmtAttr',1016:'SQLSetConnectAttr',1017:'SQLSetDescField',\n"
           "  1018:'SQLSetDescRec',1019:'SQLSetEnvAttr',1020:'SQLSetStmtAttr',1021:'SQLFetchScroll'}\n"
           "names.update({1:'SQLAllocConnect',2:'SQLAllocEnv',3:'SQLAllocStmt',10:'SQLError',14:'SQLFreeConnect',\n"
           "  15:'SQLFreeEnv',22:'SQLSetParam',42:'SQLGetConnectOption',46:'SQLGetStmtOption',\n"
           "  50:'SQLSetConnectOption',51:'SQLSetStmtOption',57:'SQLDataSources',64:'SQLParamOptions',\n"
           "  71:'SQLDrivers',73:'SQLAllocHandleStd',1002:'SQLBindParam'})\n"
           "for i, name in names.items():\n"
           "    bit = (bits[i >> 4] >> (i & 15)) & 1\n"
           "    d.SQLGetFunctions(dbc, i, ctypes.byref(one))\n"
           "    shown = hasattr(d, name)\n"
           "    if bit != shown or one.value != bit or (i < 100 and old[i] != bit):\n"
           "        print('disagree', name, bit, one.value, shown)\n"
           "browse = (bits[55 >> 4] >> (55 & 15)) & 1\n"
           "print('browse', browse, 'getinfo', (bits[45 >> 4] >> (45 & 15)) & 1)\n";
    e2e::Environment env;
    if (const char *root = getenv("RIRAVAROVIR"))
        env["RIRAVAROVIR"] = root;
    // A driver built with AddressSanitizer needs its runtime loaded before everything else, which
    // a plain Python does not do. Leak detection is turned off because the script never frees its
    // handles, and a leak report would change the exit status checked below.
    if (std::string(TSN_ODBC_PRELOAD).size() > 0) {
        env["LD_PRELOAD"] = TSN_ODBC_PRELOAD;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script, TSN_ODBC_DRIVER}, env);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The whole output is compared, so a single disagree line fails the test. SQLBrowseConnect, id
    // 55, is expected to be unsupported.
    EXPECT_EQ(outcome.out, "browse 0 getinfo 1\n") << outcome.err;
    // The script goes first, since rmdir removes only an empty directory.
    std::remove(script.c_str());
    rmdir(dir);
}

}  // namespace
