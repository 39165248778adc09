// Unpacking one buffered row into host variables or a system descriptor: the fields of the row image
// read in column order, each checked against the row's length before it is read, and each delivered by
// the direct copy its host type allows or through a value record, with the indicator, truncation and
// NULL rules of fetched values.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "collection.h"
#include "decimal.h"
#include "errnums.h"
#include "genlib/numbers/decimal_packed.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "int8.h"
#include "oslib/control/codeplace.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/collections/collvar.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/hostlang.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/outcomes/diag.h"
#include "sqli/rows/fetch.h"
#include "sqli/rows/unpack_plan.h"
#include "sqli/hostvars/hostvar.h"
#include "sqlvarlen.h"
#include "value.h"

namespace {

using sqplan::kOk;
using sqplan::kRecorded;
using sqplan::kStalePlan;
using sqplan::PlanKind;
using sqplan::Pass;
using sqplan::CharsCopy;
using sqplan::PlanStep;
using sqplan::UnpackPlan;
using sqplan::type_and_length;
using sqplan::kShortDecimalLeast;
using sqplan::kShortDecimalMost;
constexpr int32_t kIndicatorMax = 32767;
constexpr uint8_t kCap1NetworkFloat = 0x10;
constexpr uint8_t kCap1LongNames = 0x20;
constexpr uint32_t kReducedFlag = 0x100;
constexpr int kUdtHeader = 5;
constexpr int kCollectionHeader = 4;
constexpr int kBlobField = 56;

bool is_blob(int t) { return t == SQLT_BYTE || t == SQLT_TEXT; }
bool is_varchar(int t) { return t == SQLT_VARCHAR || t == SQLT_NVARCHAR; }

bool host_lvarchar_kind(int h) { return h == SQLT_LVARCHAR || h == CTYPE_LVARCHAR || h == CTYPE_LVARCHARPTR; }

// The C type of a host type given either way (C type or SQL type).
int host_ctype(int host)
{
    return host <= SQLT_MAXTYPE ? sq_hostctype(host) : host;
}

int16_t cap_indicator(int64_t n)
{
    return static_cast<int16_t>(std::min<int64_t>(n, kIndicatorMax));
}

gl_cv_desc *db_to_client()
{
    if (_sqdbapi != 0)
        return nullptr;
    RirEnv *env = CheckRirEnv();
    return env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
}

// The least bytes a field of a type must have for its value to be read from it.
constexpr int least_field_size(int t)
{
    switch (t) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        return 1;
    case SQLT_SMALLINT:
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return 2;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
        return 4;
    case SQLT_FLOAT:
        return 8;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        return 10;
    case SQLT_BYTE:
    case SQLT_TEXT:
        return kBlobField;
    default:
        return 0;
    }
}

// The built-in columns whose values C host variables of some types store as they are: the least bytes
// of their field, whether its size comes from a packed length, and those host types (bit n stands for C
// type 100 + n). Such a column needs none of the checks of other kinds before its field is copied.
struct NaturalColumn {
    int8_t least;
    bool packed;
    uint32_t hosts;
};

constexpr uint32_t host_bit(int ctype)
{
    return uint32_t{1} << (ctype - CTYPE_CHAR);
}

constexpr NaturalColumn kNoNatural{0, false, 0};
constexpr NaturalColumn kCharacter{least_field_size(SQLT_CHAR), false,
                                   host_bit(CTYPE_CHAR) | host_bit(CTYPE_FIXCHAR)};
constexpr NaturalColumn kFourBytes{least_field_size(SQLT_INTEGER), false,
                                   host_bit(CTYPE_INT) | host_bit(CTYPE_LONG) | host_bit(CTYPE_DATE)};
constexpr NaturalColumn kPackedDecimal{least_field_size(SQLT_DECIMAL), true,
                                       host_bit(CTYPE_DECIMAL) | host_bit(CTYPE_MONEY)};

constexpr std::array<NaturalColumn, SQLT_SERIAL8 + 1> kNaturalColumns{{
    kCharacter,                                                          // CHAR
    {least_field_size(SQLT_SMALLINT), false, host_bit(CTYPE_SHORT)},     // SMALLINT
    kFourBytes,                                                          // INTEGER
    {least_field_size(SQLT_FLOAT), false, host_bit(CTYPE_DOUBLE)},       // FLOAT
    {least_field_size(SQLT_SMALLFLOAT), false, host_bit(CTYPE_FLOAT)},   // SMALLFLOAT
    kPackedDecimal,                                                      // DECIMAL
    kFourBytes,                                                          // SERIAL
    kFourBytes,                                                          // DATE
    kPackedDecimal,                                                      // MONEY
    kNoNatural, kNoNatural, kNoNatural, kNoNatural, kNoNatural, kNoNatural,
    kCharacter,                                                          // NCHAR
    kNoNatural, kNoNatural, kNoNatural,
}};

// The entry of a column in its natural host, or nullptr.
const NaturalColumn *natural_column_of(int column_type, int host)
{
    if (column_type < 0 || column_type >= static_cast<int>(kNaturalColumns.size()))
        return nullptr;
    const unsigned bit = static_cast<unsigned>(host - CTYPE_CHAR);
    const NaturalColumn &entry = kNaturalColumns[static_cast<size_t>(column_type)];
    return bit < 32 && (entry.hosts >> bit & 1) != 0 ? &entry : nullptr;
}

// Bytes of the field of a built-in column in its natural host.
int64_t natural_field_size(const NaturalColumn &natural, int column_type, int32_t column_length)
{
    return natural.packed ? gettupsize(column_type, column_length) : column_length;
}

// The fourth-generation-language build hands every column to its language's runtime, one by one: it
// makes no unpacking plans.
#ifdef TSN_HOSTLANG_4GL
constexpr bool kValueRecords = true;
#else
constexpr bool kValueRecords = false;
#endif

// What one field of the row holds, for this row.
struct Field {
    int type;          // SQL type of the stored value
    int32_t length;    // its length word
    const char *data;  // first byte of the field
    int32_t size;      // bytes the field takes in the row
};

// The unread part of the row.
struct RowView {
    const char *pos;
    const char *end;
    int64_t left() const { return end - pos; }
};

// Row warnings of truncated values: sqlwarn0, sqlwarn1 and the client's string-truncation state.
void warn_truncated(sqlitcb *block)
{
    block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
    block->sqlca_ptr->sqlwarn.sqlwarn1 = 'W';
    _sqfeWARN(1);
}

// The column as the row lays it out: a distinct type over a built-in type has its source type's form.
struct ColumnLayout {
    int type;
    int32_t length;
    bool distinct;
};

