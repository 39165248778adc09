// SQLPrimaryKeys and SQLForeignKeys: one union part per index part of the key's index. SQLForeignKeys
// first probes how many parts are in use, so that its query has no more parts than needed.
#include <sqlext.h>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

// Highest n of the sysindexes columns part1, part2, ... that the queries here read. It bounds the
// probe in partsInUse and fixes the number of union branches in primaryKeys.
constexpr int kIndexParts = 16;

// The number of index parts in use: the last part n (from 2) that some index of either table uses,
// 1 when none uses part 2. The probe leaves the connection's auto-commit setting alone: switching it
// off would make the probe begin a transaction that nobody ends. 0 or the failing result.
int16_t partsInUse(Call &call, const std::string &pkTable, const std::string &fkTable, int &parts)
{
    parts = 1;
    // Starts at 2 because one branch is always built. For an index over three columns, n=2 and n=3
    // find a row, n=4 finds none, and parts ends as 3 after three queries. An index over all
    // sixteen parts costs fifteen.
    for (int n = 2; n <= kIndexParts; ++n) {
        // foreignKeys passes an empty name for a table that was not given. The match is by name
        // alone, over every index and not just the key's, so the count may exceed what the key
        // needs; the extra branches then find no column. The test is "<> 0" and not "> 0" because
        // a part can be negative, which is also why the key queries join on ABS(part).
        std::string query = "SELECT i.idxname FROM tessaran.systables t, tessaran.sysindexes i             WHERE "
                            "( t.tabname = '" + literal(pkTable) + "' OR t.tabname = '" + literal(fkTable) +
                            "' ) AND i.part" + number(n) + " <> 0 ";
        std::vector<std::vector<Value>> rows;
        // One row is enough, as only the existence of such an index matters.
        if (int16_t rc = queryRows(call.stmt, call.word, query, 1, rows); rc < 0)
            return rc;
        // Parts are taken to be filled from the front, so the first unused one ends the probe.
        if (rows.empty())
            break;
        parts = n;
    }
    return 0;
}

}  // namespace

// Builds one select per possible index part and lets the joins drop the unused ones: a part of 0
// matches no column number. A key over two columns thus gets its rows from branches 1 and 2, and
// the other fourteen add nothing. No probe is run first, unlike in foreignKeys.
int16_t primaryKeys(Call &call)
{
    const Copied &schema = call.copied[1], &table = call.copied[2];
    Result result;
    if (int16_t rc = beginResult(call, kPrimaryKeys, false, result); rc != 0)
        return rc;
    // A reference into result, so the query has to be complete before result is moved into
    // runCatalogQuery.
    const std::string &q = result.qualifier;
    // Repeated in every branch, since a condition reaches only its own select of a union. It is
    // appended after format has run, so that a "%s" or "%d" within a name is not taken for a mark.
    std::string filter;
    if (schema.given)
        filter += " and t.owner = '" + literal(ownerValue(schema.text)) + "' ";
    if (table.given)
        filter += " and t.tabname = '" + literal(nameValue(call.dbc, table.text)) + "' ";
    std::string query;
    // The key's columns come from the qualified database's syscolumns, like its other tables.
    for (int n = 1; n <= kIndexParts; ++n) {
        if (n > 1)
            query += " union ";
        // The path is table, its constraint of type 'P', the index that the constraint names, then
        // the column whose number the index part holds. The branch number is used twice: as the
        // KEY_SEQ value and as the part to join on. 'Q' only holds the place of the catalog
        // column, which has a hook.
        query += format(" select 'Q', t.owner, t.tabname,  c.colname, %d, k.constrname from %stessaran.systables t, "
                        "%stessaran.sysconstraints k, %stessaran.sysindexes i,%stessaran.syscolumns c where "
                        "k.tabid=t.tabid and k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and "
                        "c.tabid=i.tabid and c.colno=ABS(i.part%d)",
                        {number(n), q, q, q, q, number(n)}) +
                 filter;
    }
    query += " order by 1, 2, 3, 5 ";

    const bool odbc3 = call.odbc3;
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"TABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"COLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {"KEY_SEQ", ColType::Smallint, 0, false, hook::smallint},
        {"PK_NAME", ColType::Varchar, 128, true, nullptr},
    };
    return runCatalogQuery(call, std::move(result), query);
}

