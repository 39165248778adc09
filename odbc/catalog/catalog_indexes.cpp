// SQLStatistics (the table's statistics row and its indexes, one union part per index part) and
// SQLSpecialColumns (the row identifier, or the primary key's columns of a table fragmented by table).
#include <sqlext.h>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

// The number of index parts read, and so the number of union branches built from them.
constexpr int kFullServerParts = 16, kOtherServerParts = 8;
constexpr int kFragmentCheckVersion = 700;

// The filter of both functions after their own conditions: owner and table.
std::string ownerAndTable(const Call &call, const Copied &schema, const Copied &table)
{
    // An exact comparison needs both metadata_id and ODBC 3 here; an argument that was not given
    // adds no condition.
    const bool exact = exactNames(call);
    std::string filter;
    if (schema.given)
        filter += comparison("t.owner", exact, ownerValue(schema.text));
    if (table.given)
        filter += comparison("t.tabname", exact, nameValue(call.dbc, table.text));
    return filter;
}

// How many fragments by table the table has: 0 or the failing result.
int16_t tableFragments(Call &call, const std::string &q, const Copied &schema, const std::string &table, int64_t &count)
{
    std::string query = format("select count(*) from %stessaran.systables t, %stessaran.sysfragments f where t.tabid = "
                               "f.tabid and f.fragtype = 'T' and t.tabname like '",
                               {q, q}) +
                        literal(table) + "'";
    if (schema.given)
        query += " and t.owner like '" + literal(schema.text) + "'";
    std::vector<std::vector<Value>> rows;
    // On failure count keeps the caller's value, and the code ends specialColumns.
    if (int16_t rc = queryRows(call.stmt, call.word, query, 1, rows); rc < 0)
        return rc;
    count = rows.empty() || rows[0].empty() ? 0 : rows[0][0].number();
    return 0;
}

}  // namespace

// One select gives the statistics row, and branch n of the UNION gives part n of the indexes, so
// an index on two columns has its rows in branches 1 and 2. The items line up by position with
// result.columns; in the statistics row, blanks, zeros and 'Z' fill the places that describe an
// index.
int16_t statistics(Call &call)
{
    const Copied &schema = call.copied[1], &table = call.copied[2];
    const bool full = call.dbc->full_server != 0;
    Result result;
    if (int16_t rc = beginResult(call, kStatistics, true, result); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    // An empty table name gives an empty result with its columns described, not an error.
    std::string filter = table.empty() ? " and 1 = 0 " : "";
    filter += ownerAndTable(call, schema, table);
    // The condition 1 = 1 is there because filter starts with the word and. The filter is appended
    // outside format(), so percent signs of a pattern are not taken for placeholders.
    std::string query =
        format(full ? " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, t.nrows, t.npused, 'F' "
                      "from %stessaran.systables t where 1 = 1 "
                    : " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, ' ', ' ', 'F' from "
                      "%stessaran.systables t where 1 = 1 ",
               {q}) +
        filter;
    // This is added after the first select is complete: that one does not read sysindexes, so
    // i.idxtype would be unknown there. The statistics row therefore comes back for unique-only
    // calls too.
    if (call.options[0] == SQL_INDEX_UNIQUE)
        filter += " and i.idxtype = 'U' ";
    const int parts = full ? kFullServerParts : kOtherServerParts;
    for (int n = 1; n <= parts; ++n) {
        const std::string p = number(n);
        // The number n serves three times: as the sequence number, as the part whose sign gives
        // the direction and, through ABS, to find the column. With i.part2 = -5 the row has
        // sequence 2, column number 5 and direction D.
        query += format(full ? " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, "
                               "c.colname, i.part%d, i.nunique, i.leaves, 'F' from %stessaran.systables t, "
                               "%stessaran.sysindexes i, %stessaran.syscolumns c where t.tabid = i.tabid and c.tabid = "
                               "i.tabid and c.colno = ABS(i.part%d) "
                             : " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, "
                               "c.colname, i.part%d, ' ', ' ', 'F' from %stessaran.systables t, %stessaran.sysindexes i, "
                               "%stessaran.syscolumns c where t.tabid = i.tabid and c.tabid = i.tabid and c.colno = "
                               "ABS(i.part%d) ",
                        {p, p, q, q, q, p}) +
                 filter;
    }
    // Descending order on the type code puts Z, the statistics row, first, then U, then D, so
    // unique indexes precede the others. Clustering, owner, index name and part number order the
    // rest.
    query += " order by 4 desc, 7, 5, 6, 8 ";

    const bool odbc3 = call.odbc3;
    // When full_server is 0 the query selects blanks for these two columns, and hook::null gives
    // NULL in their place.
    const Hook measured = full ? nullptr : hook::null;
    // INDEX_QUALIFIER is NULL although i.owner is selected; the owner serves the ordering.
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"TABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"NON_UNIQUE", ColType::Smallint, 0, true, hook::uniqueType},
        {"INDEX_QUALIFIER", ColType::Varchar, 128, true, hook::null},
        {"INDEX_NAME", ColType::Varchar, 128, true, hook::nullOnBlankTrimmed},
        {"TYPE", ColType::Smallint, 0, false, hook::indexType},
        {odbc3 ? "ORDINAL_POSITION" : "SEQ_IN_INDEX", ColType::Smallint, 0, true, hook::columnSequence},
        {"COLUMN_NAME", ColType::Varchar, 128, true, hook::nullOnBlank},
        {odbc3 ? "ASC_OR_DESC" : "COLLATION", ColType::Char, 1, true, hook::collation},
        {"CARDINALITY", ColType::Integer, 0, true, measured},
        {"PAGES", ColType::Integer, 0, true, measured},
        {"FILTER_CONDITION", ColType::Varchar, 128, true, hook::null},
    };
    return runCatalogQuery(call, std::move(result), query);
}