ColumnLayout layout_of(const sqcoldesc &col)
{
    const bool builtin_distinct = (col.flags & SQD_BUILTIN_DISTINCT) != 0;
    if (builtin_distinct)
        return {static_cast<int>(col.source_type) & SQLT_TYPEMASK, static_cast<int32_t>(col.base_length), true};
    return {col.coltype & SQLT_TYPEMASK, col.length, (col.flags & SQD_DISTINCT) != 0};
}

// The form in which the server sent a column's field, which the host variable and its return-type entry
// decide: the user-defined form (flag byte, length, bytes), an LVARCHAR column's own form, a
// user-defined column converted to the host's type, or the fixed form of the column's type.
enum class FieldForm { UserDefined, LvarcharColumn, Converted, LvarcharHost, Fixed };

FieldForm field_form(const ColumnLayout &layout, int host, const sqlvar_struct *entry)
{
    if (sq_isudttype(layout.type) && sq_isudthost(host))
        return FieldForm::UserDefined;
    // A collection asked for as LVARCHAR comes as its text, in the LVARCHAR form.
    if (sq_iscollectiontype(layout.type) && host_lvarchar_kind(host) && entry != nullptr
        && (entry->sqltype & SQLT_TYPEMASK) == SQLT_LVARCHAR)
        return FieldForm::UserDefined;
    // A user-defined host asked for another column in its own form.
    if (sq_isudthost(host) && !(host_lvarchar_kind(host) && !layout.distinct) && entry != nullptr)
        return FieldForm::UserDefined;
    if (layout.type == SQLT_LVARCHAR)
        return FieldForm::LvarcharColumn;
    if (sq_isudttype(layout.type))
        return FieldForm::Converted;
    if (host_lvarchar_kind(host))
        return FieldForm::LvarcharHost;
    return FieldForm::Fixed;
}

class Unpacker {
public:
    Unpacker(sqcursor *cursor, int mode, sqlitcb *block) : cursor_(cursor), mode_(mode), block_(block) {}

    // One column: kOk, kRecorded, or an error to record. The row view moves past the field.
    int column(const sqcoldesc &col, sqlvar_struct &item, const sqlvar_struct *entry, RowView &row);
#ifdef TSN_HOSTLANG_4GL
    // One column into the program's value record, through the language's runtime: as column.
    int value_record_column(const sqcoldesc &col, sqlvar_struct &item, RowView &row);
#endif
    // Where the column's field lies at the row view's position, in the form it has for this host
    // variable: kOk with the field set, or an error.
    int locate(const ColumnLayout &layout, FieldForm form, const sqlvar_struct &item, const sqlvar_struct *entry,
               RowView &row, Field &field) const;

    // The plan's columns from the row at row.pos (sqplan::planned_row), this unpacker storing the kinds
    // the plan leaves to the general code of a column. A row delivered alone (kAlone) is one whose
    // character values were found to be copied as they stand.
    template <bool kAlone>
    [[gnu::always_inline]] int planned_row(const UnpackPlan &plan, sqlvar_struct *items, const RowView &row) const;
    // planned_row<false> in one copy for the general way's two calls.
    [[gnu::noinline]] int planned_general(const UnpackPlan &plan, sqlvar_struct *items, const RowView &row) const
    {
        return planned_row<false>(plan, items, row);
    }
    // What planned_row hands back to this unpacker: a CHAR or NCHAR field into a character host, a field
    // of a kind without a store of its own in the plan, and the indicator of a delivered value.
    int chars_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const
    {
        return chars(in, step.collength, in[0] == '\0', false, step.collength, item, ind);
    }
    int other_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const
    {
        return fast_copy(Field{step.type, step.collength, in, step.size}, step.ctype, item, ind);
    }
    int indicator(sqlvar_struct &item, int16_t ind) const;
    // The connection sends floating-point values in the network form.
    bool network_floats() const
    {
        const connp *conn = block_->current_conn;
        return conn != nullptr && (conn->capabilities[1] & kCap1NetworkFloat) != 0;
    }

private:
    int natural_column(const NaturalColumn &natural, int column_type, int32_t column_length, sqlvar_struct &item,
                       RowView &row) const;
    gl_cv_desc *converter() const;
    int prepare_item(sqlvar_struct &item, bool blob_column);
    int step_array(sqlvar_struct &item, bool blob_column);
    int udt_field(RowView &row, Field &field) const;
    int fixed_field(RowView &row, Field &field) const;
    int converted_field(int column_type, int32_t column_length, const sqlvar_struct &item,
                        const sqlvar_struct *entry, RowView &row, Field &field) const;
    int blob(const Field &field, sqlvar_struct &item, int16_t &ind);
    int collection(const Field &field, sqlvar_struct &item, int16_t &ind) const;
    int deliver(const Field &field, sqlvar_struct &item, int16_t &ind) const;
    bool fast(const Field &field, const sqlvar_struct &item) const;
    int fast_copy(const Field &field, int ctype, sqlvar_struct &item, int16_t &ind) const;
    int chars(const char *bytes, int32_t n, bool null, bool varchar, int32_t column_length, sqlvar_struct &item,
              int16_t &ind) const;
    int general(const Field &field, sqlvar_struct &item, int16_t &ind) const;
    int lvarchar_as_chars(const Field &field, sqlvar_struct &item, int16_t &ind) const;
    int lvarchar_column(const Field &field, sqlvar_struct &item, int16_t &ind) const;

    sqcursor *cursor_;
    int mode_;
    sqlitcb *block_;
    // The connection's other settings are read where a column needs them: most rows need none of them.
    bool long_names() const;
    bool unpadded_varchar() const;

    // The code-set conversion of character values, looked up when a character value first needs it.
    mutable bool converter_known_ = false;
    mutable gl_cv_desc *converter_ = nullptr;
};

bool Unpacker::long_names() const
{
    const connp *conn = block_->current_conn;
    return conn != nullptr && (conn->capabilities[1] & kCap1LongNames) != 0;
}

bool Unpacker::unpadded_varchar() const
{
    const connp *conn = block_->current_conn;
    return conn != nullptr && conn->pad_varchar != 0;
}

gl_cv_desc *Unpacker::converter() const
{
    if (!converter_known_) {
        converter_ = db_to_client();
        converter_known_ = true;
    }
    return converter_;
}

// A built-in column into a host variable of its natural type: the field checked against the row and
// copied. The same outcome as the general way takes for such a column, without its other checks.
int Unpacker::natural_column(const NaturalColumn &natural, int column_type, int32_t column_length,
                             sqlvar_struct &item, RowView &row) const
{
    const int64_t size = natural_field_size(natural, column_type, column_length);
    if (size < natural.least || size > row.left())
        return errnum::kRowLength;
    const Field field{column_type, column_length, row.pos, static_cast<int32_t>(size)};
    int16_t ind = 0;
    if (int r = fast_copy(field, host_ctype(item.sqltype & SQLT_TYPEMASK), item, ind); r != kOk)
        return r;
    row.pos += size;
    return indicator(item, ind);
}

}  // namespace

