// Conversions between host variables, value records and stored forms; indicator variables; fitting a
// string into a column.

#include "sqli/hostvars/hostvar.h"

#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "oslib/control/codeplace.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/hostlang.h"
#include "sqlvarlen.h"

namespace {

#ifdef TSN_HOSTLANG_NONC
// A host type of another host language, converted by that language's runtime.
bool otherLanguage(int type) { return (type & 0xFF) >= SQ_OTHER_HOST_TYPES; }
#else
// A type the ordinary runtime cannot size: unknown, or of another host language.
bool foreignType(int type) { return type == -1 || (type & 0xFF) > 199 || type > 199; }
#endif

// The error a failed value-library call left, or the call's own result.
int conversionError(int result) {
  int error = get_toerrno();
  return error != 0 ? error : result;
}

int failWith(int error) {
  set_toerrno(error);
  return error;
}

}  // namespace

extern "C" TSN_ROUND_TRIP int sq_hostctype(int type) {
  int low = type & 0xFF;
  return low <= SQLT_MAXTYPE ? rtoctype(low) : low;
}

extern "C" int sq_ischarhost(int ctype) {
  switch (ctype) {
    case CTYPE_CHAR:
    case CTYPE_FIXCHAR:
    case CTYPE_STRING:
    case CTYPE_VARCHAR:
    case CTYPE_LVARCHAR:
      return 1;
    default:
      return 0;
  }
}

#ifdef TSN_HOSTLANG_NONC
// The non-C host-language variant: host variables of the other languages are converted by their own
// runtime's routines, the C ones by the value library's, chosen by the 200 boundary.

extern "C" int sq_host_to_value(char* host, int type, val_t* val, int len, int16_t* ind) {
  return otherLanguage(type) ? rhlvarval(host, type, val, len, ind) : rcvarval(host, type, val, len, ind);
}

extern "C" int sq_value_to_host(val_t* val, char* host, int type, int len, int16_t* ind) {
  return otherLanguage(type) ? rvalhlvar(val, host, type, len, ind) : rvalcvar(val, host, type, len, ind);
}

extern "C" int nonC_to_sql(int type) { return cob_to_sql(type); }

extern "C" int _sqvar2var(char* src, int srctype, int srclen, char* dst, int dsttype, int dstlen) {
  // Here the first error is also the statement's.
  const auto recorded = [](int error) { return _iqseterr(failWith(error)); };
  set_toerrno(0);  // a number an earlier conversion left is not this one's error
  if (srctype == -1 || dsttype == -1) return recorded(errnum::kUnsized);
  val_t value{};
  if (int r = sq_host_to_value(src, srctype, &value, srclen, nullptr); r != 0) return recorded(conversionError(r));
  int16_t indicator = 0;
  if (int r = sq_value_to_host(&value, dst, dsttype, dstlen, &indicator); r != 0) return recorded(conversionError(r));
  return 0;
}

#else

extern "C" int nonC_to_sql(int) { return -1; }

extern "C" int _sqvar2var(char* src, int srctype, int srclen, char* dst, int dsttype, int dstlen) {
  if (foreignType(srctype) || foreignType(dsttype)) return failWith(errnum::kUnsized);
  val_t value{};
  if (int r = rcvarval(src, srctype, &value, srclen, nullptr); r != 0) return failWith(conversionError(r));
  int16_t indicator = 0;
  if (int r = rvalcvar(&value, dst, dsttype, dstlen, &indicator); r != 0) return failWith(conversionError(r));
  return 0;
}

#endif

namespace {

// An indicator variable converts as a host variable of its type: in the non-C variant one of another
// language through that language's runtime.
int indicator_to_value(char* host, int type, val_t* val, int len) {
#ifdef TSN_HOSTLANG_NONC
  return sq_host_to_value(host, type, val, len, nullptr);
#else
  return rcvarval(host, type, val, len, nullptr);
#endif
}

int value_to_indicator(val_t* val, char* host, int type, int len, int16_t* fit) {
#ifdef TSN_HOSTLANG_NONC
  return sq_value_to_host(val, host, type, len, fit);
#else
  return rvalcvar(val, host, type, len, fit);
#endif
}

// The C kinds of indicator variable that are stored directly; none of another language is.
int direct_indicator_kind(int type) {
  return (type & 0xFF) >= SQ_OTHER_HOST_TYPES ? -1 : sq_hostctype(type);
}

}  // namespace

extern "C" int _sqvar2data(char* host, int hosttype, int hostlen, char* dst, int sqltype, int len, int emptystr) {
  val_t value{};
  if (int r = rcvarval(host, hosttype, &value, hostlen, nullptr); r != 0) return failWith(conversionError(r));
  int base = sqltype & 0xFF;
  bool character = base == SQLT_CHAR || base == SQLT_VARCHAR || base == SQLT_NCHAR || base == SQLT_NVARCHAR;
  if (emptystr && character && value.v_ind < 0) {
    static char empty[1] = {'\0'};
    value.v_ind = 0;
    value.v_data = empty;
    value.v_len = 0;
  }
  if (int r = rvaldata(&value, dst, sqltype, len); r != 0) return failWith(conversionError(r));
  return 0;
}

extern "C" int _sqhostind(int indtype, char* inddata, int indlen, int16_t* ind) {
  if (indlen == 0 || inddata == nullptr || ind == nullptr) return 0;
  val_t value{};
  if (indicator_to_value(inddata, indtype, &value, indlen) != 0) return 0;
  int16_t converted = 0;
  int16_t nullness = 0;
  if (rvalcvar(&value, reinterpret_cast<char*>(&converted), CTYPE_SHORT, sizeof converted, &nullness) == 0) {
    *ind = nullness < 0 ? -1 : converted;
  }
  return 0;
}

extern "C" int _sqindhost(int16_t ind, int indtype, char* inddata, int indlen) {
  if (indlen == 0 || inddata == nullptr) return 0;
  switch (direct_indicator_kind(indtype)) {
    case CTYPE_SHORT: {
      int16_t v = ind;
      std::memcpy(inddata, &v, sizeof v);
      return 0;
    }
    case CTYPE_INT: {
      int32_t v = ind;
      std::memcpy(inddata, &v, sizeof v);
      return 0;
    }
    case CTYPE_LONG: {
      int64_t v = ind;
      std::memcpy(inddata, &v, sizeof v);
      return 0;
    }
    default:
      break;
  }
  val_t value{};
  value.v_type = SQLT_SMALLINT;
  value.v_int = ind;
  if (static_cast<uint16_t>(ind) == 0x8000) value.v_ind = -1;
  int16_t fit = 0;
  if (int r = value_to_indicator(&value, inddata, indtype, indlen, &fit); r != 0) return r;
  return fit != 0 ? errnum::kIndicatorOverflow : 0;
}

extern "C" int truncchar(const char* string, int len, int capacity, int* outlen, sqlitcb* block) {
  if (len <= capacity) {
    *outlen = len;
    return 0;
  }
  const connp* conn = block->current_conn;
  if (conn != nullptr && conn->db_ansi) {
    _iqseterr(errnum::kColumnValueTooLong);
    return *block->sqlcode_ptr;
  }
  gl_locale_obj* locale = CheckRirEnv()->locale;
  if (locale == nullptr || locale->single_byte) {
    *outlen = capacity;
    return 0;
  }
  // Keep whole characters only: walk forward and stop before the first that would not fit.
  int kept = 0;
  while (kept < capacity) {
    int n = gl_full_mblen(locale, string + kept, len - kept);
    if (n <= 0 || kept + n > capacity) break;
    kept += n;
  }
  *outlen = kept;
  return 0;
}
