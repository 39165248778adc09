// Variable-length host values: the tsn_var_* record management for programs.

#include "sqlvarlen.h"

#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// Runs one entry point: sqlca is cleared first, the outcome is recorded (success as well as failure).
template <typename Body>
int runEntry(Body body) {
  // Without a control block there is no sqlca to record into, so the returned -1 is the only sign
  // of the failure and the body never runs.
  sqlitcb* block = CheckGlobInit();
  if (block == nullptr) return -1;
  if (int cleared = _sqclrca(block); cleared != 0) return cleared;
  int result = body();
  // Only a negative result counts as an error, so a body may return a positive value of its own:
  // tsn_var_getlen returning 12 is recorded as success and 12 reaches the caller.
  if (result < 0) {
    _iqseterr(result);
  } else {
    _sqsetCODE(block);
  }
  return result;
}

bool owned(const tsn_var_t* var) { return (var->flags & TSN_VAR_OWNED) != 0; }

void dropBuffer(tsn_var_t* var) {
  std::free(var->data);
  var->data = nullptr;
  var->size = 0;
  var->length = 0;
}

// A zeroed buffer of size bytes in place of the record's (whose contents are not kept).
int replaceBuffer(tsn_var_t* var, int size) {
  // The new buffer is obtained before the old one is freed, so on failure the record keeps its old
  // data, size and length.
  auto* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  if (buffer == nullptr) return errnum::kNoMemory;
  std::free(var->data);
  var->data = buffer;
  var->size = size;
  var->length = size;
  return 0;
}

// An existing record is left exactly as it is, flags and data included, so calling this twice is
// harmless. A new one starts without a buffer, with size and length 0, and marked as owning its
// data.
int makeRecord(tsn_var_t** var) {
  if (*var != nullptr) return 0;
  auto* record = static_cast<tsn_var_t*>(std::calloc(1, sizeof(tsn_var_t)));
  if (record == nullptr) return errnum::kNoMemory;
  record->flags = TSN_VAR_OWNED;
  *var = record;
  return 0;
}

}  // namespace

// The sqli_private_ forms neither clear the sqlca nor record an outcome; the tsn_var_ entry points
// add that by calling them inside runEntry.
extern "C" int sqli_private_var_init(tsn_var_t** var) {
  if (var == nullptr) return errnum::kNoEventPending;
  return makeRecord(var);
}

// Only the buffer goes: the record stays allocated with its flags, and a later tsn_var_alloc or
// tsn_var_setdata can fill it again.
extern "C" int sqli_private_var_dealloc(tsn_var_t** var) {
  if (var == nullptr || *var == nullptr) return errnum::kNoEventPending;
  dropBuffer(*var);
  return 0;
}

extern "C" int tsn_var_init(tsn_var_t** var) {
  return runEntry([&] { return sqli_private_var_init(var); });
}

extern "C" int tsn_var_flag(tsn_var_t** var, int flag) {
  return runEntry([&] {
    if (var == nullptr || (flag != 0 && flag != 1)) return errnum::kNoEventPending;
    if (int made = makeRecord(var); made != 0) return made;
    if (flag == 1) {
      (*var)->flags |= TSN_VAR_OWNED;
    } else {
      (*var)->flags &= static_cast<int16_t>(~TSN_VAR_OWNED);
      dropBuffer(*var);
    }
    return 0;
  });
}

extern "C" int tsn_var_alloc(tsn_var_t** var, int size) {
  return runEntry([&] {
    if (var == nullptr || size < 1) return errnum::kNoEventPending;
    if (int made = makeRecord(var); made != 0) return made;
    tsn_var_t* record = *var;
    // A large enough buffer is reused whoever owns it. With size 100 and a request for 40, the
    // first 40 bytes are zeroed while size stays 100 and length keeps its earlier value; only a
    // replaced buffer sets both to the requested size.
    if (record->data == nullptr || record->size < size) {
      // A buffer of the program's is never freed or lost behind its back.
      if (record->data != nullptr && !owned(record)) return errnum::kLengthTooLarge;
      if (int replaced = replaceBuffer(record, size); replaced != 0) return replaced;
    }
    std::memset(record->data, 0, static_cast<size_t>(size));
    return 0;
  });
}

