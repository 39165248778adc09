/*
 * Distinct types over built-in types (see distincttypes.h).
 */
#include "engine/extendedtypes/distincttypes.h"

#include <algorithm>
#include <array>

#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "engine/extendedtypes/rowtypes.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/extendedtypes/typestatement.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr const char *kDistinctTable = "CREATE TABLE IF NOT EXISTS tsn_distincttype (name TEXT PRIMARY KEY, "
                                       "owner TEXT NOT NULL, id INTEGER NOT NULL UNIQUE, source TEXT NOT NULL)";

// Extended type ids below this one are the built-in extended types' (the client reads 1 as LVARCHAR
// and 5 as BOOLEAN).
constexpr int64_t kFirstDistinctId = 2048;

// The source types a distinct type may have: those a client reads as a distinct type over a built-in
// type in the source's own form. SERIAL counters and BYTE and TEXT descriptors are not values a cast makes.
constexpr std::array<int16_t, 14> kSourceCodes = {
    sqlt::kChar,  sqlt::kSmallint, sqlt::kInteger,  sqlt::kFloat, sqlt::kSmallfloat, sqlt::kDecimal, sqlt::kDate,
    sqlt::kMoney, sqlt::kDateTime, sqlt::kVarchar, sqlt::kInterval, sqlt::kNchar,     sqlt::kNvarchar, sqlt::kInt8};

class DistinctTypeStatement : public TypeStatement {
public:
    DistinctTypeStatement(Session::Impl &session, bool create)
        : TypeStatement(session, create ? stmt::kCreateDistinctType : stmt::kDropType), create_(create)
    {
    }

    // CREATE DISTINCT TYPE name AS type | DROP TYPE name [RESTRICT].
    Status parse(const std::vector<Token> &tokens)
    {
        TokenCursor cursor(tokens, create_ ? 3 : 2);
        if (Status s = readName(cursor); !s.ok() || !create_)
            return s.ok() ? dropEnd(cursor) : s;
        DeclaredType declared;
        if (!cursor.accept("as") || parseColumnType(cursor, declared) != 0 || !cursor.atEnd()
            || std::find(kSourceCodes.begin(), kSourceCodes.end(), declared.type.code) == kSourceCodes.end())
            return Status::error(errnum::kSyntax);
        source_ = declared.type;
        return Status::success();
    }

protected:
    Status change() override { return create_ ? create() : drop(); }

private:
    Status create()
    {
        sqlite3 *db = session_.db;
        ColumnType existing;
        if (CollType row; findDistinctType(db, name_, existing) || DatabaseRowTypes(db).find(name_, row))
            return Status::error(errnum::kTypeExists, name_);
        if (Status s = runSql(db, kDistinctTable, Activity::Schema); !s.ok())
            return s;
        SqliteStatement insert(db, "INSERT INTO tsn_distincttype (name, owner, id, source) "
                                   "SELECT ?1, ?2, max(?3, coalesce(max(id) + 1, 0)), ?4 FROM tsn_distincttype");
        insert.bind(1, name_).bind(2, session_.user).bind(3, kFirstDistinctId).bind(4, sqliteDeclaration(source_));
        return runToEnd(db, insert, Activity::Schema);
    }

    Status drop()
    {
        sqlite3 *db = session_.db;
        ColumnType existing;
        if (!findDistinctType(db, name_, existing))
            return Status::error(errnum::kTypeMissing, name_);
        // Nothing keeps the name: a cast is stored (in a view) as the conversion to the source type.
        SqliteStatement remove(db, "DELETE FROM tsn_distincttype WHERE name = ?1");
        remove.bind(1, name_);
        return runToEnd(db, remove, Activity::Schema);
    }

    bool create_;
    ColumnType source_;
};

} // namespace

bool findDistinctType(sqlite3 *db, const std::string &name, ColumnType &type)
{
    if (db == nullptr || !tableExists(db, "tsn_distincttype"))
        return false;
    SqliteStatement lookup(db, "SELECT owner, id, source FROM tsn_distincttype WHERE name = ?1");
    lookup.bind(1, name);
    if (!lookup.ok() || lookup.step() != SQLITE_ROW || !typeFromDeclaration(lookup.text(2), type))
        return false;
    type.distinct = name;
    type.distinctOwner = lookup.text(0);
    type.distinctId = static_cast<int32_t>(lookup.integer(1));
    return true;
}

bool isDistinctTypeStatement(const std::vector<Token> &tokens)
{
    return (tokens.size() >= 5 && tokens[0].is("create") && tokens[1].is("distinct") && tokens[2].is("type"))
           || (tokens.size() >= 4 && tokens[0].is("drop") && tokens[1].is("type"));
}

std::unique_ptr<EngineStatement> makeDistinctTypeStatement(Session::Impl &session, std::vector<Token> tokens,
                                                           Status &status)
{
    if (status = session.requireDatabase(); !status.ok())
        return nullptr;
    auto statement = std::make_unique<DistinctTypeStatement>(session, tokens[0].is("create"));
    status = statement->parse(tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

} // namespace tsn::engine
