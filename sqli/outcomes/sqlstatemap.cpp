// The SQLCODE to SQLSTATE map: loading the map file, searching it, and the mapping rule of the runtime.

#include "sqli/outcomes/sqlstatemap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "errnums.h"
#include "genlib/thread/unitlock.h"
#include "msgfile.h"
#include "oslib/storedforms/byteorder.h"
#include "sqldiag.h"

namespace {

constexpr std::string_view kMagic = "xsmp00";
constexpr const char* kClientMap = "cxsmpmsg.pam";
constexpr const char* kServerMap = "xsmpmsg.pam";

// The loaded map and the file it came from. A failed load is remembered so that it is neither retried
// nor reported again until another file is selected. The map is the process's: every use of it holds
// ldxtbl_mutex (in the thread-safe build), so that one thread's load or reload never changes the
// entries under another thread's search.
struct MapState {
  const char* name = kClientMap;  // one of the two names above, which outlive every caller that holds it
  std::vector<sq_xtbl_entry> entries;
  bool loaded = false;
  int32_t failure = 0;
  bool reported = false;
};

MapState& mapState() {
  static MapState state;
  return state;
}

int32_t notFoundError(const char* name) {
  return name == kClientMap ? errnum::kClientStateMapMissing : errnum::kFileOpen;
}

// Closes the descriptor on every way out.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool readAll(int fd, void* dst, size_t n) {
  auto* p = static_cast<unsigned char*>(dst);
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Reads the map at path into entries: 0 or an error number. Never reads past what the file holds: the
// record count is bounded by the file's size and by the 16-bit positions of the search.
int32_t readMap(const char* path, int32_t notFound, std::vector<sq_xtbl_entry>& entries) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return notFound;
  FileCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return notFound;
  std::array<unsigned char, SQ_XSMP_HEADER> header{};
  if (!readAll(fd, header.data(), header.size())) return errnum::kBadStateMap;
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return errnum::kBadStateMap;
  uint32_t announced = static_cast<uint32_t>(ldlong(header.data() + kMagic.size()));
  uint64_t held = (static_cast<uint64_t>(st.st_size) - SQ_XSMP_HEADER) / SQ_XSMP_RECORD;
  uint64_t count = std::min<uint64_t>({announced, held, SQ_XSMP_MAXRECORDS});
  std::vector<unsigned char> bytes;
  std::vector<sq_xtbl_entry> loaded;
  try {
    bytes.resize(count * SQ_XSMP_RECORD);
    loaded.reserve(count);
  } catch (const std::bad_alloc&) {
    return errnum::kNoMemory;
  }
  if (!bytes.empty() && !readAll(fd, bytes.data(), bytes.size())) return errnum::kBadStateMap;
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* rec = bytes.data() + i * SQ_XSMP_RECORD;
    sq_xtbl_entry e{};
    e.sqlcode = ldlong(rec);
    e.message = ldlong(rec + 4);
    std::memcpy(e.sqlstate, rec + 8, 5);
    e.sqlstate[5] = '\0';
    loaded.push_back(e);
  }
  entries = std::move(loaded);
  return 0;
}

int32_t loadFrom(const char* path) {
  MapState& map = mapState();
  std::vector<sq_xtbl_entry> entries;
  int32_t error = readMap(path, notFoundError(map.name), entries);
  if (error != 0) {
    map.entries.clear();
    map.loaded = false;
    map.failure = error;
    return error;
  }
  map.entries = std::move(entries);
  map.loaded = true;
  map.failure = 0;
  return 0;
}

struct WarningText {
  std::string_view state;
  int32_t message;
};

constexpr std::array<WarningText, 13> kWarningTexts{{
    {"01000", 36001}, {"01Q01", 36106}, {"01004", 36004}, {"01003", 36003}, {"01Q03", 36108},
    {"01Q09", 36114}, {"01Q04", 36109}, {"01Q07", 36111}, {"01Q06", 36112}, {"01Q05", 36110},
    {"01Q08", 36113}, {"01006", 36006}, {"01007", 36117},
}};

