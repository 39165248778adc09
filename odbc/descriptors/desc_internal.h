/*
 * What the descriptor field, record and copy operations share inside the driver: the measures a record
 * reports by its type, and the delivery of text results in the application's forms.
 */
#ifndef TSN_ODBC_DESC_INTERNAL_H
#define TSN_ODBC_DESC_INTERNAL_H

#include <string_view>

#include "odbc/descriptors/descriptor.h"
#include "odbc/diagnostics/diag.h"

namespace odbc {

// SQL_DESC_DISPLAY_SIZE, SQL_DESC_LENGTH, SQL_DESC_SCALE, SQL_DESC_PRECISION and SQL_DESC_OCTET_LENGTH of
// a record read as a field.
int32_t recordDisplaySize(const DescRecord &rec);
SQLLEN recordLength(const DescRecord &rec);
int16_t recordScale(const DescRecord &rec);
int16_t fieldPrecision(const DescRecord &rec);
SQLLEN fieldOctetLength(const DescRecord &rec);
// Precision and length of a record read whole (SQLGetDescRec), by the type t it reports.
int16_t recPrecision(const DescRecord &rec, int16_t t);
SQLLEN recLength(const DescRecord &rec, int16_t t);
// SQL_DESC_NULLABLE.
int16_t recordNullable(const DescBlock *desc, const DescRecord &rec);

// How a text result reaches the application.
enum class TextForm { Narrow, Wide };
// Delivers a UTF-8 text into value (room bytes) in the narrow form (client code set) or the wide form of
// the handle's connection; length receives the whole text's bytes. A text cut to fit records 11003.
int16_t deliverText(HandleHeader *h, TextForm form, std::string_view utf8, SQLPOINTER value, SQLLEN room,
                    SQLLEN *length, int32_t &word);

}  // namespace odbc

#endif