extern "C" int tsn_var_dealloc(tsn_var_t** var) {
  return runEntry([&] { return sqli_private_var_dealloc(var); });
}

extern "C" int tsn_var_freevar(tsn_var_t** var) {
  return runEntry([&] {
    if (var == nullptr || *var == nullptr) return 0;
    std::free((*var)->data);
    std::free(*var);
    *var = nullptr;
    return 0;
  });
}

extern "C" int tsn_var_setdata(tsn_var_t** var, char* data, int n) {
  return runEntry([&] {
    if (var == nullptr || n < 1 || data == nullptr) return errnum::kNoEventPending;
    if (*var == nullptr) {
      if (int made = makeRecord(var); made != 0) return made;
    }
    tsn_var_t* record = *var;
    // Growth needs ownership even when there is no buffer yet, so a record flagged 0 must already
    // point at n bytes or more. An owned buffer that is large enough keeps its size: 10 bytes put
    // into 100 leave size 100 and length 10.
    if (record->data == nullptr || record->size < n) {
      if (!owned(record)) return errnum::kLengthTooLarge;
      auto* grown = static_cast<char*>(std::realloc(record->data, static_cast<size_t>(n)));
      // A failed realloc leaves the old block valid, so the record's pointer is replaced only
      // after this test.
      if (grown == nullptr) return errnum::kNoMemory;
      record->data = grown;
      record->size = n;
    }
    std::memmove(record->data, data, static_cast<size_t>(n));
    record->length = n;
    record->flags &= static_cast<int16_t>(~TSN_VAR_NULL);
    return 0;
  });
}

// The pointer comes back through the captured variable because runEntry carries only an int. A
// null result means an error, a NULL value or a record without a buffer; the recorded code tells
// the first from the others.
extern "C" char* tsn_var_getdata(tsn_var_t** var) {
  char* result = nullptr;
  runEntry([&] {
    if (var == nullptr || *var == nullptr) return errnum::kTypeDiffers;
    if (((*var)->flags & TSN_VAR_NULL) == 0) result = (*var)->data;
    return 0;
  });
  return result;
}

extern "C" int tsn_var_setlen(tsn_var_t** var, int n) {
  return runEntry([&] {
    if (var == nullptr || *var == nullptr) return errnum::kTypeDiffers;
    if (n < 0) return errnum::kNoEventPending;
    if (n > (*var)->size) return errnum::kLengthTooLarge;
    (*var)->length = n;
    return 0;
  });
}

extern "C" int tsn_var_getlen(tsn_var_t** var) {
  return runEntry([&] {
    if (var == nullptr || *var == nullptr) return errnum::kTypeDiffers;
    return static_cast<int>((*var)->length);
  });
}

// Only the flag changes: data and length stay, so clearing it brings the earlier value back.
// tsn_var_setdata clears it as well.
extern "C" int tsn_var_setnull(tsn_var_t** var, int flag) {
  return runEntry([&] {
    if (var == nullptr || *var == nullptr || (flag != 0 && flag != 1)) return errnum::kNoEventPending;
    if (flag == 1) {
      (*var)->flags |= TSN_VAR_NULL;
    } else {
      (*var)->flags &= static_cast<int16_t>(~TSN_VAR_NULL);
    }
    return 0;
  });
}

extern "C" int tsn_var_isnull(tsn_var_t** var) {
  return runEntry([&] {
    if (var == nullptr || *var == nullptr) return errnum::kNoEventPending;
    return ((*var)->flags & TSN_VAR_NULL) != 0 ? 1 : 0;
  });
}
