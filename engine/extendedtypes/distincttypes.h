/*
 * Distinct types over built-in types: CREATE DISTINCT TYPE name AS type and DROP TYPE name [RESTRICT].
 *
 * A distinct type belongs to the current database and is kept in its table tsn_distincttype (name,
 * owner, extended type id from 2048, and the SQLite declaration of its source type, coltypes.h), made by
 * the first CREATE DISTINCT TYPE. Its name may be neither a built-in type's nor a row type's. Only a cast
 * names it (value::name): the value is the source type's, and DESCRIBE tells the distinct type (the type
 * word with 0x800, the extended id, owner and name, the source type), so a client learns the type by its
 * name from the description of a NULL cast to it. Columns of a distinct type are not made.
 */
#ifndef TSN_ENGINE_DISTINCTTYPES_H
#define TSN_ENGINE_DISTINCTTYPES_H

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/session/sqlsession.h"

namespace tsn::engine {

namespace stmt {
constexpr int kCreateDistinctType = 72; // our choice
constexpr int kDropType = 73;           // our choice
} // namespace stmt

// The distinct type of that name: its source type with the distinct fields set; false when there is none.
bool findDistinctType(sqlite3 *db, const std::string &name, ColumnType &type);

bool isDistinctTypeStatement(const std::vector<Token> &tokens);
std::unique_ptr<EngineStatement> makeDistinctTypeStatement(Session::Impl &session, std::vector<Token> tokens,
                                                           Status &status);

} // namespace tsn::engine

#endif // TSN_ENGINE_DISTINCTTYPES_H
