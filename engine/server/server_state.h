/*
 * What the items of one request share while the session runs them (inside the session's files only).
 */
#ifndef TSN_ENGINE_SERVER_STATE_H
#define TSN_ENGINE_SERVER_STATE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol/request.h"
#include "engine/server/server_session.h"

namespace tsn::engine {

struct ServerSession::RequestState {
    int current = -1;             // the statement the items work on
    bool failed = false;          // an item has failed: the items that run something are skipped
    bool haveInputs = false;      // a BIND came: inputs are bound when the statement runs
    std::vector<InputValue> inputs;
    size_t nextBlob = 0;          // the BYTE or TEXT input that the next BLOBDATA segments fill
    bool haveColumnList = false;  // a ULIST came: the columns the next UEXECUTE's values are for
    std::vector<std::string> columnList;

    // The rows of a PUT that wait for the data of their BYTE and TEXT values, which follow it as
    // BLOBDATA segments, value after value in row and column order, each ended by a segment of none.
    struct PendingPut {
        bool active = false;
        int statement = -1;
        std::vector<std::vector<Value>> rows;     // the rows read, in order
        Status readError;                         // why the row after the last one read could not be read
        std::vector<std::pair<size_t, size_t>> blobs; // row and column of each value whose data follow
        size_t nextBlob = 0;                      // the value the next segments fill
    };
    PendingPut put;

    // A fast-path call (EXFPROUTINE): it runs once the request's items have run, its arguments being
    // the request's BIND values (server_fastpath.cpp).
    struct PendingCall {
        bool active = false;
        int32_t routine = 0;
        int arguments = 0;
        bool describe = false;
    };
    PendingCall call;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_STATE_H
