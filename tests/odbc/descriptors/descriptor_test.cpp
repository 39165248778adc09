// Descriptors: blocks and their record arrays, links to statements, the field permission matrix, the
// type rules of field and record writes, reads of implementation descriptors, and SQLCopyDesc. The
// statement is taken on a connection marked connected: nothing here goes to a server.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "odbc/descriptors/descriptor.h"
#include "odbc/handles/handles.h"
#include "odbc/types/sqltypes_table.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::integer;
using odbctest::sqlState;


// The fixture gives each test one fresh statement and works on two levels: handles go through the
// ODBC entry points, while the same handles cast to their blocks let a test set or inspect state
// that no API call exposes. Tests move the statement between states by writing its state field
// directly.
class Descriptors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Statement allocation has to find the connection in this state, so it is set first.
        // TearDown frees the statement before it puts state 2 back, so the connection is never
        // marked unconnected while it still has that statement.
        dbcBlock()->state = 4;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        dbcBlock()->state = 2;
    }
    odbc::DbcBlock *dbcBlock() { return static_cast<odbc::DbcBlock *>(c.dbc); }
    odbc::StmtBlock *stmtBlock() { return static_cast<odbc::StmtBlock *>(stmt); }
    // Returns the descriptor the statement uses now for that role, which is an
    // application-allocated one after SQLSetStmtAttr has assigned it. EXPECT is used because the
    // fatal ASSERT macros cannot stand in a function that returns a value.
    SQLHDESC implicit(SQLINTEGER attribute)
    {
        SQLHDESC desc = nullptr;
        EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &desc, 0, nullptr), SQL_SUCCESS);
        return desc;
    }
    SQLHDESC allocated()
    {
        SQLHDESC desc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, c.dbc, &desc), SQL_SUCCESS);
        return desc;
    }
    // A descriptor handle is the address of its block, for the statement's built-in descriptors as
    // well as for allocated ones, so a cast is enough.
    static odbc::DescBlock *block(SQLHDESC desc) { return static_cast<odbc::DescBlock *>(desc); }
    static SQLSMALLINT smallField(SQLHDESC desc, SQLSMALLINT n, SQLSMALLINT field)
    {
        // The start value is none of the values the tests expect, so a call that fails or writes
        // nothing cannot pass as a right answer.
        SQLSMALLINT v = -999;
        EXPECT_EQ(SQLGetDescField(desc, n, field, &v, 0, nullptr), SQL_SUCCESS) << field;
        return v;
    }
    // A described IRD column, as the describe code leaves it.
    void describeColumn(int n, int16_t serverType, int32_t lengthWord, const char *name, bool nullable)
    {
        // An ASSERT that fails in this helper leaves only the helper. The calling test goes on
        // with a record that is not fully described.
        odbc::DescBlock &ird = stmtBlock()->desc.ird;
        int32_t word = 0;
        // The count never goes down here: describing column 1 when three columns exist keeps 3,
        // because a lower count would reset the later records.
        ASSERT_EQ(odbc::forceRecordCount(&ird, &ird, std::max<int32_t>(n, ird.count), word), 0);
        ASSERT_EQ(odbc::setDescTypeField(&ird, &ird, n, odbc::sqlTypeOfColumn(serverType, lengthWord), -1, word), 0);
        // The reference is taken only after the count and type calls, since growing the array can
        // move the records.
        odbc::DescRecord &rec = ird.records[static_cast<size_t>(n)];
        rec.type_def = odbc::typeOfServerType(serverType);
        rec.server_type = serverType;
        rec.encoded_length = lengthWord;
        rec.column_name = name;
        rec.server_flags = nullable ? 1 : 0;
        rec.described = 1;
    }

    // The connection is a member, so it outlives TearDown, and the statement is already freed when
    // the connection is destroyed.
    odbctest::Connection c;
    SQLHSTMT stmt = nullptr;
};

