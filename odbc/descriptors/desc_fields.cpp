// Descriptor fields and records: the field table with the roles in which each field may be read or set,
// the field and record readers and writers, and the copy of one descriptor into another.
#include <array>
#include <cstring>

#include "odbc/descriptors/desc_internal.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/entry.h"
#include "odbc/types/sqltypes_table.h"

namespace odbc {
namespace {

// Flag bits of a field: read in ARD, APD, IRD, IPD; set in the same; a header field.
enum FieldFlag : uint32_t {
    // The right to set a field uses the same four roles shifted left by kSetShift: 0x10 ARD, 0x20
    // APD, 0x40 IRD, 0x80 IPD.
    kReadArd = 0x1, kReadApd = 0x2, kReadIrd = 0x4, kReadIpd = 0x8,
    // kUnknownField is no row's flag; descFieldFlags answers it for an identifier that is not in
    // the table.
    kHeader = 0x100, kUnknownField = 0x80000000,
};
// For example SQL_DESC_COUNT, 0x1bf, is a header field (0x100) that all four roles read (0xf) and
// that ARD, APD and IPD may set (0xb0), but not the IRD.
constexpr int kSetShift = 4;

struct FieldRow {
    int16_t id;
    uint32_t flags;
};

// The array size must follow the number of rows: a spare element would be all zero and make
// identifier 0 a known field.
constexpr std::array<FieldRow, 40> kFields = {{
    {SQL_DESC_ALLOC_TYPE, 0x10f}, {SQL_DESC_ARRAY_SIZE, 0x133}, {SQL_DESC_ARRAY_STATUS_PTR, 0x1ff},
    {SQL_DESC_BIND_OFFSET_PTR, 0x133}, {SQL_DESC_BIND_TYPE, 0x133}, {SQL_DESC_COUNT, 0x1bf},
    {SQL_DESC_ROWS_PROCESSED_PTR, 0x1cc}, {SQL_DESC_AUTO_UNIQUE_VALUE, 0x4}, {SQL_DESC_BASE_COLUMN_NAME, 0x4},
    {SQL_DESC_BASE_TABLE_NAME, 0x4}, {SQL_DESC_CASE_SENSITIVE, 0xc}, {SQL_DESC_CATALOG_NAME, 0x4},
    {SQL_DESC_CONCISE_TYPE, 0xbf}, {SQL_DESC_DATA_PTR, 0x20b3}, {SQL_DESC_DATETIME_INTERVAL_CODE, 0xbf},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, 0xbf}, {SQL_DESC_DISPLAY_SIZE, 0x4}, {SQL_DESC_FIXED_PREC_SCALE, 0xc},
    {SQL_DESC_INDICATOR_PTR, 0x33}, {SQL_DESC_LABEL, 0x4}, {SQL_DESC_LENGTH, 0xbf},
    {SQL_DESC_LITERAL_PREFIX, 0x4}, {SQL_DESC_LITERAL_SUFFIX, 0x4}, {SQL_DESC_LOCAL_TYPE_NAME, 0xc},
    {SQL_DESC_NAME, 0x8c}, {SQL_DESC_NULLABLE, 0xc}, {SQL_DESC_NUM_PREC_RADIX, 0xbf},
    {SQL_DESC_OCTET_LENGTH, 0xbf}, {SQL_DESC_OCTET_LENGTH_PTR, 0x33}, {SQL_DESC_PARAMETER_TYPE, 0x88},
    {SQL_DESC_PRECISION, 0xbf}, {SQL_DESC_SCALE, 0xbf}, {SQL_DESC_SCHEMA_NAME, 0x4},
    {SQL_DESC_SEARCHABLE, 0x4}, {SQL_DESC_TABLE_NAME, 0x4}, {SQL_DESC_TYPE, 0xbf}, {SQL_DESC_TYPE_NAME, 0xc},
    {SQL_DESC_UNNAMED, 0x8c}, {SQL_DESC_UNSIGNED, 0xc}, {SQL_DESC_UPDATABLE, 0x4},
}};

// The read bits every role of the descriptor needs (an application-allocated descriptor is both an ARD
// and an APD).
uint32_t roleBits(const DescBlock *desc)
{
    if (desc->isIrd())
        return kReadIrd;
    if (desc->isIpd())
        return kReadIpd;
    // An explicit descriptor must pass for both roles at once, so a field open to just one of them
    // is refused on it.
    if (desc->state != kDescImplicit)
        return kReadArd | kReadApd;
    // An implicit application descriptor is told apart by its address inside the statement; what
    // is not the statement's ARD counts as its APD.
    const StmtBlock *stmt = statementOf(desc);
    return stmt != nullptr && desc == &stmt->desc.ard ? kReadArd : kReadApd;
}

// Compares addresses, so an explicit descriptor used for parameters is not meant and the answer is
// false without a statement.
bool isImplicitApd(const DescBlock *desc)
{
    const StmtBlock *stmt = statementOf(desc);
    return stmt != nullptr && desc == &stmt->desc.apd;
}

// The IRD of a statement is read only once it is prepared with a result set: 0, 100, or 11117.
int16_t checkPrepared(DescBlock *errors, const StmtBlock *stmt, int32_t &word)
{
    // A missing statement counts as one that is not prepared.
    int32_t state = stmt != nullptr ? stmt->state : 0;
    if (state < 2)
        return recordDriverError(errors, kErrNotPrepared, word);
    // State 2 is prepared but without a result set, so there are no columns to describe: no data
    // rather than an error.
    return state == 2 ? int16_t{kNoData} : int16_t{0};
}

// The record a read reaches: IPD records of a procedure call with a return value answer from the IRD
// (record 1) or from the record before. irdRead tells that the read counts as one of the IRD.
struct ReadTarget {
    // The descriptor and record number to read from, which may differ from those the application
    // named.
    DescBlock *desc;
    int32_t n;
    bool irdRead;
    // Set when the number was moved, even within the IPD, because the answer then depends on the
    // prepared statement.
    bool redirected;
};
ReadTarget readTarget(DescBlock *desc, int32_t n)
{
    StmtBlock *stmt = statementOf(desc);
    // With a return value, IPD record 1 is read from IRD record 1 and IPD record 3 from IPD record
    // 2. Record 0 is never moved.
    if (desc->isIpd() && stmt != nullptr && stmt->desc.call_with_return != 0 && n >= 1)
        return n == 1 ? ReadTarget{&stmt->desc.ird, 1, true, true} : ReadTarget{desc, n - 1, false, true};
    return {desc, n, desc->isIrd(), false};
}

// T decides how many bytes are written, so it must be the type that ODBC defines for the field. A
// null pointer drops the value without an error.
template <typename T> void put(SQLPOINTER value, T v)
{
    if (value != nullptr)
        std::memcpy(value, &v, sizeof v);
}
// Integer fields arrive in the pointer argument itself, not behind it. A value too wide for T is
// cut: 70000 as int16_t gives 4464.
template <typename T> T integerOf(SQLPOINTER value) { return static_cast<T>(reinterpret_cast<intptr_t>(value)); }

// Asks typeAndColName for the name alone. Its result is not passed on; a failure shows in word and
// in whatever name was filled in.
std::string lookupName(DescBlock *desc, DescRecord &rec, int32_t &word)
{
    std::string name;
    typeAndColName(desc, rec, desc->isApplication(), nullptr, nullptr, nullptr, &name, word);
    return name;
}

// Picks the text of a field, looking the name up where the record holds none of its own, and hands
// it to deliverText for conversion and cutting.
int16_t readTextField(DescBlock *desc, DescRecord &rec, int32_t field, TextForm form, SQLPOINTER value,
                      SQLINTEGER room, SQLINTEGER *length, int32_t &word)
{
    const TypeDef *def = rec.type_def;
    std::string text;
    switch (field) {
    // An unnamed column has no base column, so the lookup is skipped.
    case SQL_DESC_BASE_COLUMN_NAME: text = rec.unnamed == SQL_UNNAMED ? "" : lookupName(desc, rec, word); break;
    case SQL_DESC_BASE_TABLE_NAME: text = rec.base_table_name; break;
    case SQL_DESC_CATALOG_NAME: text = rec.catalog_name; break;
    case SQL_DESC_SCHEMA_NAME: text = rec.schema_name; break;
    case SQL_DESC_TABLE_NAME: text = rec.table_name; break;
    // A label or a name stored in the record goes before the looked-up column name.
    case SQL_DESC_LABEL: text = !rec.label.empty() ? rec.label : lookupName(desc, rec, word); break;
    case SQL_DESC_NAME: text = !rec.name_override.empty() ? rec.name_override : lookupName(desc, rec, word); break;
    case SQL_DESC_LITERAL_PREFIX: text = def != nullptr ? def->literal_prefix : ""; break;
    case SQL_DESC_LITERAL_SUFFIX: text = def != nullptr ? def->literal_suffix : ""; break;
    case SQL_DESC_TYPE_NAME:
        typeAndColName(desc, rec, desc->isApplication(), nullptr, nullptr, nullptr, nullptr, word);
        // Read again, because typeAndColName may have filled in the record's type definition after
        // def was taken above.
        def = rec.type_def;
        [[fallthrough]];
    default:  // SQL_DESC_LOCAL_TYPE_NAME
        text = def != nullptr && def->name != nullptr ? def->name : "";
        break;
    }
    SQLLEN full = 0;
    int16_t rc = deliverText(desc, form, text, value, room, &full, word);
    // Gets the whole length, also when the text was cut. After an error the caller's variable is
    // left as it was.
    if (length != nullptr && rc >= 0)
        *length = static_cast<SQLINTEGER>(full);
    return rc;
}

// Must name the same fields as the cases of readTextField: a text field missing here would go to
// readRecordField and be answered by its default, the updatable attribute.
bool isTextField(int32_t field)
{
    switch (field) {
    case SQL_DESC_BASE_COLUMN_NAME: case SQL_DESC_BASE_TABLE_NAME: case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_SCHEMA_NAME: case SQL_DESC_TABLE_NAME: case SQL_DESC_LABEL: case SQL_DESC_NAME:
    case SQL_DESC_LITERAL_PREFIX: case SQL_DESC_LITERAL_SUFFIX: case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        return true;
    default: return false;
    }
}

int16_t readHeaderField(DescBlock *desc, int32_t field, SQLPOINTER value)
{
    switch (field) {
    case SQL_DESC_ALLOC_TYPE:
        // The state tells who allocated the descriptor; the answer is not stored in a field of its
        // own.
        put<SQLSMALLINT>(value, desc->state == kDescImplicit ? SQL_DESC_ALLOC_AUTO : SQL_DESC_ALLOC_USER);
        break;
    case SQL_DESC_ARRAY_SIZE: put<SQLULEN>(value, desc->array_size); break;
    case SQL_DESC_BIND_TYPE: put<SQLINTEGER>(value, static_cast<SQLINTEGER>(desc->bind_type)); break;
    case SQL_DESC_ARRAY_STATUS_PTR: put(value, desc->array_status_ptr); break;
    case SQL_DESC_BIND_OFFSET_PTR: put(value, desc->bind_offset_ptr); break;
    case SQL_DESC_ROWS_PROCESSED_PTR: put(value, desc->rows_processed_ptr); break;
    // Also catches header fields without a case, so a new one in the table needs its own case
    // here.
    default: put<SQLSMALLINT>(value, desc->count); break;  // SQL_DESC_COUNT
    }
    return 0;
}

int16_t readRecordField(DescBlock *desc, DescRecord &rec, int32_t field, SQLPOINTER value, int32_t &word)
{
    // Null for a record whose type has no definition; the attributes taken from it then read as 0.
    const TypeDef *def = rec.type_def;
    int16_t concise = 0, type = 0, code = 0;
    switch (field) {
    case SQL_DESC_AUTO_UNIQUE_VALUE: put<SQLINTEGER>(value, def != nullptr ? def->auto_unique : 0); break;
    case SQL_DESC_CASE_SENSITIVE: put<SQLINTEGER>(value, def != nullptr ? def->case_sensitive : 0); break;
    case SQL_DESC_FIXED_PREC_SCALE: put<SQLSMALLINT>(value, def != nullptr ? def->fixed_prec_scale : 0); break;
    case SQL_DESC_SEARCHABLE: put<SQLSMALLINT>(value, def != nullptr ? def->searchable : 0); break;
    case SQL_DESC_UNSIGNED: put<SQLSMALLINT>(value, def != nullptr ? def->is_unsigned : 0); break;
    case SQL_DESC_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        // Type and interval code of an application descriptor are validated before they are
        // reported. The concise type is read without this step.
        if (desc->isApplication()) {
            if (int16_t rc = validateTypeAndCode(desc, rec, word); rc != 0)
                return rc;
        }
        [[fallthrough]];
    case SQL_DESC_CONCISE_TYPE:
        // One call works out all three values and the field asked for selects one, which keeps
        // them consistent with each other.
        if (int16_t rc = typeAndColName(desc, rec, desc->isApplication(), &concise, &type, &code, nullptr, word);
            rc != 0)
            return rc;
        put<SQLSMALLINT>(value, field == SQL_DESC_CONCISE_TYPE ? concise : field == SQL_DESC_TYPE ? type : code);
        break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: put<SQLINTEGER>(value, rec.interval_precision); break;
    case SQL_DESC_NUM_PREC_RADIX: put<SQLINTEGER>(value, rec.radix); break;
    case SQL_DESC_PARAMETER_TYPE: put<SQLSMALLINT>(value, rec.parameter_type); break;
    case SQL_DESC_UNNAMED: put<SQLSMALLINT>(value, rec.unnamed); break;
    case SQL_DESC_DATA_PTR: put(value, rec.data_ptr); break;
    case SQL_DESC_INDICATOR_PTR: put(value, rec.indicator_ptr); break;
    case SQL_DESC_OCTET_LENGTH_PTR: put(value, rec.octet_length_ptr); break;
    // From here on the values are derived from the record by helpers, so a read can differ from
    // the number stored in it.
    case SQL_DESC_DISPLAY_SIZE: put<SQLLEN>(value, recordDisplaySize(rec)); break;
    case SQL_DESC_LENGTH: put<SQLULEN>(value, static_cast<SQLULEN>(recordLength(rec))); break;
    case SQL_DESC_PRECISION: put<SQLSMALLINT>(value, fieldPrecision(rec)); break;
    case SQL_DESC_SCALE: put<SQLSMALLINT>(value, recordScale(rec)); break;
    case SQL_DESC_OCTET_LENGTH: put<SQLLEN>(value, fieldOctetLength(rec)); break;
    case SQL_DESC_NULLABLE: put<SQLSMALLINT>(value, recordNullable(desc, rec)); break;
    default:  // SQL_DESC_UPDATABLE
        // A column with a name and without ext_flag may be updatable, which the driver cannot
        // tell; the others are read-only.
        put<SQLSMALLINT>(value, rec.ext_flag == 0 && rec.unnamed != SQL_UNNAMED ? SQL_ATTR_READWRITE_UNKNOWN
                                                                                 : SQL_ATTR_READONLY);
        break;
    }
    return 0;
}

// Record n of a write: a negative number, record 0 of an IPD and of the statement's implicit APD are
// refused; the array grows to hold it and the record count rises to it.
int16_t writableRecord(DescBlock *desc, int32_t n, int32_t &word)
{
    // Record 0 stays open on the statement's ARD, where ODBC keeps the bookmark column.
    if (n < 0 || (n == 0 && (desc->isIpd() || isImplicitApd(desc))))
        return recordDriverError(desc, kErrRecordNumber, word);
    if (int16_t rc = assertDescRecords(desc, desc, n, word); rc != 0)
        return rc;
    // The count never falls here: with 2 records, writing record 5 raises it to 5, and writing
    // record 1 leaves it at 2.
    return n > desc->count ? forceRecordCount(desc, desc, n, word) : int16_t{0};
}

// Stores one field. writableRecord must have accepted n first, because the record is indexed
// without a check.
int16_t writeRecordField(DescBlock *desc, int32_t n, int32_t field, SQLPOINTER value, int32_t &word)
{
    DescRecord &rec = desc->records[static_cast<size_t>(n)];
    switch (field) {
    // A concise type already tells the interval kind, so -1 is passed in place of a code.
    case SQL_DESC_CONCISE_TYPE: return setDescTypeField(desc, desc, n, integerOf<int16_t>(value), -1, word);
    // A verbose type does not tell the kind, so the code already in the record goes with it.
    case SQL_DESC_TYPE: return setDescTypeField(desc, desc, n, integerOf<int16_t>(value), rec.interval_code, word);
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
        auto code = integerOf<int32_t>(value);
        // The codes run without a gap from SQL_CODE_YEAR to SQL_CODE_MINUTE_TO_SECOND, so testing
        // both ends is enough.
        if (code < SQL_CODE_YEAR || code > SQL_CODE_MINUTE_TO_SECOND)
            return recordDriverError(desc, kErrTypeValue, word);
        rec.interval_code = static_cast<int16_t>(code);
        // Setting the code resets the precision: a 5 set before it becomes 2, while one set after
        // it stays.
        rec.interval_precision = 2;
        return 0;
    }
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: rec.interval_precision = integerOf<int32_t>(value); return 0;
    case SQL_DESC_LENGTH: rec.length = integerOf<SQLLEN>(value); return 0;
    case SQL_DESC_OCTET_LENGTH: rec.octet_length = integerOf<SQLLEN>(value); return 0;
    case SQL_DESC_PRECISION: rec.precision = integerOf<int16_t>(value); return 0;
    case SQL_DESC_SCALE: rec.scale = integerOf<int16_t>(value); return 0;
    case SQL_DESC_DATA_PTR: rec.data_ptr = value; return 0;
    case SQL_DESC_INDICATOR_PTR: rec.indicator_ptr = static_cast<SQLLEN *>(value); return 0;
    case SQL_DESC_OCTET_LENGTH_PTR: rec.octet_length_ptr = static_cast<SQLLEN *>(value); return 0;
    case SQL_DESC_NUM_PREC_RADIX: {
        auto radix = integerOf<int32_t>(value);
        // ODBC knows base 2 for approximate numbers, 10 for exact ones and 0 where no radix
        // applies.
        if (radix != 0 && radix != 2 && radix != 10)
            return recordDriverError(desc, kErrTypeValue, word);
        rec.radix = radix;
        return 0;
    }
    case SQL_DESC_PARAMETER_TYPE: {
        auto type = integerOf<int32_t>(value);
        // The parameter kinds outside these three are refused, and the record keeps its old kind.
        if (type != SQL_PARAM_INPUT && type != SQL_PARAM_INPUT_OUTPUT && type != SQL_PARAM_OUTPUT)
            return recordDriverError(desc, kErrTypeValue, word);
        rec.parameter_type = static_cast<int16_t>(type);
        return 0;
    }
    case SQL_DESC_UNNAMED:
        // The application can declare a record unnamed but not named.
        if (integerOf<int32_t>(value) != SQL_UNNAMED)
            return recordDriverError(desc, kErrFieldId, word);
        rec.unnamed = SQL_UNNAMED;
        return 0;
    default:  // SQL_DESC_NAME
        // The table lets an IPD set its name, so the request comes this far and gets an error of
        // its own instead of the one for a wrong field.
        return recordDriverError(desc, kErrDescNameSet, word);
    }
}

