// Request builders of fixed layout: bare codes, ids, fetch sizes, names and column lists.

#include "sqli/protocol/requests.h"

#include <cstring>
#include <string>
#include <string_view>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/hostvars/valueenc.h"

namespace {

using sqreq::Conversion;

// Appends request items of fixed layout to the current connection's stream: a code, then its
// fields in a set order. Each builder first looks up the pipe and writes nothing when there is
// none. Items stay in the order of the calls, so a caller composes a request by calling several
// builders in turn. Where a text can be refused, conversion and length checks come before the
// first write. The connection's capability bits decide the width or presence of some fetch fields.
constexpr int kNameArea = 129;  // room of a converted cursor name, terminator included

// Returns the block whether or not a code was written, so the result does not tell if there was a
// connection.
sqlitcb* putCode(int code, sqlitcb* block) {
  if (currpipe* pipe = sqreq::pipeOf(block)) sqwire::putShort(code, pipe);
  return block;
}

// A fetch buffer size: 32-bit when the server takes big buffers, else 16-bit.
void putBufferSize(int32_t size, sqlitcb* block, currpipe* pipe) {
  // The width must match what the server expects, or it would misread every field that follows.
  if (sqreq::cap(block, 2, 0x20)) {
    _iputlong(size, pipe);
  } else {
    _iputint(size, pipe);
  }
}

}  // namespace

extern "C" {

sqlitcb* _sqs_open(sqlitcb* block) { return putCode(SQLI_OPEN, block); }
sqlitcb* _sqs_exe(sqlitcb* block) { return putCode(SQLI_EXECUTE, block); }
sqlitcb* _sqs_close(sqlitcb* block) { return putCode(SQLI_CLOSE, block); }
sqlitcb* _sqs_rel(sqlitcb* block) { return putCode(SQLI_RELEASE, block); }
TSN_ROUND_TRIP sqlitcb* _sqs_slct(sqlitcb* block) { return putCode(SQLI_SELECT, block); }
sqlitcb* _sqs_commit(sqlitcb* block) { return putCode(SQLI_COMMIT, block); }
sqlitcb* _sqs_ndesc(sqlitcb* block) { return putCode(SQLI_NDESCRIBE, block); }
sqlitcb* _sqs_scroll(sqlitcb* block) { return putCode(SQLI_SCROLL, block); }
sqlitcb* _sqs_dlist(sqlitcb* block) { return putCode(SQLI_DBLIST, block); }
sqlitcb* _sqs_beginwork(sqlitcb* block) { return putCode(SQLI_BEGINWORK, block); }
sqlitcb* _sqs_beginwork_norep(sqlitcb* block) { return putCode(SQLI_BEGINWORK_NOREPLY, block); }
sqlitcb* _sqs_dclose(sqlitcb* block) { return putCode(SQLI_DBCLOSE, block); }
sqlitcb* _sqs_hold(sqlitcb* block) { return putCode(SQLI_HOLD, block); }
sqlitcb* _sqs_wantdone(sqlitcb* block) { return putCode(SQLI_WANTDONE, block); }
sqlitcb* _sqs_exproc(sqlitcb* block) { return putCode(SQLI_EXPROC, block); }
sqlitcb* _sqs_reoptopen(sqlitcb* block) { return putCode(SQLI_REOPTOPEN, block); }
sqlitcb* _sqs_autofree(sqlitcb* block) { return putCode(SQLI_AUTOFREE, block); }
sqlitcb* _sqs_ndesc_id(sqlitcb* block) { return putCode(SQLI_NDESCID, block); }
sqlitcb* _sqs_cidesc(sqlitcb* block) { return putCode(SQLI_CIDESC, block); }

TSN_ROUND_TRIP void _sqs_id(int id, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  sqwire::putShorts(pipe, SQLI_ID, id);
}

void _sqs_roll(sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  _iputint(SQLI_ROLLBACK, pipe);
  _iputint(0, pipe);
}

void _sqs_relcoll(int32_t handle, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  _iputint(SQLI_RELCOLL, pipe);
  _iputlong(handle, pipe);
}

// FetArrSize is read at the time of the call, so a later change affects only later fetches.
void _sqs_fetch(int32_t size, sqlitcb* block) { _sqs_fetch_rows(size, FetArrSize, block); }

void _sqs_fetch_rows(int32_t size, int32_t rows, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  _iputint(SQLI_FETCH, pipe);
  putBufferSize(size, block, pipe);
  // Either bit is enough. Without both, the row count is left out altogether rather than sent as
  // 0, so the item ends after the buffer size.
  if (sqreq::cap(block, 1, 0x40 | 0x80)) _iputint(rows, pipe);
}

// Unlike _sqs_fetch_rows, this item carries no row count; the position is 32-bit and comes before
// the size.
void _sqs_sfetch(int direction, int32_t position, int32_t size, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  _iputint(SQLI_SFETCH, pipe);
  _iputint(direction, pipe);
  _iputlong(position, pipe);
  putBufferSize(size, block, pipe);
}

void _sqs_dopen(const char* name, int mode, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  std::string_view text(name != nullptr ? name : "");
  std::string converted;
  // The name is converted before anything is written, so a failure leaves no half item behind.
  if (int error = sqreq::convertForServer(text, Conversion::Name, converted); error != 0) {
    // With -1 the error is already in sqlca, so recording it again would overwrite it with a
    // meaningless number.
    if (error != -1) _iqseterr(error);
    return;
  }
  // The check is on the converted text, whose length may differ from the name's: 65535 bytes pass,
  // 65536 are refused with nothing written.
  if (converted.size() > 0xFFFF) {
    _iqseterr(errnum::kTextTooLong);
    return;
  }
  _iputint(SQLI_DBOPEN, pipe);
  _iputlbuf(converted.data(), static_cast<int32_t>(converted.size()), pipe);
  _iputint(mode, pipe);
}

void _sqs_name(sqcursor* record, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || record == nullptr) return;
  std::string_view name(record->_SQCname != nullptr ? record->_SQCname : "");
  std::string converted;
  // A name that cannot be converted, or does not fit the name area, is sent as it is.
  if (sqreq::convertForServer(name, Conversion::Name, converted) != 0 || converted.size() >= kNameArea) {
    converted.assign(name.data(), name.size());
  }
  _iputint(SQLI_CURNAME, pipe);
  _iputlbuf(converted.data(), static_cast<int32_t>(std::min<size_t>(converted.size(), 0xFFFF)), pipe);
}

