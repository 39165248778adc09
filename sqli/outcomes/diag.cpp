// The diagnostics area: exceptions of the last statement, warning SQLSTATEs, and the SQLSTATE of the
// current SQLCODE.

#include "sqli/outcomes/diag.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errnums.h"
#include "msgfile.h"
#include "oslib/control/codeplace.h"
#include "sqli/outcomes/diag_success.h"
#include "sqli/outcomes/sqlstatemap.h"

namespace {

// Bounded copy that always terminates; NULL gives the empty text.
void copyText(char* dst, size_t size, const char* src) {
  if (src == nullptr) {
    dst[0] = '\0';
    return;
  }
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void setState(char* dst, std::string_view state) {
  size_t n = std::min<size_t>(state.size(), 5);
  std::memcpy(dst, state.data(), n);
  dst[n] = '\0';
}

std::string_view stateOf(const char* s) { return std::string_view(s, strnlen(s, 5)); }

bool isWarningState(const char* s) { return s[0] == '0' && s[1] == '1'; }

// Sets sqlca's code and SQLCODE without touching the area; used where recording through the area is
// what failed.
void setCodeOnly(sqlitcb* block, int32_t code) {
  block->sqlca_ptr->sqlcode = code;
  *block->sqlcode_ptr = code;
}

sqli_diagarea* makeArea(sqlitcb* block) {
  auto* area = static_cast<sqli_diagarea*>(std::calloc(1, sizeof(sqli_diagarea)));
  auto* exc = static_cast<sqli_diagexc*>(std::calloc(SQ_DIAG_GROWTH, sizeof(sqli_diagexc)));
  if (area == nullptr || exc == nullptr) {
    std::free(area);
    std::free(exc);
    return nullptr;
  }
  area->exc = exc;
  block->diag_area = area;
  block->diag_capacity = SQ_DIAG_GROWTH;
  return area;
}

// The fields every exception of the statement carries: the names of the connection.
void stampNames(sqli_diagexc& e, const sqlitcb* block) {
  copyText(e.server, sizeof e.server, block->diag_server);
  copyText(e.connection, sizeof e.connection, block->diag_connection);
  sqli_diagarea* area = block->diag_area;
  if (area != nullptr && &e == &area->exc[0]) area->first_names_current = 1;
}

// Records at and below the count may have been written: the next emptying clears them.
void noteUsed(sqli_diagarea* area) { area->used = std::max(area->used, area->count); }

// Fills the record at the count with a fresh exception and counts it. Room must have been made.
sqli_diagexc& appendException(sqlitcb* block, std::string_view state, int32_t code) {
  sqli_diagarea* area = block->diag_area;
  sqli_diagexc& e = area->exc[area->count++];
  noteUsed(area);
  setState(e.sqlstate, state);
  e.sqlcode = code;
  stampNames(e, block);
  e.msglen = 0;
  e.msgtext[0] = '\0';
  e.msgparam[0] = '\0';
  return e;
}

void takeMessageParameter(sqli_diagexc& e, const sqlitcb* block) {
  copyText(e.msgparam, sizeof e.msgparam, block->sqlca_ptr->sqlerrm);
}

bool areaHoldsState(const sqli_diagarea* area, std::string_view state) {
  for (int32_t i = 0; i < area->count; ++i) {
    if (stateOf(area->exc[i].sqlstate) == state) return true;
  }
  return false;
}

// A map that could not be loaded is reported once, as an exception of its own placed before the
// exception of the code being recorded, so that the code's record stays the last one.
void reportMapProblem(sqlitcb* block) {
  int32_t problem = sq_xtbl_failure();
  if (problem == 0 || sq_xtbl_reported() || dgrealloc(block) != 0) return;
  sqli_diagarea* area = block->diag_area;
  sqli_diagexc& added = appendException(block, "", problem);
  copyText(added.msgparam, sizeof added.msgparam, sq_xtbl_name());
  if (area->count >= 2) std::swap(area->exc[area->count - 1], area->exc[area->count - 2]);
  sq_xtbl_mark_reported();
}

struct BeWarning {
  int32_t bit;
  std::string_view statement;  // database or connection statement
  std::string_view other;
};

constexpr std::array<BeWarning, 6> kBeWarnings{{
    {0x01, "01Q01", "01004"},  // REVOKE turns "01004" into "01006"
    {0x02, "01Q03", "01003"},
    {0x04, "01Q04", "01007"},
    {0x08, "01Q05", "01Q05"},
    {0x10, "01Q06", "01Q06"},
    {0x20, "01Q10", "01Q11"},
}};

struct FeWarning {
  int32_t kind;
  std::string_view state;
};

constexpr std::array<FeWarning, 4> kFeWarnings{{{1, "01004"}, {3, "01Q09"}, {4, "01Q07"}, {5, "01Q08"}}};

}  // namespace

extern "C" TSN_ROUND_TRIP int _sqinitdiag(sqlitcb* block) {
  setState(block->sqlstate_ptr, "00000");
  block->options &= static_cast<uint16_t>(~(SQ_OPT_DBSTMT | SQ_OPT_REVOKE));
  block->conn_stmt = 0;
  if (block->options & SQ_OPT_CLEARED) return 0;
  sqli_diagarea* area = block->diag_area != nullptr ? block->diag_area : makeArea(block);
  if (area == nullptr) {
    setCodeOnly(block, errnum::kNoMemory);
    return errnum::kNoMemory;
  }
  // Records beyond the ones written since the last emptying are clear already.
  const int32_t written = std::min(std::max(area->used, area->count), block->diag_capacity);
  for (int32_t i = 0; i < written; ++i) {
    area->exc[i].sqlstate[0] = '\0';
    area->exc[i].msgparam[0] = '\0';
  }
  area->count = 0;
  area->used = 0;
  return 0;
}

extern "C" int _sqclrca_after_success(sqlitcb* block) {
  if (!sqdiag::success_standing(block)) return 0;
  // What _sqclrca and _sqinitdiag change of that state; everything else they would set holds already.
  sqdiag::clear_outcome_after_success(block);
  block->diag_area->count = 0;
  block->diag_area->used = 0;
  block->options |= SQ_OPT_CLEARED;
  return 1;
}

extern "C" int dgrealloc(sqlitcb* block) {
  sqli_diagarea* area = block->diag_area;
  if (area == nullptr) return -1;
  if (area->count < block->diag_capacity) return 0;
  int32_t capacity = block->diag_capacity + SQ_DIAG_GROWTH;
  auto* grown = static_cast<sqli_diagexc*>(std::realloc(area->exc, sizeof(sqli_diagexc) * capacity));
  if (grown == nullptr) {
    setCodeOnly(block, errnum::kNoMemory);
    return -1;
  }
  std::memset(grown + block->diag_capacity, 0, sizeof(sqli_diagexc) * SQ_DIAG_GROWTH);
  area->exc = grown;
  block->diag_capacity = capacity;
  return 0;
}

namespace {

// What _sqsetCODE does for anything but a success that counts the first record again as it stands.
[[gnu::noinline]] int setCodeRecorded(sqlitcb* block) {
  sqli_diagarea* area = block->diag_area;
  if (area == nullptr || (area->count >= block->diag_capacity && dgrealloc(block) != 0)) return -1;
  int32_t code = *block->sqlcode_ptr;
  if (code == 0 && area->count == 0 && sqdiag::first_plain_success(area, block)) {
    area->count = 1;
    noteUsed(area);
    return 0;
  }
  if (code == 0 && area->count > 0) {
    for (int32_t i = 0; i < area->count; ++i) stampNames(area->exc[i], block);
    return 0;
  }
  bool afterWarnings = area->count > 0 && isWarningState(area->exc[0].sqlstate);
  if (code == errnum::kRoutineError || code == 0 || !afterWarnings) {
    sqli_diagexc* last = area->count > 0 ? &area->exc[area->count - 1] : nullptr;
    if (code != 0 && last != nullptr && last->sqlcode == 0 && last->sqlstate[0] == '\0') {
      last->sqlcode = code;
      stampNames(*last, block);
      takeMessageParameter(*last, block);
      return 0;
    }
    takeMessageParameter(appendException(block, "", code), block);
    return 0;
  }
  // An error after warnings replaces them.
  noteUsed(area);
  area->count = 0;
  takeMessageParameter(appendException(block, "00000", code), block);
  return 0;
}

}  // namespace

// Every successful FETCH of a row comes here: its usual outcome is decided without the rest's frame.
extern "C" TSN_ROUND_TRIP int _sqsetCODE(sqlitcb* block) {
  block->options &= static_cast<uint16_t>(~SQ_OPT_CLEARED);
  if ((block->options & SQ_OPT_NODIAG) != 0) return 0;
  sqli_diagarea* area = block->diag_area;
  if (area != nullptr && area->count == 0 && block->diag_capacity > 0 && *block->sqlcode_ptr == 0 &&
      sqdiag::first_plain_success(area, block)) {
    area->count = 1;
    noteUsed(area);
    return 0;
  }
  return setCodeRecorded(block);
}

extern "C" int CpyWarn(const char* state, sqlitcb* block) {
  block->options &= static_cast<uint16_t>(~SQ_OPT_CLEARED);
  if (state == nullptr) return -1;
  std::string_view warning = stateOf(state);
  if ((block->options & SQ_OPT_NODIAG) != 0) {
    // An entry that records no outcome in the area still says in SQLSTATE that it warned.
    if (*block->sqlcode_ptr == 0 && stateOf(block->sqlstate_ptr) == "00000") setState(block->sqlstate_ptr, warning);
    return 0;
  }
  sqli_diagarea* area = block->diag_area;
  if (area == nullptr || dgrealloc(block) != 0) return -1;
  if (areaHoldsState(area, warning)) return 0;
  if (*block->sqlcode_ptr == 0 && stateOf(block->sqlstate_ptr) == "00000") {
    // The first warning is the statement's SQLSTATE and its first exception. It is counted at once, so
    // that a second warning gets an exception of its own instead of taking this one's place.
    setState(block->sqlstate_ptr, warning);
    sqli_diagexc& first = area->exc[0];
    setState(first.sqlstate, warning);
    first.sqlcode = 0;
    stampNames(first, block);
    if (area->count == 0) {
      first.msglen = 0;
      first.msgtext[0] = '\0';
      first.msgparam[0] = '\0';
      area->count = 1;
      noteUsed(area);
    }
    return 0;
  }
  appendException(block, warning, 0);
  return 0;
}

extern "C" void _sqbeWARN(int32_t bits, sqlitcb* block) {
  bool statementFlag = (block->options & SQ_OPT_DBSTMT) != 0 || block->conn_stmt != 0;
  bool revoke = (block->options & SQ_OPT_REVOKE) != 0;
  for (const BeWarning& w : kBeWarnings) {
    if ((bits & w.bit) == 0) continue;
    std::string_view state = statementFlag ? w.statement : w.other;
    if (!statementFlag && w.bit == 0x01 && revoke) state = "01006";
    char text[6];
    setState(text, state);
    CpyWarn(text, block);
  }
}

extern "C" int _sqfeWARN(int32_t kind) {
  sqlitcb* block = getsqlitcb();
  if (block == nullptr) return -1;
  for (const FeWarning& w : kFeWarnings) {
    if (w.kind != kind) continue;
    char text[6];
    setState(text, w.state);
    CpyWarn(text, block);
  }
  return 0;
}

extern "C" int _sqsetsqlstate(sqlitcb* block) {
  if (block->diag_area == nullptr && makeArea(block) == nullptr) {
    setCodeOnly(block, errnum::kNoMemory);
    return -1;
  }
  sqli_diagarea* area = block->diag_area;
  char warning[6] = "";
  if (area->count > 0) setState(warning, stateOf(area->exc[0].sqlstate));
  char state[6];
  int32_t result = MapSqlstate(state, *block->sqlcode_ptr, warning, block);
  setState(block->sqlstate_ptr, stateOf(state));
  if (result < 0) reportMapProblem(block);
  return 0;
}

extern "C" int MapException(int32_t position, char* state, int32_t* code, sqlitcb* block) {
  const sqli_diagarea* area = block->diag_area;
  if (area == nullptr || position < 1 || position > area->count) {
    _sqdiagerr(errnum::kBadRequest, block);
    return -1;
  }
  const sqli_diagexc& e = area->exc[position - 1];
  *code = e.sqlcode;
  state[0] = '\0';
  if (e.sqlcode == 0) setState(state, stateOf(e.sqlstate));
  return 0;
}

extern "C" void _sqdiagerr(int32_t code, sqlitcb* block) {
  setCodeOnly(block, code);
  setState(block->sqlstate_ptr, "QZ001");
}

extern "C" void _sqsetconnsrvrnm(const char* server, const char* connection, sqlitcb* block) {
  copyText(block->diag_server, sizeof block->diag_server, server);
  copyText(block->diag_connection, sizeof block->diag_connection, connection);
  if (block->diag_area != nullptr) block->diag_area->first_names_current = 0;
}

extern "C" void setconnstmt(sqlitcb* block) { block->conn_stmt = 1; }

extern "C" void _iqdbflag(sqlitcb* block) { block->options |= SQ_OPT_DBSTMT; }

extern "C" void _iqrevokeflag(sqlitcb* block) { block->options |= SQ_OPT_REVOKE; }

extern "C" int _sq_udr_sqlstate(const char* state, int32_t length, const char* text) {
  sqlitcb* block = getsqlitcb();
  if (block == nullptr || state == nullptr || block->diag_area == nullptr || dgrealloc(block) != 0) return -1;
  sqli_diagarea* area = block->diag_area;
  std::string_view routineState = stateOf(state);
  if (*block->sqlcode_ptr == 0 && stateOf(block->sqlstate_ptr) == "00000") {
    setState(block->sqlstate_ptr, routineState);
  }
  auto putMessage = [&](sqli_diagexc& e) {
    if (length <= 0 || text == nullptr) return;
    int32_t n = std::min<int32_t>(length, SQ_DIAG_MSGLEN);
    std::memcpy(e.msgtext, text, static_cast<size_t>(n));
    if (n < SQ_DIAG_MSGLEN) e.msgtext[n] = '\0';
    e.msglen = n;
  };
  sqli_diagexc* last = area->count > 0 ? &area->exc[area->count - 1] : nullptr;
  if (last != nullptr && last->sqlcode == errnum::kRoutineError &&
      (last->sqlstate[0] == '\0' || isWarningState(last->sqlstate))) {
    putMessage(*last);
    setState(last->sqlstate, routineState);
    if (block->sqlstate_ptr[0] == '*') setState(block->sqlstate_ptr, routineState);
    return 0;
  }
  putMessage(appendException(block, routineState, 0));
  return 0;
}
