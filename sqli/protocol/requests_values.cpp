// The input-value list (BIND and UEXECUTE values) and the checks made before it is written.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "decimal.h"
#include "errnums.h"
#include "genlib/numbers/decimal_internal.h"
#include "oslib/control/codeplace.h"
#include "sqli/collections/collvar.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/hostvars/valueenc.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/requests.h"


namespace {

bool isLobInput(int ctype) { return ctype == CTYPE_LOCATOR || ctype == CTYPE_FILE; }

// The item's indicator: its pointer, or its indicator variable converted, or none.
int16_t* itemIndicator(sqlvar_struct* item, int16_t* converted) {
  if (item->sqlind != nullptr) return item->sqlind;
  if (item->sqlidata != nullptr && item->sqlilen > 0) {
    *converted = 0;
    _sqhostind(item->sqlitype, item->sqlidata, item->sqlilen, converted);
    return converted;
  }
  return nullptr;
}

bool itemIsPresentLob(sqlvar_struct* item, int16_t* indicator) {
  int ctype = sq_hostctype(item->sqltype);
  if (!isLobInput(ctype)) return false;
  if (indicator != nullptr && *indicator < 0) return false;
  return item->sqldata != nullptr && risnull(ctype, item->sqldata) == 0;
}

bool valueIsPresentLob(const val_t& value) {
  int low = value.v_type & 0xFF;
  int ctype = low == CTYPE_FILE ? CTYPE_FILE : sq_hostctype(low);
  if (!isLobInput(ctype)) return false;
  // A file host value carries the file's name where a locator value carries the locator.
  const int nulltype = ctype == CTYPE_FILE ? CTYPE_FILE : CTYPE_LOCATOR;
  return value.v_locp != nullptr && risnull(nulltype, static_cast<const char*>(value.v_locp)) == 0 &&
         value.v_ind == 0;
}

// A collection value record that cannot be sent (no type description, or changes that do not rebuild) is
// refused before anything of the list is written, as validate_cl_types does for host variables.
int32_t refuseCollectionValues(int count, val_t* values) {
  for (int i = 0; i < count; ++i) {
    val_t& value = values[i];
    if (!SQLT_ISCOLLORROW(value.v_type) || value.v_ind < 0 || (value.v_coll.cl_flags & TSN_COLL_ISNULL) != 0) continue;
    if (value.v_coll.cl_typeinfo == nullptr && value.v_coll.cl_svr_typeinfo == nullptr)
      return _iqseterr(errnum::kCollectionUntyped);
    if (int32_t rc = tsn_coll_tuple(&value.v_coll); rc != 0) return _iqseterr(rc);
  }
  return 0;
}

// C host types that none of the checks before the list is written looks at (no collection, float,
// decimal or obsolete type), given as they stand, without flag bits: a list of only these needs none.
constexpr uint32_t hostBit(int ctype) { return uint32_t{1} << (ctype - CTYPE_FIRST); }
constexpr uint32_t kUncheckedHosts = hostBit(CTYPE_CHAR) | hostBit(CTYPE_SHORT) | hostBit(CTYPE_INT) |
                                     hostBit(CTYPE_LONG) | hostBit(CTYPE_FIXCHAR) | hostBit(CTYPE_STRING) |
                                     hostBit(CTYPE_DATE) | hostBit(CTYPE_DTIME) | hostBit(CTYPE_VARCHAR) |
                                     hostBit(CTYPE_INTERVAL) | hostBit(CTYPE_INT8) | hostBit(CTYPE_BOOLEAN);

bool needsChecks(int count, const sqlvar_struct* items) {
  for (int i = 0; i < count; ++i) {
    const unsigned bit = static_cast<unsigned>(items[i].sqltype - CTYPE_FIRST);
    if (bit >= 32 || (kUncheckedHosts >> bit & 1) == 0) return true;
  }
  return false;
}

bool isCollectionHost(int hosttype) {
  int low = hosttype & 0x7F;
  return low == CTYPE_COLLECTION || low == CTYPE_ROW;
}

}  // namespace