// The count is read before the settings are looked at, so that a change while they are is seen next time.
bool sqplan::plain_characters_found(const UnpackPlan &plan)
{
    const uint64_t changes = RirEnvChanges();
    if (CPDBTOVAR != _sqplaincopy || db_to_client() != nullptr)
        return false;
    plan.plain_at = changes;
    return true;
}

namespace {

template <bool kAlone>
inline int Unpacker::planned_row(const UnpackPlan &plan, sqlvar_struct *items, const RowView &row) const
{
    // Whether character values are copied as they stand is looked at once for the row. A row delivered
    // alone has none converted, so its character steps copy.
    const bool need_indicator = (mode_ & SQ_UPD_NEEDIND) != 0;
    if constexpr (kAlone) {
        if (plan.has_chars && !sqplan::plain_characters(plan))
            return kStalePlan;
        return sqplan::planned_row<Pass::Alone>(plan, items, row.pos, true, need_indicator, *this);
    } else {
        const bool plain = plan.has_chars && CPDBTOVAR == _sqplaincopy && converter() == nullptr;
        return sqplan::planned_row<Pass::General>(plan, items, row.pos, plain, need_indicator, *this);
    }
}

int Unpacker::prepare_item(sqlvar_struct &item, bool blob_column)
{
    const int host = item.sqltype & SQLT_TYPEMASK;
    if (host == CTYPE_LVARCHARPTR)
        item.sqlflags |= SQLVAR_LVARPTR;
    if (item.sqldata == nullptr) {
        if (!host_lvarchar_kind(host))
            return errnum::kNoStorage;
        // A descriptor item, or a host variable while the program lets the runtime allocate lvarchar
        // values, gets a value record of its own.
        if ((mode_ & SQ_UPD_DESCRIPTOR) == 0 && block_->lvar_alloc == 0)
            return errnum::kNoStorage;
        tsn_var_t *var = nullptr;
        if (sqli_private_var_init(&var) != 0)
            return errnum::kNoMemory;
        item.sqldata = reinterpret_cast<char *>(var);
        item.sqlflags |= SQLVAR_LVARPTR;
        if ((mode_ & SQ_UPD_DESCRIPTOR) != 0)
            item.sqlflags |= SQLVAR_OWNDATA;
    }
    if ((mode_ & SQ_UPD_NEXTROW) != 0)
        return step_array(item, blob_column);
    return kOk;
}

// Fetch arrays: the item's pointers move to the next row's elements.
int Unpacker::step_array(sqlvar_struct &item, bool blob_column)
{
    if (!blob_column) {
        int size = afrtypmsize(item.sqltype, item.sqllen);
        if (size <= 0)
            return errnum::kUnsized;
        item.sqldata += size;
    }
    if (item.sqlind != nullptr)
        ++item.sqlind;
    if (item.sqlidata != nullptr) {
        int size = afrtypmsize(item.sqlitype, item.sqlilen);
        if (size <= 0)
            return errnum::kUnsized;
        item.sqlidata += size;
    }
    return kOk;
}

// A field in the user-defined form: flag byte, int32 length, the bytes.
int Unpacker::udt_field(RowView &row, Field &field) const
{
    if (row.left() < kUdtHeader)
        return errnum::kRowLength;
    int32_t n = ldlong(row.pos + 1);
    if (n < 0 || n > row.left() - kUdtHeader)
        return errnum::kRowLength;
    field.data = row.pos;
    field.size = kUdtHeader + n;
    return kOk;
}

// A field of a fixed form (VARCHAR sent unpadded carries its own length byte).
int Unpacker::fixed_field(RowView &row, Field &field) const
{
    const int t = field.type & SQLT_TYPEMASK;
    int64_t size;
    if (sq_iscollectiontype(t)) {
        if (row.left() < kCollectionHeader)
            return errnum::kRowLength;
        int32_t n = ldlong(row.pos);
        if (n < 0)
            return errnum::kRowLength;
        size = static_cast<int64_t>(kCollectionHeader) + n;
    } else if ((t == SQLT_VARCHAR || t == SQLT_NVARCHAR) && unpadded_varchar()) {
        if (row.left() < 1)
            return errnum::kRowLength;
        size = 1 + static_cast<unsigned char>(row.pos[0]);
    } else if (is_blob(t)) {
        size = kBlobField;
    } else {
        size = gettupsize(t, field.length);
    }
    // A description whose length leaves a field too small for its type is refused like a short row.
    if (size < least_field_size(t) || size > row.left())
        return errnum::kRowLength;
    // A VARCHAR's length byte never reaches past its own field.
    if (is_varchar(t) && static_cast<unsigned char>(row.pos[0]) > size - 1)
        return errnum::kRowLength;
    field.data = row.pos;
    field.size = static_cast<int32_t>(size);
    return kOk;
}

// A column of a user-defined kind read into a host variable that is not: the server sent it converted
// to the host's type, as the return types asked.
int Unpacker::converted_field(int column_type, int32_t column_length, const sqlvar_struct &item,
                              const sqlvar_struct *entry, RowView &row, Field &field) const
{
    const int host = item.sqltype & SQLT_TYPEMASK;
    if (entry != nullptr && entry->sqlitype != 1)
        return errnum::kTypeDiffers;
    int type = host <= SQLT_MAXTYPE ? host : rtosqltype(host);
    if (entry != nullptr && (entry->sqltype & SQLT_TYPEMASK) == SQLT_DECIMAL)
        type = SQLT_DECIMAL;
    if (sq_hostctype(host) == CTYPE_LOCATOR && entry != nullptr)
        type = entry->sqltype & SQLT_TYPEMASK;
    if (type < 0)
        return errnum::kTypeDiffers;
    int32_t hostlen = item.sqllen;
    if ((item.sqlflags & kReducedFlag) != 0 || (entry != nullptr && (entry->sqlflags & kReducedFlag) != 0))
        --hostlen;
    int32_t word = column_length;
    int32_t qualifier = 0;
    if (type == SQLT_DATETIME || type == SQLT_INTERVAL) {
        int16_t own = 0;
        std::memcpy(&own, item.sqldata, sizeof own);  // the qualifier leads dtime_t and intrvl_t
        qualifier = own;
    }
    int size = getfieldsize(0, column_type, type, column_length, hostlen, qualifier, &word);
    if (type == SQLT_DATETIME || type == SQLT_INTERVAL) {
        if (qualifier == 0)
            qualifier = word;
        if (word == 0)
            word = qualifier;
        if (qualifier != word)
            return errnum::kTypeDiffers;
        size = gettupsize(type, word);
    }
    field.type = type;
    field.length = word;
    if ((type == SQLT_VARCHAR || type == SQLT_NVARCHAR) && unpadded_varchar())
        return fixed_field(row, field);
    if (size < least_field_size(type) || size > row.left())
        return errnum::kRowLength;
    if (is_varchar(type) && static_cast<unsigned char>(row.pos[0]) > size - 1)
        return errnum::kRowLength;
    field.data = row.pos;
    field.size = size;
    return kOk;
}

int Unpacker::locate(const ColumnLayout &layout, FieldForm form, const sqlvar_struct &item,
                     const sqlvar_struct *entry, RowView &row, Field &field) const
{
    field = Field{layout.type, layout.length, nullptr, 0};
    switch (form) {
    case FieldForm::UserDefined:
    case FieldForm::LvarcharColumn:
        return udt_field(row, field);
    case FieldForm::Converted:
        return converted_field(layout.type, layout.length, item, entry, row, field);
    case FieldForm::LvarcharHost:
    case FieldForm::Fixed:
        break;
    }
    return fixed_field(row, field);
}

int Unpacker::column(const sqcoldesc &col, sqlvar_struct &item, const sqlvar_struct *entry, RowView &row)
{
#ifdef TSN_HOSTLANG_4GL
    return value_record_column(col, item, row);
#endif
    const ColumnLayout layout = layout_of(col);
    const int column_type = layout.type;
    if (!layout.distinct && item.sqldata != nullptr && (mode_ & SQ_UPD_NEXTROW) == 0) {
        if (const NaturalColumn *natural = natural_column_of(column_type, item.sqltype & SQLT_TYPEMASK)) {
            if (entry != nullptr && chkrtype_fetch(&item, entry, column_type, block_) != 0)
                return errnum::kTypeDiffers;
            return natural_column(*natural, column_type, layout.length, item, row);
        }
    }
    if (int r = prepare_item(item, is_blob(column_type)); r != kOk)
        return r;
    if (entry != nullptr && chkrtype_fetch(&item, entry, column_type, block_) != 0)
        return errnum::kTypeDiffers;

    const FieldForm form = field_form(layout, item.sqltype & SQLT_TYPEMASK, entry);
    if (form == FieldForm::UserDefined && !sq_isudttype(column_type) && entry->sqlitype != 1)
        return errnum::kTypeDiffers;
    Field field{};
    if (int r = locate(layout, form, item, entry, row, field); r != kOk)
        return r;
    int16_t ind = 0;
    int r = kOk;
    switch (form) {
    case FieldForm::UserDefined:
        r = ldudt2host(field.data, field.size, &item, &ind, block_);
        break;
    case FieldForm::LvarcharColumn:
        // An LVARCHAR column into another host: a CHAR value of its own length.
        r = lvarchar_column(field, item, ind);
        break;
    case FieldForm::Converted:
        r = deliver(field, item, ind);
        break;
    case FieldForm::LvarcharHost:
        r = lvarchar_as_chars(field, item, ind);
        break;
    case FieldForm::Fixed:
        if (is_blob(column_type))
            r = blob(field, item, ind);
        else if (sq_iscollectiontype(column_type))
            r = collection(field, item, ind);
        else
            r = deliver(field, item, ind);
        break;
    }
    if (r != kOk)
        return r;
    row.pos += field.size;
    if (is_blob(column_type) && (mode_ & SQ_UPD_ARRAY) != 0)
        return kOk;  // its indicator comes with the value, after all rows
    return indicator(item, ind);
}

#ifdef TSN_HOSTLANG_4GL
int Unpacker::value_record_column(const sqcoldesc &col, sqlvar_struct &item, RowView &row)
{
    auto *target = reinterpret_cast<val_t *>(item.sqldata);
    if (target == nullptr)
        return errnum::kNoStorage;
    const ColumnLayout layout = layout_of(col);
    // The language's runtime takes the field as the server sent it: its form is the column's alone, never
    // one a C host type would ask for (the language's own type numbers are not C host types).
    Field field{layout.type, layout.length, nullptr, 0};
    if (int r = sq_isudttype(layout.type) ? udt_field(row, field) : fixed_field(row, field); r != kOk)
        return r;
    int16_t ind = 0;
    set_toerrno(0);  // what the converter leaves there is its own outcome
    rowtodata(const_cast<char *>(field.data), field.type & SQLT_TYPEMASK, field.length, target, &ind);
    if (const int error = get_toerrno(); error != 0 && error != errnum::kTruncatedValue)
        return error;
    row.pos += field.size;
    return indicator(item, ind);
}
#endif

int Unpacker::blob(const Field &field, sqlvar_struct &item, int16_t &ind)
{
    if ((mode_ & SQ_UPD_ARRAY) != 0)
        return kOk;
    const int host = item.sqltype & SQLT_TYPEMASK;
    auto *descriptor = const_cast<char *>(field.data);
    if (sq_hostctype(host) == CTYPE_LOCATOR) {
        return _sqg_blob(descriptor, field.type, kBlobField, item.sqldata, &ind, block_, cursor_) == 0 ? kOk
                                                                                                      : kRecorded;
    }
    if (host == CTYPE_FILE) {
        return _sqg_fblob(descriptor, kBlobField, item.sqldata, 0, &ind, field.type, block_, cursor_) == 0 ? kOk
                                                                                                          : kRecorded;
    }
    return errnum::kBlobType;
}

int Unpacker::collection(const Field &field, sqlvar_struct &item, int16_t &ind) const
{
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    if (ctype != CTYPE_COLLECTION && ctype != CTYPE_ROW)
        return errnum::kTypeDiffers;
    if ((field.type == SQLT_ROW) != (ctype == CTYPE_ROW))
        return errnum::kCollectionDiffers;
    auto *value = reinterpret_cast<coll_t *>(item.sqldata);
    if (value == nullptr)
        return errnum::kNoStorage;
    int r = clvar::loadHostCollection(field.data, field.size, value, 1, long_names() ? 1 : 0);
    if (r != 0)
        return r;
    ind = (value->cl_flags & TSN_COLL_ISNULL) != 0 ? -1 : 0;
    return kOk;
}

int Unpacker::deliver(const Field &field, sqlvar_struct &item, int16_t &ind) const
{
    if (fast(field, item))
        return fast_copy(field, host_ctype(item.sqltype & SQLT_TYPEMASK), item, ind);
    return general(field, item, ind);
}

// The host type stores the column's value as it is.
bool Unpacker::fast(const Field &field, const sqlvar_struct &item) const
{
    const int h = item.sqltype & SQLT_TYPEMASK;
    const int k = field.type;
    const bool blank_strings = (block_->options & SQ_OPT_BLANKS_NOT_NULL) != 0;
    switch (k) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
        return h == CTYPE_CHAR || h == CTYPE_FIXCHAR || h == SQLT_CHAR || h == SQLT_NCHAR
               || (h == CTYPE_STRING && blank_strings);
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        return h == CTYPE_VARCHAR || h == SQLT_VARCHAR || h == SQLT_NVARCHAR || (h == CTYPE_STRING && blank_strings);
    case SQLT_SMALLINT:
        return h == CTYPE_SHORT || h == SQLT_SMALLINT;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
        return h == CTYPE_INT || h == CTYPE_LONG || h == CTYPE_DATE || h == k;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        return h == CTYPE_INT8 || h == k;
    case SQLT_SMALLFLOAT:
        return h == CTYPE_FLOAT || h == SQLT_SMALLFLOAT;
    case SQLT_FLOAT:
        return h == CTYPE_DOUBLE || h == SQLT_FLOAT;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
        return h == CTYPE_DECIMAL || h == CTYPE_MONEY || (h == k && item.sqllen == field.length);
    default:
        return false;
    }
}

