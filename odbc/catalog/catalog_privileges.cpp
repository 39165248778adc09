// SQLTablePrivileges (one select per table privilege over the table grants) and SQLColumnPrivileges
// (column grants, table grants that no column grant of the same privilege overrides, and table INSERT
// grants).
#include <sqlext.h>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

// The two halves of a select, split where the from list goes, because that list needs the
// qualifier known only at the call.
struct TablePrivilege {
    // Each entry but the first brings its own "union", so the array's first entry has to stay
    // first.
    const char *head;
    // Ends inside the where clause, so that filter can follow with " and ...". The two letter
    // tests need their parentheses, or the "or" would escape the join and the filter.
    const char *where;
};

// Each privilege has a fixed position in tabauth, and a letter there in either case means that it
// is granted. The stored letter is also selected as the last column, so its case reaches
// hook::grantable.
constexpr TablePrivilege kTableGrants[] = {
    {"select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'SELECT', ta.tabauth[1,1] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[1,1]='S' or ta.tabauth[1,1]='s')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'UPDATE', ta.tabauth[2,2] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[2,2]='U' or ta.tabauth[2,2]='u')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'INSERT', ta.tabauth[4,4] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'DELETE', ta.tabauth[5,5] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[5,5]='D' or ta.tabauth[5,5]='d')"},
    {"union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'INDEX', ta.tabauth[6,6] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[6,6]='X' or ta.tabauth[6,6]='x')"},
    {"union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'ALTER', ta.tabauth[7,7] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[7,7]='A' or ta.tabauth[7,7]='a')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'REFERENCES', ta.tabauth[8,8] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[8,8]='R' or ta.tabauth[8,8]='r')"},
};

// A column privilege: granted on the column (colauth position), or on the table (tabauth position)
// without a column grant of the same privilege.
struct ColumnPrivilege {
    // Doubles as the PRIVILEGE value in both selects built from the entry.
    const char *name;
    // Substring of syscolauth.colauth that holds this privilege's letter.
    const char *column_at;   // "[1,1]"
    // Substring of systabauth.tabauth for the same privilege. The two layouts differ: REFERENCES
    // is at 3 in colauth but at 8 in tabauth.
    const char *table_at;
    char upper, lower;
};

// INSERT is absent because it is read from table grants only; columnPrivileges adds its select
// after the loop.
constexpr ColumnPrivilege kColumnGrants[] = {
    {"SELECT", "[1,1]", "[1,1]", 'S', 's'},
    {"UPDATE", "[2,2]", "[2,2]", 'U', 'u'},
    {"REFERENCES", "[3,3]", "[8,8]", 'R', 'r'},
};

// For "ca.colauth[1,1]", 'S' and 's' this gives (ca.colauth[1,1]='S' or ca.colauth[1,1]='s'). The
// parentheses keep the "or" together when the text is joined to other conditions with "and".
std::string letterTest(const std::string &column, char upper, char lower)
{
    return "(" + column + "='" + upper + "' or " + column + "='" + lower + "')";
}

}  // namespace

// Joins one select per entry of kTableGrants, so a grant row with several letters set yields one
// result row for each privilege.
int16_t tablePrivileges(Call &call)
{
    const Copied &schema = call.copied[1], &table = call.copied[2];
    Result result;
    if (int16_t rc = beginResult(call, kTablePrivileges, false, result); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    const bool exact = exactNames(call);
    std::string filter;
    if (schema.given)
        filter += comparison("t.owner", exact, ownerValue(schema.text));
    if (table.given)
        filter += comparison("t.tabname", exact, nameValue(call.dbc, table.text));
    std::string query;
    // Only the from list goes through format. The filter must stay outside: a LIKE pattern such as
    // '%sales%' contains "%s", which format would replace by an argument.
    for (const TablePrivilege &p : kTableGrants)
        query += p.head + format("%stessaran.systables t, %stessaran.systabauth ta ", {q, q}) + p.where + filter;
    // Catalog, owner, table and privilege, by position in the select list.
    query += " order by 1, 2, 3, 6 ";

    const bool odbc3 = call.odbc3;
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"TABLE_NAME", ColType::Varchar, 128, true, nullptr},
        {"GRANTOR", ColType::Varchar, 128, true, nullptr},
        {"GRANTEE", ColType::Varchar, 128, true, nullptr},
        {"PRIVILEGE", ColType::Varchar, 128, true, nullptr},
        {"IS_GRANTABLE", ColType::Varchar, 3, true, hook::grantable},
    };
    return runCatalogQuery(call, std::move(result), query);
}

