/*
 * EXECUTE PROCEDURE and EXECUTE FUNCTION: a call of a routine of the catalog (routines.h) from a
 * statement text, "execute procedure|function name [( [argument, ...] )]". The routine is chosen when the
 * statement is prepared, by its name and the number of arguments, so that the statement's description
 * tells the values it gives (one result column per RETURNING type) and the type of each ? argument (its
 * parameter's). An argument is a ?, a literal (a number, a string, NULL) or an expression, which SQLite
 * evaluates in the current database when the statement runs.
 *
 * Both report statement type 56, the type a client reads and fetches values of a routine from: running
 * the statement calls the routine, and the rows of values it gives are fetched as a SELECT's are.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <optional>

#include "engine/session/clientnumbers.h"
#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "engine/routines/routines.h"
#include "engine/session/sqlitehelpers.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// The name a result column of a routine's values is described with.
constexpr const char *kValueColumnName = "(expression)";

// One argument of the call as the statement text gives it.
struct Argument {
    enum class Form { Input, Literal, Expression } form = Form::Literal;
    size_t input = 0;      // Input: the index of its ? among the statement's
    Value literal;         // Literal: its value
    std::string sql;       // Expression: its SQLite text
    ArgumentClass kind = ArgumentClass::Any;
};

// A literal argument: a number (signed or not), a string or NULL. false for anything else.
bool readLiteral(const std::vector<Token> &tokens, size_t begin, size_t end, Argument &out)
{
    const bool signedNumber = end - begin == 2 && (tokens[begin].isSymbol("-") || tokens[begin].isSymbol("+"));
    const std::string sign = signedNumber && tokens[begin].isSymbol("-") ? "-" : "";
    if (signedNumber)
        ++begin;
    if (end - begin != 1)
        return false;
    const Token &t = tokens[begin];
    if (t.kind == TokenKind::Number) {
        const std::string text = sign + t.text;
        const bool exact = text.find_first_of("eE") == std::string::npos;
        out.literal = exact ? Value::ofDecimal(text) : Value::ofDouble(std::strtod(text.c_str(), nullptr));
        out.kind = ArgumentClass::Number;
        return true;
    }
    if (signedNumber)
        return false;
    if (t.kind == TokenKind::String) {
        out.literal = Value::ofText(t.text);
        out.kind = ArgumentClass::String;
        return true;
    }
    if (t.is("null")) {
        out.literal = Value::null();
        return true;
    }
    return false;
}

// A value as SQLite gives it, in the kind of its storage class.
Value valueOf(sqlite3_stmt *query, int column)
{
    switch (sqlite3_column_type(query, column)) {
    case SQLITE_INTEGER: return Value::ofInteger(sqlite3_column_int64(query, column));
    case SQLITE_FLOAT: return Value::ofDouble(sqlite3_column_double(query, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query, column));
        return Value::ofText(std::string(text, static_cast<size_t>(sqlite3_column_bytes(query, column))));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(query, column));
        return Value::ofBytes(std::string(data, static_cast<size_t>(sqlite3_column_bytes(query, column))));
    }
    default: return Value::null();
    }
}

class ExecuteStatement : public EngineStatement {
public:
    explicit ExecuteStatement(Session::Impl &session) : session_(session) {}

    Status parse(const std::vector<Token> &tokens)
    {
        TokenCursor cursor(tokens, 1);
        const bool procedure = cursor.next().is("procedure");
        const Token &name = cursor.next();
        if (!name.isName())
            return Status::error(errnum::kSyntax);
        if (cursor.peek().isSymbol("(")) {
            const size_t close = cursor.matchingParen(cursor.pos());
            if (close == std::string::npos)
                return Status::error(errnum::kSyntax);
            if (Status s = readArguments(tokens, cursor.pos() + 1, close); !s.ok())
                return s;
            cursor.seek(close + 1);
        }
        if (!cursor.atEnd())
            return Status::error(errnum::kSyntax);
        std::vector<ArgumentClass> classes;
        for (const Argument &a : arguments_)
            classes.push_back(a.kind);
        if (Status s = findRoutineForCall(session_, procedure, name.text, classes, routine_); !s.ok())
            return s;
        for (size_t i = 0; i < arguments_.size(); ++i) {
            if (arguments_[i].form != Argument::Form::Input)
                continue;
            InputInfo &input = inputs_[arguments_[i].input];
            input.known = true;
            input.type = routine_.params[i];
        }
        for (const ColumnType &type : routine_.results)
            columns_.push_back(ColumnInfo{kValueColumnName, type});
        bound_.assign(inputs_.size(), Value{});
        return Status::success();
    }

    int type() const override { return stmt::kExecuteProcedure; }
    const std::vector<ColumnInfo> &columns() const override { return columns_; }
    const std::vector<InputInfo> &inputs() const override { return inputs_; }

    Status bind(size_t index, const Value &value) override
    {
        if (index >= bound_.size())
            return Status::error(errnum::kMarkerCount);
        bound_[index] = value;
        // A character host variable bound for a number is in the client's conventions.
        if (value.kind == ValueKind::Text && isNumeric(inputs_[index].type.code)) {
            std::optional<std::string> plain = plainNumberText(value.text, session_.clientNumbers);
            if (!plain)
                return Status::error(errnum::kNotNumber);
            bound_[index].text = std::move(*plain);
        }
        return Status::success();
    }

    Status execute(ExecResult &result) override
    {
        result = ExecResult{};
        rows_.reset();
        if (detached_)
            return Status::error(errnum::kNotPrepared);
        // An argument expression's failure is this statement's, not one left by the one before.
        session_.context.beginStatement();
        std::vector<Value> args;
        for (const Argument &a : arguments_) {
            switch (a.form) {
            case Argument::Form::Input:
                args.push_back(bound_[a.input]);
                break;
            case Argument::Form::Literal:
                args.push_back(a.literal);
                break;
            case Argument::Form::Expression: {
                Value value;
                if (Status s = evaluate(a.sql, value); !s.ok())
                    return s;
                args.push_back(std::move(value));
                break;
            }
            }
        }
        return runRoutine(session_, routine_.id, args, rows_, result);
    }

    Status fetch(std::vector<Value> &row, bool &more) override
    {
        row.clear();
        more = false;
        if (detached_)
            return Status::error(errnum::kNotPrepared);
        if (!rows_)
            return Status::success();
        Status s = rows_->next(row, more);
        if (!s.ok() || !more)
            rows_.reset();
        return s;
    }

    void close() override { rows_.reset(); }
    void detach() override
    {
        rows_.reset();
        detached_ = true;
    }

private:
    Status readArguments(const std::vector<Token> &tokens, size_t begin, size_t end)
    {
        if (begin == end)
            return Status::success();
        int depth = 0;
        size_t start = begin;
        for (size_t i = begin; i <= end; ++i) {
            if (i < end && tokens[i].isSymbol("("))
                ++depth;
            else if (i < end && tokens[i].isSymbol(")"))
                --depth;
            if (i < end && (depth != 0 || !tokens[i].isSymbol(",")))
                continue;
            if (start == i)
                return Status::error(errnum::kSyntax);
            if (Status s = readArgument(tokens, start, i); !s.ok())
                return s;
            start = i + 1;
        }
        return Status::success();
    }

    Status readArgument(const std::vector<Token> &tokens, size_t begin, size_t end)
    {
        Argument a;
        if (end - begin == 1 && tokens[begin].kind == TokenKind::Marker) {
            a.form = Argument::Form::Input;
            a.input = inputs_.size();
            inputs_.push_back(InputInfo{});
        } else if (!readLiteral(tokens, begin, end, a)) {
            for (size_t i = begin; i < end; ++i)
                if (tokens[i].kind == TokenKind::Marker || tokens[i].isSymbol(";"))
                    return Status::error(errnum::kSyntax);
            a.form = Argument::Form::Expression;
            if (Status s = rewriteTokens(tokens, begin, end, a.sql); !s.ok())
                return s;
        }
        arguments_.push_back(std::move(a));
        return Status::success();
    }

    // An expression argument's value, from SQLite in the current database.
    Status evaluate(const std::string &sql, Value &value)
    {
        if (Status s = session_.requireDatabase(); !s.ok())
            return s;
        SqliteStatement query(session_.db, "SELECT " + sql);
        if (!query.ok())
            return sqliteFailure(session_.db, Activity::Prepare);
        if (query.step() != SQLITE_ROW)
            return !session_.context.functionError.ok() ? session_.context.functionError
                                                        : sqliteFailure(session_.db, Activity::Read);
        value = valueOf(query.get(), 0);
        return Status::success();
    }

    Session::Impl &session_;
    std::vector<Argument> arguments_;
    Session::RoutineInfo routine_;
    std::vector<ColumnInfo> columns_;
    std::vector<InputInfo> inputs_;
    std::vector<Value> bound_;
    std::unique_ptr<RoutineRows> rows_;
    bool detached_ = false;
};

} // namespace

std::unique_ptr<EngineStatement> makeExecuteStatement(Session::Impl &session, std::vector<Token> tokens, Status &status)
{
    auto statement = std::make_unique<ExecuteStatement>(session);
    status = statement->parse(tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

} // namespace tsn::engine