// Array sizes are checked on bare blocks, without a handle, because only a fresh block shows the
// growth made by a single request.
TEST_F(Descriptors, NewDescriptorHasItsDefaultsAndGrowsByHalfAgain)
{
    SQLHDESC desc = allocated();
    odbc::DescBlock *d = block(desc);
    EXPECT_EQ(d->capacity(), 5);
    EXPECT_EQ(d->count, 0);
    SQLULEN arraySize = 0;
    EXPECT_EQ(SQLGetDescField(desc, 0, SQL_DESC_ARRAY_SIZE, &arraySize, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(arraySize, 1u);
    EXPECT_EQ(smallField(desc, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);
    EXPECT_EQ(smallField(implicit(SQL_ATTR_APP_ROW_DESC), 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_AUTO);
    // This runs over record 0 and the spare records too, although the count is 0: records beyond
    // the count must already hold defaults, because a later rise of the count brings them into
    // use.
    for (const odbc::DescRecord &rec : d->records) {
        EXPECT_EQ(rec.concise_type, SQL_C_DEFAULT);
        EXPECT_EQ(rec.verbose_type, SQL_C_DEFAULT);
        EXPECT_EQ(rec.other_type, SQL_C_DEFAULT);
        EXPECT_EQ(rec.parameter_type, SQL_PARAM_INPUT);
    }
    struct Case {
        int32_t record, capacity;
    };
    // Record n needs n + 1 places, as record 0 takes one. Record 3 needs 4 and fits in the first
    // 5. Record 5 needs 6, and half again gives 9; record 998 needs 999 and gets 1498, rounded
    // down. Record 999 needs 1000 and gets exactly that, as record 32767 gets exactly 32768, so
    // the extra half is not added for large arrays.
    for (Case g : {Case{3, 5}, Case{5, 9}, Case{9, 15}, Case{998, 1498}, Case{999, 1000}, Case{32767, 32768}}) {
        odbc::DescBlock fresh;
        int32_t word = 0;
        odbc::initDescBlock(&fresh, odbc::kDescApplication, word);
        ASSERT_EQ(odbc::assertDescRecords(&fresh, &fresh, g.record, word), 0);
        EXPECT_EQ(fresh.capacity(), g.capacity) << g.record;
        // The last place is one nobody asked for in the cases with spare room, so this shows that
        // growth fills in defaults for the whole array.
        EXPECT_EQ(fresh.records.back().concise_type, SQL_C_DEFAULT);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    // The second free passes the same pointer again and must be answered as an unknown handle.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_INVALID_HANDLE);
}

// The count is raised by a write to record 7, lowered to 3 and raised again. Lowering has effects
// in three places: the ARD's dropped records, a file on disk, and the validation marks in the IRD
// of the statement that uses this ARD.
TEST_F(Descriptors, RecordCountChangesResetRecordsAndClearMarks)
{
    SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC);
    odbc::StmtBlock *s = stmtBlock();
    char buffer[8];
    // Writing a data pointer to a record beyond the count raises the count to that record, so one
    // call gives seven records, of which only the last is bound.
    ASSERT_EQ(SQLSetDescField(ard, 7, SQL_DESC_DATA_PTR, buffer, 0), SQL_SUCCESS);
    EXPECT_EQ(block(ard)->count, 7);
    std::string spool = "/tmp/tsn_desc_spool_XXXXXX";
    // mkstemp replaces the X characters in the string itself, so spool then holds the real path.
    // Only the file's existence matters, so the descriptor is closed at once.
    int fd = mkstemp(spool.data());
    ASSERT_GE(fd, 0);
    close(fd);
    block(ard)->records[5].spool_path = spool;
    block(ard)->records[6].ext_type_name = "point";
    int32_t word = 0;
    // The IRD is grown separately, because raising the ARD's count is not relied on to make room
    // in the IRD for the marks set below.
    ASSERT_EQ(odbc::assertDescRecords(&s->desc.ird, &s->desc.ird, 7, word), 0);
    for (int n = 1; n <= 7; ++n)
        s->desc.ird.records.at(static_cast<size_t>(n)).been_validated = 1;
    s->desc.columns_validated = 1;

    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, integer(3), 0), SQL_SUCCESS);
    EXPECT_EQ(block(ard)->count, 3);
    EXPECT_NE(access(spool.c_str(), F_OK), 0) << "the spool file of a reset record is removed";
    EXPECT_TRUE(block(ard)->records[6].ext_type_name.empty());
    EXPECT_EQ(block(ard)->records[7].data_ptr, nullptr);
    // Record 3 is within the new count and its binding has not changed, so its mark stays. Records
    // 4 to 7 lose theirs, and with them the mark for the columns as a whole.
    EXPECT_EQ(s->desc.ird.records[3].been_validated, 1);
    for (int n = 4; n <= 7; ++n)
        EXPECT_EQ(s->desc.ird.records[static_cast<size_t>(n)].been_validated, 0) << n;
    EXPECT_EQ(s->desc.columns_validated, 0);

    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, integer(7), 0), SQL_SUCCESS);
    EXPECT_EQ(block(ard)->count, 7);
    // Going back to 7 does not bring the old binding back: record 7 returns with the defaults it
    // was reset to.
    EXPECT_EQ(block(ard)->records[7].concise_type, SQL_C_DEFAULT);
}

