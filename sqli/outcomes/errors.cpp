// Recording outcomes in sqlca, SQLCODE, SQLSTATE and the diagnostics area: the reset at the start of
// every public call, the two error setters, the snapshot that makes the first error of a reply the one
// the caller sees, and the client's own failure kept across the replies that follow it.
#include <cstring>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr size_t kSqlerrmText = sizeof(sqlca_s::sqlerrm) - 1;

void set_code(sqlitcb *block, int32_t code)
{
    block->sqlca_ptr->sqlcode = code;
    *block->sqlcode_ptr = code;
}

// Replies of requests queued under OPTMSG are read before a new error is recorded, so that an error
// among them is the one reported. True when such an error now stands.
bool deferred_error_stands(sqlitcb *block)
{
    connp *conn = block->current_conn;
    if (conn == nullptr || conn->optmsg == 0 || block->request_under_way != 0)
        return false;
    currpipe *pipe = conn->pipe;
    if (pipe == nullptr || pipe->send_start == nullptr || pipe->write_pos <= pipe->send_start)
        return false;
    sqcursor scratch{};
    int16_t saved = conn->optmsg;
    conn->optmsg = 0;
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_messages(&scratch, 0, block);
    if (!_sqconn_lost(block, loss))
        conn->optmsg = saved;
    return *block->sqlcode_ptr != 0;
}

}  // namespace

extern "C" {

TSN_ROUND_TRIP int32_t _sqclrca(sqlitcb *block)
{
    sqlca_s *ca = block->sqlca_ptr;
    set_code(block, 0);
    ca->sqlerrd[1] = 0;
    std::memset(&ca->sqlwarn, ' ', sizeof ca->sqlwarn);
    ca->sqlerrm[0] = '\0';
    _sqinitdiag(block);
    if (*block->sqlcode_ptr == 0) {
        if (block->request_under_way != 0)
            _iqseterr(errnum::kRequestUnderWay);
        if ((block->options & SQ_OPT_CLEARED) == 0) {
            block->first_error_saved = 0;
            block->full_error_text[0] = '\0';
        }
        block->options |= SQ_OPT_CLEARED;
    }
    return *block->sqlcode_ptr;
}

int32_t _iqseterr(int32_t code)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        block = CheckGlobInit();
    if (block == nullptr)
        return code;
    if (code == 0 && (block->options & SQ_OPT_CLEARED) != 0)
        return code;
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_CLEARED);
    if (deferred_error_stands(block))
        return code;
    set_code(block, code);
    _sqsetCODE(block);
    _sqsetsqlstate(block);
    setisamerr(block->sqlca_ptr->sqlerrd[1], block);
    if (block->first_error_saved == 0)
        save_first_sqlca(block->sqlca_ptr, block);
    return code;
}

int32_t _iqset2err(int32_t code, int32_t isam, const char *text)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        return code;
    if (code == 0 && isam == 0 && text == nullptr && (block->options & SQ_OPT_CLEARED) != 0)
        return code;
    sqlca_s *ca = block->sqlca_ptr;
    if (text != nullptr) {
        size_t n = strnlen(text, kSqlerrmText);
        std::memcpy(ca->sqlerrm, text, n);
        ca->sqlerrm[n] = '\0';
    }
    set_code(block, code);
    _sqsetCODE(block);
    _sqsetsqlstate(block);
    ca->sqlerrd[1] = static_cast<int16_t>(isam);
    setisamerr(isam, block);
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_CLEARED);
    return code;
}

int32_t _sqseterr(int32_t n)
{
    return _iqseterr(n - 400);
}

int32_t _sqr_after_failure(sqcursor *record, int32_t deferrable, sqlitcb *block)
{
    const int32_t failure = sq_code(block);
    if (failure >= 0)
        return _sqr_messages(record, deferrable, block);
    const sqlca_s recorded = *block->sqlca_ptr;
    char state[sizeof block->first_error_state];
    std::memcpy(state, block->sqlstate_ptr, sizeof state - 1);
    state[sizeof state - 1] = '\0';
    _sqr_messages(record, deferrable, block);
    *block->sqlca_ptr = recorded;
    *block->sqlcode_ptr = failure;
    std::memcpy(block->sqlstate_ptr, state, sizeof state);
    block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_CLEARED);
    return failure;
}

void setisamerr(int32_t isam, sqlitcb *block)
{
    if (isam == 0)
        return;
    int32_t saved = *block->sqlcode_ptr;
    *block->sqlcode_ptr = isam;
    _sqsetCODE(block);
    *block->sqlcode_ptr = saved;
}

void save_first_sqlca(struct sqlca_s *ca, sqlitcb *block)
{
    block->first_error = *ca;
    std::memcpy(block->first_error_state, block->sqlstate_ptr, sizeof block->first_error_state);
    block->first_error_state[5] = '\0';
    sqli_diagarea *area = block->diag_area;
    if (area != nullptr && area->count > 0 && block->sqlstate_ptr[0] != '*') {
        char *state = area->exc[area->count - 1].sqlstate;
        std::memcpy(state, block->sqlstate_ptr, 5);
        state[5] = '\0';
    }
    block->first_error_saved = 1;
}

void restore_sqlca(struct sqlca_s *ca, sqlitcb *block)
{
    *ca = block->first_error;
    *block->sqlcode_ptr = ca->sqlcode;
    sqli_diagarea *area = block->diag_area;
    if (area != nullptr && area->count > 0) {
        // The SQLSTATE that went with the first error; later errors of the reply leave their exception
        // records without one, so the last record cannot stand in for it.
        const char *state = block->first_error_state[0] != '\0' && block->first_error_state[0] != '*'
                                ? block->first_error_state
                                : area->exc[area->count - 1].sqlstate;
        if (state[0] != '\0') {
            std::memcpy(block->sqlstate_ptr, state, 5);
            block->sqlstate_ptr[5] = '\0';
        }
    }
    block->first_error_saved = 0;
}

}  // extern "C"