extern "C" void cleanup_collstr(char* text) {
  if (text == nullptr) return;
  static constexpr char kWord[] = "lvarchar";
  constexpr size_t kWordLen = sizeof kWord - 1;
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t from = 0;
  while (true) {
    size_t at = lowered.find(kWord, from);
    if (at == std::string::npos) return;
    size_t end = at + kWordLen;
    size_t p = end;
    while (p < lowered.size() && std::isblank(static_cast<unsigned char>(lowered[p]))) ++p;
    if (p >= lowered.size() || lowered[p] != '(') return;
    ++p;
    while (p < lowered.size() && (std::isblank(static_cast<unsigned char>(lowered[p])) ||
                                  std::isdigit(static_cast<unsigned char>(lowered[p])))) {
      ++p;
    }
    if (p >= lowered.size() || lowered[p] != ')') return;
    size_t removed = p + 1 - end;
    lowered.erase(end, removed);
    std::memmove(text + end, text + end + removed, std::strlen(text + end + removed) + 1);
    from = end;
  }
}

extern "C" int32_t validate_floats(int count, sqlvar_struct* items, sqlitcb* block) {
  for (int i = 0; items != nullptr && i < count; ++i) {
    sqlvar_struct& item = items[i];
    int sqltype = rtosqltype(item.sqltype & 0xFF);
    if ((sqltype != SQLT_FLOAT && sqltype != SQLT_SMALLFLOAT) || item.sqldata == nullptr) continue;
    if (item.sqlind != nullptr && *item.sqlind < 0) continue;
    int ctype = sq_hostctype(item.sqltype);
    if (risnull(ctype, item.sqldata)) continue;
    double value;
    if (ctype == CTYPE_FLOAT) {
      float f;
      std::memcpy(&f, item.sqldata, sizeof f);
      value = f;
    } else {
      std::memcpy(&value, item.sqldata, sizeof value);
    }
    if (!std::isfinite(value)) {
      _iqseterr(sqltype == SQLT_FLOAT ? errnum::kFloatRange : errnum::kSmallFloatRange);
      return *block->sqlcode_ptr;
    }
  }
  return 0;
}

namespace {

// A DECIMAL the packed wire form would carry as NULL (negative, the largest exponent, first digits 99
// and more): it must be refused, not sent as something it is not. Digit counts out of range are sent
// as NULL by the writer on purpose and pass here.
bool decimalUnsendable(const dec_t* value) {
  if (value->ndigits < 0 || value->ndigits > DECSIZE) return false;
  unsigned char packed[DECSIZE + 1];
  return decstore(value, packed, value->ndigits + 1) != 0;
}

}  // namespace

extern "C" int32_t validate_decimals(int count, sqlvar_struct* items, val_t* values, sqlitcb* block) {
  for (int i = 0; i < count; ++i) {
    const dec_t* value = nullptr;
    if (items != nullptr) {
      const sqlvar_struct& item = items[i];
      const int ctype = sq_hostctype(item.sqltype);
      if ((item.sqltype & 0xFF) > 199 || (ctype != CTYPE_DECIMAL && ctype != CTYPE_MONEY)) continue;
      if (item.sqldata == nullptr || (item.sqlind != nullptr && *item.sqlind < 0)) continue;
      value = reinterpret_cast<const dec_t*>(item.sqldata);
    } else if (values != nullptr) {
      const int type = values[i].v_type & 0xFF;
      if ((type != SQLT_DECIMAL && type != SQLT_MONEY) || values[i].v_ind < 0) continue;
      value = &values[i].v_dec;
    }
    if (value != nullptr && decimalUnsendable(value)) {
      _iqseterr(DEC_E_OVERFLOW);
      return *block->sqlcode_ptr;
    }
  }
  return 0;
}

