/*
 * The functions and collations of every engine connection (see sqlfunctions.h).
 */
#include "engine/session/sqlfunctions.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/extendedtypes/collsql.h"
#include "engine/values/coltypes.h"
#include "engine/values/decimalsql.h"
#include "engine/values/decimaltext.h"
#include "engine/session/errors.h"
#include "engine/values/orderedtext.h"
#include "engine/values/timevalues.h"
#include "engine/values/valueconv.h"
#include "errnums.h"

namespace tsn::engine {

void resultOfStored(sqlite3_context *call, const StoredValue &stored)
{
    switch (stored.kind) {
    case StoredValue::Kind::Null:
        sqlite3_result_null(call);
        break;
    case StoredValue::Kind::Integer:
        sqlite3_result_int64(call, stored.integer);
        break;
    case StoredValue::Kind::Real:
        sqlite3_result_double(call, stored.real);
        break;
    case StoredValue::Kind::Text:
        sqlite3_result_text64(call, stored.text.data(), stored.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case StoredValue::Kind::Blob:
        sqlite3_result_blob64(call, stored.text.data(), stored.text.size(), SQLITE_TRANSIENT);
        break;
    }
}

namespace {

ConnectionContext *contextOf(sqlite3_context *call)
{
    return static_cast<ConnectionContext *>(sqlite3_user_data(call));
}

void userFunction(sqlite3_context *call, int, sqlite3_value **)
{
    const std::string &user = contextOf(call)->user;
    sqlite3_result_text64(call, user.data(), user.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Today in a DATE column's stored form, so that it compares with the column's values.
void todayFunction(sqlite3_context *call, int, sqlite3_value **)
{
    const int32_t days = today();
    std::string text = orderedText(decimalFromInteger(days), std::to_string(days));
    sqlite3_result_text64(call, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void currentFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    Qualifier q;
    if (!parseQualifierWord(sqlite3_value_int(args[0]), false, q)) {
        sqlite3_result_error(call, "tsn_current: bad qualifier", -1);
        return;
    }
    Qualifier full;
    makeQualifier(kUnitYear, 15, 0, false, full);
    std::string text = formatTimeText(extendDateTime(currentTime(), full, q), q, false);
    sqlite3_result_text64(call, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void validFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    ColumnType type = makeType(static_cast<int16_t>(sqlite3_value_int(args[1])), sqlite3_value_int(args[2]));
    Value value;
    int rc = fromStored(args[0], type, value);
    if (rc != 0)
        contextOf(call)->pendingConversion = rc;
    sqlite3_result_int(call, rc == 0 ? 1 : 0);
}

// The stored form of a value written into a column of the given type, so that whatever expression gave
// it, it is kept in the column's canonical, ordered form; a value that does not read in the type is given
// back unchanged, for the column's check to refuse with the conversion error.
void storedFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    ColumnType type = makeType(static_cast<int16_t>(sqlite3_value_int(args[1])), sqlite3_value_int(args[2]));
    StoredValue stored;
    const int rc = writtenToStored(args[0], type, &contextOf(call)->textRules, stored);
    if (rc == errnum::kColumnValueTooLong) {
        contextOf(call)->functionError = Status::error(rc);
        sqlite3_result_error(call, "tsn_stored: text too long for its column", -1);
        return;
    }
    if (rc != 0) {
        sqlite3_result_value(call, args[0]);
        return;
    }
    resultOfStored(call, stored);
}

void noteSerialFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    ConnectionContext *context = contextOf(call);
    context->serialNoted = true;
    context->lastSerial = sqlite3_value_int64(args[0]);
    context->serial8 = sqlite3_value_int(args[1]) == 8;
    sqlite3_result_value(call, args[0]);
}

void countRowFunction(sqlite3_context *call, int, sqlite3_value **)
{
    ++contextOf(call)->viewRows;
    sqlite3_result_null(call);
}

// The longest client file name the file functions take.
constexpr size_t kMaxFileName = 260;

std::string_view textArgument(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    if (text == nullptr)
        return {};
    return {reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

bool sameWordNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The client file that a file function's name and location arguments name. Only the client's files are
// reached: the engine writes and reads no file of its own machine for a statement.
Status clientFile(sqlite3_value *name, sqlite3_value *location, std::string &path)
{
    if (!sameWordNoCase(textArgument(location), "client"))
        return Status::error(errnum::kFileOpen, std::string(textArgument(location)), -EACCES);
    std::string_view text = textArgument(name);
    if (sqlite3_value_type(name) == SQLITE_NULL || text.empty() || text.size() > kMaxFileName
        || text.find('\0') != std::string_view::npos)
        return Status::error(errnum::kBadFileName, std::string(text));
    path.assign(text);
    return Status::success();
}

// Fails the running statement with status.
void failFileFunction(sqlite3_context *call, Status status)
{
    contextOf(call)->functionError = std::move(status);
    sqlite3_result_error(call, "client file transfer failed", -1);
}

// FILETOBLOB and FILETOCLOB: the client file's content as BYTE (a blob) or TEXT.
void fileContent(sqlite3_context *call, sqlite3_value **args, bool text)
{
    ConnectionContext *context = contextOf(call);
    std::string path;
    if (Status s = clientFile(args[0], args[1], path); !s.ok())
        return failFileFunction(call, std::move(s));
    if (context->clientFiles == nullptr)
        return failFileFunction(call, Status::error(errnum::kFileOpen, path));
    std::string data;
    if (Status s = context->clientFiles->readFile(path, data); !s.ok())
        return failFileFunction(call, std::move(s));
    if (text)
        sqlite3_result_text64(call, data.data(), data.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(call, data.data(), data.size(), SQLITE_TRANSIENT);
}

void fileToBlobFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    fileContent(call, args, false);
}

void fileToClobFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    fileContent(call, args, true);
}

// LOTOFILE: writes a BYTE, TEXT or character value to the client file and gives the file's name; a NULL
// value writes nothing and gives NULL.
void loToFileFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    ConnectionContext *context = contextOf(call);
    std::string path;
    if (Status s = clientFile(args[1], args[2], path); !s.ok())
        return failFileFunction(call, std::move(s));
    const int kind = sqlite3_value_type(args[0]);
    if (kind == SQLITE_NULL) {
        sqlite3_result_null(call);
        return;
    }
    if (kind != SQLITE_BLOB && kind != SQLITE_TEXT)
        return failFileFunction(call, Status::error(errnum::kBlobType));
    if (context->clientFiles == nullptr)
        return failFileFunction(call, Status::error(errnum::kFileOpen, path));
    const void *bytes = kind == SQLITE_BLOB ? sqlite3_value_blob(args[0]) : sqlite3_value_text(args[0]);
    const int length = sqlite3_value_bytes(args[0]);
    std::string_view data = bytes == nullptr ? std::string_view{}
                                             : std::string_view(static_cast<const char *>(bytes), static_cast<size_t>(length));
    if (Status s = context->clientFiles->writeFile(path, data); !s.ok())
        return failFileFunction(call, std::move(s));
    sqlite3_result_text64(call, path.data(), path.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A literal the dialect layer could not read in its column's type: fails the statement with the reason.
void refuseFunction(sqlite3_context *call, int, sqlite3_value **args)
{
    contextOf(call)->functionError = Status::error(sqlite3_value_int(args[0]));
    sqlite3_result_error(call, "tsn_refuse", -1);
}

struct FunctionRow {
    const char *name;
    int arguments;
    bool deterministic;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};

constexpr FunctionRow kFunctions[] = {
    {"tsn_user", 0, false, userFunction},
    {"tsn_today", 0, false, todayFunction},
    {"tsn_current", 1, false, currentFunction},
    {"tsn_valid", 3, true, validFunction},
    {"tsn_stored", 3, true, storedFunction},
    {"tsn_note_serial", 2, false, noteSerialFunction},
    {"tsn_count_row", 0, false, countRowFunction},
    {"tsn_refuse", 1, false, refuseFunction},
    // Not deterministic: each call is a transfer with the client, never folded into one.
    {"filetoblob", 2, false, fileToBlobFunction},
    {"filetoclob", 2, false, fileToClobFunction},
    {"lotofile", 3, false, loToFileFunction},
};

std::string_view viewOf(const void *data, int length)
{
    return {static_cast<const char *>(data), static_cast<size_t>(length)};
}

// CHAR of files made before CHAR columns took SQLite's RTRIM: trailing blanks ignored, as RTRIM does.
int charCollation(void *, int la, const void *a, int lb, const void *b)
{
    std::string_view ta = viewOf(a, la), tb = viewOf(b, lb);
    while (!ta.empty() && ta.back() == ' ')
        ta.remove_suffix(1);
    while (!tb.empty() && tb.back() == ' ')
        tb.remove_suffix(1);
    int c = ta.compare(tb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Creates the CHAR collation when a statement of an older file names it.
void collationNeeded(void *, sqlite3 *db, int, const char *name)
{
    if (std::string_view(name) == "tsn_char")
        sqlite3_create_collation_v2(db, name, SQLITE_UTF8, nullptr, charCollation, nullptr);
}

} // namespace

int installFunctions(sqlite3 *db, ConnectionContext *context)
{
    for (const FunctionRow &row : kFunctions) {
        int flags = SQLITE_UTF8 | (row.deterministic ? SQLITE_DETERMINISTIC : 0);
        int rc = sqlite3_create_function_v2(db, row.name, row.arguments, flags, context, row.function, nullptr,
                                            nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (int rc = installCollectionFunctions(db, context); rc != SQLITE_OK)
        return rc;
    if (int rc = installDecimalFunctions(db, context); rc != SQLITE_OK)
        return rc;
    return sqlite3_collation_needed(db, nullptr, collationNeeded);
}

} // namespace tsn::engine
