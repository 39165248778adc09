/*
 * Named row types: CREATE ROW TYPE name (field type [NOT NULL], ...) and DROP ROW TYPE name [RESTRICT].
 *
 * A named row type belongs to the current database and is kept in its table tsn_rowtype (name, owner,
 * and the canonical declaration of colltype.h, "row name(a integer, b char(5))"), made by the first
 * CREATE ROW TYPE. A column, a field, an element or a cast target may then name the type; the name
 * stands for the whole declaration, which the column's own declaration repeats, so a column keeps its
 * type whatever happens to the name. A type in use by a column cannot be dropped.
 */
#ifndef TSN_ENGINE_ROWTYPES_H
#define TSN_ENGINE_ROWTYPES_H

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "engine/extendedtypes/colltype.h"
#include "engine/session/sqlsession.h"

namespace tsn::engine {

namespace stmt {
constexpr int kCreateRowType = 70; // our choice
constexpr int kDropRowType = 71;   // our choice
} // namespace stmt

// The named row types and distinct types of a database (none while db is null).
class DatabaseRowTypes : public RowTypes {
public:
    explicit DatabaseRowTypes(sqlite3 *db) : db_(db) {}
    bool find(const std::string &name, CollType &type) override;
    bool findDistinct(const std::string &name, ColumnType &type) override;

private:
    sqlite3 *db_;
};

bool isRowTypeStatement(const std::vector<Token> &tokens);
std::unique_ptr<EngineStatement> makeRowTypeStatement(Session::Impl &session, std::vector<Token> tokens, Status &status);

} // namespace tsn::engine

#endif // TSN_ENGINE_ROWTYPES_H
