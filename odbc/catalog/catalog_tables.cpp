// SQLTables: the tables, views, synonyms and system tables of the catalog as one union of four selects,
// the owners or the table types when asked to enumerate them, and the table-type list.
#include <sqlext.h>

#include <array>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

// The values index kTableParts, the parts built from it and the array typesAsked returns, so all
// of them must keep this order.
enum Part { kSystemTable, kTable, kView, kSynonym };

// Each select has one %s for the qualifier and ends inside its where clause, so that tables can
// append " and ..." conditions to it.
constexpr const char *kTableParts[] = {
    " select '1', owner, tabname, 'SYSTEM TABLE', '1' from %stessaran.systables t where t.tabid < 99 and tabtype in "
    "('T','V','S','P') ",
    " union select '2', owner, tabname, 'TABLE', '2' from %stessaran.systables t where t.tabid > 99 and t.tabtype = 'T' ",
    " union select '3', owner, tabname, 'VIEW', '3' from %stessaran.systables t where t.tabid > 99 and t.tabtype = 'V' ",
    " union select '4', owner, tabname, 'SYNONYM', '4' from %stessaran.systables t where t.tabid > 99 and t.tabtype = "
    "'S'",
};
// The rows are constants, so the union folds them to one row per type however many rows systables
// has.
constexpr const char *kTypeParts[] = {
    " select '1', '1', '1', 'SYSTEM TABLE', '1' from %stessaran.systables t where 1 = 1 ",
    " union select '2', '2', '2', 'TABLE', '2' from %stessaran.systables t where 1 = 1 ",
    " union select '3', '3', '3', 'VIEW', '3' from %stessaran.systables t where 1 = 1 ",
    " union select '4', '4', '4', 'SYNONYM', '4' from %stessaran.systables t where 1 = 1 ",
};
// The constants are the same in both selects, so an owner found in both halves comes out once.
constexpr const char *kOwnerParts[] = {
    " select '1', owner, '1', '1', '1' from %stessaran.systables t where t.tabid < 99 and tabtype in ('T','V','S','P')",
    " union select '1', owner, '1', '1', '1' from %stessaran.systables t where t.tabid > 99 ",
};
// Columns go by position because the query is a union: type first, then the constant, owner and
// name. In plain alphabetical order synonyms come before system tables, then tables, then views.
constexpr const char *kOrder = " order by 4, 1, 2, 3 ";

