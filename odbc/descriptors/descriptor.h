/*
 * Descriptors: blocks (DescBlock) owning a growable array of records (DescRecord), the four implicit
 * descriptors of a statement and the links of application-allocated descriptors to the statements that
 * use them as ARD or APD, and the field and record operations behind SQLGetDescField, SQLSetDescField,
 * SQLGetDescRec, SQLSetDescRec and SQLCopyDesc.
 *
 * Record 0 is the bookmark record. While a block has records, records 0 to capacity - 1 exist and the
 * record count is at most capacity - 1. An implementation record's been-validated mark says that the
 * execute or fetch code has checked it against the application record of the same number; every change
 * of that application record's type or of a record count clears it (and, for rows, the statement's
 * columns-validated flag).
 *
 * Texts of a record (names, labels) are kept in UTF-8; the describe code converts them from the
 * database code set.
 *
 * Operations answer 0, or the recorder's result of the error they recorded on the handle they name
 * (1 for a warning, -1 for an error), and update the caller's info word.
 */
// handles.h includes this header where HandleHeader is complete and StmtBlock needs DescLinks; included
// first, this header has handles.h come back here at that point.
#include "odbc/handles/handles.h"

#ifndef TSN_ODBC_DESCRIPTOR_H
#define TSN_ODBC_DESCRIPTOR_H

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "odbc/statement/stmt_attributes.h"

namespace odbc {

struct TypeDef;

// Kind bits of a descriptor's flags word.
enum DescKind : uint32_t { kDescApplication = 8, kDescIrd = 16, kDescIpd = 32 };
// A descriptor's state.
enum DescState : int32_t { kDescReleased = 1, kDescImplicit = 2, kDescAllocated = 3 };
// How a statement uses an application-allocated descriptor (the attribute that linked it).
enum LinkKind : int32_t { kLinkArd = SQL_ATTR_APP_ROW_DESC, kLinkApd = SQL_ATTR_APP_PARAM_DESC };

// Driver error numbers of descriptors.
enum DescError : int32_t {
    kErrDescNameSet = 11040, kErrFieldId = 11072, kErrTypeValue = 11073, kErrRecordNumber = 11103, kErrColumnNumber = 11105,
    kErrBindType = 11116, kErrNotPrepared = 11117, kErrDescNullPointer = 11118, kErrLinkKind = 11120,
    kErrImplementationRow = 11122, kErrNotAllocated = 11123, kErrTypeCode = 11127,
};

struct DescRecord {
    unsigned char inline_value[64] = {};   // a value SQLPutData handed over that fits (not copied)
    const TypeDef *type_def = nullptr;
    SQLLEN *indicator_ptr = nullptr;
    SQLLEN *octet_length_ptr = nullptr;
    int32_t interval_precision = 0;        // SQL_DESC_DATETIME_INTERVAL_PRECISION
    std::vector<unsigned char> work;       // the statement engine's buffer for the record (not copied)
    int32_t engine_word1 = -1;
    int32_t engine_word2 = 0;
    std::string label;                     // SQL_DESC_LABEL
    std::string name_override;             // SQL_DESC_NAME when set
    std::string schema_name;
    std::string table_name;
    std::string spool_path;                // temporary file with the record's data; removed on reset
    std::string ext_type_name;             // texts of an extended type, from the describe
    std::string ext_type_owner;
    std::string column_name;
    std::string base_table_name;
    std::string catalog_name;
    void *conversion = nullptr;            // the conversion chosen for the record (not copied)
    intptr_t conversion_word = 0;          // (not copied)
    intptr_t engine_ptr[4] = {};           // further words of the statement engine
    int32_t display_size = 0;              // used when no type definition answers it
    void *data_ptr = nullptr;              // SQL_DESC_DATA_PTR
    SQLLEN length = 0;                     // SQL_DESC_LENGTH
    int32_t radix = 0;                     // SQL_DESC_NUM_PREC_RADIX
    SQLLEN octet_length = 0;               // SQL_DESC_OCTET_LENGTH
    int64_t exec_area[4] = {};             // used while a row of parameters is executed (not copied)
    int32_t ext_display_size = 0;
    int32_t conv_state = 0;                // cleared around each conversion
    int32_t described = 0;                 // non-zero while the record holds the server's description
    bool result_column = false;            // the description is a result column's (not a parameter's)
    int32_t encoded_length = 0;            // the server's length word (precision * 256 + scale for decimals)
    int32_t ext_type_id = 0;
    int32_t bind_offset_state[2] = {};     // positive first word: the bind offset is added to the pointers
    int16_t concise_type = 0;              // SQL_DESC_CONCISE_TYPE
    int16_t interval_code = 0;             // SQL_DESC_DATETIME_INTERVAL_CODE
    int16_t parameter_type = SQL_PARAM_INPUT;
    int16_t precision = 0;
    int16_t engine_short = 0;
    int16_t scale = 0;
    int16_t verbose_type = 0;              // SQL_DESC_TYPE
    int16_t unnamed = 0;
    int16_t inline_flag = 0;               // the value is in inline_value (not copied)
    int16_t other_type = 0;                // the type before a copy between the two sides; 99 when none
    int16_t ext_precision = 0;
    int16_t ext_scale = 0;
    int16_t ext_flag = 0;                  // the type is known by internal_type
    int16_t internal_type = 0;
    int16_t ext_length = 0;
    int16_t ext_nullable = 0;
    int16_t description_words[5] = {};     // the two 16-bit words of the long describe form, first
    int32_t description_long = 0;          // and its 32-bit description value
    int16_t server_type = 0;               // the column's type code as the server described it
    int16_t fetch_type = 0;                // the type its values arrive in when the fetch asked another one
    int16_t server_flags = 0;              // the type word's high bits; bit 1: the column accepts NULL
    int16_t been_validated = 0;
    char inline_name[130] = {};            // name of an extended-type record
};

// One use of an application-allocated descriptor by a statement.
struct DescLink {
    StmtBlock *stmt;
    int32_t kind;  // LinkKind
};

struct DescBlock : HandleHeader {
    int32_t state = 0;                            // DescState
    SQLUSMALLINT *array_status_ptr = nullptr;     // SQL_DESC_ARRAY_STATUS_PTR
    SQLLEN *bind_offset_ptr = nullptr;            // SQL_DESC_BIND_OFFSET_PTR
    SQLULEN *rows_processed_ptr = nullptr;        // SQL_DESC_ROWS_PROCESSED_PTR
    std::vector<DescRecord> records;              // index = record number; size = capacity
    SQLULEN array_size = 0;                       // SQL_DESC_ARRAY_SIZE
    SQLULEN bind_type = 0;                        // SQL_DESC_BIND_TYPE
    int16_t count = 0;                            // SQL_DESC_COUNT
    std::vector<DescLink> links;                  // statements using it (application-allocated only)

