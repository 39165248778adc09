// SQLNumResultCols, SQLDescribeCol and SQLColAttribute (narrow, A, W) and SQLBindCol: the description of
// a result's columns from the implementation row descriptor, and bindings into the application's.
#include <cstring>
#include <string>

#include "odbc/descriptors/desc_internal.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/describe_records.h"
#include "odbc/types/interval_c.h"
#include "odbc/types/sqltypes_table.h"
#include "sqltypes.h"

using namespace odbc;

namespace {

// Answers column metadata requests from the statement's implementation row descriptor (IRD) and
// stores column bindings in the application row descriptor (ARD) in use. The narrow and wide
// exports are thin wrappers over describeCol and colAttribute, which differ by a wide flag. An
// entry validates the handle before casting it, clears old diagnostics, checks the statement's
// state, does its work while rc shows no error, and leaves through setInfoReturn and traceReturn.
// Names are kept as UTF-8 in the records, widened by fromUtf8 and written in the caller's form by
// textResult. The type, size, digits and nullability helpers serve both description calls, so the
// two agree on those values.
constexpr int kTraceWide = 5000;
constexpr int32_t kErrBookmarkType = 11116;

// The state rule of the description calls: 0 or the recorded result.
int16_t describeState(StmtBlock *stmt, bool countOnly, int32_t &word)
{
    // States 2 and 4 are refused with the cursor state error unless countOnly is set, so
    // SQLNumResultCols can still answer ird.count there while the other description calls fail.
    const int32_t state = stmt->state;
    if (state == 1 || state >= 8)
        return recordDriverError(stmt, kErrSequence, word);
    if (!countOnly && (state == 2 || state == 4))
        return recordDriverError(stmt, kErrCursorState, word);
    return 0;
}

std::wstring fromUtf8(const std::string &text)
{
    std::wstring out;
    codeset::fromApp(kFormUtf8, text.data(), static_cast<long>(text.size()), out);
    return out;
}

// A text result in the caller's form: narrow (client code set, bytes) or wide (bytes). Answers 0 or the
// truncation warning's result; full length to length.
int16_t textResult(StmtBlock *stmt, std::wstring_view text, bool wide, void *buffer, SQLLEN room, SQLLEN &full,
                   int32_t &word)
{
    const DbcBlock *dbc = connectionOf(stmt);
    bool cut = wide ? wideResult(dbc->wide_form, text, buffer, room, full)
                    : narrowResult(codeSetsOf(stmt), text, static_cast<SQLCHAR *>(buffer), room, full);
    // A null buffer is a request for the length alone, so text that did not fit is no warning
    // then. A warning that was recorded comes back as 0, and its trace stays in the diagnostics
    // and in word for setInfoReturn; -1 is left for a recorder result that is not positive.
    if (cut && buffer != nullptr)
        return recordDriverError(stmt, kErrTruncated, word) > 0 ? 0 : -1;
    return 0;
}

// The concise SQL type shown to the application, shared by SQLDescribeCol and
// SQL_DESC_CONCISE_TYPE. The type is found first, then widened if the connection asks for it, then
// passed through reportedType with the application's ODBC version.
int16_t reportedSqlType(StmtBlock *stmt, const DescRecord &rec)
{
    // A record of no server type the driver knows (the bookmark column of variable bookmarks, a column of
    // a type without an entry) reports the type its record holds.
    int16_t type = rec.type_def != nullptr ? sqlTypeOfColumn(rec.server_type, rec.encoded_length) : rec.concise_type;
    const DbcBlock *dbc = connectionOf(stmt);
    // With report_char_as_wide set, SQL_VARCHAR becomes SQL_WVARCHAR and the other two character
    // types change likewise. Columns with ext_flag set keep the type found above.
    if (rec.ext_flag == 0 && dbc->info.report_char_as_wide != 0) {
        if (type == SQL_CHAR)
            type = SQL_WCHAR;
        else if (type == SQL_VARCHAR)
            type = SQL_WVARCHAR;
        else if (type == SQL_LONGVARCHAR)
            type = SQL_WLONGVARCHAR;
    }
    return reportedType(isOdbc3Application(stmt), type);
}

// Sources are tried in a fixed order: the ext_ fields, the type's display size for date, time and
// interval columns, the type's precision routine, and last the record's plain length. A type
// definition may lack a routine, so each pointer is tested before the call.
SQLULEN columnSize(const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return static_cast<SQLULEN>(rec.ext_precision);
    const TypeDef *def = rec.type_def;
    // The size of a datetime or interval column is its length as text, hence display_size rather
    // than precision. A type without that routine falls through to the next sources.
    const bool datetime = rec.verbose_type == SQL_DATETIME || rec.verbose_type == SQL_INTERVAL ||
                          rec.verbose_type == SQL_TIMESTAMP;
    if (def != nullptr && datetime && def->display_size != nullptr)
        return static_cast<SQLULEN>(def->display_size(rec));
    if (def != nullptr && def->precision != nullptr)
        return static_cast<SQLULEN>(def->precision(rec));
    return static_cast<SQLULEN>(rec.length);
}

// Same order of sources as columnSize: the ext_ fields win, then the type's scale routine, then
// the scale stored in the record.
SQLSMALLINT decimalDigits(const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return rec.ext_scale;
    if (rec.type_def != nullptr && rec.type_def->scale != nullptr)
        return static_cast<SQLSMALLINT>(rec.type_def->scale(rec));
    return rec.scale;
}

SQLSMALLINT nullability(const StmtBlock *stmt, const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return rec.ext_nullable;
    // Without a description from the server the flag bit below means nothing, so the answer is
    // unknown instead of a false SQL_NO_NULLS.
    if (stmt->desc.nullability_unknown != 0 || rec.described == 0)
        return SQL_NULLABLE_UNKNOWN;
    // Bit 0 of server_flags set means the column accepts nulls; the other bits are ignored here.
    // Flags of 3 answer SQL_NULLABLE, flags of 2 SQL_NO_NULLS.
    return (rec.server_flags & 1) != 0 ? SQL_NULLABLE : SQL_NO_NULLS;
}

// Common body of the SQLDescribeCol exports. Room is in bytes for both forms, since
// SQLDescribeColW has already converted its character count. Each output pointer may be null and
// is then skipped.
SQLRETURN describeCol(SQLHSTMT hstmt, SQLUSMALLINT column, void *name, SQLSMALLINT room, SQLSMALLINT *nameLength,
                      SQLSMALLINT *dataType, SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable, bool wide)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLDescribeColW", kTraceWide + SQL_API_SQLDESCRIBECOL, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = describeState(stmt, false, word);
    // Column 0 is refused here even with bookmarks on, unlike in colAttribute. The column is
    // checked before the room, so a call wrong in both reports the column number. A negative room,
    // SQL_NTS included, is an error.
    if (rc == 0 && (column == 0 || column > stmt->desc.ird.count))
        rc = recordDriverError(stmt, kErrColumnNumber, word);
    else if (rc == 0 && room < 0)
        rc = recordDriverError(stmt, kErrLength, word);
    if (rc == 0) {
        const DescRecord &rec = *stmt->desc.ird.record(column);
        std::wstring text = fromUtf8(rec.ext_flag != 0 ? std::string(rec.inline_name) : rec.column_name);
        SQLLEN full = 0;
        rc = textResult(stmt, text, wide, name, room, full, word);
        if (nameLength != nullptr) {
            // Wide lengths are in characters.
            const DbcBlock *dbc = connectionOf(stmt);
            // The full length arrives in bytes and is divided by the size of one unit: a
            // five-character name in UCS-2 gives 10 / 2 = 5. In a form that is neither UCS-4 nor
            // UCS-2 the unit is 1, so the count stays in bytes.
            const int unit = !wide ? 1 : dbc->wide_form == kFormUcs4 ? 4 : dbc->wide_form == kFormUcs2 ? 2 : 1;
            *nameLength = static_cast<SQLSMALLINT>(full / unit);
        }
        if (dataType != nullptr)
            *dataType = reportedSqlType(stmt, rec);
        if (size != nullptr)
            *size = columnSize(rec);
        if (digits != nullptr)
            *digits = decimalDigits(rec);
        if (nullable != nullptr)
            *nullable = nullability(stmt, rec);
    }
    return traceReturn(stmt, "SQLDescribeColW", kTraceWide + SQL_API_SQLDESCRIBECOL, setInfoReturn(stmt, rc, word));
}

