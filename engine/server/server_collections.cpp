/*
 * UEXECUTE, with the ULIST before it: a statement run with values for named columns.
 *
 * UEXECUTE carries a count and values: they are the current statement's inputs, and the statement runs
 * as for BIND and EXECUTE. A ULIST in the same request names the columns the values are for; they must
 * be the columns the statement's inputs stand for, in order (a name that is not: -217, the name as
 * parameter), so that no value lands in a column the client did not mean *(choice: the client's side
 * writes these items but leaves their meaning to the server)*.
 */
#include "engine/session/errors.h"
#include "engine/server/server_session.h"
#include "engine/server/server_state.h"
#include "errnums.h"

namespace tsn::engine {

void ServerSession::listedExecute(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    std::vector<std::string> names = std::move(state.columnList);
    for (std::string &name : names) // names are folded as the dialect folds undelimited names
        for (char &c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    const bool listed = state.haveColumnList;
    state.columnList.clear();
    state.haveColumnList = false;
    Statement *statement = current(state, out);
    if (statement == nullptr)
        return;
    if (listed) {
        const std::vector<InputInfo> &inputs = statement->inputs();
        for (size_t i = 0; i < names.size(); ++i) {
            if (i >= inputs.size() || !inputs[i].known || inputs[i].column != names[i]) {
                fail(Status::error(errnum::kNoColumn, names[i]), state, out);
                return;
            }
        }
    }
    state.inputs = item.values;
    state.haveInputs = true;
    state.nextBlob = 0;
    execute(state, out);
}

} // namespace tsn::engine
