/*
 * Fixture of the thread-safe runtime's tests: the engine listening on loopback TCP in a scratch folder of
 * the test, named "engine" in the process's environment before the runtime's first call, and small helpers
 * that run statements and cursors through the runtime's entry points on the calling thread's current
 * connection.
 */
#ifndef TSN_TESTS_VARIANTS_THREAD_RUNTIME_FIXTURE_H
#define TSN_TESTS_VARIANTS_THREAD_RUNTIME_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/support/host_item.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace tsnthread {

using e2e::hostItem;

// Host-variable items and the sqlda that lists them.
class Items {
public:
    Items(std::initializer_list<sqlvar_struct> items) : items_(items) {}
    sqlda *list()
    {
        da_.sqld = static_cast<int16_t>(items_.size());
        da_.sqlvar = items_.data();
        return &da_;
    }

private:
    std::vector<sqlvar_struct> items_;
    sqlda da_{};
};

// CONNECT TO target AS name: SQLCODE.
int connect(const std::string &target, const std::string &name);
// A statement that is not a cursor, with its inputs: SQLCODE.
int statement(const std::string &text, std::vector<sqlvar_struct> inputs = {});
// DECLARE name CURSOR FOR text, then OPEN: the cursor (NULL when it cannot be located); sqlca tells.
sqcursor *openCursor(const std::string &name, const std::string &text);
// The rows of a query on the current connection, each row's integer columns joined by '|'.
std::vector<std::string> rows(const std::string &name, const std::string &text, int columns);

class ThreadRuntimeTest : public e2e::EndToEndTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates database name (logged or not) and runs the statements in it, from a connection of its own
    // that is closed again: the first non-zero SQLCODE, or 0.
    int prepareDatabase(const std::string &name, bool logged, const std::vector<std::string> &statements);

    std::unique_ptr<e2e::TcpEngine> engine_;
};

}  // namespace tsnthread

#endif
