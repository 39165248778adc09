// Test helpers for the diagnostics tests: SQLSTATE map files written on the fly and a clean statement.
#ifndef TSN_TESTS_SQLI_DIAG_FIXTURE_H
#define TSN_TESTS_SQLI_DIAG_FIXTURE_H

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sqldiag.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/outcomes/sqlstatemap.h"

namespace diagtest {

struct Mapping {
  int32_t sqlcode;
  int32_t message;
  const char* sqlstate;
};

inline void putBigEndian(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Bytes of a map file: magic, the announced count, then the records in the order given.
inline std::string mapBytes(const std::vector<Mapping>& records, uint32_t announced,
                            const std::string& magic = "xsmp00") {
  std::string out = magic;
  putBigEndian(out, announced);
  for (const Mapping& m : records) {
    putBigEndian(out, static_cast<uint32_t>(m.sqlcode));
    putBigEndian(out, static_cast<uint32_t>(m.message));
    out.append(m.sqlstate, 5);
  }
  return out;
}

// A file in a private temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char dir[] = "/tmp/diagtestXXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/map.pam";
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string dir_;
  std::string path_;
};

// The map every diagnostics test runs with (descending by SQLCODE).
inline const std::vector<Mapping>& fixtureMap() {
  static const std::vector<Mapping> map = {
      {100, 0, "02000"}, {0, 0, "00000"}, {-201, 0, "42000"}, {-1202, 36012, "22012"}, {-1803, 0, "08003"},
  };
  return map;
}

// Loads the fixture map and starts a statement with a clean sqlca.
inline sqlitcb* startStatement() {
  TempFile file(mapBytes(fixtureMap(), static_cast<uint32_t>(fixtureMap().size())));
  sqli_resetMessageFile('c');
  sq_xtbl_loadfile(file.path());
  sqlitcb* block = CheckGlobInit();
  if (block != nullptr) _sqclrca(block);
  return block;
}

}  // namespace diagtest

#endif