// Stores the deferred pointers without reading through them; they are followed later, so the
// application must keep them valid.
int16_t writeHeaderField(DescBlock *desc, int32_t field, SQLPOINTER value, int32_t &word)
{
    switch (field) {
    case SQL_DESC_ARRAY_SIZE: desc->array_size = integerOf<SQLULEN>(value); return 0;
    case SQL_DESC_BIND_TYPE: desc->bind_type = integerOf<SQLULEN>(value); return 0;
    case SQL_DESC_ARRAY_STATUS_PTR: desc->array_status_ptr = static_cast<SQLUSMALLINT *>(value); return 0;
    case SQL_DESC_BIND_OFFSET_PTR: desc->bind_offset_ptr = static_cast<SQLLEN *>(value); return 0;
    case SQL_DESC_ROWS_PROCESSED_PTR: desc->rows_processed_ptr = static_cast<SQLULEN *>(value); return 0;
    // The count goes through forceRecordCount, which keeps the records in step with it, instead of
    // being stored directly.
    default: return forceRecordCount(desc, desc, integerOf<int16_t>(value), word);  // SQL_DESC_COUNT
    }
}

// The type a record takes in a copy and the other-kind type it keeps.
int16_t copiedType(DescBlock *target, const DescRecord &src, bool sqlToC, bool cToSql, int16_t &type,
                   int16_t &other, int32_t &word)
{
    // Both values mean that the record remembers no type of the other kind.
    bool none = src.other_type == SQL_C_DEFAULT || src.other_type == 0;
    // Between descriptors of the same kind both types are taken over unchanged.
    if (!sqlToC && !cToSql) {
        type = src.concise_type;
        other = src.other_type;
        return 0;
    }
    // The remembered type is preferred to a conversion, so a copy there and back restores the
    // original.
    if (!none) {
        type = src.other_type;
        other = SQL_C_DEFAULT;
        return 0;
    }
    // Copying an IPD record of SQL_INTEGER to an APD takes the C type that sqlTypeToCType gives
    // and remembers SQL_INTEGER; copying it back then finds SQL_INTEGER without converting.
    bool known = sqlToC ? sqlTypeToCType(src.concise_type, type) : cTypeToSqlType(src.concise_type, type);
    if (!known)
        return recordDriverError(target, kErrTypeValue, word);
    other = src.concise_type;
    return 0;
}