// The result has two forms. With no fragments counted it is a constant ROWID row for a matching
// table; otherwise it lists the primary key's columns from the catalog. Both forms select eight
// items in the order of their eight result columns.
int16_t specialColumns(Call &call)
{
    const Copied &schema = call.copied[1], &table = call.copied[2];
    const uint16_t identifierType = call.options[0], scope = call.options[1];
    Result result;
    if (int16_t rc = beginResult(call, kSpecialColumns, true, result); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    std::string filter;
    // Another identifier type gets a false condition, so the application sees a described but
    // empty result; the scope test below works the same way.
    if (identifierType != SQL_BEST_ROWID)
        filter += " and 1 = 0 ";
    if (scope != SQL_SCOPE_CURROW && scope != SQL_SCOPE_TRANSACTION)
        filter += " and 1 = 0 ";
    filter += ownerAndTable(call, schema, table);

    // This stays 0, and so selects the ROWID form, when the server is not asked.
    int64_t fragments = 0;
    if (call.dbc->full_server != 0 && call.dbc->server_version >= kFragmentCheckVersion) {
        if (int16_t rc = tableFragments(call, q, schema, foldedName(call.dbc, table.text), fragments); rc < 0)
            return rc;
    }
    std::string query;
    const bool odbc3 = call.odbc3;
    if (fragments < 1) {
        query = format(" select 1, 'ROWID       ', 4, 'INTEGER   ', 10, 4, 0, 2 from %stessaran.systables t where "
                       "t.tabtype = 'T' ",
                       {q}) +
                filter;
        result.columns = {
            {"SCOPE", ColType::Smallint, 0, true, hook::smallint},
            {"COLUMN_NAME", ColType::Varchar, 128, false, hook::nullOnBlankTrimmed},
            {"DATA_TYPE", ColType::Smallint, 0, false, hook::smallint},
            {"TYPE_NAME", ColType::Varchar, 128, false, hook::nullOnBlankTrimmed},
            {odbc3 ? "COLUMN_SIZE" : "PRECISION", ColType::Integer, 0, true, nullptr},
            {odbc3 ? "BUFFER_LENGTH" : "LENGTH", ColType::Integer, 0, true, nullptr},
            {odbc3 ? "DECIMAL_DIGITS" : "SCALE", ColType::Smallint, 0, true, hook::smallint},
            {"PSEUDO_COLUMN", ColType::Smallint, 0, true, hook::smallint},
        };
    } else {
        // The primary key's columns, read from the qualified database's syscolumns like its other tables.
        for (int n = 1; n <= kFullServerParts; ++n) {
            // Branch n joins the index behind the primary key constraint to the column that its
            // part n names; ABS drops the sign that marks descending order. The 16th branch ends
            // with the ordering instead of another union.
            query += format("SELECT 2, c.colname, c.coltype, 'T', c.colno, c.collength, 0, 1 FROM %stessaran.systables t, "
                            "%stessaran.sysconstraints k, %stessaran.sysindexes i, %stessaran.syscolumns c WHERE "
                            "k.tabid=t.tabid and k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and "
                            "c.tabid = i.tabid and c.colno = ABS(i.part%d)",
                            {q, q, q, q, number(n)}) +
                     filter + (n < kFullServerParts ? " union " : " order by 1");
        }
        // The measuring hooks find c.coltype and c.collength through these positions, counted from
        // 0; change them together with the select list.
        result.coltype_at = 2;
        result.collength_at = 5;
        result.columns = {
            {"SCOPE", ColType::Smallint, 0, true, hook::smallint},
            {"COLUMN_NAME", ColType::Varchar, 128, false, nullptr},
            {"DATA_TYPE", ColType::Smallint, 0, false, hook::dataType},
            {"TYPE_NAME", ColType::Varchar, 128, false, hook::typeName},
            {odbc3 ? "COLUMN_SIZE" : "PRECISION", ColType::Integer, 0, true, hook::precision},
            {odbc3 ? "BUFFER_LENGTH" : "LENGTH", ColType::Integer, 0, true, hook::length},
            {odbc3 ? "DECIMAL_DIGITS" : "SCALE", ColType::Smallint, 0, true, hook::scale},
            {"PSEUDO_COLUMN", ColType::Smallint, 0, true, hook::smallint},
        };
    }
    return runCatalogQuery(call, std::move(result), query);
}

}  // namespace odbc::catalog
