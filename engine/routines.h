/*
 * The routines a client calls by fast path: the engine's built-in functions (numeric, string, date) and
 * the routines made by CREATE FUNCTION and CREATE PROCEDURE, whose body is one SQL expression (a
 * function) or one statement (a procedure). A routine is found by a signature text, "function
 * name(type, ...)", "procedure name(type, ...)" or a bare name, and called by the id the lookup gives.
 *
 * Ids: built-ins 1 to 999 (their place in the built-in table), created routines 1000 and up (their row in
 * the database's tsn_routine table). Created routines belong to the current database.
 */
#ifndef TSN_ENGINE_ROUTINES_H
#define TSN_ENGINE_ROUTINES_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/sqlcore.h"
#include "engine/sqlsession.h"
#include "engine/sqltokens.h"

namespace tsn::engine {

// Statement type codes of the routine statements (our choice).
namespace stmt {
constexpr int kCreateRoutine = 57;
constexpr int kDropRoutine = 58;
} // namespace stmt

// True for CREATE FUNCTION/PROCEDURE and DROP FUNCTION/PROCEDURE, whose bodies may hold ';'.
bool isRoutineStatement(const std::vector<Token> &tokens);
// The statement object of such a text, or nullptr with the error in status.
std::unique_ptr<EngineStatement> makeRoutineStatement(Session::Impl &session, std::string_view text,
                                                      std::vector<Token> tokens, Status &status);

} // namespace tsn::engine

#endif // TSN_ENGINE_ROUTINES_H
