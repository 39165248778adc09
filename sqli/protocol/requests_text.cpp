// Request builders that carry statement text: COMMAND, PREPARE, and COMMAND from a procedure file.
//
// Each text is converted and measured before its request item is started, so a text that fails to
// convert or does not fit its 16-bit length field is refused without writing anything.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/filexfer.h"

namespace {

using sqreq::Conversion;

constexpr size_t kMaxText = 0xFFFF;
constexpr size_t kMaxFileName = 260;

void recordError(int error) {
  if (error != 0 && error != -1) _iqseterr(error);
}

// '?' characters of text, stepping over whole characters; -1 for an invalid character.
int countMarkers(const char* text) {
  gl_locale_obj* locale = CheckRirEnv()->locale;
  bool singleByte = locale == nullptr || locale->single_byte;
  int markers = 0;
  size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    int n = singleByte ? 1 : gl_full_mblen(locale, text + i, static_cast<int>(length - i));
    if (n <= 0) return -1;
    if (n == 1 && text[i] == '?') ++markers;
    i += static_cast<size_t>(n);
  }
  return markers;
}

size_t lengthWithoutTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// Reads the whole file; false on a read failure.
bool readWhole(int fd, std::string& out, size_t size) {
  out.resize(size);
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, out.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int32_t _sqs_cmd(char** texts, int valuecount, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return *block->sqlcode_ptr;
  std::vector<std::string> pieces;
  size_t total = 0;
  for (char** t = texts; t != nullptr && *t != nullptr; ++t) {
    // A piece is measured by converting it: one that cannot be measured is refused like one too long.
    std::string converted;
    if (sqreq::convertForServer(*t, Conversion::Statement, converted) != 0) {
      _iqseterr(errnum::kTextTooLong);
      return *block->sqlcode_ptr;
    }
    total += converted.size();
    if (converted.size() > kMaxText || total > kMaxText) {
      _iqseterr(errnum::kTextTooLong);
      return *block->sqlcode_ptr;
    }
    pieces.push_back(std::move(converted));
  }
  _sqfx_statement_texts(texts, block);
  _iputint(SQLI_COMMAND, pipe);
  _iputint(valuecount, pipe);
  _iputunsigned(static_cast<unsigned>(total), pipe);
  for (const std::string& piece : pieces) _iputbuf(piece.data(), static_cast<int32_t>(piece.size()), pipe);
  if (total % 2 != 0) _iputpad(pipe);
  return *block->sqlcode_ptr;
}

extern "C" int _sqs_pre(const char* text, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return -1;
  int markers = text != nullptr ? countMarkers(text) : -1;
  if (markers < 0) {
    _iqseterr(errnum::kBadCharacter);
    return -1;
  }
  std::string_view statement(text, lengthWithoutTrailingBlanks(text));
  std::string converted;
  if (statement.empty() && sqreq::converts(Conversion::Statement)) {
    // The locale conversion refuses an empty text.
    _iqseterr(errnum::kConversionArgument);
    return -1;
  }
  if (int error = sqreq::convertForServer(statement, Conversion::Statement, converted); error != 0) {
    recordError(error);
    return -1;
  }
  if (converted.size() > kMaxText) {
    _iqseterr(errnum::kTextTooLong);
    return -1;
  }
  char* noted[] = {const_cast<char*>(text), nullptr};
  _sqfx_statement_texts(noted, block);
  _iputint(SQLI_PREPARE, pipe);
  _iputint(markers, pipe);
  _iputlbuf(converted.data(), static_cast<int32_t>(converted.size()), pipe);
  return 0;
}

extern "C" int _sqs_procfile(const char* filename, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return -1;
  if (filename == nullptr || strnlen(filename, kMaxFileName + 1) > kMaxFileName) {
    _iqseterr(errnum::kFileOpen);
    return errnum::kFileOpen;
  }
  std::string name(filename, lengthWithoutTrailingBlanks(filename));
  // Opened without waiting, so that a FIFO without a writer cannot hold the call.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size > static_cast<off_t>(kMaxText)) {
    if (fd >= 0) ::close(fd);
    _iqseterr(errnum::kFileOpen);
    return errnum::kFileOpen;
  }
  std::string contents;
  // A file that is not regular (a directory, a device, a FIFO) has no text to read: it fails as a read
  // does, and is never read, since reading it could wait or never end.
  bool readOk = S_ISREG(st.st_mode);
  try {
    if (readOk) readOk = readWhole(fd, contents, static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    _iqseterr(errnum::kNoMemory);
    return errnum::kNoMemory;
  }
  bool closeOk = ::close(fd) == 0;
  std::string converted;
  int error = 0;
  if (!readOk) {
    error = errnum::kFileRead;
  } else if (!closeOk) {
    error = errnum::kFileClose;
  } else if (sqreq::convertForServer(contents, Conversion::Name, converted) != 0) {
    error = errnum::kFileRead;
  } else if (converted.size() > kMaxText) {
    // A converted text that outgrew the 16-bit length is refused like an oversized file.
    _iqseterr(errnum::kFileOpen);
    return errnum::kFileOpen;
  }
  if (error != 0) {
    // The server is told that the transfer of the statement text failed.
    _iputint(SQLI_XFERABORT, pipe);
    _iqseterr(error);
    return error;
  }
  _iputint(SQLI_COMMAND, pipe);
  _iputint(0, pipe);
  _iputunsigned(static_cast<unsigned>(converted.size()), pipe);
  _iputpbuf(converted.data(), static_cast<int32_t>(converted.size()), pipe);
  return 0;
}
