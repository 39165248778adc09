/*
 * The routine catalog of fast-path calls (routines.h): the built-in functions, the routine statements
 * (CREATE and DROP of FUNCTION and PROCEDURE) that keep created routines in the database's tsn_routine
 * table, the lookup of a signature text and the call of a routine with converted arguments.
 *
 * A function's body is one expression (or a list of them, one per RETURNING type), run by SQLite as
 * "SELECT expression" with each parameter bound in its declared type's stored form; its result is read
 * back in the RETURNING types. A procedure's body is one statement of the dialect, prepared with a ?
 * marker in each parameter's place; with a RETURNING clause it is a SELECT, whose rows are its values,
 * or RETURN expression, ..., kept as the SELECT of those expressions.
 *
 * Each created routine also has its rows in sysprocedures and sysprocbody (catalog_routines.cpp), made
 * and removed in the same change as its tsn_routine row.
 */
#include "engine/routines/routines.h"

#include <sqlite3.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "engine/catalog/catalog.h"
#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "engine/routines/routine_typetext.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/values/valueconv.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr int32_t kFirstCreatedId = 1000;
constexpr int32_t kBuiltinText = 255;

// Day 0 of a DATE is 31 December 1899, whose Julian day number this is.
#define TSN_DAY0 "2415019.5"

struct Builtin {
    const char *name;
    std::vector<ColumnType> params;
    ColumnType result;
    const char *sql; // an SQLite expression over ?1, ?2, ...
};

ColumnType typeOf(int16_t code, int32_t length = 0) { return makeType(code, length); }

const std::vector<Builtin> &builtins()
{
    static const ColumnType kInt = typeOf(sqlt::kInteger);
    static const ColumnType kSmall = typeOf(sqlt::kSmallint);
    static const ColumnType kFloat = typeOf(sqlt::kFloat);
    static const ColumnType kText = typeOf(sqlt::kVarchar, kBuiltinText);
    static const ColumnType kDate = typeOf(sqlt::kDate);
    static const std::vector<Builtin> table = {
        {"abs", {kInt}, kInt, "abs(?1)"},
        {"abs", {kFloat}, kFloat, "abs(?1)"},
        {"mod", {kInt, kInt}, kInt, "?1 % ?2"},
        {"round", {kFloat, kInt}, kFloat, "round(?1, ?2)"},
        {"length", {kText}, kInt, "length(rtrim(?1, ' '))"},
        {"upper", {kText}, kText, "upper(?1)"},
        {"lower", {kText}, kText, "lower(?1)"},
        {"trim", {kText}, kText, "trim(?1, ' ')"},
        {"substr", {kText, kInt, kInt}, kText, "substr(?1, ?2, ?3)"},
        {"today", {}, kDate, "tsn_today()"},
        {"day", {kDate}, kInt, "CAST(strftime('%d', ?1 + " TSN_DAY0 ") AS INTEGER)"},
        {"month", {kDate}, kInt, "CAST(strftime('%m', ?1 + " TSN_DAY0 ") AS INTEGER)"},
        {"year", {kDate}, kInt, "CAST(strftime('%Y', ?1 + " TSN_DAY0 ") AS INTEGER)"},
        {"weekday", {kDate}, kInt, "CAST(strftime('%w', ?1 + " TSN_DAY0 ") AS INTEGER)"},
        {"mdy", {kSmall, kSmall, kInt}, kDate,
         "CAST(julianday(printf('%04d-%02d-%02d', ?3, ?1, ?2)) - " TSN_DAY0 " AS INTEGER)"},
    };
    return table;
}
#undef TSN_DAY0

// Types that a signature names alike: SERIAL is INTEGER, NCHAR is CHAR and so on; lengths do not count.
int16_t family(int16_t code)
{
    switch (code) {
    case sqlt::kSerial: return sqlt::kInteger;
    case sqlt::kSerial8: return sqlt::kInt8;
    case sqlt::kNchar: return sqlt::kChar;
    case sqlt::kNvarchar: return sqlt::kVarchar;
    default: return code;
    }
}

bool sameTypes(const std::vector<ColumnType> &a, const std::vector<ColumnType> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (family(a[i].code) != family(b[i].code) || a[i].extended != b[i].extended)
            return false;
    return true;
}