// Gives each privilege of kColumnGrants two selects, one over column grants and one over table
// grants spread over the table's columns, then adds INSERT. Every select has to use the aliases t
// and c, because the shared filter names them.
int16_t columnPrivileges(Call &call)
{
    const Copied &schema = call.copied[1], &table = call.copied[2],
                 &column = call.copied[3];
    Result result;
    if (int16_t rc = beginResult(call, kColumnPrivileges, false, result); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    std::string filter;
    if (schema.given)
        filter += " and t.owner='" + literal(ownerValue(schema.text)) + "'";
    // The table is compared in every call and by equality, whereas the column below may be a
    // pattern.
    filter += " and t.tabname='" + literal(nameValue(call.dbc, table.text)) + "'";
    if (column.given)
        filter += std::string(exactNames(call) ? " and c.colname = '" : " and c.colname like '") +
                  literal(nameValue(call.dbc, column.text)) + "'";

    std::string query;
    // An empty query marks the first select, the only one without "union".
    for (const ColumnPrivilege &p : kColumnGrants) {
        const std::string name = p.name;
        query += (query.empty() ? "select" : " union select") +
                 std::string(" 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'") + name + "',ca.colauth" +
                 p.column_at + " from " +
                 format("%stessaran.systables t,%stessaran.syscolumns c,%stessaran.syscolauth ca ", {q, q, q}) +
                 "where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and " +
                 letterTest(std::string("ca.colauth") + p.column_at, p.upper, p.lower) + filter;
        // Joining syscolumns turns one table grant into a row per column, and "not exists" removes
        // the columns that have a column grant of this privilege. With SELECT granted on a table
        // of columns a and b and also on column a, this select gives only b, and the one above
        // gives a.
        query += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'" + name + "',ta.tabauth" +
                 p.table_at + " from " +
                 format("%stessaran.systables t,%stessaran.systabauth ta,%stessaran.syscolumns c ", {q, q, q}) +
                 "where t.tabid=ta.tabid and t.tabid=c.tabid and " +
                 letterTest(std::string("ta.tabauth") + p.table_at, p.upper, p.lower) +
                 " and not exists (select 1 from " + q + "tessaran.syscolauth sca where t.tabid=sca.tabid and "
                 "sca.colno=c.colno and " + letterTest(std::string("sca.colauth") + p.column_at, p.upper, p.lower) +
                 ")" + filter;
    }
    // There is no "not exists" here, as no column grants of INSERT are read that could give the
    // same privilege.
    query += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] from " +
             format("%stessaran.systables t,%stessaran.syscolumns c,%stessaran.systabauth ta ", {q, q, q}) +
             "where t.tabid=c.tabid and t.tabid=c.tabid and t.tabid=ta.tabid and (ta.tabauth[4,4]='I' or "
             "ta.tabauth[4,4]='i') " + filter;
    query += " order by 1,2,3,4,5,6";

    const bool odbc3 = call.odbc3;
    // Matches the select list by position. The eighth value is the stored letter, which
    // hook::grantable receives for IS_GRANTABLE.
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"TABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"COLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {"GRANTOR", ColType::Varchar, 128, true, nullptr},
        {"GRANTEE", ColType::Varchar, 128, false, nullptr},
        {"PRIVILEGE", ColType::Varchar, 128, false, nullptr},
        {"IS_GRANTABLE", ColType::Varchar, 3, true, hook::grantable},
    };
    return runCatalogQuery(call, std::move(result), query);
}

}  // namespace odbc::catalog