int Unpacker::fast_copy(const Field &field, int ctype, sqlvar_struct &item, int16_t &ind) const
{
    char *out = item.sqldata;
    const char *in = field.data;
    auto put_null = [&] {
        rsetnull(ctype, out);
        ind = -1;
        return kOk;
    };
    switch (field.type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
        return chars(in, field.length, in[0] == '\0', false, field.length, item, ind);
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
        const int n = static_cast<unsigned char>(in[0]);
        const bool null = n == 1 && field.size > 1 && in[1] == '\0';
        const int max = unpadded_varchar() ? field.size - 1 : (field.length & 0xFF);
        return chars(in + 1, std::min(n, max), null, true, field.length & 0xFF, item, ind);
    }
    case SQLT_SMALLINT: {
        auto value = static_cast<int16_t>(ldint(in));
        if (value == INT16_MIN)
            return put_null();
        std::memcpy(out, &value, sizeof value);
        return kOk;
    }
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: {
        int32_t value = ldlong(in);
        if (value == INT32_MIN)
            return put_null();
        if (ctype == CTYPE_LONG) {
            int64_t wide = value;
            std::memcpy(out, &wide, sizeof wide);
        } else {
            std::memcpy(out, &value, sizeof value);
        }
        return kOk;
    }
    case SQLT_INT8:
    case SQLT_SERIAL8: {
        tsn_int8_t value{};
        ldint8(reinterpret_cast<const unsigned char *>(in), &value);
        std::memcpy(out, &value, sizeof value);
        ind = value.sign == INT8_SIGN_NULL ? -1 : 0;
        return kOk;
    }
    case SQLT_SMALLFLOAT: {
        int16_t null = 0;
        float value = network_ldfltnull(in, &null, network_floats() ? 1 : 0);
        if (null != 0)
            return put_null();
        std::memcpy(out, &value, sizeof value);
        return kOk;
    }
    case SQLT_FLOAT: {
        int16_t null = 0;
        double value = network_lddblnull(in, &null, network_floats() ? 1 : 0);
        if (null != 0)
            return put_null();
        std::memcpy(out, &value, sizeof value);
        return kOk;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
        dec_t value{};
        int r = lddecimal(reinterpret_cast<const unsigned char *>(in), field.size, &value);
        if (value.sign == DECPOSNULL) {
            ind = -1;
        } else if (r != 0) {
            return r;
        }
        std::memcpy(out, &value, sizeof value);
        return kOk;
    }
    default:
        return general(field, item, ind);
    }
}

