/*
 * What the items of one request share while the session runs them (inside the session's files only).
 */
#ifndef TSN_ENGINE_SERVER_STATE_H
#define TSN_ENGINE_SERVER_STATE_H

#include <cstddef>
#include <vector>

#include "engine/request.h"
#include "engine/server_session.h"

namespace tsn::engine {

struct ServerSession::RequestState {
    int current = -1;             // the statement the items work on
    bool failed = false;          // an item has failed: the items that run something are skipped
    bool haveInputs = false;      // a BIND came: inputs are bound when the statement runs
    std::vector<InputValue> inputs;
    size_t nextBlob = 0;          // the BYTE or TEXT input that the next BLOBDATA segments fill
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_STATE_H
