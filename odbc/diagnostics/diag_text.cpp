// Texts of diagnostics: the driver's own error numbers (and the detail numbers of its general error),
// the texts of server and association numbers from the message files, and the message text of a record.
#include <cstring>
#include <string_view>

#include "msgfile.h"
#include "odbc/diagnostics/diag.h"

namespace odbc {
namespace {

struct DriverText {
    int32_t number;
    const char *text;
};

constexpr DriverText kDriverTexts[] = {
    {11003, "Data truncated."},
    {11005, "Invalid connection string attribute."},
    {11007, "Option value changed."},
    {11008, "Error in row."},
    {11010, "Operation cancelled."},
    {11011, "Fetch before the first rowset."},
    {11016, "Connection name in use: the connection is already open."},
    {11017, "Connection does not exist: the connection is not open."},
    {11020, "Communication link failure."},
    {11031, "Invalid cursor state."},
    {11032, "Invalid transaction state: a transaction is in progress."},
    {11038, "Transaction state unknown: a connection of the environment did not end its transaction."},
    {11033, "Invalid authorization specification: the user name or password is too long."},
    {11034, "Invalid cursor name: the name is too long."},
    {11036, "Duplicate cursor name."},
    {11037, "Serialization failure: the statement ended in a deadlock with another transaction."},
    {11040, "Invalid handle type."},
    {11041, "Data source name not found and no default driver specified."},
    {11060, "General error."},
    {11061, "Memory allocation error."},
    {11064, "Invalid SQL data type."},
    {11066, "Invalid use of null pointer."},
    {11067, "Function sequence error."},
    {11070, "No cursor name available."},
    {11071, "Invalid string or buffer length."},
    {11073, "Option type out of range."},
    {11074, "Invalid parameter number."},
    {11075, "Invalid scale value."},
    {11077, "Information type out of range."},
    {11084, "Invalid precision or scale value."},
    {11085, "Invalid parameter type."},
    {11090, "Invalid driver completion."},
    {11103, "Parameter number out of range."},
    {11105, "Column number out of range."},
    {11118, "Cursor name missing."},
    {11068, "Bookmarks are not in use for the statement."},
    {11069, "Invalid transaction operation code."},
    {11072, "Invalid descriptor field identifier."},
    {11087, "Invalid rowset or keyset size."},
    {11088, "Invalid concurrency option."},
    {11092, "Optional feature not implemented."},
    {11094, "Timeout expired."},
    {11095, "Invalid attribute value."},
    {11097, "Invalid attribute identifier."},
    {11116, "Invalid application buffer type."},
    {11117, "Associated statement is not prepared."},
    {11119, "Attribute cannot be set now."},
    {11120, "The descriptor is not linked to the statement."},
    {11122, "Cannot modify an implementation row descriptor."},
    {11123, "Invalid use of an automatically allocated descriptor handle."},
    {11127, "Inconsistent descriptor information."},
    // Results, fetching and the conversion of values into the application's types.
    {11009, "Fractional truncation: digits of the value were dropped."},
    {11013, "Restricted data type attribute violation: the column's type cannot be read as this type."},
    {11023, "String data, right truncated: the data put exceed the parameter's bound length."},
    {11086, "Fetch type out of range."},
    {11089, "Invalid cursor position."},
    {11022, "No column of the row is bound."},
    {11275, "The positioned change did not change exactly one row."},
    {11091, "Invalid bookmark value."},
    {11210, "Numeric value out of range."},
    {11211, "Invalid character value for cast specification."},
    {11212, "Invalid datetime format."},
    {11213, "Restricted data type attribute violation."},
    {11214, "Indicator variable required but not supplied."},
    {11301, "Protocol error: the server sent a message the driver does not expect."},
    {11302, "The connection information is incomplete: a required keyword is missing, or a user name or "
            "password is given without the other."},
    {11303, "The connection string is too long."},
    {11317, "CONNECTDATABASE and EXCLUSIVE take YES, NO, 1 or 0."},
    {11318, "VMBCHARLENEXACT takes 0 or 1."},
    {11320, "A value of the connection string opens a brace that is not closed where the value ends."},
    {11319, "The statement text holds an escape sequence in braces that is not closed or not known."},
    {1809, "The server asks for PAM authentication and the application has set no PAM call-back."},
    {21000, "Code-set conversion failed."},
    {21001, "The text holds a character that the target code set does not have."},
    {21002, "The converted text was cut to fit its buffer."},
    {21003, "No memory for the code-set conversion."},
    {21004, "The text ends inside a character."},
    {21005, "No conversion between these code sets."},
};

constexpr std::string_view kServerPrefix = "[Tessaran][Tessaran ODBC Driver][Tessaran]";
constexpr std::string_view kDriverPrefix = "[Tessaran][Tessaran ODBC Driver]";

int32_t magnitude(int32_t number) { return number < 0 ? -number : number; }

// The text of a number as the record shows it: the driver's own, else the message files'.
std::string numberText(int32_t number)
{
    if (const char *own = driverErrorText(magnitude(number)); own != nullptr)
        return own;
    char buffer[512];
    int length = 0;
    if (rgetlmsg(-magnitude(number), buffer, sizeof buffer, &length) != 0)
        return "Unknown error message " + std::to_string(-magnitude(number)) + ".";
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The number's text with the record's token in the place the text keeps for it ("%s": a printf form
// that must never reach the user as it stands, so with no token the place is left empty). The full form
// adds a token that has no place at the end; the bare form shows none but in its place.
std::string numberWithToken(const StatusRec &record, bool bare)
{
    std::string body = numberText(record.native);
    if (size_t at = body.find("%s"); at != std::string::npos)
        body.replace(at, 2, record.token);
    else if (!bare && !record.token.empty())
        body += " sqlerrm(" + record.token + ")";
    return body;
}

}  // namespace

const char *driverErrorText(int32_t number)
{
    for (const DriverText &entry : kDriverTexts) {
        if (entry.number == number)
            return entry.text;
    }
    return nullptr;
}

std::string messageText(const StatusRec &record, int form)
{
    if (form == 1) {
        // A record with a detail number holds the detail's text as its own: it is the bare message.
        if (record.secondary > 0)
            return record.text.empty() ? numberText(-record.secondary) : record.text;
        return numberWithToken(record, true) + record.text;
    }
    std::string text(record.source == kErrorSourceServer ? kServerPrefix : kDriverPrefix);
    text += numberWithToken(record, false);
    if (!record.text.empty())
        text += " " + record.text;
    return text;
}

}  // namespace odbc