// An allocated descriptor keeps one link for each statement that uses it, and writes through it
// reach those statements by the links. The test removes links from both ends, first by freeing a
// statement and then by freeing the descriptor.
TEST_F(Descriptors, ApplicationDescriptorLinksEndWithTheDescriptorOrTheStatement)
{
    SQLHSTMT other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &other), SQL_SUCCESS);
    SQLHDESC desc = allocated();
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(other, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS);
    EXPECT_EQ(implicit(SQL_ATTR_APP_ROW_DESC), desc);
    EXPECT_EQ(block(desc)->links.size(), 2u);

    // A type write through the descriptor clears the marks of both statements' IRDs.
    auto *otherBlock = static_cast<odbc::StmtBlock *>(other);
    // The mark is set on the second statement, not the fixture's, so that a write that reached
    // only one linked statement would fail here.
    otherBlock->desc.ird.records[1].been_validated = 1;
    otherBlock->desc.columns_validated = 1;
    ASSERT_EQ(SQLSetDescField(desc, 1, SQL_DESC_CONCISE_TYPE, integer(SQL_C_SLONG), 0), SQL_SUCCESS);
    EXPECT_EQ(otherBlock->desc.ird.records[1].been_validated, 0);
    EXPECT_EQ(otherBlock->desc.columns_validated, 0);

    // A freed statement's link goes with it.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
    EXPECT_EQ(block(desc)->links.size(), 1u);

    // Unlinking from a statement that does not use it.
    SQLHSTMT third = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &third), SQL_SUCCESS);
    int32_t word = 0;
    // The error is recorded on the statement passed in, not on the descriptor, which is why the
    // state is read from the statement handle.
    EXPECT_EQ(odbc::unassignDescFromStmt(static_cast<odbc::StmtBlock *>(third), block(desc), odbc::kLinkArd, word),
              -1);
    EXPECT_EQ(sqlState(SQL_HANDLE_STMT, third), "HY000");
    SQLFreeHandle(SQL_HANDLE_STMT, third);

    // Implicit descriptors cannot be freed; a freed application descriptor leaves the statement its own.
    SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, ird), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "HY017");
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    // The statement falls back to the ARD inside its own block, so its attribute never keeps the
    // address of the freed descriptor.
    EXPECT_EQ(implicit(SQL_ATTR_APP_ROW_DESC), &stmtBlock()->desc.ard);
}

