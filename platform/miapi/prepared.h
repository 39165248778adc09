/*
 * Prepared statements of the client API: each is a runtime statement of its connection under a name of
 * its own, with the types of its placeholders and, for one that gives rows, the descriptor and fetch
 * target of its rows and the named cursor opened over them.
 */
#ifndef TSN_PLATFORM_MIAPI_PREPARED_H
#define TSN_PLATFORM_MIAPI_PREPARED_H

#include <memory>
#include <string>
#include <vector>

#include "mi.h"
#include "platform/miapi/params.h"
#include "sqlhdr.h"

namespace miapi {
struct ResultRows;
}

struct mi_statement {
    mi_connection *conn = nullptr;
    std::string name;                      // of the runtime statement, unique in the process
    sqcursor *statement = nullptr;         // owned by the runtime connection; null once it has ended
    int type = 0;                          // the statement type the server reported
    std::string command;
    std::vector<const mi_type_desc *> params; // one per placeholder; null when the server told nothing
    std::vector<std::string> paramTexts;      // the whole type text of each, as mi_parameter_type_name gives it
    std::shared_ptr<miapi::ResultRows> rows;  // of a statement that gives rows
    sqcursor *cursor = nullptr;            // the open cursor
    bool oneRowAtATime = false;            // the cursor may be changed through: one row per fetch
    miapi::ParamItems args;                // the host items of the last run, kept so that a run allocates nothing
};

namespace miapi {

// The runtime connection of conn has ended, and every statement of it with it.
void forgetStatements(mi_connection *conn);

} // namespace miapi

#endif
