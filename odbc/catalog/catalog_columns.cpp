// SQLColumns: the columns of the matching tables, and of the tables that matching synonyms name, in this
// database or, for a remote synonym, in the database and on the server it names. Synonym chains across
// servers are followed until they end, return to a name already seen, or grow too long.
#include <sqlext.h>

#include <set>
#include <tuple>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

constexpr int kRemoteHops = 16;  // the longest chain of remote synonyms followed
constexpr size_t kNameBytes = 128;

// A synonym has one of two forms. With base_table set, it names a table of the catalog being
// searched and the four strings stay empty; with -1, the strings say where the table is. columns()
// builds a different union part for each form.
struct Synonym {
    int64_t base_table = -1;  // -1: a remote synonym
    std::string owner, table, database, server;
};

bool onOtherServer(const std::string &server)
{
    return !server.empty() && server.front() != ' ';
}

// NULL becomes an empty string. The cut to 128 bytes comes after the trailing blanks are gone, so
// padding does not use up the limit.
std::string trimmedName(const Value &v)
{
    std::string text = v.null ? std::string() : v.str();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.substr(0, kNameBytes);
}

// Follows a remote synonym to the table at the end of its chain.
void followRemote(Call &call, Synonym &s)
{
    std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
    for (int hop = 0; hop < kRemoteHops; ++hop) {
        // All four names form the key, so equal table names on different servers do not end the
        // walk. For a, b, a the third insert fails before another query is sent.
        if (!seen.insert({s.server, s.database, s.owner, s.table}).second)
            return;
        // Both names go into the query text as bare identifiers, not as quoted literals, so they
        // are checked before each lookup.
        if (!isDatabaseName(s.database) || !isDatabaseName(s.server))
            return;
        // The table name is appended after format() has run, so a percent sign in it is not read
        // as a placeholder.
        std::string query = format("select t.servername, t.dbname, t.owner, t.tabname, t.btabid from %s@%s:syssyntable t,"
                                   "  %s@%s:systables c where c.tabid = t.tabid and c.tabname",
                                   {s.database, s.server, s.database, s.server}) +
                            " = '" + literal(s.table) + "'";
        std::vector<std::vector<Value>> rows;
        // A remote lookup that fails leaves the entry as it stands.
        if (queryRows(call.stmt, call.word, query, 1, rows, OnFailure::GoOn) < 0 || rows.empty() ||
            rows[0].size() < 5)
            return;
        const std::vector<Value> &row = rows[0];
        s.base_table = row[4].null ? -1 : row[4].number();
        if (s.base_table != -1)
            return;
        s.server = trimmedName(row[0]);
        s.database = trimmedName(row[1]);
        s.owner = trimmedName(row[2]);
        s.table = trimmedName(row[3]);
    }
}

// The synonyms whose names match the pattern (empty: every synonym); remote ones are followed. Sets
// remote when one names a table of another database. A failed lookup gives no synonyms.
int16_t findSynonyms(Call &call, const Copied &catalogArg, const std::string &qualifier, const std::string &pattern,
                     std::vector<Synonym> &out, bool &remote)
{
    // The work takes two queries: a count, then the rows with that count as the limit for
    // queryRows. Only a malformed catalog name is reported to the caller; a failed lookup returns
    // 0 with out empty and remote false.
    out.clear();
    remote = false;
    const bool withCatalog = catalogArg.given && !catalogArg.empty();
    if (withCatalog && !isDatabaseName(catalogArg.text))
        return recordDriverError(call.stmt, kErrLength, call.word);
    // The templates differ in the colon: a catalog argument is a bare name and needs one added,
    // while the qualifier is empty or already ends in one, as qualifierOf builds it.
    const std::string from = withCatalog ? format("%s:tessaran.syssyntable t,  %s:tessaran.systables c",
                                                  {catalogArg.text, catalogArg.text})
                                         : format("%stessaran.syssyntable t,  %stessaran.systables c",
                                                  {qualifier, qualifier});
    const std::string where = " where c.tabid = t.tabid and c.tabname like '" +
                              (pattern.empty() ? std::string("%") : literal(pattern)) + "'";
    std::vector<std::vector<Value>> rows;
    if (queryRows(call.stmt, call.word, "select count(*) from " + from + where, 1, rows, OnFailure::GoOn) < 0 ||
        rows.empty() || rows[0].empty())
        return 0;
    const int64_t count = rows[0][0].number();
    if (count <= 0)
        return 0;
    if (queryRows(call.stmt, call.word,
                  "select t.servername, t.dbname, t.owner, t.tabname, t.btabid from " + from + where,
                  static_cast<size_t>(count), rows, OnFailure::GoOn) < 0)
        return 0;
    for (const std::vector<Value> &row : rows) {
        if (row.size() < 5)
            continue;
        Synonym s;
        // NULL and -1 both mean that this catalog holds no base table, so the place comes from the
        // four name columns.
        if (row[4].null || row[4].number() == -1) {
            remote = true;
            s.server = trimmedName(row[0]);
            s.database = trimmedName(row[1]);
            s.owner = trimmedName(row[2]);
            s.table = trimmedName(row[3]);
            if (onOtherServer(s.server)) {
                followRemote(call, s);
                // followRemote may leave a tabid that belongs to the other server's catalog. It
                // has no meaning here, so -1 is restored and columns() addresses the table by
                // name.
                s.base_table = -1;
            }
        } else {
            s.base_table = row[4].number();
        }
        out.push_back(std::move(s));
    }
    return 0;
}

}  // namespace