// A character value into a character host variable: cut or padded to the host's capacity, terminated
// where the host has room for it.
int Unpacker::chars(const char *bytes, int32_t n, bool null, bool varchar, int32_t column_length,
                    sqlvar_struct &item, int16_t &ind) const
{
    const int ctype = host_ctype(item.sqltype & SQLT_TYPEMASK);
    const bool fixed = ctype == CTYPE_FIXCHAR;
    const int32_t hostlen = item.sqllen;
    char *out = item.sqldata;
    // Descriptor items and fixchar variables are filled to their length; other variables keep room for
    // the terminator. A descriptor buffer is never written past its length.
    const bool whole = fixed || (mode_ & SQ_UPD_DESCRIPTOR) != 0;
    const int32_t capacity = hostlen <= 0 ? column_length : (whole ? hostlen : hostlen - 1);
    auto terminate = [&](int32_t at) {
        if (!fixed && (hostlen <= 0 || at < hostlen))
            out[at] = '\0';
    };
    if (null) {
        ind = -1;
        if (hostlen != 0 || capacity > 0)
            out[0] = '\0';
        return kOk;
    }
    const bool trim = ctype == CTYPE_STRING;
    int32_t written;
    if (gl_cv_desc *cv = converter(); cv != nullptr) {
        written = gcv_tuple(bytes, n, out, capacity, varchar || trim ? '\0' : ' ', &ind);
        if (written < 0)
            return kRecorded;
        if (ind > 0 && !varchar)
            ind = cap_indicator(column_length);
    } else {
        written = std::min(n, std::max(capacity, 0));
        if (written > 0 && CPDBTOVAR == _sqplaincopy)
            std::memmove(out, bytes, static_cast<size_t>(written));
        else if (written > 0)
            CPDBTOVAR(bytes, out, written);
        if (n > capacity)
            ind = varchar ? cap_indicator(n) : cap_indicator(column_length);
        if (!varchar && !trim && written < capacity) {
            std::memset(out + written, ' ', static_cast<size_t>(capacity - written));
            written = capacity;
        }
    }
    if (trim) {
        while (written > 1 && out[written - 1] == ' ')
            --written;
    }
    terminate(written);
    return kOk;
}

