/*
 * INTERVAL values and ODBC's interval C types (SQL_C_INTERVAL_YEAR to SQL_C_INTERVAL_MINUTE_TO_SECOND,
 * SQL_INTERVAL_STRUCT): a column's interval text read into one count (months, or microseconds for the
 * day-to-second kinds) and spread over the fields of the application's interval type; a parameter's
 * interval structure written as the text the server reads; and the type name of an INTERVAL column.
 */
#ifndef TSN_ODBC_INTERVAL_C_H
#define TSN_ODBC_INTERVAL_C_H

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc {

// Whether a C type is one of the interval C types.
bool isIntervalCType(int16_t c_type);

// An interval as one signed count: months for YEAR and MONTH qualifiers, microseconds for the others.
struct IntervalCount {
    bool year_month = false;
    bool negative = false;
    uint64_t magnitude = 0;
};

// Reads an interval's display text (as the data-type library writes it for the qualifier). False when
// the text does not hold the qualifier's fields.
bool intervalCountOfText(std::string_view text, int32_t qualifier, IntervalCount &out);

// Spreads a count over the fields of the interval C type c_type. Answers 0; 1 when fields below the
// type's last one were cut (01S07); -1 when the kinds differ (a year-month value into a day-to-second
// type or the other way: no conversion).
int intervalStructOfCount(const IntervalCount &count, int16_t c_type, SQL_INTERVAL_STRUCT &out);

// The text of an application's interval structure in the server's literal form ("-1-06", "3 04:05:06.5").
// False for an interval type the structure does not name.
bool textOfIntervalStruct(const SQL_INTERVAL_STRUCT &value, std::string &out);

// The type name of an INTERVAL column of the qualifier: "INTERVAL DAY(2) TO SECOND",
// "INTERVAL HOUR(3) TO FRACTION(5)", "INTERVAL FRACTION TO FRACTION(3)".
std::string intervalTypeName(int32_t qualifier);

}  // namespace odbc

#endif