// unboundRecord is called after a binding has been cleared. It acts only if that record is the
// last one, and then walks down to the nearest record that still counts as bound.
TEST_F(Descriptors, UnbindingTheLastRecordLowersTheCountToTheLastBoundOne)
{
    SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC);
    SQLHDESC apd = implicit(SQL_ATTR_APP_PARAM_DESC);
    char buffer[8];
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(SQLSetDescField(ard, static_cast<SQLSMALLINT>(n), SQL_DESC_DATA_PTR, buffer, 0), SQL_SUCCESS);
    int32_t word = 0;
    // The pointer is cleared in the block and not through SQLSetDescField, so that the count is
    // still unadjusted when unboundRecord is called.
    block(ard)->records[2].data_ptr = nullptr;
    EXPECT_EQ(odbc::unboundRecord(block(ard), block(ard), odbc::kLinkArd, 2, word), 0);
    EXPECT_EQ(block(ard)->count, 4) << "record 2 is not the last";
    block(ard)->records[4].data_ptr = nullptr;
    EXPECT_EQ(odbc::unboundRecord(block(ard), block(ard), odbc::kLinkArd, 4, word), 0);
    // Record 4 is gone and record 3 is still bound, so the search stops at 3 and never reaches the
    // hole at record 2.
    EXPECT_EQ(block(ard)->count, 3);

    // A parameter without a data pointer is still bound when it is NULL or data at execution.
    struct Case {
        SQLLEN indicator, octetLength;
        int16_t count;
    };
    // Record 3 is the one unbound, and record 2 decides the outcome. SQL_LEN_DATA_AT_EXEC(n) is
    // -100 - n, so -100 stands for length 0 and -150 for length 50, and both keep the count at 2,
    // as SQL_DATA_AT_EXEC and a NULL indicator do. An ordinary length of 10 with no data pointer
    // binds nothing, so the count falls to 0.
    for (Case k : {Case{0, SQL_DATA_AT_EXEC, 2}, Case{0, -100, 2}, Case{0, -150, 2}, Case{SQL_NULL_DATA, 0, 2},
                   Case{0, 10, 0}}) {
        // The descriptor keeps the addresses of these two variables, and the values are looked at
        // only when unboundRecord runs, so they have to live until after that call.
        SQLLEN indicator = k.indicator, octetLength = k.octetLength;
        ASSERT_EQ(SQLSetDescRec(apd, 2, SQL_C_CHAR, 0, 0, 0, 0, nullptr, &octetLength, &indicator), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescRec(apd, 3, SQL_C_CHAR, 0, 0, 0, 0, nullptr, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_EQ(odbc::unboundRecord(block(apd), block(apd), odbc::kLinkApd, 3, word), 0);
        EXPECT_EQ(block(apd)->count, k.count) << k.indicator << " " << k.octetLength;
    }
}

// Each field is read and then written in all four roles, and only the refusal of the field itself
// is judged. Other errors, such as a bad value, count as permission given.
TEST_F(Descriptors, FieldPermissionMatrix)
{
    stmtBlock()->state = 3;  // prepared with a result set: the IRD can be read
    describeColumn(1, 0, 10, "name", true);
    char buffer[8];
    SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC), apd = implicit(SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC), ipd = implicit(SQL_ATTR_IMP_PARAM_DESC);
    SQLHDESC own = allocated();
    // This gives each writable descriptor a record 1, so the reads have a record to answer from.
    // The IRD got its record from describeColumn.
    for (SQLHDESC d : {ard, apd, ipd, own})
        ASSERT_EQ(SQLSetDescField(d, 1, SQL_DESC_DATA_PTR, buffer, 0), SQL_SUCCESS);
    // Read and set in ARD, APD, IRD, IPD as letters ('-' not allowed).
    struct Row {
        SQLSMALLINT field;
        const char *read, *set;
    };
    // The position in the string selects the role, in the order of roles[] below, and only '-' is
    // tested. Reading and writing can differ: SQL_DESC_DATA_PTR can be set in an IPD but not read
    // from it.
    const Row rows[] = {
        {SQL_DESC_ALLOC_TYPE, "ARIP", "----"}, {SQL_DESC_ARRAY_SIZE, "AR--", "AR--"},
        {SQL_DESC_ARRAY_STATUS_PTR, "ARIP", "ARIP"}, {SQL_DESC_BIND_OFFSET_PTR, "AR--", "AR--"},
        {SQL_DESC_BIND_TYPE, "AR--", "AR--"}, {SQL_DESC_COUNT, "ARIP", "AR-P"},
        {SQL_DESC_ROWS_PROCESSED_PTR, "--IP", "--IP"}, {SQL_DESC_AUTO_UNIQUE_VALUE, "--I-", "----"},
        {SQL_DESC_BASE_COLUMN_NAME, "--I-", "----"}, {SQL_DESC_BASE_TABLE_NAME, "--I-", "----"},
        {SQL_DESC_CASE_SENSITIVE, "--IP", "----"}, {SQL_DESC_CATALOG_NAME, "--I-", "----"},
        {SQL_DESC_CONCISE_TYPE, "ARIP", "AR-P"}, {SQL_DESC_DATA_PTR, "AR--", "AR-P"},
        {SQL_DESC_DATETIME_INTERVAL_CODE, "ARIP", "AR-P"}, {SQL_DESC_DATETIME_INTERVAL_PRECISION, "ARIP", "AR-P"},
        {SQL_DESC_DISPLAY_SIZE, "--I-", "----"}, {SQL_DESC_FIXED_PREC_SCALE, "--IP", "----"},
        {SQL_DESC_INDICATOR_PTR, "AR--", "AR--"}, {SQL_DESC_LABEL, "--I-", "----"},
        {SQL_DESC_LENGTH, "ARIP", "AR-P"}, {SQL_DESC_LITERAL_PREFIX, "--I-", "----"},
        {SQL_DESC_LITERAL_SUFFIX, "--I-", "----"}, {SQL_DESC_LOCAL_TYPE_NAME, "--IP", "----"},
        {SQL_DESC_NAME, "--IP", "---P"}, {SQL_DESC_NULLABLE, "--IP", "----"},
        {SQL_DESC_NUM_PREC_RADIX, "ARIP", "AR-P"}, {SQL_DESC_OCTET_LENGTH, "ARIP", "AR-P"},
        {SQL_DESC_OCTET_LENGTH_PTR, "AR--", "AR--"}, {SQL_DESC_PARAMETER_TYPE, "---P", "---P"},
        {SQL_DESC_PRECISION, "ARIP", "AR-P"}, {SQL_DESC_SCALE, "ARIP", "AR-P"},
        {SQL_DESC_SCHEMA_NAME, "--I-", "----"}, {SQL_DESC_SEARCHABLE, "--I-", "----"},
        {SQL_DESC_TABLE_NAME, "--I-", "----"}, {SQL_DESC_TYPE, "ARIP", "AR-P"},
        {SQL_DESC_TYPE_NAME, "--IP", "----"}, {SQL_DESC_UNNAMED, "--IP", "---P"},
        {SQL_DESC_UNSIGNED, "--IP", "----"}, {SQL_DESC_UPDATABLE, "--I-", "----"},
    };
    const SQLHDESC roles[] = {ard, apd, ird, ipd};
    for (const Row &row : rows) {
        for (int r = 0; r < 4; ++r) {
            char value[64] = {};
            SQLINTEGER length = 0;
            SQLRETURN read = SQLGetDescField(roles[r], 1, row.field, value, sizeof value, &length);
            // Only HY091 counts as a refusal. SQL_NO_DATA or another error still means that the
            // field may be read in this role.
            bool refused = read == SQL_ERROR && sqlState(SQL_HANDLE_DESC, roles[r]) == "HY091";
            EXPECT_EQ(!refused, row.read[r] != '-') << "read " << row.field << " in role " << r;
        }
        // An application-allocated descriptor takes what both an ARD and an APD take.
        char value[64] = {};
        SQLRETURN ownRead = SQLGetDescField(own, 1, row.field, value, sizeof value, nullptr);
        EXPECT_EQ(ownRead == SQL_ERROR && sqlState(SQL_HANDLE_DESC, own) == "HY091",
                  row.read[0] == '-' || row.read[1] == '-')
            << "read " << row.field << " in an allocated descriptor";
        for (int r = 0; r < 4; ++r) {
            // Values each settable field accepts; a refusal of the value is not a refusal of the field.
            intptr_t v = row.field == SQL_DESC_UNNAMED ? SQL_UNNAMED : row.field == SQL_DESC_COUNT ? 1 : 0;
            if (row.field == SQL_DESC_TYPE || row.field == SQL_DESC_CONCISE_TYPE)
                v = SQL_C_CHAR;
            if (row.field == SQL_DESC_PARAMETER_TYPE)
                v = SQL_PARAM_INPUT;
            if (row.field == SQL_DESC_DATETIME_INTERVAL_CODE)
                v = SQL_CODE_DATE;
            SQLRETURN set = SQLSetDescField(roles[r], 1, row.field, integer(v), 0);
            std::string state = set == SQL_ERROR ? sqlState(SQL_HANDLE_DESC, roles[r]) : "";
            // HY016 is the answer for writes to an IRD, and HY091 for a field the role does not
            // have. Both mean that the field cannot be set.
            bool refused = state == "HY091" || state == "HY016";
            EXPECT_EQ(!refused, row.set[r] != '-') << "set " << row.field << " in role " << r << " " << state;
        }
    }
}

