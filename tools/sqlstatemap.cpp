// Build-time compiler of the SQLCODE to SQLSTATE map.
//
// Reads a text table (one "SQLCODE SQLSTATE [message-number]" a line, '#' starts a comment) and writes
// the binary map file that the runtime loads: the 6 bytes "xsmp00", a big-endian 32-bit record count, then
// 13-byte records {int32 SQLCODE, int32 message number, 5 SQLSTATE characters}, sorted by SQLCODE in
// descending order. The runtime searches the records with 16-bit positions, so a map holds at most 32767.
//
//   sqlstatemap SOURCE OUTPUT...     writes the same map to every OUTPUT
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

}  // namespace

int main(int argc, char** argv) {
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