int Unpacker::general(const Field &field, sqlvar_struct &item, int16_t &ind) const
{
    // The value reader may look a byte or two past a short field (the NULL form of a VARCHAR): it reads a
    // copy with zeros behind it, never the row itself.
    constexpr size_t kSlack = 8;
    char local[64];
    std::vector<char> heap;
    char *copy = local;
    const size_t needed = static_cast<size_t>(field.size) + kSlack;
    if (needed > sizeof local) {
        heap.resize(needed);
        copy = heap.data();
    }
    std::memcpy(copy, field.data, static_cast<size_t>(field.size));
    std::memset(copy + field.size, 0, kSlack);
    val_t value{};
    // A collection read into the value owns what it read; only a collection host could take that over,
    // and such a host is filled without this path.
    const int host = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    const bool ownsCollection = sq_iscollectiontype(field.type) && host != CTYPE_COLLECTION && host != CTYPE_ROW;
    struct CollectionRelease {
        val_t &value;
        bool owned;
        ~CollectionRelease()
        {
            if (owned)
                tsn_coll_free(&value.v_coll);
        }
    } release{value, ownsCollection};
    int r = rdataval(copy, field.type, field.length, &value);
    if (r != 0)
        return r;
    std::vector<char> converted;
    const bool character = field.type == SQLT_CHAR || field.type == SQLT_VARCHAR || field.type == SQLT_NCHAR
                           || field.type == SQLT_NVARCHAR;
    if (gl_cv_desc *cv = db_to_client(); cv != nullptr && character && value.v_ind >= 0 && value.v_len > 0) {
        converted.resize(static_cast<size_t>(gcv_lenonly(cv, value.v_len)) + 1);
        int16_t cut = 0;
        int n = gcv_tuple(value.v_data, value.v_len, converted.data(), static_cast<int32_t>(converted.size()) - 1,
                          '\0', &cut);
        if (n < 0)
            return kRecorded;
        value.v_data = converted.data();
        value.v_len = n;
    }
    r = _sqvalhost(&value, &item, &ind);
    if (r != 0 && r != errnum::kTruncatedValue)
        return r;
    return kOk;
}

// A built-in column into an lvarchar host: filled as a character host variable. A value record that the
// runtime owns grows to the column's display width first.
int Unpacker::lvarchar_as_chars(const Field &field, sqlvar_struct &item, int16_t &ind) const
{
    if ((item.sqlflags & SQLVAR_LVARPTR) == 0) {
        sqlvar_struct as_char = item;
        as_char.sqltype = CTYPE_CHAR;
        return deliver(field, as_char, ind);
    }
    auto *var = reinterpret_cast<tsn_var_t *>(item.sqldata);
    if ((var->flags & TSN_VAR_OWNED) != 0) {
        // The display width of the column's type, or of its text; a type without one gets a width
        // that holds any number's text.
        constexpr int kNoWidth = 64;
        int width = rtypwidth(field.type, field.length);
        if (width <= 0)
            width = kNoWidth;
        width = std::max(width, field.size) + 1;
        if (var->data == nullptr || var->size < width) {
            auto *grown = static_cast<char *>(std::realloc(var->data, static_cast<size_t>(width)));
            if (grown == nullptr)
                return errnum::kNoMemory;
            var->data = grown;
            var->size = width;
        }
    }
    if (var->data == nullptr || var->size <= 0)
        return errnum::kNoStorage;
    sqlvar_struct as_char = item;
    as_char.sqltype = CTYPE_CHAR;
    as_char.sqldata = var->data;
    as_char.sqllen = var->size;
    int r = deliver(field, as_char, ind);
    if (r != kOk)
        return r;
    if (ind == -1) {
        var->flags = static_cast<int16_t>(var->flags | TSN_VAR_NULL);
        var->length = 0;
    } else {
        var->flags = static_cast<int16_t>(var->flags & ~TSN_VAR_NULL);
        var->length = static_cast<int32_t>(strnlen(var->data, static_cast<size_t>(var->size)));
    }
    return kOk;
}

// An LVARCHAR column into a host that is not of a user-defined kind: a CHAR value of its own length,
// NULL by its flag byte.
int Unpacker::lvarchar_column(const Field &field, sqlvar_struct &item, int16_t &ind) const
{
    const int32_t n = field.size - kUdtHeader;
    const bool null = (field.data[0] & 0x1) != 0;
    const int h = item.sqltype & SQLT_TYPEMASK;
    const bool character = h == CTYPE_CHAR || h == CTYPE_FIXCHAR || h == SQLT_CHAR || h == SQLT_NCHAR
                           || (h == CTYPE_STRING && (block_->options & SQ_OPT_BLANKS_NOT_NULL) != 0);
    if (character)
        return chars(field.data + kUdtHeader, n, null, false, n, item, ind);
    if (null) {
        rsetnull(sq_hostctype(h), item.sqldata);
        ind = -1;
        return kOk;
    }
    // An empty value is not NULL, but a CHAR value read from no bytes would be: a text host gets the
    // empty string itself.
    if (n == 0 && (h == CTYPE_VARCHAR || h == CTYPE_STRING || h == SQLT_VARCHAR || h == SQLT_NVARCHAR)
        && item.sqldata != nullptr && item.sqllen > 0) {
        item.sqldata[0] = '\0';
        return kOk;
    }
    // The value reader looks at the first byte even of an empty value: it gets a copy with one more.
    std::vector<char> copy(field.data + kUdtHeader, field.data + kUdtHeader + n);
    copy.push_back('\0');
    Field text{SQLT_CHAR, n, copy.data(), n};
    return general(text, item, ind);
}

int Unpacker::indicator(sqlvar_struct &item, int16_t ind) const
{
    if (ind > 0)
        warn_truncated(block_);
    if (item.sqlind != nullptr) {
        *item.sqlind = ind;
        return kOk;
    }
    if (item.sqlidata != nullptr)
        return _sqindhost(ind, item.sqlitype, item.sqlidata, item.sqlilen);
    if (ind == -1 && (mode_ & SQ_UPD_NEEDIND) != 0)
        return errnum::kNoIndicator;
    return kOk;
}

// How chars fills a char or fixchar host with a CHAR value of column_length bytes when nothing converts
// the value (the same rules, worked out once).
CharsCopy chars_copy_of(int ctype, int32_t hostlen, int32_t column_length, int mode)
{
    const bool fixed = ctype == CTYPE_FIXCHAR;
    const bool whole = fixed || (mode & SQ_UPD_DESCRIPTOR) != 0;
    const int32_t capacity = hostlen <= 0 ? column_length : (whole ? hostlen : hostlen - 1);
    CharsCopy c{};
    c.copied = std::min(column_length, std::max(capacity, 0));
    c.padded = c.copied < capacity ? capacity - c.copied : 0;
    c.truncated = column_length > capacity ? cap_indicator(column_length) : 0;
    const int32_t end = c.copied + c.padded;
    c.terminated = !fixed && (hostlen <= 0 || end < hostlen);
    c.terminator_at = c.terminated ? end : -1;
    c.null_empties = hostlen != 0 || capacity > 0;
    return c;
}

