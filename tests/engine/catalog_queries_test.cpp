/*
 * The system catalog against the demonstration schema: the catalog queries the ODBC driver sends (built
 * here as the driver builds them, without a database qualifier) run as queries and answer what the
 * schema declares; DDL, GRANT and REVOKE keep the catalog in step; a file without the later catalog
 * tables gets them when opened.
 */
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "demo_schema.h"
#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// Replaces each %s or %d, whichever it is, with the next argument, so qualifiers and part numbers
// share one list in the order they appear. With arguments {"3", ""}, "part%d from
// %stessaran.systables" becomes "part3 from tessaran.systables". A % before any other character is
// copied as it stands. The callers still append their filters after the call, so a LIKE pattern is
// not scanned for placeholders.
std::string format(std::string text, const std::vector<std::string> &args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            // Running out of arguments is not an error: the placeholder is replaced by nothing. An
            // explicit "" does the same and is how the callers leave out the database qualifier
            // while keeping the later arguments aligned.
            out += next < args.size() ? args[next++] : std::string();
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parts of a union, for n = 1 to count, each formatted by part(n), joined by " union ".
std::string unionOfParts(int count, const std::function<std::string(const std::string &)> &part)
{
    // The number reaches part as text because it is spliced into column names such as part3. A
    // count of 0 gives an empty string.
    std::string text;
    for (int n = 1; n <= count; ++n)
        text += (n > 1 ? " union " : "") + part(std::to_string(n));
    return text;
}

// Table list: all four arguments null.
const std::string kTablesAll =
    " select '1', owner, tabname, 'SYSTEM TABLE', '1' from tessaran.systables t where t.tabid < 99 and tabtype in ('T','V','S','P') "
    " union select '2', owner, tabname, 'TABLE', '2' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'T' "
    " union select '3', owner, tabname, 'VIEW', '3' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'V' "
    " union select '4', owner, tabname, 'SYNONYM', '4' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'S'"
    " order by 4, 1, 2, 3 ";

// Table list with a filter (schema null, a table pattern with an escaped underscore) and types TABLE, VIEW.
const std::string kTablesFiltered = [] {
    // The doubled backslash is C++ escaping; the engine receives cust\_%, where the underscore
    // stands for itself. That admits cust_calls but not customer or custview, which have another
    // letter in fifth place.
    const std::string filter = " and t.owner like '%' and t.tabname like 'cust\\_%' ";
    // The requested types are switched on and off by a constant in each branch: 1 = 1 keeps TABLE
    // and VIEW, 1 = 0 empties SYSTEM TABLE and SYNONYM. All four branches stay in the text, so it
    // has the same shape for any choice of types.
    return " select '1', owner, tabname, 'SYSTEM TABLE', '1' from tessaran.systables t where t.tabid < 99 and tabtype in ('T','V','S','P') " + filter + " and 1 = 0 "
           " union select '2', owner, tabname, 'TABLE', '2' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'T' " + filter + " and 1 = 1 "
           " union select '3', owner, tabname, 'VIEW', '3' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'V' " + filter + " and 1 = 1 "
           " union select '4', owner, tabname, 'SYNONYM', '4' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'S' " + filter + " and 1 = 0 "
           " order by 4, 1, 2, 3 ";
}();

// Every branch selects nothing but constants, once for each row of systables, and union folds the
// duplicates into one row per type. Sorting on the fourth column puts SYNONYM first, then SYSTEM
// TABLE, TABLE and VIEW.
const std::string kTableTypes =
    " select '1', '1', '1', 'SYSTEM TABLE', '1' from tessaran.systables t where 1 = 1 "
    " union select '2', '2', '2', 'TABLE', '2' from tessaran.systables t where 1 = 1 "
    " union select '3', '3', '3', 'VIEW', '3' from tessaran.systables t where 1 = 1 "
    " union select '4', '4', '4', 'SYNONYM', '4' from tessaran.systables t where 1 = 1  order by 4, 1, 2, 3 ";

// With the other four columns constant, union removes the repeats and leaves one row per owner,
// even where an owner has tables on both sides of tabid 99.
const std::string kOwners =
    " select '1', owner, '1', '1', '1' from tessaran.systables t where t.tabid < 99 and tabtype in ('T','V','S','P')"
    " union select '1', owner, '1', '1', '1' from tessaran.systables t where t.tabid > 99  order by 4, 1, 2, 3 ";

// Columns of cust_calls, ODBC 3.x application and a server of version 900 or above.
const std::string kColumns =
    " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' "
    ",d.default,14,15,16,c.colno,18, c.extended_id  from tessaran.systables t, OUTER tessaran.sysdefaults d, "
    "tessaran.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner like '%'"
    " and t.tabname like 'cust_calls'  order by 1, 2, 3, 7 ";

// Statistics of customer, every index, without the full-server flag (8 parts).
const std::string kStatistics = [] {
    // Shared by the row for the table and by all eight index parts, so each branch of the union is
    // limited to the same table.
    const std::string filter = " and t.owner like '%' and t.tabname like 'customer' ";
    // The first branch yields a row for the table itself, marked Z in the column where the others
    // carry idxtype. Ordering that column descending puts it ahead of the unique (U) and duplicate
    // (D) indexes, as the expected rows show: Z, U, D.
    return " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, ' ', ' ', 'F' from tessaran.systables t where 1 = 1 " + filter +
           unionOfParts(8, [&](const std::string &n) {
               // Each part contributes at most one column per index. ABS is needed because a
               // descending part is stored as a negative column number, so -3 still joins to
               // column 3. An unused part holds 0, which matches no column, and so adds no row.
               return format(" select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, c.colname, i.part%d, ' ', ' ', 'F' from %stessaran.systables t, %stessaran.sysindexes i, %stessaran.syscolumns c where t.tabid = i.tabid and c.tabid = i.tabid and c.colno = ABS(i.part%d) ",
                             {n, n, "", "", "", n}) + filter;
           }).replace(0, 0, " union") +
           " order by 4 desc, 7, 5, 6, 8 ";
}();

// A union over sixteen index parts turns the columns of one key into rows, with the part number in
// the fifth column giving the position. For items, part 1 is item_num and part 2 is order_num, and
// the remaining parts find no column. The key's index is reached through the constraint's idxname.
const std::string kPrimaryKeys = unionOfParts(16, [](const std::string &n) {
    return format(" select 'Q', t.owner, t.tabname,  c.colname, %d, k.constrname from %stessaran.systables t, %stessaran.sysconstraints k, %stessaran.sysindexes i,tessaran.syscolumns c where k.tabid=t.tabid and k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid=i.tabid and c.colno=ABS(i.part%d)",
                  {n, "", "", "", n}) + " and t.tabname = 'items' ";
}) + " order by 1, 2, 3, 5 ";

// The filter decides the direction: a condition on pt asks who refers to a table, one on ft asks
// what a table refers to. The order differs with it, so both are left to the caller. Only the
// first so many parts of each key are reported, as given by parts.
std::string foreignKeys(int parts, const std::string &filter, const std::string &order)
{
    return unionOfParts(parts, [&](const std::string &n) {
        // A row of sysreferences ties the two constraints together, and each constraint leads to
        // its own index. The same n is used for pi and fi, which pairs the key columns by
        // position: for items and stock, part 1 joins stock_num to stock_num and part 2 manu_code
        // to manu_code.
        return format("SELECT 'Q',pt.owner,pt.tabname,pc.colname,'Q',ft.owner, ft.tabname,fc.colname,%d, r.updrule,r.delrule,fk.constrname,pk.constrname FROM %stessaran.systables pt, %stessaran.syscolumns pc, %stessaran.sysindexes pi, %stessaran.sysconstraints pk, %stessaran.systables ft, %stessaran.syscolumns fc, %stessaran.sysindexes fi, %stessaran.sysconstraints fk, %stessaran.sysreferences r WHERE pt.tabid=pc.tabid AND pc.tabid=pi.tabid AND pt.tabid=pk.tabid AND pk.constrid=r.primary AND r.constrid=fk.constrid AND pi.idxname=pk.idxname AND fi.idxname=fk.idxname AND ft.tabid=fc.tabid AND fc.tabid=fi.tabid AND ft.tabid=fk.tabid AND pc.colno=ABS(pi.part%d) AND fc.colno=ABS(fi.part%d)",
                      {n, "", "", "", "", "", "", "", "", "", n, n}) + filter;
    }) + order;
}

// Builds one branch per privilege, each testing a single position of tabauth. A letter in upper
// case means the grantee may pass the privilege on, lower case means not, so both are accepted and
// the letter itself is returned in the last column.
const std::string kTablePrivileges = [] {
    const std::string from = "tessaran.systables t, tessaran.systabauth ta ";
    const std::string filter = " and t.owner like '%' and t.tabname like 'custview' ";
    struct Privilege {
        const char *name;
        int place;
        char upper, lower;
    };
    // Place 3 is left out because it holds no table privilege: it is the * that marks grants on
    // single columns, as in s-*-----. The places must agree with the layout seen in SU-IDXAR.
    const Privilege privileges[] = {{"SELECT", 1, 'S', 's'}, {"UPDATE", 2, 'U', 'u'}, {"INSERT", 4, 'I', 'i'},
                                    {"DELETE", 5, 'D', 'd'}, {"INDEX", 6, 'X', 'x'},  {"ALTER", 7, 'A', 'a'},
                                    {"REFERENCES", 8, 'R', 'r'}};
    std::string text;
    for (const Privilege &p : privileges) {
        const std::string at = "ta.tabauth[" + std::to_string(p.place) + "," + std::to_string(p.place) + "]";
        text += std::string(text.empty() ? "select" : " union select") + " 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, '" + p.name + "', " + at + " from " + from +
                " where t.tabid = ta.tabid and (" + at + "='" + p.upper + "' or " + at + "='" + p.lower + "')" + filter;
    }
    return text + " order by 1, 2, 3, 6 ";
}();

// Column privileges of orders' columns named with a pattern (the column grants, the table grants not
// overridden by a column grant, and the table INSERT grants).
const std::string kColumnPrivileges = [] {
    const std::string filter = " and t.tabname='orders' and c.colname like 'ship\\_%'";
    std::string text;
    // The column and table positions are kept apart because the two strings are laid out
    // differently: REFERENCES is third in colauth but eighth in tabauth. They are held as ready
    // subscripts, start and end.
    struct Privilege {
        const char *name;
        std::string col, tab;
        char upper, lower;
    };
    const Privilege privileges[] = {{"SELECT", "1,1", "1,1", 'S', 's'}, {"UPDATE", "2,2", "2,2", 'U', 'u'},
                                    {"REFERENCES", "3,3", "8,8", 'R', 'r'}};
    for (const Privilege &p : privileges) {
        const std::string ca = "ca.colauth[" + p.col + "]", ta = "ta.tabauth[" + p.tab + "]",
                          sca = "sca.colauth[" + p.col + "]";
        // First half of each pair: grants recorded for the column itself, joined on both tabid and
        // colno.
        text += std::string(text.empty() ? "select" : " union select") + " 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'" + p.name + "'," + ca +
                " from tessaran.systables t,tessaran.syscolumns c,tessaran.syscolauth ca where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (" +
                ca + "='" + p.upper + "' or " + ca + "='" + p.lower + "')" + filter;
        // Second half: a table grant is spread over the table's columns, except where a column
        // grant of the same privilege exists. The exception does not compare grantees, so bob's
        // column grant of UPDATE on ship_date also hides carol's table grant there. She is still
        // listed for ship_charge, ship_instruct and ship_weight.
        text += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'" + std::string(p.name) + "'," + ta +
                " from tessaran.systables t,tessaran.systabauth ta,tessaran.syscolumns c where t.tabid=ta.tabid and t.tabid=c.tabid and (" +
                ta + "='" + p.upper + "' or " + ta + "='" + p.lower + "') and not exists (select 1 from tessaran.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and (" +
                sca + "='" + p.upper + "' or " + sca + "='" + p.lower + "'))" + filter;
    }
    // INSERT is read from the table grants alone, as colauth holds just select, update and
    // references, so there is no exception to test.
    text += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] from "
            "tessaran.systables t,tessaran.syscolumns c,tessaran.systabauth ta where t.tabid=c.tabid and "
            "t.tabid=c.tabid and t.tabid=ta.tabid and (ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i') " + filter;
    return text + " order by 1,2,3,4,5,6";
}();