// Copies a record's fields but its type (written before), and what the target keeps of its own.
void copyRecordFields(DescRecord &t, const DescRecord &s)
{
    // Works by saving the target's own fields, assigning the whole record and putting them back. A
    // field added to DescRecord is therefore copied from the source unless it is listed in both
    // halves.
    DescRecord own;
    std::memcpy(own.inline_value, t.inline_value, sizeof own.inline_value);
    // Swapped out instead of copied, as the assignment below overwrites the target's string
    // anyway.
    own.spool_path.swap(t.spool_path);
    own.conversion = t.conversion;
    own.conversion_word = t.conversion_word;
    std::memcpy(own.exec_area, t.exec_area, sizeof own.exec_area);
    own.inline_flag = t.inline_flag;
    own.been_validated = t.been_validated;
    int16_t concise = t.concise_type, verbose = t.verbose_type, code = t.interval_code, other = t.other_type;

    std::vector<unsigned char> no_work;
    t = s;
    // Replaces the copied work buffer by an empty one, so the target does not start with the
    // source's contents.
    t.work.swap(no_work);
    std::memcpy(t.inline_value, own.inline_value, sizeof own.inline_value);
    t.spool_path.swap(own.spool_path);
    t.conversion = own.conversion;
    t.conversion_word = own.conversion_word;
    std::memcpy(t.exec_area, own.exec_area, sizeof own.exec_area);
    t.inline_flag = own.inline_flag;
    t.been_validated = own.been_validated;
    t.concise_type = concise;
    t.verbose_type = verbose;
    t.interval_code = code;
    t.other_type = other;
}