// The bytes rsetnull writes into a short (TwoBytes) or an int or day number (FourBytes) host, for the
// plan's stores of a NULL: false when it writes any other bytes than the host's.
bool null_form_of(int ctype, PlanKind kind, char (&form)[4])
{
    const size_t width = kind == PlanKind::TwoBytes ? 2 : 4;
    char over_zeros[8] = {};
    char over_ones[8];
    std::memset(over_ones, 0xFF, sizeof over_ones);
    rsetnull(ctype, over_zeros);
    rsetnull(ctype, over_ones);
    for (size_t i = width; i < sizeof over_zeros; ++i) {
        if (over_zeros[i] != 0 || over_ones[i] != static_cast<char>(0xFF))
            return false;
    }
    if (std::memcmp(over_zeros, over_ones, width) != 0)
        return false;
    std::memset(form, 0, sizeof form);
    std::memcpy(form, over_zeros, width);
    return true;
}

// Works out the plan of the columns and host variables. A plan that cannot be used still records what it
// was made for, so that the next row of the same cursor goes the general way without being planned again.
void make_plan(UnpackPlan &plan, const sqcoldesc *columns, int n, const sqlvar_struct *items, bool floats, int mode)
{
    plan.steps.clear();
    plan.columns = columns;
    plan.serial = n > 0 ? columns[0].serial : 0;
    plan.items = items;
    plan.network_floats = floats;
    plan.mode = mode;
    plan.made = true;
    plan.usable = true;
    plan.has_chars = false;
    int64_t offset = 0;
    for (int i = 0; i < n; ++i) {
        const sqcoldesc &col = columns[i];
        const sqlvar_struct &item = items[i];
        const ColumnLayout layout = layout_of(col);
        const int ctype = host_ctype(item.sqltype & SQLT_TYPEMASK);
        PlanKind kind = PlanKind::Other;
        if (layout.type == SQLT_CHAR || layout.type == SQLT_NCHAR)
            kind = PlanKind::Chars;
        else if (layout.length == 4 && (ctype == CTYPE_INT || ctype == CTYPE_DATE))
            kind = PlanKind::FourBytes;
        else if (layout.type == SQLT_SMALLINT && layout.length == 2 && ctype == CTYPE_SHORT)
            kind = PlanKind::TwoBytes;
        else if (layout.type == SQLT_DECIMAL || layout.type == SQLT_MONEY)
            kind = PlanKind::Decimal;
        const int host = item.sqltype & SQLT_TYPEMASK;
        const NaturalColumn *natural = layout.distinct ? nullptr : natural_column_of(layout.type, host);
        const int64_t size = natural != nullptr ? natural_field_size(*natural, layout.type, layout.length) : 0;
        if (natural == nullptr || size < natural->least || offset + size > INT32_MAX)
            plan.usable = false;
        PlanStep step{};
        step.coltype = col.coltype;
        step.colflags = col.flags;
        step.collength_key = col.length;
        step.hosttype = item.sqltype;
        step.hostlen = item.sqllen;
        step.host_key = type_and_length(item);
        step.type = layout.type;
        step.collength = layout.length;
        step.offset = static_cast<int32_t>(offset);
        step.size = static_cast<int32_t>(size);
        step.ctype = ctype;
        step.kind = kind;
        if (kind == PlanKind::Decimal && size >= kShortDecimalLeast && size <= kShortDecimalMost)
            step.kind = PlanKind::ShortDecimal;
        if (kind == PlanKind::Chars && (ctype == CTYPE_CHAR || ctype == CTYPE_FIXCHAR)) {
            step.chars_copy = chars_copy_of(ctype, item.sqllen, layout.length, mode);
            const bool short_copy = step.chars_copy.copied <= sqplan::kShortCharsMost
                                    && step.chars_copy.padded <= sqplan::kShortCharsMost;
            step.kind = short_copy ? PlanKind::ShortChars : PlanKind::PlainChars;
        }
        if ((kind == PlanKind::TwoBytes || kind == PlanKind::FourBytes) && !null_form_of(ctype, kind, step.null_form))
            step.kind = PlanKind::Other;
        plan.has_chars = plan.has_chars || kind == PlanKind::Chars;
        plan.steps.push_back(step);
        if (plan.usable)
            offset += size;
    }
    plan.row_bytes = offset;
    plan.count = n;
}

// The plan of the thread once thread_plan has made its record: read where a row is delivered alone, as
// one load instead of the first-use check of a per-thread object with a constructor.
constinit thread_local UnpackPlan *t_plan = nullptr;

// The plan for these columns and item records, kept per thread and made again when they change, its
// items' types and lengths left to planned_row; nullptr when some column needs the general way.
UnpackPlan &thread_plan()
{
    thread_local UnpackPlan plan;
    t_plan = &plan;
    return plan;
}

const UnpackPlan *plan_for(UnpackPlan &plan, const sqcoldesc *columns, int n, const sqlvar_struct *items, bool floats,
                          int mode)
{
    if (!plan.holds_for(columns, n, items, floats, mode) || (!plan.usable && !plan.hosts_match(items)))
        make_plan(plan, columns, n, items, floats, mode);
    else
        plan.serial = columns[0].serial;  // a new description of the same columns (a cursor opened again)
    return plan.usable ? &plan : nullptr;
}

// The plan made anew for items that planned_row found changed.
const UnpackPlan *plan_again(UnpackPlan &plan, const sqcoldesc *columns, int n, const sqlvar_struct *items, bool floats,
                            int mode)
{
    make_plan(plan, columns, n, items, floats, mode);
    return plan.usable ? &plan : nullptr;
}

// Bytes of the row at the buffer position: the row size, or its entry in the row table.
int64_t row_length(const sqcursor *cursor)
{
    if (cursor->var_col_count == 0)
        return cursor->row_size;
    const int32_t *info = cursor->_SQCcl_tupleinfo;
    if (info == nullptr)
        return -1;
    int32_t index = info[SQ_TUPINFO_INDEX];
    if (index < 0 || index > info[SQ_TUPINFO_CAPACITY])
        return -1;
    return info[SQ_TUPINFO_ROWS + index];
}

// The row at the buffer position, when the buffer holds all of it.
bool row_in_buffer(const sqcursor *cursor, RowView &row)
{
    const int64_t length = row_length(cursor);
    const char *start = cursor->buf_pos;
    const char *buffer = cursor->buf_start;
    if (start == nullptr || buffer == nullptr || length < 0 || start < buffer
        || length > buffer + cursor->buffer_size - start)
        return false;
    row = RowView{start, start + length};
    return true;
}

}  // namespace

