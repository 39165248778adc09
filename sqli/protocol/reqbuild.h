/*
 * Shared helpers of the request builders and the value encoding: the current connection's stream and
 * capabilities, and the conversion of what is sent to the server.
 *
 * What is converted, and how: statement texts and character values of host variables go through the
 * DBAPICODE translation when it is in force, otherwise through the locale's client-to-database code-set
 * conversion when there is one; names (cursor, database, procedure file) and value-record texts go
 * through the locale conversion only, and only while no translation is in force; insert-cursor rows go
 * through the translation only.
 */
#ifndef TSN_SQLI_REQBUILD_H
#define TSN_SQLI_REQBUILD_H

#include <cstdint>
#include <string>
#include <string_view>

#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/outcomes/sqlitcb.h"

namespace sqreq {

// Inline: every request item asks these, several times per request.
// The current connection's stream, or nullptr without a connection.
inline currpipe* pipeOf(sqlitcb* block) {
  return block != nullptr && block->current_conn != nullptr ? block->current_conn->pipe : nullptr;
}
// Capability byte `byte` of the current connection has a bit of mask (false without a connection).
inline bool cap(const sqlitcb* block, int byte, int mask) {
  const connp* conn = block != nullptr ? block->current_conn : nullptr;
  return conn != nullptr && CONN_CAP(conn, byte, mask);
}
// The current database is ANSI.
inline bool ansiDatabase(const sqlitcb* block) {
  return block != nullptr && block->current_conn != nullptr && block->current_conn->db_ansi != 0;
}
// Floats travel as DECIMAL on the current connection.
inline bool floatAsDecimal(const sqlitcb* block) {
  return block != nullptr && block->current_conn != nullptr && block->current_conn->db_float_as_decimal != 0;
}

enum class Conversion { Statement, Name, Row, Value };

// Whether a conversion of that kind would change anything now.
bool converts(Conversion kind);
// Converts text for the server into out: 0, or the error (the locale library's error number, or -1
// when the translation tables cannot be loaded; that error is then in sqlca). An empty text is copied.
int convertForServer(std::string_view text, Conversion kind, std::string& out);

// Sets the request-under-way flag for the life of the object (while a long value or row is written).
class RequestUnderWay {
 public:
  explicit RequestUnderWay(sqlitcb* block) : block_(block) { block_->request_under_way = 1; }
  ~RequestUnderWay() { block_->request_under_way = 0; }
  RequestUnderWay(const RequestUnderWay&) = delete;
  RequestUnderWay& operator=(const RequestUnderWay&) = delete;

 private:
  sqlitcb* block_;
};

}  // namespace sqreq

#endif