// All the output is constant; systables merely decides whether there is a row, which requires a
// base table of that name. The padded literals lose their trailing blanks in cell, hence ROWID and
// INTEGER in the expected row.
const std::string kSpecialColumns = " select 1, 'ROWID       ', 4, 'INTEGER   ', 10, 4, 0, 2 from tessaran.systables t "
                                    "where t.tabtype = 'T'  and t.tabname like 'state' ";

// Uses the same path from constraint to index to column as the primary key query. The first column
// is the constant 2, so the order by does not separate the two rows of stock; the expected order
// is the one the engine gives the union.
const std::string kSpecialKeyColumns = unionOfParts(16, [](const std::string &n) {
    return format("SELECT 2, c.colname, c.coltype, 'T', c.colno, c.collength, 0, 1 FROM %stessaran.systables t, %stessaran.sysconstraints k, %stessaran.sysindexes i, tessaran.syscolumns c WHERE k.tabid=t.tabid and k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid = i.tabid and c.colno = ABS(i.part%d)",
                  {"", "", "", n}) + " and t.tabname like 'stock' ";
}) + " order by 1";

// The demonstration schema declares no fragments, synonyms or procedures. This query and the next
// four check that those tables can be queried and answer with a zero count or no rows, not an
// error.
const std::string kFragments = "select count(*) from tessaran.systables t, tessaran.sysfragments f where t.tabid = "
                               "f.tabid and f.fragtype = 'T' and t.tabname like 'stock'";