// The answer of one field: a number, or a text.
struct Attribute {
    // Tells colAttribute which output to fill: the text goes to the buffer and length, the number
    // to numeric. The defaults make an answer numeric unless the text lambda of columnAttribute
    // ran.
    bool is_text = false;
    SQLLEN number = 0;
    std::wstring text;
};

// The field table of SQLColAttribute: 0 with the answer, or the recorded result.
int16_t columnAttribute(StmtBlock *stmt, const DescRecord &rec, SQLUSMALLINT field, Attribute &a, int32_t &word)
{
    const TypeDef *def = rec.type_def;
    auto text = [&](const std::string &t) {
        a.is_text = true;
        a.text = fromUtf8(t);
    };
    switch (field) {
    case SQL_DESC_CONCISE_TYPE: a.number = reportedSqlType(stmt, rec); break;
    // The SQL_COLUMN_ and SQL_DESC_ ids of length, precision and scale are different numbers in
    // the ODBC headers, so both are listed and share one answer.
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_LENGTH:
        // The choice order is that of columnSize: ext_ field, type routine, stored value. The
        // nested conditionals keep the type routine from being called through a null def or a null
        // pointer.
        a.number = rec.ext_flag != 0 ? rec.ext_length
                   : def != nullptr && def->length != nullptr ? def->length(rec)
                                                              : rec.length;
        break;
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_PRECISION: a.number = static_cast<SQLLEN>(columnSize(rec)); break;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE: a.number = decimalDigits(rec); break;
    case SQL_DESC_DISPLAY_SIZE:
        a.number = rec.ext_flag != 0 ? rec.ext_display_size
                   : def != nullptr && def->display_size != nullptr ? def->display_size(rec)
                                                                    : rec.display_size;
        break;
    // A column without a type definition answers this flag and the similar ones below with
    // SQL_FALSE, and searchability with SQL_PRED_NONE, rather than failing.
    case SQL_DESC_UNSIGNED: a.number = def != nullptr ? def->is_unsigned : SQL_FALSE; break;
    case SQL_DESC_FIXED_PREC_SCALE: a.number = def != nullptr ? def->fixed_prec_scale : SQL_FALSE; break;
    case SQL_DESC_UPDATABLE:
        // Columns with ext_flag set and unnamed columns, such as expressions, are read-only.
        // Others answer "unknown", because nothing in the record proves that they can be updated.
        a.number = rec.ext_flag != 0 || rec.unnamed == SQL_UNNAMED ? SQL_ATTR_READONLY : SQL_ATTR_READWRITE_UNKNOWN;
        break;
    case SQL_DESC_AUTO_UNIQUE_VALUE: a.number = def != nullptr ? def->auto_unique : SQL_FALSE; break;
    case SQL_DESC_CASE_SENSITIVE: a.number = def != nullptr ? def->case_sensitive : SQL_FALSE; break;
    case SQL_DESC_SEARCHABLE: a.number = def != nullptr ? def->searchable : SQL_PRED_NONE; break;
    case SQL_DESC_TYPE_NAME:
        // An INTERVAL column's name shows its qualifier with the leading and fraction precisions.
        if (rec.verbose_type == SQL_INTERVAL && (rec.server_type & 0xFF) == SQLT_INTERVAL) {
            text(intervalTypeName(rec.encoded_length));
            break;
        }
        // Other types, and intervals whose low type byte is not SQLT_INTERVAL, share the plain
        // name from the type definition, or an empty text without one.
        [[fallthrough]];
    case SQL_DESC_LOCAL_TYPE_NAME: text(def != nullptr ? def->name : ""); break;
    // These three answer an empty text for every column, not an error; the table name the record
    // holds is given under SQL_DESC_BASE_TABLE_NAME.
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME: text(""); break;
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
        // A column marked SQL_UNNAMED gives an empty text here, while describeCol returns
        // column_name without looking at the mark.
        text(rec.ext_flag != 0 ? std::string(rec.inline_name) : rec.unnamed == SQL_UNNAMED ? "" : rec.column_name);
        break;
    case SQL_DESC_BASE_TABLE_NAME: text(rec.base_table_name); break;
    case SQL_DESC_LITERAL_PREFIX: text(def != nullptr && def->literal_prefix != nullptr ? def->literal_prefix : ""); break;
    case SQL_DESC_LITERAL_SUFFIX: text(def != nullptr && def->literal_suffix != nullptr ? def->literal_suffix : ""); break;
    case SQL_DESC_NUM_PREC_RADIX: a.number = rec.radix; break;
    // Works from the verbose type, which in ODBC is the general code for datetimes and intervals;
    // the exact subtype is the answer of SQL_DESC_CONCISE_TYPE.
    case SQL_DESC_TYPE: a.number = reportedType(isOdbc3Application(stmt), rec.verbose_type); break;
    case SQL_DESC_NULLABLE: a.number = nullability(stmt, rec); break;
    case SQL_DESC_UNNAMED: a.number = rec.unnamed; break;
    case SQL_DESC_OCTET_LENGTH: a.number = fieldOctetLength(rec); break;
    // Fields 1900 to 1905 are copied straight from the record, with no regard to ext_flag or the
    // type definition.
    case 1900: a.number = rec.server_flags; break;
    case 1901: a.number = rec.ext_type_id; break;
    case 1902: text(rec.ext_type_owner); break;
    case 1903: text(rec.ext_type_name); break;
    case 1904: a.number = rec.description_words[1]; break;
    case 1905: a.number = rec.description_long; break;
    default: return recordDriverError(stmt, kErrFieldId, word);
    }
    return 0;
}

