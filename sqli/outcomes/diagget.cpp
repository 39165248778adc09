// GET DIAGNOSTICS: statement and exception items of the last statement, with their message texts.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "msgfile.h"
#include "sqldiag.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/outcomes/sqlstatemap.h"
#include "sqltypes.h"

namespace {

// Byte length of the character at p (at most limit bytes) in the client locale; 0 ends the text, -1 is
// an invalid character.
int charLength(const char* p, int limit) {
  // Without a locale object, or in a single-byte locale, each byte is a character and limit is not
  // consulted, so the text must be NUL-terminated.
  gl_locale_obj* locale = CheckRirEnv()->locale;
  if (locale == nullptr || locale->single_byte) return *p == '\0' ? 0 : 1;
  return gl_full_mblen(locale, p, limit);
}

// Stores a text or an integer item into the requester's host variable.
void storeText(const sqldiag_item& req, const char* text, int32_t size) {
  // The source is a character value of its full item size, as the variable's conversion expects.
  std::string value(text, strnlen(text, static_cast<size_t>(size)));
  // A shorter text is padded with NULs: "N" stored with size 2 becomes 'N' and one NUL, so the
  // conversion can read size bytes without running past the text.
  value.resize(static_cast<size_t>(size), '\0');
  _sqvar2var(value.data(), CTYPE_CHAR, size, static_cast<char*>(req.hostvar), req.hosttype, req.hostlen);
}

// The number goes through the same conversion as texts, so the host variable need not be an
// integer. The parameter is a local copy whose address is lent for the call.
void storeInt(const sqldiag_item& req, int32_t number) {
  _sqvar2var(reinterpret_cast<char*>(&number), CTYPE_INT, sizeof number, static_cast<char*>(req.hostvar),
             req.hosttype, req.hostlen);
}

// Answers the items in request order until SQLDIAG_END. An unknown item records an error and stops
// with -1, but the host variables of the items before it are already filled.
int32_t statementItems(sqldiag_item* requests, sqlitcb* block) {
  const sqli_diagarea* area = block->diag_area;
  for (sqldiag_item* req = requests; req->item != SQLDIAG_END; ++req) {
    switch (req->item) {
      case SQLDIAG_NUMBER:
        // Before a diagnostics area exists, the number of exceptions is 0 rather than an error.
        storeInt(*req, area != nullptr ? area->count : 0);
        break;
      case SQLDIAG_MORE:
        storeText(*req, "N", 2);
        break;
      case SQLDIAG_ROW_COUNT:
        storeInt(*req, block->sqlca_ptr->sqlerrd[2]);
        break;
      default:
        _sqdiagerr(errnum::kBadRequest, block);
        return -1;
    }
  }
  return *block->sqlcode_ptr;
}

// What GET DIAGNOSTICS says of one exception.
struct ExceptionView {
  std::array<char, 6> state{};
  std::string text;
  bool standard = false;  // the SQLSTATE has a standard text
  bool routine = false;   // raised by a user-defined routine
};

// Takes the text from the first source that applies: the message MapSqlstate names, the routine's
// own text, the SQLCODE's message with its parameter filled in, or that message as it stands.
ExceptionView describe(const sqli_diagexc& e, sqlitcb* block) {
  ExceptionView view;
  // The recorded SQLSTATE is handed on only with SQLCODE 0, where it alone tells a warning from
  // success. For other codes the mapping starts from the code.
  const char* warning = e.sqlcode == 0 ? e.sqlstate : "";
  int32_t message = MapSqlstate(view.state.data(), e.sqlcode, warning, block);
  // A negative result counts as no standard message, so the choice below falls through to the
  // routine, parameter and plain cases.
  message = std::max<int32_t>(message, 0);
  view.routine = (e.sqlcode == 0 && e.sqlstate[0] != '\0') || e.sqlcode == errnum::kRoutineError;
  std::array<char, SQ_DIAG_MSGLEN + 1> buffer{};
  int length = 0;
  if (message != 0) {
    view.standard = true;
    rget_lmsg(message, buffer.data(), static_cast<int>(buffer.size()), &length);
    view.text = buffer.data();
  } else if (view.routine) {
    // msglen is held within the size limit before it is used as a length, and the copy also ends
    // at an earlier NUL.
    int32_t n = std::clamp<int32_t>(e.msglen, 0, SQ_DIAG_MSGLEN);
    view.text.assign(e.msgtext, strnlen(e.msgtext, static_cast<size_t>(n)));
    // The routine chose its own SQLSTATE, so it replaces the one MapSqlstate wrote.
    std::memcpy(view.state.data(), e.sqlstate, 5);
    view.state[5] = '\0';
  } else if (e.msgparam[0] != '\0') {
    std::array<char, SQ_ERRMSG_MAX + 1> formatted{};
    geterrmsg(e.sqlcode, formatted.data(), e.msgparam);
    view.text = formatted.data();
  } else {
    rget_lmsg(e.sqlcode, buffer.data(), static_cast<int>(buffer.size()), &length);
    view.text = buffer.data();
  }
  // One trailing newline is dropped before the cut, so neither the text nor the MESSAGE_LENGTH
  // taken from it counts it.
  if (!view.text.empty() && view.text.back() == '\n') view.text.pop_back();
  if (view.text.size() > SQ_DIAG_MSGLEN) view.text.resize(SQ_DIAG_MSGLEN);
  return view;
}

// Exceptions are numbered from 1, so number 3 reads exc[2]. The range check has to come before
// that access; 0 or a number above count records an error and gives -1.
int32_t exceptionItems(sqldiag_item* requests, int32_t number, sqlitcb* block) {
  const sqli_diagarea* area = block->diag_area;
  if (area == nullptr || number < 1 || number > area->count) {
    _sqdiagerr(errnum::kBadRequest, block);
    return -1;
  }
  const sqli_diagexc& e = area->exc[number - 1];
  ExceptionView view = describe(e, block);
  // A standard text wins over the routine mark, in the same order as describe chooses the text.
  const char* classOrigin = view.standard ? "ISO 9075" : view.routine ? "U0001" : "QZ";
  const char* subclassOrigin = view.standard ? "ISO 9075" : view.routine ? "U0001" : "QZ000";
  for (sqldiag_item* req = requests; req->item != SQLDIAG_END; ++req) {
    switch (req->item) {
      case SQLDIAG_RETURNED_SQLSTATE:
        storeText(*req, view.state.data(), 6);
        break;
      case SQLDIAG_CLASS_ORIGIN:
        storeText(*req, classOrigin, 20);
        break;
      case SQLDIAG_SUBCLASS_ORIGIN:
        storeText(*req, subclassOrigin, 20);
        break;
      case SQLDIAG_MESSAGE_TEXT:
        storeText(*req, view.text.c_str(), SQ_DIAG_MSGLEN);
        break;
      case SQLDIAG_MESSAGE_LENGTH:
        storeInt(*req, static_cast<int32_t>(view.text.size()));
        break;
      case SQLDIAG_SERVER_NAME:
        storeText(*req, e.server, SQ_DIAG_NAMELEN);
        break;
      case SQLDIAG_CONNECTION_NAME:
        storeText(*req, e.connection, SQ_DIAG_NAMELEN);
        break;
      case SQLDIAG_SQLCODE:
        storeInt(*req, e.sqlcode);
        break;
      default:
        break;  // other items are not answered for an exception
    }
  }
  return *block->sqlcode_ptr;
}

}  // namespace