const std::string kSynonymCount = "select count(*) from tessaran.syssyntable t,  tessaran.systables c where c.tabid = "
                                  "t.tabid and c.tabname like '%'";
const std::string kSynonyms = "select t.servername, t.dbname, t.owner, t.tabname, t.btabid from "
                              "tessaran.syssyntable t,  tessaran.systables c where c.tabid = t.tabid and c.tabname like 'cust%'";
const std::string kProcedures = "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from tessaran.sysprocedures p "
                                " where p.owner like '%'  and  p.procname like '%'  order by 1, 2, 3 ";
const std::string kProcedureColumns =
    "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from tessaran.sysprocedures p, "
    "tessaran.sysprocbody b where p.procid=b.procid and b.datakey='T' and b.seqno=1 and p.procname like '%'  order by 1,2,3";
// Nothing joins i to t, so the condition on t.tabname does not restrict the indexes; part2 <> 0 is
// the one test applied to them.
const std::string kForeignKeyProbe = "SELECT i.idxname FROM tessaran.systables t, tessaran.sysindexes i             "
                                     "WHERE ( t.tabname = 'items' OR t.tabname = '' ) AND i.part2 <> 0 ";

// Turns a value into text that can be compared exactly. Null becomes the word NULL, which keeps it
// apart from an empty or blank string. Trailing blanks are dropped so that padded character
// columns need no padding in the expected rows; leading blanks stay, as in the index name "
// 100_14".
std::string cell(const Value &v)
{
    switch (v.kind) {
    case ValueKind::Null:
        return "NULL";
    case ValueKind::Integer:
        return std::to_string(v.integer);
    default: {
        std::string text = v.text;
        // For text that is all blanks or empty the search returns npos, and adding 1 wraps it to
        // 0, so the whole string is erased. A ' ' in a query therefore shows as nothing between
        // two bars.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    }
}

// Gives each test a fresh setup of the demonstration schema plus one index, zip_ix, which belongs
// to no constraint. Tests may change the schema freely, since SetUp runs again for the next one.
class CatalogQueriesTest : public EngineTest {
protected:
    // The order matters: the base fixture comes first, the database must exist before the schema
    // statements run in it, and customer must exist before it can be indexed.
    void SetUp() override
    {
        EngineTest::SetUp();
        run(" create database dodaza_vuzo");
        for (std::string_view statement : kSchema)
            run(std::string(statement));
        // Not unique and on one column, which gives the tests a type D entry in the statistics and
        // an index the second-part probe must leave out.
        run(" create index zip_ix on customer ( zipcode )");
    }

    // Every row, its cells joined by '|'.
    std::vector<std::string> rowsOf(const std::string &text)
    {
        std::vector<std::string> out;
        for (const auto &row : query(text)) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i)
                line.append(i > 0 ? "|" : "").append(cell(row[i]));
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(CatalogQueriesTest, DriverCatalogTextsAnswerTheSchema)
{
    // These grants give the column privilege query something to distinguish: bob's are on single
    // columns and show in lower case, carol's is on the whole table with grant option and shows as
    // U.
    run("grant select ( ship_date , ship_charge ) , update ( ship_date ) on orders to bob");
    run("grant update on orders to carol with grant option");
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> rows;
    };
    // Rows are compared in order as well as in content, so these cases also check each query's
    // order by. An empty list means the query must succeed and return nothing.
    const std::vector<Case> cases = {
        {"tables with an escaped pattern and types", kTablesFiltered,
         {"2|alice|cust_calls|TABLE|2"}},
        {"table types", kTableTypes, {"4|4|4|SYNONYM|4", "1|1|1|SYSTEM TABLE|1", "2|2|2|TABLE|2", "3|3|3|VIEW|3"}},
        {"owners", kOwners, {"1|alice|1|1|1", "1|tessaran|1|1|1"}},
        {"columns with defaults", kColumns,
         {"Q|alice|cust_calls|customer_num|258|T|1|4|9|10|11|R|NULL|14|15|16|1|18|0",
          "Q|alice|cust_calls|call_dtime|266|T|2|3080|9|10|11|R|NULL|14|15|16|2|18|0",
          "Q|alice|cust_calls|user_id|0|T|3|18|9|10|11|R|NULL|14|15|16|3|18|0",
          "Q|alice|cust_calls|call_code|0|T|4|1|9|10|11|R|NULL|14|15|16|4|18|0",
          "Q|alice|cust_calls|call_descr|0|T|5|240|9|10|11|R|NULL|14|15|16|5|18|0",
          "Q|alice|cust_calls|res_dtime|10|T|6|3080|9|10|11|R|NULL|14|15|16|6|18|0",
          "Q|alice|cust_calls|res_descr|0|T|7|240|9|10|11|R|NULL|14|15|16|7|18|0"}},
        {"statistics", kStatistics,
         {"Q|alice|customer|Z|||S|0||0|||F", "Q|alice|customer|U|alice| 100_14||1|customer_num|1|||F",
          "Q|alice|customer|D|alice|zip_ix||1|zipcode|9|||F"}},
        {"primary key of two columns", kPrimaryKeys,
         {"Q|alice|items|item_num|1|u104_2", "Q|alice|items|order_num|2|u104_2"}},
        {"foreign keys referring to customer", foreignKeys(2, " and pt.tabname='customer' ", " order by 5,6,7,9 "),
         {"Q|alice|customer|customer_num|Q|alice|cust_calls|customer_num|1|R|R|r107_2|u100_1",
          "Q|alice|customer|customer_num|Q|alice|orders|customer_num|1|R|R|r101_2|u100_1"}},
        {"foreign keys of items", foreignKeys(2, " and ft.tabname='items' ", " order by 1,2,3,9 "),
         {"Q|alice|orders|order_num|Q|alice|items|order_num|1|R|R|r104_3|u101_1",
          "Q|alice|stock|stock_num|Q|alice|items|stock_num|1|R|R|r104_4|u103_1",
          "Q|alice|stock|manu_code|Q|alice|items|manu_code|2|R|R|r104_4|u103_1"}},
        {"table privileges of a view", kTablePrivileges,
         {"Q|alice|custview|alice|public|DELETE|d", "Q|alice|custview|alice|public|INSERT|i",
          "Q|alice|custview|alice|public|SELECT|s", "Q|alice|custview|alice|public|UPDATE|u"}},
        {"column privileges", kColumnPrivileges,
         {"Q|alice|orders|ship_charge|alice|bob|SELECT|s", "Q|alice|orders|ship_charge|alice|carol|UPDATE|U",
          "Q|alice|orders|ship_date|alice|bob|SELECT|s", "Q|alice|orders|ship_date|alice|bob|UPDATE|u",
          "Q|alice|orders|ship_instruct|alice|carol|UPDATE|U",
          "Q|alice|orders|ship_weight|alice|carol|UPDATE|U"}},
        {"row identifier", kSpecialColumns, {"1|ROWID|4|INTEGER|10|4|0|2"}},
        {"primary key as special columns", kSpecialKeyColumns,
         {"2|manu_code|256|T|2|3|0|1", "2|stock_num|257|T|1|2|0|1"}},
        {"fragments", kFragments, {"0"}},
        {"synonym count", kSynonymCount, {"0"}},
        {"synonyms", kSynonyms, {}},
        {"procedures", kProcedures, {}},
        {"procedure columns", kProcedureColumns, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowsOf(c.text), c.rows) << c.what << ": " << c.text;
    // The probe of the foreign-key function finds every index with a second part, of any table.
    const std::vector<std::string> probed = rowsOf(kForeignKeyProbe);
    // The index name is looked up through the constraint so that the test does not depend on how
    // the engine names the index behind a key.
    const std::vector<std::string> itemsKey = rowsOf("select idxname from sysconstraints where constrname = 'u104_2'");
    // Stops the test here if the lookup fails, because itemsKey[0] is read next.
    ASSERT_EQ(itemsKey.size(), 1u);
    EXPECT_NE(std::find(probed.begin(), probed.end(), itemsKey[0]), probed.end());
    // The index has a single column, so its part2 is 0 and the probe passes over it.
    EXPECT_EQ(std::find(probed.begin(), probed.end(), "zip_ix"), probed.end());
}

TEST_F(CatalogQueriesTest, TableListHoldsTheSchemaAndTheSystemTables)
{
    // Holds every row not recognised as a system table. A catalog table with the wrong owner or an
    // unexpected name lands here and makes the comparison below fail, besides lowering the count.
    std::vector<std::string> user;
    int system = 0;
    for (const std::string &row : rowsOf(kTablesAll))
        if (row.rfind("1|tessaran|sys", 0) == 0 || row.rfind("1|tessaran|tsn_", 0) == 0)
            ++system;
        else
            user.push_back(row);
    EXPECT_EQ(system, 14);
    EXPECT_EQ(user, (std::vector<std::string>{
                        "2|alice|call_type|TABLE|2", "2|alice|cust_calls|TABLE|2", "2|alice|customer|TABLE|2",
                        "2|alice|items|TABLE|2", "2|alice|manufact|TABLE|2", "2|alice|orders|TABLE|2",
                        "2|alice|state|TABLE|2", "2|alice|stock|TABLE|2", "3|alice|custview|VIEW|3",
                        "3|alice|someorders|VIEW|3"}));
}

// Follows one table from creation to removal. The steps depend on each other, and the helper
// queries are repeated after each change to see that the catalog follows.
TEST_F(CatalogQueriesTest, SchemaChangesKeepTheCatalogInStep)
{
    // The columns are numbered in this order: id 1, name 2, price 3, made 4, who 5, code 6. The
    // expected rows below refer to them by these numbers.
    run("create table gadget ( id serial , name char ( 10 ) default 'none' , price decimal ( 8 , 2 ) default 1.5 ,"
        " made date default today , who char ( 8 ) default user , code char ( 3 ) , unique ( name ) ,"
        " foreign key ( code ) references manufact on delete cascade )");
    // A literal default is type L and keeps its text; today and user are types T and U with a null
    // default, as their value is known when a row is inserted. Columns without a default, id and
    // code, have no row.
    EXPECT_EQ(rowsOf("select colno, type, d.default from sysdefaults d, systables t where t.tabid = d.tabid "
                     "and t.tabname = 'gadget' order by colno"),
              (std::vector<std::string>{"2|L|none", "3|L|1.5", "4|T|NULL", "5|U|NULL"}));
    // Both constraints get an index: the foreign key on code one that allows duplicates (D, part
    // 6), the unique constraint on name a unique one (U, part 2). The second part is 0 in both.
    EXPECT_EQ(rowsOf("select k.constrtype, i.idxtype, i.part1, i.part2 from sysconstraints k, sysindexes i, systables t "
                     "where t.tabname = 'gadget' and k.tabid = t.tabid and i.idxname = k.idxname order by 1"),
              (std::vector<std::string>{"R|D|6|0", "U|U|2|0"}));
    // Starts from the gadget constraint and goes through primary to the constraint it refers to,
    // while ptabid must name that table directly. C is the cascade rule; the keys of the
    // demonstration schema show R.
    EXPECT_EQ(rowsOf("select r.delrule, p.constrtype, pt.tabname from sysreferences r, sysconstraints k, "
                     "sysconstraints p, systables pt, systables t where t.tabname = 'gadget' and k.tabid = t.tabid "
                     "and r.constrid = k.constrid and p.constrid = r.primary and pt.tabid = r.ptabid"),
              (std::vector<std::string>{"C|P|manufact"}));

    run("create unique index gadget_ix on gadget ( price desc , id )");
    // The descending price is stored as -3, the ascending id as 1, and the first unused part as 0.
    EXPECT_EQ(rowsOf("select idxtype, part1, part2, part3 from sysindexes where idxname = 'gadget_ix'"),
              (std::vector<std::string>{"U|-3|1|0"}));
    run("drop index gadget_ix");
    EXPECT_TRUE(rowsOf("select idxname from sysindexes where idxname = 'gadget_ix'").empty());

    const std::string grants = "select grantee, grantor, tabauth from systabauth a, systables t "
                               "where t.tabid = a.tabid and t.tabname = 'gadget' order by 1";
    const std::string columnGrants = "select grantee, colno, colauth from syscolauth a, systables t "
                                     "where t.tabid = a.tabid and t.tabname = 'gadget' order by 1, 2";
    struct Step {
        const char *statement;
        std::vector<std::string> tableRows, columnRows;
    };
    // Each step starts from the state the one before it left. Revoked letters turn into dashes, so
    // SU-IDXAR without update and index is S--ID-AR. Column references put * in place 3 and add a
    // --r row for columns 2 and 6; revoking references on the table clears both. A grantee with
    // nothing left loses the row altogether.
    const std::vector<Step> steps = {
        {"grant all on gadget to bob with grant option", {"bob|alice|SU-IDXAR"}, {}},
        {"grant select , references ( name , code ) on gadget to public as carol",
         {"bob|alice|SU-IDXAR", "public|carol|s-*-----"}, {"public|2|--r", "public|6|--r"}},
        {"revoke update , index on gadget from bob", {"bob|alice|S--ID-AR", "public|carol|s-*-----"},
         {"public|2|--r", "public|6|--r"}},
        {"revoke references on gadget from public", {"bob|alice|S--ID-AR", "public|carol|s-------"}, {}},
        {"revoke all on gadget from bob , public", {}, {}},
    };
    for (const Step &step : steps) {
        run(step.statement);
        EXPECT_EQ(rowsOf(grants), step.tableRows) << step.statement;
        EXPECT_EQ(rowsOf(columnGrants), step.columnRows) << step.statement;
    }
    // An unknown column and an unknown table are told apart by their error codes.
    EXPECT_EQ(errorOf("grant select ( nosuch ) on gadget to bob"), -217);
    EXPECT_EQ(errorOf("grant select on nosuch to bob"), -206);

    // Leaves a grant in place so that dropping the table has a privilege row to clear as well.
    run("grant select on gadget to bob");
    run("drop table gadget");
    // Looks for rows whose table is gone, in any table of the catalog that is keyed by tabid, so
    // it would also notice leftovers from tables other than gadget.
    for (const char *table : {"sysindexes", "sysdefaults", "systabauth", "syscolauth", "syscolumns"})
        EXPECT_EQ(rowsOf(std::string("select count(*) from ") + table + " where tabid not in (select tabid from systables)"),
                  std::vector<std::string>{"0"})
            << table;
    // References are checked through constrid, since a row here belongs to a constraint and not
    // directly to a table.
    EXPECT_EQ(rowsOf("select count(*) from sysreferences where constrid not in (select constrid from sysconstraints)"),
              std::vector<std::string>{"0"});
}

TEST_F(CatalogQueriesTest, QualifiersAndOldFormsOutsideTheCatalog)
{
    struct Case {
        const char *text;
        int error;
    };
    // The current database may be named, with or without a server, but another database's table is
    // not found. A substring must start at 1 or later and not end before it starts. A group of
    // tables inside outer, or outer written after the where clause, is a syntax error.
    const Case cases[] = {
        {"select tabname from dodaza_vuzo:tessaran.systables where tabid = 1", 0},
        {"select tabname from dodaza_vuzo@anyserver:systables where tabid = 1", 0},
        {"select tabname from otherdb:tessaran.systables", -206},
        {"select tabname[1,3] from systables where tabname[0,2] = 'sy'", -201},
        {"select tabname[3,1] from systables", -201},
        {"select c.fname from customer c, outer ( orders o, items i ) where c.customer_num = o.customer_num", -201},
        {"select c.fname from customer c where c.fname = 'a', outer orders o", -201},
    };
    for (const Case &c : cases)
        EXPECT_EQ(executeWith(c.text, {}).code, c.error) << c.text;
    // The first customer gets number 101, which the order below relies on. The name holds a quote,
    // written doubled, to test patterns with one.
    run("insert into customer ( fname , lname ) values ( 'Ann' , 'O''Hara' )");
    run("insert into customer ( fname , lname ) values ( 'Bo' , 'Lee' )");
    run("insert into orders ( order_date , customer_num ) values ( today , 101 )");
    // Bo has no order, so the outer table supplies null. Getting Bo|NULL and not Bo|1001 shows
    // that the join condition still applies to Bo, although the or would otherwise let him pair
    // with Ann's order.
    EXPECT_EQ(rowsOf("select c.fname[1,2], o.order_num from customer c, outer orders o "
                     "where c.customer_num = o.customer_num and c.lname like '%''%' or c.fname = 'Bo' order by 1"),
              (std::vector<std::string>{"An|1001", "Bo|NULL"}));
    // The escaped underscore needs a real one after B, so Bo does not match, while the plain
    // underscore in the second pattern stands for the a of O'Hara.
    EXPECT_EQ(rowsOf("select fname from customer where fname like 'B\\_' or lname like 'O''H_r%' order by 1"),
              (std::vector<std::string>{"Ann"}));
    // A pattern joined with || is escaped as a whole (an unescaped "_" would let "Lee" match).
    EXPECT_EQ(rowsOf("select fname from customer where fname like 'A' || '%' or lname like '%' || 'e\\_' || '%' order by 1"),
              (std::vector<std::string>{"Ann"}));
}

TEST_F(CatalogQueriesTest, FileWithoutTheLaterTablesGetsThemWhenOpened)
{
    // The session must let go of the file before it is altered directly through SQLite.
    ASSERT_EQ(session_->closeDatabase().code, 0);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath("dodaza_vuzo").c_str(), &db), SQLITE_OK);
        // Takes the file back to five catalog tables: the nine with tabid 6 to 14 go, along with
        // their descriptions and the columns nrows, npused and extended_id. The triggers are
        // dropped first because SQLite refuses to drop a column a trigger refers to. Table 1 also
        // gets a wrong owner and a lower column count, which opening has to put right.
        const char *older =
            "DROP TRIGGER IF EXISTS tsn_check_insert_syscolumns; DROP TRIGGER IF EXISTS tsn_check_update_syscolumns;"
            "DROP TRIGGER IF EXISTS tsn_check_insert_systables; DROP TRIGGER IF EXISTS tsn_check_update_systables;"
            "DROP TABLE sysindexes; DROP TABLE sysreferences; DROP TABLE sysdefaults; DROP TABLE systabauth;"
            "DROP TABLE syscolauth; DROP TABLE syssyntable; DROP TABLE sysfragments; DROP TABLE sysprocedures;"
            "DROP TABLE sysprocbody; DELETE FROM syscolumns WHERE tabid BETWEEN 6 AND 14 OR colname IN"
            " ('nrows', 'npused', 'extended_id'); DELETE FROM systables WHERE tabid BETWEEN 6 AND 14;"
            "ALTER TABLE syscolumns DROP COLUMN extended_id; ALTER TABLE systables DROP COLUMN nrows;"
            "ALTER TABLE systables DROP COLUMN npused; UPDATE systables SET owner = 'alice', ncols = ncols - 2"
            " WHERE tabid = 1; UPDATE syscolumns SET colno = colno WHERE 0;";
        char *message = nullptr;
        const int rc = sqlite3_exec(db, older, nullptr, nullptr, &message);
        // The message is copied before it is freed, and the result is asserted only after the
        // connection is closed, because a failed assertion leaves the function at once.
        const std::string text = message != nullptr ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }
    run("database dodaza_vuzo");
    // This query needs sysindexes, so the table must come back filled with the indexes that
    // already exist in the file, not just empty.
    EXPECT_EQ(rowsOf(kPrimaryKeys), (std::vector<std::string>{"Q|alice|items|item_num|1|u104_2",
                                                              "Q|alice|items|order_num|2|u104_2"}));
    // Counting by owner covers both changes: the nine tables are described again and table 1
    // belongs to tessaran once more.
    EXPECT_EQ(rowsOf("select count(*) from systables where tabid < 99 and owner = 'tessaran'"),
              std::vector<std::string>{"14"});
    EXPECT_EQ(rowsOf("select colname from syscolumns where tabid = 2 and colno = 6"),
              std::vector<std::string>{"extended_id"});
    // An index made by a user statement must be recovered too, although the catalog's record of it
    // went with the dropped table.
    EXPECT_EQ(rowsOf("select idxname from sysindexes where idxname = 'zip_ix'"), std::vector<std::string>{"zip_ix"});
}

} // namespace
} // namespace tsn::engine::testing
