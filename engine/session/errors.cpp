/*
 * Translation of SQLite's failures into the error numbers a client expects (see errors.h).
 */
#include "engine/session/errors.h"

#include <array>
#include <cerrno>
#include <string>

#include "errnums.h"

namespace tsn::engine {
namespace {

// Prefixes of SQLite's messages whose rest names the object in question.
struct MessageRule {
    std::string_view prefix;
    int code;
};

constexpr std::array<MessageRule, 10> kMessageRules = {{
    {"no such table: ", errnum::kNoTable},
    {"no such view: ", errnum::kNoTable},
    {"no such column: ", errnum::kNoColumn},
    {"ambiguous column name: ", errnum::kAmbiguousColumn},
    {"no such function: ", errnum::kNoRoutine},
    {"no such index: ", errnum::kNoIndex},
    {"table ", errnum::kTableExists},  // "table x already exists"
    {"view ", errnum::kTableExists},   // "view x already exists"
    {"index ", errnum::kIndexExists},  // "index x already exists"
    {"cannot modify ", errnum::kViewNotUpdatable},
}};

// Parts of SQLite's messages that say a valid statement is past one of its limits (nesting, terms,
// columns, arguments, markers, joins), which is not the syntax error SQLite reports it as.
constexpr std::array<std::string_view, 8> kLimitMessages = {{
    "too large", "too complex", "stack overflow", "too many ", "tables in a join", "too big", "too long",
    "too deep",
}};

bool isPastLimit(std::string_view message)
{
    for (std::string_view part : kLimitMessages) {
        if (message.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

// SQLite names objects of the main schema as "main.x"; clients know them as x.
std::string stripSchema(std::string_view name)
{
    if (name.substr(0, 5) == "main.")
        name.remove_prefix(5);
    return std::string(name);
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

Status fromPrepareMessage(std::string_view message)
{
    if (message.find(" values for ") != std::string_view::npos
        || message.find(" values were supplied") != std::string_view::npos)
        return Status::error(errnum::kValueCount);
    if (isPastLimit(message))
        return Status::error(errnum::kPastEngineLimit, std::string(message));
    for (const MessageRule &rule : kMessageRules) {
        if (message.substr(0, rule.prefix.size()) != rule.prefix)
            continue;
        std::string_view rest = message.substr(rule.prefix.size());
        if (rule.code == errnum::kTableExists || rule.code == errnum::kIndexExists) {
            if (!endsWith(rest, " already exists"))
                continue;
            rest.remove_suffix(std::string_view(" already exists").size());
        }
        if (rule.code == errnum::kViewNotUpdatable) {
            size_t end = rest.find(' ');
            rest = rest.substr(0, end);
        }
        return Status::error(rule.code, stripSchema(rest));
    }
    return Status::error(errnum::kSyntax);
}

int activityFailure(Activity activity)
{
    switch (activity) {
    case Activity::Read:
        return errnum::kRead;
    case Activity::Insert:
        return errnum::kInsert;
    case Activity::Update:
        return errnum::kUpdate;
    case Activity::Delete:
        return errnum::kDelete;
    case Activity::Prepare:
    case Activity::Schema:
        break;
    }
    return errnum::kSyntax;
}

// The text after "<kind> constraint failed: ".
std::string_view constraintSubject(std::string_view message)
{
    size_t colon = message.find("failed: ");
    return colon == std::string_view::npos ? std::string_view{} : message.substr(colon + 8);
}

} // namespace

Status fromSqlite(int rc, std::string_view message, Activity activity, int pendingConversion, int systemErrno)
{
    // A write that found no room, on the disk or under the process's file-size limit (EFBIG): the
    // statement fails with the disk-full error and its rows are rolled back. SQLite often no longer knows
    // the system error of a failed write (0); one it knows to be another (EIO) stays an I/O error.
    const bool noRoom = systemErrno == ENOSPC || systemErrno == EFBIG;
    if (rc == SQLITE_FULL || (rc == SQLITE_IOERR_WRITE && (noRoom || systemErrno == 0))
        || ((rc & 0xFF) == SQLITE_IOERR && noRoom))
        return Status::error(activity == Activity::Schema ? errnum::kChangesNotWritten : activityFailure(activity),
                             "database or disk is full", -ENOSPC);
    if (rc == SQLITE_INTERRUPT)
        return Status::error(errnum::kInterrupted);
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return Status::error(errnum::kUnique, std::string(constraintSubject(message)), errnum::kIsamDuplicate);
    case SQLITE_CONSTRAINT_NOTNULL:
        return Status::error(errnum::kNullInNotNull, std::string(constraintSubject(message)));
    case SQLITE_CONSTRAINT_CHECK: {
        // Files made before the value checks moved into triggers check values with CHECK constraints.
        std::string_view name = constraintSubject(message);
        if (name.substr(0, 9) == "tsn_type_" && pendingConversion != 0)
            return Status::error(pendingConversion);
        return Status::error(errnum::kCheck, std::string(name));
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        if (activity == Activity::Delete)
            return Status::error(errnum::kParentKeyReferenced);
        return Status::error(errnum::kMissingParentKey, {}, errnum::kIsamNoRecord);
    case SQLITE_CONSTRAINT_TRIGGER:
        // Raised by the engine's own triggers: "tsn_type_<column>" for a value that does not read in
        // its column's type, "check option: <view>".
        if (message.substr(0, 9) == "tsn_type_" && pendingConversion != 0)
            return Status::error(pendingConversion);
        if (message.substr(0, 14) == "check option: ")
            return Status::error(errnum::kCheck, std::string(message.substr(14)));
        return Status::error(errnum::kCheck, std::string(message));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_BUSY_SNAPSHOT:
    case SQLITE_LOCKED_SHAREDCACHE:
        return Status::error(activityFailure(activity), {}, errnum::kIsamLocked);
    default:
        break;
    }
    if ((rc & 0xFF) == SQLITE_NOMEM) {
        const bool storage = activity != Activity::Prepare && activity != Activity::Schema;
        return Status::error(storage ? activityFailure(activity) : errnum::kNoMemory, std::string(message));
    }
    if ((rc & 0xFF) == SQLITE_ERROR)
        return fromPrepareMessage(message);
    if (rc == SQLITE_TOOBIG)
        return Status::error(errnum::kPastEngineLimit, std::string(message));
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        return Status::error(errnum::kCheck, std::string(constraintSubject(message)));
    return Status::error(activityFailure(activity), std::string(message));
}

} // namespace tsn::engine
