// Insert-cursor rows: the PUT request of the rows buffered by an insert cursor.

#include <string>

#include "sqli/hostvars/dbapicode.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/requests.h"

namespace {

// A row as it goes to the server: through the DBAPICODE translation when it is in force.
void putRow(const char* row, int32_t length, currpipe* pipe) {
  if (_sqdbapi != 0 && length > 0) {
    std::string translated(static_cast<size_t>(length), '\0');
    if (CPVARTODB(row, translated.data(), length) == 0) {
      _iputpbuf(translated.data(), length, pipe);
      return;
    }
  }
  _iputpbuf(row, length, pipe);
}

void putRowLength(int32_t length, sqlitcb* block, currpipe* pipe) {
  if (sqreq::cap(block, 0, 0x08)) {
    _iputlong(length, pipe);
  } else {
    _iputint(length, pipe);
  }
}

bool hasVariableRows(const sqcursor* record) {
  const int32_t* info = record->_SQCcl_tupleinfo;
  return record->var_col_count != 0 && info != nullptr && info[SQ_TUPINFO_TOTAL] > 0;
}

}  // namespace

extern "C" void _sqs_put(sqcursor* record, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || record == nullptr) return;
  if (hasVariableRows(record)) {
    _sqs_putvar(record, block);
    return;
  }
  int32_t length = record->row_size;
  int32_t filled = record->buf_start != nullptr && record->buf_pos != nullptr
                       ? static_cast<int32_t>(record->buf_pos - record->buf_start)
                       : 0;
  int32_t rows = length > 0 ? filled / length : record->row_count;
  _iputint(SQLI_PUT, pipe);
  putRowLength(length, block, pipe);
  if (sqreq::cap(block, 2, 0x20)) {
    _iputlong(rows, pipe);
  } else {
    _iputint(rows, pipe);
  }
  if (length <= 0) return;
  sqreq::RequestUnderWay underWay(block);
  for (int32_t i = 0; i < rows; ++i) putRow(record->buf_start + static_cast<ptrdiff_t>(i) * length, length, pipe);
}

extern "C" void _sqs_putvar(sqcursor* record, sqlitcb* block) {
  currpipe* pipe = sqreq::pipeOf(block);
  if (pipe == nullptr || record == nullptr || record->_SQCcl_tupleinfo == nullptr) return;
  const int32_t* info = record->_SQCcl_tupleinfo;
  int32_t rows = info[SQ_TUPINFO_INDEX] + 1;
  int32_t capacity = info[SQ_TUPINFO_CAPACITY];
  int32_t total = info[SQ_TUPINFO_TOTAL];
  sqreq::RequestUnderWay underWay(block);
  int32_t offset = 0;
  for (int32_t i = 0; i < rows && i <= capacity; ++i) {
    int32_t length = info[SQ_TUPINFO_ROWS + i];
    // Rows lie one after the other in the buffer; never send past what the list says it holds.
    if (length < 0 || length > total - offset) break;
    _iputint(SQLI_PUT, pipe);
    putRowLength(length, block, pipe);
    _iputint(1, pipe);
    putRow(record->buf_start + offset, length, pipe);
    offset += length;
  }
}