// Common body of the SQLColAttribute exports. The room and the returned length are in bytes for
// the wide form too, so neither is divided or multiplied by a character size.
SQLRETURN colAttribute(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER buffer, SQLSMALLINT room,
                       SQLSMALLINT *length, SQLLEN *numeric, bool wide)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLColAttribute", wide ? kTraceWide + SQL_API_SQLCOLATTRIBUTE : SQL_API_SQLCOLATTRIBUTE, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = describeState(stmt, false, word);
    // SQL_NTS passes this check although it is negative; other negative rooms are refused, also
    // for numeric fields that use no buffer.
    if (rc == 0 && room < 0 && room != SQL_NTS)
        rc = recordDriverError(stmt, kErrLength, word);
    // The count belongs to the whole result, so it is answered before the column number is checked
    // and the column argument has no effect.
    if (rc == 0 && field == SQL_DESC_COUNT) {
        if (numeric != nullptr)
            *numeric = stmt->desc.ird.count;
    } else if (rc == 0 && (column > stmt->desc.ird.count ||
                           (column == 0 && stmt->desc.attr.use_bookmarks == SQL_UB_OFF))) {
        rc = recordDriverError(stmt, kErrColumnNumber, word);
    } else if (rc == 0) {
        Attribute a;
        DescRecord bookmark;
        // The bookmark column is described in a local record, made for this call in its variable
        // or fixed form, and then read by the same field table as the other columns.
        if (column == 0)
            describeBookmarkColumn(bookmark, stmt->desc.attr.use_bookmarks == SQL_UB_VARIABLE);
        rc = columnAttribute(stmt, column == 0 ? bookmark : *stmt->desc.ird.record(column), field, a, word);
        if (rc == 0 && a.is_text) {
            SQLLEN full = 0;
            rc = textResult(stmt, a.text, wide, buffer, room, full, word);
            // Set to the full length even when the text was cut, so the caller can retry with
            // enough room. A five-character UCS-2 label gives 10 here, where describeCol would
            // give 5.
            if (length != nullptr)
                *length = static_cast<SQLSMALLINT>(full);
        } else if (rc == 0) {
            if (numeric != nullptr)
                *numeric = a.number;
            // Of the numeric fields, the concise type alone also writes length; for the rest the
            // caller's variable is left as it was.
            if (field == SQL_DESC_CONCISE_TYPE && length != nullptr)
                *length = 8;
        }
    }
    return traceReturn(stmt, "SQLColAttribute", wide ? kTraceWide + SQL_API_SQLCOLATTRIBUTE : SQL_API_SQLCOLATTRIBUTE,
                       setInfoReturn(stmt, rc, word));
}

}  // namespace