// Builds one UNION query: the matching tables, a part by tabid for a synonym with a local base
// table, and a part by name for a remote one. The parts must select the same number of items in
// the same order, because result.columns is matched to them by position. Constants such as 'Q',
// 'T' and 9 hold the places of values that hooks compute.
int16_t columns(Call &call)
{
    const Copied &catalogArg = call.copied[0], &schema = call.copied[1], &table = call.copied[2],
                 &column = call.copied[3];
    Result result;
    if (int16_t rc = beginResult(call, kColumns, false, result); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    const bool exact = call.metadata_id;
    std::string filter;
    filter += schema.given ? comparison("t.owner", exact, ownerValue(schema.text))
                           : std::string(" and t.owner like '%'");
    filter += table.given ? comparison("t.tabname", exact, nameValue(call.dbc, table.text))
                          : std::string(" and t.tabname like '%'");
    if (column.given)
        filter += comparison("c.colname", exact, nameValue(call.dbc, column.text));

    std::vector<Synonym> synonyms;
    bool remote = false;
    const std::string pattern = table.given ? nameValue(call.dbc, table.text) : std::string();
    // This has to run before the select lists are built, since remote decides whether extended_id
    // is in them.
    if (int16_t rc = findSynonyms(call, catalogArg, q, pattern, synonyms, remote); rc < 0)
        return rc;

    const bool newServer = call.dbc->server_version >= 900;
    // The choice is made once for the whole UNION. With a server of version 900 or later and no
    // remote synonym, an ODBC 3 call selects 12 + 6 + 1 = 19 items and an ODBC 2 call 12 + 1 = 13.
    const char *extension = "";
    if (call.odbc3)
        extension = newServer && !remote ? ",d.default,14,15,16,c.colno,18, c.extended_id " : ",d.default,14,15,16,c.colno,18 ";
    else if (newServer && !remote)
        extension = ", c.extended_id ";
    const std::string listT =
        std::string(" select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' ") +
        extension + " from ";
    const std::string listX =
        std::string(" select 'Q', x.owner, x.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' ") +
        extension + " from ";
    // OUTER keeps the columns that have no row in sysdefaults. The text ends in the qualifier, so
    // what follows must start with the owner and name of syscolumns.
    const std::string head = listT + q + "tessaran.systables t, " + "OUTER " + q + "tessaran.sysdefaults d, " + q;
    std::string query = head + "tessaran.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno" +
                        filter;
    for (const Synonym &s : synonyms) {
        if (s.base_table == -1)
            continue;
        query += " UNION ";
        // Here t is not joined to c: the rows of type S or P that pass the filter supply the owner
        // and table name, while c and d supply the columns and defaults of the base table.
        query += format("%s tessaran.syscolumns c where  t.tabtype in ('S','P') and  c.tabid =  %d and d.tabid = %d and "
                        "c.colno = d.colno",
                        {head, number(s.base_table), number(s.base_table)});
        query += filter;
    }
    for (const Synonym &s : synonyms) {
        // Database and server names are written into the text unquoted, so an entry whose names
        // fail the check adds no part. The server is checked only if it will be written.
        if (s.base_table != -1 || !isDatabaseName(s.database) || (onOtherServer(s.server) && !isDatabaseName(s.server)))
            continue;
        const std::string owner = literal(s.owner), name = literal(s.table), col = literal(column.text),
                          tab = literal(table.text);
        query += " UNION ";
        if (onOtherServer(s.server)) {
            // t, d and c are read on the other server; x is the systables on this side, whose
            // owner and name the result shows. The arguments must follow the placeholders: the
            // list, three pairs of database and server, the local qualifier, then the quoted
            // values.
            const std::string where = "%s%s@%s:tessaran.systables t, OUTER %s@%s:tessaran.sysdefaults d, "
                                      "%s@%s:tessaran.syscolumns c, %stessaran.systables x where t.tabid = c.tabid and "
                                      "d.tabid = t.tabid and c.colno = d.colno and t.owner = '%s' and t.tabname = '%s'";
            if (column.given)
                query += format(where + " and c.colname = '%s' and x.tabname like '%s'",
                                {listX, s.database, s.server, s.database, s.server, s.database, s.server, q, owner, name,
                                 col, tab});
            else
                query += format(where + " and x.tabname like '%s' ",
                                {listX, s.database, s.server, s.database, s.server, s.database, s.server, q, owner, name,
                                 tab});
        } else {
            const std::string where = "%s:tessaran.systables t, OUTER %s:tessaran.sysdefaults d, %s:tessaran.syscolumns c, "
                                      "%stessaran.systables x where t.tabid = c.tabid and d.tabid = t.tabid and "
                                      "c.colno = d.colno and t.owner = '%s' and t.tabname = '%s'";
            if (column.given)
                query += format("%s" + where + " and c.colname = '%s' and x.tabname like '%s'",
                                {listX, s.database, s.database, s.database, q, owner, name, col, tab});
            else
                query += format("%s " + where + " and x.tabname like '%s'",
                                {listX, s.database, s.database, s.database, q, owner, name, tab});
        }
    }
    // A UNION is ordered by item positions: here owner, table name, then column number, which is
    // the seventh item.
    query += " order by 1, 2, 3, 7 ";

    const bool odbc3 = call.odbc3;
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"TABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"COLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {"DATA_TYPE", ColType::Smallint, 0, false, hook::dataType},
        {"TYPE_NAME", ColType::Varchar, 128, false, hook::typeName},
        {odbc3 ? "COLUMN_SIZE" : "PRECISION", ColType::Integer, 0, true, hook::precision},
        {odbc3 ? "BUFFER_LENGTH" : "LENGTH", ColType::Integer, 0, true, hook::length},
        {odbc3 ? "DECIMAL_DIGITS" : "SCALE", ColType::Smallint, 0, true, hook::scale},
        {odbc3 ? "NUM_PREC_RADIX" : "RADIX", ColType::Smallint, 0, true, hook::radix},
        {"NULLABLE", ColType::Smallint, 0, false, hook::nullability},
        {"REMARKS", ColType::Varchar, 254, true, hook::null},
    };
    // ORDINAL_POSITION has no hook and is the 17th column, which is where c.colno stands after
    // d.default, 14, 15 and 16.
    if (odbc3) {
        result.columns.insert(result.columns.end(), {
            {"COLUMN_DEF", ColType::Varchar, 254, true, hook::columnDefault},
            {"SQL_DATA_TYPE", ColType::Smallint, 0, false, hook::verboseType},
            {"SQL_DATETIME_SUB", ColType::Smallint, 0, true, hook::datetimeSub},
            {"CHAR_OCTET_LENGTH", ColType::Integer, 0, true, hook::charOctetLength},
            {"ORDINAL_POSITION", ColType::Smallint, 0, false, nullptr},
            {"IS_NULLABLE", ColType::Varchar, 254, true, hook::isNullable},
        });
    }
    // This condition must stay the same as the one that put c.extended_id into the select list, or
    // descriptions and rows no longer match.
    if (newServer && !remote)
        result.columns.push_back({"EXTENDED_ID", ColType::Integer, 0, true, nullptr});
    return runCatalogQuery(call, std::move(result), query);
}

}  // namespace odbc::catalog