    bool isApplication() const { return (flags & kDescApplication) != 0; }
    bool isIrd() const { return (flags & kDescIrd) != 0; }
    bool isIpd() const { return (flags & kDescIpd) != 0; }
    int32_t capacity() const { return static_cast<int32_t>(records.size()); }
    // Record n, or null when the array does not hold it.
    DescRecord *record(int32_t n) { return n >= 0 && n < capacity() ? &records[static_cast<size_t>(n)] : nullptr; }
};

// The descriptors of a statement and its attributes (StmtBlock::desc).
struct DescLinks {
    DescBlock ard, apd, ird, ipd;                 // the implicit descriptors
    DescBlock *ard_in_use = &ard;                 // the current ARD and APD
    DescBlock *apd_in_use = &apd;
    int16_t columns_validated = 0;                // cleared when an ARD or IRD record changes
    int16_t call_with_return = 0;                 // a procedure call with a return value: IPD record 1
                                                  // answers from IRD record 1, record n from IPD n - 1
    int32_t bookmarks = 0;                        // non-zero when bookmarks are available
    int16_t nullability_unknown = 0;
    StmtAttributes attr;
};

// Statement set-up and release: the four implicit descriptors (state 2, registered as handles), and
// the end of every use of an application descriptor.
void initStmtDescriptors(StmtBlock *stmt);
void releaseStmtDescriptors(StmtBlock *stmt);
// Releases every application-allocated descriptor of a connection, and a pool's blocks.
void releaseConnectionDescriptors(DbcBlock *dbc);
void deleteDescriptorPool(EnvBlock *env);

// The statement a descriptor belongs to (implicit descriptors), or null.
StmtBlock *statementOf(const DescBlock *desc);

// Blocks, records and links. h is the handle errors are recorded on.
int16_t allocDesc(DbcBlock *dbc, DescBlock **out, int32_t &word);
void initDescBlock(DescBlock *desc, uint32_t kind, int32_t &word);
int16_t resetDesc(HandleHeader *h, DescBlock *desc, int32_t &word);
void resetDescHeader(DescBlock *desc);
// Grows the array so that record n exists.
int16_t assertDescRecords(HandleHeader *h, DescBlock *desc, int32_t n, int32_t &word);
// Releases what records first..last own, clears the marks that depend on them and defaults them.
int16_t resetDescRecords(HandleHeader *h, DescBlock *desc, int32_t first, int32_t last, int32_t &word);
int16_t forceRecordCount(HandleHeader *h, DescBlock *desc, int32_t n, int32_t &word);
int16_t freeDesc(DescBlock *desc, int32_t &word);
void freeDescFinal(DescBlock *desc);
int16_t assignDescToStmt(StmtBlock *stmt, DescBlock *desc, int32_t kind, int32_t &word);
int16_t unassignDescFromStmt(StmtBlock *stmt, DescBlock *desc, int32_t kind, int32_t &word);
// After the caller unbound record n of an ARD (kLinkArd) or APD (kLinkApd): lowers the record count to
// the highest record still bound.
int16_t unboundRecord(HandleHeader *h, DescBlock *desc, int32_t kind, int32_t n, int32_t &word);
// SQLFreeStmt's SQL_RESET_PARAMS: the APD's records go, and each parameter the application described is
// described by the server again, so that SQLDescribeParam no longer answers an earlier binding's sizes.
int16_t releaseParameterBindings(StmtBlock *stmt, int32_t &word);
int16_t resetBeenValidated(HandleHeader *h, DescBlock *desc, int32_t first, int32_t last, int32_t &word);
// Clears the statement's columns-validated flag and the marks of records 1 to count of desc.
void resetAllValidated(StmtBlock *stmt, DescBlock *desc);

// Fields and records.
// Writes a type into record n keeping concise type, verbose type and code consistent (code -1: none
// given) and defaults the fields that depend on it. An unknown type records 11073 when h is a descriptor,
// 11116 otherwise.
int16_t setDescTypeField(HandleHeader *h, DescBlock *desc, int32_t n, int16_t type, int16_t code, int32_t &word);
int16_t validateTypeAndCode(DescBlock *desc, const DescRecord &rec, int32_t &word);
// The field's permission flags, or 0x80000000 for an unknown field.
uint32_t descFieldFlags(int32_t field);
// Reads a field; text fields are delivered in the connection's wide form (SQLGetDescFieldW; room and
// length in bytes), or in the client code set when narrow.
int16_t getDescField(DescBlock *desc, int32_t n, int32_t field, SQLPOINTER value, SQLINTEGER room,
                     SQLINTEGER *length, int32_t &word, bool narrow = false);
int16_t setDescField(DescBlock *desc, int32_t n, int32_t field, SQLPOINTER value, SQLINTEGER room, int32_t &word);
// Reads a record; the name in the connection's wide form with room and length in characters
// (SQLGetDescRecW), or in the client code set with both in bytes when narrow.
int16_t getDescRec(DescBlock *desc, int32_t n, SQLPOINTER name, SQLSMALLINT room, SQLSMALLINT *name_length,
                   SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                   SQLSMALLINT *scale, SQLSMALLINT *nullable, int32_t &word, bool narrow = false);
int16_t setDescRec(DescBlock *desc, int32_t n, int16_t type, int16_t subtype, SQLLEN length, int16_t precision,
                   int16_t scale, SQLPOINTER data, SQLLEN *octet_length_ptr, SQLLEN *indicator_ptr, int32_t &word);
int16_t copyDesc(DescBlock *source, DescBlock *target, int32_t &word);

// The type, concise type and code a record reports, and its name (any pointer may be null).
int16_t typeAndColName(DescBlock *desc, DescRecord &rec, bool application_side, int16_t *concise, int16_t *type,
                       int16_t *code, std::string *name, int32_t &word);
// Copies a driver string into a UCS-4 target of size characters: cut to size - 1 with warning 11003,
// terminated when size is above 0; the full length in characters to length. A negative size with a
// target records 11071.
int16_t copyStringW(HandleHeader *h, std::wstring_view source, wchar_t *target, int32_t size, int32_t *length,
                    int32_t &word);

}  // namespace odbc

#endif