// Takes the bind offset out of a record's pointers, so that the record holds them without it.
void removeBindOffset(const DescBlock *desc, DescRecord &rec)
{
    // The offset is read now. copyDesc has already copied bind_offset_ptr into the target, so it
    // is the one the source's pointers were built with.
    SQLLEN offset = desc->bind_offset_ptr != nullptr ? *desc->bind_offset_ptr : 0;
    // Null means not bound and must stay null, which subtracting would break. With an offset of
    // 0x100, 0x1100 becomes 0x1000.
    if (rec.data_ptr != nullptr)
        rec.data_ptr = static_cast<char *>(rec.data_ptr) - offset;
    // Offsets count bytes, not elements, hence the way over char pointers.
    if (rec.indicator_ptr != nullptr)
        rec.indicator_ptr = reinterpret_cast<SQLLEN *>(reinterpret_cast<char *>(rec.indicator_ptr) - offset);
    if (rec.octet_length_ptr != nullptr)
        rec.octet_length_ptr =
            reinterpret_cast<SQLLEN *>(reinterpret_cast<char *>(rec.octet_length_ptr) - offset);
    // Marks the pointers as being without the offset, so that it is not taken out a second time.
    rec.bind_offset_state[0] = 0;
}

}  // namespace

// Searches the table from the start, which is cheap at forty rows and leaves their order free.
uint32_t descFieldFlags(int32_t field)
{
    for (const FieldRow &row : kFields)
        if (row.id == field)
            return row.flags;
    return kUnknownField;
}