extern "C" void _iqupdtargs(sqcursor *cursor, int count, struct sqlvar_struct *items, struct sqlda *outlist, int mode,
                            sqlitcb *block)
{
    if (outlist != nullptr) {
        count = outlist->sqld;
        items = outlist->sqlvar;
    }
    if (items == nullptr)
        count = 0;
    const int ncols = cursor->ncols;
    const bool count_differs = count != ncols;
    if (count_differs && (mode & SQ_UPD_COUNTSEEN) == 0) {
        sqlca_s *ca = block->sqlca_ptr;
        ca->sqlwarn.sqlwarn0 = 'W';
        ca->sqlwarn.sqlwarn3 = 'W';
        _sqfeWARN(3);
    }
    RowView row{};
    if (!row_in_buffer(cursor, row)) {
        _iqseterr(errnum::kRowLength);
        return;
    }
    Unpacker unpacker(cursor, mode, block);
    const int n = cursor->col_desc != nullptr ? std::min(count, ncols) : 0;
    const bool rettypes = cursor->_SQCrettype != nullptr && cursor->nrettype > 0;
    int r = kStalePlan;
    if (!kValueRecords && !rettypes && (mode & SQ_UPD_NEXTROW) == 0 && n > 0) {
        UnpackPlan &kept = thread_plan();
        const UnpackPlan *plan = plan_for(kept, cursor->col_desc, n, items, unpacker.network_floats(), mode);
        if (plan != nullptr && plan->row_bytes <= row.left()) {
            r = unpacker.planned_general(*plan, items, row);
            if (r == kStalePlan) {
                plan = plan_again(kept, cursor->col_desc, n, items, unpacker.network_floats(), mode);
                r = plan != nullptr && plan->row_bytes <= row.left() ? unpacker.planned_general(*plan, items, row)
                                                                     : kStalePlan;
            }
        }
    }
    if (r == kStalePlan) {
        r = kOk;
        for (int i = 0; i < n && r == kOk; ++i) {
            const sqlvar_struct *entry = rettypes && i < cursor->nrettype ? &cursor->_SQCrettype[i] : nullptr;
            r = unpacker.column(cursor->col_desc[i], items[i], entry, row);
        }
    }
    if (r == kRecorded)
        return;
    if (r != kOk) {
        _iqseterr(r);
        return;
    }
    const connp *conn = block->current_conn;
    if (count_differs && conn != nullptr && conn->db_ansi != 0 && *block->sqlcode_ptr >= 0)
        _iqseterr(errnum::kCountDiffers);
}

namespace {

// A row whose delivery the caller has found to record nothing before its columns, with its plan holding:
// delivered alone, or 0 with nothing recorded.
[[gnu::always_inline]] inline int deliver_alone(const UnpackPlan &plan, sqcursor *cursor, sqlvar_struct *items,
                                                int mode, sqlitcb *block, const RowView &row)
{
    const Unpacker unpacker(cursor, mode, block);
    return unpacker.planned_row<true>(plan, items, row) == kOk ? 1 : 0;
}

}  // namespace

extern "C" TSN_ROUND_TRIP int _sqdeliver_planned(sqcursor *cursor, int count, struct sqlvar_struct *items, int mode,
                                                 sqlitcb *block)
{
    // The conditions under which _iqupdtargs records nothing before its columns and takes its plan as
    // it stands: as many items as columns, no return types, the row within the buffer, the plan made for
    // these columns and items and usable for this row. A thread that never made a plan has none to use.
    UnpackPlan *const plan = t_plan;
    if (kValueRecords || plan == nullptr || !plan->usable || items == nullptr || count <= 0
        || count != cursor->ncols || cursor->col_desc == nullptr
        || (cursor->_SQCrettype != nullptr && cursor->nrettype > 0))
        return 0;
    RowView row{};
    if (!row_in_buffer(cursor, row) || plan->row_bytes > row.left())
        return 0;
    const connp *conn = block->current_conn;
    const bool floats = conn != nullptr && (conn->capabilities[1] & kCap1NetworkFloat) != 0;
    if (!plan->holds_for(cursor->col_desc, count, items, floats, mode))
        return 0;
    plan->serial = cursor->col_desc[0].serial;  // as plan_for keeps it
    return deliver_alone(*plan, cursor, items, mode, block, row);
}

const UnpackPlan *sqplan::plan_for_rows_left(const sqcursor *cursor)
{
    // The first row delivered showed that the plan's bytes lie within a row of the record's row size.
    const UnpackPlan *const plan = t_plan;
    const char *const start = cursor->buf_pos;
    if (kValueRecords || plan == nullptr || !plan->usable || cursor->var_col_count != 0 || start == nullptr
        || cursor->row_count <= 0 || start < cursor->buf_start)
        return nullptr;
    const int64_t rows_left = int64_t{cursor->row_count} * cursor->row_size;
    return rows_left <= cursor->buf_start + cursor->buffer_size - start ? plan : nullptr;
}

int sqplan::deliver_alone_call_free(const UnpackPlan &plan, sqlvar_struct *items, const char *pos, bool need_indicator)
{
    struct NoCalls {};  // the call-free pass hands the kinds that need one back instead
    return planned_row<Pass::AloneCallFree>(plan, items, pos, true, need_indicator, NoCalls{});
}

int sqplan::deliver_alone_with_calls(const UnpackPlan &plan, sqlvar_struct *items, const char *pos,
                                     bool need_indicator, const GeneralSteps &general)
{
    return planned_row<Pass::Alone>(plan, items, pos, true, need_indicator, general);
}

int sqplan::GeneralSteps::chars_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const
{
    return Unpacker(cursor, mode, block).chars_step(in, step, item, ind);
}

int sqplan::GeneralSteps::other_step(const char *in, const PlanStep &step, sqlvar_struct &item, int16_t &ind) const
{
    return Unpacker(cursor, mode, block).other_step(in, step, item, ind);
}

extern "C" int64_t _sqfieldsize(sqcursor *cursor, int column, const struct sqlvar_struct *item, const char *p,
                                int64_t left, sqlitcb *block)
{
    if (cursor == nullptr || cursor->col_desc == nullptr || column < 0 || column >= cursor->ncols || item == nullptr
        || p == nullptr || left < 0)
        return -1;
    const sqlvar_struct *entry =
        cursor->_SQCrettype != nullptr && column < cursor->nrettype ? &cursor->_SQCrettype[column] : nullptr;
    const ColumnLayout layout = layout_of(cursor->col_desc[column]);
    RowView row{p, p + left};
    Field field{};
    const Unpacker unpacker(cursor, 0, block);
    if (unpacker.locate(layout, field_form(layout, item->sqltype & SQLT_TYPEMASK, entry), *item, entry, row, field)
        != kOk)
        return -1;
    return field.size;
}