void copyState(char* out, std::string_view state) {
  size_t n = std::min<size_t>(state.size(), 5);
  std::memcpy(out, state.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" int sq_xtbl_readfile(const char* path, sq_xtbl_entry** table, int32_t* count) {
  std::vector<sq_xtbl_entry> entries;
  if (path == nullptr || table == nullptr || count == nullptr || readMap(path, errnum::kFileOpen, entries) != 0) return -1;
  auto* copy = static_cast<sq_xtbl_entry*>(std::malloc(std::max<size_t>(entries.size(), 1) * sizeof(sq_xtbl_entry)));
  if (copy == nullptr) return -1;
  std::copy(entries.begin(), entries.end(), copy);
  *table = copy;
  *count = static_cast<int32_t>(entries.size());
  return 0;
}

namespace {

void clearMap(MapState& map) {
  map.entries.clear();
  map.entries.shrink_to_fit();
  map.loaded = false;
  map.failure = 0;
  map.reported = false;
}

// ldxtbl with ldxtbl_mutex held by the caller.
int loadedTable(const sq_xtbl_entry** table, int32_t* count, int32_t* error) {
  MapState& map = mapState();
  if (!map.loaded && map.failure == 0) {
    const char* path = rmsgfname(map.name);
    if (path == nullptr || *path == '\0') {
      map.failure = notFoundError(map.name);
    } else {
      loadFrom(path);
    }
  }
  if (error != nullptr) *error = map.failure;
  if (!map.loaded) return -1;
  if (table != nullptr) *table = map.entries.data();
  if (count != nullptr) *count = static_cast<int32_t>(map.entries.size());
  return 0;
}

}  // namespace

extern "C" int ldxtbl(const sq_xtbl_entry** table, int32_t* count, int32_t* error) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  return loadedTable(table, count, error);
}

extern "C" int sq_xtbl_loadfile(const char* path) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  if (path == nullptr) return notFoundError(mapState().name);
  mapState().reported = false;
  return loadFrom(path);
}

extern "C" void freextbl(void) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  clearMap(mapState());
}

extern "C" int32_t srchCODE(int32_t sqlcode, int32_t count, const sq_xtbl_entry* table) {
  if (table == nullptr || count <= 0) return -1;
  int32_t lo = 0;
  int32_t hi = std::min<int32_t>(count, SQ_XSMP_MAXRECORDS) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (table[mid].sqlcode == sqlcode) return mid;
    // The table descends: a smaller entry means the code lies before it.
    if (table[mid].sqlcode < sqlcode) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

extern "C" int32_t srchWARN(const char* state) {
  if (state == nullptr) return 0;
  std::string_view s(state, strnlen(state, 5));
  for (const WarningText& w : kWarningTexts) {
    if (w.state == s) return w.message;
  }
  return 0;
}

extern "C" int32_t MapSqlstate(char* state, int32_t sqlcode, const char* warn, sqlitcb* block) {
  bool hasWarning = warn != nullptr && warn[0] != '\0';
  const sq_xtbl_entry* table = nullptr;
  int32_t count = 0;
  TSN_UNIT_LOCK(ldxtbl_mutex);
  if (loadedTable(&table, &count, nullptr) != 0) {
    // Without a map only the success and routine states are known; an error keeps its SQLCODE and is
    // marked as one whose SQLSTATE could not be had.
    if (sqlcode == 0) {
      copyState(state, hasWarning ? std::string_view(warn, strnlen(warn, 5)) : "00000");
      return hasWarning ? srchWARN(warn) : 0;
    }
    copyState(state, sqlcode == errnum::kRoutineError ? "*****" : "QZ001");
    return -1;
  }
  int32_t pos = srchCODE(sqlcode, count, table);
  if (pos < 0) {
    copyState(state, sqlcode == errnum::kRoutineError ? "*****" : "QZ000");
    return 0;
  }
  if (sqlcode != 0 || !hasWarning) {
    copyState(state, table[pos].sqlstate);
    return table[pos].message;
  }
  copyState(state, std::string_view(warn, strnlen(warn, 5)));
  return srchWARN(warn);
}

extern "C" const char* sq_xtbl_name(void) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  return mapState().name;
}

extern "C" int32_t sq_xtbl_failure(void) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  return mapState().failure;
}

extern "C" int sq_xtbl_reported(void) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  return mapState().reported ? 1 : 0;
}

extern "C" void sq_xtbl_mark_reported(void) {
  TSN_UNIT_LOCK(ldxtbl_mutex);
  mapState().reported = true;
}

extern "C" int sqli_resetMessageFile(int kind) {
  const char* name = nullptr;
  if (kind == 's') name = kServerMap;
  if (kind == 'c') name = kClientMap;
  if (name == nullptr) return -1;
  TSN_UNIT_LOCK(ldxtbl_mutex);
  MapState& map = mapState();
  if (map.name != name) {
    clearMap(map);
    map.name = name;
  }
  return 0;
}
