// SQLProcedures and SQLProcedureColumns. The query of SQLProcedureColumns gives one row per procedure;
// each becomes rows for its parameters and returned values, read from the procedure's text (its
// sysprocbody rows of data key 'T'): "create procedure name(p1 type, ...) returning type, ...".
#include <sqlext.h>

#include <cctype>
#include <cstdlib>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"
#include "datetime.h"
#include "sqltypes.h"

namespace odbc::catalog {

namespace {

// Text beyond this limit is not read. If the parameter list is not closed within what was read,
// parametersOf finds nothing.
constexpr int kTextRows = 1000;  // sysprocbody rows read for one procedure's text

// Maps a type word of a procedure text to the server's type code and length word, the two inputs
// of measuresOf.
struct TypeWord {
    // In lower case, as typeOfText lowers the text before it compares.
    const char *name;
    int16_t type;
    int32_t length;    // without a length in the text
    bool sized;        // "(n)" gives the length; DECIMAL and MONEY take "(p,s)"
};

// For DECIMAL and MONEY the length word is precision * 256 + scale, with 0xFF as the scale when
// none is given: a plain "decimal" has 16 * 256 + 255 = 4351, a plain "money" 16 * 256 + 2 = 4098.
// DATETIME is always taken as year to fraction(3), whatever qualifier the text has.
constexpr TypeWord kTypeWords[] = {
    {"char", SQLT_CHAR, 1, true}, {"character", SQLT_CHAR, 1, true}, {"nchar", SQLT_NCHAR, 1, true},
    {"varchar", SQLT_VARCHAR, 1, true}, {"nvarchar", SQLT_NVARCHAR, 1, true}, {"lvarchar", SQLT_LVARCHAR, 2048, true},
    {"smallint", SQLT_SMALLINT, 2, false}, {"int", SQLT_INTEGER, 4, false}, {"integer", SQLT_INTEGER, 4, false},
    {"serial", SQLT_SERIAL, 4, false}, {"int8", SQLT_INT8, 10, false}, {"bigint", SQLT_INT8, 10, false},
    {"serial8", SQLT_SERIAL8, 10, false}, {"float", SQLT_FLOAT, 8, false}, {"double", SQLT_FLOAT, 8, false},
    {"smallfloat", SQLT_SMALLFLOAT, 4, false}, {"real", SQLT_SMALLFLOAT, 4, false},
    {"decimal", SQLT_DECIMAL, (16 << 8) | 0xFF, true}, {"dec", SQLT_DECIMAL, (16 << 8) | 0xFF, true},
    {"numeric", SQLT_DECIMAL, (16 << 8) | 0xFF, true}, {"money", SQLT_MONEY, (16 << 8) | 2, true},
    {"date", SQLT_DATE, 4, false}, {"datetime", SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), false},
    {"boolean", SQLT_BOOLEAN, 1, false}, {"text", SQLT_TEXT, 56, false}, {"byte", SQLT_BYTE, 56, false},
};

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, since the substr below needs a first character to start from.
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Splits text at the commas outside parentheses.
std::vector<std::string> splitTopLevel(const std::string &text)
{
    std::vector<std::string> parts;
    std::string part;
    // Depth keeps the comma of a type in its part: "a decimal(8,2), b int" gives "a decimal(8,2)"
    // and "b int".
    int depth = 0;
    for (char c : text) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(trimmed(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // A blank remainder is dropped, so an empty list gives no parts. An empty part between two
    // commas is kept.
    if (!trimmed(part).empty())
        parts.push_back(trimmed(part));
    return parts;
}

// The number at a position of a type text, kept within 0 to 32767.
int numberAt(const std::string &text, size_t at)
{
    // strtol skips leading blanks and returns 0 when there are no digits, which typeOfText treats
    // as no length for the character types. A number too large for long comes back as the largest
    // long and is cut to 32767.
    long n = std::strtol(text.c_str() + at, nullptr, 10);
    return static_cast<int>(n < 0 ? 0 : n > 32767 ? 32767 : n);
}

// A type's code and length word from its text ("varchar(20)", "decimal(8,2)"); CHAR(1) when unknown.
void typeOfText(const std::string &text, Parameter &p)
{
    std::string t = lower(trimmed(text));
    size_t end = 0;
    // The word ends at the first character that is no letter, digit or underscore, so
    // "varchar(20)" gives "varchar". Whole words are compared, which keeps "int8" from matching
    // "int".
    while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_'))
        ++end;
    const std::string word = t.substr(0, end);
    for (const TypeWord &w : kTypeWords) {
        if (word != w.name)
            continue;
        p.coltype = w.type;
        p.collength = w.length;
        // Only the first parenthesis after the word counts, and only for sized types. When no word
        // matches, p keeps its initial CHAR(1).
        size_t open = t.find('(', end);
        if (w.sized && open != std::string::npos) {
            int a = numberAt(t, open + 1);
            size_t comma = t.find(',', open);
            if (w.type == SQLT_DECIMAL || w.type == SQLT_MONEY) {
                // "decimal(8,2)" becomes 8 * 256 + 2 = 2050. Without a comma, "decimal(8)" becomes
                // 8 * 256 + 255 = 2303, while "money(8)" takes scale 2 and gives 2050.
                int scale = comma != std::string::npos ? numberAt(t, comma + 1) : (w.type == SQLT_MONEY ? 2 : 0xFF);
                p.collength = ((a & 0xFF) << 8) | (scale & 0xFF);
            } else if (a > 0) {
                // A second number is ignored: "varchar(20,5)" has length 20. A length of 0 leaves
                // the table's default in place.
                p.collength = a;
            }
        }
        return;
    }
}

}  // namespace

// Cuts the text at the parentheses of the parameter list, reads each item inside as an optional
// mode, a name and a type, then looks for "returning" behind the list. Without a complete pair of
// parentheses the result is empty, returned values included.
std::vector<Parameter> parametersOf(const std::string &text)
{
    std::vector<Parameter> out;
    const size_t open = text.find('(');
    if (open == std::string::npos)
        return out;
    // Counts nested parentheses to find the one that closes the list, as the ")" of a "char(10)"
    // parameter comes earlier.
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos)
        return out;
    for (const std::string &item : splitTopLevel(text.substr(open + 1, close - open - 1))) {
        Parameter p;
        p.column_type = SQL_PARAM_INPUT;
        std::string rest = item;
        // An item may start with its mode; without one it is an input parameter. "inout qty
        // decimal(8,2)" gives SQL_PARAM_INPUT_OUTPUT, the name "qty" and the length word 2050.
        const std::string first = lower(rest.substr(0, rest.find(' ')));
        if (first == "out" || first == "inout" || first == "in") {
            p.column_type = first == "out" ? SQL_PARAM_OUTPUT : first == "inout" ? SQL_PARAM_INPUT_OUTPUT : SQL_PARAM_INPUT;
            rest = trimmed(rest.substr(first.size()));
        }
        const size_t blank = rest.find_first_of(" \t\r\n");
        p.name = lower(rest.substr(0, blank));
        // A name with no type behind it passes an empty text, which matches no type word and so
        // leaves CHAR(1).
        typeOfText(blank == std::string::npos ? std::string() : rest.substr(blank), p);
        out.push_back(std::move(p));
    }
    // Lowered as a whole so that "RETURNING" is found in any case. The search starts behind the
    // list, so a parameter name cannot be taken for the keyword.
    const std::string after = lower(text.substr(close + 1));
    size_t returning = after.find("returning");
    if (returning != std::string::npos) {
        // 9 is the length of "returning". The list runs to the first ";" or, without one, to the
        // end of the text: "returning int, char(10); ..." gives an INTEGER and a CHAR of length
        // 10, both without a name.
        std::string list = after.substr(returning + 9);
        list = list.substr(0, list.find(';'));
        for (const std::string &item : splitTopLevel(list)) {
            Parameter p;
            p.column_type = SQL_RESULT_COL;
            typeOfText(item, p);
            out.push_back(std::move(p));
        }
    }
    return out;
}

// Needs one select only. The '' and 'R' constants hold the places of columns that hook::null
// handles, and each row has the procedure type 1, ODBC's SQL_PT_PROCEDURE.
int16_t procedures(Call &call)
{
    const Copied &schema = call.copied[1], &proc = call.copied[2];
    Result result;
    if (int16_t rc = beginResult(call, kProcedures, false, result); rc != 0)
        return rc;
    const bool exact = exactNames(call);
    std::string query = "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from " + result.qualifier +
                        "tessaran.sysprocedures p ";
    if (schema.given)
        query += std::string(exact ? " where p.owner = '" : " where p.owner like '") + literal(ownerValue(schema.text)) + "' ";
    // The query has no fixed condition, so whichever condition comes first has to open the where
    // clause.
    if (proc.given)
        query += std::string(schema.given ? " and " : " where ") + (exact ? " p.procname = '" : " p.procname like '") +
                 literal(nameValue(call.dbc, proc.text)) + "' ";
    query += " order by 1, 2, 3 ";
    result.columns = {
        {"PROCEDURE_QUALIFIER", ColType::Varchar, 128, true, hook::qualifierName},
        {"PROCEDURE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"PROCEDURE_NAME", ColType::Varchar, 128, true, nullptr},
        {"NUM_INPUT_PARAMS", ColType::Varchar, 254, true, hook::null},
        {"NUM_OUTPUT_PARAMS", ColType::Varchar, 254, true, hook::null},
        {"NUM_RESULT_SETS", ColType::Varchar, 254, true, hook::null},
        {"REMARKS", ColType::Varchar, 254, true, hook::null},
        {"PROCEDURE_TYPE", ColType::Smallint, 0, false, hook::smallint},
    };
    return runCatalogQuery(call, std::move(result), query);
}

// Opens a query that only finds the procedures. Their parameters are not in its rows, so
// procedureColumnRows later turns each row into the rows the application sees.
int16_t procedureColumns(Call &call)
{
    const Copied &schema = call.copied[1], &proc = call.copied[2],
                 &column = call.copied[3];
    Result result;
    if (int16_t rc = beginResult(call, kProcedureColumns, false, result); rc != 0)
        return rc;
    // The column name cannot be a condition of the query, as the names stand only inside the
    // procedure text. It is kept in the result for procedureColumnRows, with "%" to let every name
    // through.
    result.column_pattern = column.given ? foldedName(call.dbc, column.text) : std::string("%");
    const std::string &q = result.qualifier;
    const bool exact = exactNames(call);
    // Of these values procedureColumnRows reads the owner, the name and procid, at indexes 1 to 3;
    // the constants only fill the places of the other columns. The condition on seqno keeps a
    // procedure whose text spans several rows from appearing more than once, and one without any
    // 'T' text is left out.
    std::string query = "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from " + q +
                        "tessaran.sysprocedures p, " + q +
                        "tessaran.sysprocbody b where p.procid=b.procid and b.datakey='T' and b.seqno=1";
    if (schema.given)
        query += std::string(exact ? " and p.owner = '" : " and p.owner like '") + literal(ownerValue(schema.text)) + "' ";
    if (proc.given)
        query += std::string(exact ? " and p.procname = '" : " and p.procname like '") +
                 literal(nameValue(call.dbc, proc.text)) + "' ";
    query += " order by 1,2,3";

    const bool odbc3 = call.odbc3;
    // No column has a hook, because procedureColumnRows builds finished values. Their order there
    // has to match this list, including the six columns added for ODBC 3.
    result.columns = {
        {odbc3 ? "PROCEDURE_CAT" : "PROCEDURE_QUALIFIER", ColType::Varchar, 128, true, nullptr},
        {odbc3 ? "PROCEDURE_SCHEM" : "PROCEDURE_OWNER", ColType::Varchar, 128, true, nullptr},
        {"PROCEDURE_NAME", ColType::Varchar, 128, false, nullptr},
        {"COLUMN_NAME", ColType::Varchar, 128, false, nullptr},
        {"COLUMN_TYPE", ColType::Smallint, 0, false, nullptr},
        {"DATA_TYPE", ColType::Smallint, 0, false, nullptr},
        {"TYPE_NAME", ColType::Varchar, 128, false, nullptr},
        {odbc3 ? "COLUMN_SIZE" : "PRECISION", ColType::Integer, 0, true, nullptr},
        {odbc3 ? "BUFFER_LENGTH" : "LENGTH", ColType::Integer, 0, true, nullptr},
        {odbc3 ? "DECIMAL_DIGITS" : "SCALE", ColType::Smallint, 0, true, nullptr},
        {odbc3 ? "NUM_PREC_RADIX" : "RADIX", ColType::Smallint, 0, true, nullptr},
        {"NULLABLE", ColType::Smallint, 0, false, nullptr},
        {"REMARKS", ColType::Varchar, 254, true, nullptr},
    };
    if (odbc3) {
        result.columns.insert(result.columns.end(), {
            {"COLUMN_DEF", ColType::Varchar, 254, true, nullptr},
            {"SQL_DATA_TYPE", ColType::Smallint, 0, false, nullptr},
            {"SQL_DATETIME_SUB", ColType::Smallint, 0, true, nullptr},
            {"CHAR_OCTET_LENGTH", ColType::Integer, 0, true, nullptr},
            {"ORDINAL_POSITION", ColType::Integer, 0, true, nullptr},
            {"IS_NULLABLE", ColType::Varchar, 254, true, nullptr},
        });
    }
    return runCatalogQuery(call, std::move(result), query);
}

int16_t procedureColumnRows(StmtBlock *stmt, Result &result, const std::vector<Value> &row, int32_t &word)
{
    // Index 3 is procid, without which there is no text to read. Such a row yields no result rows
    // and is not an error.
    if (row.size() < 4 || row[3].null)
        return 0;
    std::vector<std::vector<Value>> pieces;
    // The text is spread over several rows, so the order by seqno is needed to put it together
    // again.
    const std::string query = "select data from " + result.qualifier + "tessaran.sysprocbody where procid = " +
                              number(row[3].number()) + " and datakey = 'T' order by seqno";
    if (int16_t rc = queryRows(stmt, word, query, kTextRows, pieces); rc < 0)
        return rc;
    std::string text;
    for (const std::vector<Value> &piece : pieces) {
        // Pieces are joined with nothing in between, and null ones are skipped.
        if (!piece.empty() && !piece[0].null)
            text += piece[0].str();
    }
    // Parameters are numbered from 1, and the returned values from 1 again.
    int64_t parameterNumber = 0, resultNumber = 0;
    for (const Parameter &p : parametersOf(text)) {
        // Counted before the name filter, so a parameter keeps its place in the declaration: if
        // the pattern matches only the second parameter, its row still says 2.
        const int64_t ordinal = p.column_type == SQL_RESULT_COL ? ++resultNumber : ++parameterNumber;
        // Returned values have an empty name, so they pass only when the pattern matches an empty
        // text, as "%" does.
        if (!likeMatch(p.name, result.column_pattern))
            continue;
        const TypeMeasures m = measuresOf(p.coltype, p.collength, result.odbc3);
        // The qualifier ends in ":", which is cut off here: "stock:" is reported as "stock", and
        // an empty qualifier as null. The marks of TypeMeasures for a missing value (-1, or 0 for
        // the radix) become null as well.
        std::vector<Value> out = {
            result.qualifier.empty() ? Value::none() : Value::of(result.qualifier.substr(0, result.qualifier.size() - 1)),
            row[1],
            row[2],
            Value::of(p.name),
            Value::of(p.column_type),
            Value::of(m.sql_type),
            Value::of(m.name),
            m.column_size < 0 ? Value::none() : Value::of(m.column_size),
            Value::of(m.buffer_length),
            m.decimal_digits < 0 ? Value::none() : Value::of(m.decimal_digits),
            m.radix == 0 ? Value::none() : Value::of(m.radix),
            Value::of(SQL_NULLABLE_UNKNOWN),
            Value::none(),
        };
        if (result.odbc3) {
            // The ordinal exists only in these ODBC 3 columns. CHAR_OCTET_LENGTH repeats the
            // buffer length for character types and is null for the others.
            out.insert(out.end(), {
                Value::none(),
                Value::of(m.verbose_type),
                m.datetime_sub == 0 ? Value::none() : Value::of(m.datetime_sub),
                m.character ? Value::of(m.buffer_length) : Value::none(),
                Value::of(ordinal),
                Value::of(std::string()),
            });
        }
        // One procedure may add many rows or none, so they are collected here and the return value
        // tells only success or failure.
        result.waiting.push_back(std::move(out));
    }
    return 0;
}

}  // namespace odbc::catalog
