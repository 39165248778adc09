// Dynamic SQL: PREPARE, EXECUTE (with the re-prepare of deferred and XA statements), EXECUTE IMMEDIATE,
// and the statement type of a text's first word.
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "oslib/locale/charclass.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

namespace {

constexpr uint8_t kCap0NdescidBits = 0x02 | 0x04;

bool defprep_on(const sqlitcb *block)
{
    return (block->options & SQ_OPT_DEFPREP) != 0;
}

// False without a connection; otherwise either of the two bits is enough.
bool ndescid_possible(const sqlitcb *block)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[0] & kCap0NdescidBits) != 0;
}

// Executing an XA copy exchanges SQC_XA_UNPREPARED for SQC_XA_PREPARED, so testing both recognises
// the record before and after its new prepare.
bool is_xa_copy(const sqcursor *record)
{
    return (record->flags & (SQC_XA_UNPREPARED | SQC_XA_PREPARED)) != 0;
}

// These are the types after which _sqexecute calls _sqdbstmt_done, which can free every record of
// the connection, the executed one included.
bool is_database_statement(int type)
{
    return type == SQ_STMT_DATABASE || type == SQ_STMT_CREATEDB || type == SQ_STMT_DROPDB
           || type == SQ_STMT_CLOSEDB || type == SQ_STMT_STARTDB;
}

}  // namespace