// The rows run in order on record 1 of each descriptor and build on one another, so a row cannot
// be moved or removed alone. Where a write is refused, the expected values are those of the row
// before it for the same descriptor.
TEST_F(Descriptors, TypeWritesKeepConciseVerboseAndCodeConsistent)
{
    SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC), ipd = implicit(SQL_ATTR_IMP_PARAM_DESC);
    struct Case {
        const char *desc;
        SQLSMALLINT field;
        intptr_t value;
        const char *state;  // "" for success
        SQLSMALLINT concise, verbose, code, precision;
    };
    // SQL_C_DATE and SQL_DATETIME are both 9 in the ODBC headers. In the ARD a type of 9 becomes a
    // date, even with the timestamp code left by the row before. In the IPD it is the verbose type
    // and needs a code: with code 0 it gives HY021, and once SQL_CODE_TIME is set it gives
    // SQL_TYPE_TIME. The precision of 32 set by SQL_NUMERIC stays when the concise type becomes
    // SQL_WVARCHAR.
    const Case cases[] = {
        {"ARD", SQL_DESC_TYPE, SQL_C_TIMESTAMP, "", SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP, 6},
        {"ARD", SQL_DESC_TYPE, SQL_C_DATE, "", SQL_C_TYPE_DATE, SQL_DATETIME, SQL_CODE_DATE, 0},
        {"ARD", SQL_DESC_CONCISE_TYPE, SQL_C_INTERVAL_DAY_TO_SECOND, "", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL,
         SQL_CODE_DAY_TO_SECOND, 6},
        {"ARD", SQL_DESC_CONCISE_TYPE, SQL_DECIMAL, "HY092", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL,
         SQL_CODE_DAY_TO_SECOND, 6},
        {"IPD", SQL_DESC_CONCISE_TYPE, SQL_INTERVAL_MINUTE_TO_SECOND, "", SQL_INTERVAL_MINUTE_TO_SECOND,
         SQL_INTERVAL, SQL_CODE_MINUTE_TO_SECOND, 6},
        {"IPD", SQL_DESC_CONCISE_TYPE, SQL_INTERVAL_YEAR_TO_MONTH, "", SQL_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL,
         SQL_CODE_YEAR_TO_MONTH, 6},
        {"IPD", SQL_DESC_TYPE, SQL_VARCHAR, "", SQL_VARCHAR, SQL_VARCHAR, 0, 0},
        {"IPD", SQL_DESC_TYPE, SQL_DATETIME, "HY021", SQL_VARCHAR, SQL_VARCHAR, 0, 0},
        {"IPD", SQL_DESC_DATETIME_INTERVAL_CODE, SQL_CODE_TIME, "", SQL_VARCHAR, SQL_VARCHAR, SQL_CODE_TIME, 0},
        {"IPD", SQL_DESC_TYPE, SQL_DATETIME, "", SQL_TYPE_TIME, SQL_DATETIME, SQL_CODE_TIME, 0},
        {"IPD", SQL_DESC_TYPE, SQL_NUMERIC, "", SQL_NUMERIC, SQL_NUMERIC, 0, 32},
        {"IPD", SQL_DESC_CONCISE_TYPE, SQL_WVARCHAR, "", SQL_WVARCHAR, SQL_WVARCHAR, 0, 32},
        {"IPD", SQL_DESC_CONCISE_TYPE, 1234, "HY092", SQL_WVARCHAR, SQL_WVARCHAR, 0, 32},
    };
    for (const Case &k : cases) {
        SQLHDESC d = std::strcmp(k.desc, "ARD") == 0 ? ard : ipd;
        SQLRETURN rc = SQLSetDescField(d, 1, k.field, integer(k.value), 0);
        EXPECT_EQ(rc == SQL_SUCCESS ? "" : sqlState(SQL_HANDLE_DESC, d), k.state) << k.desc << " " << k.value;
        // The block is read directly, because the getters check and translate values and could
        // hide a field that was left inconsistent.
        const odbc::DescRecord &rec = block(d)->records[1];
        EXPECT_EQ(rec.concise_type, k.concise) << k.desc << " " << k.value;
        EXPECT_EQ(rec.verbose_type, k.verbose) << k.desc << " " << k.value;
        EXPECT_EQ(rec.interval_code, k.code) << k.desc << " " << k.value;
        EXPECT_EQ(rec.precision, k.precision) << k.desc << " " << k.value;
    }
    EXPECT_EQ(block(ipd)->records[1].interval_precision, 2);
    ASSERT_EQ(SQLSetDescField(ipd, 2, SQL_DESC_TYPE, integer(SQL_VARCHAR), 0), SQL_SUCCESS);
    EXPECT_EQ(block(ipd)->records[2].length, 1);

    // Through a statement's binding an unknown type is a buffer type error.
    int32_t word = 0;
    // The first argument is the handle block that receives the error. The same bad type gave HY092
    // in the table above, where the descriptor itself was the caller.
    EXPECT_EQ(odbc::setDescTypeField(stmtBlock(), block(ard), 1, SQL_DECIMAL, -1, word), -1);
    EXPECT_EQ(sqlState(SQL_HANDLE_STMT, stmt), "HY003");

    // A verbose datetime type without its code is refused when read.
    block(ard)->records[3].verbose_type = SQL_DATETIME;
    block(ard)->records[3].interval_code = 0;
    block(ard)->count = 3;
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQLGetDescField(ard, 3, SQL_DESC_TYPE, &type, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ard), "HY021");
}

