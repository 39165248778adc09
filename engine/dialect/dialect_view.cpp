/*
 * CREATE VIEW of the dialect (see dialect.h): the SQLite view, its catalog rows with the types of its
 * columns, and for a simple view of one table (plain columns, no DISTINCT, grouping or union) the
 * INSTEAD OF triggers that insert, update and delete through it. WITH CHECK OPTION adds to the insert
 * and update triggers a check that the rows written still satisfy the view's condition; a row that does
 * not is refused with "check option: <view>", which the engine reports as a failed check (-530).
 */
#include "engine/extendedtypes/collsql.h"
#include "engine/values/decimalsql.h"
#include "engine/dialect/dialect.h"
#include "engine/session/errors.h"
#include "engine/extendedtypes/rowtypes.h"
#include "engine/session/sqlitehelpers.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

struct ViewText {
    std::string name;
    std::vector<std::string> columns;
    size_t select = 0;    // the SELECT word
    size_t selectEnd = 0; // end of the SELECT (before WITH CHECK OPTION)
    bool checkOption = false;
};

Status parseView(const std::vector<Token> &tokens, size_t body, ViewText &view)
{
    TokenCursor cursor(tokens, body);
    if (!cursor.peek().isName())
        return Status::error(errnum::kSyntax);
    view.name = cursor.next().text;
    if (cursor.acceptSymbol("(")) {
        do {
            if (!cursor.peek().isName())
                return Status::error(errnum::kSyntax);
            view.columns.push_back(cursor.next().text);
        } while (cursor.acceptSymbol(","));
        if (!cursor.acceptSymbol(")"))
            return Status::error(errnum::kSyntax);
    }
    if (!cursor.accept("as") || !cursor.peek().is("select"))
        return Status::error(errnum::kSyntax);
    view.select = cursor.pos();
    view.selectEnd = tokens.size() - 1; // the End token
    size_t n = view.selectEnd;
    if (n >= view.select + 3 && tokens[n - 3].is("with") && tokens[n - 2].is("check") && tokens[n - 1].is("option")) {
        view.checkOption = true;
        view.selectEnd = n - 3;
    }
    return Status::success();
}

// Base column of each view column of a simple view; empty when the view cannot be written through.
std::vector<std::string> baseColumns(const std::vector<Token> &tokens, const SelectOutline &outline)
{
    std::vector<std::string> columns;
    const CatalogTable &base = outline.tables[0].table;
    for (const auto &[b, e] : outline.items) {
        if (e - b == 1 && tokens[b].isSymbol("*")) {
            for (const CatalogColumn &c : base.columns)
                columns.push_back(c.name);
            continue;
        }
        const std::string &name = tokens[e - 1].text;
        if (base.columnIndex(name) < 0)
            return {};
        columns.push_back(name);
    }
    for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = i + 1; j < columns.size(); ++j)
            if (columns[i] == columns[j])
                return {};
    return columns;
}

// "FROM base [AS alias]" and the name that qualifies its rowid.
struct BaseTable {
    std::string from;
    std::string qualifier;
    std::string name;
};

std::string matchSql(const BaseTable &base, const std::vector<std::string> &baseCols,
                     const std::vector<std::string> &viewCols, std::string_view row)
{
    std::string sql;
    for (size_t i = 0; i < baseCols.size(); ++i) {
        if (i > 0)
            sql += " AND ";
        sql += base.qualifier + "." + quoteIdent(baseCols[i]) + " IS " + std::string(row) + "." + quoteIdent(viewCols[i]);
    }
    return sql;
}

std::string triggersSql(const std::string &view, const BaseTable &base, const std::vector<std::string> &baseCols,
                        const std::vector<std::string> &viewCols, const std::string &where, bool checkOption)
{
    std::string v = quoteIdent(view);
    std::string condition = where.empty() ? std::string() : " AND (" + where + ")";
    std::string refuse = "SELECT RAISE(ABORT, " + quoteLiteral("check option: " + view) + ") WHERE NOT EXISTS (SELECT 1 "
                         + base.from + " WHERE ";
    std::string sql;

    sql += "CREATE TRIGGER " + quoteIdent("tsn_view_insert_" + view) + " INSTEAD OF INSERT ON " + v + " BEGIN INSERT INTO "
           + quoteIdent(base.name) + " (";
    for (size_t i = 0; i < baseCols.size(); ++i)
        sql += (i > 0 ? ", " : "") + quoteIdent(baseCols[i]);
    sql += ") VALUES (";
    for (size_t i = 0; i < viewCols.size(); ++i)
        sql += (i > 0 ? ", NEW." : "NEW.") + quoteIdent(viewCols[i]);
    sql += ");";
    if (checkOption && !where.empty())
        sql += refuse + base.qualifier + ".rowid = last_insert_rowid()" + condition + ");";
    sql += " SELECT tsn_count_row(); END;";

    std::string selected = " WHERE rowid IN (SELECT " + base.qualifier + ".rowid " + base.from + " WHERE "
                           + matchSql(base, baseCols, viewCols, "OLD") + condition + ");";
    sql += "CREATE TRIGGER " + quoteIdent("tsn_view_update_" + view) + " INSTEAD OF UPDATE ON " + v + " BEGIN UPDATE "
           + quoteIdent(base.name) + " SET ";
    for (size_t i = 0; i < baseCols.size(); ++i)
        sql += (i > 0 ? ", " : "") + quoteIdent(baseCols[i]) + " = NEW." + quoteIdent(viewCols[i]);
    sql += selected;
    if (checkOption && !where.empty())
        sql += refuse + matchSql(base, baseCols, viewCols, "NEW") + condition + ");";
    sql += " SELECT tsn_count_row(); END;";

    sql += "CREATE TRIGGER " + quoteIdent("tsn_view_delete_" + view) + " INSTEAD OF DELETE ON " + v
           + " BEGIN DELETE FROM " + quoteIdent(base.name) + selected + " SELECT tsn_count_row(); END;";
    return sql;
}

} // namespace