extern "C" {

// The one description call whose output pointer is required: a null count is an error, reported
// after the state check. A statement without result columns is told by a count of 0.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT *count)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLNumResultCols", SQL_API_SQLNUMRESULTCOLS, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = describeState(stmt, true, word);
    if (rc == 0 && count == nullptr)
        rc = recordDriverError(stmt, kErrNullPointer, word);
    else if (rc == 0)
        *count = stmt->desc.ird.count;
    return traceReturn(stmt, "SQLNumResultCols", SQL_API_SQLNUMRESULTCOLS, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLCHAR *name, SQLSMALLINT room,
                                                 SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *size,
                                                 SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    return describeCol(hstmt, column, name, room, nameLength, dataType, size, digits, nullable, false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDescribeColA(SQLHSTMT hstmt, SQLUSMALLINT column, SQLCHAR *name,
                                                  SQLSMALLINT room, SQLSMALLINT *nameLength, SQLSMALLINT *dataType,
                                                  SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    return describeCol(hstmt, column, name, room, nameLength, dataType, size, digits, nullable, false);
}

// The buffer length of the wide form is in characters.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT column, SQLWCHAR *name,
                                                  SQLSMALLINT room, SQLSMALLINT *nameLength, SQLSMALLINT *dataType,
                                                  SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    // A room of 0 or less goes on unscaled, so describeCol can refuse a negative one.
    SQLSMALLINT bytes = room;
    // The handle is checked here as well because the connection is read before describeCol runs. A
    // bad handle skips the block and gets SQL_INVALID_HANDLE from describeCol.
    if (validateHandle(hstmt, kStmtHandle) == 0 && room > 0) {
        const DbcBlock *dbc = connectionOf(static_cast<StmtBlock *>(hstmt));
        const int unit = dbc->wide_form == kFormUcs4 ? 4 : dbc->wide_form == kFormUcs2 ? 2 : 1;
        // Converts characters to bytes without overflowing the 16-bit room. With 2-byte units,
        // 16383 characters give 32766 bytes, while 16384 would pass the limit and are held at
        // 32767.
        bytes = static_cast<SQLSMALLINT>(room > INT16_MAX / unit ? INT16_MAX : room * unit);
    }
    return describeCol(hstmt, column, name, bytes, nameLength, dataType, size, digits, nullable, true);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                                  SQLPOINTER buffer, SQLSMALLINT room, SQLSMALLINT *length,
                                                  SQLLEN *numeric)
{
    return colAttribute(hstmt, column, field, buffer, room, length, numeric, false);
}

// Takes column and field as signed numbers and casts them, so column -1 becomes 65535 and is
// treated as a column number that is too large.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLColAttributeA(SQLHSTMT hstmt, SQLSMALLINT column, SQLSMALLINT field,
                                                   SQLPOINTER buffer, SQLSMALLINT room, SQLSMALLINT *length,
                                                   SQLLEN *numeric)
{
    return colAttribute(hstmt, static_cast<SQLUSMALLINT>(column), static_cast<SQLUSMALLINT>(field), buffer, room,
                        length, numeric, false);
}

// The room is already in bytes and is passed on unchanged, unlike that of SQLDescribeColW.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                                   SQLPOINTER buffer, SQLSMALLINT room, SQLSMALLINT *length,
                                                   SQLLEN *numeric)
{
    return colAttribute(hstmt, column, field, buffer, room, length, numeric, true);
}

