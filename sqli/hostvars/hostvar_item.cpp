// Host-variable items: value records from and into items, the collection-variable check, return-type
// arrays, the '?' count of a statement, and the name table of system descriptors.

#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/hostvars/hostvar_sqlvar.h"

// '?' markers outside strings and comments, counted by the data-type library.
extern "C" int gstrqmarks(const char* text);

namespace {

constexpr int kDescriptorBuckets = 13;

// The indicator of an item by the NULL rule: its pointer, its indicator variable, or none.
int16_t* indicatorOf(sqlvar_struct* var, int16_t* converted) {
  if (var->sqlind != nullptr) return var->sqlind;
  if (var->sqlidata != nullptr && var->sqlilen > 0) {
    _sqhostind(var->sqlitype, var->sqlidata, var->sqlilen, converted);
    return converted;
  }
  return nullptr;
}

// An entry of the descriptor table: the key string first, as the hash table expects.
struct DescriptorEntry {
  char* name;
  void* descriptor;
};

ghash_table* descriptorTable(sqlitcb* block) { return static_cast<ghash_table*>(block->descriptor_table); }

}  // namespace

#ifdef TSN_HOSTLANG_NONC
// The non-C variant hands a host variable of another language to that language's runtime.
#define TSN_HOST_TO_VALUE sq_host_to_value
#define TSN_VALUE_TO_HOST sq_value_to_host
#else
#define TSN_HOST_TO_VALUE rcvarval
#define TSN_VALUE_TO_HOST rvalcvar
#endif

extern "C" int _sqhostval(sqlvar_struct* var, val_t* val) {
#ifndef TSN_HOSTLANG_NONC
  if ((var->sqltype & 0xFF) > 199) return -1;
#endif
  int16_t converted = 0;
  int16_t* indicator = indicatorOf(var, &converted);
  // The client-collection bit marks a program's own collection variable; the value's type is the same.
  return TSN_HOST_TO_VALUE(var->sqldata, var->sqltype & ~SQLT_CLIENTCOLL & 0xFFFF, val, var->sqllen, indicator);
}

extern "C" int _sqvalhost(val_t* val, sqlvar_struct* var, int16_t* ind) {
  int result = TSN_VALUE_TO_HOST(val, var->sqldata, var->sqltype, var->sqllen, ind);
  set_toerrno(result);
  return result;
}

extern "C" int _sqclient_coltype(sqcursor* record, sqlvar_struct* inputs) {
  const sqlvar_struct* first = nullptr;
  if (record != nullptr) first = (record->flags & SQC_HASID) ? inputs : record->in_vars;
  if (first != nullptr) {
    int type = first->sqltype;
    int low = type & 0xFF;
    if (sq_iscollectiontype(type) || (low == CTYPE_COLLECTION && (type & SQLT_CLIENTCOLL)) || low == CTYPE_ROW) {
      return 1;
    }
  }
  _iqseterr(errnum::kNotCollection);
  return -1;
}

extern "C" sqlvar_struct* rtrealloc(sqlvar_struct* old, int oldcount, int newcount) {
  std::free(old);
  if (newcount <= 0) return nullptr;
  return static_cast<sqlvar_struct*>(std::calloc(static_cast<size_t>(newcount), sizeof(sqlvar_struct)));
}

extern "C" int _sqcmdqmarks(char** texts) {
  int markers = 0;
  for (char** t = texts; t != nullptr && *t != nullptr; ++t) markers += gstrqmarks(*t);
  return markers;
}

extern "C" int _iqdadd(const char* name, int length, void* descriptor, sqlitcb* block) {
  if (name == nullptr || length < 0) return 0;
  if (descriptorTable(block) == nullptr) block->descriptor_table = ghashcreat(kDescriptorBuckets);
  if (descriptorTable(block) == nullptr) return 0;
  auto* entry = static_cast<DescriptorEntry*>(std::calloc(1, sizeof(DescriptorEntry)));
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (entry == nullptr || copy == nullptr) {
    std::free(entry);
    std::free(copy);
    return 0;
  }
  std::memcpy(copy, name, static_cast<size_t>(length));
  copy[length] = '\0';
  entry->name = copy;
  entry->descriptor = descriptor;
  if (ghashins(descriptorTable(block), entry) == 0) {
    std::free(copy);
    std::free(entry);
    return 0;
  }
  return 1;
}

extern "C" void* _iqdlocate(const char* name, sqlitcb* block) {
  if (name == nullptr) return nullptr;
  auto* entry = static_cast<DescriptorEntry*>(ghashlook(descriptorTable(block), name));
  return entry != nullptr ? entry->descriptor : nullptr;
}

extern "C" void* _iqddelete(const char* name, sqlitcb* block) {
  if (name == nullptr) return nullptr;
  auto* entry = static_cast<DescriptorEntry*>(ghashdel(descriptorTable(block), name));
  if (entry == nullptr) return nullptr;
  void* descriptor = entry->descriptor;
  std::free(entry->name);
  std::free(entry);
  return descriptor;
}