// The arguments come in two triples, catalog, schema and table of the primary side (0 to 2) and of
// the foreign side (3 to 5), and each side gets its own qualifier.
int16_t foreignKeys(Call &call)
{
    const Copied &pkSchema = call.copied[1], &pkTable = call.copied[2],
                 &fkCatalog = call.copied[3], &fkSchema = call.copied[4], &fkTable = call.copied[5];
    Result result;
    if (int16_t rc = beginResult(call, kForeignKeys, false, result); rc != 0)
        return rc;
    if (int16_t rc = qualifierOf(call, fkCatalog, usableCatalog(call.args[3], fkCatalog), false, result.qualifier2);
        rc != 0)
        return rc;
    const std::string &q1 = result.qualifier, &q2 = result.qualifier2;
    std::string filter, pkName, fkName;
    // A schema counts only together with its table: without a table name the schema of that side
    // is ignored and the side stays unrestricted.
    if (pkTable.given) {
        if (pkSchema.given)
            filter += " and pt.owner='" + literal(ownerValue(pkSchema.text)) + "' ";
        pkName = nameValue(call.dbc, pkTable.text);
        filter += " and pt.tabname='" + literal(pkName) + "' ";
    }
    if (fkTable.given) {
        if (fkSchema.given)
            filter += " and ft.owner='" + literal(ownerValue(fkSchema.text)) + "' ";
        fkName = nameValue(call.dbc, fkTable.text);
        filter += " and ft.tabname='" + literal(fkName) + "' ";
    }
    int parts = 1;
    if (int16_t rc = partsInUse(call, pkName, fkName, parts); rc < 0)
        return rc;
    std::string query;
    for (int j = 1; j <= parts; ++j) {
        if (j > 1)
            query += " union ";
        // The link runs from the primary constraint through sysreferences to the foreign one, and
        // each constraint names its index. Both indexes are read at the same part j, which pairs
        // the j-th primary column with the j-th foreign column.
        query += format("SELECT 'Q',pt.owner,pt.tabname,pc.colname,'Q',ft.owner, ft.tabname,fc.colname,%d, "
                        "r.updrule,r.delrule,fk.constrname,pk.constrname FROM %stessaran.systables pt, "
                        "%stessaran.syscolumns pc, %stessaran.sysindexes pi, %stessaran.sysconstraints pk, "
                        "%stessaran.systables ft, %stessaran.syscolumns fc, %stessaran.sysindexes fi, "
                        "%stessaran.sysconstraints fk, %stessaran.sysreferences r WHERE pt.tabid=pc.tabid AND "
                        "pc.tabid=pi.tabid AND pt.tabid=pk.tabid AND pk.constrid=r.primary AND r.constrid=fk.constrid "
                        "AND pi.idxname=pk.idxname AND fi.idxname=fk.idxname AND ft.tabid=fc.tabid AND "
                        "fc.tabid=fi.tabid AND ft.tabid=fk.tabid AND pc.colno=ABS(pi.part%d) AND "
                        "fc.colno=ABS(fi.part%d)",
                        {number(j), q1, q1, q1, q1, q2, q2, q2, q2, q1, number(j), number(j)}) +
                 filter;
    }
    // Position 9 is the key sequence and comes last in each order. With only the primary table
    // given, rows are grouped by the foreign table (5 to 7), otherwise by the primary table (1 to
    // 3).
    if (pkTable.given && fkTable.given)
        query += " order by 9 ";
    else if (pkTable.given)
        query += " order by 5,6,7,9 ";
    else
        query += " order by 1,2,3,9 ";

    const bool odbc3 = call.odbc3;
    result.columns = {
        {odbc3 ? "PKTABLE_CAT" : "PKTABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {odbc3 ? "PKTABLE_SCHEM" : "PKTABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"PKTABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"PKCOLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {odbc3 ? "FKTABLE_CAT" : "FKTABLE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName2},
        {odbc3 ? "FKTABLE_SCHEM" : "FKTABLE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"FKTABLE_NAME", ColType::Varchar, 128, false, nullptr},
        {"FKCOLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {"KEY_SEQ", ColType::Smallint, 0, false, hook::smallint},
        {"UPDATE_RULE", ColType::Smallint, 0, true, hook::cascadeRule},
        {"DELETE_RULE", ColType::Smallint, 0, true, hook::cascadeRule},
        {"FK_NAME", ColType::Varchar, 128, true, nullptr},
        {"PK_NAME", ColType::Varchar, 128, true, nullptr},
    };
    return runCatalogQuery(call, std::move(result), query);
}

}  // namespace odbc::catalog