// Copies the code's message to out, putting param in place of the first conversion: "Table %s
// missing" with "t1" gives "Table t1 missing". out needs SQ_ERRMSG_MAX + 1 bytes; the result is
// the length without the NUL.
extern "C" int geterrmsg(int32_t code, char* out, const char* param) {
  const char* text = mmsgtext(code);
  size_t used = 0;
  bool paramUsed = false;
  auto put = [&](const char* bytes, size_t n) {
    // A character that does not fit whole is refused, so the limit never splits a multibyte one.
    if (used + n > SQ_ERRMSG_MAX) return false;
    std::memcpy(out + used, bytes, n);
    used += n;
    return true;
  };
  for (const char* p = text; p != nullptr && *p != '\0';) {
    if (*p == '%') {
      // The first conversion takes the parameter; later ones are dropped with their letter.
      if (!paramUsed && param != nullptr) {
        for (const char* q = param; *q != '\0';) {
          int n = charLength(q, static_cast<int>(strnlen(q, 8)));
          if (n <= 0 || !put(q, static_cast<size_t>(n))) break;
          q += n;
        }
      }
      paramUsed = true;
      // A '%' that ends the text is skipped alone; stepping over two bytes would pass the
      // terminating NUL.
      p += p[1] != '\0' ? 2 : 1;
      continue;
    }
    int n = charLength(p, static_cast<int>(strnlen(p, 8)));
    if (n <= 0 || !put(p, static_cast<size_t>(n))) break;
    p += n;
  }
  out[used] = '\0';
  return static_cast<int>(used);
}

// Exception -1 asks for the statement items, other values for the exception of that number. sqlca
// is not cleared first, since the outcome of the previous statement is what gets read.
extern "C" int32_t sqli_diag_get(void* unused, sqldiag_item* requests, int32_t exception) {
  sqlitcb* block = getsqlitcb();
  if (block == nullptr || requests == nullptr) return -1;
  if (exception == -1) return statementItems(requests, block);
  return exceptionItems(requests, exception, block);
}

// Hands out the block's own buffer, not a copy, so the text changes when a later call empties or
// rewrites it.
extern "C" char* tsn_get_msg_param(void) {
  sqlitcb* block = getsqlitcb();
  return block != nullptr ? block->full_error_text : nullptr;
}
