/*
 * The runtime driven inside the test process, the way generated code calls it: a scratch folder with its
 * own home, engine data folder and zavevozu file naming the pipe engine, made the process's environment
 * before the runtime's first call; and small wrappers that run statements and cursors through the sqli_
 * entry points.
 */
#ifndef TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H
#define TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H

#include <deque>
#include <string>
#include <vector>

#include "e2e/support/host_item.h"
#include "sqlda.h"
#include "sqlhdr.h"

namespace e2e {

class InProcessRuntime {
public:
    // Makes the scratch folder and points the environment at it; ready() tells whether that worked and a
    // staged engine is there.
    InProcessRuntime();
    // Ends every connection (the engine with it), restores HOME and removes the scratch folder.
    ~InProcessRuntime();
    InProcessRuntime(const InProcessRuntime &) = delete;
    InProcessRuntime &operator=(const InProcessRuntime &) = delete;

    bool ready() const { return ready_; }
    const std::string &root() const { return root_; }
    std::string databaseFile(const std::string &name) const { return root_ + "/data/" + name + ".db"; }

    // Runs a statement that is not a cursor with its inputs; SQLCODE.
    int statement(const std::string &text, std::vector<sqlvar_struct> inputs = {});
    // Declares the cursor name on text (options SQLI_DECL_*) and opens it; the cursor, or nullptr when
    // either step failed (SQLCODE in sqlca).
    sqcursor *openCursor(const std::string &name, const std::string &text, int options = 0);

private:
    bool ready_ = false;
    std::string root_;
    std::string savedHome_;
    bool hadHome_ = false;
    std::deque<sqstmt> records_; // statement records live as long as the runtime may look at them
};

} // namespace e2e

#endif // TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H
