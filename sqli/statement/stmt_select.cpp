// Statements that return one row into host variables: the singleton SELECT (sqli_slct), EXECUTE
// PROCEDURE into host variables (sqli_proc_exec), EXECUTE ... INTO of a prepared statement, and the shared
// first step that sends a record's id or text with its input values.
#include <cstring>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/rows/fetch.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/protocol/rettype_memo.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

namespace {

constexpr int32_t kNoRows = 100;
constexpr uint8_t kCap0Extended = 0x20;
constexpr int kRettypeItems = SQ_RT_WRITE | SQ_RT_WORDONE | SQ_RT_CHECKQUAL;  // 0x15
constexpr int kUpdtDescriptor = SQ_UPD_DESCRIPTOR;
constexpr int kUpdtIndicator = SQ_UPD_NEEDIND;

bool reparse_on(const sqlitcb *block)
{
    return block->current_conn != nullptr && block->current_conn->reparse != 0;
}

// Ends a singleton statement on the server: released while statements are re-sent as text, else closed.
void end_statement(sqlitcb *block)
{
    if (reparse_on(block))
        _sqs_rel(block);
    else
        _sqs_close(block);
}

// The row that arrived goes into the output items (or the named descriptor). A statement executed again
// into the same host variables finds the plan its last row made: a row that records nothing is stored by
// it in one pass, anything else takes the general way, which writes the same bytes again.
void deliver_row(sqcursor *record, int outcount, struct sqlvar_struct *outitems, struct sqlda *descriptor,
                 int convert, sqlitcb *block)
{
    int mode = (descriptor != nullptr ? kUpdtDescriptor : 0) | (convert != 0 ? kUpdtIndicator : 0);
    record->buf_pos = record->buf_start;
    if (descriptor == nullptr && _sqdeliver_planned(record, outcount, outitems, mode, block) != 0)
        return;
    _iqupdtargs(record, outcount, outitems, descriptor, mode, block);
}

// _sqinitcursor; clear false when sqlca and the diagnostics area were cleared for this statement and
// nothing was written to them since, so that a second clearing would change nothing.
int init_cursor(sqcursor *record, char **texts, int count, sqinputs *pair, val_t *values,
                struct sqlvar_struct *items, sqlitcb *block, int closeflag, bool clear)
{
    if (clear)
        _sqclrca(block);
    if (pair != nullptr) {
        pair->count = count;
        pair->items = items;
    }
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    _sqsetup(record);
    if ((record->flags & SQC_DEFPREP) != 0 || record->stmt_id != -1) {
        if (_sqs_(0, block) != 0 || block->current_conn == nullptr) [[unlikely]]
            return sq_code(block);
        if (_sqcheck_eos(items, values, count) != 0) [[unlikely]]
            return sq_code(block);
        if (!((record->flags & SQC_DEFPREP) != 0 && record->stmt_id == -1))
            _sqs_id(record->stmt_id, block);
    } else {
        if (texts == nullptr)
            return _iqseterr(errnum::kNotPrepared);
        if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
            return sq_code(block);
        if (_sqcheck_eos(items, values, count) != 0)
            return sq_code(block);
        if (_sqs_cmd(texts, count, block) < 0)
            return sq_code(block);
        _sqs_ndesc(block);
    }
    if (_sqs_vs(SQLI_BIND, count, items, values, block) >= 0) [[likely]] {
        record->row_count = 0;
        record->buf_pos = record->buf_start;
        return 0;
    }
    if (closeflag != 0)
        end_statement(block);
    return _sqr_after_failure(record, 0, block);
}

// Which kind of statement runs: a singleton SELECT or an EXECUTE PROCEDURE.
struct SingletonKind {
    bool procedure;
    bool cleared = false;  // sqlca and the diagnostics area were cleared for this statement, nothing since
};

TSN_ROUND_TRIP
int run_singleton(SingletonKind kind, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
                  int outcount, struct sqlvar_struct *outitems, val_t *values, int convert, int closeflag,
                  sqlitcb *block, int named, const char *outdesc)
{
    sqinputs pair{};
    if (int32_t failed = init_cursor(record, texts, count, &pair, values, items, block, closeflag, !kind.cleared);
        failed != 0)
        return failed;
    // A named target is a system descriptor; without its name the items given are that descriptor's.
    struct sqlda named_view {};
    struct sqlda *descriptor = nullptr;
    if (named != 0 && outdesc != nullptr) [[unlikely]] {
        descriptor = _sqdescriptor(outdesc, block);
        if (descriptor == nullptr)
            return sq_code(block);
        outcount = descriptor->sqld;
        outitems = descriptor->sqlvar;
    } else if (named != 0) [[unlikely]] {
        named_view.sqld = static_cast<int16_t>(outcount);
        named_view.sqlvar = outitems;
        descriptor = &named_view;
    }
    if (kind.procedure && _sqs_blobs(nullptr, values, block, 0, items, count) != 0) {
        // The server is told that the transfer failed, and its replies keep the stream in step.
        if (currpipe *pipe = _sqcurpipe(block); pipe != nullptr)
            _iputint(SQLI_XFERABORT, pipe);
        return _sqr_after_failure(record, 0, block);
    }
    const connp *conn = block->current_conn;
    currpipe *pipe = _sqcurpipe(block);
    // Only a statement the server knows by id and keeps after this request can be spared its types.
    const bool kept = record->stmt_id != -1 && closeflag == 0 && (record->flags & SQC_DEFPREP) == 0;
    const sqrettype::Mark mark = sqrettype::begin(pipe, kept ? record->stmt_id : -1);
    // The server keeps the output types an execution asked for (even one that failed) until the
    // statement is prepared again: an execution that asks for nothing must then send its own types.
    int nonesent = 1;
    if (conn != nullptr && (conn->capabilities[0] & kCap0Extended) != 0) {
        if (record->stmt_id == -1)
            record->flags |= SQC_RETTYPE2;
        if ((record->flags & SQC_DEFPREP) == 0) {
            int options = kRettypeItems | (named != 0 ? SQ_RT_NAMEDDESC : 0)
                          | ((record->flags & SQC_TYPESASKED) != 0 ? SQ_RT_ALWAYS : 0);
            if (_sqs_rettype(record, outcount, outitems, options, &nonesent, block) != 0) [[unlikely]] {
                record->flags &= ~static_cast<uint32_t>(SQC_RETTYPE2);
                if (closeflag != 0)
                    end_statement(block);
                return _sqr_after_failure(record, 0, block);
            }
            if (nonesent == 0)
                record->flags |= SQC_TYPESASKED;
        }
    }
    sqrettype::built(pipe, mark);
    if (kind.procedure)
        _sqs_exproc(block);
    else
        _sqs_slct(block);
    if (closeflag != 0)
        end_statement(block);
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_messages(record, 0, block);
    // A lost connection took its stream and its records with it.
    if (_sqconn_lost(block, loss)) [[unlikely]]
        return sq_code(block);
    sqrettype::settle(pipe, sq_code(block) < 0);
    if (nonesent == 2 && sq_code(block) >= 0)
        record->flags &= ~static_cast<uint32_t>(SQC_TYPESASKED);

    int32_t code = sq_code(block);
    record->buf_pos = record->buf_start;
    const bool done = (record->flags & SQC_DONE) != 0;
    if (kind.procedure) {
        if (record->var_col_count != 0 && record->_SQCcl_tupleinfo != nullptr)
            record->_SQCcl_tupleinfo[SQ_TUPINFO_INDEX] = 0;
        if (record->row_count > 0)
            deliver_row(record, outcount, outitems, descriptor, convert, block);
        if (sq_code(block) >= 0 && done && record->row_count == 0)
            _iqseterr(kNoRows);
        if (block->sqlca_ptr->sqlwarn.sqlwarn3 == 'W') {
            int columns = record->ncols;
            _sqclrca(block);
            _iqseterr(columns >= outcount ? errnum::kMoreColumns : errnum::kFewerColumns);
        }
    } else {
        const bool ansi = conn != nullptr && conn->db_ansi != 0;
        if (code >= 0 && done
            && ((record->stmt_type != SQ_STMT_SELECT_INTO && record->row_count == 0)
                || (ansi && record->stmt_type == SQ_STMT_SELECT_INTO && block->sqlca_ptr->sqlerrd[2] < 1)))
            _iqseterr(kNoRows);
        if (sq_code(block) == 0 && record->row_count > 0) {
            if (outdesc != nullptr && (record->flags & SQC_DEFPREP) != 0) [[unlikely]] {
                sqli_describe_stmt(0, record, nullptr, outdesc);
                if (_sqconn_lost(block, loss))
                    return sq_code(block);
            }
            deliver_row(record, outcount, outitems, descriptor, convert, block);
        }
    }
    record->flags &= ~static_cast<uint32_t>(SQC_RETTYPE2);
    if (reparse_on(block) && closeflag != 0) [[unlikely]]
        _sqfrcmem(record);
    return sq_code(block);
}

// _sqexecinto; cleared when the caller has just cleared sqlca and the diagnostics area for the statement.
// Looking up a descriptor may write them, so a statement with one clears them again.
int exec_into(sqcursor *record, sqinputs *in, const char *indesc, val_t *values, sqinputs *out,
              const char *outdesc, int convert, sqlitcb *block, bool cleared)
{
    cleared = cleared && indesc == nullptr && outdesc == nullptr;
    sqinputs inputs = in != nullptr ? *in : sqinputs{record->nin, record->in_vars};
    if (indesc != nullptr) {
        struct sqlda *descriptor = _sqdescriptor(indesc, block);
        if (descriptor == nullptr)
            return sq_code(block);
        inputs = sqinputs{descriptor->sqld, descriptor->sqlvar};
    }
    sqinputs outputs = out != nullptr ? *out : sqinputs{0, nullptr};
    int named = 0;
    if (outdesc != nullptr) {
        if (_sqdescriptor(outdesc, block) == nullptr)
            return sq_code(block);
        named = 1;
    }
    if (record->stmt_type == SQ_STMT_EXECPROC) {
        if (outputs.count <= 0 && named == 0) {
            struct sqlda view {};
            view.sqld = static_cast<int16_t>(inputs.count);
            view.sqlvar = inputs.items;
            _sqexecute(record, &view, nullptr, values, 0, block);
        } else {
            run_singleton(SingletonKind{true, cleared}, record, record->cmd_text, inputs.count, inputs.items, outputs.count,
                          outputs.items, values, convert, 0, block, named, outdesc);
        }
    } else {
        run_singleton(SingletonKind{false, cleared}, record, record->cmd_text, inputs.count, inputs.items,
                      outputs.count, outputs.items, values, convert, 0, block, named, outdesc);
    }
    if (int32_t *info = record->_SQCcl_tupleinfo; info != nullptr) {
        int32_t capacity = info[SQ_TUPINFO_CAPACITY];
        info[SQ_TUPINFO_INDEX] = -1;
        info[SQ_TUPINFO_TOTAL] = 0;
        for (int32_t i = 0; i <= capacity; ++i)
            info[SQ_TUPINFO_ROWS + i] = 0;
    }
    return sq_code(block);
}

}  // namespace

