/*
 * Named row types (see rowtypes.h).
 */
#include "engine/extendedtypes/rowtypes.h"

#include "engine/values/coltypes.h"
#include "engine/extendedtypes/distincttypes.h"
#include "engine/session/errors.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/extendedtypes/typestatement.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr const char *kRowTypeTable = "CREATE TABLE IF NOT EXISTS tsn_rowtype (name TEXT PRIMARY KEY, "
                                      "owner TEXT NOT NULL, declaration TEXT NOT NULL)";

class RowTypeStatement : public TypeStatement {
public:
    RowTypeStatement(Session::Impl &session, bool create)
        : TypeStatement(session, create ? stmt::kCreateRowType : stmt::kDropRowType), create_(create)
    {
    }

    // CREATE ROW TYPE name (fields) | DROP ROW TYPE name [RESTRICT]; tokens[0..2] are the statement's words.
    Status parse(const std::vector<Token> &tokens)
    {
        TokenCursor cursor(tokens, 3);
        if (Status s = readName(cursor); !s.ok() || !create_)
            return s.ok() ? dropEnd(cursor) : s;
        // Read as the type "row name (fields)", named types among the fields looked up now.
        std::vector<Token> declaration{tokens[1], tokens[3]};
        declaration.insert(declaration.end(), tokens.begin() + static_cast<long>(cursor.pos()), tokens.end());
        TokenCursor fields(declaration);
        DatabaseRowTypes known(session_.db);
        if (int rc = parseCollType(fields, &known, type_); rc != 0)
            return Status::error(rc);
        return fields.atEnd() ? Status::success() : Status::error(errnum::kSyntax);
    }

protected:
    Status change() override { return create_ ? create() : drop(); }

private:
    Status create()
    {
        sqlite3 *db = session_.db;
        CollType existing;
        if (ColumnType distinct; DatabaseRowTypes(db).find(name_, existing) || findDistinctType(db, name_, distinct))
            return Status::error(errnum::kRowTypeExists, name_);
        if (Status s = runSql(db, kRowTypeTable, Activity::Schema); !s.ok())
            return s;
        SqliteStatement insert(db, "INSERT INTO tsn_rowtype (name, owner, declaration) VALUES (?1, ?2, ?3)");
        insert.bind(1, name_).bind(2, session_.user).bind(3, collDeclaration(type_));
        return runToEnd(db, insert, Activity::Schema);
    }

    Status drop()
    {
        sqlite3 *db = session_.db;
        CollType existing;
        if (!DatabaseRowTypes(db).find(name_, existing))
            return Status::error(errnum::kRowTypeMissing, name_);
        // A column of a table (temporary ones too), a field of another row type, or a view that casts to
        // it or compares with it keeps the type: each holds the type's whole declaration, which begins
        // "row name(" (in a view, as the type argument of the engine's functions).
        const std::string use = "row " + name_ + "(";
        SqliteStatement used(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND instr(sql, ?1) > 0 "
                                 "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type IN ('table', 'view') "
                                 "AND instr(sql, ?1) > 0 "
                                 "UNION ALL SELECT 1 FROM tsn_rowtype WHERE name <> ?2 AND instr(declaration, ?1) > 0");
        used.bind(1, use).bind(2, name_);
        if (!used.ok())
            return sqliteFailure(db, Activity::Schema);
        if (used.step() == SQLITE_ROW)
            return Status::error(errnum::kRowTypeInUse, name_);
        SqliteStatement remove(db, "DELETE FROM tsn_rowtype WHERE name = ?1");
        remove.bind(1, name_);
        return runToEnd(db, remove, Activity::Schema);
    }

    bool create_;
    CollType type_;
};

} // namespace

bool DatabaseRowTypes::findDistinct(const std::string &name, ColumnType &type)
{
    return findDistinctType(db_, name, type);
}

bool DatabaseRowTypes::find(const std::string &name, CollType &type)
{
    if (db_ == nullptr || !tableExists(db_, "tsn_rowtype"))
        return false;
    SqliteStatement lookup(db_, "SELECT declaration FROM tsn_rowtype WHERE name = ?1");
    lookup.bind(1, name);
    return lookup.ok() && lookup.step() == SQLITE_ROW && collTypeOfDeclaration(lookup.text(0), type);
}

bool isRowTypeStatement(const std::vector<Token> &tokens)
{
    return tokens.size() >= 4 && (tokens[0].is("create") || tokens[0].is("drop")) && tokens[1].is("row")
           && tokens[2].is("type");
}

std::unique_ptr<EngineStatement> makeRowTypeStatement(Session::Impl &session, std::vector<Token> tokens, Status &status)
{
    if (status = session.requireDatabase(); !status.ok())
        return nullptr;
    auto statement = std::make_unique<RowTypeStatement>(session, tokens[0].is("create"));
    status = statement->parse(tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

} // namespace tsn::engine
