// Value encoding on the wire: one input value from a host variable or a value record.

#include "sqli/hostvars/valueenc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal.h"
#include "errnums.h"
#include "int8.h"
#include "collection.h"
#include "locator.h"
#include "oslib/control/codeplace.h"
#include "oslib/storedforms/byteorder.h"
#include "sqlcoll.h"
#include "sqli/hostvars/hostlang.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/reqbuild.h"

namespace {

using sqreq::Conversion;

constexpr int32_t kCharCap = 32767;
constexpr int32_t kShortLengthMax = 65535;
// The precision word of a 4-byte integer value (INTEGER, SERIAL, DATE).
constexpr int kIntegerPrecision = 0x0A00;

// The program's locator marks a value whose server descriptor carried the blob flag.
bool locatorMarked(const void* locator) {
  return (static_cast<const loc_t*>(locator)->open_flags & LOC_DESCFLAG) != 0;
}

bool isExtended(int sqltype, int typeword) { return (sqltype > 18 && sqltype != 42) || (typeword & 0x800) != 0; }

bool isCharType(int t) { return t == SQLT_CHAR || t == SQLT_VARCHAR || t == SQLT_NCHAR || t == SQLT_NVARCHAR; }

// The zero blob descriptor sent in place of a BYTE or TEXT value; its word at byte 38 is 16 when the
// server marked the locator's value.
void putBlobDescriptor(bool marked, currpipe* pipe) {
  std::array<unsigned char, TBLOB_SIZE> bytes{};
  if (marked) stint(16, bytes.data() + 38);
  _iputbuf(bytes.data(), TBLOB_SIZE, pipe);
}

void putLongString(const char* data, int32_t n, currpipe* pipe) {
  _iputlong(n, pipe);
  if (n > 0 && data != nullptr) _iputpbuf(data, n, pipe);
}

// A DECIMAL whose digit count is out of range is sent, and left in the program's variable, as NULL.
void putDecimal(dec_t* value, currpipe* pipe) {
  if (value->ndigits < 0 || value->ndigits > DECSIZE) {
    value->sign = -1;
    value->ndigits = 0;
  }
  _iputdecimal(value, pipe);
}

// Writes a text of n bytes (already converted) in the 16-bit string form, cutting it to the field's
// range and the CHAR limit. Returns the error to record (0 none).
int putShortText(const char* data, int32_t n, bool charCap, sqlitcb* block, currpipe* pipe) {
  int error = 0;
  if (charCap && n > kCharCap) {
    n = kCharCap;
    if (sqreq::ansiDatabase(block)) error = errnum::kColumnValueTooLong;
  }
  if (n > kShortLengthMax) {
    // The length field cannot announce more; never announce what is not sent.
    n = kShortLengthMax;
    error = errnum::kColumnValueTooLong;
  }
  _iputlbuf(data, n, pipe);
  return error;
}

void recordError(int error) {
  // -1 means the failure is already recorded (translation tables could not be loaded).
  if (error != 0 && error != -1) _iqseterr(error);
}

int64_t hostInteger(int ctype, const char* data) {
  switch (ctype) {
    case CTYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    case CTYPE_LONG: {
      int64_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
  }
}

double hostFloat(int ctype, const char* data) {
  if (ctype == CTYPE_FLOAT) {
    float v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  double v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// Length of a character host value: fixchar its declared length, string its text, char and the others
// their text cut to the declared length (1 when declared as a single character).
int32_t hostTextLength(int ctype, const char* data, int32_t declared) {
  if (ctype == CTYPE_FIXCHAR) return std::max<int32_t>(declared, 0);
  if (ctype == CTYPE_STRING) return static_cast<int32_t>(std::strlen(data));
  if (declared == 1) return 1;
  if (declared > 0) return static_cast<int32_t>(strnlen(data, static_cast<size_t>(declared)));
  return static_cast<int32_t>(std::strlen(data));
}

void putFloatValue(double value, bool smallfloat, bool asDecimal, currpipe* pipe) {
  if (asDecimal) {
    dec_t d{};
    if (smallfloat) {
      deccvflt(value, &d);
    } else {
      deccvdbl(value, &d);
    }
    putDecimal(&d, pipe);
    return;
  }
  if (smallfloat) {
    _iputfloat(value, pipe);
  } else {
    _iputdbl(value, pipe);
  }
}

void putCollection(coll_t* value, currpipe* pipe) {
  if ((value->cl_flags & TSN_COLL_ISNULL) == 0) tsn_coll_tuple(value);
  _iputcollection(value, pipe);
}

// Precision word and data of a present host variable.
int putHostData(sqlvar_struct* item, int sqltype, int ctype, sqlitcb* block, currpipe* pipe) {
  char* data = item->sqldata;
  int32_t declared = item->sqllen;
  bool asDecimal = sqreq::floatAsDecimal(block);
  switch (sqltype) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR: {
      _iputint(0, pipe);
      return putchstr(data, hostTextLength(ctype, data, declared), 0, 0, block,
                      sqltype == SQLT_CHAR || sqltype == SQLT_NCHAR);
    }
    case SQLT_SMALLINT:
      _iputint(0x0500, pipe);
      _iputint(static_cast<int16_t>(hostInteger(ctype, data)), pipe);
      return 0;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      _iputint(kIntegerPrecision, pipe);
      _iputlong(static_cast<int32_t>(hostInteger(ctype, data)), pipe);
      return 0;
    case SQLT_INT8:
    case SQLT_SERIAL8: {
      _iputint(0x1300, pipe);
      tsn_int8_t value{};
      if (ctype == CTYPE_INT8) {
        std::memcpy(&value, data, sizeof value);
      } else {
        tsn_int8cvlong(static_cast<int32_t>(hostInteger(ctype, data)), &value);
      }
      _iputint8(&value, pipe);
      return 0;
    }
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
      double value = hostFloat(ctype, data);
      if (!asDecimal) {
        _iputint(0, pipe);
        putFloatValue(value, sqltype == SQLT_SMALLFLOAT, false, pipe);
        return 0;
      }
      dec_t d{};
      if (sqltype == SQLT_SMALLFLOAT) {
        deccvflt(value, &d);
      } else {
        deccvdbl(value, &d);
      }
      _iputint(dec2prec(&d), pipe);
      putDecimal(&d, pipe);
      return 0;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
      auto* value = reinterpret_cast<dec_t*>(data);
      if (value->ndigits < 0 || value->ndigits > DECSIZE) {
        value->sign = -1;
        value->ndigits = 0;
      }
      _iputint(declared == TSN_DECSIZE ? dec2prec(value) : declared, pipe);
      putDecimal(value, pipe);
      return 0;
    }
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      auto* value = reinterpret_cast<dtime_t*>(data);
      _iputint(value->dt_qual, pipe);
      putDecimal(&value->dt_dec, pipe);
      return 0;
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
      _iputint(0, pipe);
      putBlobDescriptor(ctype == CTYPE_LOCATOR && locatorMarked(data), pipe);
      return 0;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
      _iputint(0, pipe);
      putCollection(reinterpret_cast<coll_t*>(data), pipe);
      return 0;
    case SQLT_BOOLEAN:
      _iputint(0, pipe);
      _iputlong(1, pipe);
      _iputbyte(static_cast<unsigned char>(data[0]), pipe);
      _iputpad(pipe);
      return 0;
    case SQLT_LVARCHAR: {
      _iputint(0, pipe);
      if (declared != 0 && ctype != CTYPE_LVARCHARPTR) {
        return putchstr(data, hostTextLength(ctype, data, declared), 1, 1, block, 0);
      }
      const auto* record = reinterpret_cast<const tsn_var_t*>(data);
      const char* text = record->data;
      return putchstr(text, text != nullptr ? std::max<int32_t>(record->length, 0) : 0, 1, 1, block, 0);
    }
    case SQLT_UDTVAR:
      _iputint(0, pipe);
      _sqs_binary(reinterpret_cast<tsn_var_t*>(data), block);
      return 0;
    case SQLT_UDTFIXED:
      _iputint(0, pipe);
      putLongString(data, declared, pipe);
      return 0;
    default:
      return 0;
  }
}

// Text of a value record: converted by the locale when possible, else sent as it is.
int putRecordText(const val_t* value, bool charCap, sqlitcb* block, currpipe* pipe) {
  std::string_view text(value->v_data != nullptr ? value->v_data : "",
                        value->v_data != nullptr ? static_cast<size_t>(std::max<int32_t>(value->v_len, 0)) : 0);
  std::string converted;
  int error = sqreq::convertForServer(text, Conversion::Value, converted);
  if (error != 0) {
    int cut = putShortText(text.data(), std::min<int32_t>(static_cast<int32_t>(text.size()), kCharCap), false,
                           block, pipe);
    return error != -1 ? error : cut;
  }
  return putShortText(converted.data(), static_cast<int32_t>(converted.size()), charCap, block, pipe);
}

int putRecordData(val_t* value, int base, bool asText, bool floatdec, sqlitcb* block, currpipe* pipe) {
  if (asText || isCharType(base)) return putRecordText(value, asText || base == SQLT_CHAR || base == SQLT_NCHAR, block, pipe);
  switch (base) {
    case SQLT_SMALLINT:
      _iputint(value->v_int, pipe);
      return 0;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      _iputlong(value->v_int, pipe);
      return 0;
    case SQLT_FLOAT:
      putFloatValue(value->v_double, false, floatdec, pipe);
      return 0;
    case SQLT_SMALLFLOAT:
      putFloatValue(value->v_float, true, floatdec, pipe);
      return 0;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      putDecimal(&value->v_dec, pipe);
      return 0;
    case SQLT_BYTE:
    case SQLT_TEXT:
      putBlobDescriptor(value->v_locp != nullptr && locatorMarked(value->v_locp), pipe);
      return 0;
    case SQLT_INT8:
    case SQLT_SERIAL8:
      _iputint8(&value->v_int8, pipe);
      return 0;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
      _iputint(0, pipe);
      putCollection(&value->v_coll, pipe);
      return 0;
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_BOOLEAN:
      putLongString(value->v_data, value->v_len, pipe);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

TSN_ROUND_TRIP bool sqreq::hostValueIsNull(const sqlvar_struct* item, int hosttype, const int16_t* indicator) {
  if (item->sqldata == nullptr || (indicator != nullptr && *indicator < 0)) return true;
  if (indicator != nullptr && *indicator > 0) return false;
  // Only a character host variable is present by its indicator alone; a descriptor item of an SQL
  // character type holds the value's own NULL form (an empty text), which decides.
  if (indicator != nullptr && sq_ischarhost(hosttype & 0xFF)) return false;
  return risnull(hosttype & 0xFF, item->sqldata) != 0;
}

extern "C" int _sqstype(int hosttype, void* value, int* wiretype, int write, int32_t xid, sqlitcb* block) {
  int low = hosttype & 0xFF;
#ifdef TSN_HOSTLANG_4GL
  // The fourth-generation language numbers its types 200 plus the SQL type they hold.
  int sqltype = low >= SQ_OTHER_HOST_TYPES ? low - SQ_OTHER_HOST_TYPES : rtosqltype(low);
#else
  int sqltype = low >= SQ_OTHER_HOST_TYPES ? nonC_to_sql(low) : rtosqltype(low);
#endif
  int word = sqltype;
  if ((sqltype == SQLT_FLOAT || sqltype == SQLT_SMALLFLOAT) && sqreq::floatAsDecimal(block)) {
    word = SQLT_DECIMAL;
  } else if (sqltype == SQLT_UDTVAR || sqltype == SQLT_UDTFIXED) {
    word = xid == 1 ? SQLT_LVARCHAR : xid == 3 ? SQLT_IMPEXP : xid == 4 ? SQLT_IMPEXPBIN : SQLT_SENDRECV;
  } else if (sqltype >= SQLT_SET && sqltype <= SQLT_COLLECTION) {
    word = SQLT_SENDRECV;
  } else if (sqltype == SQLT_BYTE && low != CTYPE_FILE && value != nullptr && rtoctype(low) == CTYPE_LOCATOR) {
    int32_t own = static_cast<const loc_t*>(value)->sql_type;
    if (own == SQLT_BYTE || own == SQLT_TEXT) word = own;
  }
  if (hosttype & 0x8000) word |= 0x8000;
  if (wiretype != nullptr) *wiretype = word;
  if (write) {
    if (currpipe* pipe = sqreq::pipeOf(block)) sqwire::putShort(word, pipe);
  }
  return sqltype;
}

extern "C" int putchstr(const char* text, int32_t length, int lenflag, int longflag, sqlitcb* block, int cap) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return 0;
  std::string_view source(text != nullptr ? text : "", text != nullptr ? static_cast<size_t>(std::max(length, 0)) : 0);
  std::string converted;
  int error = sqreq::convertForServer(source, Conversion::Statement, converted);
  if (error != 0) converted.assign(source.data(), source.size());
  int32_t n = static_cast<int32_t>(converted.size());
  int cut = 0;
  if (cap && n > kCharCap) {
    n = kCharCap;
    if (sqreq::ansiDatabase(block)) cut = errnum::kColumnValueTooLong;
  }
  if (!(lenflag && longflag) && n > kShortLengthMax) {
    n = kShortLengthMax;
    cut = errnum::kColumnValueTooLong;
  }
  if (cut != 0) _iqseterr(cut);
  if (!lenflag) {
    _iputlbuf(converted.data(), n, pipe);
  } else {
    if (longflag) {
      _iputlong(n, pipe);
    } else {
      _iputint(n, pipe);
    }
    if (n > 0) _iputpbuf(converted.data(), n, pipe);
  }
  return error;
}

extern "C" void _sqs_binary(tsn_var_t* record, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  if (record == nullptr) {
    _iputlong(0, pipe);
    return;
  }
  putLongString(record->data, record->data != nullptr ? record->length : 0, pipe);
}

namespace {

// The usual input of a keyed statement, an int host variable as declared (no flag bits, so no extended
// type and no names), present: its type word, indicator, precision word and value in one write. False,
// with nothing written, for anything else (a NULL, another type, too little room in the buffer), which
// the general way writes.
bool putPresentInt(const sqlvar_struct* item, int hosttype, const int16_t* indicator, sqlitcb* block,
                   currpipe* pipe) {
  constexpr int32_t kBytes = 10;
  if (hosttype != CTYPE_INT || item->sqltype != CTYPE_INT || pipe->send_left < kBytes || pipe->send_failed != 0 ||
      sqreq::hostValueIsNull(item, hosttype, indicator))
    return false;
  const auto value = static_cast<uint32_t>(static_cast<int32_t>(hostInteger(CTYPE_INT, item->sqldata)));
  sqwire::putShorts(pipe, SQLT_INTEGER, 0, kIntegerPrecision, static_cast<int>(value >> 16),
                    static_cast<int>(value & 0xFFFF));
  // What the general way's data step leaves.
  block->request_under_way = 0;
  return true;
}

}  // namespace

extern "C" TSN_ROUND_TRIP void _sqs_v(sqlvar_struct* item, int hosttype, int16_t* indicator, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || item == nullptr) return;
  if (putPresentInt(item, hosttype, indicator, block, pipe)) return;
  _sqs_v_general(item, hosttype, indicator, block);
}

extern "C" void _sqs_v_general(sqlvar_struct* item, int hosttype, int16_t* indicator, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || item == nullptr) return;
  int wire = 0;
  int sqltype = _sqstype(hosttype, item->sqldata, &wire, 1, item->sqlxid, block);
  int ctype = sq_hostctype(hosttype);
  int keptError = 0;
  if (sqreq::cap(block, 0, 0x20) && isExtended(sqltype, item->sqltype)) {
    int e = putchstr(item->sqlownername, item->sqlownername != nullptr ? item->sqlownerlen : 0, 1, 0, block, 0);
    keptError = e;
    bool collection = sqltype >= SQLT_SET && sqltype <= SQLT_COLLECTION;
    if (collection && (item->sqltypename == nullptr || item->sqltypelen <= 0) && item->sqldata != nullptr) {
      char* generated = tsn_cl_get_row_xtype(reinterpret_cast<coll_t*>(item->sqldata));
      e = putchstr(generated, generated != nullptr ? static_cast<int32_t>(std::strlen(generated)) : 0, 1, 0, block, 0);
      std::free(generated);
    } else {
      e = putchstr(item->sqltypename, item->sqltypename != nullptr ? item->sqltypelen : 0, 1, 0, block, 0);
    }
    if (keptError == 0) keptError = e;
  }
  if (sqreq::hostValueIsNull(item, hosttype, indicator)) {
    // A NULL carries no data: a failed conversion of its type names is not reported for it.
    sqwire::putShorts(pipe, -1, 0);
    return;
  }
  sqwire::putShort(0, pipe);
  int dataError;
  {
    sqreq::RequestUnderWay underWay(block);
    dataError = putHostData(item, sqltype, ctype, block, pipe);
  }
  recordError(keptError != 0 ? keptError : dataError);
}

extern "C" void _sqs_val_vchk(val_t* value, int floatdec, sqlitcb* block, int ignored) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || value == nullptr) return;
  int base = value->v_type & 0xFF;
  int word = value->v_type;
  bool asText = false;
  if (base == SQLT_UDTFIXED && value->v_xid == 5) {
    word = SQLT_BOOLEAN;
    base = SQLT_BOOLEAN;
  }
  if (value->v_type & 0x8000) {
    word = 0x8000;
    asText = true;
  }
  if (floatdec && (base == SQLT_FLOAT || base == SQLT_SMALLFLOAT)) word = SQLT_DECIMAL;
  _iputint(word, pipe);
  if (sqreq::cap(block, 0, 0x20) && !asText && isExtended(base, value->v_type)) {
    _iputint(0, pipe);
    _iputint(0, pipe);
  }
  _iputint(value->v_ind, pipe);
  _iputint(value->v_prec, pipe);
  if (value->v_ind < 0) return;
  int error;
  {
    sqreq::RequestUnderWay underWay(block);
    error = putRecordData(value, base, asText, floatdec != 0, block, pipe);
  }
  recordError(error);
}

extern "C" void _sqs_val(val_t* value, int floatdec, sqlitcb* block) { _sqs_val_vchk(value, floatdec, block, 0); }
