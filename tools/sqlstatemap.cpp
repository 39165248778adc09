// Build-time compiler of the SQLCODE to SQLSTATE map.
//
// Reads a text table (one "SQLCODE SQLSTATE [message-number]" a line, '#' starts a comment) and writes
// the binary map file that the runtime loads: the 6 bytes "xsmp00", a big-endian 32-bit record count, then
// 13-byte records {int32 SQLCODE, int32 message number, 5 SQLSTATE characters}, sorted by SQLCODE in
// descending order. The runtime searches the records with 16-bit positions, so a map holds at most 32767.
//
//   sqlstatemap SOURCE OUTPUT...     writes the same map to every OUTPUT
//   sqlstatemap --merge [--odbc2] OUTPUT SOURCE...
//                                    writes one map of every SOURCE, a later source's line replacing an
//                                    earlier one's for the same code (the ODBC driver's maps: the runtime's
//                                    table, then the driver's); --odbc2 writes each SQLSTATE in the form
//                                    ODBC 2 applications expect
//
// Any fault in the source (bad number, bad SQLSTATE, duplicate code, too many records) stops the build
// with a message naming the line; nothing is written then.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMagic = "xsmp00";
constexpr std::size_t kMaxRecords = 32767;

struct MapRecord {
  int32_t sqlcode;
  int32_t message;
  std::array<char, 5> sqlstate;
};

std::optional<int64_t> parseNumber(std::string_view word) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

bool isSqlstate(std::string_view word) {
  if (word.size() != 5) return false;
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

void putBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Parses the source; on a fault prints "file:line: reason" and returns nothing.
std::optional<std::vector<MapRecord>> readSource(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot be read\n";
    return std::nullopt;
  }
  std::vector<MapRecord> records;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.empty()) continue;
    auto fail = [&](const std::string& why) {
      std::cerr << path << ":" << lineNo << ": " << why << "\n";
      return std::nullopt;
    };
    if (fields.size() > 3) return fail("expected SQLCODE SQLSTATE [message-number]");
    auto code = parseNumber(fields[0]);
    if (!code || *code < INT32_MIN || *code > INT32_MAX) return fail("bad SQLCODE '" + fields[0] + "'");
    if (fields.size() < 2 || !isSqlstate(fields[1])) return fail("bad SQLSTATE");
    int64_t message = 0;
    if (fields.size() == 3) {
      auto m = parseNumber(fields[2]);
      if (!m || *m < 0 || *m > INT32_MAX) return fail("bad message number '" + fields[2] + "'");
      message = *m;
    }
    MapRecord rec{static_cast<int32_t>(*code), static_cast<int32_t>(message), {}};
    std::copy_n(fields[1].begin(), 5, rec.sqlstate.begin());
    bool duplicate = std::any_of(records.begin(), records.end(),
                                 [&](const MapRecord& r) { return r.sqlcode == rec.sqlcode; });
    if (duplicate) return fail("SQLCODE " + fields[0] + " listed twice");
    records.push_back(rec);
    if (records.size() > kMaxRecords) return fail("more than 32767 mappings");
  }
  return records;
}

std::string encode(std::vector<MapRecord> records) {
  std::sort(records.begin(), records.end(),
            [](const MapRecord& a, const MapRecord& b) { return a.sqlcode > b.sqlcode; });
  std::string out(kMagic);
  putBigEndian32(out, static_cast<uint32_t>(records.size()));
  for (const MapRecord& r : records) {
    putBigEndian32(out, static_cast<uint32_t>(r.sqlcode));
    putBigEndian32(out, static_cast<uint32_t>(r.message));
    out.append(r.sqlstate.data(), r.sqlstate.size());
  }
  return out;
}

// Writes through a temporary file and a rename, so a reader never sees half a map.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::cerr << temp << ": cannot be written\n";
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::cerr << path << ": cannot be replaced\n";
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// ODBC 3 SQLSTATEs whose ODBC 2 form differs; every other state is the same in both.
struct StateRename {
  std::string_view odbc3;
  std::string_view odbc2;
};
constexpr StateRename kOdbc2States[] = {
    {"07005", "24000"}, {"07009", "S1093"}, {"22007", "22008"}, {"22018", "22005"}, {"42000", "37000"},
    {"42S01", "S0001"}, {"42S02", "S0002"}, {"42S11", "S0011"}, {"42S12", "S0012"}, {"42S21", "S0021"},
    {"42S22", "S0022"}, {"HY000", "S1000"}, {"HY001", "S1001"}, {"HY003", "S1003"}, {"HY004", "S1004"},
    {"HY008", "S1008"}, {"HY009", "S1009"}, {"HY010", "S1010"}, {"HY011", "S1011"}, {"HY012", "S1012"},
    {"HY015", "S1015"}, {"HY090", "S1090"}, {"HY091", "S1091"}, {"HY092", "S1092"}, {"HY094", "S1094"},
    {"HY096", "S1096"}, {"HY097", "S1097"}, {"HY098", "S1098"}, {"HY099", "S1099"}, {"HY100", "S1100"},
    {"HY101", "S1101"}, {"HY103", "S1103"}, {"HY104", "S1104"}, {"HY105", "S1105"}, {"HY106", "S1106"},
    {"HY107", "S1107"}, {"HY109", "S1109"}, {"HY110", "S1110"}, {"HY111", "S1111"}, {"HYC00", "S1C00"},
    {"HYT00", "S1T00"}, {"HYT01", "S1T00"},
};

void renameToOdbc2(MapRecord& record) {
  std::string_view state(record.sqlstate.data(), record.sqlstate.size());
  for (const StateRename& r : kOdbc2States) {
    if (r.odbc3 == state) std::copy_n(r.odbc2.begin(), 5, record.sqlstate.begin());
  }
}

int mergeMain(int argc, char** argv) {
  int arg = 2;
  bool odbc2 = arg < argc && std::string_view(argv[arg]) == "--odbc2";
  if (odbc2) ++arg;
  if (argc - arg < 2) {
    std::cerr << "usage: sqlstatemap --merge [--odbc2] OUTPUT SOURCE...\n";
    return 2;
  }
  const char* output = argv[arg++];
  std::vector<MapRecord> merged;
  for (; arg < argc; ++arg) {
    auto records = readSource(argv[arg]);
    if (!records) return 1;
    for (const MapRecord& r : *records) {
      auto same = std::find_if(merged.begin(), merged.end(), [&](const MapRecord& m) { return m.sqlcode == r.sqlcode; });
      if (same != merged.end())
        *same = r;
      else
        merged.push_back(r);
    }
  }
  if (merged.size() > kMaxRecords) {
    std::cerr << output << ": more than 32767 mappings\n";
    return 1;
  }
  if (odbc2) std::for_each(merged.begin(), merged.end(), renameToOdbc2);
  return writeFile(output, encode(std::move(merged))) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--merge") return mergeMain(argc, argv);
  if (argc < 3) {
    std::cerr << "usage: sqlstatemap SOURCE OUTPUT...\n";
    return 2;
  }
  auto records = readSource(argv[1]);
  if (!records) return 1;
  std::string bytes = encode(std::move(*records));
  for (int i = 2; i < argc; ++i) {
    if (!writeFile(argv[i], bytes)) return 1;
  }
  return 0;
}