// Converts a UTF-8 text to the caller's form, writes as much as fits and reports the full length.
// Room and length are in bytes of that form.
int16_t deliverText(HandleHeader *h, TextForm form, std::string_view utf8, SQLPOINTER value, SQLLEN room,
                    SQLLEN *length, int32_t &word)
{
    // The room matters only with a buffer, so a negative one is ignored when just the length is
    // asked for.
    if (value != nullptr && room < 0)
        return recordDriverError(h, kErrLength, word);
    std::wstring text = codeset::fromUtf8(utf8);
    SQLLEN full = 0;
    bool cut = false;
    if (form == TextForm::Narrow) {
        cut = narrowResult(codeSetsOf(h), text, static_cast<SQLCHAR *>(value), room, full);
    } else {
        DbcBlock *dbc = connectionOf(h);
        // The wide form belongs to the connection; a handle without one uses UCS-2.
        cut = wideResult(dbc != nullptr ? dbc->wide_form : kFormUcs2, text, value, room, full);
    }
    if (length != nullptr)
        *length = full;
    // Without a buffer nothing was lost, so a request for the length alone gives no truncation
    // warning.
    return cut && value != nullptr ? recordDriverError(h, kErrTruncated, word) : int16_t{0};
}

// Checks in this order: the field exists, the record number is in range, the role may read it, the
// statement is prepared. Then it leaves the value to the header, text or record reader.
int16_t getDescField(DescBlock *desc, int32_t n, int32_t field, SQLPOINTER value, SQLINTEGER room,
                     SQLINTEGER *length, int32_t &word, bool narrow)
{
    uint32_t flags = descFieldFlags(field);
    if (flags == kUnknownField)
        return recordDriverError(desc, kErrFieldId, word);
    bool header = (flags & kHeader) != 0;
    ReadTarget target{desc, n, desc->isIrd(), false};
    // Header fields belong to the whole descriptor, so the record number is ignored for them.
    if (!header) {
        if (n < 0)
            return recordDriverError(desc, kErrRecordNumber, word);
        // Compared with the count of the descriptor the application named, before the number is
        // moved.
        if (n > desc->count)
            return kNoData;
        target = readTarget(desc, n);
    }
    // A read moved to the IRD follows the IRD's rights: for IPD record 1 of a call with a return
    // value the label (0x4) can be read and the parameter type (0x88) cannot.
    uint32_t roles = target.irdRead ? uint32_t{kReadIrd} : roleBits(desc);
    // All the role bits must be present, not just one, which is what makes an explicit descriptor
    // satisfy both roles.
    if ((flags & roles) != roles)
        return recordDriverError(desc, kErrFieldId, word);
    // Holds for header fields of an IRD as well: before the statement is prepared they are refused
    // too.
    if (target.irdRead || target.redirected) {
        if (int16_t rc = checkPrepared(desc, statementOf(desc), word); rc != 0)
            return rc;
    }
    if (header)
        return readHeaderField(desc, field, value);
    DescRecord *rec = target.desc->record(target.n);
    // The count can include a record that was never filled in; it reads as no data.
    if (rec == nullptr)
        return kNoData;
    if (isTextField(field))
        return readTextField(target.desc, *rec, field, narrow ? TextForm::Narrow : TextForm::Wide, value, room,
                             length, word);
    return readRecordField(target.desc, *rec, field, value, word);
}