// A signature text: [FUNCTION | PROCEDURE] name [( [type [, type]...] )].
struct Signature {
    std::string kind; // "function", "procedure" or empty
    std::string name;
    bool typed = false;
    std::vector<ColumnType> types;
};

// Type names a signature may give without the length or qualifier a declaration needs.
struct BareType {
    const char *name;
    int16_t code;
};
constexpr BareType kBareTypes[] = {
    {"varchar", sqlt::kVarchar}, {"nvarchar", sqlt::kNvarchar}, {"datetime", sqlt::kDateTime},
    {"interval", sqlt::kInterval},
};

int parseType(TokenCursor &cursor, bool bareAllowed, ColumnType &type)
{
    const size_t at = cursor.pos();
    DeclaredType declared;
    const int rc = parseColumnType(cursor, declared);
    if (rc == 0 || !bareAllowed) {
        type = declared.type;
        return rc;
    }
    cursor.seek(at);
    const Token &name = cursor.next();
    for (const BareType &bare : kBareTypes) {
        if (name.is(bare.name)) {
            type = makeType(bare.code, 0);
            return 0;
        }
    }
    return rc;
}

// Reads "( [name] type, ... )" at the cursor; names are read when withNames (a declaration), and types
// may be bare names when not (a signature).
int parseTypeList(TokenCursor &cursor, bool withNames, std::vector<std::string> &names, std::vector<ColumnType> &types)
{
    if (!cursor.acceptSymbol("("))
        return errnum::kSyntax;
    if (cursor.acceptSymbol(")"))
        return 0;
    do {
        if (withNames) {
            const Token &name = cursor.next();
            if (name.kind != TokenKind::Word)
                return errnum::kSyntax;
            names.push_back(name.text);
        }
        ColumnType type;
        if (int rc = parseType(cursor, !withNames, type); rc != 0)
            return rc;
        types.push_back(type);
    } while (cursor.acceptSymbol(","));
    return cursor.acceptSymbol(")") ? 0 : errnum::kSyntax;
}

bool parseSignature(std::string_view text, Signature &out)
{
    std::vector<Token> tokens;
    if (!tokenize(text, false, tokens))
        return false;
    TokenCursor cursor(tokens);
    if (cursor.peek().is("function") || cursor.peek().is("procedure"))
        out.kind = cursor.next().text;
    const Token &name = cursor.next();
    if (!name.isName())
        return false;
    out.name = name.text;
    if (cursor.peek().isSymbol("(")) {
        out.typed = true;
        std::vector<std::string> unused;
        if (parseTypeList(cursor, false, unused, out.types) != 0)
            return false;
    }
    return cursor.atEnd();
}

std::string typesText(const std::vector<ColumnType> &types) { return routineTypesText(types); }

std::vector<ColumnType> typesOf(std::string_view text) { return routineTypesOf(text); }

constexpr const char *kRoutineTable =
    "CREATE TABLE IF NOT EXISTS tsn_routine (id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL, "
    "params TEXT NOT NULL, result TEXT NOT NULL, body TEXT NOT NULL, markers TEXT NOT NULL)";

bool routineTableExists(sqlite3 *db)
{
    SqliteStatement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tsn_routine'");
    return query.ok() && query.step() == SQLITE_ROW;
}

// A created routine as tsn_routine holds it.
struct Created {
    int64_t row = 0;
    std::string kind;
    std::vector<ColumnType> params;
    std::vector<ColumnType> results;
    std::string body;
    std::vector<int> markers; // procedures: the parameter (1-based) of each ? marker
};

Created createdFrom(SqliteStatement &query)
{
    Created c;
    c.row = query.integer(0);
    c.kind = query.text(1);
    c.params = typesOf(query.text(2));
    c.results = typesOf(query.text(3));
    c.body = query.text(4);
    std::istringstream in(query.text(5));
    for (int m; in >> m;)
        c.markers.push_back(m);
    return c;
}

// The created routines of that name, oldest first.
std::vector<Created> createdNamed(sqlite3 *db, std::string_view name)
{
    std::vector<Created> found;
    if (db == nullptr || !routineTableExists(db))
        return found;
    SqliteStatement query(db, "SELECT id, kind, params, result, body, markers FROM tsn_routine WHERE name = ?1 "
                              "ORDER BY id");
    query.bind(1, name);
    while (query.ok() && query.step() == SQLITE_ROW)
        found.push_back(createdFrom(query));
    return found;
}