extern "C" {

// Returns null with kUnknownDescriptor recorded when the name is null or not found, so callers
// only need to return sq_code.
struct sqlda *_sqdescriptor(const char *name, sqlitcb *block)
{
    if (name == nullptr) {
        _iqseterr(errnum::kUnknownDescriptor);
        return nullptr;
    }
    std::string key(name);
    // Trailing blanks do not count, as in names from blank-padded host variables: "d1  " is looked
    // up as "d1". Leading blanks are kept.
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    auto *descriptor = static_cast<struct sqlda *>(_iqdlocate(key.c_str(), block));
    if (descriptor == nullptr)
        _iqseterr(errnum::kUnknownDescriptor);
    return descriptor;
}

// Skips leading white space, lowers the first word and compares it. "  SELECT a" gives "select"
// and SQ_STMT_SELECT; "update t" gives -1, as do a null and an empty text.
int get_stmt_type(const char *text)
{
    if (text == nullptr)
        return -1;
    while (*text != '\0' && qzisspace(*text))
        ++text;
    std::string word;
    // The cast keeps bytes above 127 from becoming negative indexes into the table.
    for (; *text != '\0' && *text != ' '; ++text)
        word.push_back(static_cast<char>(_qz2lowmap[static_cast<unsigned char>(*text)]));
    if (word == "select")
        return SQ_STMT_SELECT;
    if (word == "insert")
        return SQ_STMT_INSERT;
    if (word == "execute")
        return SQ_STMT_EXECPROC;
    return -1;
}

// Sends the text and asks for its description. The reply is read here unless the prepare is
// deferred, in which case a later request reads it. A failure may remove the record, so callers
// must not use it after a negative result.
int _iqprepare(sqcursor *record, const char *text, sqlitcb *block)
{
    _sqclrca(block);
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    _sqsetup(record);
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    const sq_loss_mark loss = _sqloss_mark(block);
    if (record->stmt_id != -1) {
        // A deferred record with an id only loses its old text; any other is released on the
        // server before its type and state are reset for the new statement.
        if ((record->flags & SQC_DEFPREP) != 0) {
            _sqfrcmdtxt(record->cmd_text);
            record->cmd_text = nullptr;
        } else {
            _sqrelease_cursor(record, block);
            if (_sqconn_lost(block, loss))
                return sq_code(block);
            record->stmt_type = 0;
            _sqsetup(record);
        }
    }
    if (_sqs_pre(text, block) != 0) {
        _sqremove_cursor(&record, block);
        return sq_code(block);
    }
    // The record keeps its own copy of the text, as a later prepare may need it after the caller's
    // buffer is gone. Text already kept is not copied again.
    if (record->cmd_text == nullptr) {
        char *pieces[] = {const_cast<char *>(text), nullptr};
        if (_sqcopycmdtxt(record, pieces) != 0)
            _iqseterr(errnum::kNoMemory);
    }
    // Either the option or the record's own flag defers. sqli_exec relies on the flag when it
    // prepares a text that was recorded earlier.
    const bool deferred = defprep_on(block) || (record->flags & SQC_DEFPREP) != 0;
    if (ndescid_possible(block) && deferred)
        _sqs_ndesc_id(block);
    else
        _sqs_ndesc(block);
    _sqs_wantdone(block);
    // The statement is this session's now, answered yet or not.
    _sqcursor_held_here(record, block);
    if (!deferred)
        _sqr_messages(record, 0, block);
    // After a lost connection the record is left alone, neither marked prepared nor removed here.
    if (_sqconn_lost(block, loss))
        return sq_code(block);
    if (sq_code(block) >= 0) {
        // In the deferred case this means only that the request went out: the id can still be -1,
        // which _sqexecute checks before it sends one.
        record->flags |= SQC_HASID | SQC_PREPARED;
    } else {
        _sqremove_cursor(&record, block);
    }
    return sq_code(block);
}

// Records the text without sending a PREPARE; sqli_exec or the cursor's open sends it later. Only
// a server statement left from an earlier prepare causes traffic, as it has to be released first.
sqcursor *_sqprep_deferred(const char *name, const char *text, int stmt_type, sqlitcb *block)
{
    sqcursor *record = sqli_curs_locate(0, name, SQ_KIND_STATEMENT);
    if (record == nullptr) {
        // An error already recorded by the lookup is more precise and is kept.
        if (sq_code(block) >= 0)
            _iqseterr(errnum::kNotDeclared);
        return nullptr;
    }
    // The flag is cleared together with the text and set again only after the new copy succeeds,
    // so a failed copy does not leave a deferred record without text.
    if ((record->flags & SQC_DEFPREP) != 0) {
        _sqfrcmdtxt(record->cmd_text);
        record->cmd_text = nullptr;
        record->flags &= ~static_cast<uint32_t>(SQC_DEFPREP);
    }
    if (record->stmt_id != -1) {
        const sq_loss_mark loss = _sqloss_mark(block);
        _sqrelease_cursor(record, block);
        if (_sqconn_lost(block, loss))
            return nullptr;
    }
    record->stmt_type = 0;
    _sqsetup(record);
    char *pieces[] = {const_cast<char *>(text), nullptr};
    if (_sqcopycmdtxt(record, pieces) != 0) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    // The type from the text's first word routes EXECUTE (singleton SELECT or not) before the server has
    // described the statement; it also keeps the first EXECUTE from resetting the record as unused.
    record->stmt_type = static_cast<int16_t>(stmt_type);
    record->flags |= SQC_DEFPREP;
    return record;
}

// Returns the record, or null with the reason in sqlca. Deferred prepare comes before the
// collection branch and takes the type from the text, not from the caller's stmt_type.
sqcursor *sqli_prep(int, const char *name, const char *text, void *literals, char *colnames, int stmt_type,
                    int listpos, int collflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return nullptr;
    if (_sqclrca(block) != 0)
        return nullptr;
    rldctype();
    // Under deferred prepare the text is only recorded, whatever it works on.
    if (defprep_on(block))
        return _sqprep_deferred(name, text, get_stmt_type(text), block);
    if (collflag != 0)
        return tsn_cl_prep(name, text, literals, colnames, stmt_type, listpos, block);
    sqcursor *record = sqli_curs_locate(0, name, SQ_KIND_STATEMENT);
    if (record == nullptr)
        return nullptr;
    // A record from an earlier deferred prepare must lose the flag as well as the text. Otherwise
    // _iqprepare would defer again and leave the reply unread, although the option is now off.
    if ((record->flags & SQC_DEFPREP) != 0) {
        _sqfrcmdtxt(record->cmd_text);
        record->cmd_text = nullptr;
        record->flags &= ~static_cast<uint32_t>(SQC_DEFPREP);
    }
    if (_iqprepare(record, text, block) < 0)
        return nullptr;
    return record;
}

// Sends id, inputs and execute as one request and then reads the replies. With immediate set there
// are no inputs, and a release follows the execute.
int _sqexecute(sqcursor *record, struct sqlda *in, const char *indesc, val_t *values, int immediate,
               sqlitcb *block)
{
    const int type = record->stmt_type;
    if (type == SQ_STMT_COMMIT || type == SQ_STMT_ROLLBACK) {
        // The result is negative even when the failure left no negative code in sqlca, so callers
        // testing for less than zero notice it.
        if (_sqxclose(type, block) != 0)
            return sq_code(block) < 0 ? sq_code(block) : -1;
    }
    if (type == SQ_STMT_DATABASE || type == SQ_STMT_CREATEDB || type == SQ_STMT_STARTDB)
        _iqdbflag(block);
    else if (type == SQ_STMT_REVOKE)
        _iqrevokeflag(block);
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    sqinputs inputs{0, nullptr};
    if (immediate == 0) {
        if (indesc != nullptr) {
            in = _sqdescriptor(indesc, block);
            if (in == nullptr)
                return sq_code(block);
        }
        if (in != nullptr)
            inputs = sqinputs{in->sqld, in->sqlvar};
        int markers = _sqcmdqmarks(record->cmd_text);
        // Two markers with one input give kMarkerCount before anything of the execute is sent. A
        // text without markers is not checked, so its inputs may have any count.
        if (markers > 0 && markers != inputs.count)
            return _iqseterr(errnum::kMarkerCount);
        if (_sqcheck_eos(inputs.items, values, inputs.count) != 0)
            return sq_code(block);
    }
    // While a deferred prepare is unanswered the id is still -1 and means nothing to the server;
    // the execute then relies on the prepare sent just before it.
    if (!((record->flags & SQC_DEFPREP) != 0 && record->stmt_id == -1))
        _sqs_id(record->stmt_id, block);
    if (immediate == 0) {
        if (_sqs_vs(SQLI_BIND, inputs.count, inputs.items, values, block) < 0
            || _sqs_blobs(in, values, block, 0, inputs.items, inputs.count) != 0) {
            // Part of the request is already on its way, so its replies are read before returning
            // and the next request does not meet them.
            _sqr_after_failure(record, 0, block);
            return sq_code(block);
        }
    }
    _sqs_exe(block);
    if (immediate != 0)
        _sqs_rel(block);
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_messages(record, immediate != 0 ? 0 : OptMsg, block);
    if (_sqconn_lost(block, loss))
        return sq_code(block);
    // The record itself may be freed below (a database statement frees every record of the connection).
    const int described = record->stmt_type;
    // The type is taken after the replies, as an answer to a deferred prepare may only now have
    // supplied it. Only its local copy is used, since the record may be gone.
    if (sq_code(block) >= 0 && is_database_statement(described))
        _sqdbstmt_done(described, block);
    return sq_code(block);
}

// Prepares the statement first when it was deferred or is an XA copy not yet prepared here, then
// runs it. SELECT and EXECUTE PROCEDURE go to _sqexecinto_cleared for their output; the rest go to
// _sqexecute.
TSN_ROUND_TRIP
int sqli_exec(int, sqcursor *record, struct sqlda *in, const char *indesc, val_t *values, struct sqlda *out,
              const char *outdesc, int singleton)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    const bool xa_now = record != nullptr && block->xa_mode != 0 && (record->flags & SQC_XA_UNPREPARED) != 0
                        && _sqxa_keeps_statements(block) == 0;
    if (record != nullptr && (record->coll_marker != 0 || (record->flags & SQC_DEFPREP) != 0 || xa_now)) {
        // Only a collection statement that is neither deferred nor an XA copy due for preparing is
        // handed over; the others need a server statement first.
        if ((record->flags & SQC_DEFPREP) == 0 && !xa_now) {
            sqlvar_struct *first = in != nullptr ? in->sqlvar : record->in_vars;
            if (_sqclient_coltype(record, first) != 1)
                return sq_code(block);
            return hand_to_collections(tsn_cl_execute, block, record, in, indesc, out, outdesc);
        }
        // After the first execute has prepared the text, SQC_HASID is set and later executes skip
        // this block.
        if ((record->flags & SQC_HASID) == 0) {
            if (record->cmd_text == nullptr || record->cmd_text[0] == nullptr)
                return _iqseterr(errnum::kNotPrepared);
            // The text is copied because the record's own may be freed, here or inside _iqprepare,
            // before it has been sent.
            std::string text = record->cmd_text[0];
            if (xa_now) {
                _sqfrcmdtxt(record->cmd_text);
                record->cmd_text = nullptr;
            }
            if (_iqprepare(record, text.c_str(), block) < 0)
                return sq_code(block);
            if (xa_now) {
                record->flags |= SQC_XA_PREPARED;
                record->flags &= ~static_cast<uint32_t>(SQC_XA_UNPREPARED);
            }
            record->coll_marker = 0;
            // What the PREPARE left in sqlca is not the outcome of this statement.
            _sqclrca(block);
        }
    }
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    // A statement prepared again above is the current session's; one prepared before runs where it was.
    const HolderCurrent session(record, block);
    // An id of -1 is acceptable only for a deferred statement, whose answer is pending, or an XA
    // copy. Any other record was never prepared, and it is removed.
    if (record->stmt_id == -1 && (record->flags & SQC_DEFPREP) == 0 && !is_xa_copy(record)) {
        _sqremove_cursor(&record, block);
        return _iqseterr(errnum::kNotPrepared);
    }
    // A statement that a cursor is declared on must be run by opening the cursor.
    if ((record->flags & SQC_LINKED) != 0 || (is_xa_copy(record) && is_orig_declared(record) != 0))
        return _iqseterr(errnum::kHasCursor);
    if (record->stmt_type == SQ_STMT_SELECT || record->stmt_type == SQ_STMT_EXECPROC) {
        // Without a descriptor the input variables kept in the record are used; without an output
        // descriptor the output list is empty.
        sqinputs inputs{in != nullptr ? in->sqld : record->nin, in != nullptr ? in->sqlvar : record->in_vars};
        sqinputs outputs{out != nullptr ? out->sqld : 0, out != nullptr ? out->sqlvar : nullptr};
        return _sqexecinto_cleared(record, &inputs, indesc, values, &outputs, outdesc, singleton, block);
    }
    return _sqexecute(record, in, indesc, values, 0, block);
}