extern "C" {

int _sqinitcursor(sqcursor *record, char **texts, int count, sqinputs *pair, val_t *values,
                  struct sqlvar_struct *items, sqlitcb *block, int closeflag)
{
    return init_cursor(record, texts, count, pair, values, items, block, closeflag, true);
}

int __slct(sqcursor *record, char **texts, int count, struct sqlvar_struct *items, int outcount,
           struct sqlvar_struct *outitems, val_t *values, int convert, int closeflag, sqlitcb *block, int named,
           const char *outdesc)
{
    return run_singleton(SingletonKind{false}, record, texts, count, items, outcount, outitems, values, convert,
                         closeflag, block, named, outdesc);
}

int sqli_slct(int, sqcursor *record, char **texts, int count, struct sqlvar_struct *items, int outcount,
              struct sqlvar_struct *outitems, int convert, int, char *colnames, int collflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (collflag != 0) {
        if (int32_t cleared = _sqclrca(block); cleared != 0)
            return cleared;
        return hand_to_collections(tsn_cl_slct, block, items, outcount, outitems, colnames);
    }
    return __slct(record, texts, count, items, outcount, outitems, nullptr, convert, 1, block, 0, nullptr);
}

int sqli_slct_values(int, sqcursor *record, char **texts, int count, val_t *values, int outcount,
                     struct sqlvar_struct *outitems, int convert, int)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    return __slct(record, texts, count, nullptr, outcount, outitems, values, convert, 1, block, 0, nullptr);
}

int sqli_proc_exec_2(int, sqcursor *record, char **texts, int count, struct sqlvar_struct *items, int outcount,
                     struct sqlvar_struct *outitems, int named, int convert, int closeflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    return run_singleton(SingletonKind{true}, record, texts, count, items, outcount, outitems, nullptr, convert,
                         closeflag, block, named, nullptr);
}

int sqli_proc_exec(int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
                   int outcount, struct sqlvar_struct *outitems, int convert, int closeflag)
{
    return sqli_proc_exec_2(version, record, texts, count, items, outcount, outitems, 0, convert, closeflag);
}

int _sqexecinto(sqcursor *record, sqinputs *in, const char *indesc, val_t *values, sqinputs *out,
                const char *outdesc, int convert, sqlitcb *block)
{
    return exec_into(record, in, indesc, values, out, outdesc, convert, block, false);
}

TSN_ROUND_TRIP
int _sqexecinto_cleared(sqcursor *record, sqinputs *in, const char *indesc, val_t *values, sqinputs *out,
                        const char *outdesc, int convert, sqlitcb *block)
{
    return exec_into(record, in, indesc, values, out, outdesc, convert, block, true);
}

}  // extern "C"
