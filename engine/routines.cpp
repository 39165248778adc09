/*
 * The routine catalog of fast-path calls (routines.h): the built-in functions, the routine statements
 * (CREATE and DROP of FUNCTION and PROCEDURE) that keep created routines in the database's tsn_routine
 * table, the lookup of a signature text and the call of a routine with converted arguments.
 *
 * A function's body is one expression, run by SQLite as "SELECT expression" with each parameter bound
 * in its declared type's stored form; its result is read back in the RETURNING type. A procedure's body
 * is one statement of the dialect, prepared with a ? marker in each parameter's place.
 */
#include "engine/routines.h"

#include <sqlite3.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "engine/coltypes.h"
#include "engine/errors.h"
#include "engine/routine_typetext.h"
#include "engine/sqlitehelpers.h"
#include "engine/valueconv.h"

namespace tsn::engine {
namespace {

// Ties a routine's text to an id and the id to a run. RoutineStatement parses CREATE or DROP into
// a body with its parameter references turned into markers, and touches tsn_routine only when
// executed. resolveRoutine matches a parsed signature against the built-in table, then the table
// rows, and gives an id; callRoutine reverses that id arithmetic and loads the row again, so
// nothing is cached between the two calls. Functions of both sorts run through evaluate, while a
// procedure goes through the session's own prepare, bind and execute.
constexpr int32_t kFirstCreatedId = 1000;
// Declared VARCHAR length of the text parameters and results of built-ins. It plays no part in
// lookup, since sameTypes ignores lengths.
constexpr int32_t kBuiltinText = 255;

// Day 0 of a DATE is 31 December 1899, whose Julian day number this is.
#define TSN_DAY0 "2415019.5"

// One row of the built-in table. A name may occur in several rows with different parameter types,
// as abs does.
struct Builtin {
    const char *name;
    // In the order of the markers: params[0] is the type of ?1, and evaluate binds by that
    // position.
    std::vector<ColumnType> params;
    ColumnType result;
    const char *sql; // an SQLite expression over ?1, ?2, ...
};

ColumnType typeOf(int16_t code, int32_t length = 0) { return makeType(code, length); }

// A row's position plus one is the id clients call it by, so mod, the third row, has id 3;
// inserting or reordering rows changes the ids after that point. Order also settles a bare name:
// "abs" without types finds the INTEGER row because it comes first.
const std::vector<Builtin> &builtins()
{
    static const ColumnType kInt = typeOf(sqlt::kInteger);
    static const ColumnType kSmall = typeOf(sqlt::kSmallint);
    static const ColumnType kFloat = typeOf(sqlt::kFloat);
    static const ColumnType kText = typeOf(sqlt::kVarchar, kBuiltinText);
    static const ColumnType kDate = typeOf(sqlt::kDate);
    // The date rows turn a day count into a Julian day number, which SQLite's date functions
    // accept: day 1 gives 2415020.5, 1 January 1900. The mdy row goes the other way and passes ?3,
    // ?1, ?2 to printf, because its arguments come as month, day, year and SQLite reads
    // year-month-day.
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

// Position by position comparison, used for lookup, for DROP and for the duplicate test of CREATE.
// VARCHAR(10) and NVARCHAR(40) count as the same, CHAR and VARCHAR do not, so two routines of one
// name cannot differ in lengths alone.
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
    // True once a parenthesis was seen, even for "()". "today()" asks for a routine without
    // parameters, while "today" accepts whatever parameters the first match has.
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

// Tries the full declaration form first, and falls back to a bare name only when that fails, so
// "varchar(20)" keeps its length and "varchar" still parses in a signature.
int parseType(TokenCursor &cursor, bool bareAllowed, ColumnType &type)
{
    const size_t at = cursor.pos();
    DeclaredType declared;
    const int rc = parseColumnType(cursor, declared);
    if (rc == 0 || !bareAllowed) {
        type = declared.type;
        return rc;
    }
    // The failed attempt may have moved the cursor, so the name is read again from where the type
    // began.
    cursor.seek(at);
    const Token &name = cursor.next();
    for (const BareType &bare : kBareTypes) {
        if (name.is(bare.name)) {
            // Length 0 is enough here, because a type read from a signature is only compared
            // through sameTypes.
            type = makeType(bare.code, 0);
            return 0;
        }
    }
    // Not a bare name either: the error of the full parse is the one reported.
    return rc;
}

// Reads "( [name] type, ... )" at the cursor; names are read when withNames (a declaration), and types
// may be bare names when not (a signature).
int parseTypeList(TokenCursor &cursor, bool withNames, std::vector<std::string> &names, std::vector<ColumnType> &types)
{
    if (!cursor.acceptSymbol("("))
        return err::kSyntax;
    // An empty list is valid and leaves both vectors empty.
    if (cursor.acceptSymbol(")"))
        return 0;
    do {
        if (withNames) {
            const Token &name = cursor.next();
            if (name.kind != TokenKind::Word)
                return err::kSyntax;
            // Pushed in step with types, so names[i] belongs to types[i]; parameterOf depends on
            // this to number the parameters.
            names.push_back(name.text);
        }
        ColumnType type;
        if (int rc = parseType(cursor, !withNames, type); rc != 0)
            return rc;
        types.push_back(type);
    } while (cursor.acceptSymbol(","));
    return cursor.acceptSymbol(")") ? 0 : err::kSyntax;
}

// The kind word is optional and stays empty when absent, which resolveRoutine takes as either
// kind. False means the text is no signature; out may then be partly filled.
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
    // Trailing text after the name or the type list makes the whole signature invalid.
    return cursor.atEnd();
}

// Writes the params and result columns; typesOf reads them back, so the two must stay inverse to
// each other for rows already stored.
std::string typesText(const std::vector<ColumnType> &types) { return routineTypesText(types); }

std::vector<ColumnType> typesOf(std::string_view text) { return routineTypesOf(text); }

// The id column is SQLite's rowid, so an INSERT without an id gets one assigned. The first row of
// a new table is 1, which clients see as 1001.
constexpr const char *kRoutineTable =
    "CREATE TABLE IF NOT EXISTS tsn_routine (id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL, "
    "params TEXT NOT NULL, result TEXT NOT NULL, body TEXT NOT NULL, markers TEXT NOT NULL)";

// The table is made by the first CREATE in a database, so lookups test for it and treat its
// absence as having no created routines.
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
    // One type for a function, none for a procedure.
    std::vector<ColumnType> results;
    std::string body;
    std::vector<int> markers; // procedures: the parameter (1-based) of each ? marker
};

// Reads columns by position: both queries that feed it must select id, kind, params, result, body,
// markers in that order.
Created createdFrom(SqliteStatement &query)
{
    Created c;
    c.row = query.integer(0);
    c.kind = query.text(1);
    c.params = typesOf(query.text(2));
    c.results = typesOf(query.text(3));
    c.body = query.text(4);
    std::istringstream in(query.text(5));
    // The markers are numbers separated by blanks, such as "2 1 2 "; the trailing blank does no
    // harm and an empty text gives no markers.
    for (int m; in >> m;)
        c.markers.push_back(m);
    return c;
}

// The created routines of that name, oldest first.
std::vector<Created> createdNamed(sqlite3 *db, std::string_view name)
{
    std::vector<Created> found;
    // Without an open database the list is just empty, which lets resolveRoutine answer for
    // built-ins before any database is chosen.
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

// Runs "SELECT expression" with the arguments in the parameters' stored forms; the value in type result.
Status evaluate(sqlite3 *db, const std::string &expression, const std::vector<ColumnType> &params,
                const std::vector<Value> &args, const ColumnType &result, Value &out)
{
    SqliteStatement query(db, "SELECT " + expression);
    if (!query.ok())
        return sqliteFailure(db, Activity::Read);
    // Indexes params by argument, so callers must have checked that both counts agree. SQLite
    // numbers its parameters from 1, hence i + 1.
    for (size_t i = 0; i < args.size(); ++i) {
        StoredValue stored;
        if (int rc = toStored(args[i], params[i], stored); rc != 0)
            return Status::error(rc);
        bindStored(query.get(), static_cast<int>(i + 1), stored);
    }
    int rc = query.step();
    if (rc != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    // Converted while the query still exists, because the value SQLite returns belongs to the
    // statement.
    if (int conversion = fromStored(sqlite3_column_value(query.get(), 0), result, out); conversion != 0)
        return Status::error(conversion);
    return Status::success();
}

// CREATE FUNCTION name(p type, ...) RETURNING type [;] RETURN expression [;] END FUNCTION
// CREATE PROCEDURE name(p type, ...) statement [;] END PROCEDURE
// DROP FUNCTION | PROCEDURE name [(type, ...)]
class RoutineStatement : public EngineStatement {
public:
    RoutineStatement(Session::Impl &session, bool create) : session_(session), create_(create) {}

    // Takes the kind word unchecked, so the tokens must have passed isRoutineStatement. Whatever
    // is needed later is copied into members; neither text nor tokens is kept.
    Status parse(std::string_view text, const std::vector<Token> &tokens)
    {
        // Starts past CREATE or DROP, which the constructor's create flag already tells.
        TokenCursor cursor(tokens, 1);
        kind_ = cursor.next().text;
        const Token &name = cursor.next();
        if (!name.isName())
            return Status::error(err::kSyntax);
        name_ = name.text;
        if (!create_) {
            if (cursor.peek().isSymbol("(")) {
                typed_ = true;
                std::vector<std::string> unused;
                if (int rc = parseTypeList(cursor, false, unused, params_); rc != 0)
                    return Status::error(rc);
            }
            // Without a type list typed_ stays false, and drop then matches on kind and name
            // alone.
            return cursor.atEnd() ? Status::success() : Status::error(err::kSyntax);
        }
        if (int rc = parseTypeList(cursor, true, names_, params_); rc != 0)
            return Status::error(rc);
        if (kind_ == "function") {
            if (!cursor.accept("returning"))
                return Status::error(err::kSyntax);
            DeclaredType declared;
            if (int rc = parseColumnType(cursor, declared); rc != 0)
                return Status::error(rc);
            results_.push_back(declared.type);
            cursor.acceptSymbol(";");
            if (!cursor.accept("return"))
                return Status::error(err::kSyntax);
        }
        const size_t first = cursor.pos();
        size_t end = tokens.size() - 1; // the End token
        // The body runs to "[;] END FUNCTION|PROCEDURE" at the end of the text.
        if (end < first + 3 || !tokens[end - 2].is("end") || !tokens[end - 1].is(kind_))
            return Status::error(err::kSyntax);
        // With the body starting at token 10 and a text ending "x ; END FUNCTION", end is 14 at
        // the End token, 12 after this step and 11 once the semicolon is dropped, leaving only x.
        // A body that is just a semicolon becomes empty and is refused by functionBody or
        // procedureBody.
        end -= 2;
        if (tokens[end - 1].isSymbol(";"))
            --end;
        return kind_ == "function" ? functionBody(tokens, first, end) : procedureBody(text, tokens, first, end);
    }

    int type() const override { return create_ ? stmt::kCreateRoutine : stmt::kDropRoutine; }
    const std::vector<ColumnInfo> &columns() const override { return noColumns_; }
    const std::vector<InputInfo> &inputs() const override { return noInputs_; }
    Status bind(size_t, const Value &) override { return Status::error(err::kBadCount); }
    Status fetch(std::vector<Value> &, bool &more) override
    {
        more = false;
        return Status::success();
    }
    void close() override {}

    Status execute(ExecResult &result) override
    {
        result = ExecResult{};
        if (Status s = session_.requireDatabase(); !s.ok())
            return s;
        sqlite3 *db = session_.db;
        if (!create_)
            return drop(db);
        // The same name may be created again with other parameter types or as the other kind. Only
        // a match in kind and types is refused.
        for (const Created &c : createdNamed(db, name_))
            if (c.kind == kind_ && sameTypes(c.params, params_))
                return Status::error(err::kRoutineExists, name_);
        if (kind_ == "function") {
            // The expression must compile now, not at its first call.
            SqliteStatement check(db, "SELECT " + body_);
            if (!check.ok())
                return sqliteFailure(db, Activity::Schema);
        }
        if (Status s = runSql(db, kRoutineTable, Activity::Schema); !s.ok())
            return s;
        std::string markers;
        for (int m : markers_)
            markers += std::to_string(m) + " ";
        SqliteStatement insert(db, "INSERT INTO tsn_routine (name, kind, params, result, body, markers) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, name_).bind(2, kind_).bind(3, typesText(params_)).bind(4, typesText(results_));
        insert.bind(5, body_).bind(6, markers);
        return runToEnd(db, insert, Activity::Schema);
    }

private:
    // Gives the 1-based number of the parameter, leaving 0 for "not a parameter". Only plain words
    // count, so a string literal spelled like a parameter stays as it is.
    int parameterOf(const Token &t) const
    {
        if (t.kind != TokenKind::Word)
            return 0;
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == t.text)
                return static_cast<int>(i + 1);
        return 0;
    }

    // Builds SQLite text with numbered markers, so a parameter used twice is bound once: with
    // parameters a and b, "a + b * a" becomes "?1 + ?2 * ?1".
    Status functionBody(const std::vector<Token> &tokens, size_t first, size_t end)
    {
        if (first >= end)
            return Status::error(err::kSyntax);
        for (size_t i = first; i < end; ++i) {
            const Token &t = tokens[i];
            // A ? written by the client is refused, since markers in the stored body stand for
            // parameters only.
            if (t.isSymbol(";") || t.kind == TokenKind::Marker)
                return Status::error(err::kSyntax);
            if (!body_.empty())
                body_ += ' ';
            if (int p = parameterOf(t); p != 0)
                body_ += "?" + std::to_string(p);
            else
                writeToken(t, body_);
        }
        return Status::success();
    }

    // The statement as written, with each parameter's name replaced by a ? marker.
    Status procedureBody(std::string_view text, const std::vector<Token> &tokens, size_t first, size_t end)
    {
        if (first >= end)
            return Status::error(err::kSyntax);
        // Marks the start of the source text not yet copied. Each parameter flushes the text
        // before it and moves this past the name, so spacing and literals stay as written.
        size_t at = tokens[first].offset;
        for (size_t i = first; i < end; ++i) {
            const Token &t = tokens[i];
            if (t.isSymbol(";") || t.kind == TokenKind::Marker)
                return Status::error(err::kSyntax);
            if (int p = parameterOf(t); p != 0) {
                body_.append(text.substr(at, t.offset - at));
                body_ += '?';
                // With parameters a and b, "update t set x = b where y = a and z = b" stores
                // "update t set x = ? where y = ? and z = ?" with markers 2 1 2.
                markers_.push_back(p);
                at = t.offset + t.text.size();
            }
        }
        // tokens[end] is the semicolon or END after the body, so its offset bounds the last piece.
        body_.append(text.substr(at, tokens[end].offset - at));
        return Status::success();
    }

    // Removes at most one routine: the oldest match when no types were given. Built-ins are not in
    // the table, so they cannot be dropped.
    Status drop(sqlite3 *db)
    {
        for (const Created &c : createdNamed(db, name_)) {
            if (c.kind != kind_ || (typed_ && !sameTypes(c.params, params_)))
                continue;
            SqliteStatement remove(db, "DELETE FROM tsn_routine WHERE id = ?1");
            remove.bind(1, c.row);
            return runToEnd(db, remove, Activity::Schema);
        }
        return Status::error(err::kNoRoutine, name_);
    }

    // Held by reference: the session must outlive the statement.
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
    // Empty, but needed as members because columns() and inputs() return references.
    std::vector<ColumnInfo> noColumns_;
    std::vector<InputInfo> noInputs_;
};

} // namespace

bool isRoutineStatement(const std::vector<Token> &tokens)
{
    // The size test comes first, so the indexing that follows stays within the tokens.
    return tokens.size() >= 3 && (tokens[0].is("create") || tokens[0].is("drop")) &&
           (tokens[1].is("function") || tokens[1].is("procedure"));
}

std::unique_ptr<EngineStatement> makeRoutineStatement(Session::Impl &session, std::string_view text,
                                                      std::vector<Token> tokens, Status &status)
{
    auto statement = std::make_unique<RoutineStatement>(session, tokens[0].is("create"));
    status = statement->parse(text, tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

Status Session::resolveRoutine(std::string_view signature, RoutineInfo &info)
{
    info = RoutineInfo{};
    Signature wanted;
    const Status missing = Status::error(err::kNoRoutine, std::string(signature));
    if (!parseSignature(signature, wanted))
        return missing;
    const std::vector<Builtin> &table = builtins();
    // Built-ins are functions, so a signature that says "procedure" skips them. They are searched
    // before the table, so a created function with a built-in's name and types does not replace
    // it.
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
        // callRoutine subtracts the same base: row 7 is given out as 1007.
        info.id = static_cast<int32_t>(kFirstCreatedId + c.row);
        info.params = c.params;
        info.results = c.results;
        return Status::success();
    }
    return missing;
}

Status Session::callRoutine(int32_t id, const std::vector<Value> &args, std::vector<Value> &results,
                            std::vector<ColumnType> &types)
{
    // Cleared first, so a failed call leaves both empty; on success they have equal length.
    results.clear();
    types.clear();
    const Status missing = Status::error(err::kNoRoutine, std::to_string(id));
    const std::vector<Builtin> &table = builtins();
    impl_->context.beginStatement();
    if (id >= 1 && static_cast<size_t>(id) <= table.size()) {
        const Builtin &b = table[static_cast<size_t>(id - 1)];
        if (args.size() != b.params.size())
            return Status::error(err::kBadCount);
        // Built-ins need no database: an in-memory one evaluates them when none is open.
        sqlite3 *db = impl_->db;
        sqlite3 *scratch = nullptr;
        if (db == nullptr) {
            // The in-memory database needs installFunctions too, because the built-in today calls
            // tsn_today, which SQLite itself does not have.
            if (sqlite3_open(":memory:", &scratch) != SQLITE_OK || installFunctions(scratch, &impl_->context) != SQLITE_OK) {
                // SQLite may hand back a handle even when opening fails, so it is closed here as
                // well.
                sqlite3_close(scratch);
                return Status::error(err::kNoRoutine, b.name);
            }
            db = scratch;
        }
        Value value;
        Status s = evaluate(db, b.sql, b.params, args, b.result, value);
        // Closes only the in-memory database. When the session's own was used, scratch is null and
        // SQLite ignores the call.
        sqlite3_close(scratch);
        if (s.ok()) {
            results.push_back(std::move(value));
            types.push_back(b.result);
        }
        return s;
    }
    Created c;
    // Ids between the end of the built-in table and 1000, and those below 1, stop here without a
    // query.
    if (id < kFirstCreatedId || !createdById(impl_->db, id - kFirstCreatedId, c))
        return missing;
    if (args.size() != c.params.size())
        return Status::error(err::kBadCount);
    if (c.kind == "function") {
        Value value;
        // A function's row has exactly one result type, since parse demands RETURNING for it.
        Status s = evaluate(impl_->db, c.body, c.params, args, c.results.at(0), value);
        if (s.ok()) {
            results.push_back(std::move(value));
            types.push_back(c.results.at(0));
        }
        return s;
    }
    int statementId = -1;
    if (Status s = prepare(c.body, statementId); !s.ok())
        return s;
    // The local variable hides the method of the same name, so this-> is required.
    Statement *statement = this->statement(statementId);
    // From here errors are collected in s instead of returned, so that close and release run on
    // each path once prepare has succeeded.
    Status s = Status::success();
    for (size_t i = 0; s.ok() && i < c.markers.size(); ++i) {
        const size_t param = static_cast<size_t>(c.markers[i] - 1);
        // With markers 2 1 2 and arguments 10 and 20 this binds 20, 10, 20. A marker of 0 wraps to
        // a huge index and fails the range test like one that is too large.
        s = param < args.size() ? statement->bind(i, args[param]) : Status::error(err::kBadCount);
    }
    // The execution result is dropped and no rows are fetched: a procedure called this way returns
    // no values.
    ExecResult unused;
    if (s.ok())
        s = statement->execute(unused);
    statement->close();
    release(statementId);
    return s;
}

} // namespace tsn::engine
