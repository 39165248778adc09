/*
 * The XA requests of a session: open and close of the resource manager, branches started, ended,
 * suspended and resumed on the session, prepared, committed (also in one phase), rolled back and
 * recovered. Each request is answered with XAERR (73) and its XA code; recover also lists branches.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/protocol/protocol_wire.h"
#include "engine/server/server_xa.h"
#include "platform/xa_types.h"

namespace tsn::engine {
namespace {

using XaState = ServerSession::XaBranches::State;
using Branch = ServerSession::XaBranches::Branch;

// An XID's data field has one fixed size in both directions: a request with any other length is
// refused, and recover pads its entries to this size.
constexpr size_t kXidData = XIDDATASIZE;
constexpr int32_t kRecoverMax = 32767; // the count travels in 16 bits

// Writes the whole reply of a request as two 16-bit values. Each path through xaItem replies
// exactly once, and only a successful recover builds its reply itself.
void answer(wire::Writer &out, int code)
{
    out.i16(sqli::kXaErr);
    out.i16(code);
}

// The branch an XID request names; false for an XID no branch can have.
bool branchNameOf(const RequestItem &item, BranchName &name)
{
    const XaFields &xa = item.xa;
    // A format id of -1 marks the null XID. The length checks also keep both substr calls below
    // inside the data, since the two maximum lengths together fill it exactly.
    if (xa.formatId == -1 || xa.gtridLength < 1 || xa.gtridLength > MAXGTRIDSIZE || xa.bqualLength < 0
        || xa.bqualLength > MAXBQUALSIZE || item.text.size() != kXidData)
        return false;
    name.formatId = xa.formatId;
    name.gtrid = item.text.substr(0, static_cast<size_t>(xa.gtridLength));
    // The qualifier follows the global part directly: with lengths 3 and 2, data starting "abcde"
    // gives "abc" and "de", and the bytes after them are ignored.
    name.bqual = item.text.substr(static_cast<size_t>(xa.gtridLength), static_cast<size_t>(xa.bqualLength));
    return true;
}

bool sameBranch(const BranchName &a, const BranchName &b)
{
    return a.gtrid == b.gtrid && a.bqual == b.bqual;
}

// The pointer stays valid while other branches come and go, because list elements never move;
// xa.running depends on that.
Branch *findLive(std::list<Branch> &live, const BranchName &name)
{
    auto at = std::find_if(live.begin(), live.end(), [&](const Branch &b) { return sameBranch(b.name, name); });
    return at == live.end() ? nullptr : &*at;
}

// Matches by address, so exactly one element goes, and its changes with it. The caller's pointer
// dangles afterwards, and a branch that xa.running points to must not be passed.
void forgetLive(std::list<Branch> &live, const Branch *branch)
{
    live.remove_if([&](const Branch &b) { return &b == branch; });
}

// Asks the core for its list on every call, as the session keeps no copy of the prepared names.
bool isPrepared(Session &core, const BranchName &name)
{
    std::vector<BranchName> names;
    return core.preparedBranches(names).ok()
           && std::any_of(names.begin(), names.end(), [&](const BranchName &n) { return sameBranch(n, name); });
}

} // namespace

// Handles open, close and recover first, since they name no branch; the other requests decode an
// XID and look it up among the live branches. A branch found there is unprepared and handled by
// its state, while one not found can only be a prepared one of the core or unknown. Checks come
// before changes, so a refused request leaves the session's branches as they were.
void ServerSession::xaItem(const RequestItem &item, wire::Writer &out)
{
    XaBranches &xa = *xa_;
    const int32_t flags = item.xa.flags;

    if (item.code == sqli::kXaOpen) {
        if (xa.running != nullptr) {
            answer(out, XAER_PROTO);
            return;
        }
        // A request with text names the database to open; one without text relies on a database
        // the session already has open.
        if (!item.text.empty()) {
            ExecResult result;
            if (!core_.openDatabase(item.text, false, result).ok() || result.elsewhere) {
                answer(out, XAER_RMERR);
                return;
            }
        } else if (!core_.databaseOpen()) {
            answer(out, XAER_RMERR);
            return;
        }
        // Set only once a database is known to be open, because the requests further down test
        // just this flag.
        xa.open = true;
        xa.rmid = item.xa.rmid;
        answer(out, XA_OK);
        return;
    }
    if (item.code == sqli::kXaClose) {
        if (xa.running != nullptr) {
            answer(out, XAER_PROTO);
            return;
        }
        // Branches that were not prepared end with the resource manager.
        xa.live.clear();
        xa.open = false;
        xa.scan = 0;
        answer(out, XA_OK);
        return;
    }
    if (!xa.open) {
        answer(out, XAER_PROTO);
        return;
    }
    if (item.code == sqli::kXaRecover) {
        const int32_t count = item.number;
        if (count < 0 || (flags & ~(TMSTARTRSCAN | TMENDRSCAN)) != 0) {
            answer(out, XAER_INVAL);
            return;
        }
        std::vector<BranchName> names;
        if (!core_.preparedBranches(names).ok()) {
            answer(out, XAER_RMERR);
            return;
        }
        // The list is fetched anew for each request and may have shrunk since the last one. A
        // position past its end has to be reset, or the unsigned subtraction below would wrap to a
        // huge count.
        if ((flags & TMSTARTRSCAN) != 0 || xa.scan > names.size())
            xa.scan = 0;
        // With 10 names, a position of 4 and a count of 5, this sends 5 and moves the position to
        // 9; the next such request sends the last one.
        const size_t n = std::min({names.size() - xa.scan, static_cast<size_t>(count), size_t{kRecoverMax}});
        out.i16(sqli::kXaErr);
        // The number of entries takes the place of the XA code.
        out.i16(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            const BranchName &name = names[xa.scan + i];
            std::string data = name.gtrid + name.bqual;
            // Zero bytes fill the field; the two lengths sent ahead of it tell the client where
            // each part ends.
            data.resize(kXidData, '\0');
            out.i32(name.formatId);
            out.i32(static_cast<int32_t>(name.gtrid.size()));
            out.i32(static_cast<int32_t>(name.bqual.size()));
            out.raw(data);
        }
        // Ending the scan rewinds it even when names remain unsent.
        xa.scan = (flags & TMENDRSCAN) != 0 ? 0 : xa.scan + n;
        return;
    }

    BranchName name;
    if (!branchNameOf(item, name)) {
        answer(out, XAER_INVAL);
        return;
    }
    Branch *branch = findLive(xa.live, name);

    switch (item.code) {
    case sqli::kXaStart: {
        const bool join = (flags & TMJOIN) != 0, resume = (flags & TMRESUME) != 0;
        if ((flags & ~(TMJOIN | TMRESUME | TMNOWAIT)) != 0 || (join && resume)) {
            answer(out, XAER_INVAL);
            return;
        }
        if (xa.running != nullptr) {
            answer(out, XAER_PROTO);
            return;
        }
        // Work already open outside a branch must finish first, or it would mix with the branch's
        // changes.
        if (core_.inTransaction()) {
            answer(out, XAER_OUTSIDE);
            return;
        }
        if (join || resume) {
            if (branch == nullptr) {
                answer(out, isPrepared(core_, name) ? XAER_PROTO : XAER_NOTA);
                return;
            }
            if (resume && branch->state != XaState::Suspended) {
                answer(out, XAER_PROTO);
                return;
            }
            // A branch that ended with TMFAIL takes no more work, so its mark cannot be lost by
            // running it again.
            if (branch->rollbackOnly) {
                answer(out, XA_RBROLLBACK);
                return;
            }
        } else {
            if (branch != nullptr || isPrepared(core_, name)) {
                answer(out, XAER_DUPID);
                return;
            }
            branch = &xa.live.emplace_back();
            branch->name = name;
        }
        if (!core_.beginBranch(branch->changes).ok()) {
            // Only a branch created by this request is removed again; a joined or resumed one
            // keeps its earlier work and state.
            if (!join && !resume)
                forgetLive(xa.live, branch);
            answer(out, XAER_RMERR);
            return;
        }
        branch->state = XaState::Running;
        xa.running = branch;
        answer(out, XA_OK);
        return;
    }
    case sqli::kXaEnd: {
        // Exactly one of the three must be set: TMSUSPEND with TMSUCCESS equals none of the single
        // values and is refused, as is a request with none.
        const int32_t kind = flags & (TMSUSPEND | TMSUCCESS | TMFAIL);
        if ((flags & ~(TMSUSPEND | TMSUCCESS | TMFAIL | TMMIGRATE)) != 0
            || (kind != TMSUSPEND && kind != TMSUCCESS && kind != TMFAIL)) {
            answer(out, XAER_INVAL);
            return;
        }
        if (branch == nullptr) {
            answer(out, XAER_NOTA);
            return;
        }
        if (branch != xa.running) {
            answer(out, XAER_PROTO);
            return;
        }
        core_.parkBranch();
        // Frees the session to start or resume another branch while this one stays in the live
        // list.
        xa.running = nullptr;
        branch->state = kind == TMSUSPEND ? XaState::Suspended : XaState::Ended;
        branch->rollbackOnly = kind == TMFAIL;
        answer(out, XA_OK);
        return;
    }
    case sqli::kXaPrepare: {
        if (flags != TMNOFLAGS) {
            answer(out, XAER_INVAL);
            return;
        }
        if (branch == nullptr) {
            answer(out, isPrepared(core_, name) ? XAER_PROTO : XAER_NOTA);
            return;
        }
        if (branch->state != XaState::Ended) {
            answer(out, XAER_PROTO);
            return;
        }
        if (branch->rollbackOnly || branch->changes.empty()) {
            // The code is picked before the branch is removed, because the removal destroys what
            // it is read from. Either answer finishes the branch, so no commit follows.
            const int code = branch->rollbackOnly ? XA_RBROLLBACK : XA_RDONLY;
            forgetLive(xa.live, branch);
            answer(out, code);
            return;
        }
        // On failure the branch stays live and ended, so it can still be prepared again or rolled
        // back.
        if (!core_.prepareBranch(name, branch->changes).ok()) {
            answer(out, XAER_RMERR);
            return;
        }
        // From here the core knows the branch by name, and a later commit or rollback takes the
        // path for names not found live.
        forgetLive(xa.live, branch);
        answer(out, XA_OK);
        return;
    }
    case sqli::kXaCommit: {
        if ((flags & ~(TMONEPHASE | TMNOWAIT)) != 0) {
            answer(out, XAER_INVAL);
            return;
        }
        if (branch != nullptr) {
            // A live branch was never prepared, so it can be committed only in one phase and only
            // after it has ended.
            if ((flags & TMONEPHASE) == 0 || branch->state != XaState::Ended) {
                answer(out, XAER_PROTO);
                return;
            }
            // One phase: the branch's changes are committed now, or it is rolled back.
            const bool committed = !branch->rollbackOnly && core_.commitChanges(branch->changes).ok();
            forgetLive(xa.live, branch);
            answer(out, committed ? XA_OK : XA_RBROLLBACK);
            return;
        }
        if (xa.running != nullptr) {
            answer(out, XAER_PROTO);
            return;
        }
        bool found = false;
        // Success alone does not mean the branch existed: an ok status with found still false is
        // answered with XAER_NOTA.
        Status status = core_.commitPrepared(name, found);
        answer(out, !status.ok() ? XAER_RMERR : found ? XA_OK : XAER_NOTA);
        return;
    }
    case sqli::kXaRollback: {
        if (flags != TMNOFLAGS) {
            answer(out, XAER_INVAL);
            return;
        }
        if (branch != nullptr) {
            if (branch == xa.running) {
                answer(out, XAER_PROTO);
                return;
            }
            // The changes of a branch that is not running are held in its list element, so
            // dropping the element is the whole rollback.
            forgetLive(xa.live, branch);
            answer(out, XA_OK);
            return;
        }
        if (xa.running != nullptr) {
            answer(out, XAER_PROTO);
            return;
        }
        bool found = false;
        Status status = core_.rollbackPrepared(name, found);
        answer(out, !status.ok() ? XAER_RMERR : found ? XA_OK : XAER_NOTA);
        return;
    }
    case sqli::kXaForget:
        // The engine never completes a branch on its own (heuristically), so there is nothing to forget:
        // a branch it still knows is not finished yet.
        answer(out, branch != nullptr || isPrepared(core_, name) ? XAER_PROTO : XAER_NOTA);
        return;
    default:
        answer(out, XAER_PROTO);
        return;
    }
}

} // namespace tsn::engine