// Which parts a table-type list asks for; false for a part it leaves out.
std::array<bool, 4> typesAsked(const DbcBlock *dbc, const std::string &list)
{
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word. Quotes and commas separate too, so 'TABLE','VIEW' gives
    // two words, and SYSTEM TABLE also gives two, which the second loop joins again.
    for (char c : list + " ") {
        if (c == ' ' || c == ',' || c == '\'') {
            if (!word.empty())
                words.push_back(foldedName(dbc, word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    std::array<bool, 4> met{};
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (w == "%") {
            met = {};
        } else if (w.rfind("system", 0) == 0) {
            // The word after "system" is a type of its own unless it is "table".
            if (i + 1 >= words.size())
                break;
            if (words[i + 1] == "table") {
                met[kSystemTable] = true;
                // Skips the "table" just used, which would otherwise ask for ordinary tables as
                // well.
                ++i;
            }
        } else if (w == "table") {
            met[kTable] = true;
        } else if (w == "view") {
            met[kView] = true;
        } else if (w == "synonym") {
            met[kSynonym] = true;
        }
    }
    // Unknown words are ignored; a list with no known type gives four times false, and the query
    // then finds no rows.
    return met;
}

bool absent(const Arg &arg, const Copied &copied)
{
    return !arg.given() || copied.empty() || arg.length == 0;
}

}  // namespace

// Builds the query in one of three shapes: owners, table types, or the four table selects with
// conditions. All shapes have five columns and the same order, so one column list serves them and
// only the hooks differ.
int16_t tables(Call &call)
{
    const Arg *a = call.args;
    const Copied &catalogArg = call.copied[0], &schema = call.copied[1], &table = call.copied[2],
                 &types = call.copied[3];
    if (call.metadata_id && catalogArg.given && catalogArg.text == "%")
        return 0;
    Result result;
    result.kind = kTables;
    result.odbc3 = call.odbc3;
    const bool usable = catalogArg.given && !catalogArg.empty() && catalogArg.text != "%";
    // This must come before any select is formatted, since it fills the qualifier that q refers
    // to.
    if (int16_t rc = qualifierOf(call, catalogArg, usable, false, result.qualifier); rc != 0)
        return rc;
    const std::string &q = result.qualifier;
    if (catalogArg.given && catalogArg.text == "%" && a[0].length == 1 && (!a[1].given() || a[1].length == 0) &&
        (!a[2].given() || a[2].length == 0))
        return recordDriverError(call.stmt, kErrNoCatalogList, call.word);

    Hook catalogHook = hook::qualifierName, schemaHook = nullptr, nameHook = nullptr, typeHook = nullptr;
    std::vector<std::string> parts;
    std::string filter;
    bool useFilter = false;
    // With SQL_NTS the length says nothing about the text, so the size of the copy is tested
    // instead.
    const bool typeListPercent =
        types.given && (a[3].length == SQL_NTS ? types.text.size() == 1 : a[3].length == 1) && types.text == "%";
    // This is tested first and ignores the type list, so schema "%" without catalog and table
    // lists owners whatever types are asked for.
    if (schema.given && schema.text == "%" && (!a[0].given() || a[0].length == 0) &&
        (!a[2].given() || a[2].length == 0)) {
        for (const char *part : kOwnerParts)
            parts.push_back(format(part, {q}));
        nameHook = typeHook = hook::null;
    } else if (absent(a[1], schema) && absent(a[2], table) && typeListPercent) {
        for (const char *part : kTypeParts)
            parts.push_back(format(part, {q}));
        // The first three columns of kTypeParts hold only filler constants, so none of them may
        // show its value.
        catalogHook = schemaHook = nameHook = hook::null;
    } else {
        for (const char *part : kTableParts)
            parts.push_back(format(part, {q}));
        if (catalogArg.given || schema.given || table.given || types.given) {
            // The synonym select ends right after 'S' without a blank; this keeps the next
            // condition apart from it.
            parts[kSynonym] += " ";
            const bool exact = exactNames(call);
            // A missing schema and an empty one differ: the first adds a condition that accepts
            // any owner pattern, the second adds none.
            if (!schema.given)
                filter += " and t.owner like '%'";
            else if (!schema.empty())
                filter += comparison("t.owner", exact, ownerValue(schema.text));
            if (table.given && !table.empty())
                filter += comparison("t.tabname", exact, nameValue(call.dbc, table.text));
            useFilter = !schema.given || !schema.empty() || (table.given && !table.empty());
            if (types.given && !types.empty()) {
                std::array<bool, 4> met = typesAsked(call.dbc, types.text);
                // An unwanted select is switched off, not dropped, because the later ones begin
                // with "union" and need the first before them. For "VIEW" only the third select
                // keeps a true condition.
                for (size_t p = 0; p < parts.size(); ++p)
                    parts[p] += met[p] ? " and 1 = 1 " : " and 1 = 0 ";
            } else if (types.given && a[3].length == 0 && absent(a[2], table)) {
                for (std::string &part : parts)
                    part += " and 1 = 0 ";
            }
        }
    }
    std::string query;
    // The filter goes into every select, since a where clause covers only its own branch of the
    // union.
    for (const std::string &part : parts) {
        query += part;
        if (useFilter)
            query += filter;
    }
    query += kOrder;

    const bool odbc3 = call.odbc3;
    result.columns = {
        {odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER", ColType::Varchar, 128, true, catalogHook},
        {odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER", ColType::Varchar, 128, true, schemaHook},
        {"TABLE_NAME", ColType::Varchar, 128, true, nameHook},
        {"TABLE_TYPE", ColType::Varchar, 128, true, typeHook},
        {"REMARKS", ColType::Varchar, 254, true, hook::null},
    };
    // q refers into result, so it must not be used after this move.
    return runCatalogQuery(call, std::move(result), query);
}

}  // namespace odbc::catalog