// Wraps a plain variable list in a descriptor on the stack, which lives only for the call. With no
// count and no items it passes null, so a SELECT falls back on the record's own inputs.
int _iqxecute(sqcursor *record, int count, struct sqlvar_struct *items, val_t *values)
{
    struct sqlda inputs {};
    inputs.sqld = static_cast<int16_t>(count);
    inputs.sqlvar = items;
    return sqli_exec(0, record, count > 0 || items != nullptr ? &inputs : nullptr, nullptr, values, nullptr,
                     nullptr, 0);
}

// Prepares, executes and releases a text using a temporary record on the stack, which is never
// entered in a list and cannot be executed again.
int sqli_exec_immed(int, const char *text)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    sqcursor temp{};
    _sqsetup(&temp);
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    if (_sqs_pre(text, block) != 0)
        return sq_code(block);
    if (ndescid_possible(block) && defprep_on(block)) {
        _sqs_ndesc_id(block);
        // This flag makes _sqexecute leave out the id while the prepare is unanswered.
        temp.flags |= SQC_DEFPREP;
    } else {
        _sqs_ndesc(block);
    }
    _sqs_wantdone(block);
    if (!defprep_on(block))
        _sqr_messages(&temp, 0, block);
    if (sq_code(block) >= 0) {
        // What the prepare left in sqlca is cleared, so the caller sees only the outcome of the
        // execute.
        _sqclrca(block);
        temp.flags |= SQC_HASID;
        _sqexecute(&temp, nullptr, nullptr, nullptr, 1, block);
    }
    // Frees what the temporary record holds, whether or not the execute took place; the sqlca code
    // is not taken from the record and can still be returned.
    _sqfrcmem(&temp);
    return sq_code(block);
}

}  // extern "C"
