/*
 * What the catalog functions share (catalog.h gives the outside view): the call of one function with its
 * copied arguments, the catalog qualifier, running the built query as the statement's result, internal
 * queries on helper statements, and the value hooks that the result columns name.
 */
#ifndef TSN_ODBC_CATALOG_INTERNAL_H
#define TSN_ODBC_CATALOG_INTERNAL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "odbc/catalog/catalog.h"

namespace odbc::catalog {

// One call of a catalog function, after its arguments were copied.
struct Call {
    StmtBlock *stmt;
    DbcBlock *dbc;
    bool odbc3;          // the application declared ODBC 3 behaviour
    bool metadata_id;    // SQL_ATTR_METADATA_ID of the statement or of the connection
    int32_t &word;
    const Arg *args;     // as the application gave them (lengths decide some branches)
    Copied copied[6];
    uint16_t options[3]; // the function's number arguments (unique, identifier type, scope, ...)
};

// The limits that a function's argument table names.
enum Limit : int16_t { kMaxIdentifier, kMaxOwner, kFixed128 };
// An argument's kind rule: fixed, identifier-or-pattern, identifier-or-ordinary, or ordinary for ODBC 2
// applications and identifier-or-pattern otherwise (the catalog of SQLTables).
enum KindRule : int16_t { kRuleIdOrPattern, kRuleIdOrOrdinary, kRuleValueList, kRuleTablesCatalog };
struct ArgSpec {
    KindRule rule;
    int32_t buffer;
    Limit limit;
};

// How a query value is compared: "=" for identifiers (METADATA_ID on for an ODBC 3 application),
// "like" otherwise.
bool exactNames(const Call &call);
// The argument's kind as its rule makes it.
ArgKind kindOf(const Call &call, KindRule rule);

// The catalog qualifier: the copied catalog followed by ":" when usable, else the current catalog (its
// first 32 characters unless whole); empty without the full-server flag. 0 or the recorded result (a
// catalog that is not a database name is refused with 11071).
int16_t qualifierOf(Call &call, const Copied &catalog, bool usable, bool wholeCurrent, std::string &out);
// Whether a catalog argument is usable for the qualifier (not null, given length not 0, a terminated one
// not empty).
bool usableCatalog(const Arg &arg, const Copied &copied);

// Starts the call's result: its kind and the catalog qualifier from the first argument (the whole current
// catalog or its first 32 characters). 0 or the recorded result.
int16_t beginResult(Call &call, Kind kind, bool wholeCurrent, Result &result);
// The condition " and <column> = '<value>' " or " and <column> like '<value>' ", the value quote-safe.
std::string comparison(const char *column, bool exact, const std::string &value);

// Prepares query on the call's statement as a catalog result with these columns, describes them and
// opens the cursor: 0, 1 or the recorded result.
int16_t runCatalogQuery(Call &call, Result result, const std::string &query);

// Runs query on a helper statement of the statement's connection and reads at most maxRows rows: 0, or
// the result of the failure (the helper's diagnostics copied to the statement unless the caller goes on
// without the rows). The helper is always freed.
enum class OnFailure { Report, GoOn };
int16_t queryRows(StmtBlock *stmt, int32_t &word, const std::string &query, size_t maxRows,
                  std::vector<std::vector<Value>> &rows, OnFailure onFailure = OnFailure::Report);

// pattern with each "%s" and "%d" replaced, in order, by the next of args (no other mark is read, so a
// "%" of a LIKE pattern stays as it is).
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string number(int64_t n);

// The functions, from copied arguments to the open result: 0, 1 or the recorded result.
int16_t tables(Call &call);
int16_t columns(Call &call);
int16_t statistics(Call &call);
int16_t specialColumns(Call &call);
int16_t tablePrivileges(Call &call);
int16_t columnPrivileges(Call &call);
int16_t primaryKeys(Call &call);
int16_t foreignKeys(Call &call);
int16_t procedures(Call &call);
int16_t procedureColumns(Call &call);

// Applies the result's hooks to a query row.
std::vector<Value> hookedRow(const Result &result, const std::vector<Value> &row);
// A parameter or returned value of a procedure, as its text declares it.
struct Parameter {
    std::string name;     // empty for a returned value
    int16_t column_type;  // SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT, SQL_PARAM_OUTPUT or SQL_RESULT_COL
    int32_t coltype = 0;  // CHAR(1) when the type is not known
    int32_t collength = 1;
};
// The parameters and returned values of a procedure text ("create procedure name(p type, ...) returning
// type, ..."), in order.
std::vector<Parameter> parametersOf(const std::string &text);
// SQLProcedureColumns: the rows of one procedure's parameters (procedure row from the query).
int16_t procedureColumnRows(StmtBlock *stmt, Result &result, const std::vector<Value> &row, int32_t &word);

// Value hooks (catalog_hooks.cpp).
namespace hook {
Value qualifierName(const Result &, const std::vector<Value> &, size_t);
Value qualifierName2(const Result &, const std::vector<Value> &, size_t);
Value null(const Result &, const std::vector<Value> &, size_t);
Value smallint(const Result &, const std::vector<Value> &, size_t);
// SQLColumns and the key columns of SQLSpecialColumns: the type measures read coltype at index 4 and
// collength at index 7 of the row (SQLColumns) or at 2 and 5 (SQLSpecialColumns).
Value dataType(const Result &, const std::vector<Value> &, size_t);
Value typeName(const Result &, const std::vector<Value> &, size_t);
Value precision(const Result &, const std::vector<Value> &, size_t);
Value length(const Result &, const std::vector<Value> &, size_t);
Value scale(const Result &, const std::vector<Value> &, size_t);
Value radix(const Result &, const std::vector<Value> &, size_t);
Value nullability(const Result &, const std::vector<Value> &, size_t);
Value columnDefault(const Result &, const std::vector<Value> &, size_t);
Value verboseType(const Result &, const std::vector<Value> &, size_t);
Value datetimeSub(const Result &, const std::vector<Value> &, size_t);
Value charOctetLength(const Result &, const std::vector<Value> &, size_t);
Value isNullable(const Result &, const std::vector<Value> &, size_t);
// SQLStatistics.
Value uniqueType(const Result &, const std::vector<Value> &, size_t);
Value nullOnBlankTrimmed(const Result &, const std::vector<Value> &, size_t);
Value indexType(const Result &, const std::vector<Value> &, size_t);
Value columnSequence(const Result &, const std::vector<Value> &, size_t);
Value nullOnBlank(const Result &, const std::vector<Value> &, size_t);
Value collation(const Result &, const std::vector<Value> &, size_t);
// Privileges and keys.
Value grantable(const Result &, const std::vector<Value> &, size_t);
Value cascadeRule(const Result &, const std::vector<Value> &, size_t);
}  // namespace hook

// The type measures of a column type (server type word and length word), as SQLColumns reports them.
struct TypeMeasures {
    int16_t sql_type;      // concise, in the application's version
    int16_t verbose_type;
    int16_t datetime_sub;  // 0 when none
    std::string name;
    int64_t column_size;   // -1 for NULL
    int64_t buffer_length;
    int32_t decimal_digits;  // -1 for NULL
    int32_t radix;           // 0 for NULL
    bool nullable;
    bool character;
};
TypeMeasures measuresOf(int32_t coltype, int32_t collength, bool odbc3);

}  // namespace odbc::catalog

#endif
