/*
 * The routines a client calls by fast path: the engine's built-in functions (numeric, string, date) and
 * the routines made by CREATE FUNCTION and CREATE PROCEDURE, whose body is one SQL expression (a
 * function) or one statement (a procedure). A routine is found by a signature text, "function
 * name(type, ...)", "procedure name(type, ...)" or a bare name, and called by the id the lookup gives.
 *
 * Ids: built-ins 1 to 999 (their place in the built-in table), created routines 1000 and up (their row in
 * the database's tsn_routine table, which is also their procid in sysprocedures). Created routines belong
 * to the current database.
 *
 * A call gives rows of values: a function one row, a procedure with a RETURNING clause the rows of its
 * body (one row for RETURN, the rows of its SELECT), a procedure without one none.
 */
#ifndef TSN_ENGINE_ROUTINES_H
#define TSN_ENGINE_ROUTINES_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/sqlcore.h"
#include "engine/session/sqlsession.h"
#include "engine/dialect/sqltokens.h"

namespace tsn::engine {

// Statement type codes of the routine statements (our choice).
namespace stmt {
constexpr int kCreateRoutine = 57;
constexpr int kDropRoutine = 58;
} // namespace stmt

// True for CREATE FUNCTION/PROCEDURE and DROP FUNCTION/PROCEDURE, whose bodies may hold ';', and for
// EXECUTE PROCEDURE/FUNCTION.
bool isRoutineStatement(const std::vector<Token> &tokens);
// The statement object of such a text, or nullptr with the error in status.
std::unique_ptr<EngineStatement> makeRoutineStatement(Session::Impl &session, std::string_view text,
                                                      std::vector<Token> tokens, Status &status);

// What a call from a statement knows of an argument before it runs: a marker or an expression takes
// any parameter type; a number or a string literal prefers a parameter of its own family.
enum class ArgumentClass { Any, Number, String };

// The routine a call from SQL names: EXECUTE PROCEDURE takes a procedure, else a function (an ODBC
// "{? = call f(...)}" arrives so); EXECUTE FUNCTION a function. Among routines of the name with as many
// parameters as arguments, the first whose parameter families the literal arguments fit, else the
// first. -674 (parameter: the name) when there is none.
Status findRoutineForCall(Session::Impl &session, bool procedure, const std::string &name,
                          const std::vector<ArgumentClass> &arguments, Session::RoutineInfo &info);

// The rows of values a call gives, read one after the other.
class RoutineRows {
public:
    virtual ~RoutineRows() = default;
    // The next row in the routine's RETURNING types; more is false after the last.
    virtual Status next(std::vector<Value> &row, bool &more) = 0;
};

// Calls routine id with args (converted to its parameter types). rows gives its values (nullptr for a
// procedure without RETURNING, which has run whole); result holds the rows its statement changed.
Status runRoutine(Session::Impl &session, int32_t id, const std::vector<Value> &args,
                  std::unique_ptr<RoutineRows> &rows, ExecResult &result);

// The EXECUTE PROCEDURE or EXECUTE FUNCTION statement of tokens (routine_execute.cpp).
std::unique_ptr<EngineStatement> makeExecuteStatement(Session::Impl &session, std::vector<Token> tokens,
                                                      Status &status);

} // namespace tsn::engine

#endif // TSN_ENGINE_ROUTINES_H