void _sqputcol(char** names, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  for (char** n = names; n != nullptr && *n != nullptr; ++n) {
    // The bounded length stops at 65535, the most a 16-bit length can hold.
    _iputlbuf(*n, static_cast<int32_t>(strnlen(*n, 0xFFFF)), pipe);
  }
  // This 0 ends the list; it is the only thing written when names is null or has no entries.
  _iputint(0, pipe);
}

void _sqs_ulist(int count, char** names, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return;
  _iputint(SQLI_ULIST, pipe);
  _iputint(count, pipe);
  for (int i = 0; names != nullptr && i < count && names[i] != nullptr; ++i) {
    _iputlbuf(names[i], static_cast<int32_t>(strnlen(names[i], 0xFFFF)), pipe);
  }
  _iputint(0, pipe);
}

int32_t _sqputtext(char** texts, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  // Without a connection the caller gets whatever SQLCODE already stands.
  if (pipe == nullptr) return *block->sqlcode_ptr;
  if (texts == nullptr || texts[0] == nullptr) {
    _iputint(0, pipe);
    return *block->sqlcode_ptr;
  }
  std::string joined;
  for (char** t = texts; *t != nullptr; ++t) {
    // The blank goes before every piece but the first, so "SELECT a" and "FROM t" become "SELECT a
    // FROM t" with none trailing.
    if (t != texts) joined.push_back(' ');
    joined.append(*t);
    // The total counts the blanks too: pieces of 32767 and 32768 bytes make 65536 and are refused.
    // Joining first, and writing only after the loop, keeps a refused text out of the stream.
    if (joined.size() > 0xFFFF) {
      _iqseterr(errnum::kTextTooLong);
      return *block->sqlcode_ptr;
    }
  }
  _iputlbuf(joined.data(), static_cast<int32_t>(joined.size()), pipe);
  return *block->sqlcode_ptr;
}

int32_t _sqs_uexe(int count, int valuecount, sqlvar_struct* items, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr) return *block->sqlcode_ptr;
  _iputint(SQLI_UEXECUTE, pipe);
  _iputint(count, pipe);
  // Code 0 leaves out the BIND code, since the values belong to this item and follow its count
  // directly. The values come from items, so no value records are passed, and the SQLCODE of the
  // value list is the result.
  return _sqs_vs(0, valuecount, items, nullptr, block);
}

}  // extern "C"
