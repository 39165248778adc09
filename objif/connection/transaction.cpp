// Transaction commands: which command a request runs in each state, and what the connection records.
#include "objif/connection/connimpl.h"
#include "objif/public/itquery.h"

namespace {

using State = ITConnection::ITTransactionState;

// What a request does in a state: refuse it, accept it without a command, or run a command, after which
// the request may become another.
struct Move {
    enum Kind { Refuse, Accept, Run } kind;
    const char *command;
    State becomes;
};

constexpr Move kRefuse{Move::Refuse, nullptr, ITConnection::ITTransNotOpen};

Move moveFor(State state, State request)
{
    switch (state) {
    case ITConnection::ITTransNone:
        if (request == ITConnection::ITTransNone)
            return {Move::Accept, nullptr, request};
        if (request == ITConnection::ITTransActive)
            return {Move::Run, "begin work;", request};
        return kRefuse;
    case ITConnection::ITTransActive:
        if (request == ITConnection::ITTransNone || request == ITConnection::ITTransCommit)
            return {Move::Run, "commit work;", ITConnection::ITTransNone};
        if (request == ITConnection::ITTransRollback)
            return {Move::Run, "rollback work;", ITConnection::ITTransNone};
        return kRefuse;
    case ITConnection::ITTransCommit:
    case ITConnection::ITTransRollback:
        if (request == ITConnection::ITTransActive)
            return {Move::Run, "begin work;", request};
        if (request == ITConnection::ITTransRollback)
            return {Move::Accept, nullptr, request};
        return kRefuse;
    default:
        return kRefuse;
    }
}

} // namespace

int ITConnectionImpl::DoCmd(ITConnection *handle, const ITString &text)
{
    ITQuery query(*handle);
    return query.ExecForStatus(text);
}

int ITConnectionImpl::SetTransaction(ITConnection *handle, ITConnection::ITTransactionState request,
                                     ITErrorCallback fn, void *user)
{
    ClearError();
    const Move move = moveFor(state, request);
    int result = 0;
    if (move.kind == Move::Accept)
        result = 1;
    else if (move.kind == Move::Run)
        result = DoCmd(handle, move.command);
    // The command's own transaction event may have moved the state already; the request decides.
    if (result != 0)
        state = move.becomes;
    if (fn != nullptr)
        fn(*handle, user, result);
    if (move.kind == Move::Run) {
        ++transactionCount;
        *stamp = ITConnectionStamp(this);
    }
    return result;
}

int ITConnection::SetTransaction(ITTransactionState request, ITErrorCallback fn, void *user)
{
    return static_cast<ITConnectionImpl *>(impl)->SetTransaction(this, request, fn, user);
}
