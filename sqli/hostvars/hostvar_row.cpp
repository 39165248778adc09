// Host variables and value records into the fields of a row image (the rows of an insert cursor), and
// the size rule of row-image fields.

#include <algorithm>
#include <cstring>

#include "decimal.h"
#include "errnums.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/control/gentcb.h"
#include "int8.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqlvarlen.h"

namespace {

// Byte limits for host text stored in an LVARCHAR column. A capability bit of the current
// connection selects the wide one; without that bit, or without a connection, the narrow one
// applies.
constexpr int32_t kLvarcharWide = 32739;
constexpr int32_t kLvarcharNarrow = 2048;

// The high byte of the word counts digits and the low byte is the scale. Digits are stored in
// pairs, and an odd scale can cost an extra byte: 0x0A02 gives (0 + 10 + 3) / 2 = 6 bytes, 0x0A01
// gives (1 + 10 + 3) / 2 = 7.
int packedSize(int word) { return ((word & 1) + ((word >> 8) & 0xFF) + 3) / 2; }

bool isOrdinary(int t) { return !((t >= 19 && t <= 23) || t == 40 || t == 41 || t == 43 || t == 45); }

// False without a current connection. The flag shortens a NULL VARCHAR in storeSameType and makes
// rvaltuple size VARCHAR fields by the value, so both routes have to consult it.
bool padsVarchar(const sqlitcb* block) {
  return block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
}

// The NULL rule of a host variable.
bool hostIsNull(sqlvar_struct* var, int ctype) {
  int16_t converted = 0;
  const int16_t* ind = var->sqlind;
  if (ind == nullptr && var->sqlidata != nullptr && var->sqlilen > 0) {
    _sqhostind(var->sqlitype, var->sqlidata, var->sqlilen, &converted);
    ind = &converted;
  }
  if (ind != nullptr && *ind < 0) return true;
  if (ind != nullptr && *ind > 0) return false;
  // With a zero indicator an empty character value stays an empty string; without any indicator
  // the same value falls through to risnull, which may take it for NULL.
  if (ind != nullptr && sq_ischarhost(ctype)) return false;
  return var->sqldata == nullptr || risnull(ctype, var->sqldata) != 0;
}

// Reads 2 bytes for short, 8 for long and 4 for any other type. The copies through memcpy put no
// alignment demand on the application's buffer.
int64_t hostInteger(int ctype, const char* data) {
  if (ctype == CTYPE_SHORT) {
    int16_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  if (ctype == CTYPE_LONG) {
    int64_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  int32_t v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// A fixchar counts in full, trailing blanks included, because it has no terminator. For the others
// the declared size bounds the scan, so an unterminated buffer is not overrun; string, or a size
// of 0, relies on the terminator.
int32_t hostTextLength(int ctype, const char* data, int32_t declared) {
  if (ctype == CTYPE_FIXCHAR) return std::max<int32_t>(declared, 0);
  if (declared > 0 && ctype != CTYPE_STRING) return static_cast<int32_t>(strnlen(data, static_cast<size_t>(declared)));
  return static_cast<int32_t>(std::strlen(data));
}

// The fast path of a host variable whose SQL type is the column's: 0, or an error number.
int storeSameType(sqlvar_struct* var, int ctype, bool isNull, char* dest, int coltype, int collen,
                  sqlitcb* block) {
  // Results have three meanings: 0 is stored, a negative number is the error, and 1 tells
  // _sqcvardata to take the value-record route instead.
  const char* data = var->sqldata;
  int base = coltype & 0xFF;
  switch (base) {
    case SQLT_CHAR:
    case SQLT_NCHAR: {
      if (isNull) {
        std::memset(dest, ' ', static_cast<size_t>(collen));
        // A zero first byte followed by blanks marks NULL. An empty but present string becomes all
        // blanks, so the two stay distinct.
        if (collen > 0) dest[0] = '\0';
        return 0;
      }
      int fitted = 0;
      if (truncchar(data, hostTextLength(ctype, data, var->sqllen), collen, &fitted, block) != 0) {
        // truncchar has already recorded its error, so the SQLCODE it set is handed on.
        return *block->sqlcode_ptr;
      }
      std::memcpy(dest, data, static_cast<size_t>(fitted));
      std::memset(dest + fitted, ' ', static_cast<size_t>(collen - fitted));
      return 0;
    }
    case SQLT_SMALLINT:
      // The lowest value of the integer type is the stored NULL, here and in the 4-byte case
      // below.
      stint(isNull ? -32768 : static_cast<int16_t>(hostInteger(ctype, data)), dest);
      return 0;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      stlong(isNull ? INT32_MIN : static_cast<int32_t>(hostInteger(ctype, data)), dest);
      return 0;
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
      double value = 0;
      if (!isNull) {
        if (ctype == CTYPE_FLOAT) {
          float f;
          std::memcpy(&f, data, sizeof f);
          value = f;
        } else {
          std::memcpy(&value, data, sizeof value);
        }
      }
      // The capability bit of the connection picks the float format written; without a connection
      // it is format 0. NULL travels as a separate argument, so the 0 left in value is not taken
      // for data.
      int format = block->current_conn != nullptr && CONN_CAP(block->current_conn, 1, 0x10) ? 1 : 0;
      if (base == SQLT_FLOAT) {
        network_stdblnull(value, dest, isNull, format);
      } else {
        network_stfltnull(value, dest, isNull, format);
      }
      return 0;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
      dec_t value{};
      if (isNull) {
        value.sign = -1;
      } else {
        std::memcpy(&value, data, sizeof value);
        // The digit count is checked before chkprec and decstore work on the digits. A bad count
        // is refused here, whereas the wire encoding's putDecimal turns it into NULL.
        if (value.ndigits < 0 || value.ndigits > DECSIZE) return errnum::kUnsupportedHost;
        if (chkprec(&value, collen) != 0) return errnum::kPrecision;
      }
      return decstore(&value, reinterpret_cast<unsigned char*>(dest), packedSize(collen));
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      // Only the low byte of the column length is the maximum size, so at most 255 bytes follow
      // the length byte.
      int maxlen = collen & 0xFF;
      if (isNull) {
        // NULL is length 1 with a zero byte as content, while an empty string has length 0.
        // Without the padding flag the zeros fill the whole maximum: VARCHAR(20) gets the length
        // byte and 20 zeros, otherwise just one zero.
        dest[0] = 1;
        int zeros = padsVarchar(block) ? 1 : maxlen;
        std::memset(dest + 1, 0, static_cast<size_t>(std::max(zeros, 1)));
        return 0;
      }
      int fitted = 0;
      if (truncchar(data, hostTextLength(ctype, data, var->sqllen), maxlen, &fitted, block) != 0) {
        return *block->sqlcode_ptr;
      }
      dest[0] = static_cast<char>(fitted);
      std::memcpy(dest + 1, data, static_cast<size_t>(fitted));
      return 0;
    }
    case SQLT_INT8:
    case SQLT_SERIAL8: {
      tsn_int8_t value{};
      if (isNull) {
        rsetnull(SQLT_INT8, reinterpret_cast<char*>(&value));
      } else if (ctype == CTYPE_INT8) {
        std::memcpy(&value, data, sizeof value);
      } else {
        tsn_int8cvlong(static_cast<int32_t>(hostInteger(ctype, data)), &value);
      }
      stint8(&value, reinterpret_cast<unsigned char*>(dest));
      return 0;
    }
    case SQLT_UDTFIXED:
      studt(dest, data, isNull ? 0 : var->sqllen, isNull);
      return 0;
    case SQLT_LVARCHAR: {
      if (ctype == CTYPE_LVARCHARPTR) {
        // The data is a record that holds its own pointer, length and NULL flag, so a value can be
        // NULL here even when the indicator rule says it is present.
        const auto* record = reinterpret_cast<const tsn_var_t*>(data);
        bool none = isNull || record == nullptr || (record->flags & TSN_VAR_NULL);
        studt(dest, none ? nullptr : record->data, none ? 0 : record->length, none);
        return 0;
      }
      int32_t limit = block->current_conn != nullptr && CONN_CAP(block->current_conn, 4, 0x04) ? kLvarcharWide
                                                                                               : kLvarcharNarrow;
      // Text over the limit is cut to it; truncchar and its ANSI refusal play no part for this
      // column type.
      int32_t n = isNull ? 0 : std::min(hostTextLength(ctype, data, var->sqllen), limit);
      studt(dest, data, n, isNull);
      return 0;
    }
    case SQLT_UDTVAR: {
      const auto* record = reinterpret_cast<const tsn_var_t*>(data);
      bool none = isNull || record == nullptr || (record->flags & TSN_VAR_NULL);
      studt(dest, none ? nullptr : record->data, none ? 0 : record->length, none);
      return 0;
    }
    case SQLT_BOOLEAN:
      studt(dest, data, isNull ? 0 : 1, isNull);
      return 0;
    default:
      return 1;  // no fast path: convert through a value record
  }
}

}  // namespace

// The return value is the space in the row, while *outlen is the length word, and the two can
// differ: a DECIMAL returns packed bytes but reports its precision word. For a type the switch
// doesn't know, *outlen is left alone unless the column matched, so callers preset it.
extern "C" int getfieldsize(int colmatch, int coltype, int valtype, int collen, int vallen, int valqual,
                            int* outlen) {
  int k = coltype & 0xFF;
  int v = valtype & 0xFF;
  if (colmatch && k == v) {
    *outlen = collen;
    if (k == SQLT_DECIMAL || k == SQLT_MONEY) return packedSize(collen);
    // For these types a matching column doesn't settle the size; the switch below takes it from
    // the value or its qualifier. Types absent from the switch then return 0 with *outlen still
    // the column length.
    bool continues = k == SQLT_CHAR || k == SQLT_DATETIME || (k >= 13 && k <= 16) || (k >= 19 && k <= 23);
    if (!continues) return collen;
  }
  switch (v) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      *outlen = vallen;
      return vallen;
    case SQLT_SMALLINT:
      *outlen = 2;
      return 2;
    case SQLT_INTEGER:
    case SQLT_SMALLFLOAT:
    case SQLT_SERIAL:
    case SQLT_DATE:
      *outlen = 4;
      return 4;
    case SQLT_FLOAT:
      *outlen = 8;
      return 8;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      *outlen = 8447;  // precision 32, floating scale
      return 18;
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      *outlen = valqual;
      return packedSize(valqual);
    case SQLT_BYTE:
    case SQLT_TEXT:
      *outlen = 56;
      return 56;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      *outlen = std::min(vallen, 255);
      // One byte more for the length prefix: a 300-byte value is limited to 255 and takes 256.
      return *outlen + 1;
    case SQLT_INT8:
    case SQLT_SERIAL8:
      *outlen = 10;
      return 10;
    default:
      return 0;
  }
}

extern "C" int rvaltuple(val_t* val, char* dst, int coltype, int collen, int colmatch, int matchtype, int qual,
                         int hostlen, sqlitcb* block) {
  int k = coltype & 0xFF;
  int v = val->v_type & 0xFF;
  int notNull = coltype & SQLT_NONULL;
  bool character = v == SQLT_CHAR || v == SQLT_VARCHAR || v == SQLT_NCHAR || v == SQLT_NVARCHAR;
  // Character values are measured by the host variable's declared length, not by the length in the
  // record.
  int32_t valueLength = character ? hostlen : val->v_len;
  if (character) val->v_flags |= TSN_VAL_NULPAD;
  // Stores the value under its own type instead of the column's, keeping the column's NOT NULL
  // bit. The length starts as the column's because getfieldsize may leave it unset.
  auto ownType = [&]() {
    int length = collen;
    getfieldsize(colmatch, k, v, collen, valueLength, qual, &length);
    return rvaldata(val, dst, v | notNull, length);
  };
  int result;
  if (isOrdinary(k) && isOrdinary(v)) {
    if ((k == SQLT_VARCHAR || k == SQLT_NVARCHAR) && padsVarchar(block)) {
      int length = collen;
      // The column type is passed as the value type too, so the VARCHAR rule applies whatever the
      // value is. A host length of 5 for VARCHAR(20) gives 5, and a NULL gives 1, matching the
      // one-byte NULL form of the fast path.
      getfieldsize(colmatch, k, k, collen, val->v_ind < 0 ? 1 : valueLength, qual, &length);
      result = rvaldata(val, dst, coltype, length);
    } else {
      result = rvaldata(val, dst, coltype, collen);
    }
  } else if (k == SQLT_LVARCHAR) {
    // This test has to precede the next one, which would store a plain character or number under
    // its own type; here those are converted to the column's LVARCHAR.
    result = (v > 18 && v != 42) ? ownType() : rvaldata(val, dst, coltype, collen);
  } else if (!isOrdinary(k) && v != k) {
    result = ownType();
  } else if (isOrdinary(k) && (v == SQLT_UDTVAR || v == SQLT_UDTFIXED || v == SQLT_BOOLEAN)) {
    result = ownType();
  } else {
    result = rvaldata(val, dst, coltype, collen);
  }
  if (result != 0) set_toerrno(result);
  return result;
}

// Two routes lead into the row: an item whose SQL type equals the column's is stored directly, and
// anything else is converted through a value record. An int item for an INTEGER column goes
// direct; for a SMALLINT column it goes through the record.
extern "C" int _sqcvardata(sqcursor* record, sqlvar_struct* var, char* dest, int coltype, int collen, int colmatch,
                           int matchtype, int qual, sqlitcb* block) {
  int host = var->sqltype & 0xFF;
  int error = 0;
  if (host >= 52 && host <= 199 && (host < CTYPE_FIRST || host > CTYPE_LAST)) {
    error = errnum::kUnsupportedHost;
  } else {
    int ctype = host <= SQLT_MAXTYPE ? rtoctype(host) : host;
    int sqltype = host <= SQLT_MAXTYPE ? host : sqlstype[host - CTYPE_FIRST];
    if (host == CTYPE_INT) sqltype = SQLT_INTEGER;
    if (sqltype == (coltype & 0xFF)) {
      bool isNull = hostIsNull(var, ctype);
      int fast = storeSameType(var, ctype, isNull, dest, coltype, collen, block);
      if (fast <= 0) error = fast;
      // No column code, being masked to 0 to 255, equals -1, so this forces the general route
      // below.
      if (fast == 1) sqltype = -1;
    }
    if (sqltype != (coltype & 0xFF)) {
      val_t value{};
      error = _sqhostval(var, &value);
      if (error == 0) error = rvaltuple(&value, dest, coltype, collen, colmatch, matchtype, qual, var->sqllen, block);
      // A bare -1, as _sqhostval gives for a host type it can't handle, isn't an error number and
      // is replaced by one.
      if (error == -1) error = errnum::kUnsupportedHost;
    }
  }
  if (error == 0) return 0;
  // A statement record would take the error for the insert cursor; without one it goes to sqlca.
  if (*block->sqlcode_ptr == 0) _iqseterr(error);
  return -1;
}
