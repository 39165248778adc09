/*
 * What a session keeps of the distributed transaction branches it runs (inside the session's files only):
 * whether a resource manager is open on it, and its branches that are not prepared yet, at most one of
 * them running. Prepared branches are the database's (sqlcore.h), not the session's.
 */
#ifndef TSN_ENGINE_SERVER_XA_H
#define TSN_ENGINE_SERVER_XA_H

#include <cstddef>
#include <cstdint>
#include <list>

#include "engine/server/server_session.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

struct ServerSession::XaBranches {
    enum class State { Running, Suspended, Ended };
    struct Branch {
        BranchName name;
        BranchChanges changes;
        State state = State::Running;
        bool rollbackOnly = false; // ended with TMFAIL
    };
    bool open = false;
    int32_t rmid = 0;
    std::list<Branch> live;  // this session's branches that are not prepared
    Branch *running = nullptr;
    size_t scan = 0;         // where the next recover without TMSTARTRSCAN goes on
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_XA_H
