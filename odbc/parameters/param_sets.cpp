// Parameter sets written several to a flush (see param_sets.h).
#include "odbc/parameters/param_sets.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/params.h"
#include "odbc/statement/exchange.h"
#include "odbc/statement/statement.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/requests.h"

namespace odbc {
namespace {

// A set of the batch: written (error 0), skipped by the application, or refused before it was written
// (error is the value's error number, param the parameter).
struct Pending {
    int32_t set;
    bool ignored;
    int32_t error;
    int32_t param;
};

// Bytes a set's request may take at most: ID, BIND with its value records and BYTE or TEXT segments,
// BEGIN WORK, EXECUTE and EOT.
int64_t requestBound(const std::vector<ParamValue> &values)
{
    int64_t bytes = 24;
    for (const ParamValue &value : values) {
        const int64_t size = static_cast<int64_t>(value.bytes.size());
        bytes += size + 80 + size / 16000 * 8;
    }
    return bytes;
}

class Batch {
public:
    Batch(StmtBlock *stmt, int32_t &word) : stmt_(stmt), dbc_(connectionOf(stmt)), word_(word)
    {
        sets_ = parameterSets(stmt);
        // A server-driven file transfer reads the client's answers from the stream in the middle of a
        // reply: the next set's request must not stand before them.
        lone_ = !stmt->exec.reply.file_paths.empty();
        pending_.reserve(kSetsPerFlush);
    }

    // Writes the request of set, or notes why it has none; false when the batch must be read first.
    bool add(int32_t set)
    {
        if (static_cast<int32_t>(pending_.size()) >= (lone_ ? 1 : kSetsPerFlush))
            return false;
        if (parameterSetIgnored(stmt_, set)) {
            pending_.push_back(Pending{set, true, 0, 0});
            return true;
        }
        int32_t failed = 0;
        if (int32_t error = gatherParameters(stmt_, set, values_, failed); error != 0) {
            pending_.push_back(Pending{set, false, error, failed});
            return true;
        }
        if (written_ > 0 && requestBound(values_) > _iget_outcnt(dbc_->pipe))
            return false;
        putId(stmt_);
        writeParameters(stmt_, values_);
        autoBeginWork(stmt_);
        _iputint(SQLI_EXECUTE, dbc_->pipe);
        _iputint(SQLI_EOT, dbc_->pipe);
        ++written_;
        pending_.push_back(Pending{set, false, 0, 0});
        return true;
    }

    bool empty() const { return pending_.empty(); }

    // Sends the written requests and takes the sets' outcomes in order. Returns the set to go on from:
    // after the batch, or, when the flush failed, the set after the first written one (the later ones
    // are written again, each alone, as the flush dropped them). -1 when the connection broke.
    int32_t finish()
    {
        int16_t flushed = 0;
        if (written_ > 0) {
            requestUnderWay(dbc_, stmt_);
            flushed = flushBuffers(stmt_, dbc_, word_);
        }
        bool first = true;
        int32_t next = pending_.empty() ? 0 : pending_.back().set + 1;
        for (const Pending &p : pending_) {
            int16_t rc;
            if (p.ignored) {
                noteParameterSet(stmt_, p.set, kNoData);
                continue;
            }
            if (p.error != 0) {
                rc = recordParameterError(stmt_, p.set, p.param, p.error, word_);
            } else if (flushed != 0 && !first) {
                lone_ = true;
                next = p.set;
                break;
            } else {
                rc = flushed != 0 ? flushed : replyOf(p.set, first);
                first = false;
            }
            releaseSetData(stmt_);
            noteParameterSet(stmt_, p.set, rc);
            ExecState &ex = stmt_->exec;
            ex.sets_succeeded += rc >= 0 ? 1 : 0;
            if (rc != 0 && ex.sets_result >= 0)
                ex.sets_result = rc < 0 || ex.sets_result == 0 ? rc : ex.sets_result;
            if (dbc_->broken != 0) {
                if (flushed == 0)
                    noteUnanswered(&p + 1);
                next = -1;
                break;
            }
        }
        if (flushed != 0)
            requestAnswered(dbc_);
        if (dbc_->conn != nullptr)
            dbc_->conn->callback_arg = nullptr;
        pending_.clear();
        written_ = 0;
        return next;
    }

private:
    // The sets written after one whose reply broke the connection went out in the same flush, and the
    // server may have run them: their outcome is unknown, which is not that they were left unused.
    void noteUnanswered(const Pending *from)
    {
        for (const Pending *p = from; p != pending_.data() + pending_.size(); ++p)
            if (!p->ignored && p->error == 0)
                noteParameterSetUnanswered(stmt_, p->set);
    }

    // The replies of one written set, read as the exchange reads a request's.
    int16_t replyOf(int32_t set, bool first)
    {
        // The first set's request went under way with the flush; each later one is when its reply is awaited.
        if (!first)
            requestUnderWay(dbc_, stmt_);
        const size_t firstRecord = stmt_->diag.records.size();
        const int16_t rc = unlessTimedOut(dbc_, stmt_, readReplies(stmt_, dbc_, stmt_, word_));
        // The server's answers to one set of an array name the set; no column can be told.
        if (sets_ > 1)
            setRowColumnFrom(stmt_, firstRecord, SQL_COLUMN_NUMBER_UNKNOWN, set + 1);
        return rc;
    }

    StmtBlock *stmt_;
    DbcBlock *dbc_;
    int32_t &word_;
    int32_t sets_ = 1;
    bool lone_ = false;
    int32_t written_ = 0;
    std::vector<Pending> pending_;
    std::vector<ParamValue> values_;
};

}  // namespace

void runParameterSets(StmtBlock *stmt, int32_t first, SetsWaiting &waiting, int32_t &word)
{
    Batch batch(stmt, word);
    const int32_t sets = parameterSets(stmt);
    int32_t set = first;
    while (set < sets) {
        if (set > first) {
            if (int32_t param = nextDataAtExec(stmt, set, 0); param > 0) {
                // The sets before it run first: their outcomes come before the wait.
                if (!batch.empty() && batch.finish() < 0)
                    return;
                waiting.set = set;
                waiting.param = param;
                return;
            }
        }
        if (batch.add(set)) {
            ++set;
            continue;
        }
        set = batch.finish();
        if (set < 0)
            return;
    }
    if (!batch.empty())
        batch.finish();
}

}  // namespace odbc