// Binds or, with a null target, unbinds a column in the ARD that deliverRow later reads. The tests
// form one else-if chain: the first that fails sets rc and ends it, and the two empty branches are
// such ends, their assignment having stored the error already.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT targetType,
                                             SQLPOINTER target, SQLLEN bufferLength, SQLLEN *strLenOrInd)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLBindCol", SQL_API_SQLBINDCOL, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    DescBlock *ard = stmt->desc.ard_in_use;
    const int32_t state = stmt->state;
    if (state >= 8)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (bufferLength < 0)
        rc = recordDriverError(stmt, kErrLength, word);
    else if (state >= 5 && column > stmt->desc.ird.count)
        rc = recordDriverError(stmt, kErrColumnNumber, word);
    else if (column == 0 && targetType != SQL_C_VARBOOKMARK && targetType != SQL_C_BOOKMARK)
        rc = recordDriverError(stmt, kErrBookmarkType, word);
    else if (state <= 4 && (rc = assertDescRecords(stmt, &stmt->desc.ird, column, word)) < 0) {
    } else if ((rc = assertDescRecords(stmt, ard, column, word)) < 0) {
    } else if (target == nullptr) {
        // Unbinding clears the data pointer before unboundRecord deals with the record. The IRD
        // may have no record for the column, hence the test before its validation mark is dropped.
        ard->record(column)->data_ptr = nullptr;
        if (DescRecord *ird = stmt->desc.ird.record(column))
            ird->been_validated = 0;
        rc = unboundRecord(stmt, ard, kLinkArd, column, word);
    } else {
        // The count grows but does not shrink here: binding column 5 with a count of 2 asks for 5,
        // binding column 1 leaves it. deliverRow stops at this count, so a column beyond it would
        // not be filled.
        if (ard->count < column)
            rc = forceRecordCount(stmt, ard, column, word);
        // The type is set before the pointers are stored, so a refused type does not leave the new
        // target in the record.
        if (rc >= 0)
            rc = setDescTypeField(stmt, ard, column, targetType, -1, word);
        if (rc >= 0) {
            DescRecord *rec = ard->record(column);
            rec->data_ptr = target;
            // One application variable serves as both null indicator and length. A null
            // strLenOrInd leaves both unset.
            rec->indicator_ptr = strLenOrInd;
            rec->octet_length_ptr = strLenOrInd;
            // Besides being the room of one value, this is the distance between rows in
            // column-wise binding for types without a fixed C size: with 20 bytes, the third row's
            // value starts at byte 40.
            rec->octet_length = bufferLength;
            // The marks of an earlier validation no longer hold for the new binding, so both the
            // statement's and the column's are cleared.
            stmt->desc.columns_validated = 0;
            if (DescRecord *ird = stmt->desc.ird.record(column))
                ird->been_validated = 0;
        }
    }
    return traceReturn(stmt, "SQLBindCol", SQL_API_SQLBINDCOL, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