// Tests all rights before the first change, then passes the value to the header or the record
// writer.
int16_t setDescField(DescBlock *desc, int32_t n, int32_t field, SQLPOINTER value, SQLINTEGER, int32_t &word)
{
    uint32_t flags = descFieldFlags(field);
    if (flags == kUnknownField)
        return recordDriverError(desc, kErrFieldId, word);
    // An IRD gets its own error instead of the general one for a wrong field; the two pointers are
    // all an application may set there.
    if (desc->isIrd() && field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR)
        return recordDriverError(desc, kErrImplementationRow, word);
    // Whether the field may be set is known before anything changes: a refused write leaves the record
    // count and the records as they were.
    uint32_t roles = roleBits(desc) << kSetShift;
    if ((flags & roles) != roles)
        return recordDriverError(desc, kErrFieldId, word);
    // Must come before writableRecord, which would add records for a number that has no meaning
    // with a header field.
    if ((flags & kHeader) != 0)
        return writeHeaderField(desc, field, value, word);
    if (int16_t rc = writableRecord(desc, n, word); rc != 0)
        return rc;
    return writeRecordField(desc, n, field, value, word);
}

// Answers the main fields of a record in one call. Null output pointers are skipped, and the type
// and size values come from the record that readTarget chose.
int16_t getDescRec(DescBlock *desc, int32_t n, SQLPOINTER name, SQLSMALLINT room, SQLSMALLINT *name_length,
                   SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                   SQLSMALLINT *scale, SQLSMALLINT *nullable, int32_t &word, bool narrow)
{
    // A number beyond the last record ends the application's loop over the records, so it is no
    // data and not an error.
    if (n > desc->count)
        return kNoData;
    if (n < 0 || (n == 0 && desc->isIpd()))
        return recordDriverError(desc, kErrRecordNumber, word);
    StmtBlock *stmt = statementOf(desc);
    ReadTarget target = readTarget(desc, n);
    // Record 0 of an IRD is the bookmark column, which exists only while the statement has
    // bookmarks on.
    if (desc->isIrd() && n == 0 && (stmt == nullptr || stmt->desc.bookmarks == 0))
        return recordDriverError(desc, kErrRecordNumber, word);
    if (target.irdRead || target.redirected) {
        if (int16_t rc = checkPrepared(desc, stmt, word); rc != 0)
            return rc;
    }
    DescRecord *rec = target.desc->record(target.n);
    if (rec == nullptr)
        return kNoData;
    DescBlock *d = target.desc;
    if (name != nullptr && room < 0)
        return recordDriverError(desc, kErrLength, word);
    // Records with ext_flag keep their name inline in the record instead of in column_name.
    std::string text = rec->ext_flag != 0 ? std::string(rec->inline_name) : rec->column_name;
    if (name != nullptr || name_length != nullptr) {
        DbcBlock *dbc = connectionOf(desc);
        int32_t form = dbc != nullptr ? dbc->wide_form : kFormUcs2;
        // Room and name length count characters here while deliverText counts bytes. With a 2-byte
        // unit, a room of 10 is passed as 20 and a full length of 14 is returned as 7.
        size_t unit = narrow ? 1 : codeset::unitSize(form);
        SQLLEN full = 0;
        int32_t ignored = 0;  // a cut name is a warning that does not change the status
        deliverText(desc, narrow ? TextForm::Narrow : TextForm::Wide, text, name,
                    static_cast<SQLLEN>(room) * static_cast<SQLLEN>(unit), &full, room > 0 ? word : ignored);
        if (name_length != nullptr)
            *name_length = static_cast<SQLSMALLINT>(narrow ? full : full / static_cast<SQLLEN>(unit));
    }
    int16_t t = 0, code = 0;
    // Asked of the descriptor that holds the record, since its kind decides how the type is worked
    // out.
    if (int16_t rc = typeAndColName(d, *rec, d->isApplication(), nullptr, &t, &code, nullptr, word); rc != 0)
        return rc;
    if (type != nullptr)
        *type = t;
    if (subtype != nullptr)
        *subtype = code;
    if (precision != nullptr)
        *precision = recPrecision(*rec, t);
    if (length != nullptr)
        *length = recLength(*rec, t);
    if (scale != nullptr)
        *scale = recordScale(*rec);
    if (nullable != nullptr)
        *nullable = recordNullable(d, *rec);
    return 0;
}