namespace {

// The list itself: its count (after the request code for a BIND) and each item's value, counting the large
// objects it carries. foreign holds the value records of another host language's items (empty when none).
// Inline in both callers, so that the plain list pays no call for it.
[[gnu::always_inline]] inline int32_t putList(int code, int count, sqlvar_struct* items, val_t* values,
                                              val_t* foreign, currpipe* pipe, sqlitcb* block) {
  int floatdec = sqreq::floatAsDecimal(block) ? 1 : 0;
  if (code == SQLI_BIND) {
    sqwire::putShorts(pipe, SQLI_BIND, count);
  } else {
    sqwire::putShort(count, pipe);
  }
  for (int i = 0; i < count; ++i) {
    if (items != nullptr) {
      sqlvar_struct& item = items[i];
      int16_t converted = 0;
      int16_t* indicator = itemIndicator(&item, &converted);
      if ((item.sqltype & 0xFF) > 199) {
        _sqs_val(&foreign[i], floatdec, block);
      } else {
        _sqs_v(&item, item.sqltype, indicator, block);
      }
      if (itemIsPresentLob(&item, indicator)) ++block->blob_input_count;
    } else {
      _sqs_val(&values[i], floatdec, block);
      if (valueIsPresentLob(values[i])) ++block->blob_input_count;
    }
  }
  return *block->sqlcode_ptr;
}

// A list of value records, or of host variables that need checks before anything is written: refused
// whole when a check fails, else written with another host language's items as value records.
TSN_RARE int32_t putCheckedList(int code, int count, sqlvar_struct* items, val_t* values, currpipe* pipe,
                                sqlitcb* block) {
  if (items != nullptr) {
    if (!sqreq::cap(block, 1, 0x20) && validate_cl_idents(count, items, block) != 0) {
      return *block->sqlcode_ptr;
    }
    if (validate_cl_types(count, items, block) != 0) return *block->sqlcode_ptr;
    if (validate_floats(count, items, block) != 0) return *block->sqlcode_ptr;
    if (validate_decimals(count, items, values, block) != 0) return *block->sqlcode_ptr;
  } else if (values == nullptr) {
    return 0;
  } else {
    if (refuseCollectionValues(count, values) != 0) return *block->sqlcode_ptr;
    if (validate_decimals(count, items, values, block) != 0) return *block->sqlcode_ptr;
  }
  // Items of another host language become value records before anything is written: one this runtime
  // cannot convert (the ordinary runtime converts none) stops the request rather than travel as an empty
  // value.
  std::vector<val_t> foreign;
  for (int i = 0; items != nullptr && i < count; ++i) {
    if ((items[i].sqltype & 0xFF) <= 199) continue;
    if (foreign.empty()) {
      try {
        foreign.resize(static_cast<size_t>(count));
      } catch (const std::bad_alloc&) {
        return _iqseterr(errnum::kNoMemory);
      }
    }
    if (int r = _sqhostval(&items[i], &foreign[static_cast<size_t>(i)]); r != 0)
      return _iqseterr(r == -1 ? errnum::kUnsized : r);
  }
  return putList(code, count, items, values, foreign.data(), pipe, block);
}

}  // namespace

extern "C" TSN_ROUND_TRIP int32_t _sqs_vs(int code, int count, sqlvar_struct* items, val_t* values, sqlitcb* block) {
  block->blob_input_count = 0;
  if (!sqreq::cap(block, 4, 0x04) && items != nullptr && count > 0 && items[0].sqltypename != nullptr &&
      isCollectionHost(items[0].sqltype)) {
    cleanup_collstr(items[0].sqltypename);
  }
  if (count < 1) return 0;
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return *block->sqlcode_ptr;
  // Only a list that needs checks can hold items of another host language: their types lie outside
  // the unchecked ones.
  if (items == nullptr || needsChecks(count, items)) return putCheckedList(code, count, items, values, pipe, block);
  return putList(code, count, items, values, nullptr, pipe, block);
}