bool createdById(sqlite3 *db, int64_t row, Created &out)
{
    if (db == nullptr || !routineTableExists(db))
        return false;
    SqliteStatement query(db, "SELECT id, kind, params, result, body, markers FROM tsn_routine WHERE id = ?1");
    query.bind(1, row);
    if (!query.ok() || query.step() != SQLITE_ROW)
        return false;
    out = createdFrom(query);
    return true;
}

// Runs "SELECT expression" with the arguments in the parameters' stored forms; its values in the types
// of results.
Status evaluate(sqlite3 *db, const std::string &expression, const std::vector<ColumnType> &params,
                const std::vector<Value> &args, const std::vector<ColumnType> &results, std::vector<Value> &out)
{
    SqliteStatement query(db, "SELECT " + expression);
    if (!query.ok())
        return sqliteFailure(db, Activity::Read);
    for (size_t i = 0; i < args.size(); ++i) {
        StoredValue stored;
        if (int rc = toStored(args[i], params[i], stored); rc != 0)
            return Status::error(rc);
        bindStored(query.get(), static_cast<int>(i + 1), stored);
    }
    int rc = query.step();
    if (rc != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    out.assign(results.size(), Value{});
    for (size_t i = 0; i < results.size(); ++i)
        if (int conversion = fromStored(sqlite3_column_value(query.get(), static_cast<int>(i)), results[i], out[i]);
            conversion != 0)
            return Status::error(conversion);
    return Status::success();
}

// The statement a procedure's body is, prepared on the session but not kept among its statements (the
// client never names it).
Status prepareBody(Session::Impl &session, const std::string &body, std::unique_ptr<EngineStatement> &statement)
{
    std::vector<Token> tokens;
    if (!tokenize(body, session.delimIdent, tokens))
        return Status::error(errnum::kSyntax);
    Status status;
    statement = makeStatement(session, std::move(tokens), status);
    return status;
}

// CREATE FUNCTION name(p type, ...) RETURNING type, ... [;] RETURN expression, ... [;] END FUNCTION
// CREATE PROCEDURE name(p type, ...) [RETURNING type, ... [;]] statement [;] END PROCEDURE
// DROP FUNCTION | PROCEDURE name [(type, ...)]
class RoutineStatement : public EngineStatement {
public:
    RoutineStatement(Session::Impl &session, bool create) : session_(session), create_(create) {}

    Status parse(std::string_view text, const std::vector<Token> &tokens)
    {
        TokenCursor cursor(tokens, 1);
        kind_ = cursor.next().text;
        const Token &name = cursor.next();
        if (!name.isName())
            return Status::error(errnum::kSyntax);
        name_ = name.text;
        if (!create_) {
            if (cursor.peek().isSymbol("(")) {
                typed_ = true;
                std::vector<std::string> unused;
                if (int rc = parseTypeList(cursor, false, unused, params_); rc != 0)
                    return Status::error(rc);
            }
            return cursor.atEnd() ? Status::success() : Status::error(errnum::kSyntax);
        }
        if (int rc = parseTypeList(cursor, true, names_, params_); rc != 0)
            return Status::error(rc);
        size_t returningEnd = std::string_view::npos; // where the RETURNING list ends in text
        if (cursor.accept("returning")) {
            do {
                DeclaredType declared;
                if (int rc = parseColumnType(cursor, declared); rc != 0)
                    return Status::error(rc);
                results_.push_back(declared.type);
            } while (cursor.acceptSymbol(","));
            const Token &last = tokens[cursor.pos() - 1];
            returningEnd = last.offset + last.text.size();
        } else if (kind_ == "function") {
            return Status::error(errnum::kSyntax);
        }
        const bool separated = cursor.acceptSymbol(";");
        catalogText_ = std::string(text);
        // The catalog's text ends the RETURNING list with ';', which readers of the text look for.
        if (returningEnd != std::string_view::npos && !separated)
            catalogText_.insert(returningEnd, ";");
        const size_t textEnd = catalogText_.find_last_not_of(" \t\r\n");
        catalogText_.erase(textEnd + 1);
        catalogText_.erase(0, catalogText_.find_first_not_of(" \t\r\n"));
        const bool returns = cursor.accept("return");
        if (kind_ == "function" && !returns)
            return Status::error(errnum::kSyntax);
        const size_t first = cursor.pos();
        size_t end = tokens.size() - 1; // the End token
        // The body runs to "[;] END FUNCTION|PROCEDURE" at the end of the text.
        if (end < first + 3 || !tokens[end - 2].is("end") || !tokens[end - 1].is(kind_))
            return Status::error(errnum::kSyntax);
        end -= 2;
        if (tokens[end - 1].isSymbol(";"))
            --end;
        if (kind_ == "function")
            return functionBody(tokens, first, end);
        // A procedure's values come from RETURN or from a SELECT; a procedure without RETURNING has none.
        if (returns && results_.empty())
            return Status::error(errnum::kSyntax);
        if (!results_.empty() && !returns && !tokens[first].is("select"))
            return Status::error(errnum::kSyntax);
        if (returns)
            body_ = "select ";
        return procedureBody(text, tokens, first, end);
    }

    int type() const override { return create_ ? stmt::kCreateRoutine : stmt::kDropRoutine; }
    const std::vector<ColumnInfo> &columns() const override { return noColumns_; }
    const std::vector<InputInfo> &inputs() const override { return noInputs_; }
    Status bind(size_t, const Value &) override { return Status::error(errnum::kMarkerCount); }
    Status fetch(std::vector<Value> &, bool &more) override
    {
        more = false;
        return Status::success();
    }
    void close() override {}

    Status execute(ExecResult &result) override
    {
        result = ExecResult{};
        if (Status s = session_.beginSchemaChange(); !s.ok())
            return s;
        sqlite3 *db = session_.db;
        Savepoint savepoint(db);
        if (!savepoint.status().ok())
            return savepoint.status();
        Status s = create_ ? create(db) : drop(db);
        if (s.ok())
            s = savepoint.release();
        session_.syncTransaction();
        return s;
    }

private:
    Status create(sqlite3 *db)
    {
        for (const Created &c : createdNamed(db, name_))
            if (c.kind == kind_ && sameTypes(c.params, params_))
                return Status::error(errnum::kRoutineExists, name_);
        if (Status s = checkBody(db); !s.ok())
            return s;
        if (Status s = runSql(db, kRoutineTable, Activity::Schema); !s.ok())
            return s;
        std::string markers;
        for (int m : markers_)
            markers += std::to_string(m) + " ";
        SqliteStatement insert(db, "INSERT INTO tsn_routine (name, kind, params, result, body, markers) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, name_).bind(2, kind_).bind(3, typesText(params_)).bind(4, typesText(results_));
        insert.bind(5, body_).bind(6, markers);
        if (Status s = runToEnd(db, insert, Activity::Schema); !s.ok())
            return s;
        CatalogRoutine routine{sqlite3_last_insert_rowid(db), name_, session_.user, kind_ == "procedure",
                               static_cast<int>(params_.size()), catalogText_};
        return recordRoutine(db, routine);
    }

    // A function's expressions, and a procedure's SELECT, are compiled now, not at the first call, and
    // must give one value per RETURNING type.
    Status checkBody(sqlite3 *db)
    {
        if (kind_ == "function") {
            SqliteStatement check(db, "SELECT " + body_);
            if (!check.ok())
                return sqliteFailure(db, Activity::Schema);
            return sqlite3_column_count(check.get()) == static_cast<int>(results_.size()) ? Status::success()
                                                                                           : Status::error(errnum::kSyntax);
        }
        if (results_.empty())
            return Status::success();
        std::unique_ptr<EngineStatement> statement;
        if (Status s = prepareBody(session_, body_, statement); !s.ok())
            return s;
        return statement->columns().size() == results_.size() ? Status::success() : Status::error(errnum::kSyntax);
    }

    int parameterOf(const Token &t) const
    {
        if (t.kind != TokenKind::Word)
            return 0;
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == t.text)
                return static_cast<int>(i + 1);
        return 0;
    }

    Status functionBody(const std::vector<Token> &tokens, size_t first, size_t end)
    {
        if (first >= end)
            return Status::error(errnum::kSyntax);
        for (size_t i = first; i < end; ++i) {
            const Token &t = tokens[i];
            if (t.isSymbol(";") || t.kind == TokenKind::Marker)
                return Status::error(errnum::kSyntax);
            if (!body_.empty())
                body_ += ' ';
            if (int p = parameterOf(t); p != 0)
                body_.append("?").append(std::to_string(p));
            else
                writeToken(t, body_);
        }
        return Status::success();
    }

    // The statement as written, with each parameter's name replaced by a ? marker.
    Status procedureBody(std::string_view text, const std::vector<Token> &tokens, size_t first, size_t end)
    {
        if (first >= end)
            return Status::error(errnum::kSyntax);
        size_t at = tokens[first].offset;
        for (size_t i = first; i < end; ++i) {
            const Token &t = tokens[i];
            if (t.isSymbol(";") || t.kind == TokenKind::Marker)
                return Status::error(errnum::kSyntax);
            if (int p = parameterOf(t); p != 0) {
                body_.append(text.substr(at, t.offset - at));
                body_ += '?';
                markers_.push_back(p);
                at = t.offset + t.text.size();
            }
        }
        body_.append(text.substr(at, tokens[end].offset - at));
        return Status::success();
    }

    Status drop(sqlite3 *db)
    {
        for (const Created &c : createdNamed(db, name_)) {
            if (c.kind != kind_ || (typed_ && !sameTypes(c.params, params_)))
                continue;
            SqliteStatement remove(db, "DELETE FROM tsn_routine WHERE id = ?1");
            remove.bind(1, c.row);
            if (Status s = runToEnd(db, remove, Activity::Schema); !s.ok())
                return s;
            return removeRoutine(db, c.row);
        }
        return Status::error(errnum::kNoRoutine, name_);
    }

    Session::Impl &session_;
    bool create_;
    std::string kind_;
    std::string name_;
    bool typed_ = false;
    std::vector<std::string> names_;
    std::vector<ColumnType> params_;
    std::vector<ColumnType> results_;
    std::string body_;
    std::vector<int> markers_;
    std::string catalogText_;
    std::vector<ColumnInfo> noColumns_;
    std::vector<InputInfo> noInputs_;
};

// A routine of either origin, as a call needs it.
struct Routine {
    std::string name;
    std::string kind; // "function" or "procedure"
    std::vector<ColumnType> params;
    std::vector<ColumnType> results;
    std::string body;         // a built-in's or a function's SQLite expression, a procedure's statement
    std::vector<int> markers; // procedures: the parameter (1-based) of each ? marker
    bool builtin = false;
};

bool routineById(Session::Impl &session, int32_t id, Routine &out)
{
    const std::vector<Builtin> &table = builtins();
    if (id >= 1 && static_cast<size_t>(id) <= table.size()) {
        const Builtin &b = table[static_cast<size_t>(id - 1)];
        out = Routine{b.name, "function", b.params, {b.result}, b.sql, {}, true};
        return true;
    }
    Created c;
    if (id < kFirstCreatedId || !createdById(session.db, id - kFirstCreatedId, c))
        return false;
    out = Routine{{}, c.kind, c.params, c.results, c.body, c.markers, false};
    return true;
}

// A value in a type through its stored form, as a column of that type would hold and give it back.
class ValueConverter {
public:
    explicit ValueConverter(sqlite3 *db) : db_(db), query_(db, "SELECT ?1") {}

    Status convert(const Value &in, const ColumnType &type, Value &out)
    {
        out = Value{};
        if (in.isNull())
            return Status::success();
        StoredValue stored;
        if (int rc = toStored(in, type, stored); rc != 0)
            return Status::error(rc);
        if (!query_.ok())
            return sqliteFailure(db_, Activity::Read);
        sqlite3_reset(query_.get());
        if (bindStored(query_.get(), 1, stored) != SQLITE_OK || query_.step() != SQLITE_ROW)
            return sqliteFailure(db_, Activity::Read);
        const int rc = fromStored(sqlite3_column_value(query_.get(), 0), type, out);
        sqlite3_reset(query_.get());
        return rc == 0 ? Status::success() : Status::error(rc);
    }

private:
    sqlite3 *db_;
    SqliteStatement query_;
};

// The rows a built-in or a function gives: one.
class FixedRows : public RoutineRows {
public:
    explicit FixedRows(std::vector<Value> row) : row_(std::move(row)) {}
    Status next(std::vector<Value> &row, bool &more) override
    {
        more = !given_;
        row = more ? row_ : std::vector<Value>{};
        given_ = true;
        return Status::success();
    }

private:
    std::vector<Value> row_;
    bool given_ = false;
};

// The rows of a procedure's SELECT, each value in its RETURNING type.
class StatementRows : public RoutineRows {
public:
    StatementRows(sqlite3 *db, std::unique_ptr<EngineStatement> statement, std::vector<ColumnType> types)
        : statement_(std::move(statement)), types_(std::move(types)), converter_(db)
    {
    }
    ~StatementRows() override { statement_->close(); }

    Status next(std::vector<Value> &row, bool &more) override
    {
        std::vector<Value> read;
        row.clear();
        if (Status s = statement_->fetch(read, more); !s.ok() || !more)
            return s;
        // A table the SELECT reads may have changed since the procedure was made.
        if (read.size() != types_.size()) {
            more = false;
            return Status::error(errnum::kSyntax);
        }
        row.resize(read.size());
        for (size_t i = 0; i < read.size(); ++i)
            if (Status s = converter_.convert(read[i], types_[i], row[i]); !s.ok()) {
                more = false;
                return s;
            }
        return Status::success();
    }

private:
    std::unique_ptr<EngineStatement> statement_;
    std::vector<ColumnType> types_;
    ValueConverter converter_;
};

// Built-ins need no database: an in-memory one evaluates them when none is open.
Status evaluateBuiltin(Session::Impl &session, const Routine &r, const std::vector<Value> &args, std::vector<Value> &out)
{
    sqlite3 *db = session.db;
    sqlite3 *scratch = nullptr;
    if (db == nullptr) {
        if (sqlite3_open(":memory:", &scratch) != SQLITE_OK || installFunctions(scratch, &session.context) != SQLITE_OK) {
            sqlite3_close(scratch);
            return Status::error(errnum::kNoRoutine, r.name);
        }
        db = scratch;
    }
    Status s = evaluate(db, r.body, r.params, args, r.results, out);
    sqlite3_close(scratch);
    return s;
}

Status runProcedure(Session::Impl &session, const Routine &r, const std::vector<Value> &args,
                    std::unique_ptr<RoutineRows> &rows, ExecResult &result)
{
    std::unique_ptr<EngineStatement> statement;
    if (Status s = prepareBody(session, r.body, statement); !s.ok())
        return s;
    // Each argument takes its parameter's type first, whatever the marker in the body stands for.
    ValueConverter converter(session.db);
    std::vector<Value> typed(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        if (Status s = converter.convert(args[i], r.params[i], typed[i]); !s.ok())
            return s;
    for (size_t i = 0; i < r.markers.size(); ++i) {
        const size_t param = static_cast<size_t>(r.markers[i] - 1);
        Status s = param < typed.size() ? statement->bind(i, typed[param]) : Status::error(errnum::kMarkerCount);
        if (!s.ok())
            return s;
    }
    if (Status s = statement->execute(result); !s.ok())
        return s;
    if (r.results.empty() || statement->type() != stmt::kSelect) {
        statement->close();
        return Status::success();
    }
    rows = std::make_unique<StatementRows>(session.db, std::move(statement), r.results);
    return Status::success();
}

// Whether a literal argument fits a parameter of type code.
bool fits(ArgumentClass argument, int16_t code)
{
    switch (argument) {
    case ArgumentClass::Number: return isNumeric(code);
    case ArgumentClass::String: return isCharacter(code);
    default: return true;
    }
}

} // namespace

bool isRoutineStatement(const std::vector<Token> &tokens)
{
    return tokens.size() >= 3 && (tokens[0].is("create") || tokens[0].is("drop") || tokens[0].is("execute")) &&
           (tokens[1].is("function") || tokens[1].is("procedure"));
}

std::unique_ptr<EngineStatement> makeRoutineStatement(Session::Impl &session, std::string_view text,
                                                      std::vector<Token> tokens, Status &status)
{
    if (tokens[0].is("execute"))
        return makeExecuteStatement(session, std::move(tokens), status);
    auto statement = std::make_unique<RoutineStatement>(session, tokens[0].is("create"));
    status = statement->parse(text, tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

Status findRoutineForCall(Session::Impl &session, bool procedure, const std::string &name,
                          const std::vector<ArgumentClass> &arguments, Session::RoutineInfo &info)
{
    std::vector<Session::RoutineInfo> candidates;
    const std::vector<Created> created = createdNamed(session.db, name);
    auto addCreated = [&](std::string_view kind) {
        for (const Created &c : created)
            if (c.kind == kind && c.params.size() == arguments.size())
                candidates.push_back({static_cast<int32_t>(kFirstCreatedId + c.row), c.params, c.results});
    };
    if (procedure)
        addCreated("procedure");
    const std::vector<Builtin> &table = builtins();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name && table[i].params.size() == arguments.size())
            candidates.push_back({static_cast<int32_t>(i + 1), table[i].params, {table[i].result}});
    addCreated("function");
    for (const Session::RoutineInfo &candidate : candidates) {
        bool all = true;
        for (size_t i = 0; all && i < arguments.size(); ++i)
            all = fits(arguments[i], candidate.params[i].code);
        if (all) {
            info = candidate;
            return Status::success();
        }
    }
    if (candidates.empty())
        return Status::error(errnum::kNoRoutine, name);
    info = candidates.front();
    return Status::success();
}

Status runRoutine(Session::Impl &session, int32_t id, const std::vector<Value> &args,
                  std::unique_ptr<RoutineRows> &rows, ExecResult &result)
{
    rows.reset();
    result = ExecResult{};
    Routine r;
    if (!routineById(session, id, r))
        return Status::error(errnum::kNoRoutine, std::to_string(id));
    if (args.size() != r.params.size())
        return Status::error(errnum::kMarkerCount);
    session.context.beginStatement();
    if (r.kind == "procedure")
        return runProcedure(session, r, args, rows, result);
    std::vector<Value> values;
    Status s = r.builtin ? evaluateBuiltin(session, r, args, values)
                         : evaluate(session.db, r.body, r.params, args, r.results, values);
    if (s.ok())
        rows = std::make_unique<FixedRows>(std::move(values));
    return s;
}

Status Session::resolveRoutine(std::string_view signature, RoutineInfo &info)
{
    info = RoutineInfo{};
    Signature wanted;
    const Status missing = Status::error(errnum::kNoRoutine, std::string(signature));
    if (!parseSignature(signature, wanted))
        return missing;
    const std::vector<Builtin> &table = builtins();
    if (wanted.kind != "procedure") {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].name != wanted.name || (wanted.typed && !sameTypes(table[i].params, wanted.types)))
                continue;
            info.id = static_cast<int32_t>(i + 1);
            info.params = table[i].params;
            info.results = {table[i].result};
            return Status::success();
        }
    }
    for (const Created &c : createdNamed(impl_->db, wanted.name)) {
        if ((!wanted.kind.empty() && c.kind != wanted.kind) || (wanted.typed && !sameTypes(c.params, wanted.types)))
            continue;
        info.id = static_cast<int32_t>(kFirstCreatedId + c.row);
        info.params = c.params;
        info.results = c.results;
        return Status::success();
    }
    return missing;
}

// A call by fast path gives one row of values: a procedure's first, or NULLs when its SELECT finds none.
Status Session::callRoutine(int32_t id, const std::vector<Value> &args, std::vector<Value> &results,
                            std::vector<ColumnType> &types)
{
    results.clear();
    types.clear();
    Routine r;
    if (!routineById(*impl_, id, r))
        return Status::error(errnum::kNoRoutine, std::to_string(id));
    std::unique_ptr<RoutineRows> rows;
    ExecResult unused;
    if (Status s = runRoutine(*impl_, id, args, rows, unused); !s.ok())
        return s;
    if (rows) {
        bool more = false;
        if (Status s = rows->next(results, more); !s.ok())
            return s;
    }
    results.resize(r.results.size());
    types = r.results;
    return Status::success();
}

} // namespace tsn::engine