// Sets the type and the binding of a record together. The field table is not consulted: apart from
// the IRD, a descriptor takes all these fields.
int16_t setDescRec(DescBlock *desc, int32_t n, int16_t type, int16_t subtype, SQLLEN length, int16_t precision,
                   int16_t scale, SQLPOINTER data, SQLLEN *octet_length_ptr, SQLLEN *indicator_ptr, int32_t &word)
{
    if (desc->isIrd())
        return recordDriverError(desc, kErrImplementationRow, word);
    if (int16_t rc = writableRecord(desc, n, word); rc != 0)
        return rc;
    // The type goes first, so that the length, precision and scale of the caller are the last to
    // be written.
    if (int16_t rc = setDescTypeField(desc, desc, n, type, subtype, word); rc != 0)
        return rc;
    // Taken after the calls above, because growing the array would leave an earlier reference
    // dangling.
    DescRecord &rec = desc->records[static_cast<size_t>(n)];
    // The length argument is the octet length, as in ODBC's SQLSetDescRec; rec.length is not
    // touched here.
    rec.octet_length = length;
    rec.precision = precision;
    rec.scale = scale;
    rec.data_ptr = data;
    rec.octet_length_ptr = octet_length_ptr;
    rec.indicator_ptr = indicator_ptr;
    return 0;
}

