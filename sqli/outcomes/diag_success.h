// The outcome of a call that ends in plain success right after another one did: what clearing sqlca at
// its start and recording its SQLCODE 0 at its end leave behind, told and written in one place for the
// general recording (diag.cpp) and for the FETCH of a row already in the fetch buffer.
#ifndef TSN_SQLI_DIAG_SUCCESS_H
#define TSN_SQLI_DIAG_SUCCESS_H

#include <cstring>

#include "sqlca.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"

namespace sqdiag {

// What a call that ended in plain success leaves behind: its SQLCODE 0 counted as the one exception, as
// it stands, nothing else written since the area was emptied, no statement marks, no error of an earlier
// reply kept and no request under way.
inline bool success_standing(const sqlitcb *block)
{
    const sqli_diagarea *area = block->diag_area;
    constexpr uint16_t kMarks = SQ_OPT_CLEARED | SQ_OPT_DBSTMT | SQ_OPT_REVOKE;
    return area != nullptr && area->count == 1 && area->used == 1 && area->exc[0].sqlstate[0] == '\0'
           && area->exc[0].msgparam[0] == '\0' && (block->options & kMarks) == 0 && block->conn_stmt == 0
           && block->request_under_way == 0 && block->first_error_saved == 0 && block->full_error_text[0] == '\0';
}

// The first record is the plain success exception a fresh record of SQLCODE 0 would make, apart from the
// sqlca message it takes (first_plain_success checks that too): everything a reader sees of it is the
// same, so it can be counted again as it stands instead of being written anew.
inline bool first_record_plain(const sqli_diagarea *area)
{
    const sqli_diagexc &e = area->exc[0];
    return area->first_names_current != 0 && e.sqlstate[0] == '\0' && e.sqlcode == 0 && e.msglen == 0
           && e.msgtext[0] == '\0' && e.msgparam[0] == '\0';
}

inline bool first_plain_success(const sqli_diagarea *area, const sqlitcb *block)
{
    return first_record_plain(area) && block->sqlca_ptr->sqlerrm[0] == '\0';
}

// The sqlca fields clearing changes of what a plain success left behind; everything else it would set
// holds already. The area is left to the caller.
inline void clear_outcome_after_success(sqlitcb *block)
{
    sqlca_s *ca = block->sqlca_ptr;
    ca->sqlcode = 0;
    *block->sqlcode_ptr = 0;
    ca->sqlerrd[1] = 0;
    std::memset(&ca->sqlwarn, ' ', sizeof ca->sqlwarn);
    ca->sqlerrm[0] = '\0';
    std::memcpy(block->sqlstate_ptr, "00000", 6);
}

// A call following a plain success may itself end in plain success with no more than a few stores: the
// area keeps recording (no NODIAG) and its first record is counted again as it stands, so the whole
// outcome of clearing at its start and recording SQLCODE 0 at its end is clear_outcome_after_success.
inline bool success_repeatable(const sqlitcb *block)
{
    return success_standing(block) && (block->options & SQ_OPT_NODIAG) == 0 && block->diag_capacity > 0
           && first_record_plain(block->diag_area);
}

}  // namespace sqdiag

#endif
