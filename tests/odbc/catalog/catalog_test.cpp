// The catalog functions: how arguments are copied, counted and quoted (a name with a quote never changes
// a query's structure), the argument errors of each function, and the query each function and branch
// sends, asserted as the engine received it.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "odbc/catalog/catalog.h"
#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/offline_statement_fixture.h"
#include "tests/odbc/statement_fixture.h"

namespace {

using odbc::catalog::Arg;
using odbc::catalog::Copied;

// A percent sign counts nothing because it can match no character, an underscore counts one, and
// an escaped character counts as the single character it stands for. In ab\_c% the counted items
// are a, b, \_ and c, giving 4. Enclosing double quotes are not counted, and neither is a
// backslash with nothing after it.
TEST(CatalogText, PatternLengthCountsWhatMatchesACharacter)
{
    struct Case {
        const char *pattern;
        int32_t counted;
    } cases[] = {
        {"ab\\_c%", 4}, {"%", 0}, {"", 0}, {"a_b", 3}, {"\\%", 1}, {"\\\\", 1}, {"it's", 3}, {"\"Tab\"", 3},
        {"a\\", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::catalog::patternLength(c.pattern), c.counted) << c.pattern;
}

// Two steps are chained: nameValue or ownerValue strips the double quotes and settles the case,
// then literal doubles the single quotes. A table name keeps its case when it is quoted and
// delimident is on; otherwise it is folded to lower case. An owner keeps its case on both
// connections. In "a'b"c the value ends at the closing double quote, so a'b remains and becomes
// a''b.
TEST(CatalogText, ValuesAreQuoteSafeAndNamesFoldedOrKept)
{
    // The plain block relies on delimident being off by default; its quoted "MyTab" is expected to
    // come out folded.
    odbc::DbcBlock plain, delimited;
    delimited.delimident = 1;
    struct Case {
        const odbc::DbcBlock *dbc;
        const char *copied;
        const char *name;   // nameValue, then as a literal
        const char *owner;  // ownerValue, as a literal
    } cases[] = {
        {&plain, "Customer", "customer", "Customer"},
        {&plain, "\"MyTab\"", "mytab", "MyTab"},
        {&delimited, "\"MyTab\"", "MyTab", "MyTab"},
        {&delimited, "MyTab", "mytab", "MyTab"},
        {&plain, "\"open", "open", "open"},
        {&plain, "x' or '1'='1", "x'' or ''1''=''1", "x'' or ''1''=''1"},
        {&plain, "\"a'b\"c", "a''b", "a''b"},
    };
    for (const Case &c : cases) {
        // The expected strings have no surrounding single quotes: literal only makes the content
        // fit between quotes, and the query text supplies the quotes themselves.
        EXPECT_EQ(odbc::catalog::literal(odbc::catalog::nameValue(c.dbc, c.copied)), c.name) << c.copied;
        EXPECT_EQ(odbc::catalog::literal(odbc::catalog::ownerValue(c.copied)), c.owner) << c.copied;
    }
}

// A database name is written into the query outside any string literal, so doubling quotes cannot
// protect it. It is therefore accepted or refused as a whole by its characters.
TEST(CatalogText, OnlyIdentifiersStandInFrontOfTheCatalogTables)
{
    // A space is accepted inside double quotes, as in "My Db", while the bare a b below is
    // refused.
    for (const char *good : {"stores", "db_1", "my.db", "/data/x", "\"My Db\"", "db@server"})
        EXPECT_TRUE(odbc::catalog::isDatabaseName(good)) << good;
    // Besides separators and comment signs, the refused names include an empty name, an empty pair
    // of double quotes and a quoted name with a further double quote inside it.
    for (const char *bad : {"", "x'y", "a b", "x--", "a;b", "\"a\"b\"", "\"\"", "t(1)", "a,b"})
        EXPECT_FALSE(odbc::catalog::isDatabaseName(bad)) << bad;
}

// The pattern has to cover the whole text, so a_ fails on abc. The case abcabd against %ab_ needs
// backtracking: the first ab followed by c fits ab_ but leaves abd unmatched, so the percent sign
// has to stretch over abc before the rest matches abd.
TEST(CatalogText, LikeMatching)
{
    struct Case {
        const char *text, *pattern;
        bool match;
    } cases[] = {
        {"abc", "%", true}, {"abc", "a%", true}, {"abc", "a_c", true}, {"abc", "a_", false}, {"a_c", "a\\_c", true},
        {"abc", "a\\_c", false}, {"", "%", true}, {"", "_", false}, {"abcabd", "%ab_", true}, {"x%", "x\\%", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::catalog::likeMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

// A statement of a connection that claims to be connected; nothing reaches a server.
class CatalogArguments : public odbctest::OfflineStatement {
protected:
    // The two limits are set by hand because no server is there to report them. The 18 is what
    // makes the 26-letter table name in a later test too long.
    void SetUp() override
    {
        // A fatal assertion leaves only the function it is in, so without this wrapper a failed
        // base SetUp would carry on to the lines below and use dbc_ unprepared.
        ASSERT_NO_FATAL_FAILURE(odbctest::OfflineStatement::SetUp());
        dbc_->max_ident_len = 18;
        dbc_->max_owner_len = 8;
    }
    // The driver error number of the first record (recorded negated as its native error).
    SQLINTEGER native()
    {
        // The sign is flipped back so the tests can compare with the positive error numbers, such
        // as 11118 for a recorded -11118.
        SQLINTEGER n = 0;
        odbctest::sqlState(SQL_HANDLE_STMT, stmt_, &n);
        return -n;
    }
};

// copyArgument is called directly, without an ODBC function around it. It returns 0 both for a
// copied argument and for an absent one, whose text is then empty, and -1 when it has recorded an
// error. A null is an error for an identifier but not for a pattern.
TEST_F(CatalogArguments, CopyByKindBufferAndLimit)
{
    using namespace odbc::catalog;
    struct Case {
        const char *text;
        int32_t length;
        ArgKind kind;
        // The two bounds measure different things for a pattern: the limit applies to the counted
        // length, not to the characters written. The text with ten percent signs is 14 characters
        // long but counts 3, so it passes a limit of 3; abcd% is shorter but counts 4 and is
        // refused.
        int32_t buffer, limit;
        int16_t rc;
        const char *copied;
    } cases[] = {
        {nullptr, 0, kIdentifier, 129, 18, -1, ""},           // a null identifier
        {nullptr, 0, kPattern, 129, 18, 0, ""},               // a null pattern is no argument
        {"  abc def", SQL_NTS, kIdentifier, 129, 18, 0, "abc"},  // the first word
        {"  abc def", SQL_NTS, kOrdinary, 129, 18, 0, "  abc def"},
        {"abcdefgh", 4, kOrdinary, 129, 18, 0, "abcd"},       // the given length
        {"abc", -5, kOrdinary, 129, 18, -1, ""},              // a negative length other than SQL_NTS
        {"abcdefghij", SQL_NTS, kOrdinary, 10, 18, -1, ""},   // longer than the buffer
        {"abcdefghij", SQL_NTS, kOrdinary, 129, 9, -1, ""},   // longer than the limit
        {"ab%%%%%%%%%%\\_", SQL_NTS, kPattern, 129, 3, 0, "ab%%%%%%%%%%\\_"},  // counted: 3
        {"abcd%", SQL_NTS, kPattern, 129, 3, -1, ""},
        {"TABLE,VIEW", SQL_NTS, kValueList, 257, 128, 0, "TABLE,VIEW"},
    };
    for (const Case &c : cases) {
        // The native() helper reads the first record, so one left by an earlier case would be
        // mistaken for this case's error.
        odbc::clearDiagnostics(stmt_);
        int32_t word = 0;
        Copied out;
        const int16_t rc = copyArgument(stmt_, Arg{c.text, c.length}, c.kind, c.buffer, c.limit, out, word);
        EXPECT_EQ(rc, c.rc) << (c.text ? c.text : "(null)");
        // The copied text is compared only after success. After a failure the number tells the
        // causes apart: 11118 for a null identifier, 11071 for a length that is negative or too
        // large.
        if (rc == 0)
            EXPECT_EQ(out.text, c.copied);
        else
            EXPECT_EQ(native(), c.text == nullptr ? 11118 : 11071) << (c.text ? c.text : "(null)");
    }
}

// A missing table name gives 11118 to an ODBC 3 application and 11066 to an ODBC 2 one, except in
// SQLSpecialColumns, which gives 11066 to both. The catalog list and the overlong name do not
// depend on the version.
TEST_F(CatalogArguments, RequiredTableNamesAndCatalogListsAreRefused)
{
    // In the SQLForeignKeys case the value t is passed as the primary key catalog, not as a table.
    // Both table names are still null there, which is what the call is refused for.
    SQLCHAR table[] = "t", pct[] = "%", empty[] = "";
    struct Case {
        const char *what;
        std::function<SQLRETURN(SQLHSTMT)> call;
        // The number expected under each environment version; the loop below picks one of the two.
        SQLINTEGER odbc3, odbc2;
    } cases[] = {
        {"SQLPrimaryKeys", [](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, nullptr, 0); }, 11118, 11066},
        {"SQLStatistics",
         [](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, 0); }, 11118, 11066},
        {"SQLColumnPrivileges",
         [](SQLHSTMT h) { return SQLColumnPrivileges(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, 11118,
         11066},
        {"SQLSpecialColumns",
         [](SQLHSTMT h) {
             return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, SQL_SCOPE_CURROW,
                                      SQL_NULLABLE);
         },
         11066, 11066},
        {"SQLForeignKeys",
         [&](SQLHSTMT h) {
             return SQLForeignKeys(h, table, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
         },
         11118, 11066},
        {"SQLTables catalog list",
         [&](SQLHSTMT h) { return SQLTables(h, pct, 1, empty, 0, empty, 0, nullptr, 0); }, 11040, 11040},
        {"SQLTables name over the identifier limit",
         [&](SQLHSTMT h) {
             // These 26 letters exceed the max_ident_len of 18 set in SetUp, so the call is
             // refused with the same 11071 that copyArgument records for a length error.
             SQLCHAR longName[] = "abcdefghijklmnopqrstuvwxyz";
             return SQLTables(h, nullptr, 0, nullptr, 0, longName, SQL_NTS, nullptr, 0);
         },
         11071, 11071},
    };
    for (SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        // The environment handle points at the EnvBlock itself, so the version is switched in
        // place and both passes use the same connection and statement.
        static_cast<odbc::EnvBlock *>(c_.env)->odbc_version = version;
        for (const Case &c : cases) {
            EXPECT_EQ(c.call(stmt_), SQL_ERROR) << c.what;
            EXPECT_EQ(native(), version == SQL_OV_ODBC3 ? c.odbc3 : c.odbc2) << c.what;
            // A refused call must not leave the statement marked as holding a catalog result.
            EXPECT_EQ(odbc::catalog::catalogKind(stmt_), 0) << c.what;
        }
    }
}

// With SQL_ATTR_METADATA_ID on, the arguments are identifiers instead of patterns, so the percent
// sign is no wildcard. The call succeeds, yet the statement gets no catalog kind and there is
// nothing to fetch.
TEST_F(CatalogArguments, MetadataIdPercentCatalogAnswersWithoutAResult)
{
    SQLCHAR pct[] = "%", schema[] = " own x", table[] = "t";
    // ODBC passes an integer attribute by value in the pointer argument, hence the cast of
    // SQL_TRUE.
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLTables(stmt_, pct, SQL_NTS, schema, SQL_NTS, table, SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(stmt_->state, 1);
    EXPECT_EQ(odbc::catalog::catalogKind(stmt_), 0);
    // With METADATA_ID on, a null name is an error of its own.
    EXPECT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    // The same number that copyArgument records for a null identifier.
    EXPECT_EQ(native(), 11118);
}

// The engine answers; the text each call prepared on the statement is the golden text (the part
// without a database prefix: the connection's full-server flag is cleared unless a case sets it).
class CatalogQueries : public odbctest::EngineStatement {
protected:
    // The database name matters to the prefix test, which expects catdb in front of the catalog
    // tables when a call names no database.
    CatalogQueries() : EngineStatement("catdb") {}
    void SetUp() override
    {
        // A skip or a fatal failure in the base returns only from the base's SetUp, so both are
        // checked before the connection block is touched.
        EngineStatement::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dbc()->full_server = 0;
    }
    // The text the call prepared on the statement, whatever the engine made of it.
    std::string sent(const std::function<SQLRETURN(SQLHSTMT)> &call)
    {
        // Closing the cursor of the previous call lets one statement serve a whole table of cases.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        // Without this, a call refused before it prepares anything would hand back the previous
        // query. With it such a call yields an empty string, which the database prefix test relies
        // on.
        block()->exec.text.clear();
        // The return code is dropped on purpose of the comparison: the text counts even if the
        // engine rejects the query.
        call(stmt_);
        return block()->exec.text;
    }
};

// ODBC declares its input strings as non-const pointers, so the cast is needed to pass a literal.
// The characters must not be written through the result.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// The comparisons are exact, so the spaces at both ends of these pieces are part of what is
// tested. Tables with a tabid below 99 are the system ones; the other three parts take those above
// 99 and differ in tabtype.
const std::string kSystemPart = " select '1', owner, tabname, 'SYSTEM TABLE', '1' from tessaran.systables t where "
                                "t.tabid < 99 and tabtype in ('T','V','S','P') ";
const std::string kTablePart = " union select '2', owner, tabname, 'TABLE', '2' from tessaran.systables t where "
                               "t.tabid > 99 and t.tabtype = 'T' ";
const std::string kViewPart = " union select '3', owner, tabname, 'VIEW', '3' from tessaran.systables t where "
                              "t.tabid > 99 and t.tabtype = 'V' ";
// Unlike the other parts this one ends without a space. The parts helper adds it, and the case
// with the empty type list therefore shows two spaces before its last condition.
const std::string kSynonymPart = " union select '4', owner, tabname, 'SYNONYM', '4' from tessaran.systables t where "
                                 "t.tabid > 99 and t.tabtype = 'S'";
// Column 4 is the type name, so rows are grouped by type first and by owner and table name after
// that.
const std::string kTablesOrder = " order by 4, 1, 2, 3 ";

TEST_F(CatalogQueries, TablesBranches)
{
    // The four parts each followed by its type condition and the filter.
    auto parts = [](const std::string &filter, const char *sys, const char *tab, const char *view, const char *syn) {
        // The type condition comes before the name filter in each of the four parts. Type
        // selection never removes a part: an unwanted one gets 1 = 0 and a wanted one 1 = 1, so
        // the union keeps its shape.
        return kSystemPart + sys + filter + kTablePart + tab + filter + kViewPart + view + filter + kSynonymPart + " " +
               syn + filter + kTablesOrder;
    };
    // A lone % as schema asks for the owners and a lone % as type asks for the table types. With
    // 'TABLE','VIEW' the conditions run 1 = 0, 1 = 1, 1 = 1, 1 = 0. The entry TABLE % equals no
    // type name, so all four parts are switched off. The owner Own keeps its case while Cust% is
    // folded.
    struct Case {
        const char *what;
        const char *schema, *table, *types;
        // Types carry their own length so that an empty list of length 0 can be given. It selects
        // no type, whereas a null list adds no type condition at all.
        SQLSMALLINT typesLength;
        std::string expected;
    } cases[] = {
        {"every table", nullptr, nullptr, nullptr, 0, kSystemPart + kTablePart + kViewPart + kSynonymPart + kTablesOrder},
        {"owners", "%", nullptr, nullptr, 0,
         " select '1', owner, '1', '1', '1' from tessaran.systables t where t.tabid < 99 and tabtype in ('T','V','S','P')"
         " union select '1', owner, '1', '1', '1' from tessaran.systables t where t.tabid > 99 " + kTablesOrder},
        {"table types", nullptr, nullptr, "%", SQL_NTS,
         " select '1', '1', '1', 'SYSTEM TABLE', '1' from tessaran.systables t where 1 = 1 "
         " union select '2', '2', '2', 'TABLE', '2' from tessaran.systables t where 1 = 1 "
         " union select '3', '3', '3', 'VIEW', '3' from tessaran.systables t where 1 = 1 "
         " union select '4', '4', '4', 'SYNONYM', '4' from tessaran.systables t where 1 = 1 " + kTablesOrder},
        {"quoted type list", "Own", "Cust%", "'TABLE','VIEW'", SQL_NTS,
         parts(" and t.owner like 'Own'  and t.tabname like 'cust%' ", " and 1 = 0 ", " and 1 = 1 ", " and 1 = 1 ",
               " and 1 = 0 ")},
        {"system view is a view", nullptr, "t", "system view", SQL_NTS,
         parts(" and t.owner like '%' and t.tabname like 't' ", " and 1 = 0 ", " and 1 = 0 ", " and 1 = 1 ",
               " and 1 = 0 ")},
        {"TABLE then %", nullptr, nullptr, "TABLE %", SQL_NTS,
         parts(" and t.owner like '%'", " and 1 = 0 ", " and 1 = 0 ", " and 1 = 0 ", " and 1 = 0 ")},
        {"empty type list of length 0", "", nullptr, "", 0,
         kSystemPart + " and 1 = 0 " + kTablePart + " and 1 = 0 " + kViewPart + " and 1 = 0 " + kSynonymPart + "  and 1 = 0 " +
             kTablesOrder},
        {"a quote in a name", "o'k", "x' or '1'='1", nullptr, 0,
         parts(" and t.owner like 'o''k'  and t.tabname like 'x'' or ''1''=''1' ", "", "", "", "")},
    };
    for (const Case &c : cases) {
        std::string got = sent([&](SQLHSTMT h) {
            // A null schema or table is passed with SQL_NTS, so the null pointer alone has to mark
            // it as absent.
            return SQLTables(h, nullptr, 0, c.schema ? text(c.schema) : nullptr, SQL_NTS,
                             c.table ? text(c.table) : nullptr, SQL_NTS, c.types ? text(c.types) : nullptr, c.typesLength);
        });
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// The functions treat a missing owner differently: SQLColumns writes owner like '%', while the
// statistics and privilege queries leave the owner condition out. The OUTER join in SQLColumns
// keeps the columns that have no default.
TEST_F(CatalogQueries, ColumnsStatisticsAndPrivileges)
{
    // The opening select gives one row for the table itself, with fixed values in place of the
    // index columns.
    std::string stats = " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, ' ', ' ', 'F' from "
                        "tessaran.systables t where 1 = 1  and t.tabname like 'cust' ";
    // An index row stores its columns side by side in part1 to part8, so one select per part turns
    // them into rows. ABS drops the sign of a part, so a stored -3 still joins column number 3.
    // SQL_INDEX_UNIQUE adds the idxtype = 'U' condition.
    for (int n = 1; n <= 8; ++n) {
        const std::string p = std::to_string(n);
        stats += " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, " + p +
                 ", c.colname, i.part" + p + ", ' ', ' ', 'F' from tessaran.systables t, tessaran.sysindexes i, "
                 "tessaran.syscolumns c where t.tabid = i.tabid and c.tabid = i.tabid and c.colno = ABS(i.part" + p +
                 ")  and t.tabname like 'cust'  and i.idxtype = 'U' ";
    }
    // Column 4 is sorted downwards so that the table's own row, with its fixed Z, comes ahead of
    // the U rows of the indexes.
    stats += " order by 4 desc, 7, 5, 6, 8 ";
    std::string tablePrivileges;
    // Privilege name, its position in tabauth and the letter found there.
    const char *letters[][3] = {{"SELECT", "1,1", "S"}, {"UPDATE", "2,2", "U"}, {"INSERT", "4,4", "I"},
                                {"DELETE", "5,5", "D"}, {"INDEX", "6,6", "X"}, {"ALTER", "7,7", "A"},
                                {"REFERENCES", "8,8", "R"}};
    for (const auto &l : letters) {
        // Adding 32 turns an ASCII capital into its small letter, S (83) into s (115). The query
        // accepts either case at the position.
        const std::string pos = l[1], up = l[2], low(1, static_cast<char>(l[2][0] + 32));
        // The first select has no union, and the INDEX and ALTER selects have no leading space.
        // The select before them ends in a space, so the words stay apart.
        const std::string head = std::string(l[0]) == "SELECT" ? "select" : (std::string(l[0]) == "INDEX" ||
                                 std::string(l[0]) == "ALTER") ? "union select" : " union select";
        tablePrivileges += head + " 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, '" + l[0] + "', ta.tabauth[" +
                           pos + "] from tessaran.systables t, tessaran.systabauth ta  where t.tabid = ta.tabid and "
                           "(ta.tabauth[" + pos + "]='" + up + "' or ta.tabauth[" + pos + "]='" + low +
                           "') and t.tabname like 'cust' ";
    }
    tablePrivileges += " order by 1, 2, 3, 6 ";
    struct Case {
        const char *what;
        std::function<SQLRETURN(SQLHSTMT)> call;
        std::string expected;
    } cases[] = {
        {"SQLColumns",
         [](SQLHSTMT h) { return SQLColumns(h, nullptr, 0, nullptr, 0, text("Cust"), SQL_NTS, text("na'me"), SQL_NTS); },
         " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' "
         ",d.default,14,15,16,c.colno,18, c.extended_id  from tessaran.systables t, OUTER tessaran.sysdefaults d, "
         "tessaran.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner like "
         "'%' and t.tabname like 'cust'  and c.colname like 'na''me'  order by 1, 2, 3, 7 "},
        {"SQLStatistics unique",
         [](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, text("Cust"), SQL_NTS, SQL_INDEX_UNIQUE, 0); },
         stats},
        {"SQLTablePrivileges",
         [](SQLHSTMT h) { return SQLTablePrivileges(h, nullptr, 0, nullptr, 0, text("cust"), SQL_NTS); },
         tablePrivileges},
        {"SQLSpecialColumns row id",
         [](SQLHSTMT h) {
             // For SQL_SCOPE_SESSION the expected query contains 1 = 0: it still describes the
             // result columns but returns no row.
             return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, text("own"), SQL_NTS, text("Cust"), SQL_NTS,
                                      SQL_SCOPE_SESSION, SQL_NULLABLE);
         },
         " select 1, 'ROWID       ', 4, 'INTEGER   ', 10, 4, 0, 2 from tessaran.systables t where t.tabtype = 'T'  and "
         "1 = 0  and t.owner like 'own'  and t.tabname like 'cust' "},
        {"SQLProcedures",
         [](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, text("own"), SQL_NTS, text("Add%"), SQL_NTS); },
         "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from tessaran.sysprocedures p  where p.owner like 'own'  "
         "and  p.procname like 'add%'  order by 1, 2, 3 "},
        {"SQLProcedureColumns",
         [](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("add"), SQL_NTS, nullptr, 0); },
         "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from tessaran.sysprocedures p, "
         "tessaran.sysprocbody b where p.procid=b.procid and b.datakey='T' and b.seqno=1 and p.procname like 'add'  "
         "order by 1,2,3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sent(c.call), c.expected) << c.what;
}

// Owner and table are compared with = in these queries because the functions take them as plain
// names; the column name of SQLColumnPrivileges is a pattern and uses like.
TEST_F(CatalogQueries, KeysAndColumnPrivileges)
{
    std::string primary;
    // The key's index is read up to part16, one select per part, and the loop number doubles as
    // the key sequence in column 5.
    for (int n = 1; n <= 16; ++n) {
        const std::string p = std::to_string(n);
        // The separator ends in a space and the select begins with one, so two spaces stand
        // between them from the second select on.
        primary += std::string(n > 1 ? " union " : "") + " select 'Q', t.owner, t.tabname,  c.colname, " + p +
                   ", k.constrname from tessaran.systables t, tessaran.sysconstraints k, tessaran.sysindexes "
                   "i,tessaran.syscolumns c where k.tabid=t.tabid and k.constrtype='P' and i.tabid=k.tabid and "
                   "i.idxname=k.idxname and c.tabid=i.tabid and c.colno=ABS(i.part" + p +
                   ") and t.owner = 'own'  and t.tabname = 'orders' ";
    }
    primary += " order by 1, 2, 3, 5 ";
    const std::string filter = " and t.owner='own' and t.tabname='orders' and c.colname like 'n%'";
    std::string columnPrivileges;
    // The two positions are for colauth and tabauth in that order. They differ for REFERENCES,
    // which is at 3 in the column grants and at 8 in the table grants.
    const char *privileges[][4] = {{"SELECT", "1,1", "1,1", "S"}, {"UPDATE", "2,2", "2,2", "U"},
                                   {"REFERENCES", "3,3", "8,8", "R"}};
    for (const auto &p : privileges) {
        const std::string up = p[3], low(1, static_cast<char>(p[3][0] + 32));
        columnPrivileges += std::string(columnPrivileges.empty() ? "select" : " union select") +
                            " 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'" + p[0] + "',ca.colauth[" + p[1] +
                            "] from tessaran.systables t,tessaran.syscolumns c,tessaran.syscolauth ca where "
                            "t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (ca.colauth[" + p[1] + "]='" +
                            up + "' or ca.colauth[" + p[1] + "]='" + low + "')" + filter;
        // A table grant is spread over the table's columns. The not exists condition leaves out a
        // column that has a column grant of the same privilege, which the select before this one
        // already covers.
        columnPrivileges += std::string(" union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'") + p[0] +
                            "',ta.tabauth[" + p[2] + "] from tessaran.systables t,tessaran.systabauth ta,"
                            "tessaran.syscolumns c where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[" + p[2] +
                            "]='" + up + "' or ta.tabauth[" + p[2] + "]='" + low + "') and not exists (select 1 from "
                            "tessaran.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and (sca.colauth[" +
                            p[1] + "]='" + up + "' or sca.colauth[" + p[1] + "]='" + low + "'))" + filter;
    }
    // INSERT is looked up in tabauth alone, so it has one select and no not exists condition.
    columnPrivileges += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] "
                        "from tessaran.systables t,tessaran.syscolumns c,tessaran.systabauth ta where t.tabid=c.tabid "
                        "and t.tabid=c.tabid and t.tabid=ta.tabid and (ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i') " +
                        filter + " order by 1,2,3,4,5,6";
    EXPECT_EQ(sent([](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, text("own"), SQL_NTS, text("ORDERS"), SQL_NTS); }),
              primary);
    // No index of the database uses a second part: the query has one part. The probe leaves auto-commit on.
    EXPECT_EQ(sent([](SQLHSTMT h) {
                  // The quoted "Orders" still arrives as orders, as delimident is off on this
                  // connection. With only the primary key table given, the filter applies to pt,
                  // and the sort uses the foreign key's owner, table and key sequence.
                  return SQLForeignKeys(h, nullptr, 0, text("own"), SQL_NTS, text("\"Orders\""), SQL_NTS, nullptr, 0,
                                        nullptr, 0, nullptr, 0);
              }),
              "SELECT 'Q',pt.owner,pt.tabname,pc.colname,'Q',ft.owner, ft.tabname,fc.colname,1, r.updrule,r.delrule,"
              "fk.constrname,pk.constrname FROM tessaran.systables pt, tessaran.syscolumns pc, tessaran.sysindexes pi, "
              "tessaran.sysconstraints pk, tessaran.systables ft, tessaran.syscolumns fc, tessaran.sysindexes fi, "
              "tessaran.sysconstraints fk, tessaran.sysreferences r WHERE pt.tabid=pc.tabid AND pc.tabid=pi.tabid AND "
              "pt.tabid=pk.tabid AND pk.constrid=r.primary AND r.constrid=fk.constrid AND pi.idxname=pk.idxname AND "
              "fi.idxname=fk.idxname AND ft.tabid=fc.tabid AND fc.tabid=fi.tabid AND ft.tabid=fk.tabid AND "
              "pc.colno=ABS(pi.part1) AND fc.colno=ABS(fi.part1) and pt.owner='own'  and pt.tabname='orders'  "
              "order by 5,6,7,9 ");
    // Zero is SQL_AUTOCOMMIT_OFF, so a read that fails to fill the variable also fails the check.
    SQLULEN autocommit = 0;
    SQLGetConnectAttr(conn_->dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(sent([](SQLHSTMT h) {
                  return SQLColumnPrivileges(h, nullptr, 0, text("own"), SQL_NTS, text("orders"), SQL_NTS, text("N%"),
                                             SQL_NTS);
              }),
              columnPrivileges);
}

TEST_F(CatalogQueries, DatabasePrefixOnlyForFullServersAndOnlyOfNames)
{
    // This overrides the value cleared in SetUp, so the queries below carry a database prefix: the
    // catalog argument if one is given, otherwise the connection's own database.
    dbc()->full_server = 1;
    std::string got = sent([](SQLHSTMT h) {
        return SQLProcedures(h, text("otherdb"), SQL_NTS, nullptr, 0, nullptr, 0);
    });
    EXPECT_EQ(got, "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from otherdb:tessaran.sysprocedures p  order by 1, 2, 3 ");
    got = sent([](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, nullptr, 0); });
    EXPECT_EQ(got, "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from catdb:tessaran.sysprocedures p  order by 1, 2, 3 ");
    // The colon, semicolon and space keep this from being a database name. The call is refused
    // before any text is prepared, so sent returns an empty string.
    EXPECT_EQ(sent([](SQLHSTMT h) { return SQLProcedures(h, text("x:t; drop"), SQL_NTS, nullptr, 0, nullptr, 0); }), "");
    // The record is read straight after the refused call, since the next call on the statement
    // would replace it. The number is negative because native() belongs to the other fixture and
    // the raw value is compared.
    SQLINTEGER native = 0;
    odbctest::sqlState(SQL_HANDLE_STMT, stmt_, &native);
    EXPECT_EQ(native, -11071);
}

TEST_F(CatalogQueries, WideFormsSendTheNarrowFormsTextAndEveryFunctionIsReported)
{
    // The literals are UTF-16 because unixODBC's SQLWCHAR is 16 bits wide, while wchar_t on Linux
    // has 32.
    const std::u16string table = u"Cust", column = u"na'me";
    // The pointer leads into the string's own buffer, so the string has to outlive the call; the
    // two constants above do.
    auto wide = [](const std::u16string &s) { return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(s.c_str())); };
    const std::string narrow = sent([](SQLHSTMT h) {
        return SQLColumns(h, nullptr, 0, nullptr, 0, text("Cust"), SQL_NTS, text("na'me"), SQL_NTS);
    });
    EXPECT_EQ(sent([&](SQLHSTMT h) {
                  return SQLColumnsW(h, nullptr, 0, nullptr, 0, wide(table), SQL_NTS, wide(column), SQL_NTS);
              }),
              narrow);
    for (SQLUSMALLINT function : {SQL_API_SQLTABLES, SQL_API_SQLCOLUMNS, SQL_API_SQLSTATISTICS, SQL_API_SQLSPECIALCOLUMNS,
                                  SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS, SQL_API_SQLTABLEPRIVILEGES,
                                  SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLPROCEDURES, SQL_API_SQLPROCEDURECOLUMNS}) {
        // Reset for each function, so a call that succeeds without writing an answer is caught
        // instead of passing on the previous one.
        SQLUSMALLINT supported = SQL_FALSE;
        EXPECT_EQ(SQLGetFunctions(conn_->dbc, function, &supported), SQL_SUCCESS);
        EXPECT_EQ(supported, SQL_TRUE) << function;
    }
}

}  // namespace