// Copies the header and records 1 to count, converting types between the SQL and the C kind where
// the descriptors differ. A record that fails ends the copy, and those before it stay copied.
int16_t copyDesc(DescBlock *source, DescBlock *target, int32_t &word)
{
    if (target->isIrd())
        return recordDriverError(target, kErrImplementationRow, word);
    if (source->isIrd()) {
        const StmtBlock *stmt = statementOf(source);
        // State 2 is enough here, unlike in checkPrepared: a statement without a result set copies
        // its header and the records it has.
        if (stmt == nullptr || stmt->state < 2)
            return recordDriverError(target, kErrNotPrepared, word);
    }
    // Stands after the checks, so that copying a descriptor onto itself still reports a wrong one.
    // It also protects the loop, whose record copy needs two different records.
    if (source == target)
        return 0;
    // Makes room for all the records before the first is written.
    if (int16_t rc = forceRecordCount(target, target, source->count, word); rc != 0)
        return rc;
    target->array_size = source->array_size;
    target->array_status_ptr = source->array_status_ptr;
    target->bind_offset_ptr = source->bind_offset_ptr;
    target->bind_type = source->bind_type;
    target->rows_processed_ptr = source->rows_processed_ptr;
    // At most one of the two is true; both are false between descriptors of the same kind.
    bool sqlToC = !source->isApplication() && target->isApplication();
    bool cToSql = source->isApplication() && !target->isApplication();
    // Starts at 1: the bookmark record of the target is left as it is.
    for (int32_t n = 1; n <= source->count; ++n) {
        const DescRecord &src = source->records[static_cast<size_t>(n)];
        int16_t type = 0, other = 0;
        if (int16_t rc = copiedType(target, src, sqlToC, cToSql, type, other, word); rc != 0)
            return rc;
        DescRecord *dst = target->record(n);
        if (src.ext_flag != 0) {
            // The types of such a record are taken over as they are, without passing through
            // setDescTypeField.
            dst->concise_type = src.concise_type;
            dst->verbose_type = src.verbose_type;
            dst->interval_code = src.interval_code;
        } else if (int16_t rc = setDescTypeField(target, target, n, type, -1, word); rc != 0) {
            return rc;
        }
        // Looked up again, since setting the type works on the target's records and may move them.
        dst = target->record(n);
        dst->other_type = other;
        // Comes after the types and other_type, which it preserves, and overwrites nearly all the
        // rest.
        copyRecordFields(*dst, src);
        // The state came over with the record: above 0 the copied pointers include the bind
        // offset, and the target must hold them without it.
        if (target->isApplication() && dst->bind_offset_state[0] > 0)
            removeBindOffset(target, *dst);
    }
    target->count = source->count;
    return 0;
}

// Copies a wide string to the application. Sizes and lengths count wchar_t, and size includes the
// terminator.
int16_t copyStringW(HandleHeader *h, std::wstring_view source, wchar_t *target, int32_t size, int32_t *length,
                    int32_t &word)
{
    if (target != nullptr && size < 0)
        return recordDriverError(h, kErrLength, word);
    int16_t rc = 0;
    if (target != nullptr) {
        size_t n = source.size();
        // Equal sizes are already too small because of the terminator: five characters into a size
        // of 5 give four, the terminator and a warning; a size of 6 holds them all.
        if (static_cast<int64_t>(source.size()) >= size) {
            rc = recordDriverError(h, kErrTruncated, word);
            n = size > 0 ? static_cast<size_t>(size - 1) : 0;
        }
        // With a size of 0 not even the terminator fits, so nothing is written, but the warning
        // stands.
        if (size > 0) {
            source.copy(target, n);
            target[n] = L'\0';
        }
    }
    // Gets the full source length, cut or not, so that the application can come back with a larger
    // buffer.
    if (length != nullptr)
        *length = static_cast<int32_t>(source.size());
    return rc;
}

}  // namespace odbc