// The table covers record numbers and values, with one write in each row. The checks after it
// depend on the ARD's count still being 4, so none of the rows writes to an ARD record above 4.
TEST_F(Descriptors, FieldWritesCheckRecordNumbersAndValues)
{
    SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC), apd = implicit(SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC ipd = implicit(SQL_ATTR_IMP_PARAM_DESC), own = allocated();
    char buffer[4];
    ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_DATA_PTR, buffer, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 4, SQL_DESC_DATA_PTR, buffer, 0), SQL_SUCCESS);
    EXPECT_EQ(block(ard)->count, 4);
    struct Case {
        SQLHDESC desc;
        SQLSMALLINT record, field;
        intptr_t value;
        const char *state;
    };
    // Record 0 is the bookmark record, which a row descriptor has and a parameter descriptor does
    // not: the APD and IPD give 07009 for it, while the ARD and an allocated descriptor accept it.
    // A negative number is refused even for the ARD.
    const Case cases[] = {
        {apd, 0, SQL_DESC_DATA_PTR, 1, "07009"},  {ipd, 0, SQL_DESC_CONCISE_TYPE, SQL_CHAR, "07009"},
        {ard, -1, SQL_DESC_DATA_PTR, 1, "07009"}, {ard, 0, SQL_DESC_DATA_PTR, 0, ""},
        {own, 0, SQL_DESC_DATA_PTR, 0, ""},       {ipd, 1, SQL_DESC_UNNAMED, SQL_NAMED, "HY091"},
        {ipd, 1, SQL_DESC_UNNAMED, SQL_UNNAMED, ""}, {ipd, 1, SQL_DESC_NAME, 0, "HY092"},
        {ard, 1, SQL_DESC_NAME, 0, "HY091"},       {ard, 1, SQL_DESC_NUM_PREC_RADIX, 16, "HY092"},
        {ard, 1, SQL_DESC_NUM_PREC_RADIX, 10, ""}, {ipd, 1, SQL_DESC_PARAMETER_TYPE, 3, "HY092"},
        {ipd, 1, SQL_DESC_PARAMETER_TYPE, SQL_PARAM_OUTPUT, ""}, {ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE, 14, "HY092"},
        {ard, 1, 9999, 0, "HY091"},
    };
    for (const Case &k : cases) {
        SQLRETURN rc = SQLSetDescField(k.desc, k.record, k.field, integer(k.value), 0);
        EXPECT_EQ(rc == SQL_SUCCESS ? "" : sqlState(SQL_HANDLE_DESC, k.desc), k.state)
            << k.field << " record " << k.record << " value " << k.value;
    }
    // A refused field leaves the record count alone.
    EXPECT_EQ(SQLSetDescField(ard, 9, SQL_DESC_NAME, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(block(ard)->count, 4);

    // A whole record: the arguments stand over the defaults of the type.
    char data[100];
    SQLLEN octets = 0, indicator = 0;
    // The length argument of 100 goes to the octet length, while the length field keeps 1, the
    // default for the character type. Precision and scale are set after the type defaults,
    // otherwise the defaults would overwrite 5 and 2.
    ASSERT_EQ(SQLSetDescRec(ard, 5, SQL_C_CHAR, 0, 100, 5, 2, data, &octets, &indicator), SQL_SUCCESS);
    const odbc::DescRecord &rec = block(ard)->records[5];
    EXPECT_EQ(rec.octet_length, 100);
    EXPECT_EQ(rec.precision, 5);
    EXPECT_EQ(rec.scale, 2);
    EXPECT_EQ(rec.length, 1);
    EXPECT_EQ(rec.data_ptr, data);
    EXPECT_EQ(block(ard)->count, 5);
    EXPECT_EQ(SQLSetDescRec(implicit(SQL_ATTR_IMP_ROW_DESC), 1, SQL_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, implicit(SQL_ATTR_IMP_ROW_DESC)), "HY016");
}

// What the IRD answers depends on the statement's state: HY007 before prepare, SQL_NO_DATA when
// prepared without a result set, and real values once there is one.
TEST_F(Descriptors, ImplementationRowDescriptorAnswersWhatTheServerDescribed)
{
    SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "HY007");
    stmtBlock()->state = 2;  // prepared, no result set
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_NO_DATA);

    stmtBlock()->state = 3;
    // The length word of a DECIMAL holds the precision in the high byte and the scale in the low
    // one: 10 * 256 + 2 = 2562 reads back below as precision 10 and scale 2.
    describeColumn(1, 5, 10 * 256 + 2, "price", true);        // DECIMAL(10,2)
    describeColumn(2, 0x100 | 0, 20, "code", false);         // CHAR(20) NOT NULL
    describeColumn(3, 10, (14 << 8) | 0x0A, "at", true);  // DATETIME YEAR TO SECOND
    stmtBlock()->desc.ird.records[2].server_flags = 0;
    EXPECT_EQ(smallField(ird, 0, SQL_DESC_COUNT), 3);
    EXPECT_EQ(smallField(ird, 1, SQL_DESC_NULLABLE), SQL_NULLABLE);
    EXPECT_EQ(smallField(ird, 2, SQL_DESC_NULLABLE), SQL_NO_NULLS);
    // Nullability is known only for a described record. Without that mark the answer is unknown,
    // although the server flag still says nullable.
    stmtBlock()->desc.ird.records[1].described = 0;
    EXPECT_EQ(smallField(ird, 1, SQL_DESC_NULLABLE), SQL_NULLABLE_UNKNOWN);
    SQLLEN octets = 0;
    ASSERT_EQ(SQLGetDescField(ird, 1, SQL_DESC_OCTET_LENGTH, &octets, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(octets, 10);
    EXPECT_EQ(smallField(ird, 1, SQL_DESC_PRECISION), 10);
    EXPECT_EQ(smallField(ird, 1, SQL_DESC_SCALE), 2);
    EXPECT_EQ(smallField(ird, 3, SQL_DESC_CONCISE_TYPE), SQL_TYPE_TIMESTAMP);
    SQLLEN display = 0;
    ASSERT_EQ(SQLGetDescField(ird, 3, SQL_DESC_DISPLAY_SIZE, &display, 0, nullptr), SQL_SUCCESS);
    // A timestamp without a fraction, yyyy-mm-dd hh:mm:ss, takes 19 characters. SQLGetDescRecW
    // below gives the same 19 as the precision.
    EXPECT_EQ(display, 19);
    char name[16] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(SQLGetDescField(ird, 2, SQL_DESC_TYPE_NAME, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, "CHAR");
    // There are three columns, so a record past the count is the end of the data and not an error.
    EXPECT_EQ(SQLGetDescField(ird, 4, SQL_DESC_NAME, name, sizeof name, &length), SQL_NO_DATA);

    // The record whole: a null name buffer still gives the other values.
    SQLSMALLINT type = 0, subtype = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN len = 0;
    ASSERT_EQ(SQLGetDescRec(ird, 1, nullptr, 0, nullptr, &type, &subtype, &len, &precision, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(type, SQL_DECIMAL);
    EXPECT_EQ(precision, 10);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(scale, 2);
    // Only a precision wanted.
    precision = 0;
    ASSERT_EQ(SQLGetDescRecW(ird, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &precision, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(precision, 19);
    // Record 0 is there only with bookmarks.
    EXPECT_EQ(SQLGetDescRec(ird, 0, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "07009");

    // A procedure call with a return value: IPD record 1 answers from IRD record 1.
    stmtBlock()->desc.call_with_return = 1;
    SQLHDESC ipd = implicit(SQL_ATTR_IMP_PARAM_DESC);
    ASSERT_EQ(SQLSetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, integer(SQL_INTEGER), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ipd, 2, SQL_DESC_CONCISE_TYPE, integer(SQL_SMALLINT), 0), SQL_SUCCESS);
    EXPECT_EQ(smallField(ipd, 1, SQL_DESC_CONCISE_TYPE), SQL_DECIMAL);
    // With a return value the IPD's own records move up by one: record 1 is answered by the IRD,
    // and record 2 gives the SQL_INTEGER that was written to record 1, not the SQL_SMALLINT
    // written to record 2.
    EXPECT_EQ(smallField(ipd, 2, SQL_DESC_CONCISE_TYPE), SQL_INTEGER);
}

// The same six-letter name is cut to three characters in each form. The reported length is always
// that of the whole name, so an application can tell how much room it needs.
TEST_F(Descriptors, NamesAreDeliveredInTheApplicationsForms)
{
    stmtBlock()->state = 3;
    describeColumn(1, 0, 10, "abcdef", true);
    SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC);
    struct Case {
        int32_t form;
        SQLINTEGER room;  // bytes
        SQLINTEGER length;
        size_t unit;
    };
    // Each room is four units: 4 * 4 = 16 bytes for UCS-4, 4 * 2 = 8 for UCS-2 and 4 for UTF-8.
    // The full length is six units without a terminator, so 24, 12 and 6 bytes.
    for (Case k : {Case{odbc::kFormUcs4, 16, 24, 4}, Case{odbc::kFormUcs2, 8, 12, 2}, Case{odbc::kFormUtf8, 4, 6, 1}}) {
        dbcBlock()->wide_form = k.form;
        unsigned char buffer[32];
        // The filler is neither 0 nor a letter of the name, so a terminator that was not written,
        // or a byte written past the room, shows up in the checks below.
        std::memset(buffer, 0x7f, sizeof buffer);
        SQLINTEGER length = 0;
        EXPECT_EQ(SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, buffer, k.room, &length), SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "01004");
        EXPECT_EQ(length, k.length) << k.form;
        // Three characters and a terminator fill the room; nothing is written beyond it.
        EXPECT_EQ(buffer[k.room - k.unit], 0) << k.form;
        // The first byte is the letter itself only where the low byte comes first, so for the two
        // wide forms this check relies on a little-endian machine.
        EXPECT_EQ(buffer[0], 'a');
        EXPECT_EQ(buffer[k.room], 0x7f) << k.form;

        // SQLGetDescRecW counts characters.
        SQLWCHAR name[8];
        SQLSMALLINT nameLength = 0;
        EXPECT_EQ(SQLGetDescRecW(ird, 1, name, 4, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(nameLength, 6);
    }
    char narrow[4];
    SQLSMALLINT nameLength = 0;
    EXPECT_EQ(SQLGetDescRec(ird, 1, reinterpret_cast<SQLCHAR *>(narrow), sizeof narrow, &nameLength, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_EQ(nameLength, 6);
    EXPECT_EQ(SQLGetDescField(ird, 1, SQL_DESC_NAME, narrow, -1, nullptr), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "HY090");
}

// A copy from the IRD to an application descriptor turns each SQL type into a C type and keeps the
// SQL type in other_type. The copy to the IPD takes it from there. SQL_C_CHAR alone could not lead
// back to SQL_DECIMAL.
TEST_F(Descriptors, CopyBetweenSidesMapsTypesAndBack)
{
    SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC), ipd = implicit(SQL_ATTR_IMP_PARAM_DESC), own = allocated();
    // Both failures are recorded on the target of the copy, even the first one, whose cause is
    // that the source IRD has nothing to read yet.
    EXPECT_EQ(SQLCopyDesc(ird, own), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, own), "HY007");
    EXPECT_EQ(SQLCopyDesc(own, ird), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DESC, ird), "HY016");

    stmtBlock()->state = 3;
    describeColumn(1, 2, 4, "id", false);                     // INTEGER
    describeColumn(2, 5, 8 * 256 + 3, "amount", true);        // DECIMAL(8,3)
    describeColumn(3, 7, 4, "day", true);                     // DATE
    describeColumn(4, 11, 56, "image", true);                 // BYTE
    // Record 0 gets a name only so that the check below can show that the copy starts at record 1.
    stmtBlock()->desc.ird.records[0].column_name = "bookmark";
    ASSERT_EQ(SQLCopyDesc(ird, own), SQL_SUCCESS);
    const SQLSMALLINT cTypes[] = {SQL_C_SLONG, SQL_C_CHAR, SQL_C_TYPE_DATE, SQL_C_BINARY};
    const SQLSMALLINT sqlTypes[] = {SQL_INTEGER, SQL_DECIMAL, SQL_TYPE_DATE, SQL_LONGVARBINARY};
    ASSERT_EQ(block(own)->count, 4);
    for (int n = 1; n <= 4; ++n) {
        const odbc::DescRecord &rec = block(own)->records[static_cast<size_t>(n)];
        EXPECT_EQ(rec.concise_type, cTypes[n - 1]) << n;
        EXPECT_EQ(rec.other_type, sqlTypes[n - 1]) << n;
    }
    EXPECT_EQ(block(own)->records[2].column_name, "amount");
    EXPECT_TRUE(block(own)->records[0].column_name.empty()) << "record 0 is not copied";

    ASSERT_EQ(SQLCopyDesc(own, ipd), SQL_SUCCESS);
    for (int n = 1; n <= 4; ++n) {
        const odbc::DescRecord &rec = block(ipd)->records[static_cast<size_t>(n)];
        EXPECT_EQ(rec.concise_type, sqlTypes[n - 1]) << n;
        // The SQL type has moved into concise_type, so other_type goes back to its default.
        EXPECT_EQ(rec.other_type, SQL_C_DEFAULT) << n;
    }
}

// Freeing a connection frees every statement it has, also one still waiting for data at execution.
TEST(HandleRelease, ConnectionWithAStatementAwaitingDataIsFreed)
{
    odbctest::Connection c;
    auto *dbc = static_cast<odbc::DbcBlock *>(c.dbc);
    dbc->state = 4;
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    // The state is written directly, since reaching it by calls would need a server.
    static_cast<odbc::StmtBlock *>(stmt)->state = 8;
    // The connection is marked unconnected again before it is freed, while the statement still
    // exists. The connection's release therefore has to free the statement itself.
    dbc->state = 2;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c.dbc), SQL_SUCCESS);
    // The statement was never freed by the test, so an invalid handle here proves that it went
    // with the connection.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_INVALID_HANDLE);
    // The Connection object must not keep a handle that has already been freed.
    c.dbc = nullptr;
}
}  // namespace