Status createView(sqlite3 *db, const std::vector<Token> &tokens, size_t body, const std::string &owner)
{
    ViewText view;
    if (Status s = parseView(tokens, body, view); !s.ok())
        return s;
    TableLookup catalog(db);
    const CatalogTable *existing = nullptr;
    if (Status s = catalog.find(view.name, existing); !s.ok())
        return s;
    if (existing != nullptr)
        return Status::error(errnum::kTableExists, view.name);

    SelectOutline outline;
    if (Status s = outlineSelect(catalog, tokens, view.select, view.selectEnd, outline); !s.ok())
        return s;
    // The view's text with its literals in the stored forms of the columns they are compared with (the
    // token count of a SELECT does not change: only literals are replaced).
    const std::vector<Token> stored = storeTypedValues(catalog, tokens, outline.tables, StatementKind::Select, view.select);
    // The SQL of stored[begin, end), its casts, collection literals and comparisons of whole values made
    // the engine's calls as in a query (the copy keeps the tokens' offsets, by which typed items are found).
    std::vector<TypedRange> typed;
    DatabaseRowTypes rowTypes(db);
    const std::vector<TableRef> tables = withNestedSelectTables(catalog, stored, view.select, view.selectEnd, outline.tables);
    auto sqlOf = [&](size_t begin, size_t end, std::string &sql) {
        std::vector<Token> part(stored.begin() + static_cast<long>(begin), stored.begin() + static_cast<long>(end));
        part.push_back(stored.back());
        if (Status s = rewriteCollectionForms(part, tables, &rowTypes, StatementKind::Select, 0, typed); !s.ok())
            return s;
        rewriteDecimalArithmetic(part, tables);
        return rewriteTokens(part, 0, part.size() - 1, sql);
    };
    std::string selectSql;
    if (Status s = sqlOf(view.select, view.selectEnd, selectSql); !s.ok())
        return s;
    SqliteStatement select(db, selectSql);
    if (!select.ok())
        return sqliteFailure(db, Activity::Prepare);
    std::vector<ColumnInfo> described;
    if (Status s = describeColumns(db, catalog, select.get(), tokens, outline, described); !s.ok())
        return s;
    describeTypedItems(tokens, outline, typed, described);
    if (!view.columns.empty() && view.columns.size() != described.size())
        return Status::error(errnum::kSyntax);

    CatalogTable entry;
    entry.name = view.name;
    entry.owner = owner;
    entry.kind = 'V';
    for (size_t i = 0; i < described.size(); ++i) {
        std::string name = view.columns.empty() ? described[i].name : view.columns[i];
        if (name.empty() || name[0] == '(' || entry.columnIndex(name) >= 0)
            return Status::error(errnum::kSyntax); // an expression needs a name, and names must differ
        entry.columns.push_back({name, described[i].type});
    }

    Savepoint savepoint(db);
    if (!savepoint.status().ok())
        return savepoint.status();
    std::string sql = "CREATE VIEW " + quoteIdent(view.name) + " (";
    for (size_t i = 0; i < entry.columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + quoteIdent(entry.columns[i].name);
    sql += ") AS " + selectSql;
    if (Status s = runSql(db, sql, Activity::Schema); !s.ok())
        return s;
    if (Status s = nextTabid(db, entry.tabid); !s.ok())
        return s;
    if (Status s = insertTable(db, entry); !s.ok())
        return s;

    if (outline.simple) {
        std::vector<std::string> baseCols = baseColumns(tokens, outline);
        if (!baseCols.empty() && baseCols.size() == entry.columns.size()) {
            const TableRef &ref = outline.tables[0];
            BaseTable base;
            base.name = ref.name;
            base.qualifier = quoteIdent(ref.alias.empty() ? ref.name : ref.alias);
            base.from = "FROM " + quoteIdent(ref.name) + (ref.alias.empty() ? "" : " AS " + quoteIdent(ref.alias));
            std::string where;
            if (outline.where != 0)
                if (Status s = sqlOf(outline.where + 1, outline.whereEnd, where); !s.ok())
                    return s;
            std::vector<std::string> viewCols;
            for (const CatalogColumn &c : entry.columns)
                viewCols.push_back(c.name);
            if (Status s = runSql(db, triggersSql(view.name, base, baseCols, viewCols, where, view.checkOption),
                                  Activity::Schema);
                !s.ok())
                return s;
        }
    }
    return savepoint.release();
}

} // namespace tsn::engine
